// The query server under load on loopback: requests per second and the latency of a request
// (connect to reply, p50 and p99) by the number of clients, each sending PING requests on a
// new connection per request, alone or with idle clients (connected, sending nothing) and slow
// clients (a byte every 20 ms) mixed in. Each run lasts a fixed time and each client asks at
// most a fixed number of times; a request with no reply within half a second counts as lost.
// The peer is the plainest threaded server answering the same bytes: an accepting thread
// handing connections to four threads that each read a line (waiting up to 60 s, the query
// server's default time-out) and answer it. Both have four workers. Counters: req/s, p50_us,
// p99_us, lost (requests without a reply) and busy (busy replies); the slow clients' own
// requests are not counted, only whether they hold the others up.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "query_server_bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvskt/skt.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr auto kRunTime = std::chrono::milliseconds(1500);
constexpr int kMaxRequestsPerClient = 5000;
constexpr int kReplyWaitMs = 500;
constexpr int kWorkers = 4;
constexpr auto kSlowByteGap = std::chrono::milliseconds(20);
const std::string kPing = "PING ENDRQ\n";
const std::string kPingReply = "ping_version=1\nOK\n";

struct client_tally {
    std::vector<uint32_t> latencies_us;
    uint64_t lost = 0;
    uint64_t busy = 0;
};

// Reads until n bytes came, the peer closed, or the wait ran out: what came.
std::string read_reply(int socket, size_t n, clock_type::time_point until)
{
    std::string got;
    char buffer[256];
    while (got.size() < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count();
        pollfd watched{socket, POLLIN, 0};
        if (left <= 0 || poll(&watched, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t k = read(socket, buffer, std::min(sizeof buffer, n - got.size()));
        if (k <= 0)
            break;
        got.append(buffer, static_cast<size_t>(k));
    }
    return got;
}

// One request on a new connection; the latency, or a loss or a busy reply in the tally.
void ask_once(int port, client_tally &tally, bool slow, clock_type::time_point end)
{
    const clock_type::time_point start = clock_type::now();
    const int socket = skt_open_with_timeout("127.0.0.1", port, kReplyWaitMs * 1000);
    if (socket < 0) {
        tally.lost++;
        return;
    }
    bool sent = true;
    if (slow) {
        for (size_t i = 0; i < kPing.size() && sent && clock_type::now() < end; i++) {
            sent = write(socket, &kPing[i], 1) == 1;
            std::this_thread::sleep_for(kSlowByteGap);   // the client's own pace, not a wait on the server
        }
    } else {
        sent = write_n_skt(socket, kPing.data(), static_cast<int32_t>(kPing.size())) ==
               static_cast<int32_t>(kPing.size());
    }
    const std::string got =
        sent ? read_reply(socket, kPingReply.size(), clock_type::now() + std::chrono::milliseconds(kReplyWaitMs)) : "";
    skt_close(socket);
    if (got == kPingReply) {
        if (!slow)
            tally.latencies_us.push_back(static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(clock_type::now() - start).count()));
    } else if (got.rfind("BUSY", 0) == 0) {
        tally.busy++;
    } else if (!slow) {
        tally.lost++;
    }
}

// A run against the server on port: clients asking as fast as they are answered, idle
// connections and slow clients beside them. Fills the counters.
void run_load(benchmark::State &state, int port)
{
    const int clients = static_cast<int>(state.range(0));
    const int idle = static_cast<int>(state.range(1));
    const int slow = static_cast<int>(state.range(2));
    std::vector<int> idle_sockets;
    for (int i = 0; i < idle; i++)
        idle_sockets.push_back(skt_open_with_timeout("127.0.0.1", port, kReplyWaitMs * 1000));
    std::vector<client_tally> tallies(static_cast<size_t>(clients + slow));
    const clock_type::time_point begin = clock_type::now();
    const clock_type::time_point end = begin + kRunTime;
    std::vector<std::thread> threads;
    std::mutex last_lock;
    clock_type::time_point last = begin;   // when the last of the counted clients was done
    for (int c = 0; c < clients + slow; c++)
        threads.emplace_back([&, c] {
            const bool is_slow = c >= clients;
            for (int r = 0; r < kMaxRequestsPerClient && clock_type::now() < end; r++)
                ask_once(port, tallies[static_cast<size_t>(c)], is_slow, end);
            if (!is_slow) {
                std::lock_guard<std::mutex> hold(last_lock);
                last = std::max(last, clock_type::now());
            }
        });
    for (std::thread &t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(last - begin).count();
    for (int s : idle_sockets)
        if (s >= 0)
            skt_close(s);
    std::vector<uint32_t> latencies;
    uint64_t lost = 0, busy = 0;
    for (const client_tally &t : tallies) {
        latencies.insert(latencies.end(), t.latencies_us.begin(), t.latencies_us.end());
        lost += t.lost;
        busy += t.busy;
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) {
        return latencies.empty() ? 0.0 : static_cast<double>(latencies[static_cast<size_t>(q * (latencies.size() - 1))]);
    };
    state.counters["req/s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["busy"] = static_cast<double>(busy);
}

void BM_QueryServerUnderLoad(benchmark::State &state)
{
    register_qvfs_kinds();
    rux_protocol_o *protocol = get_protocol_o_rux_protocol();
    if (protocol == nullptr) {
        state.SkipWithError("no default protocol");
        return;
    }
    {
        // The -query defaults: close after each reply, a 60 s time-out.
        qv_bench::RunningQueryServer server(protocol, kWorkers, 1, 60000000, RUX_SERVER_QUEUE_SIZE);
        if (!server.started())
            state.SkipWithError("server did not start");
        else
            for (auto _ : state)
                run_load(state, server.port());
    }
    rmProtocolO_rux_protocol(protocol, 0);
}

void BM_PeerThreadServerUnderLoad(benchmark::State &state)
{
    // The query server's default time-out for a request line.
    auto peer = std::make_unique<qv_bench::PeerThreadServer>(kWorkers, kPingReply, 60000, RUX_SERVER_QUEUE_SIZE);
    if (peer->port() < 0) {
        state.SkipWithError("peer did not start");
        return;
    }
    for (auto _ : state)
        run_load(state, peer->port());
}

// clients, idle clients, slow clients
void load_mixes(benchmark::internal::Benchmark *b)
{
    for (int clients : {8, 50, 200}) {
        b->Args({clients, 0, 0});
        b->Args({clients, 4, 4});
    }
}

BENCHMARK(BM_QueryServerUnderLoad)->Apply(load_mixes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerThreadServerUnderLoad)->Apply(load_mixes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
