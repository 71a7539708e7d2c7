// admin_server: the accept loop of the administration site. Requests are read here with a
// deadline and a byte cap before qvhttp's reader parses them from memory, because a
// client that stalls or sends without end must not hold the only administration thread.
#include "qvcrawler/admin_server.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "qvcrawler/admin_pages.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/url_escape.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

struct saved_options {
    std::mutex lock;
    bool set = false;
    std::string bind_address;
    std::string allow_list;
    std::string checkpoint_parent;
    bool has_parent = false;
    crawler_admin_options options{};
};

saved_options &saved()
{
    static saved_options s;
    return s;
}

uint64_t now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

// Reads until measure_admin_request finds the whole request: 1 with its bytes in out, 0
// on the deadline, the cap or a closed peer.
int receive_request(int socket, uint64_t deadline, uint32_t cap, std::string &out, size_t *head)
{
    char piece[4096];
    size_t total = 0;
    for (;;) {
        const int measured = measure_admin_request(out.data(), out.size(), cap, head, &total);
        if (measured < 0)
            return 0;
        if (measured > 0) {
            out.resize(total);
            return 1;
        }
        const uint64_t now = now_ms();
        if (now >= deadline)
            return 0;
        if (!skt_is_ready_to_read(socket, static_cast<uint32_t>((deadline - now) * 1000u)))
            return 0;
        const size_t room = cap - out.size() < sizeof piece ? cap - out.size() : sizeof piece;
        const ssize_t got = recv(socket, piece, room, 0);
        if (got <= 0)
            return 0;
        out.append(piece, static_cast<size_t>(got));
    }
}

// The URI as it goes to the log: control bytes encoded, and the query of the pages that
// carry secrets (AddAuth's user and password, AddCookie's value) left out.
void loggable_uri(d_string *out, const char *uri)
{
    size_t n = strlen(uri);
    if (strncmp(uri, "/webadmin/AddAuth", strlen("/webadmin/AddAuth")) == 0 ||
        strncmp(uri, "/webadmin/AddCookie", strlen("/webadmin/AddCookie")) == 0) {
        const char *query = strchr(uri, '?');
        if (query != nullptr)
            n = static_cast<size_t>(query - uri);
    }
    if (!escape_url_control_bytes(out, uri, n))
        clear_d_string(out);
}

void build_reply(d_string *reply, response_http *response)
{
    clear_d_string(reply);
    append_sprintf_d_string(reply, "HTTP/1.0 %s\r\n", to_short_desc_http_response_code(get_code_response_http(response)));
    const headers_http *headers = get_headers_response_http(response);
    const uint32_t n = get_nb_fields_headers_http(headers);
    for (uint32_t i = 0; i < n; i++)
        append_sprintf_d_string(reply, "%s: %s\r\n", get_nth_name_headers_http(headers, i),
                                get_nth_value_headers_http(headers, i));
    const d_string *page = get_content_response_http(response);
    append_sprintf_d_string(reply, "Content-Length: %llu\r\n\r\n", static_cast<unsigned long long>(page->length));
    memcat_d_string(reply, get_buff_d_string(page), page->length);
}

struct admin_server {
    crawler *owner;
    crawler_log *log;
    rux_peer_access *access;
    uint32_t timeout_ms;
    uint32_t cap;
    request_http *request;
    response_http *response;
    d_string *reply;
    d_string *uri;
    admin_request page_request;
};

void send_reply(admin_server *server, int socket, const char *uri)
{
    build_reply(server->reply, server->response);
    const bool sent = server->reply->length <= INT32_MAX &&
                      skt_write_n_with_timeout(socket, get_buff_d_string(server->reply),
                                               static_cast<int32_t>(server->reply->length),
                                               server->timeout_ms * 1000u) != 0;
    if (!sent)
        log_text_crawler_log(server->log, 1, "cs-method cs-comment", "500 Failed to send a response", -1);
    else
        log_format_crawler_log(server->log, 1, "cs-status cs-uri", "%d %s", get_code_response_http(server->response),
                               uri);
}

