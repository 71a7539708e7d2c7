// What the query server benchmarks share: the query server on a loopback port with its
// accept loop on a thread, and their peer, the plainest threaded server. The peer's one
// accepting thread hands connections through a locked queue to N threads, each of which
// reads one line (waiting up to a given time), writes the given reply and closes the
// connection.
#pragma once

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvskt/skt.h"

namespace qv_bench {

// The query server with the given workers, close mode, time-out (microseconds) and queue,
// until the object goes. started() tells whether it listens.
class RunningQueryServer {
  public:
    RunningQueryServer(rux_protocol_o *protocol, int32_t workers, int32_t close_mode, int32_t timeout,
                       int32_t queue_size)
    {
        rux_server_settings settings{};
        settings.nb_threads = workers;
        settings.close_mode = close_mode;
        settings.socket_timeout = timeout;
        settings.queue_size = queue_size;
        settings.protocol = protocol;
        settings.log_prefix = "";
        settings.statistics_size = 10;
        settings.use_concordance = 1;
        settings.max_wildcard_expansions = 50;
        server_ = start_rux_server(&settings);
        if (server_ != nullptr)
            loop_ = std::thread([this] { serve_rux_server(server_); });
    }
    ~RunningQueryServer()
    {
        if (server_ == nullptr)
            return;
        stop_rux_server(server_);
        loop_.join();
        end_rux_server(server_);
    }
    RunningQueryServer(const RunningQueryServer &) = delete;
    RunningQueryServer &operator=(const RunningQueryServer &) = delete;
    bool started() const { return server_ != nullptr; }
    int port() const { return server_ != nullptr ? skt_local_port(server_->listen_socket) : -1; }

  private:
    rux_server *server_ = nullptr;
    std::thread loop_;
};

class PeerThreadServer {
  public:
    PeerThreadServer(int workers, std::string reply, int read_wait_ms, int backlog)
        : reply_(std::move(reply)), read_wait_ms_(read_wait_ms), listener_(skt_listen("127.0.0.1", 0))
    {
        if (listener_ < 0)
            return;
        skt_set_backlog(listener_, backlog);
        for (int i = 0; i < workers; i++)
            workers_.emplace_back([this] { serve(); });
        acceptor_ = std::thread([this] {
            for (;;) {
                const int socket = accept(listener_, nullptr, nullptr);
                if (socket < 0)
                    break;   // the listener was shut down
                std::lock_guard<std::mutex> hold(lock_);
                queue_.push_back(socket);
                ready_.notify_one();
            }
        });
    }
    ~PeerThreadServer()
    {
        if (listener_ < 0)
            return;
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
            ready_.notify_all();
            for (int socket : queue_)
                close(socket);
            queue_.clear();
            for (int socket : serving_)
                shutdown(socket, SHUT_RDWR);   // a worker waiting on an idle client returns
        }
        for (std::thread &t : workers_)
            t.join();
        close(listener_);
    }
    PeerThreadServer(const PeerThreadServer &) = delete;
    PeerThreadServer &operator=(const PeerThreadServer &) = delete;
    int port() const { return listener_ >= 0 ? skt_local_port(listener_) : -1; }

  private:
    void serve()
    {
        for (;;) {
            int socket;
            {
                std::unique_lock<std::mutex> hold(lock_);
                ready_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                socket = queue_.front();
                queue_.pop_front();
                serving_.push_back(socket);
            }
            std::string line;
            char buffer[256];
            while (line.find('\n') == std::string::npos) {
                pollfd watched{socket, POLLIN, 0};
                if (poll(&watched, 1, read_wait_ms_) <= 0)
                    break;
                const ssize_t n = read(socket, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                line.append(buffer, static_cast<size_t>(n));
            }
            if (line.find('\n') != std::string::npos)
                benchmark::DoNotOptimize(write(socket, reply_.data(), reply_.size()));
            {
                std::lock_guard<std::mutex> hold(lock_);
                serving_.erase(std::find(serving_.begin(), serving_.end(), socket));
            }
            close(socket);
        }
    }

    std::string reply_;
    int read_wait_ms_;
    int listener_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<int> queue_;
    std::vector<int> serving_;
    bool stopping_ = false;
};

}  // namespace qv_bench
