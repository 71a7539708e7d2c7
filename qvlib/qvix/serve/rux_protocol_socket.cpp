// The default protocol over a socket: request lines read under one time budget, then parsed.
#include "qvix/serve/rux_protocol.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

namespace {

constexpr uint32_t kLockWaitMs = 30000;

// What read_request_line gives.
constexpr int kLineRead = 1;
constexpr int kNoLine = 0;          // the end, an error, or nothing within the budget
constexpr int kLineTooLong = -1;
constexpr int kLineTooSlow = -2;    // bytes came, the line end did not

// One request line: the bytes up to the next LF, which is dropped with the CRs before it.
// Bytes are looked at before they are taken and nothing past the LF is taken, so a request
// the client sent behind it stays for the next read; a piece at a time instead of a byte a
// call. Every wait of the line shares the one budget, so a client sending a byte now and
// then cannot hold a worker beyond it; a line longer than RUX_SERVER_MAX_REQUEST_LINE is not
// waited out.
int read_request_line(d_string *out, int socket, uint32_t budget)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::microseconds(budget);
    std::string line;
    bool begun = false;
    char piece[4096];
    for (;;) {
        // Past the deadline the wait only polls: what has already come is still taken.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now()).count();
        if (skt_is_ready_to_read(socket, left > 0 ? static_cast<uint32_t>(left) : 0) == 0)
            return begun ? kLineTooSlow : kNoLine;
        const ssize_t seen = recv(socket, piece, sizeof piece, MSG_PEEK);
        if (seen < 0 && errno == EINTR)
            continue;
        if (seen <= 0)
            return kNoLine;
        begun = true;
        const auto *lf = static_cast<const char *>(std::memchr(piece, '\n', static_cast<size_t>(seen)));
        const size_t take = lf != nullptr ? static_cast<size_t>(lf - piece) + 1 : static_cast<size_t>(seen);
        if (recv(socket, piece, take, 0) != static_cast<ssize_t>(take))
            return kNoLine;
        const size_t kept = lf != nullptr ? take - 1 : take;
        if (line.size() + kept > RUX_SERVER_MAX_REQUEST_LINE)
            return kLineTooLong;
        line.append(piece, kept);
        if (lf != nullptr)
            break;
    }
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    return memcpy_d_string(out, line.data(), line.size()) != 0 ? kLineRead : kNoLine;
}

// Entered with the read lock held; returns with it held once an index is loaded. 0 (neither
// lock held) when a wait or the read lock times out, or the server is stopping. The loaded
// lock is never held while waiting for the read lock: the pages take the write lock first
// and then the loaded lock, so holding both the other way round would deadlock with them.
int wait_for_index(rux_server *server)
{
    for (;;) {
        lock_qvnlock(server->loaded_lock);
        // The flag changes only under the write lock, which the read lock held keeps away.
        if (server->index_loaded != 0) {
            unlock_qvnlock(server->loaded_lock);
            return 1;
        }
        unlock_reader_qvrwlock(server->index_lock);
        // The stop sets its flag before it wakes this condition: looked at under its lock,
        // so a stop is never missed.
        bool give_up = is_stopping_rux_server(server);
        if (!give_up) {
            const int woken = wait_with_timeout_qvnlock(server->loaded_lock, kLockWaitMs);
            give_up = is_stopping_rux_server(server) || (woken == 0 && server->index_loaded == 0);
        }
        unlock_qvnlock(server->loaded_lock);
        if (give_up || lock_reader_with_timeout_qvrwlock(server->index_lock, kLockWaitMs) == 0)
            return 0;
    }
}

}  // namespace

int hold_loaded_index_rux_protocol(rux_server *server)
{
    return lock_reader_with_timeout_qvrwlock(server->index_lock, kLockWaitMs) == 1 && wait_for_index(server) == 1 ? 1
                                                                                                               : 0;
}

