// The small HTTP server: the accepting loop, the protocol threads and the reading of one
// request under a time budget and size bounds.
#include "qvhttp/httpd.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "qvhttp/cgi.h"
#include "qvhttp/request.h"
#include "qvmemd/mem.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/pup_exception.h"
#include "qvstd/str_services.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvthread.h"

namespace {

constexpr uint32_t kThreadRoom = 8;
constexpr uint32_t kQueueRoom = 8;
constexpr int32_t kReaderBuffer = 4096;
constexpr int32_t kPollMilliseconds = static_cast<int32_t>(HTTPD_POLL_MICROSECONDS / 1000);
// After the reply, input the client still sends is read and dropped for at most this long
// (and this many bytes), so that closing does not reset the connection under a reply the
// client has not read yet.
constexpr uint32_t kLingerMicroseconds = 200000;
constexpr uint32_t kLingerBytes = 65536;
constexpr uint32_t kRefusalWriteTimeout = 1000000;
// Descriptors kept free of the queue for the threads' own files, and the most the table of
// accept times covers (a descriptor past it counts as accepted when taken).
constexpr uint64_t kSpareDescriptors = 64;
constexpr uint64_t kMaxAcceptTimes = 1u << 20;

const char kRequestLinePattern[] = "^(GET|POST)\\s+(\\S+)";
const char kTargetPattern[] = "^([^\\?]+)(?:\\?(.*))?";

// What reading a byte or a line gave.
constexpr int kGot = 1;          // a byte, or a whole line
constexpr int kEnd = 0;          // the input ended (a line: the part that came is in the line)
constexpr int kTimedOut = -1;    // the request's budget ran out
constexpr int kTooLong = -2;     // the line passed its bound

uint64_t now_microseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The scratch of one protocol thread.
struct worker_httpd {
    httpd *server;
    httpd_slot *slot;             // where the accepting loop sees the connection; null: nobody watches
    bsockin_engine *readers;
    pcre_matcher *request_line;   // kRequestLinePattern, compiled once
    pcre_matcher *target;         // kTargetPattern, compiled once
    cgi_params *params;
    d_string *line;
    d_string *method;
    d_string *path;
    d_string *query;
    d_string *body;
    void *thread_data;
};

void free_worker_httpd(worker_httpd *w)
{
    free_bsockin_engine(w->readers);
    free_pcre_matcher(w->request_line);
    free_pcre_matcher(w->target);
    free_cgi_params(w->params);
    free_d_string(w->line);
    free_d_string(w->method);
    free_d_string(w->path);
    free_d_string(w->query);
    free_d_string(w->body);
    *w = worker_httpd{};
}

// 1 with every part made, else 0 with nothing left to free.
int init_worker_httpd(worker_httpd *w, httpd *server)
{
    *w = worker_httpd{};
    w->server = server;
    w->readers = init_bsockin_engine(kReaderBuffer);
    w->request_line = init_pcre_matcher(kRequestLinePattern);
    w->target = init_pcre_matcher(kTargetPattern);
    w->params = init_cgi_params();
    w->line = init_d_string(256);
    w->method = init_d_string(8);
    w->path = init_d_string(256);
    w->query = init_d_string(256);
    w->body = init_d_string(256);
    if (w->readers == nullptr || w->request_line == nullptr || w->target == nullptr || w->params == nullptr ||
        w->line == nullptr || w->method == nullptr || w->path == nullptr || w->query == nullptr ||
        w->body == nullptr || has_error_pcre_matcher(w->request_line) || has_error_pcre_matcher(w->target)) {
        free_worker_httpd(w);
        return 0;
    }
    set_request_limits_pcre_matcher(w->request_line);
    set_request_limits_pcre_matcher(w->target);
    return 1;
}

// The next byte of the request: kGot with *byte, kEnd, or kTimedOut once *budget is spent.
int next_byte_httpd(bsockin *reader, uint32_t *budget, int *byte)
{
    if (reader->position >= reader->length) {
        const int ready = skt_wait(reader->socket, POLLIN, budget);
        if (ready == 0)
            return kTimedOut;
        if (ready < 0)
            return kEnd;
    }
    const int c = read_char_bsockin(reader);
    if (c < 0)
        return kEnd;
    *byte = c;
    return kGot;
}

// The next line into line, CRs dropped and its LF consumed: kGot, kEnd (*any says whether
// a byte came), kTimedOut, or kTooLong once more than limit bytes came without an LF. Every
// byte taken counts in *taken.
int read_line_httpd(bsockin *reader, d_string *line, uint32_t limit, uint32_t *budget, uint32_t *taken, bool *any)
{
    clear_d_string(line);
    *any = false;
    for (;;) {
        int c = 0;
        const int got = next_byte_httpd(reader, budget, &c);
        if (got != kGot)
            return got;
        *any = true;
        ++*taken;
        if (c == '\n')
            return kGot;
        if (*taken > limit)
            return kTooLong;
        if (c != '\r' && d_string_add_char(line, c) == 0)
            return kTooLong;   // no memory for the line: refused as too long
    }
}

// A short status reply to a refused request; the connection closes after it.
void refuse_httpd(int socket, int32_t code)
{
    const char *status = code == 431 ? "431 Request Header Fields Too Large" : to_short_desc_http_response_code(code);
    d_string *reply = init_sprintf_d_string("HTTP/1.0 %s\r\nContent-Type: text/plain\r\nContent-Length: %zu\r\n"
                                            "Connection: close\r\n\r\n%s\n",
                                            status, strlen(status) + 1, status);
    if (reply == nullptr)
        return;
    skt_write_n_with_timeout(socket, get_buff_d_string(reply), static_cast<int32_t>(last_c_d_string(reply)),
                             kRefusalWriteTimeout);
    free_d_string(reply);
}

// Ends the connection: no more output, the client's late input dropped for a short bounded
// while, then the close.
void close_connection_httpd(int socket)
{
    skt_shutdown(socket, SHUT_WR);
    uint32_t budget = kLingerMicroseconds;
    uint32_t dropped = 0;
    char sink[1024];
    while (dropped < kLingerBytes && skt_wait(socket, POLLIN, &budget) == 1) {
        const int64_t got = skt_read_some(socket, sink, sizeof sink);
        if (got <= 0)
            break;
        dropped += static_cast<uint32_t>(got);
    }
    skt_close(socket);
}

// What the head of a request said about its body.
struct head_httpd {
    int has_length;          // a Content-Length field came
    uint64_t length;         // its value
    int bad_length;          // unreadable, or two fields that disagree
    int has_encoding;        // a Transfer-Encoding field came
};

void note_field_httpd(const char *line, head_httpd *head)
{
    const char *colon = strchr(line, ':');
    if (colon == nullptr)
        return;
    const size_t name_length = static_cast<size_t>(colon - line);
    auto named = [&](const char *name) {
        return strlen(name) == name_length && qv_strncasecmp(line, name, name_length) == 0;
    };
    if (named("Content-Length")) {
        uint64_t n = 0;
        if (parse_content_length_http(colon + 1, &n) == 0 || (head->has_length && head->length != n))
            head->bad_length = 1;
        head->has_length = 1;
        head->length = n;
    } else if (named("Transfer-Encoding")) {
        head->has_encoding = 1;
    }
}

// Reads and answers one request. 0 when it reached the callback's turn (or was closed
// without a reply as a request that is not ours), else the status the server refused with.
int32_t serve_request_httpd(worker_httpd *w, bsockin *reader, uint32_t budget)
{
    httpd *server = w->server;
    const int socket = reader->socket;
    uint32_t taken = 0;
    bool any = false;

    int got = read_line_httpd(reader, w->line, HTTPD_MAX_REQUEST_LINE, &budget, &taken, &any);
    if (got == kTimedOut)
        return 408;
    if (got == kTooLong)
        return 414;
    if (got == kEnd && !any)
        return 0;
    if (match_pcre_matcher(w->request_line, nullptr, get_buff_d_string(w->line),
                           static_cast<uint32_t>(last_c_d_string(w->line))) == 0)
        return 0;   // not a GET or POST: closed unanswered
    get_group_pcre_matcher(w->request_line, 1, w->method);
    const int target_matched =
        match_pcre_matcher(w->target, nullptr, get_group_pcre_matcher(w->request_line, 2, nullptr), 0) != 0;
    if (target_matched) {
        get_group_pcre_matcher(w->target, 1, w->path);
        get_group_pcre_matcher(w->target, 2, w->query);
    }

    head_httpd head{};
    while (got == kGot) {
        got = read_line_httpd(reader, w->line, HTTPD_MAX_HEAD, &budget, &taken, &any);
        if (got == kTimedOut)
            return 408;
        if (got == kTooLong)
            return 431;
        if (last_c_d_string(w->line) == 0)
            break;
        note_field_httpd(get_buff_d_string(w->line), &head);
    }

    clear_cgi_params(w->params);
    if (strcmp(get_buff_d_string(w->method), "POST") == 0) {
        // The body is exactly Content-Length bytes: no line or end of input frames it.
        if (head.has_encoding)
            return 501;
        if (head.bad_length)
            return 400;
        if (!head.has_length)
            return 411;
        if (head.length > server->max_body)
            return 413;
        clear_d_string(w->body);
        for (uint64_t i = 0; i < head.length; i++) {
            int c = 0;
            got = next_byte_httpd(reader, &budget, &c);
            if (got == kTimedOut)
                return 408;
            if (got == kEnd)
                return 400;   // shorter than announced
            if (d_string_add_char(w->body, c) == 0)
                return 413;
        }
        parse_cgi_params(w->params, get_buff_d_string(w->body), 0);
    }
    if (!target_matched)
        return 0;   // a target such as "?x": closed unanswered
    parse_cgi_params(w->params, get_buff_d_string(w->query), CGI_ADD | CGI_ADD_ALSO);
    if (server->handle_request != nullptr)
        server->handle_request(server, get_buff_d_string(w->path), w->params, socket, server->user_data,
                               w->thread_data);
    return 0;
}

void watch_httpd(httpd_slot *slot, int socket, uint64_t deadline)
{
    if (slot == nullptr)
        return;
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->socket = socket;
    slot->deadline = deadline;
}

// Serves a connection accepted at accepted (monotonic microseconds; 0: now): its request
// budget is what is left of the request time-out since then.
void serve_with_worker_httpd(worker_httpd *w, int socket, uint64_t accepted)
{
    bsockin *reader = init_bsockin(w->readers, socket);
    if (reader == nullptr) {
        skt_close(socket);
        return;
    }
    const httpd *server = w->server;
    const uint64_t now = now_microseconds();
    if (accepted == 0 || accepted > now)
        accepted = now;
    const uint64_t waited = now - accepted;
    const uint32_t budget = waited >= server->request_timeout ? 0 : static_cast<uint32_t>(server->request_timeout - waited);
    watch_httpd(w->slot, socket, accepted + server->request_timeout + server->reply_timeout);
    // What one request raises ends that request, never the server.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    const int32_t refused = serve_request_httpd(w, reader, budget);
    unset_qv_error_trap(&trap);
    // A connection whose time ran out in the queue and sent no whole request is closed at
    // once: no reply and no lingering, so a queue of silent clients costs no thread its time.
    const bool spent_in_queue = budget == 0 && refused == 408;
    if (refused != 0 && !spent_in_queue)
        refuse_httpd(socket, refused);
    clear_cgi_params(w->params);
    free_bsockin(reader);
    watch_httpd(w->slot, -1, 0);
    if (spent_in_queue)
        skt_close(socket);
    else
        close_connection_httpd(socket);
}

// When the queued connection on socket was accepted (0 when the table does not cover it).
// The queue's lock orders the accepting loop's write before the protocol thread's read.
uint64_t accepted_at_httpd(const httpd *server, int32_t socket)
{
    return socket >= 0 && static_cast<uint32_t>(socket) < server->nb_accepted_at
               ? server->accepted_at[socket].load(std::memory_order_relaxed)
               : 0;
}

void *protocol_thread_httpd(void *argument)
{
    auto *slot = static_cast<httpd_slot *>(argument);
    httpd *server = slot->server;
    worker_httpd w;
    if (init_worker_httpd(&w, server) == 0) {
        server->nb_finished.fetch_add(1);
        return nullptr;   // no memory: the other threads serve
    }
    w.slot = slot;
    if (server->init_thread_data != nullptr)
        w.thread_data = server->init_thread_data(server, server->user_data);
    while (server->shutdown.load() == 0) {
        int32_t socket = -1;
        if (de_int_queue_with_timeout(server->queue, &socket, kPollMilliseconds) == 0)
            continue;
        serve_with_worker_httpd(&w, socket, accepted_at_httpd(server, socket));
    }
    if (server->free_thread_data != nullptr)
        server->free_thread_data(server, server->user_data, w.thread_data);
    free_worker_httpd(&w);
    server->nb_finished.fetch_add(1);
    return nullptr;
}

// Shuts down every connection held past its deadline: the writes and reads of its thread
// then fail at once.
void cut_overdue_httpd(httpd *server)
{
    const uint64_t now = now_microseconds();
    for (uint32_t i = 0; i < server->nb_slots; i++) {
        httpd_slot *slot = &server->slots[i];
        std::lock_guard<std::mutex> hold(slot->lock);
        if (slot->socket >= 0 && now > slot->deadline) {
            skt_shutdown(slot->socket, SHUT_RDWR);
            slot->socket = -1;
        }
    }
}

void accept_loop_httpd(httpd *server)
{
    while (server->shutdown.load() == 0) {
        cut_overdue_httpd(server);
        uint32_t budget = HTTPD_POLL_MICROSECONDS;
        if (skt_wait(server->listen_socket, POLLIN, &budget) != 1)
            continue;
        // The listener is non-blocking: a client gone since the wait never blocks the loop.
        int error = 0;
        const int client = skt_accept_waiting_client(server->listen_socket, nullptr, nullptr, &error);
        if (client < 0) {
            // The listener stays ready while the pending client cannot be taken: wait a
            // little instead of spinning on it.
            if (skt_accept_shortage(error))
                poll(nullptr, 0, static_cast<int>(HTTPD_ACCEPT_RETRY_MICROSECONDS / 1000));
            continue;
        }
        if (static_cast<uint32_t>(client) < server->nb_accepted_at)
            server->accepted_at[client].store(now_microseconds(), std::memory_order_relaxed);
        if (server->shutdown.load() != 0 || nb_elements_int_queue(server->queue) >= server->max_queued ||
            en_int_queue(server->queue, client) == 0)
            skt_close(client);
    }
    // A protocol thread may still be writing to a client that stopped reading: keep cutting
    // overdue connections until every thread has ended, or the end would wait for ever.
    while (server->nb_finished.load() < server->nb_started) {
        cut_overdue_httpd(server);
        poll(nullptr, 0, static_cast<int>(HTTPD_ACCEPT_RETRY_MICROSECONDS / 1000));
    }
}

void *listen_thread_httpd(void *argument)
{
    accept_loop_httpd(static_cast<httpd *>(argument));
    return nullptr;
}

void join_protocol_threads_httpd(httpd *server)
{
    for (uint32_t i = 0; i < server->nb_started; i++) {
        auto *thread = static_cast<qvthread *>(get_at_dp_tab(server->threads, i));
        join_qvthread(thread);
        free_qvthread(thread);
        call_set_at_dp_tab(server->threads, i, nullptr);
    }
    server->nb_started = 0;
}

void free_slots_httpd(httpd *server)
{
    for (uint32_t i = 0; i < server->nb_slots; i++)
        server->slots[i].~httpd_slot();
    qv_free(server->slots);
    server->slots = nullptr;
    server->nb_slots = 0;
    for (uint32_t i = 0; i < server->nb_accepted_at; i++)
        server->accepted_at[i].~atomic();
    qv_free(server->accepted_at);
    server->accepted_at = nullptr;
    server->nb_accepted_at = 0;
}

// The queue's bound and the table of accept times, from the descriptor limit: 1, or 0 when
// memory ran out.
int size_queue_httpd(httpd *server)
{
    uint64_t limit = kMaxAcceptTimes;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < limit)
        limit = files.rlim_cur;
    const uint64_t kept = kSpareDescriptors + static_cast<uint64_t>(server->nb_threads);
    const uint64_t room = limit > kept ? limit - kept : 1;
    server->max_queued = static_cast<uint32_t>(room < HTTPD_MAX_QUEUED ? room : HTTPD_MAX_QUEUED);
    server->accepted_at = static_cast<std::atomic<uint64_t> *>(qv_alloc0(sizeof(std::atomic<uint64_t>) * limit));
    if (server->accepted_at == nullptr)
        return 0;
    for (uint64_t i = 0; i < limit; i++)
        new (&server->accepted_at[i]) std::atomic<uint64_t>(0);
    server->nb_accepted_at = static_cast<uint32_t>(limit);
    return 1;
}

