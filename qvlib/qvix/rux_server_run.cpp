// rux_server_run: the accept loop, the workers, the standalone loop and the authorisation
// passes of one request.
#include "qvix/rux_server_run.h"

#include <sched.h>
#include <sys/socket.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvix/rux.h"
#include "qvix/rux_constraints.h"
#include "qvix/rux_engine.h"
#include "qvix/rux_loader.h"
#include "qvix/rux_protocol.h"
#include "qvix/rux_qa_search.h"
#include "qvix/rux_query.h"
#include "qvix/rux_result.h"
#include "qvix/rux_search_query.h"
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
constexpr uint32_t kAcceptPauseUs = 10;

// What one answering thread owns for the life of the server.
struct answerer {
    // Reused for each request: emptied or overwritten by answer, then sent, held or printed by the
    // caller.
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
        reply = init_d_string(100);
        pending = init_d_string(100);
        query = init_rux_query();
        engine = init_rux_engine();
        result = init_rux_result();
        // Stored before the check below, so that release closes the file even when make fails.
        log = log_file;
        // Nothing is freed here: the caller must call release after a failure too, and release
        // copes with members that are still null.
        if (reply == nullptr || pending == nullptr || query == nullptr || engine == nullptr || result == nullptr)
            return 0;
        if (mapping_in_engine && server->index == nullptr)
            engine->mapping = server->mapping;
        engine->max_wildcard_expansions = server->max_wildcard_expansions;
        engine->wildcard_distance = server->wildcard_distance;
        // Set once for the thread; clearing the query between requests keeps this value.
        query->search_query->ccd_wanted = server->use_concordance;
        // Marks the search's authorisation record as asked for when the server has an
        // authenticator and the query carries such a record.
        if (server->authenticator != nullptr && query->search_query->constraints != nullptr &&
            query->search_query->constraints->auth != nullptr)
            query->search_query->constraints->auth->asked = 1;
        return 1;
    }
    void release()
    {
        free_d_string(reply);
        free_d_string(pending);
        // fclose must not be given null, and there is no log in the standalone loop.
        if (log != nullptr)
            fclose(log);
        rm_rux_query(query, 0);
        rm_rux_result(result, 0);
        // An index loaded on demand hangs on the engine, so it is released while the engine still
        // exists.
        if (engine != nullptr) {
            release_on_demand_rux(engine);
            rm_rux_engine(engine, 0);
        }
    }
};

int is_ping(const rux_query *query) { return query->search_query != nullptr && query->search_query->ping != 0; }

// The pointer is borrowed from the query and valid until its request text changes. It is an empty
// string, not null, when a search query has no text.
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
    // A ping leaves before the search, the statistics and the protocol, and does not touch the
    // result set.
    if (is_ping(a.query)) {
        strcpy_d_string(a.reply, kPingReply);
        return;
    }
    start_and_finish_query_rux(a.result, a.query, server->index, server->question_router, server, a.engine);
    // Recorded before any RELDOC follow-up, so the entry pairs the client's own request text with
    // the document count of the first search.
    if (server->statistics != nullptr)
        add_entry_rux_server_statistics(server->statistics, request_text(a.query),
                                        static_cast<int32_t>(a.result->nb_doc));
    // Emptied here so that a protocol without write_results gives an empty reply and not the one
    // of the request before.
    clear_d_string(a.reply);
    rux_protocol_o *protocol = server->protocol;
    if (protocol->write_results != nullptr)
        protocol->write_results(a.reply, a.result, server->index, a.query, protocol, a.engine);
    // For RELDOC the first search only finds the terms; the second query then replaces the reply
    // just written.
    if (a.query->search_query->reldoc != 0)
        do_second_reldoc_query_rux(a.reply, a.result, a.query, server, a.engine, server->index);
}

// Below level 2 nothing is written; level 2 logs the whole reply, other levels just the document
// count. Reads the result's error, so a caller that wants the error line must call it before
// resetting that field.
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