int take_request_line_rux_protocol(d_string *line, int socket, rux_server *server, rux_engine *engine, FILE *log)
{
    int read = kNoLine;
    if (engine != nullptr && engine->request_line_ready != 0) {
        engine->request_line_ready = 0;
        read = memcpy_d_string(line, get_buff_d_string(engine->request_line),
                               get_last_char_pos_d_string(engine->request_line)) != 0
                   ? kLineRead
                   : kNoLine;
    } else {
        // A line the reader has not taken (any line of a server without workers): the
        // request time-out, and the close mode's when it is shorter.
        uint32_t budget = server->request_timeout != 0 ? server->request_timeout : RUX_SERVER_REQUEST_TIMEOUT;
        if (server->close_socket != 0 && server->timeout < budget)
            budget = server->timeout;
        read = read_request_line(line, socket, budget);
    }
    if (engine != nullptr)
        engine->request_failure = read == kLineTooLong  ? RUX_REQUEST_TOO_LONG
                                  : read == kLineTooSlow ? RUX_REQUEST_INCOMPLETE
                                                         : RUX_REQUEST_NOTHING;
    if (read != kLineRead)
        return 0;
    if (log != nullptr && server->log_level != 0 && get_last_char_pos_d_string(line) > 0) {
        // The log never sees a credential.
        d_string *shown = init_d_string(get_last_char_pos_d_string(line) + 1);
        if (shown != nullptr && redact_request_rux_protocol(shown, get_buff_d_string(line)) == 1)
            skt_write_timestamp_log(log, get_buff_d_string(shown), time(nullptr));
        free_d_string(shown);
    }
    return 1;
}

int get_next_query_socket_rux_protocol(rux_query *query, rux_protocol_o *protocol, int socket, rux_server *server,
                                       rux_engine *engine, FILE *log)
{
    if (query == nullptr || server == nullptr || engine == nullptr || server->index_lock == nullptr ||
        server->loaded_lock == nullptr)
        return 0;
    clear_rux_query(query);
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    // Read and parse before any lock: a slow client holds nothing up.
    const int read = take_request_line_rux_protocol(line, socket, server, engine, log);
    // A NUL byte would end the text the parser sees early: such a line is no request.
    const uint32_t length = get_last_char_pos_d_string(line);
    const int parsed = read == 1 && std::memchr(get_buff_d_string(line), '\0', length) == nullptr &&
                       parse_query_string_rux_protocol(get_rux_protocol_rux_protocol_o(protocol), engine,
                                                       get_buff_d_string(line)) == 1;
    free_d_string(line);
    if (read == 1 && !parsed)
        engine->request_failure = RUX_REQUEST_NOT_PARSED;
    if (!parsed)
        return 0;
    if (hold_loaded_index_rux_protocol(server) == 0) {
        engine->request_failure = RUX_REQUEST_NO_INDEX;
        return 0;
    }
    if (rux_protocol_parsed_obj_to_rux_query(query, engine->parsed, server->router, protocol, engine, server->index) ==
        1)
        return 1;
    engine->request_failure = RUX_REQUEST_NOT_VALID;
    unlock_reader_qvrwlock(server->index_lock);
    return 0;
}

int get_next_qa_query_socket_rux_protocol(rux_query *query, rux_protocol_o *protocol, int socket, rux_engine *engine,
                                          uint32_t timeout)
{
    if (query == nullptr || engine == nullptr)
        return 0;
    clear_rux_query(query);
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    // One budget for the whole line: a per-byte wait would let a peer hold the reader for
    // as long as it keeps sending a byte at a time.
    const int read = skt_fgets_with_timeout_chomp(line, socket, timeout);
    const int parsed = read == 1 && parse_query_string_rux_protocol(get_rux_protocol_rux_protocol_o(protocol), engine,
                                                                     get_buff_d_string(line)) == 1;
    free_d_string(line);
    if (!parsed)
        return 0;
    return rux_protocol_parsed_obj_to_rux_query(query, engine->parsed, nullptr, protocol, engine, nullptr) == 1 ? 1 : 0;
}
