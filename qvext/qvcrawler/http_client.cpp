// http_client: the exchange over qvskt's sockets, its head read by qvhttp's response reader
// and its body by the crawler's own length rules.
#include "qvcrawler/http_client.h"

#include <cstdlib>
#include <cstring>

#include "qvcrawler/crawler_skt.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/url.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint64_t kReadChunk = SKT_READ_CHUNK;

int answer(response_http *response, int status)
{
    if (response != nullptr)
        response->code = status;
    return status;
}

// Appends up to want bytes to body, each wait bounded by the reader's time-out; stops
// early when the source ends or a wait runs out. The bytes appended.
uint64_t append_body(http_reader *reader, d_string *body, uint64_t want)
{
    uint64_t got = 0;
    while (got < want) {
        const uint64_t chunk = want - got < kReadChunk ? want - got : kReadChunk;
        const uint64_t length = last_c_d_string(body);
        if (!exp_adjust_size_d_string(body, length + chunk + 1, 2.0f))
            break;
        char *end = get_buff_d_string(body) + length;
        const int64_t n = reader->slots->readSome(reader->source, end, chunk, reader->timeout);
        if (n <= 0)
            break;
        set_last_char_pos_d_string(body, length + static_cast<uint64_t>(n));
        got += static_cast<uint64_t>(n);
    }
    get_buff_d_string(body)[last_c_d_string(body)] = '\0';
    return got;
}

// The announced length: 0 when the field is absent or unreadable, so such a body runs to
// the close and gets its true length written back.
uint64_t announced_length(response_http *response)
{
    uint64_t length = 0;
    if (!get_headers_http(response->headers, "Content-Length", response->scratch))
        return 0;
    return parse_content_length_http(get_buff_d_string(response->scratch), &length) ? length : 0;
}

// "host:port" or a URL, parsed as an http URL: 1, or 0 when it is not one.
int parse_proxy(url_http *proxy_url, const char *proxy)
{
    return parse_url_http(proxy_url, proxy) && get_protocol_url_http(proxy_url) == URL_HTTP &&
           *get_remote_host_url_http(proxy_url) != '\0';
}

}   // namespace

int read_response_http_client(http_reader *reader, request_http *request, response_http *response)
{
    if (reader == nullptr || request == nullptr || response == nullptr)
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    if (reader->head_left > HTTP_CLIENT_MAX_HEAD)
        reader->head_left = HTTP_CLIENT_MAX_HEAD;
    if (!read_head_http_reader(reader, request, response, 0))
        return answer(response, HTTP_CLIENT_TIMED_OUT);
    // A HEAD answer carries no body whatever its Content-Length says; waiting for one would
    // turn every such answer into a short body.
    if (request->method == HTTP_HEAD)
        return response->code;
    const uint64_t announced = announced_length(response);
    if (announced >= HTTP_CLIENT_MAX_BODY)
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    d_string *body = response->content;
    clear_d_string(body);
    uint64_t got = 0;
    if (announced < HTTP_CLIENT_SMALL_BODY) {
        got = append_body(reader, body, HTTP_CLIENT_MAX_BODY);
        // A small answer gets a second patience: a slow peer's rest still comes after one
        // quiet wait. After a close this ends at once.
        if (got < HTTP_CLIENT_SMALL_BODY)
            got += append_body(reader, body, HTTP_CLIENT_MAX_BODY - got);
    } else {
        if (!d_string_adjust_size(body, announced + 1))
            return answer(response, HTTP_CLIENT_BAD_REQUEST);
        got = append_body(reader, body, announced);
    }
    set_content_length_response_http(response, got);
    if (announced > 0 && got < announced)
        return answer(response, HTTP_CLIENT_SHORT_BODY);
    if (announced == 0 || got != announced)
        set_content_length_headers_http(response->headers, static_cast<int32_t>(got));
    return response->code;
}

int perform_request_with_timeout_http_client(request_http *request, response_http *response, const char *proxy,
                                             uint32_t timeout)
{
    if (request == nullptr || response == nullptr || request->url == nullptr)
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    // Cleared first, so no failure leaves the previous answer's fields or body behind.
    clear_response_http(response);
    if (get_protocol_url_http(request->url) != URL_HTTP)
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    if (timeout == 0 || timeout > HTTP_CLIENT_TIMEOUT)
        timeout = HTTP_CLIENT_TIMEOUT;
    const char *environment_proxy = getenv("HTTP_PROXY");
    if (environment_proxy != nullptr && *environment_proxy != '\0')
        proxy = environment_proxy;
    if (proxy != nullptr && *proxy == '\0')
        proxy = nullptr;
    set_request_absolute_url_request_http(request, proxy != nullptr ? 1 : 0);
    build_request_http(request);
    const uint64_t text_length = get_request_string_len_request_http(request);
    if (text_length == 0 || text_length > INT32_MAX)
        return answer(response, HTTP_CLIENT_BAD_REQUEST);

    int socket = -1;
    if (proxy != nullptr) {
        url_http *proxy_url = init_url_http();
        if (proxy_url != nullptr && parse_proxy(proxy_url, proxy))
            socket = skt_open_with_timeout(get_remote_host_url_http(proxy_url), get_port_url_http(proxy_url), timeout);
        free_url_http(proxy_url);
    } else {
        socket = skt_open_with_timeout(get_remote_host_url_http(request->url), get_port_url_http(request->url), timeout);
    }
    if (skt_is_connected(socket) == 0) {
        if (socket >= 0)
            skt_close(socket);
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    }
    // Bounded as a whole: a peer that reads nothing must not hold the spider in a send.
    if (!crawler_write_n_with_timeout(socket, get_request_string_request_http(request), text_length, timeout)) {
        skt_close(socket);
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    }
    auto *source = static_cast<http_socket_source *>(qv_alloc(sizeof(http_socket_source)));
    if (source == nullptr) {
        skt_close(socket);
        return answer(response, HTTP_CLIENT_BAD_REQUEST);
    }
    reset_http_socket_source(source, socket);
    http_reader reader = buffered_socket_http_reader(source, timeout);
    const int status = read_response_http_client(&reader, request, response);
    qv_free(source);
    skt_close(socket);
    return status;
}

int perform_request_http_client(request_http *request, response_http *response, const char *proxy)
{
    return perform_request_with_timeout_http_client(request, response, proxy, HTTP_CLIENT_TIMEOUT);
}