// Writes what the request calls for. 1 when written (or held for a later write), 0 when the
// write failed.
int send_reply(const rux_server *server, answerer &a, int socket)
{
    const auto timeout = static_cast<uint32_t>(server->timeout);
    if (a.result->error != 0) {
        clear_d_string(a.pending);   // a failed request gets no reply, nor do the MOREs before it
        return 0;
    }
    // A MORE reply is only collected, and 1 tells the worker that the connection is still good. If
    // the buffer cannot grow, the 0 counts like a failed write.
    if (a.query->more)
        return memcat_d_string(a.pending, get_buff_d_string(a.reply), last_c_d_string(a.reply)) ? 1 : 0;
    // The held replies and this one go out in a single write, in request order: two MORE requests
    // and a plain one give one write of three replies. The buffer is emptied even when the write
    // fails, so nothing held passes to the next connection.
    if (last_c_d_string(a.pending) != 0) {
        int status = memcat_d_string(a.pending, get_buff_d_string(a.reply), last_c_d_string(a.reply));
        if (status)
            status = skt_write_with_timeout(socket, get_buff_d_string(a.pending), timeout);
        clear_d_string(a.pending);
        return status;
    }
    return skt_write_with_timeout(socket, get_buff_d_string(a.reply), timeout);
}

void let_go(rux_server *server, int32_t worker, int socket)
{
    serve_socket_rux_server(server, worker, -1);   // before the close: a stop never reaches a reused number
    skt_close(socket);
}

// Asks the system whether the socket still accepts connections, so the accept loops end once it is
// closed or no longer listening; a negative number gives 0 without a system call.
int listening(int socket)
{
    int on = 0;
    socklen_t n = sizeof(on);
    return socket >= 0 && getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &on, &n) == 0 && on != 0;
}

// Made on the heap by start_rux_server because the thread may read it after the starting loop has
// moved on. The thread owns it once it has been created.
struct worker_start {
    rux_server *server;
    int32_t worker;
};

void *worker_main(void *arg)
{
    // Copied and freed at once, since the worker's loop lasts as long as the server runs.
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
        // The value a"b* becomes a\"b\* in the expression.
        if (c == '\\' || c == '^' || c == '"' || c == '{' || c == '}' || c == '*')
            out->push_back('\\');
        out->push_back(c);
    }
}

const char *text_or_empty(const d_string *s) { return s != nullptr ? get_buff_d_string(s) : ""; }

}  // namespace

