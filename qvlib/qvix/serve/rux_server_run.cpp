// rux_server_run: the accept loop, the workers, the standalone loop and the authorisation
// passes of one request.
#include "qvix/serve/rux_server_run.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_admin.h"

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/qa/rux_qa_search.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/os_time.h"
#include "qvstd/qv_defs.h"
#include "qvthread/file_rwlock.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "qvthread/qvthread.h"
#include "zade/hash_string.h"

namespace {

const char kPingReply[] = "ping_version=1\nOK\n";
const char kErrorDetected[] = "ERROR was detected.\n";
// Without workers the accepting thread looks at the stop flag this often.
constexpr uint32_t kAcceptWaitUs = 100000;
// The reason of an error reply is one line of at most this many bytes.
constexpr size_t kMaxReason = 200;
// A request that made more term iterators than this gives their memory back at once.
constexpr uint32_t kLargeRequestTerms = 100;
constexpr uint64_t kReplyRoom = 100;   // first room of a worker's reply strings
// Room a reply may keep: a large page of results is ordinary, so only a far larger one goes back.
constexpr uint64_t kReplyKeep = uint64_t{1} << 20;

// What one answering thread owns for the life of the server.
struct answerer {
    d_string *reply = nullptr;
    d_string *pending = nullptr;   // replies of MORE requests, written with the next plain one
    FILE *log = nullptr;
    rux_query *query = nullptr;
    rux_engine *engine = nullptr;
    rux_result *result = nullptr;

    // mapping_in_engine: the server has no fixed index, so each request's index takes the
    // mapping from the engine (a fixed index got it once before the threads started).
    int make(const rux_server *server, FILE *log_file, int mapping_in_engine)
    {
        reply = init_d_string(kReplyRoom);
        pending = init_d_string(kReplyRoom);
        query = init_rux_query();
        engine = init_rux_engine();
        result = init_rux_result();
        log = log_file;
        if (reply == nullptr || pending == nullptr || query == nullptr || engine == nullptr || result == nullptr)
            return 0;
        // Read under the lock: the administration pages may be replacing the index.
        if (server->index_lock != nullptr)
            lock_reader_qvrwlock(server->index_lock);
        if (mapping_in_engine && server->index == nullptr)
            engine->mapping = server->mapping;
        if (server->index_lock != nullptr)
            unlock_reader_qvrwlock(server->index_lock);
        engine->max_wildcard_expansions = server->max_wildcard_expansions;
        engine->wildcard_distance = server->wildcard_distance;
        engine->limits = server->limits;
        query->search_query->ccd_wanted = server->use_concordance;
        if (server->authenticator != nullptr && query->search_query->constraints != nullptr &&
            query->search_query->constraints->auth != nullptr)
            query->search_query->constraints->auth->asked = 1;
        return 1;
    }
    void release()
    {
        free_d_string(reply);
        free_d_string(pending);
        if (log != nullptr)
            fclose(log);
        rm_rux_query(query, 0);
        rm_rux_result(result, 0);
        if (engine != nullptr) {
            release_on_demand_rux(engine);
            rm_rux_engine(engine, 0);
        }
    }
};

int is_ping(const rux_query *query) { return query->search_query != nullptr && query->search_query->ping != 0; }

const char *request_text(const rux_query *query)
{
    if (query->kind == RUX_QUERY_KIND_QA && query->qa_query != nullptr)
        return query->qa_query->request.c_str();
    return query->search_query != nullptr && query->search_query->request != nullptr ? get_buff_d_string(query->search_query->request)
                                                                         : "";
}

// Runs a read request and fills the reply (the PING reply, or the protocol's reply to the
// finished result set); the statistics ring gets every request but PING.
void answer(rux_server *server, answerer &a)
{
    if (is_ping(a.query)) {
        strcpy_d_string(a.reply, kPingReply);
        return;
    }
    start_and_finish_query_rux(a.result, a.query, server->index, server->question_router, server, a.engine);
    if (server->statistics != nullptr)
        add_entry_rux_server_statistics(server->statistics, request_text(a.query),
                                        static_cast<int32_t>(a.result->nb_doc));
    clear_d_string(a.reply);
    rux_protocol_o *protocol = server->protocol;
    if (protocol->write_results != nullptr)
        protocol->write_results(a.reply, a.result, server->index, a.query, protocol, a.engine);
    if (a.query->search_query->reldoc != 0)
        do_second_reldoc_query_rux(a.reply, a.result, a.query, server, a.engine, server->index);
}

// After every request, refused or not: scratch it grew past a modest size goes back to its
// first size (what stayed small is kept for the next request). Each term iterator holds its
// own constraint sets, so a large request's iterators are freed at once, not with the next
// request. Whenever something went back the allocator is asked to hand the pages back too,
// so a worker does not keep its largest request's memory for ever.
void give_back_request(answerer &a)
{
    bool given = give_back_scratch_rux_engine(a.engine) != 0;
    given = shrink_d_string(a.reply, kReplyKeep, kReplyRoom) != 0 || given;
    // Replies held for MORE requests stay.
    if (last_c_d_string(a.pending) == 0)
        given = shrink_d_string(a.pending, kReplyKeep, kReplyRoom) != 0 || given;
    // The query's texts are copies of the request's, so a long one shows in the engine's too.
    if (given || a.engine->usage.terms > kLargeRequestTerms) {
        clear_rux_query(a.query);
        given = true;
    }
    if (given)
        malloc_trim(0);
}

void log_answer(const rux_server *server, const answerer &a, int with_error_line)
{
    if (a.log == nullptr || server->log_level < 2)
        return;
    if (server->log_level == 2) {
        fputs(get_buff_d_string(a.reply), a.log);
        fputc('\n', a.log);
    } else {
        fprintf(a.log, "NB_DOC=%d\n", static_cast<int32_t>(a.result->nb_doc));
    }
    if (with_error_line && a.result->error != 0)
        fputs(kErrorDetected, a.log);
    fflush(a.log);
}

// The whole of n bytes within one budget for every wait: a client that stops reading its
// reply cannot hold a worker past the server's time-out. 1 when all went.
int write_reply(int socket, const char *bytes, size_t n, uint32_t timeout)
{
    uint32_t budget = timeout;
    size_t done = 0;
    while (done < n) {
        const ssize_t sent = send(socket, bytes + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent < 0 && errno == EINTR)
            continue;
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && skt_wait(socket, POLLOUT, &budget) == 1)
            continue;
        else
            return 0;
    }
    return 1;
}

