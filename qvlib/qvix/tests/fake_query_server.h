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
#include "qvtest/qv_loopback_server.h"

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

inline int closed_port() { return qv_test::closed_loopback_port(); }

class server {
  public:
    explicit server(std::vector<session> script) : script_(std::move(script))
    {
        loop_.start([this](int socket, size_t next) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                connections_++;
            }
            if (next < script_.size())
                serve(socket, script_[next]);
            else
                skt_close(socket);
        });
    }
    ~server() { loop_.stop(); }
    server(const server &) = delete;
    server &operator=(const server &) = delete;

    int port() const { return loop_.port(); }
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
    // One request line (up to its line feed, CRs dropped); false at the end, on a deadline
    // or a stop.
    bool read_request(int socket)
    {
        std::string line;
        for (;;) {
            if (!loop_.wait_readable(socket))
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
            loop_.wait_readable(socket);
            skt_close(socket);
            return;
        case session_kind::stall:
            loop_.hold(socket);
            return;
        case session_kind::pause:
            if (read_request(socket))
                send_all(socket, step.replies[0]);
            loop_.hold(socket);
            return;
        }
    }
    std::vector<session> script_;
    std::mutex lock_;
    std::vector<std::string> requests_;
    int connections_ = 0;
    qv_test::loopback_listener loop_;   // last, so gone first: its thread ends before the rest
};

}  // namespace fake_query_server
