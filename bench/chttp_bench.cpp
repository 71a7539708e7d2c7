// Throughput of the crawler's HTTP client and robots rules: parsing a large robots.txt,
// checking URLs against its rules, reading an answer from memory, and whole exchanges with
// a loopback server (pages and bytes per second over a real socket).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvcrawler/http_client.h"
#include "qvcrawler/robots_rules.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvskt/skt.h"
#include "zade/dt_engine.h"

namespace {

// The first group shuts out another robot altogether. The benchmarks ask as "qvbot", which no
// group names, so the numbered rules under "*" are the ones meant for it.
std::string robots_text(int rules)
{
    std::string text = "User-agent: otherbot\nDisallow: /\n\nUser-agent: *\n";
    for (int i = 0; i < rules; i++)
        text += "Disallow: /section" + std::to_string(i) + "/private/  # kept out\n";
    return text;
}

// Content-Length is taken from the same number as the body, so the reader can tell where the
// answer ends.
std::string answer_text(size_t body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body) +
           "\r\nServer: bench\r\n\r\n" + std::string(body, 'p');
}

// Answers every connection with the same bytes once its request head has come.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::string reply) : reply_(std::move(reply))
    {
        // Port 0 lets the system choose a free port, which is then read back for the URL.
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = skt_local_port(listener_);
        // Started last, once the listener and port are set. The thread holds this, so the object
        // must stay in place while it runs.
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // The order matters: the flag ends the loop, join waits for the thread, and only then is
        // the listener closed that the thread was using.
        stop_ = true;
        thread_.join();
        skt_close(listener_);
    }
    int port() const { return port_; }

  private:
    void serve()
    {
        while (!stop_) {
            // The timeout brings the loop back to stop_ even when nobody connects; a negative
            // result just starts another round.
            const int s = skt_accept_with_timeout(listener_, 100000);
            if (s < 0)
                continue;
            std::string head;
            char chunk[4096];
            // Searches all bytes so far, because the blank line may be split between two reads. A
            // client that goes quiet or closes early ends the wait, and the reply is still sent.
            while (head.find("\r\n\r\n") == std::string::npos && skt_is_ready_to_read(s, 1000000)) {
                const int64_t n = skt_read_some(s, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                head.append(chunk, static_cast<size_t>(n));
            }
            write_n_skt_size_t(s, reply_.data(), reply_.size());
            // One request per connection, so each exchange includes setting up a new one.
            skt_close(s);
        }
    }
    std::string reply_;
    int listener_ = -1;
    int port_ = -1;
    // Atomic because the destructor sets it in one thread while serve() reads it in another.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}   // namespace

static void BM_ParseRobotsRules(benchmark::State &state)
{
    const std::string text = robots_text(static_cast<int>(state.range(0)));
    // The extra byte stays zero after the text, since the copy in the loop fills only text.size()
    // bytes.
    std::vector<char> copy(text.size() + 1);
    dt_engine *pool = init_dt_engine();
    for (auto _ : state) {
        // The parser takes a writable buffer, so every pass gets a fresh copy; the copying is part
        // of the measured time.
        std::copy(text.begin(), text.end(), copy.begin());
        robots_rules *rules = parse_robots_rules(copy.data(), text.size(), "www.example.com", "qvbot", pool);
        benchmark::DoNotOptimize(rules);
        free_robots_rules(rules);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // Released after the loop, once every rule set that was given this pool has been freed.
    rm_dt_engine(pool, 0);
}
BENCHMARK(BM_ParseRobotsRules)->Arg(100)->Arg(5000);

static void BM_IsAllowedRobotsRules(benchmark::State &state)
{
    std::string text = robots_text(static_cast<int>(state.range(0)));
    robots_rules *rules = parse_robots_rules(text.data(), text.size(), "www.example.com", "qvbot", nullptr);
    // The first URL falls under the rule for section7, which exists at both sizes (20 and 500
    // rules); the second matches none. The loop alternates between them, so the time is the mean
    // of a hit and a miss.
    const char *urls[] = {"http://www.example.com/section7/private/page.html", "http://www.example.com/public/a.html"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(is_allowed_robots_rules(rules, urls[i++ & 1]));
    state.SetItemsProcessed(state.iterations());
    free_robots_rules(rules);
}
BENCHMARK(BM_IsAllowedRobotsRules)->Arg(20)->Arg(500);

static void BM_ReadResponseFromMemory(benchmark::State &state)
{
    const std::string bytes = answer_text(static_cast<size_t>(state.range(0)));
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    set_url_request_http(request, "http://www.example.com/");
    for (auto _ : state) {
        clear_response_http(response);
        // A new source per pass starts again at the first byte, while request and response are
        // reused.
        http_memory_source source{reinterpret_cast<const unsigned char *>(bytes.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size()};
        http_reader reader = memory_http_reader(&source);
        benchmark::DoNotOptimize(read_response_http_client(&reader, request, response));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    free_response_http(response);
    free_request_http(request);
}
BENCHMARK(BM_ReadResponseFromMemory)->Arg(16 << 10)->Arg(1 << 20);

static void BM_LoopbackExchange(benchmark::State &state)
{
    skt_init();
    const std::string reply = answer_text(static_cast<size_t>(state.range(0)));
    LoopbackServer server(reply);
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html";
    set_url_request_http(request, url.c_str());
    // Counts every status other than 200 and reports it, so that a fast run of failed exchanges is
    // not taken for throughput.
    int failures = 0;
    for (auto _ : state)
        failures += perform_request_http_client(request, response, nullptr) == 200 ? 0 : 1;
    state.counters["failures"] = failures;
    // kIsRate divides the count by the elapsed time.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
    free_response_http(response);
    free_request_http(request);
}
// Real time, because much of an exchange is spent waiting for the server thread, which the CPU
// time of the benchmark thread leaves out.
BENCHMARK(BM_LoopbackExchange)->Arg(16 << 10)->Arg(256 << 10)->UseRealTime();