int write_text(int socket, const d_string *text, uint32_t timeout)
{
    return write_reply(socket, get_buff_d_string(text), last_c_d_string(text), timeout);
}

// "ERROR <reason>\n" into out: the first error the request raised, else the reader's reason.
// One line: the raised text's own line ends become blanks, and it is cut short.
void make_error_reply(d_string *out, const qv_error_trap &trap, int32_t failure)
{
    std::string reason = trap.nb_errors > 0 ? trap.first : reason_rux_request_failure(failure);
    for (char &c : reason)
        if (c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    // Texts that open with the reply word already (the sort errors do) do not get it twice.
    const std::string word = std::string(RUX_SERVER_ERROR_REPLY) + " ";
    if (reason.rfind(word, 0) == 0)
        reason.erase(0, word.size());
    if (reason.size() > kMaxReason)
        reason.resize(kMaxReason);
    const std::string line = word + reason + "\n";
    strcpy_d_string(out, line.c_str());
}

// True when the client sent more than we read: closing over those bytes would reset the
// connection and could lose the reply.
bool has_unread_bytes(int socket)
{
    char c;
    return recv(socket, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

int32_t closing(int socket)
{
    if (has_unread_bytes(socket)) {
        skt_shutdown(socket, SHUT_WR);
        return RUX_GIVE_BACK_DRAIN;
    }
    return RUX_GIVE_BACK_CLOSE;
}

// One request of a connection: read (or taken from the reader), answered under a trap and
// replied to. single: the connection answers this one request only (no MORE holding).
// The way the connection goes on (RUX_GIVE_BACK_).
int32_t answer_one(rux_server *server, answerer &a, int socket, bool single)
{
    rux_protocol_o *protocol = server->protocol;
    const auto timeout = static_cast<uint32_t>(server->timeout);
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    const int read = protocol->get_next_query_socket(a.query, protocol, socket, server, a.engine, a.log);
    if (read)
        answer(server, a);
    unset_qv_error_trap(&trap);
    // Once per request: a check that fails on every document raises once per document.
    if (trap.nb_errors > 0 && server->report_error != nullptr)
        server->report_error(QV_ERR_ERROR, trap.first);
    const int32_t failure = a.engine->request_failure;
    a.engine->request_failure = RUX_REQUEST_NOTHING;
    if (!read) {
        clear_d_string(a.pending);
        if (failure == RUX_REQUEST_NOTHING && trap.nb_errors == 0)
            return RUX_GIVE_BACK_CLOSE;   // nothing was asked
        make_error_reply(a.reply, trap, failure);
        write_text(socket, a.reply, timeout);
        skt_shutdown(socket, SHUT_WR);
        give_back_request(a);   // a refused request may have made its iterators up to the bound
        return RUX_GIVE_BACK_DRAIN;
    }
    if (trap.nb_errors > 0)
        a.result->error = 1;
    int32_t how = RUX_GIVE_BACK_KEEP;
    if (a.result->error != 0) {
        log_answer(server, a, !single);
        make_error_reply(a.reply, trap, RUX_REQUEST_NOTHING);
        clear_d_string(a.pending);   // a failed request gets no answer, nor do the MOREs before it
        write_text(socket, a.reply, timeout);
        skt_shutdown(socket, SHUT_WR);
        how = RUX_GIVE_BACK_DRAIN;
    } else if (a.query->more && !single &&
               last_c_d_string(a.pending) + static_cast<size_t>(last_c_d_string(a.reply)) >
                   RUX_SERVER_MAX_PENDING_REPLIES) {
        log_answer(server, a, 1);
        strcpy_d_string(a.reply, "ERROR replies held for MORE requests too large\n");
        clear_d_string(a.pending);
        write_text(socket, a.reply, timeout);
        skt_shutdown(socket, SHUT_WR);
        how = RUX_GIVE_BACK_DRAIN;
    } else if (a.query->more && !single) {
        // Held with the connection, which waits for its next request outside the workers.
        memcat_d_string(a.pending, get_buff_d_string(a.reply), last_c_d_string(a.reply));
        log_answer(server, a, 1);
    } else {
        int status = 1;
        if (last_c_d_string(a.pending) != 0) {
            status = memcat_d_string(a.pending, get_buff_d_string(a.reply), last_c_d_string(a.reply));
            status = status && write_text(socket, a.pending, timeout);
            clear_d_string(a.pending);
        } else {
            status = write_text(socket, a.reply, timeout);
        }
        log_answer(server, a, !single);
        if (status == 0)
            how = RUX_GIVE_BACK_CLOSE;
        else if (single || server->close_socket == 1)
            how = closing(socket);
    }
    a.result->error = 0;
    unlock_reader_qvrwlock(server->index_lock);
    give_back_request(a);
    return how;
}

// A connection taken off the queue, its line already read: one request answered, then the
// connection goes back (to wait for the next, to be drained or closed).
void serve_connection(rux_server *server, int32_t worker, answerer &a, int32_t slot)
{
    rux_server_connection *c = get_connection_rux_server_reader(server->reader, slot);
    if (c == nullptr)
        return;
    const int socket = c->socket;
    std::swap(c->line, a.engine->request_line);
    std::swap(c->pending, a.pending);
    a.engine->request_line_ready = 1;
    int32_t how = RUX_GIVE_BACK_CLOSED;
    if (serve_socket_rux_server(server, worker, socket)) {
        how = answer_one(server, a, socket, false);
        if (how == RUX_GIVE_BACK_KEEP && is_stopping_rux_server(server))
            how = RUX_GIVE_BACK_CLOSE;
        if (a.engine->demand_index != nullptr)
            release_on_demand_rux(a.engine);
        serve_socket_rux_server(server, worker, -1);   // before it goes back: a stop never shuts a reused number
        if (how == RUX_GIVE_BACK_CLOSE) {
            skt_close(socket);   // here rather than in the reader, which is busier
            how = RUX_GIVE_BACK_CLOSED;
        }
    }
    a.engine->request_line_ready = 0;
    std::swap(c->line, a.engine->request_line);
    std::swap(c->pending, a.pending);
    give_back_rux_server_reader(server->reader, slot, how);
}

int listening(int socket)
{
    int on = 0;
    socklen_t n = sizeof(on);
    return socket >= 0 && getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &on, &n) == 0 && on != 0;
}

struct worker_start {
    rux_server *server;
    int32_t worker;
};

void *worker_main(void *arg)
{
    const worker_start start = *static_cast<worker_start *>(arg);
    delete static_cast<worker_start *>(arg);
    thread_main_rux_server(start.server, start.worker);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------- RELDOC

namespace {

// A value inside a quoted term of a BSEARCH expression: a backslash before each character the
// expression reads specially, so a stored or requested value can never end the term early.
void escape_term(std::string *out, const std::string &value)
{
    for (char c : value) {
        if (c == '\\' || c == '^' || c == '"' || c == '{' || c == '}' || c == '*')
            out->push_back('\\');
        out->push_back(c);
    }
}

const char *text_or_empty(const d_string *s) { return s != nullptr ? get_buff_d_string(s) : ""; }

}  // namespace

int compose_second_reldoc_query_rux(d_string *out, const rux_search_query *query, const char *bln)
{
    try {
        const uint32_t n = query->reldoc_nb_entries;
        std::vector<std::vector<std::string>> values(n);
        std::vector<std::string> names(n);
        const char *p = bln != nullptr ? bln : "";
        while (*p != '\0') {
            const char *colon = strchr(p, ':');
            if (colon == nullptr)
                break;
            const char *end = strchr(colon + 1, ';');
            if (end == nullptr)
                end = colon + 1 + strlen(colon + 1);
            const std::string name(p, static_cast<size_t>(colon - p));
            const std::string value(colon + 1, static_cast<size_t>(end - colon - 1));
            p = *end == ';' ? end + 1 : end;
            if (*p == ' ')
                p++;
            const std::string pair = name + ":" + value;
            if (query->reldoc_ignore != nullptr && get_info_hash_string(pair.c_str(), query->reldoc_ignore) != QV_NONE)
                continue;
            const uint32_t field = query->reldoc_terms != nullptr ? get_info_hash_string(name.c_str(), query->reldoc_terms)
                                                                  : QV_NONE;
            if (field == QV_NONE || field >= n)
                continue;
            const int32_t limit = get_at_dl_tab(query->reldoc_term_ids, field);
            if (static_cast<int64_t>(values[field].size()) >= limit)
                continue;
            if (values[field].empty())
                names[field] = name;
            values[field].push_back(value);
        }
        std::string group;
        for (uint32_t i = 0; i < n; i++) {
            if (values[i].empty())
                continue;
            const char *op = query->reldoc_fields != nullptr ? get_at_d_strings(nullptr, query->reldoc_fields, i) : "";
            const char *shown =
                query->reldoc_values != nullptr ? get_at_d_strings(nullptr, query->reldoc_values, i) : "";
            group += ",(";
            group += op != nullptr && op[0] != '\0' ? op : "OR";
            for (const std::string &value : values[i]) {
                group += ",_";
                group += shown != nullptr && shown[0] != '\0' ? shown : names[i];
                group += "=\"";
                escape_term(&group, value);
                group += "\"";
            }
            group += ")";
        }
        if (group.empty())
            return 0;
        // An empty value does not parse: without a prefix the option is left out.
        const std::string prefix = text_or_empty(query->index_prefix);
        std::string line = prefix.empty() ? "BSEARCH" : "BSEARCH INDEX_PREFIX=\"" + prefix + "\"";
        line += " FROM=" + std::to_string(query->reldoc_from) + " TO=" + std::to_string(query->reldoc_to) +
                " FROMDATE=" + std::to_string(query->reldoc_from_date) +
                " TODATE=" + std::to_string(query->reldoc_to_date) + " SORT=25";
        const std::string constraints = text_or_empty(query->reldoc_constraints);
        if (!constraints.empty())
            line += " BLNCONSTR={" + constraints + "}";
        line += " BLNDISP=1 QUERY={(AND" + group + ",(NOT,_" + text_or_empty(query->reldoc_query_field) + ":\"";
        escape_term(&line, text_or_empty(query->reldoc_query));
        line += "\"))} ENDRQ";
        return strcpy_d_string(out, line.c_str()) ? 1 : -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

void do_second_reldoc_query_rux(d_string *reply, rux_result *result, rux_query *query, rux_server *server,
                                rux_engine *engine, rux *index)
{
    if (engine->demand_index != nullptr)
        release_on_demand_rux(engine);
    rux_search_query *search = query->search_query;
    int composed = 0;
    d_string *line = init_d_string(200);
    if (line == nullptr)
        return;
    if (result->nb_doc_returned == 1)
        composed = compose_second_reldoc_query_rux(line, search, get_bln_rux_result(result, 0));
    if (composed <= 0) {
        if (composed == 0)
            strcpy_d_string(reply, "NB_DOC=0\nOK\n");
        else
            result->error = 1;
        free_d_string(line);
        return;
    }
    rux_protocol_o *protocol = server->protocol;
    if (!get_next_query_string_rux_protocol(query, protocol, server->router, engine, get_buff_d_string(line),
                                            index)) {
        QV_RAISE(QV_ERR_ERROR, "second query for RELDOC is not parsed\n");
        result->error = 1;
        free_d_string(line);
        return;
    }
    free_d_string(line);
    start_and_finish_query_rux(result, query, index, server->question_router, server, engine);
    clear_d_string(reply);
    if (protocol->write_results != nullptr)
        protocol->write_results(reply, result, index, query, protocol, engine);
}

// ---------------------------------------------------------------------------------------------- answering

void start_and_finish_query_rux(rux_result *result, rux_query *query, rux *index, tis_router *question_router,
                                rux_server *server, rux_engine *engine)
{
    rux_protocol_o *protocol = server != nullptr ? server->protocol : nullptr;
    rux *asked = index != nullptr ? index : engine->demand_index;
    rux_search_query *search = query->search_query;
    if (!require_authentication_rux_query(query, asked)) {
        start_query_rux(result, query, index, question_router, server, engine, protocol);
        finish_query_rux(result, query, index, server, engine, protocol);
        return;
    }
    if (server == nullptr || server->authenticate == nullptr) {
        // Asked to authorise with nothing to authorise by: refused, never answered unchecked.
        clear_rux_result(result);
        result->error = 1;
        return;
    }
    rux_auth_constraint *auth = search->constraints->auth;
    const char *user = search->session_key != nullptr ? get_buff_d_string(search->session_key) : "";
    const uint32_t wanted_to = search->to;
    auto widen = [](uint32_t to) { return to >= (QV_NONE - 2) / 2 ? QV_NONE : 2 * to + 2; };
    uint32_t to = server->widening_mode ? widen(wanted_to) : QV_NONE;
    uint32_t previous = 0;
    uint32_t allowed = 0;
    for (;;) {
        search->to = to;
        search->auth_pass = 1;
        start_query_rux(result, query, index, question_router, server, engine, protocol);
        finish_query_rux(result, query, index, nullptr, engine, protocol);
        // A pass that holds no more documents than the one before, or one that held
        // everything, has nothing more to give.
        const int last = result->nb_doc_returned == previous || !server->widening_mode || to == QV_NONE;
        allowed = server->authenticate(server->authenticator, auth, user, result);
        if (allowed > wanted_to || last)
            break;
        previous = result->nb_doc_returned;
        to = widen(to);
        clear_rux_auth_constraint(auth);
    }
    search->to = wanted_to;
    search->auth_pass = 0;
    start_query_rux(result, query, index, question_router, server, engine, protocol);
    finish_query_rux(result, query, index, nullptr, engine, protocol);
    result->nb_doc = allowed;
}

void thread_main_rux_server(rux_server *server, int32_t worker)
{
    answerer a;
    if (!a.make(server, open_log_rux_server(server), 1)) {
        a.release();
        server->running.fetch_sub(1);
        return;
    }
    while (!is_stopping_rux_server(server)) {
        int32_t taken = -1;
        if (de_int_queue_with_timeout(server->queue, &taken, RUX_SERVER_QUEUE_WAIT_MS)) {
            if (taken == RUX_SERVER_STOP_MARK)
                break;
            serve_connection(server, worker, a, taken);
        }
        if (get_is_dynamic_vsvr_rux()) {
            lock_reader_qvrwlock(server->index_lock);
            if (server->index != nullptr)
                unload_dynamic_vsvr_rux(a.engine, server->index);
            unlock_reader_qvrwlock(server->index_lock);
        }
    }
    a.release();
    server->running.fetch_sub(1);
}

void debug_thread_main_rux_server(rux_server *server)
{
    answerer a;
    if (!a.make(server, open_log_rux_server(server), 0)) {
        a.release();
        return;
    }
    while (!is_stopping_rux_server(server) && listening(server->listen_socket)) {
        int family = SKT_FAMILY_OTHER;
        unsigned char address[16] = {};
        // A bounded wait: the stop flag is looked at between clients.
        const int socket = skt_accept_client_with_timeout(server->listen_socket, kAcceptWaitUs, &family, address,
                                                          nullptr);
        if (socket < 0)
            continue;
        if (!is_allowed_rux_peer_access(server->access, family, address)) {
            write_final_reply_rux_server_reader(socket, "ERROR peer not allowed\n");
            skt_close(socket);
            continue;
        }
        answer_one(server, a, socket, true);
        if (a.engine->demand_index != nullptr)
            release_on_demand_rux(a.engine);
        skt_close(socket);   // one request per connection
    }
    a.release();
}

// ---------------------------------------------------------------------------------------------- the server

namespace {

// Connections a server may hold: the waiting ones of the queue size and one per worker, never
// so many that accepting them would take the process's last descriptors.
uint32_t connection_slots(int32_t queue_size, int32_t nb_workers)
{
    uint64_t wanted = static_cast<uint64_t>(queue_size > 0 ? queue_size : 1) + static_cast<uint64_t>(nb_workers);
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const uint64_t room = files.rlim_cur > RUX_SERVER_SPARE_DESCRIPTORS * 2
                                  ? files.rlim_cur - RUX_SERVER_SPARE_DESCRIPTORS
                                  : files.rlim_cur / 2;
        wanted = std::min(wanted, std::max<uint64_t>(room, static_cast<uint64_t>(nb_workers) + 1));
    }
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, INT32_MAX / 2));
}

}  // namespace

void set_limits_rux_server(rux_server *server, const rux_request_limits *limits)
{
    if (limits == nullptr)
        return;
    if (limits->max_depth != 0)
        server->limits.max_depth = limits->max_depth;
    if (limits->max_terms != 0)
        server->limits.max_terms = limits->max_terms;
    if (limits->max_values != 0)
        server->limits.max_values = limits->max_values;
    if (limits->max_expansions != 0)
        server->limits.max_expansions = limits->max_expansions;
}

rux_server *start_rux_server(const rux_server_settings *settings, int32_t *failure)
{
    int32_t unused = 0;
    int32_t &why = failure != nullptr ? *failure : unused;
    why = RUX_SERVER_START_REFUSED;
    if (settings->protocol == nullptr || settings->protocol->get_next_query_socket == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The protocol cannot read requests from a connection");
        return nullptr;
    }
    rux_server *server = init_rux_server();
    if (server == nullptr)
        return nullptr;
    server->index = settings->index;
    server->record_pool = settings->record_pool;
    server->alph_pool = settings->alph_pool;
    server->loader = settings->loader;
    server->close_socket = settings->close_mode;
    server->timeout = static_cast<uint32_t>(settings->socket_timeout);
    set_protocol_rux_server(server, settings->protocol);
    set_rux_router_rux_server(server, settings->router);
    server->router_from_index = settings->router_from_index;
    set_tis_router_rux_server(server, settings->question_router);
    server->log_level = settings->log_level;
    server->admin_port = settings->admin_port;
    server->allow_list_size = settings->allow_list_size;
    server->allow_list = settings->allow_list;
    server->before_unload = settings->before_unload;
    server->after_load = settings->after_load;
    server->index_hooks_data = settings->index_hooks_data;
    server->index_loaded = 1;
    server->use_concordance = settings->use_concordance;
    server->mapping = settings->mapping;
    server->authenticator = settings->authenticator;
    server->authenticate = settings->authenticate;
    server->widening_mode = settings->widening_mode;
    server->max_wildcard_expansions = settings->max_wildcard_expansions;
    server->wildcard_distance = settings->wildcard_distance;
    if (settings->request_timeout != 0)
        server->request_timeout = settings->request_timeout;
    set_limits_rux_server(server, &settings->limits);
    server->report_error = settings->report_error;
    server->nb_workers = settings->nb_threads > 0 ? settings->nb_threads : 0;
    server->statistics = init_rux_server_statistics(settings->statistics_size);
    server->loaded_lock = init_qvnlock();
    server->index_lock = init_qvrwlock();
    server->stop_lock = init_qvlock();
    server->access = init_rux_peer_access(settings->allow);
    const uint32_t nb_slots = connection_slots(settings->queue_size, server->nb_workers);
    // Room for every slot (and the stop marks), so handing a connection to the workers never fails.
    server->queue = init_int_queue(nb_slots + static_cast<uint32_t>(server->nb_workers));
    if (server->nb_workers > 0) {
        const auto n = static_cast<uint64_t>(server->nb_workers);
        server->workers = static_cast<qvthread **>(qv_alloc0(sizeof(qvthread *) * n));
        server->serving = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * n));
        server->reader = init_rux_server_reader(nb_slots);
    }
    if (!set_log_prefix_rux_server(server, settings->log_prefix) || server->statistics == nullptr ||
        server->loaded_lock == nullptr || server->index_lock == nullptr || server->stop_lock == nullptr ||
        server->queue == nullptr || server->access == nullptr ||
        (server->nb_workers > 0 &&
         (server->workers == nullptr || server->serving == nullptr || server->reader == nullptr))) {
        rm_rux_server(server, 0);
        return nullptr;
    }
    for (int32_t i = 0; i < server->nb_workers; i++)
        server->serving[i] = -1;
    // Installed once, before any thread reads the index: the loaded index stays read-only
    // while the workers run.
    if (server->index != nullptr)
        server->index->mapping = server->mapping;
    skt_init();
    server->listen_socket = listen_rux_peer_access(settings->bind_address, settings->port);
    if (server->listen_socket < 0) {
        server->listen_socket = -1;
        end_rux_server(server);
        why = RUX_SERVER_START_NO_PORT;
        return nullptr;
    }
    // Clients that arrive together wait in the kernel until the loop takes them in.
    skt_set_backlog(server->listen_socket,
                    static_cast<int>(std::max<uint32_t>(nb_slots, static_cast<uint32_t>(SKT_LISTEN_BACKLOG))));
    server->running.store(server->nb_workers);
    for (int32_t i = 0; i < server->nb_workers; i++) {
        auto *start = new (std::nothrow) worker_start{server, i};
        server->workers[i] = start != nullptr ? create_joinable_qvthread(worker_main, start) : nullptr;
        if (server->workers[i] == nullptr) {
            delete start;
            server->nb_workers = i;   // the ones started are stopped and joined
            server->running.fetch_sub(settings->nb_threads - i);   // never started
            stop_rux_server(server);
            serve_rux_server(server);
            end_rux_server(server);
            return nullptr;
        }
    }
    int no_admin_socket = 0;
    if (settings->admin_port > 0 &&
        !start_rux_admin(server, settings->admin_bind, settings->admin_port, settings->admin_allow, &no_admin_socket)) {
        stop_rux_server(server);
        serve_rux_server(server);
        end_rux_server(server);
        if (no_admin_socket != 0)
            why = RUX_SERVER_START_NO_ADMIN_PORT;
        return nullptr;
    }
    why = 0;
    return server;
}

