// Requests per second through the query server's accept loop, queue and workers, by the
// number of workers: eight loopback clients send requests one after another, each on a new
// connection that the server closes after its reply (a kept connection holds its worker
// until the client lets it go, so fewer workers than clients would serve some clients only).
// The requests run no search, so what is measured is the server's own cost per request: the
// accept, the queue, the read, the read lock and the write. PING requests go through the
// default protocol (its socket reader and request grammar); a line protocol of the tests
// answers each line with its own text, read a byte at a time, and adds the statistics entry.
// The peer is the plainest server that answers the same PING requests with the same reply
// bytes on the same sockets: one accepting thread handing connections to N threads through
// a locked queue; the ratios set it against the PING rows.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "query_server_bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvskt/skt.h"

namespace {

constexpr int kClients = 8;
constexpr int kRequestsPerClient = 50;
const std::string kRequest = "FSEARCH bench\n";
const std::string kReply = "ECHO FSEARCH bench\n";
const std::string kPing = "PING ENDRQ\n";
const std::string kPingReply = "ping_version=1\nOK\n";

// One round: every client sends its requests, each on a connection of its own.
void run_clients(int port, const std::string &request = kRequest, size_t reply_size = kReply.size())
{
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

void serve_requests(benchmark::State &state, rux_protocol_o *protocol, const std::string &request, size_t reply_size)
{
    qv_bench::RunningQueryServer server(protocol, static_cast<int32_t>(state.range(0)), 1, 10000000, 64);
    if (!server.started()) {
        state.SkipWithError("server did not start");
        return;
    }
    for (auto _ : state)
        run_clients(server.port(), request, reply_size);
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClient);
}

void BM_QueryServerRequests(benchmark::State &state)
{
    rux_protocol_o protocol = rux_server_fixture::line_protocol();
    serve_requests(state, &protocol, kRequest, kReply.size());
}

void BM_QueryServerPings(benchmark::State &state)
{
    register_qvfs_kinds();
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    if (protocol == nullptr) {
        state.SkipWithError("no default protocol");
        return;
    }
    serve_requests(state, protocol, kPing, kPingReply.size());
    rmProtocolO_rux_protocol(protocol, 0);
}

void BM_PeerThreadServerPings(benchmark::State &state)
{
    qv_bench::PeerThreadServer peer(static_cast<int>(state.range(0)), kPingReply, 60000, SKT_LISTEN_BACKLOG);
    if (peer.port() < 0) {
        state.SkipWithError("peer did not start");
        return;
    }
    for (auto _ : state)
        run_clients(peer.port(), kPing, kPingReply.size());
    state.SetItemsProcessed(state.iterations() * kClients * kRequestsPerClient);
}

BENCHMARK(BM_QueryServerRequests)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryServerPings)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerThreadServerPings)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    std::vector<qv_bench::ratio_row> rows;
    static const char *const workers[][2] = {{"1", "1 worker"}, {"2", "2 workers"}, {"4", "4 workers"}, {"8", "8 workers"}};
    for (const auto &w : workers)
        rows.push_back({w[1], std::string("BM_QueryServerPings/") + w[0] + "/real_time",
                        std::string("BM_PeerThreadServerPings/") + w[0] + "/real_time"});
    return qv_bench::run_with_ratios(argc, argv, "Peer time over ours by workers (above 1: ours faster)", rows);
}
