// A scripted byte-level loopback peer for the crawler's tests: it listens on 127.0.0.x on
// an ephemeral port and plays one script of raw replies per accepted connection (the n-th
// connection gets the n-th script; connections past the last script are closed at once, or
// play the last script again when asked). A route step answers by the request's target, so
// one repeated script serves a small site in whatever order a crawler asks for its pages.
// Nothing normalises headers: what a script says goes out byte for byte, and everything
// the client sent is recorded per connection, with a signal tests wait on instead of
// sleeping. Every wait is bounded, so a failing test ends instead of hanging; the
// destructor wakes every stalled connection and joins the threads.
//
//   scripted_peer peer("127.0.0.2", {peer_script().expect("\r\n\r\n").send(reply)});
//   ... connect to peer.host() / peer.port() ...
//   EXPECT_TRUE(peer.wait_received(0, "GET / HTTP/1.0"));
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvskt/skt.h"

namespace crawler_test {

// No single wait of the peer, nor of a test waiting on it, lasts longer than this.
constexpr int kPeerWaitMs = 5000;

// What the peer does on one connection, step after step. After the last step the peer
// stops writing (shutdown of its sending half), keeps recording what the client still
// sends until the client closes, and then closes.
class peer_script {
  public:
    enum class step_kind { send, send_bytewise, expect, close, reset, stall, route };
    struct step {
        step_kind kind;
        std::string bytes;
        std::vector<std::pair<std::string, std::string>> routes;  // request target -> raw reply
    };

    // The bytes in one write.
    peer_script &send(std::string bytes) { return add(step_kind::send, std::move(bytes)); }
    // The bytes one write each (Nagle's algorithm is off, so they travel apart).
    peer_script &send_bytewise(std::string bytes) { return add(step_kind::send_bytewise, std::move(bytes)); }
    // Waits until the bytes received so far contain the text (bounded); the script goes on
    // either way, and a test checks what came with received().
    peer_script &expect(std::string text) { return add(step_kind::expect, std::move(text)); }
    // Closes at once, without waiting for the client: a reply cut off.
    peer_script &close() { return add(step_kind::close, {}); }
    // Closes with a reset (SO_LINGER 0).
    peer_script &reset() { return add(step_kind::reset, {}); }
    // Holds the connection open, sending nothing, until the peer is destroyed.
    peer_script &stall() { return add(step_kind::stall, {}); }
    // Waits (bounded) for the end of a request head (a blank line), takes the target of its
    // request line ("GET /a?b HTTP/1.0" gives "/a?b") and sends the raw reply routed to
    // exactly that target, or otherwise: a whole site served by one script.
    peer_script &route(std::vector<std::pair<std::string, std::string>> routes, std::string otherwise)
    {
        add(step_kind::route, std::move(otherwise));
        steps_.back().routes = std::move(routes);
        return *this;
    }

    const std::vector<step> &steps() const { return steps_; }

  private:
    peer_script &add(step_kind kind, std::string bytes)
    {
        steps_.push_back({kind, std::move(bytes), {}});
        return *this;
    }
    std::vector<step> steps_;
};

class scripted_peer {
  public:
    // With repeat_last, connections past the last script play the last one again.
    scripted_peer(const std::string &host, std::vector<peer_script> scripts, bool repeat_last = false)
        : host_(host), scripts_(std::move(scripts)), repeat_last_(repeat_last)
    {
        listener_ = skt_listen(host_.c_str(), 0);
        if (listener_ >= 0)
            port_ = skt_local_port(listener_);
        if (pipe(stop_pipe_) != 0)
            stop_pipe_[0] = stop_pipe_[1] = -1;
        if (listener_ >= 0 && port_ > 0 && stop_pipe_[0] >= 0)
            acceptor_ = std::thread([this] { accept_loop(); });
    }
    explicit scripted_peer(std::vector<peer_script> scripts) : scripted_peer("127.0.0.1", std::move(scripts)) {}
    ~scripted_peer()
    {
        if (stop_pipe_[1] >= 0) {
            char byte = 1;
            (void)!write(stop_pipe_[1], &byte, 1);
        }
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread &t : workers_)
            t.join();
        if (listener_ >= 0)
            ::close(listener_);
        for (int fd : stop_pipe_)
            if (fd >= 0)
                ::close(fd);
    }
    scripted_peer(const scripted_peer &) = delete;
    scripted_peer &operator=(const scripted_peer &) = delete;

    bool ok() const { return acceptor_.joinable(); }
    const std::string &host() const { return host_; }
    int port() const { return port_; }
    // "http://host:port" followed by the path.
    std::string url(const std::string &path = "/") const
    {
        return "http://" + host_ + ":" + std::to_string(port_) + path;
    }