// Turns the Boolean terms of one document, written as "name:value; name:value", into a BSEARCH
// line: one group per field, joined by AND, and a NOT term for the value first asked for. Returns
// 1 when out holds the line, 0 when no term was usable, -1 when memory ran out.
int compose_second_reldoc_query_rux(d_string *out, const rux_search_query *query, const char *bln)
{
    try {
        const uint32_t n = query->reldoc_nb_entries;
        // Both vectors are indexed by the RELDOC entry number, so the groups come out in the order
        // of the entries and not in the order of the document's terms.
        std::vector<std::vector<std::string>> values(n);
        std::vector<std::string> names(n);
        const char *p = bln != nullptr ? bln : "";
        while (*p != '\0') {
            // Text without a further colon holds no more pairs; the loop stops and keeps what it
            // has gathered.
            const char *colon = strchr(p, ':');
            if (colon == nullptr)
                break;
            // The name ends at the first colon and the value at the next semicolon or the end of
            // the text, so "A:b:c; D:e" gives A with b:c, then D with e.
            const char *end = strchr(colon + 1, ';');
            if (end == nullptr)
                end = colon + 1 + strlen(colon + 1);
            const std::string name(p, static_cast<size_t>(colon - p));
            const std::string value(colon + 1, static_cast<size_t>(end - colon - 1));
            // Steps over the semicolon and one blank after it; at the end of the text p stays on
            // the terminating zero, which ends the loop.
            p = *end == ';' ? end + 1 : end;
            if (*p == ' ')
                p++;
            // The ignore table is keyed by the whole pair, so one value of a field can be left out
            // while its other values stay.
            const std::string pair = name + ":" + value;
            if (query->reldoc_ignore != nullptr && get_info_hash_string(pair.c_str(), query->reldoc_ignore) != QV_NONE)
                continue;
            const uint32_t field = query->reldoc_terms != nullptr ? get_info_hash_string(name.c_str(), query->reldoc_terms)
                                                                  : QV_NONE;
            // The number found for the name indexes values and names, so one at or above n has to
            // be skipped, as is a name that was not asked for.
            if (field == QV_NONE || field >= n)
                continue;
            // The most values this entry may take. With limit 2 the third value is dropped; a
            // limit of 0 or less takes none. The signed 64-bit comparison keeps a negative limit
            // negative.
            const int32_t limit = get_at_dl_tab(query->reldoc_term_ids, field);
            if (static_cast<int64_t>(values[field].size()) >= limit)
                continue;
            // The name from the document is kept as the fallback for an entry without a name of
            // its own in reldoc_values.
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
            // An entry without an operator or a shown name, whose field is AUTHOR with values x
            // and y, gives ,(OR,_AUTHOR="x",_AUTHOR="y"). The leading comma lets the groups follow
            // one another and the AND below.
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
        // Without a group the expression would hold nothing but the NOT term, so no query is made.
        if (group.empty())
            return 0;
        std::string line = "BSEARCH INDEX_PREFIX=\"";
        line += text_or_empty(query->index_prefix);
        line += "\" FROM=" + std::to_string(query->reldoc_from) + " TO=" + std::to_string(query->reldoc_to) +
                " FROMDATE=" + std::to_string(query->reldoc_from_date) +
                " TODATE=" + std::to_string(query->reldoc_to_date) + " SORT=25";
        const std::string constraints = text_or_empty(query->reldoc_constraints);
        if (!constraints.empty())
            line += " BLNCONSTR={" + constraints + "}";
        // Completes the expression as (AND, the groups, (NOT, ...)); the two closing parentheses
        // written after the value end the NOT and the AND.
        line += " BLNDISP=1 QUERY={(AND" + group + ",(NOT,_" + text_or_empty(query->reldoc_query_field) + ":\"";
        escape_term(&line, text_or_empty(query->reldoc_query));
        line += "\"))} ENDRQ";
        return strcpy_d_string(out, line.c_str()) ? 1 : -1;
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes a return code here, so the caller needs no handler of its
        // own.
        return -1;
    }
}

// Runs the follow-up of a RELDOC request. It reuses the caller's query, result and reply, so
// afterwards these hold the second search and the first one is gone.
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
    // Terms are taken only from a single returned document; with none or several, composed stays 0
    // and the reply below says that nothing was found.
    if (result->nb_doc_returned == 1)
        composed = compose_second_reldoc_query_rux(line, search, get_bln_rux_result(result, 0));
    // Nothing to search for is a normal, empty answer, while a failure to build the line marks the
    // result, and send_reply then sends nothing.
    if (composed <= 0) {
        if (composed == 0)
            strcpy_d_string(reply, "NB_DOC=0\nOK\n");
        else
            result->error = 1;
        free_d_string(line);
        return;
    }
    rux_protocol_o *protocol = server->protocol;
    // Reading the new line refills the query that the line was composed from; this works because
    // the line is a separate string.
    if (!get_next_query_string_rux_protocol(query, protocol, server->router, engine, get_buff_d_string(line),
                                            index)) {
        QV_RAISE(QV_ERR_ERROR, "second query for RELDOC is not parsed\n");
        result->error = 1;
        free_d_string(line);
        return;
    }
    // Freed before the search runs, so the reader must not leave pointers into this text in the
    // query.
    free_d_string(line);
    // Goes through the authorisation check again, so the second result set is held to the same
    // rule as the first.
    start_and_finish_query_rux(result, query, index, server->question_router, server, engine);
    clear_d_string(reply);
    if (protocol->write_results != nullptr)
        protocol->write_results(reply, result, index, query, protocol, engine);
}

