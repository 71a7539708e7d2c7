// The two transfer engines: sending, connecting (tunnel and TLS), and the steps the HTTP
// manager drives. Reading is in transfer_read.cpp.
#include "qvhttp/transfer.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "qvhttp/qvssl.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/url.h"
#include "qvlog/unilog.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/str_services.h"

namespace {

constexpr uint64_t kWritePiece = 1u << 30;   // the socket writer counts in 32 bits

// Each wait's time-out in microseconds: the request's seconds (15 when unset or not
// positive), or 15 under the short flag; never the all-ones "no limit".
uint32_t wait_of(const request_http *request, int short_timeout)
{
    int64_t seconds = short_timeout ? HTTP_SHORT_TIMEOUT : get_timeout_request_http(request);
    if (seconds <= 0)
        seconds = REQUEST_HTTP_UNSET_TIMEOUT;
    const uint64_t micros = static_cast<uint64_t>(seconds) * 1000000u;
    return micros >= SKT_NO_TIMEOUT ? SKT_NO_TIMEOUT - 1 : static_cast<uint32_t>(micros);
}

bool write_all(int socket, const char *bytes, uint64_t n, uint32_t timeout)
{
    while (n > 0) {
        const uint64_t piece = n < kWritePiece ? n : kWritePiece;
        if (!skt_write_n_with_timeout(socket, bytes, static_cast<int32_t>(piece), timeout))
            return false;
        bytes += piece;
        n -= piece;
    }
    return true;
}

int write_all_tls(qvssl_client *tls, const char *bytes, uint64_t n)
{
    return write_qvssl_client(tls, bytes, n) == static_cast<int64_t>(n) ? 1 : 0;
}

bool is_secure(const request_http *request)
{
    return get_protocol_url_http(request->url) == URL_HTTPS;
}

http_reader reader_for(const request_http *request, http_connection handle, http_socket_source *source = nullptr)
{
    if (is_secure(request))
        return qvssl_http_reader(reinterpret_cast<qvssl_client *>(handle));
    if (source != nullptr)
        return buffered_socket_http_reader(source, wait_of(request, 0));
    return socket_http_reader(static_cast<int>(handle), wait_of(request, 0));
}

void close_request_socket(request_http *request)
{
    if (request->socket >= 0)
        skt_close(request->socket);
    request->socket = -1;
}

// The rendered request without the fields of the given names (any case); the body is kept
// only when asked for.
std::string without_fields(const request_http *request, std::initializer_list<const char *> names, bool keep_body)
{
    const std::string text(get_request_string_request_http(request), get_request_string_len_request_http(request));
    std::string kept;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        const size_t colon = line.find(':');
        bool dropped = false;
        if (start > 0 && colon != std::string::npos)
            for (const char *name : names)
                dropped = dropped || qv_strcasecmp(line.substr(0, colon).c_str(), name) == 0;
        if (!dropped)
            kept += line + "\r\n";
        if (line.empty()) {
            if (keep_body)
                kept += text.substr(end + 2);
            break;
        }
    }
    return kept;
}

// The CONNECT request, without the fields meant for the origin server only.
std::string tunnel_request(request_http *request)
{
    const int32_t method = request->method;
    const int32_t absolute = request->absolute_form;
    request->method = HTTP_CONNECT;
    request->absolute_form = 1;
    build_request_http(request);
    request->method = method;
    request->absolute_form = absolute;
    return without_fields(request, {"Authorization", "Cookie"}, false);
}

// Asks the proxy for a tunnel and reads its reply head: true when it said 200.
bool open_tunnel(request_http *request, int socket, uint32_t timeout)
{
    const std::string text = tunnel_request(request);
    if (!write_all(socket, text.data(), text.size(), timeout))
        return false;
    http_reader reader = socket_http_reader(socket, timeout);
    d_string *line = init_d_string(64);
    if (line == nullptr)
        return false;
    bool accepted = false;
    if (reader.slots->readLine(reader.source, line, HTTP_MAX_HEAD_LINE, timeout) &&
        last_c_d_string(line) >= 9) {
        const char *code = get_buff_d_string(line) + 9;   // past "HTTP/1.x "
        while (*code == ' ')
            code++;
        accepted = strncmp(code, "200", 3) == 0;
    }
    // The rest of the reply head: lines with a colon, up to the first without one.
    uint64_t left = HTTP_MAX_HEAD;
    bool ended = false;
    while (accepted && left > 0 && reader.slots->readLine(reader.source, line, HTTP_MAX_HEAD_LINE, timeout)) {
        left = last_c_d_string(line) < left ? left - last_c_d_string(line) : 0;
        if (strchr(get_buff_d_string(line), ':') == nullptr) {
            ended = true;
            break;
        }
    }
    free_d_string(line);
    return accepted && ended;
}

}  // namespace