void serve_connection(admin_server *server, int socket, int family, const unsigned char *address,
                      const char *peer)
{
    // A client that stops reading must not hold the thread inside a write either.
    const timeval limit{static_cast<time_t>(server->timeout_ms / 1000), static_cast<suseconds_t>(server->timeout_ms % 1000 * 1000)};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!is_allowed_rux_peer_access(server->access, family, address)) {
        log_format_crawler_log(server->log, 1, "c-ip s-comment", "%s Refused: not an allowed peer", peer);
        static constexpr char kRefused[] = "HTTP/1.0 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        skt_write_n_with_timeout(socket, kRefused, static_cast<int32_t>(sizeof kRefused - 1),
                                 server->timeout_ms * 1000u);
        return;
    }
    std::string bytes;
    size_t head = 0;
    const uint64_t deadline = now_ms() + server->timeout_ms;
    // What one request sets off (a checkpoint into an unusable directory, say) is that
    // request's failure: the process-wide handler would end the crawl.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    const bool read = receive_request(socket, deadline, server->cap, bytes, &head) &&
                      parse_admin_request(server->request, bytes.data(), head, bytes.size());
    clear_d_string(server->uri);
    if (read) {
        const char *uri = get_uri_url_http(get_url_request_http(server->request));
        loggable_uri(server->uri, uri);
        log_format_crawler_log(server->log, 1, "cs-method c-ip cs-uri", "GET %s %s", peer,
                               get_buff_d_string(server->uri));
        set_uri_admin_request(&server->page_request, uri);
        serve_admin_page(server->owner, &server->page_request, server->response);
    }
    unset_qv_error_trap(&trap);
    if (trap.nb_errors > 0) {
        // One log line per record: the error's own line ends and control bytes go.
        for (char *p = trap.first; *p != '\0'; p++)
            if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f)
                *p = ' ';
        log_format_crawler_log(server->log, 1, "cs-uri s-comment", "%s %s", get_buff_d_string(server->uri),
                               trap.first);
    }
    send_reply(server, socket, get_buff_d_string(server->uri));
}

void free_server(admin_server *server)
{
    free_request_http(server->request);
    free_response_http(server->response);
    free_d_string(server->reply);
    free_d_string(server->uri);
    free_rux_peer_access(server->access);
}

}  // namespace

int measure_admin_request(const char *bytes, size_t n, uint32_t cap, size_t *head, size_t *total)
{
    *head = 0;
    *total = 0;
    size_t end = 0;
    for (size_t i = 0; i < n && end == 0; i++)
        if (bytes[i] == '\n' && ((i >= 1 && bytes[i - 1] == '\n') || (i >= 2 && bytes[i - 1] == '\r' && bytes[i - 2] == '\n')))
            end = i + 1;
    if (end == 0)
        return n >= cap ? -1 : 0;
    // The body's length as the parser reads it: the Content-Length field, any case.
    static constexpr char kField[] = "content-length:";
    uint64_t body = 0;
    for (size_t i = 0; i + 1 < end; i++) {
        if (bytes[i] != '\n' || end - (i + 1) < sizeof kField - 1 ||
            strncasecmp(bytes + i + 1, kField, sizeof kField - 1) != 0)
            continue;
        size_t p = i + 1 + sizeof kField - 1;
        while (p < end && (bytes[p] == ' ' || bytes[p] == '\t'))
            p++;
        for (; p < end && bytes[p] >= '0' && bytes[p] <= '9'; p++) {
            body = body * 10 + static_cast<uint64_t>(bytes[p] - '0');
            if (body > cap)
                return -1;
        }
        break;
    }
    if (end + body > cap)
        return -1;
    *head = end;
    *total = end + static_cast<size_t>(body);
    return n >= *total ? 1 : 0;
}

int parse_admin_request(request_http *request, const char *bytes, size_t head, size_t total)
{
    if (head == 0 || total < head)
        return 0;
    FILE *stream = fmemopen(const_cast<char *>(bytes), head, "r");
    if (stream == nullptr)
        return 0;
    const int read = read_from_file_request_http(request, stream);
    fclose(stream);
    if (!read)
        return 0;
    if (total > head)
        set_content_request_http(request, bytes + head, static_cast<uint32_t>(total - head));
    return get_uri_url_http(get_url_request_http(request))[0] != '\0' ? 1 : 0;
}