void serve_rux_server(rux_server *server)
{
    if (server->nb_workers == 0)
        debug_thread_main_rux_server(server);
    else
        run_rux_server_reader(server);
    // The stop: nothing more comes in, the requests still queued are refused with the busy
    // reply, and each worker takes a stop mark (or finds the flag) once its request is answered.
    stop_rux_server(server);
    close_rux_server_reader(server);
    // A worker frees a slot as soon as it takes a mark; once none runs, marks left over
    // (for a worker that could not set itself up) have nobody to wait for.
    for (int32_t i = 0; i < server->nb_workers; i++)
        while (!en_int_queue(server->queue, RUX_SERVER_STOP_MARK) && server->running.load() > 0)
            sched_yield();
    for (int32_t i = 0; i < server->nb_workers; i++)
        if (server->workers[i] != nullptr)
            join_qvthread(server->workers[i]);
    join_rux_admin(server);
    // What workers gave back on their way out.
    close_rux_server_reader(server);
}

void end_rux_server(rux_server *server)
{
    if (server == nullptr)
        return;
    lock_qvlock(server->stop_lock);
    const int socket = server->listen_socket;
    server->listen_socket = -1;
    unlock_qvlock(server->stop_lock);
    if (socket >= 0)
        skt_close(socket);
    stop_rux_server(server);   // an administration thread started alone ends too
    join_rux_admin(server);
    rm_rux_server(server, 0);
    skt_term();
}

