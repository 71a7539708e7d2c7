// qa_server: workers sharing one listening socket, one request and one reply per
// connection.
#include "qvix/client/qa_server.h"

#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvthread.h"

namespace {

constexpr int32_t kInitialThreads = 8;
constexpr uint64_t kInitialLine = 1024;

bool is_stopped(const qa_server *server)
{
    return server->stop.load() != 0;
}

void free_thread(qa_server_thread *thread)
{
    if (thread == nullptr)
        return;
    free_qa_client_request(thread->request);
    free_qa_client_result(thread->result);
    free_d_string(thread->line);
    free_qvthread(thread->thread);
    delete thread;
}

// One request line into line (newline not kept, CRs before it dropped), read in waits of
// QA_SERVER_WAIT so the stop flag is seen, all of them inside the read time-out. 1 with a
// whole line; 0 when the stop flag came, the deadline passed, the line grew past the cap,
// or the peer closed or failed before its newline.
int read_request_line(qa_server *server, int socket, d_string *line)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::microseconds(server->read_timeout);
    clear_d_string(line);
    uint64_t length = 0;
    char chunk[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return 0;
        const uint32_t wait = left < QA_SERVER_WAIT ? static_cast<uint32_t>(left) : QA_SERVER_WAIT;
        if (skt_is_ready_to_read(socket, wait) == 0) {
            if (is_stopped(server))
                return 0;
            continue;
        }
        if (is_stopped(server))
            return 0;
        // Bytes past the newline are dropped: a connection carries one request.
        const int64_t n = skt_read_some(socket, chunk, sizeof chunk);
        if (n <= 0)
            return 0;
        const char *newline = static_cast<const char *>(std::memchr(chunk, '\n', static_cast<size_t>(n)));
        const uint64_t take = newline != nullptr ? static_cast<uint64_t>(newline - chunk) : static_cast<uint64_t>(n);
        if (length + take > server->max_line)
            return 0;
        if (memcat_d_string(line, chunk, take) == 0)
            return 0;
        length += take;
        if (newline != nullptr)
            break;
    }
    while (length > 0 && get_buff_d_string(line)[length - 1] == '\r')
        --length;
    set_last_char_pos_d_string(line, length);
    get_buff_d_string(line)[length] = '\0';
    return 1;
}

// The reply, all of it within the write time-out, in waits of at most QA_SERVER_WAIT with
// the stop flag looked at after each: a client that stops reading, or takes the bytes a few
// at a time, holds neither the worker past the deadline nor a stop past one wait. A stop
// abandons the reply; write errors are not reported (the connection closes anyway).
void write_reply(qa_server *server, int socket, const char *bytes, size_t n)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::microseconds(server->write_timeout);
    if (skt_set_nonblocking(socket, 1) == 0)
        return;
    size_t done = 0;
    while (done < n) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return;
        uint32_t wait = left < QA_SERVER_WAIT ? static_cast<uint32_t>(left) : QA_SERVER_WAIT;
        const int ready = skt_wait(socket, SKT_WRITABLE, &wait);
        if (ready < 0 || is_stopped(server))
            return;
        if (ready == 0)
            continue;
        const int64_t sent = skt_write_some(socket, bytes + done, n - done);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent == 0 || !skt_transfer_may_retry())
            return;
    }
}

void log_request(qa_server *server, const char *line, d_string *scratch)
{
    if (server->log == nullptr)
        return;
    const char *text = line;
    if (server->secrets != nullptr && last_c_d_string(server->secrets) > 0) {
        redact_line_qa_server(line, get_buff_d_string(server->secrets), scratch);
        text = get_buff_d_string(scratch);
    }
    lock_qvnlock(server->log_lock);
    std::fputs(text, server->log);
    std::fputs("\n", server->log);
    std::fflush(server->log);
    unlock_qvnlock(server->log_lock);
}

