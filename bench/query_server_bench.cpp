// Requests per second through the query server's accept loop, queue and workers, by the
// number of workers: eight loopback clients send requests one after another, each on a new
// connection that the server closes after its reply (a kept connection holds its worker
// until the client lets it go, so fewer workers than clients would serve some clients only). The requests run no search (a line protocol answers each with its own
// text), so what is measured is the server's own cost per request: the read, the read lock,
// the statistics entry and the write.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/rux_server.h"
#include "qvix/rux_server_run.h"
#include "qvix/tests/rux_server_fixture.h"

namespace {

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 50;

void BM_QueryServerRequests(benchmark::State &state)
{
    rux_protocol_o protocol = rux_server_fixture::line_protocol();
    rux_server_settings settings{};
    settings.nb_threads = static_cast<int32_t>(state.range(0));
    settings.close_mode = 1;
    settings.socket_timeout = 10000000;
    settings.queue_size = 64;
    settings.protocol = &protocol;
    settings.log_prefix = "";
    settings.statistics_size = 10;
    settings.use_concordance = 1;
    settings.max_wildcard_expansions = 50;
    rux_server *server = start_rux_server(&settings);
    if (server == nullptr) {
        state.SkipWithError("server did not start");
        return;
    }
    const int port = skt_local_port(server->listen_socket);
    std::thread loop([server] { serve_rux_server(server); });
    const std::string request = "FSEARCH bench\n";
    const size_t reply_size = std::string("ECHO FSEARCH bench\n").size();
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; c++)
            threads.emplace_back([port, &request, reply_size] {
                for (int r = 0; r < kRequestsPerClient; r++) {
                    rux_server_fixture::Client client(port);
                    client.send(request);
                    benchmark::DoNotOptimize(client.read_n(reply_size));
                }
            });
        for (std::thread &t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClient);
    stop_rux_server(server);
    loop.join();
    end_rux_server(server);
}
BENCHMARK(BM_QueryServerRequests)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
