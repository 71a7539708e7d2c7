// A scripted query server on loopback for testing the clients' failure paths, rotation and
// connection reuse without an index. Each accepted connection takes the next session of the
// script:
//   answer({r1, r2, ...})  reads one request line and writes r1, then the next line and r2 ...
//                          (so several exchanges share one connection), then closes
//   hang_up()              reads one request line and closes without a reply
//   close_unread()         closes as soon as the request's first bytes came, reading none
//                          (the client has connected and written by then, whatever the
//                          scheduling, and meets a reset or the end on reading)
//   stall()                reads and writes nothing; the connection stays open until the
//                          server stops (a client writing a large request blocks on it)
//   pause(text)            reads one request line, writes text and then goes silent, the
//                          connection open until the server stops
// Connections past the script are closed at once. closed_port() gives a loopback port with
// nobody listening, on which a connection is refused. Every wait of the server thread ends at
// a deadline or when the server stops, so a faulty client fails a test, never hangs it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvskt/skt.h"

namespace fake_query_server {

enum class session_kind { answer, hang_up, close_unread, stall, pause };

struct session {
    session_kind kind;
    std::vector<std::string> replies;
};

inline session answer(std::vector<std::string> replies) { return {session_kind::answer, std::move(replies)}; }
inline session hang_up() { return {session_kind::hang_up, {}}; }
inline session close_unread() { return {session_kind::close_unread, {}}; }
inline session stall() { return {session_kind::stall, {}}; }
inline session pause(std::string text) { return {session_kind::pause, {std::move(text)}}; }

// How long the server waits for a client's next bytes before it gives the session up.
constexpr int WAIT_MS = 5000;
constexpr int ACCEPT_WAIT_MS = 60000;   // for the next client, while a test runs

// A loopback port on which a connection is refused: a listener bound and closed again.
inline int closed_port()
{
    const int listener = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    return port;
}

class server {
  public:
    explicit server(std::vector<session> script) : script_(std::move(script))
    {
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = listener_ >= 0 ? skt_local_port(listener_) : -1;
        if (pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
        if (listener_ >= 0 && stop_[0] >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~server()
    {
        if (stop_[1] >= 0 && write(stop_[1], "x", 1) < 0) {
            // The thread then ends at its next deadline.
        }
        if (thread_.joinable())
            thread_.join();
        for (const int socket : held_)
            skt_close(socket);
        if (listener_ >= 0)
            skt_close(listener_);
        for (const int fd : stop_)
            if (fd >= 0)
                close(fd);
    }
    server(const server &) = delete;
    server &operator=(const server &) = delete;

    int port() const { return port_; }
    // The request lines read so far, in order, without their line ends.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }
    int connections()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return connections_;
    }

  private:
    // Until fd is readable (true), or the server stops or the deadline passes (false).
    bool wait_readable(int fd, int ms = WAIT_MS)
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, ms) <= 0)
            return false;
        return (fds[1].revents & POLLIN) == 0 && fds[0].revents != 0;
    }
    // One request line (up to its line feed, CRs dropped); false at the end, on a deadline
    // or a stop.
    bool read_request(int socket)
    {
        std::string line;
        for (;;) {
            if (!wait_readable(socket))
                return false;
            char c;
            if (read(socket, &c, 1) != 1)
                return false;
            if (c == '\n')
                break;
            if (c != '\r')
                line += c;
        }
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(line);
        return true;
    }
    static void send_all(int socket, const std::string &text)
    {
        if (!text.empty())
            write_n_skt(socket, text.data(), static_cast<int32_t>(text.size()));
    }
    void serve(int socket, const session &step)
    {
        switch (step.kind) {
        case session_kind::answer:
            for (const std::string &reply : step.replies) {
                if (!read_request(socket))
                    break;
                send_all(socket, reply);
            }
            skt_close(socket);
            return;
        case session_kind::hang_up:
            read_request(socket);
            skt_close(socket);
            return;
        case session_kind::close_unread:
            wait_readable(socket);
            skt_close(socket);
            return;
        case session_kind::stall:
            held_.push_back(socket);
            return;
        case session_kind::pause:
            if (read_request(socket))
                send_all(socket, step.replies[0]);
            held_.push_back(socket);
            return;
        }
    }
    void run()
    {
        for (size_t next = 0;; next++) {
            if (!wait_readable(listener_, ACCEPT_WAIT_MS))
                return;
            const int socket = skt_accept(listener_);
            if (socket < 0)
                return;
            {
                std::lock_guard<std::mutex> hold(lock_);
                connections_++;
            }
            if (next < script_.size())
                serve(socket, script_[next]);
            else
                skt_close(socket);
        }
    }

    std::vector<session> script_;
    int listener_ = -1;
    int port_ = -1;
    int stop_[2] = {-1, -1};
    std::vector<int> held_;   // stalled and paused connections, the server thread's until it ends
    std::mutex lock_;
    std::vector<std::string> requests_;
    int connections_ = 0;
    std::thread thread_;
};

}  // namespace fake_query_server