// One connection: the line, the log, the parse, the callback, the reply; closed in every case.
void serve_connection(qa_server_thread *record, int socket, d_string *scratch)
{
    qa_server *server = record->server;
    if (is_allowed_socket_rux_peer_access(server->access, socket) == 0) {
        char peer[SKT_ADDRESS_TEXT_SIZE];
        peer_text_rux_peer_access(socket, peer, sizeof peer);
        qv_diag(QV_DIAG_WARNING, "REFUSED a QA request from %s (not an allowed peer)\n", peer);
        return;
    }
    if (read_request_line(server, socket, record->line) == 0)
        return;
    const char *line = get_buff_d_string(record->line);
    log_request(server, line, scratch);
    // An error raised while answering (the parse, the callback, the reply) is this request's
    // failure, never the process's end: it gets no reply, as a failing callback does.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    bool answered = parse_qa_client_request(record->request, line) == 0;
    if (answered) {
        clear_qa_client_result(record->result);
        answered = server->callback == nullptr || server->callback(record, record->request, record->result) == 0;
    }
    if (answered) {
        clear_d_string(scratch);
        get_raw_qa_client_result(record->result, scratch);
    }
    unset_qv_error_trap(&trap);
    if (trap.nb_errors > 0) {
        qv_diag(QV_DIAG_WARNING, "QA request failed: %s\n", trap.first);
        return;
    }
    if (answered)
        write_reply(server, socket, get_buff_d_string(scratch), last_c_d_string(scratch));
}

}  // namespace

qa_server *init_qa_server()
{
    auto *server = new (std::nothrow) qa_server{};
    if (server == nullptr)
        return nullptr;
    server->port = -1;
    server->listen_socket = -1;
    server->read_timeout = QA_SERVER_DEFAULT_READ_TIMEOUT;
    server->write_timeout = QA_SERVER_DEFAULT_WRITE_TIMEOUT;
    server->max_line = QA_SERVER_DEFAULT_MAX_LINE;
    server->threads = static_cast<qa_server_thread **>(qv_alloc0(sizeof(qa_server_thread *) * kInitialThreads));
    server->log_lock = init_qvnlock();
    server->access = init_rux_peer_access(nullptr);
    if (server->threads == nullptr || server->log_lock == nullptr || server->access == nullptr) {
        free_qa_server(server);
        return nullptr;
    }
    server->max_threads = kInitialThreads;
    return server;
}

void free_qa_server(qa_server *server)
{
    if (server == nullptr)
        return;
    for (int32_t i = 0; i < server->nb_threads; i++)
        free_thread(server->threads[i]);
    qv_free(server->threads);
    if (server->log != nullptr)
        std::fclose(server->log);
    if (server->log_lock != nullptr)
        free_qvnlock(server->log_lock);
    if (server->listen_socket >= 0)
        skt_close(server->listen_socket);
    qv_free(server->bind_address);
    free_rux_peer_access(server->access);
    free_d_string(server->secrets);
    delete server;
}

void set_port_qa_server(qa_server *server, int32_t port)
{
    server->port = port;
}

int32_t get_port_qa_server(const qa_server *server)
{
    return server->port;
}

void set_log_qa_server(qa_server *server, const char *path)
{
    if (server->log != nullptr)
        std::fclose(server->log);
    server->log = path != nullptr ? std::fopen(path, "ab") : nullptr;
}

void set_query_callback_qa_server(qa_server *server, qa_server_callback callback)
{
    server->callback = callback;
}

void set_bind_address_qa_server(qa_server *server, const char *address)
{
    qv_free(server->bind_address);
    server->bind_address = address != nullptr && *address != '\0' ? qv_strdup(address) : nullptr;
}

int set_allow_list_qa_server(qa_server *server, const char *allow_list)
{
    rux_peer_access *access = init_rux_peer_access(allow_list);
    if (access == nullptr)
        return -1;
    free_rux_peer_access(server->access);
    server->access = access;
    return 0;
}

void set_secret_parameters_qa_server(qa_server *server, const char *names)
{
    free_d_string(server->secrets);
    server->secrets = names != nullptr && *names != '\0' ? strdup_d_string(names) : nullptr;
}

void set_read_timeout_qa_server(qa_server *server, uint32_t microseconds)
{
    server->read_timeout = microseconds;
}

void set_write_timeout_qa_server(qa_server *server, uint32_t microseconds)
{
    server->write_timeout = microseconds;
}

void set_max_line_qa_server(qa_server *server, uint64_t bytes)
{
    server->max_line = bytes;
}

