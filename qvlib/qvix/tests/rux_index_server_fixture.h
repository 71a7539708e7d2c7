// A query server over a test index (vterm_fixture.h) with the default protocol, its accept
// loop on a thread of its own, for the tests that speak to it over loopback.
#pragma once

#include <thread>

#include "qvix/index/field_mapping.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/index/rux_router.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvskt/skt.h"

namespace rux_index_server_fixture {

// The index's router with body as field 0, the fixture's only field.
inline rux_router *router_of(vterm_test::TestIndex &index)
{
    rux_router *router = index.router();
    if (router->fields == nullptr) {
        router->fields = init_field_mapping();
        add_std_field_field_mapping(router->fields, "body");
    }
    return router;
}

// Kept connections (close mode 0); the destructor stops the server and waits for its loop.
class IndexServer {
  public:
    IndexServer(vterm_test::TestIndex &index, rux_protocol_o *protocol, int32_t workers, int32_t queue_size = 64)
    {
        rux_server_settings settings{};
        settings.nb_threads = workers;
        settings.close_mode = 0;
        settings.socket_timeout = 10000000;
        settings.queue_size = queue_size;
        settings.protocol = protocol;
        settings.router = router_of(index);
        settings.index = index.get();
        settings.log_prefix = "";
        settings.statistics_size = 10;
        settings.use_concordance = 1;
        settings.max_wildcard_expansions = 50;
        server_ = start_rux_server(&settings);
        if (server_ != nullptr) {
            port_ = skt_local_port(server_->listen_socket);
            loop_ = std::thread([this] { serve_rux_server(server_); });
        }
    }
    ~IndexServer()
    {
        if (server_ == nullptr)
            return;
        stop_rux_server(server_);
        loop_.join();
        end_rux_server(server_);
    }
    IndexServer(const IndexServer &) = delete;
    IndexServer &operator=(const IndexServer &) = delete;
    bool started() const { return server_ != nullptr; }
    int port() const { return port_; }
    rux_server *server() const { return server_; }

  private:
    rux_server *server_ = nullptr;
    int port_ = -1;
    std::thread loop_;
};

}  // namespace rux_index_server_fixture