void run_server_rux(const rux_server_settings *settings)
{
    init_file_rwlock();
    rux_server *server = start_rux_server(settings);
    if (server != nullptr) {
        serve_rux_server(server);
        end_rux_server(server);
    }
    // The file-lock manager stays: it is process-wide, and freeing it under another user
    // of it (a builder-server lock still registered) would leave that user's entry dangling.
}

// ---------------------------------------------------------------------------------------------- standalone

namespace {

// The standalone loop's view of errors raised while the file reader reads: the reader skips
// the line that raised and goes on, so the error reply is written there and then, in order.
struct standalone_output {
    FILE *out;
    qv_error_handler report;
    bool reading;
};
thread_local standalone_output *standalone = nullptr;

void write_standalone_error(FILE *out, const qv_error_trap &trap)
{
    d_string *line = init_d_string(100);
    if (line == nullptr)
        return;
    make_error_reply(line, trap, RUX_REQUEST_NOTHING);
    fwrite(get_buff_d_string(line), 1, last_c_d_string(line), out);
    fputc('\n', out);
    fflush(out);
    free_d_string(line);
}

void report_standalone(uint32_t code, const char *text)
{
    if (standalone == nullptr)
        return;
    if (standalone->reading) {
        if (standalone->report != nullptr)
            standalone->report(code, text);
        qv_error_trap one{};
        one.nb_errors = 1;
        std::strncpy(one.first, text, sizeof one.first - 1);
        write_standalone_error(standalone->out, one);
    }
}

}  // namespace