// ---------------------------------------------------------------- simple exchange
int http_http(request_http *request, response_http *response)
{
    return http2_http(request, response, 0);
}

int http2_http(request_http *request, response_http *response, int short_timeout)
{
    const int code = issue_request_http(request, short_timeout);
    return code == 200 ? get_response_http(request, response, short_timeout) : code;
}

int issue_request_http(request_http *request, int short_timeout)
{
    if (request == nullptr || get_protocol_url_http(request->url) != URL_HTTP)
        return 400;
    build_request_http(request);
    if (get_request_string_len_request_http(request) == 0)
        return 400;   // a method that renders nothing: there is no request to send
    const uint32_t timeout = wait_of(request, short_timeout);
    request->socket = open_socket_with_timeout(get_remote_host_url_http(request->url),
                                               get_port_url_http(request->url), timeout);
    if (request->socket < 0) {
        request->socket = -1;
        return 400;
    }
    if (!write_all(request->socket, get_request_string_request_http(request),
                   get_request_string_len_request_http(request), timeout)) {
        close_request_socket(request);
        return 400;
    }
    return 200;
}

int get_response_http(request_http *request, response_http *response, int short_timeout)
{
    if (request == nullptr || response == nullptr)
        return 400;
    if (!skt_is_connected(request->socket)) {
        close_request_socket(request);
        return 400;
    }
    clear_response_http(response);
    const auto source = std::make_unique_for_overwrite<http_socket_source>();
    reset_http_socket_source(source.get(), request->socket);
    http_reader reader = buffered_socket_http_reader(source.get(), wait_of(request, short_timeout));
    if (!read_head_http_reader(&reader, request, response, 0)) {
        close_request_socket(request);
        return 408;
    }
    const int code = read_simple_body_http_reader(&reader, request, response);
    close_request_socket(request);
    return code;
}

// ---------------------------------------------------------------- full transfer
int http_transfer(request_http *request, response_http *response, qvssl_client *tls, const char *proxy_url)
{
    if (request == nullptr || response == nullptr)
        return 0;
    clear_response_http(response);
    const int32_t protocol = get_protocol_url_http(request->url);
    if (protocol != URL_HTTP && protocol != URL_HTTPS && protocol != URL_FTP) {
        write_unilog("Input URL is not http or https protocol.\n");
        return 0;
    }
    if (protocol == URL_HTTPS && tls == nullptr) {
        write_unilog("HTTPS is not supported.\n");
        return 0;
    }
    std::string host = get_remote_host_url_http(request->url);
    int32_t port = get_port_url_http(request->url);
    int through_proxy = 0;
    if (proxy_url != nullptr) {
        url_http *proxy = init_url_http();
        if (proxy != nullptr && parse_url_http(proxy, proxy_url) && get_protocol_url_http(proxy) == URL_HTTP) {
            host = get_remote_host_url_http(proxy);
            port = get_port_url_http(proxy);
            through_proxy = 1;
            set_request_absolute_url_request_http(request, 1);
        }
        free_url_http(proxy);
    }
    const int socket = skt_open_with_timeout(host.c_str(), port, wait_of(request, 0));
    if (socket <= 0) {
        if (socket == 0)
            skt_close(socket);
        write_format_unilog("failed to connect http proxy %s:%d\n", host.c_str(), port);
        return 0;
    }
    const http_connection handle = http_connect(request, response, tls, through_proxy, socket);
    int code = 0;
    const auto source = std::make_unique_for_overwrite<http_socket_source>();
    reset_http_socket_source(source.get(), socket);
    if (handle != 0 && http_send_request(request, response, handle) &&
        http_read_response_header_buffered(request, response, handle, source.get()))
        code = http_read_response_body_buffered(request, response, handle, source.get());
    http_close(request, response, handle);
    skt_close(socket);
    return code;
}

