// The administration server's request handling over arbitrary bytes: measuring a request
// against the cap, parsing it, and serving whatever page its target names; every input
// ends in one page with a status, never past the cap.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcrawler/admin_pages.h"
#include "qvcrawler/admin_server.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvstd/d_string.h"

using qv_fuzz::SeedSink;

namespace {

constexpr uint32_t kCap = 8192;

// A fresh crawler per input: cookies and filters added by one input must not pile up
// over a long run, and whatever a page leaves behind is freed (and so checked) at once.
crawler *fresh_crawler()
{
    crawler *made = init_crawler();
    if (made == nullptr)
        abort();
    made->log = init_null_crawler_log();
    return made;
}

}  // namespace

QV_FUZZ_TARGET(crawler_admin_request)
{
    qv_fuzz::quiet_errors();
    const char *bytes = reinterpret_cast<const char *>(data);
    size_t head = 0;
    size_t total = 0;
    const int measured = measure_admin_request(bytes, size, kCap, &head, &total);
    if (measured <= 0)
        return 0;
    if (head == 0 || total < head || total > size || total > kCap)
        abort();
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    if (request == nullptr || response == nullptr)
        abort();
    if (parse_admin_request(request, bytes, head, total)) {
        admin_request page{};
        page.checkpoint_parent = "/nonexistent-parent";
        set_uri_admin_request(&page, get_uri_url_http(get_url_request_http(request)));
        crawler *c = fresh_crawler();
        serve_admin_page(c, &page, response);
        const int32_t code = get_code_response_http(response);
        if (code != 200 && code != 404)
            abort();
        free_crawler(c);
    }
    free_request_http(request);
    free_response_http(response);
    return 0;
}

QV_FUZZ_SEEDS(crawler_admin_request)
{
    sink.add("GET /webadmin/GetStats HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    sink.add("GET /webadmin/AddUrl?url=http%3A%2F%2Fa.example%2F%0D HTTP/1.0\r\n\r\n");
    sink.add("GET /webadmin/AddExcludedRegex?regex=%28bad HTTP/1.0\r\n\r\n");
    sink.add("GET /webadmin/SetQuota?submitted=true&has_page_quota=on&page_quota=99999999999 HTTP/1.0\r\n\r\n");
    sink.add("GET /webadmin/AddCookie?site=a&path=/&key=k&data=%3Cscript%3E HTTP/1.0\r\n\r\n");
    sink.add("GET /webadmin/Checkpoint?filename=../../etc HTTP/1.0\r\n\r\n");
    sink.add("POST /webadmin/Pause HTTP/1.0\r\nContent-Length: 4\r\n\r\nabcd");
    sink.add("GET /webadmin/ HTTP/1.0\r\ncontent-length:   99999999999999999999\r\n\r\n");
    sink.add("GET /x HTTP/1.0\n\n");
}
