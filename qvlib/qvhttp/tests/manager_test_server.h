// A scripted loopback HTTP server for the manager tests: a thread on 127.0.0.1, port 0,
// that accepts connections one after another and answers each request on a connection
// with the script's reply until the script closes it or the peer does. It counts accepts
// and keeps every request head, read after stop(). Waits have deadlines, no sleeps.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

namespace manager_test {

constexpr uint32_t kSlice = 20000;          // microseconds of one accept wait between stop checks
constexpr uint32_t kReadWait = 5000000;     // only a hang reaches it

struct Reply {
    std::string bytes;
    bool close = false;   // close the connection after sending
};

// The reply for the n-th request (from 0) the server has seen, given its head.
using Script = std::function<Reply(int n, const std::string &head)>;

inline std::string ok_reply(const std::string &body, bool keep_alive = true)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           (keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n") + "\r\n" + body;
}

inline std::string status_reply(int code, const std::string &fields = "")
{
    return "HTTP/1.1 " + std::to_string(code) + " X\r\nContent-Length: 0\r\nConnection: keep-alive\r\n" + fields +
           "\r\n";
}

class Server {
  public:
    explicit Server(Script script) : script_(std::move(script))
    {
        skt_init();
        listener_ = skt_listen("127.0.0.1", 0);
        EXPECT_GE(listener_, 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this] { run(); });
    }
    ~Server() { stop(); }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            skt_close(listener_);
        listener_ = -1;
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int accepts() const { return accepts_; }
    std::vector<std::string> heads()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return heads_;
    }

  private:
    static std::string read_head(int socket)
    {
        std::string head;
        d_string *line = init_d_string(128);
        while (skt_fgets_with_timeout(line, socket, kReadWait) == 1) {
            // The line comes without its "\n"; the head ends at the empty line.
            const std::string text(get_buff_d_string(line), last_c_d_string(line));
            head += text + "\n";
            if (text == "\r" || text.empty())
                break;
        }
        free_d_string(line);
        return head;
    }

    void run()
    {
        while (!stopping_) {
            const int client = skt_accept_with_timeout(listener_, kSlice);
            if (client < 0)
                continue;
            accepts_++;
            for (;;) {
                const std::string head = read_head(client);
                if (head.empty())
                    break;
                int n;
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    n = static_cast<int>(heads_.size());
                    heads_.push_back(head);
                }
                const Reply reply = script_(n, head);
                write_n_skt(client, reply.bytes.data(), static_cast<int32_t>(reply.bytes.size()));
                if (reply.close)
                    break;
            }
            skt_close(client);
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepts_{0};
    std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// The value of a field in a request head ("" when absent); names compared as written.
inline bool has_field(const std::string &head, const std::string &name)
{
    return head.find("\r\n" + name + ":") != std::string::npos;
}

}  // namespace manager_test
