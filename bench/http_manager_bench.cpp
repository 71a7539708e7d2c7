// Pages per second fetched by the HTTP manager from one loopback server that keeps
// connections alive, small pages and 1 MB pages, with a connection per fetch and with
// connections kept between fetches, next to libcurl with one easy handle
// reused (so it keeps its connection) on the same server in the same run. Both sides check
// that they received the server's bytes. The server is one thread here, serving one
// connection at a time.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_support.h"
#include "qvhttp/http_manager.h"
#include "qvhttp/request.h"
#include "qvskt/skt.h"

namespace {

constexpr size_t kSmallPage = 2048;
constexpr size_t kLargePage = 1 << 20;
constexpr uint32_t kAcceptSlice = 20000;   // microseconds between stop checks

std::string page_of(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; i++)
        body[i] = static_cast<char>('a' + (i * 7 + i / 61) % 26);
    return body;
}

class LoopbackServer {
  public:
    LoopbackServer()
        : small_(page_of(kSmallPage)), large_(page_of(kLargePage)), small_reply_(reply_of(small_)),
          large_reply_(reply_of(large_))
    {
        skt_init();
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackServer()
    {
        stopping_ = true;
        thread_.join();
        skt_close(listener_);
    }
    std::string url(const char *path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string &small() const { return small_; }
    const std::string &large() const { return large_; }

  private:
    static std::string reply_of(const std::string &body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: keep-alive\r\n\r\n" + body;
    }
    void run()
    {
        while (!stopping_) {
            const int client = skt_accept_with_timeout(listener_, kAcceptSlice);
            if (client < 0)
                continue;
            // A send buffer for a whole large page: the socket layer's 32 KB would make the
            // reply wait on the client's delayed acknowledgements.
            const int bytes = 4 << 20;
            setsockopt(client, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
            serve(client);
        }
    }
    // Answers every request of one connection until the peer closes it.
    void serve(int client)
    {
        std::string pending;
        char buffer[16384];
        for (;;) {
            const size_t end = pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                pending.append(buffer, static_cast<size_t>(n));
                continue;
            }
            const std::string head = pending.substr(0, end);
            pending.erase(0, end + 4);
            // Head and body in one write, so no reply waits on a second small segment.
            if (!send_all(client, head.find(" /large") != std::string::npos ? large_reply_ : small_reply_))
                break;
        }
        skt_close(client);
    }
    static bool send_all(int client, const std::string &bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = write(client, bytes.data() + sent, bytes.size() - sent);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    std::string small_, large_, small_reply_, large_reply_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

LoopbackServer &server()
{
    static LoopbackServer instance;
    return instance;
}

void fetch_with_manager(benchmark::State &state, const char *path, const std::string &expected, bool keep)
{
    http_manager *manager = init_http_manager();
    set_keep_connections_http_manager(manager, keep ? 1 : 0);
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    const std::string url = server().url(path);
    bool same = true;
    for (auto _ : state) {
        generate_request_http_manager(request, manager, url.c_str(), nullptr);
        if (get_uri_http_manager(manager, request, response, nullptr) != 1) {
            state.SkipWithError("fetch failed");
            break;
        }
        uint64_t n = 0;
        const char *bytes = get_content_and_length_response_http(response, &n);
        same = same && n == expected.size() && memcmp(bytes, expected.data(), n) == 0;
    }
    if (!same)
        state.SkipWithError("the manager got other bytes than the server sent");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
    free_http_manager(manager);   // closes a kept connection, so the server takes the next one
    free_request_http(request);
    free_response_http(response);
}

size_t append_to_string(char *bytes, size_t size, size_t count, void *data)
{
    static_cast<std::string *>(data)->append(bytes, size * count);
    return size * count;
}

void fetch_with_curl(benchmark::State &state, const char *path, const std::string &expected)
{
    CURL *curl = curl_easy_init();
    std::string body;
    const std::string url = server().url(path);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    bool same = true;
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK) {
            state.SkipWithError("curl fetch failed");
            break;
        }
        same = same && body == expected;
    }
    if (!same)
        state.SkipWithError("curl got other bytes than the server sent");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected.size()));
    curl_easy_cleanup(curl);   // closes its connection, so the server takes the next one
}

void BM_manager_small(benchmark::State &state)
{
    fetch_with_manager(state, "/small", server().small(), false);
}
void BM_manager_kept_small(benchmark::State &state)
{
    fetch_with_manager(state, "/small", server().small(), true);
}
void BM_curl_small(benchmark::State &state)
{
    fetch_with_curl(state, "/small", server().small());
}
void BM_manager_1mb(benchmark::State &state)
{
    fetch_with_manager(state, "/large", server().large(), false);
}
void BM_manager_kept_1mb(benchmark::State &state)
{
    fetch_with_manager(state, "/large", server().large(), true);
}
void BM_curl_1mb(benchmark::State &state)
{
    fetch_with_curl(state, "/large", server().large());
}

BENCHMARK(BM_manager_small);
BENCHMARK(BM_manager_kept_small);
BENCHMARK(BM_curl_small);
BENCHMARK(BM_manager_1mb);
BENCHMARK(BM_manager_kept_1mb);
BENCHMARK(BM_curl_1mb);

}  // namespace

int main(int argc, char **argv)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int status = qv_bench::run_with_ratios(argc, argv, "libcurl time over the manager's (above 1: the manager is faster)",
                                                 {{"small pages (2 KB)", "BM_manager_small", "BM_curl_small"},
                                                  {"small pages, connections kept", "BM_manager_kept_small",
                                                   "BM_curl_small"},
                                                  {"1 MB pages", "BM_manager_1mb", "BM_curl_1mb"},
                                                  {"1 MB pages, connections kept", "BM_manager_kept_1mb",
                                                   "BM_curl_1mb"}});
    curl_global_cleanup();
    return status;
}