// ---------------------------------------------------------------------------------------------- answering

void start_and_finish_query_rux(rux_result *result, rux_query *query, rux *index, tis_router *question_router,
                                rux_server *server, rux_engine *engine)
{
    // A caller may pass no server; the protocol is then null, and a query that needs authorisation
    // is refused below.
    rux_protocol_o *protocol = server != nullptr ? server->protocol : nullptr;
    // Needed just for the authorisation test; start_query_rux gets the index as passed and makes
    // the same choice itself.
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
    // Kept because the collecting passes overwrite search->to; it is restored before the final
    // run.
    const uint32_t wanted_to = search->to;
    // Doubles the range and adds 2, so 10 grows to 22, 46, 94. The test comes before the
    // multiplication, so the sum cannot overflow; past the limit the range becomes QV_NONE,
    // meaning everything.
    auto widen = [](uint32_t to) { return to >= (QV_NONE - 2) / 2 ? QV_NONE : 2 * to + 2; };
    // Without widening mode the one collecting pass takes in everything.
    uint32_t to = server->widening_mode ? widen(wanted_to) : QV_NONE;
    uint32_t previous = 0;
    uint32_t allowed = 0;
    for (;;) {
        search->to = to;
        // Marks the run as one that gathers documents for the authenticator, not the answer
        // itself.
        search->auth_pass = 1;
        start_query_rux(result, query, index, question_router, server, engine, protocol);
        finish_query_rux(result, query, index, nullptr, engine, protocol);
        // A pass that holds no more documents than the one before, or one that held
        // everything, has nothing more to give.
        const int last = result->nb_doc_returned == previous || !server->widening_mode || to == QV_NONE;
        // The returned number is compared with the wanted range and becomes nb_doc, so it has to
        // be a count of allowed documents.
        allowed = server->authenticate(server->authenticator, auth, user, result);
        // For TO 10, a first pass up to 22 with 6 allowed goes on to 46; 14 allowed there ends the
        // loop. Exactly 10 is not enough to stop, unless this was the last pass.
        if (allowed > wanted_to || last)
            break;
        previous = result->nb_doc_returned;
        to = widen(to);
        // The next pass covers the earlier documents again, so the record is emptied first. It is
        // not emptied on the way out, as the final run still needs what the last pass left in it.
        clear_rux_auth_constraint(auth);
    }
    // The range asked for and the normal mode must be back before the final run, which builds the
    // answer from the documents allowed.
    search->to = wanted_to;
    search->auth_pass = 0;
    start_query_rux(result, query, index, question_router, server, engine, protocol);
    finish_query_rux(result, query, index, nullptr, engine, protocol);
    // Replaces the count of the final run. After widening it covers the documents gathered so far,
    // so it can be lower than the number the user could see in the whole index.
    result->nb_doc = allowed;
}