void set_crawler_admin_options(const crawler_admin_options *options)
{
    saved_options &s = saved();
    std::lock_guard<std::mutex> hold(s.lock);
    s.set = options != nullptr;
    s.options = options != nullptr ? *options : crawler_admin_options{};
    s.bind_address = options != nullptr && options->bind_address != nullptr ? options->bind_address : "";
    s.allow_list = options != nullptr && options->allow_list != nullptr ? options->allow_list : "";
    s.has_parent = options != nullptr && options->checkpoint_parent != nullptr;
    s.checkpoint_parent = s.has_parent ? options->checkpoint_parent : "";
}

void *crawler_admin_server_main(void *c)
{
    std::string bind_address;
    std::string allow_list;
    std::string parent;
    crawler_admin_options options{};
    {
        saved_options &s = saved();
        std::lock_guard<std::mutex> hold(s.lock);
        options = s.options;
        bind_address = s.bind_address;
        allow_list = s.allow_list;
        parent = s.checkpoint_parent;
        options.checkpoint_parent = s.has_parent ? parent.c_str() : nullptr;
    }
    options.bind_address = bind_address.c_str();
    options.allow_list = allow_list.c_str();
    run_crawler_admin_server(static_cast<crawler *>(c), &options);
    return nullptr;
}

int run_crawler_admin_server(crawler *c, const crawler_admin_options *options)
{
    const crawler_admin_options defaults{};
    if (options == nullptr)
        options = &defaults;
    const uint32_t port = get_admin_port_crawler(c);
    if (static_cast<int32_t>(port) == -1)
        return 0;
    admin_server server{};
    server.owner = c;
    server.log = get_log_crawler(c);
    server.timeout_ms = options->timeout_ms != 0 ? options->timeout_ms : ADMIN_SERVER_DEFAULT_TIMEOUT_MS;
    // Waits are counted in microseconds in 32 bits.
    if (server.timeout_ms > ADMIN_SERVER_MAX_TIMEOUT_MS)
        server.timeout_ms = ADMIN_SERVER_MAX_TIMEOUT_MS;
    server.cap = options->max_request_bytes != 0 ? options->max_request_bytes : ADMIN_SERVER_DEFAULT_MAX_REQUEST;
    server.page_request.checkpoint_parent = options->checkpoint_parent;
    server.access = init_rux_peer_access(options->allow_list);
    server.request = init_request_http();
    server.response = init_response_http();
    server.reply = init_d_string(4096);
    server.uri = init_d_string(256);
    const int listener = server.access != nullptr && server.request != nullptr && server.response != nullptr &&
                                 server.reply != nullptr && server.uri != nullptr && port <= 65535
                             ? listen_rux_peer_access(options->bind_address, static_cast<int>(port))
                             : -1;
    if (listener < 0) {
        log_format_crawler_log(server.log, 1, "s-uri s-comment", "localhost:%d Couldn't open admin socket",
                               static_cast<int>(port));
        free_server(&server);
        return 0;
    }
    log_format_crawler_log(server.log, 1, "s-uri s-comment", "localhost:%d Opened admin socket",
                           static_cast<int>(port));
    if (options->listening != nullptr)
        options->listening(options->listening_data, skt_local_port(listener));
    d_string *peer = init_d_string(64);
    while (peer != nullptr && !get_stop_crawler(c)) {
        if (!skt_is_ready_to_read(listener, ADMIN_SERVER_POLL_US))
            continue;
        int family = 0;
        unsigned char address[16] = {};
        clear_d_string(peer);
        const int socket = skt_accept_client(listener, &family, address, peer);
        if (socket < 0)
            continue;
        serve_connection(&server, socket, family, address, get_buff_d_string(peer));
        skt_close(socket);
        clear_response_http(server.response);
        clear_request_http(server.request);
        flush_crawler_log(server.log);
    }
    free_d_string(peer);
    skt_close(listener);
    free_server(&server);
    return 1;
}
