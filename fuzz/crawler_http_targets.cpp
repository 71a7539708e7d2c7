// The crawler's two readers of what a site sends: a robots.txt text into rules (then URLs
// checked against them), and an HTTP answer from memory through the exchange's reader.
// The first byte picks the agent name or the method; the rest is the site's bytes.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvcrawler/http_client.h"
#include "qvcrawler/robots_rules.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/url.h"
#include "zade/dt_engine.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

// Feeds site bytes to two independent parsers, with no network involved. The robots target builds
// rules for one agent and asks them about three fixed URLs; the response target reads an answer
// straight from the input's memory. Neither compares results, so what they exercise is that
// parsing, lookup and freeing complete on any bytes.
const char *const kAgents[] = {"qvbot", "QVBot", "", "*"};
const char *const kCheckedUrls[] = {"http://fuzz.example/", "http://fuzz.example/private/x", "http://fuzz.example/A"};

// The data pointer is the size_t the response target registered; reading value[0] touches the
// cookie text on each call.
int count_cookie(url_http *, const char *value, void *data)
{
    *static_cast<size_t *>(data) += value[0] != '\0' ? 1 : 0;
    return 1;
}

}   // namespace

QV_FUZZ_TARGET(crawler_robots)
{
    qv_fuzz::quiet_errors();
    Selected s;
    // The count 4 must match the entries of kAgents, because s.which indexes that array without
    // another check.
    if (!select_reader(data, size, 4, &s))
        return 0;
    // The parser gets a writable copy with a zero after it; the length passed, s.size, leaves that
    // zero out.
    std::vector<char> text(s.data, s.data + s.size);
    text.push_back('\0');
    dt_engine *pool = init_dt_engine();
    robots_rules *rules = parse_robots_rules(text.data(), s.size, "fuzz.example", kAgents[s.which], pool);
    for (const char *url : kCheckedUrls)
        is_allowed_robots_rules(rules, url);
    // The rules are released before the pool they were parsed with.
    free_robots_rules(rules);
    rm_dt_engine(pool, 0);
    return 0;
}

QV_FUZZ_SEEDS(crawler_robots)
{
    sink.add(selected(0, "User-agent: *\r\nDisallow: /private\r\nDisallow: /tmp/\r\n"));
    sink.add(selected(1, "User-agent: qvbot\nUser-agent: other\nDisallow: /x\n"));
    sink.add(selected(0, "User-agent: *\nDisallow:\n"));
    sink.add(selected(2, "# comment\nUSER-AGENT: QVBOT/1.0\nDISALLOW: /A b\nAllow: /\n"));
    // The explicit length 29 keeps both NULs: 13 bytes, a NUL, 14 bytes, a NUL. Without it the
    // string would end after "User-agent: *".
    sink.add(selected(3, std::string("User-agent: *\0Disallow: /nul\0", 29)));
}

QV_FUZZ_TARGET(crawler_response)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    if (request != nullptr && response != nullptr) {
        set_url_request_http(request, "http://fuzz.example/");
        set_method_request_http(request, s.which == 1 ? HTTP_HEAD : HTTP_GET);
        size_t cookies = 0;
        set_cookie_handler_response_http(response, count_cookie, &cookies);
        // The source is a begin and end pointer into the input, so the end is the only mark of
        // where the answer stops.
        http_memory_source memory{s.data, s.data + s.size};
        http_reader reader = memory_http_reader(&memory);
        read_response_http_client(&reader, request, response);
    }
    free_request_http(request);
    free_response_http(response);
    return 0;
}

QV_FUZZ_SEEDS(crawler_response)
{
    const std::string replies[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabc",
        "HTTP/1.0 200 OK\r\nSet-Cookie: a=1\r\nContent-Type:text/html\r\n\r\n<html></html>",
        "HTTP/1.0 302 Found\r\nLocation: http://fuzz.example/b\r\nContent-Length: 300\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: 99999999\r\n\r\n",
        std::string("HTTP/1.0 200 OK\r\n\r\n\0\x01\x02\0", 23),
    };
    unsigned which = 0;
    // The selector alternates, so replies 0, 2 and 4 are read as GET and 1, 3 and 5 as HEAD.
    for (const std::string &reply : replies)
        sink.add(selected(which++ % 2, reply));
}
