// The loopback part of the scripted servers the network clients' tests run against: a
// listener on 127.0.0.1 with a port of its own, one thread that accepts connection after
// connection and hands each to the test's server, and waits that end at a deadline or as
// soon as the server stops, so a faulty client fails a test, never hangs it. Tests that use
// it link qvskt.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "qvskt/skt.h"

namespace qv_test {

// A loopback port on which a connection is refused: a listener bound and closed again.
inline int closed_loopback_port()
{
    const int listener = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    return port;
}

class loopback_listener {
  public:
    // How long a server waits for a client's next bytes before it gives the session up, and
    // for the next client while a test runs.
    static constexpr int WAIT_MS = 5000;
    static constexpr int ACCEPT_WAIT_MS = 60000;

    loopback_listener()
    {
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = listener_ >= 0 ? skt_local_port(listener_) : -1;
        if (pipe(stop_) != 0)
            stop_[0] = stop_[1] = -1;
    }
    ~loopback_listener()
    {
        stop();
        for (const int socket : held_)
            skt_close(socket);
        if (listener_ >= 0)
            skt_close(listener_);
        for (const int fd : stop_)
            if (fd >= 0)
                close(fd);
    }
    loopback_listener(const loopback_listener &) = delete;
    loopback_listener &operator=(const loopback_listener &) = delete;

    int port() const { return port_; }

    // Starts the thread: serve(socket, i) gets the i-th accepted connection (0 first) and
    // owns it (it closes it or holds it). The owner calls stop() before anything serve uses
    // goes away.
    void start(std::function<void(int socket, size_t index)> serve)
    {
        serve_ = std::move(serve);
        if (listener_ >= 0 && stop_[0] >= 0)
            thread_ = std::thread([this] { run(); });
    }
    // Ends the thread at once (every wait also watches the stop pipe); again does nothing.
    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        if (stop_[1] >= 0 && write(stop_[1], "x", 1) < 0) {
            // The thread then ends at its next deadline.
        }
        if (thread_.joinable())
            thread_.join();
    }

    // Until fd is ready for events (true), or the server stops or the deadline passes (false).
    bool wait_ready(int fd, short events, int ms = WAIT_MS) const
    {
        pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        if (poll(fds, 2, ms) <= 0)
            return false;
        return (fds[1].revents & POLLIN) == 0 && fds[0].revents != 0;
    }
    bool wait_readable(int fd, int ms = WAIT_MS) const { return wait_ready(fd, POLLIN, ms); }
    // Keeps a connection open, silent, until the listener goes (server thread only).
    void hold(int socket) { held_.push_back(socket); }

  private:
    void run()
    {
        for (size_t next = 0;; next++) {
            if (!wait_readable(listener_, ACCEPT_WAIT_MS))
                return;
            const int socket = skt_accept(listener_);
            if (socket < 0)
                return;
            serve_(socket, next);
        }
    }

    int listener_ = -1;
    int port_ = -1;
    int stop_[2] = {-1, -1};
    bool stopped_ = false;
    std::vector<int> held_;   // the server thread's until it ends
    std::function<void(int, size_t)> serve_;
    std::thread thread_;
};

}  // namespace qv_test