// Opens the socket and starts the protocol threads: 0, or -1 with nothing left running.
int open_httpd(httpd *server)
{
    if (server->slots != nullptr)
        return -1;   // already started
    const auto count = static_cast<uint32_t>(server->nb_threads);
    void *block = qv_alloc0(sizeof(httpd_slot) * count);
    if (block == nullptr)
        return -1;
    server->slots = static_cast<httpd_slot *>(block);
    for (uint32_t i = 0; i < count; i++) {
        new (&server->slots[i]) httpd_slot{};
        server->slots[i].server = server;
        server->slots[i].socket = -1;
    }
    server->nb_slots = count;
    if (size_queue_httpd(server) == 0) {
        free_slots_httpd(server);
        return -1;
    }
    const char *host = last_c_d_string(server->host) > 0 ? get_buff_d_string(server->host) : nullptr;
    server->listen_socket = skt_listen(host, server->port);
    if (server->listen_socket < 0 || skt_set_nonblocking(server->listen_socket, 1) == 0) {
        if (server->listen_socket >= 0)
            skt_close(server->listen_socket);
        server->listen_socket = -1;
        free_slots_httpd(server);
        return -1;
    }
    server->shutdown.store(0);
    server->nb_finished.store(0);
    for (int32_t i = 0; i < server->nb_threads; i++) {
        qvthread *thread = create_joinable_qvthread(protocol_thread_httpd, &server->slots[i]);
        if (thread == nullptr || call_set_at_dp_tab(server->threads, server->nb_started, thread) == nullptr) {
            if (thread != nullptr) {
                server->shutdown.store(1);
                join_qvthread(thread);
                free_qvthread(thread);
            }
            server->shutdown.store(1);
            join_protocol_threads_httpd(server);
            skt_close(server->listen_socket);
            server->listen_socket = -1;
            free_slots_httpd(server);
            return -1;
        }
        server->nb_started++;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
httpd *init_httpd()
{
    void *block = qv_alloc0(sizeof(httpd));
    if (block == nullptr)
        return nullptr;
    auto *server = new (block) httpd{};
    server->port = HTTPD_DEFAULT_PORT;
    server->nb_threads = 1;
    server->listen_socket = -1;
    server->request_timeout = HTTPD_DEFAULT_REQUEST_TIMEOUT;
    server->max_body = HTTPD_DEFAULT_MAX_BODY;
    server->reply_timeout = HTTPD_DEFAULT_REPLY_TIMEOUT;
    server->threads = init_dp_tab(kThreadRoom);
    server->queue = init_growable_int_queue(kQueueRoom, 1, HTTPD_MAX_QUEUED);
    server->host = init_d_string(16);
    if (server->threads == nullptr || server->queue == nullptr || server->host == nullptr) {
        free_httpd(server);
        return nullptr;
    }
    return server;
}

void free_httpd(httpd *server)
{
    if (server == nullptr)
        return;
    if (server->queue != nullptr) {
        int32_t socket = -1;
        while (de_int_queue(server->queue, &socket) == 1)
            skt_close(socket);   // accepted but never served
        rm_int_queue(server->queue, 0);
    }
    if (server->listen_socket >= 0)
        skt_close(server->listen_socket);
    free_slots_httpd(server);
    free_dp_tab(server->threads);
    free_d_string(server->host);
    server->~httpd();
    qv_free(server);
}

// ---------------------------------------------------------------- settings
void set_port_httpd(httpd *server, int32_t port)
{
    server->port = port;
}

void set_number_of_threads_httpd(httpd *server, int32_t count)
{
    server->nb_threads = count < 1 ? 1 : count > HTTPD_MAX_THREADS ? HTTPD_MAX_THREADS : count;
}

void set_user_data_httpd(httpd *server, void *data)
{
    server->user_data = data;
}

void set_init_thread_user_data_callback_httpd(httpd *server, httpd_init_thread_callback callback)
{
    server->init_thread_data = callback;
}

void set_free_thread_user_data_callback_httpd(httpd *server, httpd_free_thread_callback callback)
{
    server->free_thread_data = callback;
}

void set_handle_request_callback_httpd(httpd *server, httpd_request_callback callback)
{
    server->handle_request = callback;
}

int set_host_httpd(httpd *server, const char *host)
{
    return strcpy_d_string(server->host, host == nullptr ? "" : host) != 0 ? 1 : 0;
}

void set_request_timeout_httpd(httpd *server, uint32_t microseconds)
{
    server->request_timeout = microseconds == 0 ? HTTPD_DEFAULT_REQUEST_TIMEOUT : microseconds;
}

void set_max_body_httpd(httpd *server, uint32_t bytes)
{
    server->max_body = bytes;
}

void set_reply_timeout_httpd(httpd *server, uint32_t microseconds)
{
    server->reply_timeout = microseconds == 0 ? HTTPD_DEFAULT_REPLY_TIMEOUT : microseconds;
}

int32_t get_port_httpd(const httpd *server)
{
    if (server->listen_socket >= 0) {
        const int port = skt_local_port(server->listen_socket);
        if (port >= 0)
            return port;
    }
    return server->port;
}

// ---------------------------------------------------------------- running
int start_httpd(httpd *server)
{
    if (open_httpd(server) != 0)
        return -1;
    server->listen_thread = create_joinable_qvthread(listen_thread_httpd, server);
    if (server->listen_thread == nullptr) {
        server->shutdown.store(1);
        join_protocol_threads_httpd(server);
        skt_close(server->listen_socket);
        server->listen_socket = -1;
        free_slots_httpd(server);
        return -1;
    }
    return 0;
}

int run_httpd(httpd *server)
{
    if (open_httpd(server) != 0)
        return -1;
    accept_loop_httpd(server);
    wait_until_finished_httpd(server);
    return 0;
}

void shutdown_httpd(httpd *server)
{
    server->shutdown.store(1);
}

void wait_until_finished_httpd(httpd *server)
{
    if (server->listen_thread != nullptr) {
        join_qvthread(server->listen_thread);
        free_qvthread(server->listen_thread);
        server->listen_thread = nullptr;
    }
    join_protocol_threads_httpd(server);
    free_slots_httpd(server);
    if (server->listen_socket >= 0) {
        skt_close(server->listen_socket);
        server->listen_socket = -1;
    }
}

void serve_connection_httpd(httpd *server, int32_t socket)
{
    worker_httpd w;
    if (init_worker_httpd(&w, server) == 0) {
        skt_close(socket);
        return;
    }
    serve_with_worker_httpd(&w, socket, 0);
    free_worker_httpd(&w);
}