    // Connections accepted so far.
    size_t connections() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    // Waits (bounded) until n connections have been accepted.
    bool wait_connections(size_t n, int ms = kPeerWaitMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return received_.size() >= n; });
    }
    // The bytes connection i (0 first) has received so far; "" for one not yet accepted.
    std::string received(size_t i) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return i < received_.size() ? received_[i] : std::string();
    }
    // Waits (bounded) until connection i has received bytes containing text.
    bool wait_received(size_t i, const std::string &text, int ms = kPeerWaitMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return i < received_.size() && received_[i].find(text) != std::string::npos;
        });
    }
    // Waits (bounded) until connection i has finished its script and closed.
    bool wait_closed(size_t i, int ms = kPeerWaitMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return i < closed_.size() && closed_[i]; });
    }

  private:
    void accept_loop()
    {
        for (;;) {
            pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            int r = poll(fds, 2, -1);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0 || (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            int s = accept(listener_, nullptr, nullptr);
            if (s < 0)
                continue;
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                index = received_.size();
                received_.emplace_back();
                closed_.push_back(false);
            }
            changed_.notify_all();
            if (index >= scripts_.size() && !(repeat_last_ && !scripts_.empty())) {
                ::close(s);
                mark_closed(index);
                continue;
            }
            qv_socket_enable_nagles_algorithm(s, 0);
            workers_.emplace_back([this, s, index] { play(s, index); });
        }
    }

    bool stopped() const
    {
        pollfd p = {stop_pipe_[0], POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    // Waits up to ms for bytes from the client or the stop signal; records what came.
    // 1 bytes came, 0 time-out, -1 the client closed or the peer stops.
    int take(int s, size_t index, int ms)
    {
        pollfd fds[2] = {{s, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        int r = poll(fds, 2, ms);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        if (r == 0)
            return 0;
        if (fds[1].revents)
            return -1;
        char chunk[4096];
        ssize_t n = recv(s, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0)
            return n < 0 && (errno == EAGAIN || errno == EINTR) ? 0 : -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_[index].append(chunk, static_cast<size_t>(n));
        }
        changed_.notify_all();
        return 1;
    }

    bool contains(size_t index, const std::string &text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_[index].find(text) != std::string::npos;
    }

    void put(int s, const char *bytes, size_t n)
    {
        while (n > 0) {
            ssize_t w = ::send(s, bytes, n, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return;  // the client is gone; the script plays on into the void
            bytes += w;
            n -= static_cast<size_t>(w);
        }
    }

    void play(int s, size_t index)
    {
        bool open = true;
        const peer_script &script = scripts_[std::min(index, scripts_.size() - 1)];
        size_t routed = 0;  // bytes of requests already answered by route steps
        for (const peer_script::step &st : script.steps()) {
            if (!open)
                break;
            switch (st.kind) {
            case peer_script::step_kind::send:
                put(s, st.bytes.data(), st.bytes.size());
                break;
            case peer_script::step_kind::send_bytewise:
                for (char c : st.bytes)
                    put(s, &c, 1);
                break;
            case peer_script::step_kind::expect: {
                auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
                while (!contains(index, st.bytes) && std::chrono::steady_clock::now() < deadline)
                    if (take(s, index, 50) < 0)
                        break;
                break;
            }
            case peer_script::step_kind::route: {
                auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
                size_t head_end;
                while ((head_end = head_end_after(index, routed)) == std::string::npos &&
                       std::chrono::steady_clock::now() < deadline)
                    if (take(s, index, 50) < 0)
                        break;
                if (head_end == std::string::npos)
                    break;
                const std::string &reply = routed_reply(st, request_target(index, routed));
                routed = head_end;
                put(s, reply.data(), reply.size());
                break;
            }
            case peer_script::step_kind::close:
                open = false;
                break;
            case peer_script::step_kind::reset: {
                linger l = {1, 0};
                setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                open = false;
                break;
            }
            case peer_script::step_kind::stall: {
                while (take(s, index, 50) >= 0) {
                }
                // The client may have closed first: then only the stop signal is left to wait for.
                pollfd p = {stop_pipe_[0], POLLIN, 0};
                while (!stopped() && poll(&p, 1, -1) < 0 && errno == EINTR) {
                }
                open = false;
                break;
            }
            }
        }
        if (open) {
            shutdown(s, SHUT_WR);
            auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
            while (std::chrono::steady_clock::now() < deadline)
                if (take(s, index, 50) < 0)
                    break;
        }
        else {
            // Whatever already arrived still counts as received.
            while (take(s, index, 0) > 0) {
            }
        }
        ::close(s);
        mark_closed(index);
    }

    // Where the request head starting at from ends (past its blank line), or npos.
    size_t head_end_after(size_t index, size_t from) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t blank = received_[index].find("\r\n\r\n", from);
        return blank == std::string::npos ? blank : blank + 4;
    }

    // The second word of the request line starting at from.
    std::string request_target(size_t index, size_t from) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string &r = received_[index];
        const size_t line_end = r.find("\r\n", from);
        const size_t a = r.find(' ', from);
        if (a == std::string::npos || a > line_end)
            return {};
        const size_t b = r.find(' ', a + 1);
        return r.substr(a + 1, (b == std::string::npos || b > line_end ? line_end : b) - a - 1);
    }

    static const std::string &routed_reply(const peer_script::step &st, const std::string &target)
    {
        for (const auto &[path, reply] : st.routes)
            if (path == target)
                return reply;
        return st.bytes;
    }

    void mark_closed(size_t index)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_[index] = true;
        }
        changed_.notify_all();
    }

    std::string host_;
    std::vector<peer_script> scripts_;
    bool repeat_last_ = false;
    int listener_ = -1;
    int port_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::vector<std::thread> workers_;  // touched by the acceptor only, joined after it
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> received_;
    std::vector<bool> closed_;
};

}  // namespace crawler_test