http_connection http_connect(request_http *request, response_http *, qvssl_client *tls, int through_proxy,
                             int socket)
{
    if (request == nullptr || socket <= 0)
        return 0;
    if (!is_secure(request))
        return static_cast<http_connection>(socket);
    if (tls == nullptr) {
        write_unilog("Cannot download HTTPS URL without penssl dlls.\n");
        return 0;
    }
    set_timeout_qvssl_client(tls, get_timeout_request_http(request));
    if (through_proxy && !open_tunnel(request, socket, wait_of(request, 0)))
        return 0;
    // The origin's name, not the proxy's: the certificate must prove the host asked for.
    if (!set_host_qvssl_client(tls, get_remote_host_url_http(request->url)) ||
        !connect_server_qvssl_client(tls, socket))
        return 0;
    return reinterpret_cast<http_connection>(tls);
}

int http_send_request(request_http *request, response_http *, http_connection handle)
{
    if (request == nullptr || handle == 0)
        return 0;
    build_request_http(request);
    const char *text = get_request_string_request_http(request);
    const uint64_t length = get_request_string_len_request_http(request);
    if (length == 0)
        return 0;
    if (is_secure(request) && request->absolute_form) {
        // Inside a tunnel: the proxy's credentials are not the origin's to see.
        const std::string inner = without_fields(request, {"Proxy-Authorization"}, true);
        return write_all_tls(reinterpret_cast<qvssl_client *>(handle), inner.data(), inner.size());
    }
    if (is_secure(request))
        return write_all_tls(reinterpret_cast<qvssl_client *>(handle), text, length);
    return write_all(static_cast<int>(handle), text, length, wait_of(request, 0)) ? 1 : 0;
}

int http_read_response(request_http *request, response_http *response, http_connection handle)
{
    if (!http_read_response_header(request, response, handle))
        return 0;
    return http_read_response_body(request, response, handle);
}

int http_read_response_header(request_http *request, response_http *response, http_connection handle)
{
    if (request == nullptr || response == nullptr || handle == 0)
        return 0;
    http_reader reader = reader_for(request, handle);
    return read_head_http_reader(&reader, request, response, 1);
}

int http_read_response_body(request_http *request, response_http *response, http_connection handle)
{
    if (request == nullptr || response == nullptr || handle == 0)
        return 0;
    http_reader reader = reader_for(request, handle);
    return read_body_http_reader(&reader, request, response);
}

int http_read_response_header_buffered(request_http *request, response_http *response, http_connection handle,
                                       http_socket_source *source)
{
    if (request == nullptr || response == nullptr || handle == 0)
        return 0;
    http_reader reader = reader_for(request, handle, source);
    return read_head_http_reader(&reader, request, response, 1);
}

int http_read_response_body_buffered(request_http *request, response_http *response, http_connection handle,
                                     http_socket_source *source)
{
    if (request == nullptr || response == nullptr || handle == 0)
        return 0;
    http_reader reader = reader_for(request, handle, source);
    return read_body_http_reader(&reader, request, response);
}

uint64_t read_chunk_body_http(response_http *response, http_connection handle, uint32_t timeout, int32_t protocol)
{
    if (response == nullptr || handle == 0)
        return 0;
    http_reader reader = protocol == URL_HTTPS ? qvssl_http_reader(reinterpret_cast<qvssl_client *>(handle))
                                               : socket_http_reader(static_cast<int>(handle), timeout);
    const int64_t stored = read_chunked_http_reader(&reader, response, REQUEST_HTTP_DEFAULT_MAX_BODY);
    return stored > 0 ? static_cast<uint64_t>(stored) : 0;
}

void http_close(request_http *request, response_http *, http_connection handle)
{
    if (request != nullptr && handle != 0 && is_secure(request))
        close_qvssl_client(reinterpret_cast<qvssl_client *>(handle));
}
