// The HTTP response reader from a memory buffer: a status line and header fields, then a
// body framed by Content-Length, by chunks (trailers included) or by the end, as each
// engine reads it. The first byte picks the engine, the method and a maximum body; the rest
// is what the server sent.
#include <string>

#include "fuzz_support.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/url.h"
#include "qvstd/d_string.h"

using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

// Reader choices: full or simple engine, GET or HEAD, default or a small maximum body,
// and the chunk reader alone.
constexpr unsigned kChoices = 9;
constexpr uint64_t kSmallMaximum = 64;

int count_cookie(url_http *, const char *value, void *data)
{
    *static_cast<size_t *>(data) += value[0] != '\0' ? 1 : 0;
    return 1;
}

}  // namespace

QV_FUZZ_TARGET(http_response)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, kChoices, &s))
        return 0;
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    if (request == nullptr || response == nullptr) {
        free_request_http(request);
        free_response_http(response);
        return 0;
    }
    set_url_request_http(request, "http://fuzz.example/");
    size_t cookies = 0;
    set_cookie_handler_response_http(response, count_cookie, &cookies);
    set_method_request_http(request, (s.which & 2) != 0 ? HTTP_HEAD : HTTP_GET);
    set_max_body_request_http(request, (s.which & 4) != 0 ? kSmallMaximum : 0);
    http_memory_source memory{s.data, s.data + s.size};
    http_reader reader = memory_http_reader(&memory);
    if (s.which == 8) {
        read_chunked_http_reader(&reader, response, kSmallMaximum * 1024);
    } else {
        const bool full = (s.which & 1) == 0;
        if (read_head_http_reader(&reader, request, response, full ? 1 : 0)) {
            if (full)
                read_body_http_reader(&reader, request, response);
            else
                read_simple_body_http_reader(&reader, request, response);
        }
    }
    d_string *shown = init_d_string(64);
    to_display_string_response_http(response, shown);
    to_string_response_http(response, shown);
    free_d_string(shown);
    free_request_http(request);
    free_response_http(response);
    return 0;
}

QV_FUZZ_SEEDS(http_response)
{
    const std::string replies[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "HTTP/1.1 404 Not Found\r\nVary: a\r\nVary: b\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n\r\nnot here",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;ext=1\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n",
        "HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\nto the end",
        "HTTP/1.0 204 No Content\r\n\r\n",
        "HTTP/1.0 304 Not Modified\r\nContent-Length: 4\r\n\r\n",
        "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd",
        "HTTP/1.0 200 OK\r\nContent-Length: 4294967301\r\n\r\nhello",
    };
    unsigned which = 0;
    for (const std::string &reply : replies) {
        sink.add(selected(which % 8, reply));
        which++;
    }
    sink.add(selected(8, "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
    sink.add(selected(8, "FFFFFFFFFFFFFFFFFFFF\r\nabc"));
}
