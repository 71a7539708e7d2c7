// Query-server client: request lines built from a query, replies read into a result.
#include "qvidx/services/tqx_client/qvi_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "qvidx/general_collection/general_document.h"
#include "qvix/client/rux_client_handle.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// A reply line or a document longer than this is no answer of a query server: reading stops.
constexpr uint64_t QVI_MAX_LINE = 16u << 20;
// This cap covers a whole reply, all its lines together. The reader spends it byte by byte, so a
// server that sends endless short lines is still cut off, here after 268435456 bytes.
constexpr uint64_t QVI_MAX_REPLY = 256u << 20;

// A time-out of zero or less becomes 1. Cast directly to unsigned, a negative setting such as -1
// would turn into 4294967295, a wait of practically no end.
uint32_t wait_of(const qvi_handle *handle)
{
    return handle->timeout > 0 ? static_cast<uint32_t>(handle->timeout) : 1;
}

// A value put into the request: no line end (it would end the request) and no double
// quote (it would close the quoted item and add others).
bool safe_value(const char *text)
{
    // A null pointer counts as refused too, so callers may test array entries without a null check
    // of their own.
    return text != nullptr && strpbrk(text, "\r\n\"") == nullptr;
}

// It returns false in every case, so a setter can write "return refuse(...)" and have its caller
// see 0 along with the warning.
bool refuse(const char *what)
{
    QV_RAISE(QV_ERR_WARNING, "Refused %s holding a line end or a double quote.", what);
    return false;
}

// A failed allocation leaves null in the slot. The caller fills all its slots first and tests them
// together afterwards.
void new_text(d_string **slot)
{
    *slot = init_d_string(64);
}

// A term's value is coded as digits, but its field name is copied as given: a field that
// would end the request line, close the quoted item or, in the bare lists, start another
// item or term is left out.
bool safe_term(const d_string *term, const char *forbidden)
{
    // The whole term is searched, not just its field part. Which characters are forbidden depends
    // on where the term will stand, so the caller passes the matching set below.
    if (strpbrk(get_buff_d_string(term), forbidden) == nullptr)
        return true;
    refuse("a Boolean field");
    return false;
}

// For terms that stand between double quotes: a blank, comma or bar is harmless there because the
// closing quote ends the item.
constexpr const char *QUOTED_FORBIDDEN = "\r\n\"";
// For the unquoted lists of NORMBOOL= and NBTERM=. There a blank ends the item, a comma separates
// terms and a bar separates groups, so a field name holding one of them would change the structure
// of the request.
constexpr const char *BARE_FORBIDDEN = "\r\n\" ,|";

// "<field>:<value>" split at the first ':' into its Boolean term; 0 when there is none.
int term_of_pair(d_string *term, d_string *field, const char *pair)
{
    // The term is emptied before the split is tried, so a pair without a colon cannot leave the
    // previous pair's term behind in the shared buffer.
    clear_d_string(term);
    const char *colon = pair == nullptr ? nullptr : strchr(pair, ':');
    if (colon == nullptr)
        return 0;
    // Only the first colon splits. "site:a:b" gives the field "site" and the value "a:b", so
    // values may hold colons while field names cannot.
    ncpy_d_string(field, pair, static_cast<uint64_t>(colon - pair));
    return get_boolean_term_general_document(term, get_buff_d_string(field), colon + 1) != 0 &&
           safe_term(term, QUOTED_FORBIDDEN);
}

// The accepted terms of the pairs, each quoted, separated by ",".
void append_quoted_terms(d_string *out, const char *const *pairs, uint32_t count)
{
    d_string *term = init_d_string(64);
    d_string *field = init_d_string(32);
    // The separator depends on whether a term has been written, not on the index. If the first of
    // three pairs is refused, the output is still "t2","t3" without a leading comma.
    int first = 1;
    for (uint32_t i = 0; i < count; i++) {
        if (term_of_pair(term, field, pairs[i]) == 0)
            continue;
        fast_strcat_d_string(out, first ? "\"" : ",\"");
        fast_strcat_d_string(out, get_buff_d_string(term));
        fast_strcat_d_string(out, "\"");
        first = 0;
    }
    free_d_string(term);
    free_d_string(field);
}

// Whatever term the converter leaves for field i and value i; false for a refused field.
bool term_of_index(d_string *term, const d_strings *fields, const d_strings *values, uint32_t i, d_string *a,
                   d_string *b)
{
    get_at_d_strings(a, fields, i);
    get_at_d_strings(b, values, i);
    // The converter's return value is not looked at below, so the term must be emptied first;
    // otherwise text from the previous index could be taken for this one's.
    clear_d_string(term);
    get_boolean_term_general_document(term, get_buff_d_string(a), get_buff_d_string(b));
    return safe_term(term, BARE_FORBIDDEN);
}

