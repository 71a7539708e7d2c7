// What one administration request costs the crawl's only administration thread: measuring
// and parsing its bytes, then rendering a page (the statistics page an operator's browser
// reloads every five seconds, the index, and a page echoing a value that needs escaping).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvcrawler/admin_pages.h"
#include "qvcrawler/admin_server.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvhttp/request.h"
#include "qvstd/d_string.h"

static void BM_AdminRequestParse(benchmark::State &state)
{
    const std::string bytes = "GET /webadmin/SetUserAgent?user_agent=qvbot%2F2+%28crawler%29 HTTP/1.0\r\n"
                              "Host: 127.0.0.1:8000\r\nUser-Agent: Mozilla/5.0\r\nAccept: text/html\r\n\r\n";
    request_http *request = init_request_http();
    for (auto _ : state) {
        size_t head = 0;
        size_t total = 0;
        if (measure_admin_request(bytes.data(), bytes.size(), 65536, &head, &total) != 1 ||
            !parse_admin_request(request, bytes.data(), head, total))
            abort();
        benchmark::DoNotOptimize(request);
    }
    free_request_http(request);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AdminRequestParse);

static void BM_AdminPage(benchmark::State &state)
{
    static const char *const uris[] = {"/webadmin/GetStats", "/webadmin/",
                                       "/webadmin/SetUserAgent?user_agent=%3Cb%3Eqvbot%26co%3C%2Fb%3E"};
    // A text each page must hold: a page that renders wrong is not measured.
    static const char *const expected[] = {"URLs in the URL Horizon.", "Crawler Main Index</a></li>\n</ul>\n",
                                           "Set HTTP User-Agent to &lt;b&gt;qvbot&amp;co&lt;/b&gt;."};
    crawler *c = init_crawler();
    c->log = init_null_crawler_log();
    response_http *response = init_response_http();
    admin_request request{};
    set_uri_admin_request(&request, uris[state.range(0)]);
    for (auto _ : state) {
        clear_response_http(response);
        serve_admin_page(c, &request, response);
        benchmark::DoNotOptimize(get_content_response_http(response));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(get_content_response_http(response)->length));
    if (strstr(get_buff_d_string(get_content_response_http(response)), expected[state.range(0)]) == nullptr)
        abort();
    free_response_http(response);
    free_crawler(c);
}
BENCHMARK(BM_AdminPage)->Arg(0)->Arg(1)->Arg(2);