void thread_main_rux_server(rux_server *server, int32_t worker)
{
    answerer a;
    if (!a.make(server, open_log_rux_server(server), 1)) {
        a.release();
        // A worker that could not set itself up still has to leave the count, or the stop in
        // serve_rux_server could wait for it while placing its marks.
        server->running.fetch_sub(1);
        return;
    }
    rux_protocol_o *protocol = server->protocol;
    int socket = -1;
    // One turn either waits for a connection or reads one request from the connection held, so the
    // stop flag is looked at between requests.
    while (!is_stopping_rux_server(server)) {
        if (socket < 0) {
            int32_t taken = -1;
            // The wait is limited so that an idle worker comes back to the loop condition even
            // when no mark arrives.
            if (de_int_queue_with_timeout(server->queue, &taken, RUX_SERVER_QUEUE_WAIT_MS)) {
                if (taken == RUX_SERVER_STOP_MARK)
                    break;
                // The number is kept only if the server has noted it as served by this worker;
                // otherwise the worker goes on waiting.
                if (serve_socket_rux_server(server, worker, taken))
                    socket = taken;
            }
        } else {
            int status = 0;
            // A nonzero return means that a request was read and that index_lock is held for
            // reading; the lock is given back below, after the reply and the log. On 0 there is
            // nothing to unlock.
            const int read = protocol->get_next_query_socket(a.query, protocol, socket, server, a.engine, a.log);
            if (read) {
                answer(server, a);
                status = send_reply(server, a, socket);
                log_answer(server, a, 1);
                unlock_reader_qvrwlock(server->index_lock);
            }
            if (a.result->error != 0) {
                // The result serves the next connection too, so its error must be reset here. The
                // connection closes whatever close_socket says.
                a.result->error = 0;
                let_go(server, worker, socket);
                socket = -1;
            } else if (read && a.query->more) {
                // kept open: the replies go out with the next plain request
            } else if (status == 0 || server->close_socket == 1) {
                // Status is 0 when no request was read or the write failed; close_socket 1 closes
                // after a good reply as well. Otherwise the connection is kept for its next
                // request.
                let_go(server, worker, socket);
                socket = -1;
            }
            // Waits until the reply and the log are done, since writing the results may still use
            // this index. It also runs when no request was read, so nothing loaded is carried into
            // the next one.
            if (a.engine->demand_index != nullptr)
                release_on_demand_rux(a.engine);
        }
        // Stands outside both branches, so idle turns reach it as well as turns that answered a
        // request.
        if (server->index != nullptr && get_is_dynamic_vsvr_rux())
            unload_dynamic_vsvr_rux(a.engine, server->index);
    }
    // The loop can end on the stop flag with a connection still open, and nobody else would close
    // it.
    if (socket >= 0)
        let_go(server, worker, socket);
    a.release();
    // Comes last, so once the count reaches 0 the workers have finished with their engines and
    // logs.
    server->running.fetch_sub(1);
}

// Answers on the calling thread, one connection after another. Since the connection closes after
// one request, a MORE reply is written at once and not held back.
void debug_thread_main_rux_server(rux_server *server)
{
    answerer a;
    if (!a.make(server, open_log_rux_server(server), 0)) {
        a.release();
        return;
    }
    rux_protocol_o *protocol = server->protocol;
    while (!is_stopping_rux_server(server) && listening(server->listen_socket)) {
        const int socket = skt_accept(server->listen_socket);
        if (socket < 0)
            continue;
        // As in the workers, success comes with index_lock held for reading, and the unlock below
        // belongs to it.
        if (protocol->get_next_query_socket(a.query, protocol, socket, server, a.engine, a.log)) {
            answer(server, a);
            // A failed request gets no bytes; the client just sees the connection close.
            if (a.result->error == 0)
                skt_write_with_timeout(socket, get_buff_d_string(a.reply),
                                       static_cast<uint32_t>(server->timeout));
            // Reset for the next connection; the log call below asks for no error line, so it
            // loses nothing by this.
            a.result->error = 0;
            log_answer(server, a, 0);
            unlock_reader_qvrwlock(server->index_lock);
        }
        if (a.engine->demand_index != nullptr)
            release_on_demand_rux(a.engine);
        skt_close(socket);   // one request per connection
    }
    a.release();
}

// ---------------------------------------------------------------------------------------------- the server

