// tqx_loopback_stub: a server on a loopback port for the client tests. It accepts up to
// a given number of connections, one at a time, and hands each to the test's handler; every
// accept and read waits at most a few seconds, so a client that never comes ends the stub.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

namespace tqx_stub {

constexpr uint32_t kWait = 5000000;   // microseconds

class LoopbackStub {
  public:
    using handler = std::function<void(int socket, int connection)>;
    LoopbackStub(int connections, handler serve) : serve_(std::move(serve))
    {
        skt_init();
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = listener_ >= 0 ? skt_local_port(listener_) : -1;
        if (listener_ >= 0)
            thread_ = std::thread([this, connections] {
                for (int i = 0; i < connections; i++) {
                    const int socket = skt_accept_with_timeout(listener_, kWait);
                    if (socket < 0)
                        return;
                    serve_(socket, i);
                    skt_close(socket);
                }
            });
    }
    ~LoopbackStub()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            skt_close(listener_);
    }
    LoopbackStub(const LoopbackStub &) = delete;
    LoopbackStub &operator=(const LoopbackStub &) = delete;
    int port() const { return port_; }
    void wait() { if (thread_.joinable()) thread_.join(); }

  private:
    handler serve_;
    int listener_ = -1;
    int port_ = -1;
    std::thread thread_;
};

// One line from the socket without its LF; empty when none came in time.
inline std::string read_line(int socket)
{
    d_string *line = init_d_string(64);
    std::string text;
    if (skt_fgets_with_timeout(line, socket, kWait) != 0)
        text = get_buff_d_string(line);
    free_d_string(line);
    return text;
}

inline void write_text(int socket, const std::string &text)
{
    skt_write_n_with_timeout(socket, text.data(), static_cast<int32_t>(text.size()), kWait);
}

}  // namespace tqx_stub
