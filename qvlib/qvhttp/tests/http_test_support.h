// Helpers of the HTTP tests: a scripted loopback server (a thread on 127.0.0.1, port 0,
// that accepts clients one after another and runs the test's script on each). The TLS side
// is in tls_test_support.h. Nothing leaves the loopback interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

namespace http_test {

constexpr uint32_t kOneSecond = 1000000;   // only a hang reaches it

inline std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Reads a request head (lines up to the empty one) from a plain socket: the head's text.
inline std::string read_head(int socket)
{
    std::string head;
    d_string *line = init_d_string(128);
    while (skt_fgets_with_timeout(line, socket, 5 * kOneSecond) == 1) {
        head += text_of(line) + "\n";
        if (text_of(line) == "\r" || text_of(line).empty())
            break;
    }
    free_d_string(line);
    return head;
}

inline void send_all(int socket, const std::string &bytes)
{
    EXPECT_EQ(write_n_skt(socket, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
}

// A listening loopback socket and a thread that accepts `clients` connections in turn and
// runs the script on each (the socket is closed after the script returns). Joined at the
// end of the scope; what the scripts record is read after join().
class ScriptedServer {
  public:
    using Script = std::function<void(int socket)>;
    explicit ScriptedServer(Script script, int clients = 1)
    {
        skt_init();
        listener_ = skt_open(nullptr, 0);
        EXPECT_GE(listener_, 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this, script, clients] {
            for (int i = 0; i < clients; i++) {
                const int client = skt_accept_with_timeout(listener_, 5 * kOneSecond);
                if (client < 0)
                    return;
                script(client);
                skt_close(client);
            }
        });
    }
    ~ScriptedServer()
    {
        join();
        skt_close(listener_);
    }
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = -1;
    std::thread thread_;
};

}  // namespace http_test