rux_server *start_rux_server(const rux_server_settings *settings)
{
    // Tested before anything is allocated. A missing write_results is allowed, because it is
    // tested where it is used.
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
    set_tis_router_rux_server(server, settings->question_router);
    server->log_level = settings->log_level;
    server->admin_port = settings->admin_port;
    server->allow_list_size = settings->allow_list_size;
    server->allow_list = settings->allow_list;
    server->index_loaded = 1;
    server->use_concordance = settings->use_concordance;
    server->mapping = settings->mapping;
    server->authenticator = settings->authenticator;
    server->authenticate = settings->authenticate;
    server->widening_mode = settings->widening_mode;
    server->max_wildcard_expansions = settings->max_wildcard_expansions;
    server->wildcard_distance = settings->wildcard_distance;
    // Zero or fewer threads means no workers, and serve_rux_server then answers on its own thread.
    server->nb_workers = settings->nb_threads > 0 ? settings->nb_threads : 0;
    server->statistics = init_rux_server_statistics(settings->statistics_size);
    server->loaded_lock = init_qvnlock();
    server->index_lock = init_qvrwlock();
    server->stop_lock = init_qvlock();
    // The queue has room for at least one connection, whatever the settings say.
    server->queue = init_int_queue(settings->queue_size > 0 ? static_cast<uint32_t>(settings->queue_size) : 1);
    if (server->nb_workers > 0) {
        const auto n = static_cast<uint64_t>(server->nb_workers);
        server->workers = static_cast<qvthread **>(qv_alloc0(sizeof(qvthread *) * n));
        // This block is not zeroed; the loop below sets its entries to -1, because 0 would be a
        // valid socket number.
        server->serving = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * n));
    }
    // The allocations above are checked together here, before the socket is opened or a thread
    // started, so freeing the record is enough to undo them.
    if (!set_log_prefix_rux_server(server, settings->log_prefix) || server->statistics == nullptr ||
        server->loaded_lock == nullptr || server->index_lock == nullptr || server->stop_lock == nullptr ||
        server->queue == nullptr || (server->nb_workers > 0 && (server->workers == nullptr || server->serving == nullptr))) {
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
    server->listen_socket = skt_open(nullptr, settings->port);
    if (server->listen_socket < 0) {
        // Any negative number is brought to -1, and end_rux_server then closes no socket but still
        // undoes skt_init.
        server->listen_socket = -1;
        end_rux_server(server);
        return nullptr;
    }
    // Set before the first thread starts, since a worker that fails early subtracts itself at once
    // and a later store would wipe that out.
    server->running.store(server->nb_workers);
    for (int32_t i = 0; i < server->nb_workers; i++) {
        auto *start = new (std::nothrow) worker_start{server, i};
        server->workers[i] = start != nullptr ? create_joinable_qvthread(worker_main, start) : nullptr;
        if (server->workers[i] == nullptr) {
            // No thread took the record over, so it is still owned here; deleting null is harmless
            // when the allocation itself failed.
            delete start;
            server->nb_workers = i;   // the ones started are stopped and joined
            // With 8 threads asked for and a failure at i = 5, this takes 3 from 8 and leaves the
            // 5 that were started.
            server->running.fetch_sub(settings->nb_threads - i);   // never started
            // With the stop set first, serve_rux_server accepts nothing and goes straight to its
            // shutdown part, which joins the threads already started; only then may the record be
            // freed.
            stop_rux_server(server);
            serve_rux_server(server);
            end_rux_server(server);
            return nullptr;
        }
    }
    return server;
}

// Blocks until the server stops and returns with the workers joined, so end_rux_server can free
// what they used.
void serve_rux_server(rux_server *server)
{
    if (server->nb_workers == 0) {
        debug_thread_main_rux_server(server);
    } else {
        while (!is_stopping_rux_server(server) && listening(server->listen_socket)) {
            const int socket = skt_accept(server->listen_socket);
            // The stop flag is tested again because accept may have waited a long time; a
            // connection that arrives during the stop is closed below. Once queued, the socket
            // belongs to the worker that takes it.
            if (socket >= 0 && !is_stopping_rux_server(server) && en_int_queue(server->queue, socket))
                continue;
            if (socket >= 0)
                skt_close(socket);   // a full queue: closed without a reply
            // The pause only keeps a failing accept or a full queue from spinning. After every
            // accept it would cap the server near ten thousand connections a second whatever
            // its workers (a sleep lasts the timer slack, some 50 us, however short it is asked).
            qv_usleep(kAcceptPauseUs);
        }
    }
    // The stop: nothing more comes in, what waits in the queue is closed unanswered, and
    // each worker takes a stop mark (or finds the flag) once its request is answered.
    stop_rux_server(server);
    int32_t queued = -1;
    // Emptying the queue also makes room for the stop marks. Only numbers from 0 up are sockets to
    // close.
    while (de_int_queue(server->queue, &queued))
        if (queued >= 0)
            skt_close(queued);
    // A worker frees a slot as soon as it takes a mark; once none runs, marks left over
    // (for a worker that could not set itself up) have nobody to wait for.
    for (int32_t i = 0; i < server->nb_workers; i++)
        while (!en_int_queue(server->queue, RUX_SERVER_STOP_MARK) && server->running.load() > 0)
            sched_yield();
    // After the joins no worker can touch the queue, the locks or the index through this server.
    for (int32_t i = 0; i < server->nb_workers; i++)
        if (server->workers[i] != nullptr)
            join_qvthread(server->workers[i]);
}