void run_standalone_rux(FILE *out, FILE *in, rux_protocol_o *protocol, rux_router *router,
                        tis_router *question_router, rux *index, int32_t use_concordance, query_mapping *mapping,
                        rux_authenticator *authenticator, rux_authenticate_fn authenticate, int32_t widening_mode,
                        int32_t max_wildcard_expansions, int32_t wildcard_distance, const rux_request_limits *limits,
                        qv_error_handler report_error)
{
    init_file_rwlock();
    rux_server *server = init_rux_server();
    answerer a;
    if (server != nullptr) {
        set_protocol_rux_server(server, protocol);
        set_rux_router_rux_server(server, router);
        set_tis_router_rux_server(server, question_router);
        server->index = index;
        server->use_concordance = use_concordance;
        server->mapping = mapping;
        server->authenticator = authenticator;
        server->authenticate = authenticate;
        server->widening_mode = widening_mode;
        server->max_wildcard_expansions = max_wildcard_expansions;
        server->wildcard_distance = wildcard_distance;
        set_limits_rux_server(server, limits);
        if (index != nullptr)
            index->mapping = mapping;
    }
    standalone_output output{out, report_error, true};
    standalone_output *outer = standalone;
    standalone = &output;
    qv_error_trap trap{};
    trap.report = report_standalone;
    if (protocol == nullptr || protocol->get_next_query_file == nullptr)
        QV_RAISE(QV_ERR_ERROR, "The protocol cannot read requests from a file");
    else if (server != nullptr && a.make(server, nullptr, 1)) {
        for (;;) {
            output.reading = true;
            set_qv_error_trap(&trap);
            const int read = protocol->get_next_query_file(a.query, protocol, router, a.engine, in, index);
            output.reading = false;
            if (read) {
                trap.nb_errors = 0;   // the reader's own were answered as they came
                answer(server, a);
            }
            unset_qv_error_trap(&trap);
            if (!read)
                break;
            if (trap.nb_errors > 0 && report_error != nullptr)
                report_error(QV_ERR_ERROR, trap.first);   // once per request, as a server does
            if (trap.nb_errors > 0 || a.result->error != 0) {
                clear_d_string(a.pending);   // as on a connection: a failed request drops the MOREs before it
                a.result->error = 0;
                write_standalone_error(out, trap);
            } else if (a.query->more) {
                memcat_d_string(a.pending, get_buff_d_string(a.reply), last_c_d_string(a.reply));
                d_string_add_char(a.pending, '\n');
            } else {
                if (last_c_d_string(a.pending) != 0) {
                    fwrite(get_buff_d_string(a.pending), 1, last_c_d_string(a.pending), out);
                    clear_d_string(a.pending);
                }
                fwrite(get_buff_d_string(a.reply), 1, last_c_d_string(a.reply), out);
                fputc('\n', out);
                fflush(out);
            }
            if (a.engine->demand_index != nullptr)
                release_on_demand_rux(a.engine);
            give_back_request(a);
        }
    }
    standalone = outer;
    a.release();
    rm_rux_server(server, 0);
}