qa_server_thread *add_thread_qa_server(qa_server *server)
{
    if (server->nb_threads == server->max_threads) {
        const int32_t grown = server->max_threads * 2;
        auto *slots = static_cast<qa_server_thread **>(qv_realloc(server->threads, sizeof(qa_server_thread *) * grown));
        if (slots == nullptr)
            return nullptr;
        server->threads = slots;
        server->max_threads = grown;
    }
    auto *thread = new (std::nothrow) qa_server_thread{};
    if (thread == nullptr)
        return nullptr;
    thread->server = server;
    thread->request = init_qa_client_request();
    thread->result = init_qa_client_result();
    thread->line = init_d_string(kInitialLine);
    if (thread->request == nullptr || thread->result == nullptr || thread->line == nullptr) {
        free_thread(thread);
        return nullptr;
    }
    server->threads[server->nb_threads++] = thread;
    return thread;
}

int32_t get_number_of_threads_qa_server(const qa_server *server)
{
    return server->nb_threads;
}

qa_server_thread *get_thread_qa_server(const qa_server *server, int32_t n)
{
    return n >= 0 && n < server->nb_threads ? server->threads[n] : nullptr;
}

void set_user_data_qa_server_thread(qa_server_thread *thread, void *data)
{
    thread->user_data = data;
}

void *get_user_data_qa_server_thread(const qa_server_thread *thread)
{
    return thread->user_data;
}

int start_qa_server(qa_server *server)
{
    if (server->port < 0)
        return -1;
    const int socket = listen_rux_peer_access(server->bind_address, server->port);
    if (socket < 0)
        return -1;
    if (skt_set_nonblocking(socket, 1) == 0) {
        skt_close(socket);
        return -1;
    }
    server->listen_socket = socket;
    server->port = skt_local_port(socket);
    for (int32_t i = 0; i < server->nb_threads; i++) {
        qa_server_thread *thread = server->threads[i];
        thread->thread = create_joinable_qvthread(thread_main_qa_server, thread);
    }
    return 0;
}

void stop_qa_server(qa_server *server)
{
    server->stop.store(1);
}

void wait_until_finished_qa_server(qa_server *server)
{
    for (int32_t i = 0; i < server->nb_threads; i++) {
        qa_server_thread *thread = server->threads[i];
        if (thread->thread != nullptr) {
            join_qvthread(thread->thread);
            free_qvthread(thread->thread);
            thread->thread = nullptr;
        }
    }
    if (server->listen_socket >= 0) {
        skt_close(server->listen_socket);
        server->listen_socket = -1;
    }
}

void *thread_main_qa_server(void *arg)
{
    auto *record = static_cast<qa_server_thread *>(arg);
    qa_server *server = record->server;
    d_string *scratch = init_d_string(kInitialLine);
    if (scratch == nullptr)
        return nullptr;
    while (!is_stopped(server)) {
        // Every worker wakes for one client and only one gets it: the listener is
        // non-blocking so the others come back to the stop flag instead of blocking in
        // accept. Out of descriptors, each rests between tries instead of spinning.
        const int socket = skt_accept_resting(server->listen_socket, QA_SERVER_WAIT, &server->accept_rest, nullptr,
                                              nullptr, nullptr);
        if (socket < 0)
            continue;
        serve_connection(record, socket, scratch);
        skt_close(socket);
    }
    free_d_string(scratch);
    return nullptr;
}

void redact_line_qa_server(const char *line, const char *names, d_string *out)
{
    clear_d_string(out);
    if (line == nullptr)
        return;
    std::string text(line);
    if (names != nullptr) {
        // Every ' name="' of the line, the question's included: a value may hold "}", so
        // where the parameters begin cannot be told for sure, and the log errs on hiding.
        const std::string list(names);
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            std::string name = list.substr(start, comma - start);
            while (!name.empty() && name.front() == ' ')
                name.erase(0, 1);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            start = comma + 1;
            // A parameter name holds no blank, "=", quote or backslash: such an entry
            // names nothing.
            if (name.empty() || name.find_first_of(" \t=\"\\") != std::string::npos)
                continue;
            const std::string key = " " + name + "=\"";
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
                const size_t value = at + key.size();
                size_t end = value;
                while (end < text.size() && text[end] != '"')
                    end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
                text.replace(value, end - value, QA_SERVER_REDACTED);
            }
        }
    }
    memcpy_d_string(out, text.data(), text.size());
}