void end_rux_server(rux_server *server)
{
    if (server == nullptr)
        return;
    // The number is read and replaced by -1 in one step under the lock, so whoever takes the lock
    // next does not find a socket that is about to be closed.
    lock_qvlock(server->stop_lock);
    const int socket = server->listen_socket;
    server->listen_socket = -1;
    unlock_qvlock(server->stop_lock);
    if (socket >= 0)
        skt_close(socket);
    // The workers must have been joined by now, because this frees the record they share. The
    // socket layer is shut down after it, in the reverse order of the start.
    rm_rux_server(server, 0);
    skt_term();
}

void run_server_rux(const rux_server_settings *settings)
{
    // Set up before the server starts, so the file locks are ready when the first thread runs.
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

void run_standalone_rux(FILE *out, FILE *in, rux_protocol_o *protocol, rux_router *router,
                        tis_router *question_router, rux *index, int32_t use_concordance, query_mapping *mapping,
                        rux_authenticator *authenticator, rux_authenticate_fn authenticate, int32_t widening_mode,
                        int32_t max_wildcard_expansions, int32_t wildcard_distance)
{
    init_file_rwlock();
    rux_server *server = init_rux_server();
    answerer a;
    // This record only carries the settings to answer and to the query functions; the loop opens
    // no socket, starts no thread and takes no index lock.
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
        if (index != nullptr)
            index->mapping = mapping;
    }
    if (protocol == nullptr || protocol->get_next_query_file == nullptr)
        QV_RAISE(QV_ERR_ERROR, "The protocol cannot read requests from a file");
    else if (server != nullptr && a.make(server, nullptr, 1)) {
        // The loop ends when the protocol reads no further request from the file.
        while (protocol->get_next_query_file(a.query, protocol, router, a.engine, in, index)) {
            answer(server, a);
            // A MORE reply waits for the next plain request, as on a connection, but here each
            // held reply also gets its own newline, matching the one written after a plain reply.
            if (a.query->more) {
                memcat_d_string(a.pending, get_buff_d_string(a.reply), last_c_d_string(a.reply));
                d_string_add_char(a.pending, '\n');
            } else {
                if (last_c_d_string(a.pending) != 0) {
                    // Written by length and before the current reply, so the output keeps the
                    // order of the requests.
                    fwrite(get_buff_d_string(a.pending), 1, last_c_d_string(a.pending), out);
                    clear_d_string(a.pending);
                }
                fwrite(get_buff_d_string(a.reply), 1, last_c_d_string(a.reply), out);
                fputc('\n', out);
                // Flushed after each plain request, so a program reading the other end of a pipe
                // gets its answer before it sends more.
                fflush(out);
            }
            // After the reply has been copied or written, so that the next request starts without
            // an index left from this one.
            if (a.engine->demand_index != nullptr)
                release_on_demand_rux(a.engine);
        }
    }
    // Also reached when make failed or was not called; the members are then null or partly filled,
    // which release accepts.
    a.release();
    rm_rux_server(server, 0);
}