bool begins(const char *line, const char *prefix)
{
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

// The reading state between reply lines.
struct reply_state {
    // While this is 1, lines that match no keyword go to alert_text instead of the current result
    // block.
    int in_alert = 0;
    d_string *alert_name = init_d_string(32);
    d_string *alert_text = init_d_string(256);
    // Collects the lines of one result, each ended by LF, until close_block moves it into the
    // result list.
    d_string *block = init_d_string(1024);
    reply_state() = default;
    // The destructor frees the three strings, so a copy would free them a second time.
    reply_state(const reply_state &) = delete;
    reply_state &operator=(const reply_state &) = delete;
    ~reply_state()
    {
        free_d_string(alert_name);
        free_d_string(alert_text);
        free_d_string(block);
    }
    // Must be tested before any line is handled, as each of the three allocations can fail on its
    // own.
    bool ok() const { return alert_name != nullptr && alert_text != nullptr && block != nullptr; }
};

// Moves the collected block into the results and empties it. An empty block is ignored, so it can
// be called before the first "url=" line and again at the end of the reply without adding blank
// results. The count rises only when the list accepted the text, which keeps nb_results in step
// with the list.
void close_block(qvi_query_result *result, reply_state *state)
{
    if (last_c_d_string(state->block) == 0)
        return;
    if (d_strings_add_str(result->results, get_buff_d_string(state->block)) != 0)
        result->nb_results++;
    clear_d_string(state->block);
}

// One line by the reply rules; 1 when it was "OK".
int reply_line(qvi_query_result *result, reply_state *state, const char *line)
{
    if (*line == '\0')
        return 0;
    // This test comes before the alert handling, so a line "OK" ends the reply even inside an
    // alert that was never closed. Such an alert is not stored.
    if (strcmp(line, "OK") == 0)
        return 1;
    // The offsets 11, 7 and 6 in these branches are the lengths of the prefixes. The first two
    // prefixes cannot be confused, since they differ at the seventh character, '_' against '='.
    if (begins(line, "NB_DOC_VAR=")) {
        result->total_variance = strtof(line + 11, nullptr);
    } else if (begins(line, "NB_DOC=")) {
        result->total = static_cast<int32_t>(strtol(line + 7, nullptr, 10));
    } else if (begins(line, "ALERT=")) {
        strcpy_d_string(state->alert_name, line + 6);
        clear_d_string(state->alert_text);
        state->in_alert = 1;
    } else if (begins(line, "END_ALERT")) {
        // An alert reaches the result only here. Its name and text stay in the state until then,
        // and the next "ALERT=" line overwrites the name and clears the text.
        add_alert_qvi_query_result(get_buff_d_string(state->alert_name), get_buff_d_string(state->alert_text), result);
        state->in_alert = 0;
    } else if (state->in_alert) {
        fast_strcat_d_string(state->alert_text, line);
        d_string_add_char(state->alert_text, '\n');
    } else {
        // A "url=" line starts a new result, so the previous one is closed first. The lines
        // "url=a", "title=x", "url=b", "OK" give the blocks "url=a\ntitle=x\n" and "url=b\n". The
        // second has no following "url=" line, so the caller has to close it after the last line.
        if (begins(line, "url="))
            close_block(result, state);
        fast_strcat_d_string(state->block, line);
        d_string_add_char(state->block, '\n');
    }
    return 0;
}

// One line from the socket, its LF (and a CR before it) removed; each byte waits the whole
// time-out. 1, or 0 on time-out, end, error or a line past the limit.
int read_line(d_string *line, int socket, uint32_t timeout, uint64_t *budget)
{
    clear_d_string(line);
    for (;;) {
        char byte = 0;
        // The budget belongs to the caller and runs on across calls. It is charged for every byte
        // received, line ends included, even though those are not kept in the line.
        if (*budget == 0 || skt_read_buffer(&byte, 1, socket, timeout) != 1)
            return 0;
        --*budget;
        if (byte == '\n')
            break;
        // A line may hold exactly QVI_MAX_LINE bytes besides its LF; one more makes the read fail.
        // A failed append ends it as well, so a shortened line is never passed on as a whole one.
        if (last_c_d_string(line) >= QVI_MAX_LINE || d_string_add_char(line, static_cast<unsigned char>(byte)) == 0)
            return 0;
    }
    uint64_t n = last_c_d_string(line);
    // Only a CR directly before the LF is removed; one elsewhere in the line stays. The terminator
    // and the stored length are changed together, because callers use both the buffer and
    // last_c_d_string.
    if (n > 0 && get_buff_d_string(line)[n - 1] == '\r')
        set_at_d_string(line, n - 1, 0), set_last_char_pos_d_string(line, n - 1);
    return 1;
}

// The slot cleared is that of handle->current, so this must run before the rotation moves on from
// the server that owns the socket. Resetting the slot stops a later request from using the closed
// descriptor as a kept connection.
void drop_connection(qvi_handle *handle, int socket)
{
    skt_close(socket);
    set_at_dl_tab(handle->connections, static_cast<uint32_t>(handle->current), -1);
}

// Opens a connection to the current server and records the outcome in its slot: the descriptor on
// success, -1 otherwise. A descriptor that was opened but is not connected is closed here, so the
// caller has nothing to release after a failure.
int try_open(qvi_handle *handle)
{
    d_string *host = init_d_string(64);
    if (host == nullptr)
        return -1;
    get_at_d_strings(host, handle->hosts, static_cast<uint32_t>(handle->current));
    int port = get_at_dl_tab(handle->ports, static_cast<uint32_t>(handle->current));
    int socket = skt_open_with_timeout(get_buff_d_string(host), port, wait_of(handle));
    free_d_string(host);
    if (socket >= 0 && skt_is_connected(socket) != 0) {
        set_at_dl_tab(handle->connections, static_cast<uint32_t>(handle->current), socket);
        return socket;
    }
    if (socket >= 0)
        skt_close(socket);
    set_at_dl_tab(handle->connections, static_cast<uint32_t>(handle->current), -1);
    return -1;
}

// The connected socket of the chosen server (handle->current), or -1.
int connect_server(qvi_handle *handle)
{
    if (handle->nb_servers == 0)
        return -1;
    // The rotation advances on every request, even when connections are kept, so successive
    // requests are spread over the servers. On success handle->current names the server whose
    // socket is returned, and drop_connection depends on that.
    get_next_server_qvi_handle(handle);
    // Without kept connections each request opens its own socket. A server that cannot be reached
    // is passed over, with at most nb_servers attempts before giving up.
    if (handle->keep_connection == 0) {
        for (uint32_t attempt = 0; attempt < handle->nb_servers; attempt++) {
            int socket = try_open(handle);
            if (socket >= 0)
                return socket;
            get_next_server_qvi_handle(handle);
        }
        return -1;
    }
    // The slot is above 0 only while a connection is held: a new server starts at 0, and a dropped
    // or failed one is set to -1.
    int kept = get_at_dl_tab(handle->connections, static_cast<uint32_t>(handle->current));
    if (kept > 0)
        return kept;
    for (uint32_t attempt = 0; attempt < handle->nb_servers; attempt++) {
        get_next_server_qvi_handle(handle);
        // A server already holding a kept connection serves on it: opening another would
        // overwrite, and so leak, the kept descriptor.
        kept = get_at_dl_tab(handle->connections, static_cast<uint32_t>(handle->current));
        if (kept > 0)
            return kept;
        int socket = try_open(handle);
        if (socket >= 0)
            return socket;
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- handle

qvi_handle *init_qvi_handle()
{
    // The braces set the members to their defaults, so the pointers are null if a later allocation
    // fails and rm_qvi_handle sees which tables exist.
    auto *handle = new (std::nothrow) qvi_handle{};
    if (handle == nullptr)
        return nullptr;
    handle->hosts = init_d_strings(16);
    handle->ports = init_dl_tab(4);
    handle->connections = init_dl_tab(4);
    handle->current = -1;
    handle->timeout = QVI_DEFAULT_TIMEOUT;
    if (handle->hosts == nullptr || handle->ports == nullptr || handle->connections == nullptr) {
        rm_qvi_handle(handle);
        return nullptr;
    }
    return handle;
}

int add_server_qvi_handle(qvi_handle *handle, const char *host, int32_t port)
{
    if (handle == nullptr || host == nullptr)
        return 0;
    // All three tables are written at the same index, and nb_servers rises only after all of them
    // took the value. If one store fails, the half-written entry stays beyond the count and the
    // next call overwrites it.
    uint32_t i = handle->nb_servers;
    if (set_at_d_strings(handle->hosts, i, host) == 0 || set_at_dl_tab(handle->ports, i, port) == nullptr ||
        set_at_dl_tab(handle->connections, i, 0) == nullptr)
        return 0;
    handle->nb_servers++;
    return 1;
}

// Reads one server per line, as "host:port" or just "host". A null path or a file that cannot be
// opened still gives a handle, but one without servers, on which every query answers "NO SERVER
// CONNECTION". Null comes back only when the handle itself could not be allocated.
qvi_handle *load_qvi_handle(const char *path)
{
    qvi_handle *handle = init_qvi_handle();
    if (handle == nullptr || path == nullptr)
        return handle;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return handle;
    char line[4096];
    d_string *host = init_d_string(64);
    while (host != nullptr && fgets(line, sizeof line, file) != nullptr) {
        size_t n = strlen(line);
        // A full buffer without LF means fgets stopped in mid-line. Without the skip, the rest
        // would be read as further lines and taken for servers of their own.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            // An overlong line names no server; skip the rest of it.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        // Removes LF and CR alike, so files with either kind of line end give the same host names.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (n == 0)
            continue;
        const char *colon = strchr(line, ':');
        if (colon == nullptr) {
            add_server_qvi_handle(handle, line, 0);
            continue;
        }
        // "db1:7000" is stored as host "db1" and port 7000. A line without a colon was stored
        // above with port 0.
        ncpy_d_string(host, line, static_cast<uint64_t>(colon - line));
        add_server_qvi_handle(handle, get_buff_d_string(host), static_cast<int32_t>(strtol(colon + 1, nullptr, 10)));
    }
    free_d_string(host);
    fclose(file);
    return handle;
}

// init_qvi_handle also calls this on a handle with some tables missing, which is why the loop
// tests connections for null.
void rm_qvi_handle(qvi_handle *handle)
{
    if (handle == nullptr)
        return;
    // Left open, each kept connection would outlive the handle as a descriptor nobody can close.
    for (uint32_t i = 0; handle->connections != nullptr && i < handle->nb_servers; i++)
        if (const int socket = get_at_dl_tab(handle->connections, i); socket > 0)
            skt_close(socket);
    rm_d_strings(handle->hosts, 0);
    free_dl_tab(handle->ports);
    free_dl_tab(handle->connections);
    delete handle;
}

void set_timeout_qvi_handle(qvi_handle *handle, int32_t microseconds)
{
    if (handle != nullptr)
        handle->timeout = microseconds;
}

void set_keep_connection_qvi_handle(qvi_handle *handle, int32_t flag)
{
    if (handle != nullptr)
        handle->keep_connection = flag;
}

int32_t get_next_server_qvi_handle(qvi_handle *handle)
{
    if (handle == nullptr || handle->nb_servers == 0)
        return -1;
    // This changes the state shared by all requests on the handle, and nothing here locks it. A
    // call from another thread during a request would make that request drop or record the wrong
    // server's socket.
    handle->current = static_cast<int32_t>(next_in_rotation_rux_client_handle(handle->current, handle->nb_servers));
    return handle->current;
}

// Sends one query and reads its reply. It returns the number of results, or -1 without a result
// object, query, handle or connection, -2 when the request could not be written, and -3 when the
// reply ended before "OK". After -3 the results and counts read so far stay in the result, with
// the reason in exception.
int32_t query_qvi_handle(qvi_query_result *result, const qvi_query *query, qvi_handle *handle)
{
    if (result == nullptr)
        return -1;
    // Cleared before anything can fail, so an error return never shows results of an earlier
    // query.
    clear_qvi_query_result(result);
    if (query == nullptr || handle == nullptr) {
        strcpy_d_string(result->exception, "NO SERVER CONNECTION");
        return -1;
    }
    int socket = connect_server(handle);
    if (socket < 0) {
        strcpy_d_string(result->exception, "NO SERVER CONNECTION");
        return -1;
    }
    d_string *request = init_d_string(256);
    to_string_qvi_query(request, query);
    int written = request != nullptr && skt_write_with_timeout(socket, get_buff_d_string(request), wait_of(handle));
    free_d_string(request);
    if (!written) {
        drop_connection(handle, socket);
        strcpy_d_string(result->exception, "SERVER TIMEOUT");
        return -2;
    }
    reply_state state;
    d_string *line = init_d_string(256);
    int ok = 0;
    uint64_t budget = QVI_MAX_REPLY;
    // If the reading state or the line buffer could not be allocated, the loop does not run and ok
    // stays 0. The call then ends as a socket error and the connection is dropped.
    while (state.ok() && line != nullptr && read_line(line, socket, wait_of(handle), &budget) != 0)
        if (reply_line(result, &state, get_buff_d_string(line)) != 0) {
            ok = 1;
            break;
        }
    free_d_string(line);
    // The last result is followed by no "url=" line, so it is still in the state at this point.
    if (state.ok())
        close_block(result, &state);
    // A connection is kept only after a complete reply. After a broken one, late bytes could still
    // arrive on the socket and be read as the start of the next reply.
    if (!(ok && handle->keep_connection != 0))
        drop_connection(handle, socket);
    if (!ok) {
        strcpy_d_string(result->exception, "SOCKET ERROR");
        return -3;
    }
    return static_cast<int32_t>(result->nb_results);
}

// Asks for one document by sending the URL as a line of its own and copies the reply lines up to
// "_END_DOC" into out. It returns 1 only if that end line arrived. On a break in mid-reply it
// returns 0, and out keeps the part already received.
int get_doc_from_url_qvi_handle(d_string *out, const char *url, qvi_handle *handle)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    // The request ends at its first line end, so a URL holding one would be sent as more than one
    // request.
    if (handle == nullptr || url == nullptr || strpbrk(url, "\r\n") != nullptr)
        return 0;
    int socket = connect_server(handle);
    if (socket < 0)
        return 0;
    d_string *request = strdup_d_string(url);
    int written = request != nullptr && d_string_add_char(request, '\n') != 0 &&
                  skt_write_with_timeout(socket, get_buff_d_string(request), wait_of(handle)) != 0;
    free_d_string(request);
    if (!written) {
        drop_connection(handle, socket);
        return 0;
    }
    d_string *line = init_d_string(256);
    int done = 0;
    uint64_t budget = QVI_MAX_REPLY;
    while (line != nullptr && read_line(line, socket, wait_of(handle), &budget) != 0) {
        if (strcmp(get_buff_d_string(line), "_END_DOC") == 0) {
            done = 1;
            break;
        }
        // Empty lines are dropped, so the text in out has no blank lines even if the reply had
        // them.
        if (last_c_d_string(line) == 0)
            continue;
        fast_strcat_d_string(out, get_buff_d_string(line));
        d_string_add_char(out, '\n');
    }
    free_d_string(line);
    if (!(done && handle->keep_connection != 0))
        drop_connection(handle, socket);
    return done;
}

// ---------------------------------------------------------------- query

qvi_query *init_qvi_query()
{
    auto *query = new (std::nothrow) qvi_query{};
    if (query == nullptr)
        return nullptr;
    new_text(&query->query);
    new_text(&query->boolean_return);
    new_text(&query->boolean_terms);
    new_text(&query->norm_bool);
    new_text(&query->dump_request);
    new_text(&query->dump_file);
    new_text(&query->negative_terms);
    new_text(&query->ranking_field);
    if (query->query == nullptr || query->boolean_return == nullptr || query->boolean_terms == nullptr ||
        query->norm_bool == nullptr || query->dump_request == nullptr || query->dump_file == nullptr ||
        query->negative_terms == nullptr || query->ranking_field == nullptr) {
        rm_qvi_query(query);
        return nullptr;
    }
    // A new query gets 99999999 as its upper date, while clear_query_qvi_query sets 30000000. The
    // two states therefore send different TODATE values unless set_date_range_qvi_query is called.
    query->to = 9;
    query->to_date = 99999999;
    return query;
}

void rm_qvi_query(qvi_query *query)
{
    if (query == nullptr)
        return;
    for (d_string *s : {query->query, query->boolean_return, query->boolean_terms, query->norm_bool,
                        query->dump_request, query->dump_file, query->negative_terms, query->ranking_field})
        free_d_string(s);
    delete query;
}

// Returns a query to an empty FSEARCH so that it can be filled again without new allocations. The
// lengths and flags are reset together with the texts, because to_string_qvi_query decides by them
// which items to send.
void clear_query_qvi_query(qvi_query *query)
{
    if (query == nullptr)
        return;
    query->kind = 0;
    query->from = 0;
    query->to = 9;
    query->from_date = 0;
    query->to_date = 30000000;
    query->sort = 0;
    query->max_boolean = 0;
    query->norm_bool_length = 0;
    query->dump = 0;
    for (d_string *s : {query->query, query->boolean_return, query->boolean_terms, query->norm_bool,
                        query->dump_request, query->dump_file, query->negative_terms, query->ranking_field})
        clear_d_string(s);
}

void set_range_qvi_query(qvi_query *query, int32_t from, int32_t to)
{
    if (query != nullptr)
        query->from = from, query->to = to;
}

void set_date_range_qvi_query(qvi_query *query, int32_t from_date, int32_t to_date)
{
    if (query != nullptr)
        query->from_date = from_date, query->to_date = to_date;
}

void set_ranking_qvi_query(qvi_query *query, int32_t sort)
{
    if (query != nullptr)
        query->sort = sort;
}

int set_ranking_field_qvi_query(qvi_query *query, const char *field)
{
    if (query == nullptr || field == nullptr)
        return 0;
    // The field is sent bare, ended by a blank: a blank inside would start another item.
    if (!safe_value(field) || strchr(field, ' ') != nullptr)
        return refuse("a ranking field");
    // An empty field passes the checks and switches the item off, since STFD= is sent only for a
    // non-empty text.
    strcpy_d_string(query->ranking_field, field);
    return 1;
}

// Adds one typed part to an FSEARCH query; repeated calls line up several parts. The text "red
// car" with type "web", weight 5 and no Boolean values appends: TYPE="web" QUERY="red car"
// WEIGHT=5 ENDTYPE, followed by a blank.
int add_query_qvi_query(qvi_query *query, const char *text, const char *const *types, uint32_t type_count,
                        const char *const *boolean_values, uint32_t boolean_count, int32_t weight)
{
    if (query == nullptr || text == nullptr)
        return 0;
    // Only line ends are refused here, because quotes in the text are replaced further down. All
    // checks run before the first change, so a refused call leaves the query as it was.
    if (strpbrk(text, "\r\n") != nullptr)
        return refuse("a query text");
    for (uint32_t i = 0; i < type_count; i++)
        if (!safe_value(types[i]))
            return refuse("a type");
    // The text left by set_bsearch_qvi_query belongs to the other request form and cannot be
    // continued, so it is discarded.
    if (query->kind != 0) {
        query->kind = 0;
        clear_d_string(query->query);
    }
    d_string *out = query->query;
    if (type_count > 0) {
        fast_strcat_d_string(out, "TYPE=");
        for (uint32_t i = 0; i < type_count; i++) {
            fast_strcat_d_string(out, i == 0 ? "\"" : ",\"");
            fast_strcat_d_string(out, types[i]);
            fast_strcat_d_string(out, "\"");
        }
    }
    fast_strcat_d_string(out, " QUERY=\"");
    // An apostrophe becomes a blank and a double quote becomes an apostrophe, so the text cannot
    // close its own quotes: l'eau "x" is sent as l eau 'x'. The cast keeps bytes above 127
    // positive when they are passed on as int.
    for (const char *p = text; *p != '\0'; p++)
        d_string_add_char(out, *p == '\'' ? ' ' : *p == '"' ? '\'' : static_cast<unsigned char>(*p));
    fast_strcat_d_string(out, "\"");
    if (boolean_count > 0) {
        fast_strcat_d_string(out, " BTERM=");
        append_quoted_terms(out, boolean_values, boolean_count);
    }
    append_sprintf_d_string(out, " WEIGHT=%d ENDTYPE ", weight);
    return 1;
}

int set_bsearch_qvi_query(qvi_query *query, const char *text)
{
    if (query == nullptr || text == nullptr)
        return 0;
    // Unlike add_query_qvi_query, this refuses a double quote instead of replacing it, as the text
    // is copied unchanged between the quotes.
    if (!safe_value(text))
        return refuse("a query text");
    sprintf_d_string(query->query, "QUERY=\"%s\" ", text);
    // Selects BSEARCH. Only with this kind does to_string_qvi_query send the dump items and the
    // terms of set_bsearch_boolean_qvi_query.
    query->kind = 1;
    return 1;
}

void set_bsearch_boolean_qvi_query(qvi_query *query, const char *const *positive_values, uint32_t positive_count,
                                   const char *const *negative_values, uint32_t negative_count)
{
    if (query == nullptr)
        return;
    // Each call replaces both lists, so two counts of 0 remove the terms set before.
    clear_d_string(query->boolean_terms);
    if (negative_count > 0) {
        fast_strcat_d_string(query->boolean_terms, "NBTERM=");
        append_quoted_terms(query->boolean_terms, negative_values, negative_count);
    }
    if (positive_count > 0) {
        fast_strcat_d_string(query->boolean_terms, negative_count > 0 ? " BTERM=" : "BTERM=");
        append_quoted_terms(query->boolean_terms, positive_values, positive_count);
    }
}

int set_boolean_return_qvi_query(qvi_query *query, const char *const *fields, uint32_t field_count,
                                 uint32_t maximum)
{
    if (query == nullptr)
        return 0;
    for (uint32_t i = 0; i < field_count; i++)
        if (!safe_value(fields[i]))
            return refuse("a Boolean field");
    // A maximum of 0 keeps the whole item out of the request, even if fields are given, because
    // to_string_qvi_query tests this number.
    query->max_boolean = maximum;
    strcpy_d_string(query->boolean_return, "BLNRTN=");
    for (uint32_t i = 0; i < field_count; i++)
        append_sprintf_d_string(query->boolean_return, "%s\"xybt-%s\"", i == 0 ? "" : ",", fields[i]);
    // This blank separates the list from MAXBLN=, which is appended directly behind it. The fields
    // "lang" and "site" with maximum 10 give: BLNRTN="xybt-lang","xybt-site" MAXBLN=10.
    fast_strcat_d_string(query->boolean_return, " ");
    return 1;
}

void add_norm_bool_qvi_query(qvi_query *query, uint32_t count, const d_strings *fields, const d_strings *values)
{
    if (query == nullptr || count == 0 || fields == nullptr || values == nullptr)
        return;
    d_string *out = query->norm_bool;
    // Each call adds one group. Terms t1 and t2 in a first call and t3 in a second give
    // NORMBOOL=t1,t2|t3. A stored length of 0 marks the first call, which writes the key instead
    // of a bar.
    if (query->norm_bool_length == 0)
        strcpy_d_string(out, "NORMBOOL=");
    else
        fast_strcat_d_string(out, "|");
    d_string *term = init_d_string(64), *a = init_d_string(32), *b = init_d_string(32);
    for (uint32_t i = 0, written = 0; term != nullptr && a != nullptr && b != nullptr && i < count; i++) {
        if (!term_of_index(term, fields, values, i, a, b))
            continue;
        // Counts the terms written, not those seen, so a refused term leaves no stray comma.
        if (written++ > 0)
            fast_strcat_d_string(out, ",");
        fast_strcat_d_string(out, get_buff_d_string(term));
    }
    free_d_string(term), free_d_string(a), free_d_string(b);
    // This length serves twice: the next call sees that a group already exists, and
    // to_string_qvi_query sees that there is an item to send.
    query->norm_bool_length = static_cast<uint32_t>(last_c_d_string(out));
}

void set_not_bool_qvi_query(qvi_query *query, uint32_t count, const d_strings *fields, const d_strings *values)
{
    if (query == nullptr || count == 0 || fields == nullptr || values == nullptr)
        return;
    d_string *term = init_d_string(64), *a = init_d_string(32), *b = init_d_string(32);
    for (uint32_t i = 0, written = 0; term != nullptr && a != nullptr && b != nullptr && i < count; i++) {
        if (!term_of_index(term, fields, values, i, a, b))
            continue;
        // The buffer holds the bare terms without a key. NBTERM= is added by to_string_qvi_query,
        // which can therefore take an empty buffer to mean that no item is wanted.
        if (written++ > 0)
            fast_strcat_d_string(query->negative_terms, ",");
        fast_strcat_d_string(query->negative_terms, get_buff_d_string(term));
    }
    free_d_string(term), free_d_string(a), free_d_string(b);
}

int set_bsearch_dump_bool_qvi_query(qvi_query *query, const char *field, const char *value, const char *dump_file)
{
    if (query == nullptr || field == nullptr || value == nullptr || dump_file == nullptr)
        return 0;
    // The three texts are later placed between double quotes, so they are checked before any of
    // them is stored. A refused call keeps the earlier dump request.
    if (!safe_value(field) || !safe_value(value) || !safe_value(dump_file))
        return refuse("a dump request");
    sprintf_d_string(query->dump_request, "%s:%s", field, value);
    strcpy_d_string(query->dump_file, dump_file);
    query->dump = 1;
    return 1;
}

// Appends the request line to out without clearing it first. Every item brings its own trailing
// blank, and the only line end is the one after ENDRQ, which is why the setters refuse line ends.
// A query just cleared gives: FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=30000000 SORT=0 ENDRQ.
void to_string_qvi_query(d_string *out, const qvi_query *query)
{
    if (out == nullptr || query == nullptr)
        return;
    append_sprintf_d_string(out, "%s FROM=%d TO=%d ", query->kind == 1 ? "BSEARCH" : "FSEARCH", query->from,
                            query->to);
    if (query->kind == 1 && query->dump == 1)
        append_sprintf_d_string(out, "DUMP=\"%s\" DUMPFILE=\"%s\" ", get_buff_d_string(query->dump_request),
                                get_buff_d_string(query->dump_file));
    append_sprintf_d_string(out, "FROMDATE=%d TODATE=%d SORT=%d ", query->from_date, query->to_date, query->sort);
    if (last_c_d_string(query->ranking_field) > 0)
        append_sprintf_d_string(out, "STFD=%s ", get_buff_d_string(query->ranking_field));
    if (query->norm_bool_length > 0)
        append_sprintf_d_string(out, "%s ", get_buff_d_string(query->norm_bool));
    if (query->max_boolean > 0)
        append_sprintf_d_string(out, "%sMAXBLN=%u ", get_buff_d_string(query->boolean_return), query->max_boolean);
    if (last_c_d_string(query->negative_terms) > 0)
        append_sprintf_d_string(out, "NBTERM=%s ", get_buff_d_string(query->negative_terms));
    // These terms already carry their own BTERM= and NBTERM= keys, so they are copied as they are.
    // In an FSEARCH query they are ignored, since each typed part there has its own BTERM= list.
    if (query->kind == 1 && last_c_d_string(query->boolean_terms) > 0)
        append_sprintf_d_string(out, "%s ", get_buff_d_string(query->boolean_terms));
    fast_strcat_d_string(out, get_buff_d_string(query->query));
    fast_strcat_d_string(out, "ENDRQ\n");
}

// ---------------------------------------------------------------- result

qvi_query_result *init_qvi_query_result()
{
    auto *result = new (std::nothrow) qvi_query_result{};
    if (result == nullptr)
        return nullptr;
    result->results = init_d_strings(1024);
    result->exception = init_d_string(32);
    result->alert_names = init_d_strings(64);
    result->alert_texts = init_d_strings(256);
    if (result->results == nullptr || result->exception == nullptr || result->alert_names == nullptr ||
        result->alert_texts == nullptr) {
        rm_qvi_query_result(result);
        return nullptr;
    }
    return result;
}

void rm_qvi_query_result(qvi_query_result *result)
{
    if (result == nullptr)
        return;
    rm_d_strings(result->results, 0);
    free_d_string(result->exception);
    rm_d_strings(result->alert_names, 0);
    rm_d_strings(result->alert_texts, 0);
    delete result;
}

// The counts and the lists must be cleared together: the getters check an index against the
// counts, and new alerts are stored at nb_alerts.
void clear_qvi_query_result(qvi_query_result *result)
{
    if (result == nullptr)
        return;
    result->total = 0;
    result->total_variance = 0;
    result->nb_results = 0;
    result->nb_alerts = 0;
    clear_d_strings(result->results);
    clear_d_strings(result->alert_names);
    clear_d_strings(result->alert_texts);
    clear_d_string(result->exception);
}

uint32_t get_nb_results_qvi_query_result(const qvi_query_result *result)
{
    return result == nullptr ? 0 : result->nb_results;
}

int32_t get_total_nb_results_qvi_query_result(const qvi_query_result *result)
{
    return result == nullptr ? 0 : result->total;
}

int32_t get_total_nb_results_var_qvi_query_result(const qvi_query_result *result)
{
    if (result == nullptr || result->total <= 1000)
        return 0;
    // A margin worked out from the total alone, not from total_variance: nothing up to 1000, then
    // a tenth of the excess in whole numbers. A total of 2500 gives 150, and 1009 still gives 0.
    return (result->total - 1000) / 10;
}

void get_info_qvi_query_result(d_string *out, const qvi_query_result *result, uint32_t index)
{
    if (out == nullptr)
        return;
    // Emptied first, so an index out of range gives an empty text instead of the one from an
    // earlier call.
    clear_d_string(out);
    if (result != nullptr && index < result->nb_results)
        get_at_d_strings(out, result->results, index);
}

void get_exception_qvi_query_result(d_string *out, const qvi_query_result *result)
{
    if (out != nullptr && result != nullptr)
        strcpy_d_string(out, get_buff_d_string(result->exception));
}

int add_alert_qvi_query_result(const char *name, const char *text, qvi_query_result *result)
{
    if (result == nullptr || name == nullptr || text == nullptr)
        return 0;
    // Name and text share one index, and the count rises only when both were stored. After a
    // failure the next alert takes the same place, so a name never ends up with another alert's
    // text.
    if (set_at_d_strings(result->alert_names, result->nb_alerts, name) == 0 ||
        set_at_d_strings(result->alert_texts, result->nb_alerts, text) == 0)
        return 0;
    result->nb_alerts++;
    return 1;
}

// Gives the text of the first alert with exactly this name. If there is none it returns 0 and
// leaves out untouched, so the return value has to be checked before out is used.
int get_alert_qvi_query_result(d_string *out, const char *name, const qvi_query_result *result)
{
    if (out == nullptr || name == nullptr || result == nullptr)
        return 0;
    d_string *scratch = init_d_string(32);
    int found = 0;
    for (uint32_t i = 0; scratch != nullptr && i < result->nb_alerts && !found; i++) {
        get_at_d_strings(scratch, result->alert_names, i);
        if (strcmp(get_buff_d_string(scratch), name) == 0) {
            get_at_d_strings(out, result->alert_texts, i);
            found = 1;
        }
    }
    free_d_string(scratch);
    return found;
}

// Reads the "BOOLEAN" alert, whose lines have the form count,field:value, and stores the pairs of
// one field in the order they appear. Entries beyond the returned number may be left from earlier
// use of the outputs, which are not cleared here.
uint32_t get_ranked_bterms_qvi_query_result(d_strings *values_out, dl_tab *counts_out, const char *field,
                                            const qvi_query_result *result)
{
    if (values_out == nullptr || counts_out == nullptr || field == nullptr)
        return 0;
    d_string *text = init_d_string(256);
    if (text == nullptr || get_alert_qvi_query_result(text, "BOOLEAN", result) == 0) {
        free_d_string(text);
        return 0;
    }
    uint32_t stored = 0;
    size_t field_length = strlen(field);
    char *p = get_buff_d_string(text);
    while (*p != '\0') {
        char *end = strchr(p, '\n');
        // Both searches below are bounded by this length, so a line lacking a comma or colon
        // cannot match with characters of the next line.
        size_t n = end == nullptr ? strlen(p) : static_cast<size_t>(end - p);
        const char *comma = static_cast<const char *>(memchr(p, ',', n));
        // The colon is searched from the comma on. In "12,lang:en" the comma is at 2 and the colon
        // at 7, so the field is 7 - 2 - 1 = 4 characters long and matches "lang". The count is 12
        // and the value "en". Later colons belong to the value.
        const char *colon = comma == nullptr ? nullptr : static_cast<const char *>(memchr(comma, ':', n - (comma - p)));
        if (colon != nullptr && static_cast<size_t>(colon - comma - 1) == field_length &&
            memcmp(comma + 1, field, field_length) == 0) {
            int32_t count = static_cast<int32_t>(strtol(p, nullptr, 10));
            // Value i and count i are one pair, whatever the outputs held before.
            if (end != nullptr)
                *end = '\0';
            if (compact_set_at_d_strings(values_out, stored, colon + 1) != 0 &&
                set_at_dl_tab(counts_out, stored, count) != nullptr)
                stored++;
        }
        // The length was taken before the LF was overwritten with a terminator, so the step still
        // lands on the line's old end and the next line is found.
        p += n;
        if (end != nullptr)
            p++;
    }
    free_d_string(text);
    return stored;
}

// Applies the reply rules of a server to text already in memory. The text needs no terminating
// NUL, as length bounds every search. It returns 1 once "OK" is found and ignores what follows.
// Without it the results read so far remain and 0 is returned, but unlike query_qvi_handle it
// leaves exception empty.
int parse_reply_qvi_query_result(qvi_query_result *result, const char *text, uint64_t length)
{
    if (result == nullptr)
        return 0;
    clear_qvi_query_result(result);
    reply_state state;
    d_string *line = init_d_string(256);
    int ok = 0;
    uint64_t at = 0;
    while (state.ok() && line != nullptr && text != nullptr && at < length && !ok) {
        const void *lf = memchr(text + at, '\n', length - at);
        uint64_t end = lf == nullptr ? length : static_cast<uint64_t>(static_cast<const char *>(lf) - text);
        if (lf == nullptr)
            break;   // a line the reply never ended, as a read that failed
        // For "OK\r\n" the LF is at 3, so n starts at 3 and drops to 2 for the CR, leaving "OK" to
        // compare.
        uint64_t n = end - at;
        if (n > 0 && text[end - 1] == '\r')
            n--;
        // A NUL inside a line ends its text, as it would for a line read from the socket.
        ncpy_d_string(line, text + at, n);
        ok = reply_line(result, &state, get_buff_d_string(line));
        at = end + 1;
    }
    free_d_string(line);
    if (state.ok())
        close_block(result, &state);
    return ok;
}
