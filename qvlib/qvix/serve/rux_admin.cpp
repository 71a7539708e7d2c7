// rux_admin: the administration pages, their unload and load, and the thread that serves them.
#include "qvix/serve/rux_admin.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_router.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvix/serve/rux_server.h"
#include "qvskt/skt.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "qvthread/qvthread.h"
#include "qvuni/escape.h"

namespace {

// The admin thread looks at the stop flag between clients at least this often; a stop also
// shuts its listening socket, which wakes the wait at once.
constexpr uint32_t kAcceptWaitUs = 100000;

const char kTitle[] = "Corvane Indexer Administration";
const char kStatisticsTitle[] = "Corvane Indexer Administration:  Statistics";
const char kBodyRule[] = "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }";
// These rules replace kBodyRule on the statistics page, so the first entry repeats it. The text
// and background of "td.Graph span" share one colour: the single "." in each bar is invisible and
// only the padding set per row shows as its length.
const char *const kStatisticsRules[] = {
    "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }",
    "table { border-collapse: collapse }",
    "td, th { font-size: 8pt; border-style: solid; border-color: #999999; border-width: 1px; padding: 2px }",
    "td.Graph { width: 55px }",
    "td.Graph span { background-color: #48ad72; color: #48ad72 }",
    "div.GroupedLines { margin-bottom: 10pt }",
    "div.GroupedLines p { margin: 0 }",
};
const char kNotFound[] = "<p><b>Error:</b>  The requested URL was not found on this server.</p>\n";
const char kForbidden[] = "<p><b>Error:</b>  You have attempted to connect from an unauthorized IP address.</p>\n";
const char kShuttingDown[] = "<p><b>Info:</b>  Shutting down server now.</p>\n";
const char kUnloaded[] = "<p><b>Info:</b>  Unloaded index.</p>\n";
const char kNotUnloaded[] = "<p><b>Error:</b>  Could not unload index.</p>\n";
const char kAlreadyUnloaded[] = "<p><b>Error:</b>  Could not unload index.  It is already unloaded.</p>\n";
const char kLoaded[] = "<p><b>Info:</b>  Loaded index.</p>\n";
const char kAlreadyLoaded[] = "<p><b>Error:</b>  Could not load index.  It is already loaded.</p>\n";
const char kNotLoaded[] = "<p><b>Error:</b>  Could not load index.</p>\n";
// Each path here must match one that page_of_request_rux_admin searches for; a link changed on one
// side alone leads to the 404 page.
const char *const kLinks[] = {
    "<p><a href=\"/admin/Statistics\">Statistics</a></p>\n",
    "<p><a href=\"/admin/UnloadIndex\">Unload index</a></p>\n",
    "<p><a href=\"/admin/LoadIndex\">Load index</a></p>\n",
    "<p><a href=\"/admin/Shutdown\">Shutdown</a></p>\n",
};

int add(d_string *out, const char *text) { return fast_strcat_d_string(out, text); }

// Status line to heading.
int add_head(d_string *out, const char *status, bool statistics)
{
    // Headers must all be added before the "\n<html>" piece, because its leading line end is the
    // empty line that closes the head. No length is announced: the page ends when the connection
    // closes, as HTTP/1.0 allows. From the first failed append on, ok stays 0 and later appends
    // are skipped.
    int ok = add(out, status) && add(out, "Content-Type: text/html\n");
    if (statistics)
        ok = ok && add(out, "Refresh: 5; URL=/admin/Statistics\n");
    ok = ok && add(out, "\n<html>\n<head>\n\n<title>") && add(out, statistics ? kStatisticsTitle : kTitle) &&
         add(out, "</title>\n\n<style type=\"text/css\"><!--\n");
    if (statistics) {
        for (const char *rule : kStatisticsRules)
            ok = ok && add(out, rule) && add(out, "\n");
    } else {
        ok = ok && add(out, kBodyRule);
    }
    return ok && add(out, "--></style>\n\n</head>\n<body>\n\n<h1>") && add(out, statistics ? kStatisticsTitle : kTitle) &&
           add(out, "</h1>\n\n");
}

int add_tail(d_string *out, bool statistics)
{
    return (statistics || add(out, "\n")) && add(out, "</body>\n</html>\n");
}

int add_menu(d_string *out)
{
    int ok = add(out, "<ul>\n\n");
    for (const char *link : kLinks)
        ok = ok && add(out, "<li>\n") && add(out, link) && add(out, "</li>\n\n");
    return ok && add(out, "</ul>\n");
}

// The loader's shared word table let go: the loader holds none afterwards; a mapped one's
// pool is cleared with it.
void release_shared_table(rux_server *server)
{
    // Works for both kinds of table. One read into memory is only removed; a mapped one, marked by
    // serialized_alph, also gives back its pool. The null tests let the unload and the failed load
    // call it whatever state the loader is in.
    rux_loader *loader = server->loader;
    if (loader == nullptr || loader->alph == nullptr)
        return;
    // The table is removed while its pool is still intact, since a mapped table's header lies in
    // that pool; clearing first would leave this call working on released memory.
    rm_rux_alph(loader->alph, 0);
    loader->alph = nullptr;
    if (loader->serialized_alph != 0 && server->alph_pool != nullptr)
        clear_plmr(server->alph_pool);
}

// The index's records and tables live in the record pool when it was loaded from it (and
// always at memory-map level 2): nothing of them is used once the index is released.
void release_record_pool(rux_server *server, bool from_pool)
{
    // Two independent grounds for clearing: the index said it came from this pool, or the loader's
    // level implies it. With neither, the pool is left as it is.
    if (server->record_pool != nullptr &&
        (from_pool || (server->loader != nullptr && server->loader->mmap_level >= 2)))
        clear_plmr(server->record_pool);
}

// A router made from the index shares its word table (whose mapped header is in the word
// table pool), field mapping and tokenizer: it goes before they do.
void drop_router(rux_server *server)
{
    // A router that was not made from the index has its own life and stays in place across an
    // unload and a load.
    if (server->router_from_index == 0)
        return;
    rm_rux_router(server->router, 0);
    server->router = nullptr;
}

int take_write_lock(rux_server *server)
{
    // A zero setting selects the default of 10000 ms. A result of 0 means the lock was not
    // obtained, so the callers must return without unlocking.
    return lock_writer_with_timeout_qvrwlock(server->index_lock, server->admin_lock_timeout != 0
                                                                     ? server->admin_lock_timeout
                                                                     : RUX_ADMIN_LOCK_TIMEOUT);
}

int admitted_by_list(const rux_server *server, int family, const unsigned char *address)
{
    // Without a list this test admits everyone, and the decision rests on the peer access check
    // made beside it in admin_main.
    if (server->allow_list_size <= 0 || server->allow_list == nullptr)
        return 1;
    // The four address bytes are copied as they stand, with no reordering, so the list entries
    // must be kept in that same byte order. Peers of another family leave this at 0 and can match
    // only through an entry of 0.
    int32_t peer = 0;
    if (family == SKT_FAMILY_IPV4)
        std::memcpy(&peer, address, sizeof peer);
    // An entry of 0 admits a peer of any family; any other entry admits exactly one IPv4 address.
    for (int32_t i = 0; i < server->allow_list_size; i++)
        if (server->allow_list[i] == 0 || (family == SKT_FAMILY_IPV4 && server->allow_list[i] == peer))
            return 1;
    return 0;
}

// All of the page within one budget: a client that does not read cannot hold the thread.
void write_page(int socket, const d_string *page)
{
    // Passed by address to every wait, so the waits draw on one allowance instead of each getting
    // a fresh five seconds.
    uint32_t budget = RUX_ADMIN_WRITE_TIMEOUT;
    const char *bytes = get_buff_d_string(page);
    const size_t n = last_c_d_string(page);
    size_t done = 0;
    while (done < n) {
        // MSG_DONTWAIT keeps a full socket buffer from blocking the thread, and MSG_NOSIGNAL turns
        // a connection closed by the peer into an error return; without it SIGPIPE could end the
        // whole process. A partial send only advances done, and the next turn sends the rest.
        const ssize_t sent = send(socket, bytes + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0)
            done += static_cast<size_t>(sent);
        else if (sent < 0 && errno == EINTR)
            continue;
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && skt_wait(socket, POLLOUT, &budget) == 1)
            continue;
        else
            return;
    }
}

int listening(int socket)
{
    // Asks the kernel instead of trusting the descriptor number: once the socket has been shut,
    // accepting fails immediately, and admin_main would spin on it without this test in its loop
    // condition.
    int on = 0;
    socklen_t n = sizeof(on);
    return socket >= 0 && getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &on, &n) == 0 && on != 0;
}

void *admin_main(void *arg)
{
    auto *server = static_cast<rux_server *>(arg);
    // Clients are served one after another on this thread, so a slow one delays the next by at
    // most the bounds on reading and writing plus the wait for the index lock.
    while (!is_stopping_rux_server(server) && listening(server->admin_socket)) {
        int family = SKT_FAMILY_OTHER;
        unsigned char address[16] = {};
        const int socket = skt_accept_client_with_timeout(server->admin_socket, kAcceptWaitUs, &family, address, nullptr);
        // A timeout and a failed accept are treated alike: both go back to the loop condition,
        // where a stop is noticed.
        if (socket < 0)
            continue;
        // Both checks must agree. The result is passed on instead of closing here, so that a
        // refused peer still receives the 403 page.
        const int admitted = is_allowed_rux_peer_access(server->admin_access, family, address) &&
                             admitted_by_list(server, family, address);
        serve_connection_rux_admin(server, socket, admitted);
    }
    return nullptr;
}

}  // namespace

int32_t page_of_request_rux_admin(const char *request_line)
{
    const char *line = request_line != nullptr ? request_line : "";
    // The " HTTP" after each path makes the match exact at its end: "GET /admin/Statistics
    // HTTP/1.0" is found, while "GET /admin/Statistics?x HTTP/1.0" falls through to the 404 page.
    // Only the menu accepts a trailing slash.
    if (std::strstr(line, "GET /admin HTTP") != nullptr || std::strstr(line, "GET /admin/ HTTP") != nullptr)
        return RUX_ADMIN_MENU;
    if (std::strstr(line, "GET /admin/UnloadIndex HTTP") != nullptr)
        return RUX_ADMIN_UNLOAD;
    if (std::strstr(line, "GET /admin/LoadIndex HTTP") != nullptr)
        return RUX_ADMIN_LOAD;
    if (std::strstr(line, "GET /admin/Statistics HTTP") != nullptr)
        return RUX_ADMIN_STATISTICS;
    if (std::strstr(line, "GET /admin/Shutdown HTTP") != nullptr)
        return RUX_ADMIN_SHUTDOWN;
    return RUX_ADMIN_NOT_FOUND;
}

int64_t bar_width_rux_admin(int32_t count, int32_t min, int32_t max)
{
    // 50 x a count past about 43 million does not fit in 32 bits.
    const int64_t span = static_cast<int64_t>(max) - static_cast<int64_t>(min);
    // Equal counts give no span, and the early return avoids a division by zero.
    if (span <= 0)
        return 0;
    // With min 2 and max 12, a count of 7 gives 50 * 5 / 10 = 25 pixels; min itself gives 0 and
    // max gives 50, which fits the 55 pixel column. The division truncates.
    return 50 * (static_cast<int64_t>(count) - static_cast<int64_t>(min)) / span;
}

int statistics_content_rux_admin(d_string *out, rux_server_statistics *ring)
{
    // Allocated before the lock is taken, so this failure can return without anything to unlock.
    d_string *escaped = init_d_string(100);
    if (escaped == nullptr)
        return 0;
    int ok = 1;
    lock_qvnlock(ring->lock);
    // Entries are walked oldest first. Before the ring wraps they are slots 0 to next - 1.
    // Afterwards the oldest is the one about to be overwritten: with size 4 and next 1 the order
    // is 1, 2, 3, 0.
    const int32_t first = ring->wrapped != 0 ? ring->next : 0;
    const int32_t n = ring->wrapped != 0 ? ring->size : ring->next;
    int64_t sum = 0;
    int32_t min = 0;
    int32_t max = 0;
    for (int32_t k = 0; k < n; k++) {
        const int32_t count = ring->nb_docs[(first + k) % ring->size];
        sum += count;
        // The first entry seeds both bounds; starting from the initial 0 would stretch the scale
        // whenever all counts are larger.
        min = k == 0 || count < min ? count : min;
        max = k == 0 || count > max ? count : max;
    }
    ok = add(out, "<div class=\"GroupedLines\">\n");
    if (n == 0) {
        ok = ok && add(out, "<p>Average number of matches:  0</p>\n");
    } else {
        // Adding one half before the cast rounds to the nearest whole: counts 2 and 3 average 2.5
        // and print as 3, counts 1, 1 and 2 print as 1. The branch above keeps n from being 0
        // here.
        const float average = static_cast<float>(sum) / static_cast<float>(n);
        ok = ok && append_sprintf_d_string(out, "<p>Average number of matches:  %d</p>\n",
                                           static_cast<int>(average + 0.5f)) != 0;
    }
    ok = ok && add(out, "</div>\n\n");
    if (n > 0) {
        // Equal counts draw bars of width 0 (no span to divide by).
        ok = ok && add(out, "<h2>Recent Queries</h2>\n\n<table>\n\n<tr>\n<th>Time</th><th>Query</th>"
                            "<th colspan=\"2\">Number of<br>matches</th></tr>\n\n");
        // A failed append ends the loop but not the function, which must still reach the unlock
        // and the free below.
        for (int32_t k = 0; ok && k < n; k++) {
            const int32_t slot = (first + k) % ring->size;
            const time_t when = ring->times[slot];
            // The time is shown in the server's local zone. If it cannot be converted, the stamp
            // stays empty and the row is still written.
            tm local{};
            char stamp[64] = "";
            if (localtime_r(&when, &local) != nullptr)
                strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
            // Request text comes from clients, so it is escaped before it enters the page;
            // otherwise a "<" in a query would be read as markup.
            const char *request = get_at_dd_string(ring->requests, static_cast<uint32_t>(slot));
            ok = add(out, "<tr>\n<td>") && add(out, stamp) && add(out, "</td>\n<td>") &&
                 add_sgml_escaping(request != nullptr ? request : "", escaped) != nullptr &&
                 add(out, get_buff_d_string(escaped)) &&
                 append_sprintf_d_string(out, "</td>\n<td>%d</td>\n", ring->nb_docs[slot]) != 0 &&
                 append_sprintf_d_string(out, "<td class=\"Graph\"><span style=\"padding-right: %lld",
                                         static_cast<long long>(bar_width_rux_admin(ring->nb_docs[slot], min, max))) != 0 &&
                 add(out, "px\">.</span></td>\n</tr>\n\n");
        }
        ok = ok && add(out, "</table>\n\n");
    }
    unlock_qvnlock(ring->lock);
    free_d_string(escaped);
    return ok;
}

int unload_index_rux_admin(rux_server *server, d_string *out)
{
    // Getting the write lock means no worker is in the middle of a reply that uses the index. The
    // loaded lock is taken second here and in the load; reversing the order in one of them could
    // deadlock.
    if (take_write_lock(server) == 0)
        return add(out, kNotUnloaded);
    lock_qvnlock(server->loaded_lock);
    const char *content = kAlreadyUnloaded;
    if (server->index_loaded != 0) {
        rux *index = server->index;
        // The hook runs while the index is still whole and before the router is dropped, with both
        // locks held.
        if (index != nullptr && server->before_unload != nullptr)
            server->before_unload(server->index_hooks_data, index);
        // Worked out now because it reads the index, which no longer exists when the pool is
        // released.
        const bool from_pool = index != nullptr && index->pool != nullptr && index->pool == server->record_pool;
        // Users go before what they use: first the router, then the index, then the shared word
        // table, and last the record memory that held the index's data.
        drop_router(server);
        server->index = nullptr;
        rm_rux(index, 0);
        release_shared_table(server);
        release_record_pool(server, from_pool);
        server->index_loaded = 0;
        // The flag is changed and announced under the loaded lock, so a thread waiting on that
        // lock cannot miss the change.
        notify_all_qvnlock(server->loaded_lock);
        content = kUnloaded;
    }
    unlock_qvnlock(server->loaded_lock);
    unlock_writer_qvrwlock(server->index_lock);
    // The page is extended after both locks are released. The return value tells only whether the
    // text was appended; an unload that was not done still returns 1 with its error text.
    return add(out, content);
}

int load_index_rux_admin(rux_server *server, d_string *out)
{
    if (take_write_lock(server) == 0)
        return add(out, kNotLoaded);
    lock_qvnlock(server->loaded_lock);
    const char *content = kAlreadyLoaded;
    if (server->index_loaded == 0) {
        // Assume failure until an index is in place; each way of failing below then needs no text
        // of its own.
        content = kNotLoaded;
        rux_loader *loader = server->loader;
        rux *index = nullptr;
        // The unload released the loader's shared word table: a mapped one is mapped again,
        // a read one (-alph) read again, before the index is loaded.
        const bool mapped = loader != nullptr && loader->serialized_alph != 0 && loader->alph_path != nullptr &&
                            last_c_d_string(loader->alph_path) != 0;
        const bool read = loader != nullptr && loader->serialized_alph == 0 && loader->alph_path != nullptr &&
                          last_c_d_string(loader->alph_path) != 0;
        // A table still held by the loader is kept and not read twice.
        if (read && loader->alph == nullptr)
            loader->alph = load_rux_alph(get_buff_d_string(loader->alph_path));
        // A loader with no table path passes with nothing to prepare. A path to be read needs its
        // table in memory, and a path to be mapped must map successfully. Without a loader the
        // result is false and no load is tried.
        const bool table_ready =
            loader != nullptr && (!read || loader->alph != nullptr) &&
            (!mapped || set_salph_rux_loader(loader, get_buff_d_string(loader->alph_path), server->alph_pool) == 1);
        if (table_ready)
            index = load_from_loader_rux(loader, server->record_pool, server->alph_pool);
        // The hook can refuse the new index by returning 0. It is then removed here and handled
        // below exactly like a load that failed.
        if (index != nullptr && server->after_load != nullptr && server->after_load(server->index_hooks_data, index) == 0) {
            rm_rux(index, 0);
            index = nullptr;
        }
        if (index != nullptr) {
            // The index gets the server's mapping before it is published and before a router is
            // made from it, so neither is seen without it.
            index->mapping = server->mapping;
            server->index = index;
            if (server->router_from_index != 0)
                server->router = get_router_rux(index);
            server->index_loaded = 1;
            notify_all_qvnlock(server->loaded_lock);
            content = kLoaded;
        } else if (loader != nullptr) {
            // Brings the loader back to its unloaded state, so a later load request starts from
            // the same point as the first.
            release_shared_table(server);
            // Nothing loaded is kept: whatever a failed load left in the record pool goes.
            release_record_pool(server, true);
        }
    }
    unlock_qvnlock(server->loaded_lock);
    unlock_writer_qvrwlock(server->index_lock);
    return add(out, content);
}

int answer_rux_admin(d_string *page, rux_server *server, const char *request_line, int admitted)
{
    clear_d_string(page);
    // A peer that is not admitted gets the 403 page whatever its line says, because the line is
    // not even examined.
    const int32_t which = admitted ? page_of_request_rux_admin(request_line) : RUX_ADMIN_FORBIDDEN;
    const bool statistics = which == RUX_ADMIN_STATISTICS;
    const char *status = which == RUX_ADMIN_NOT_FOUND   ? "HTTP/1.0 404 Not Found\n"
                         : which == RUX_ADMIN_FORBIDDEN ? "HTTP/1.0 403 Forbidden\n"
                                                        : "HTTP/1.0 200 OK\n";
    // The heading comes first, and each action below runs only if ok still holds: when memory runs
    // out here, the index is neither unloaded nor loaded. An unload or load that fails is still
    // answered with status 200 and an error text.
    int ok = add_head(page, status, statistics);
    switch (which) {
    case RUX_ADMIN_MENU: ok = ok && add_menu(page); break;
    case RUX_ADMIN_UNLOAD: ok = ok && unload_index_rux_admin(server, page); break;
    case RUX_ADMIN_LOAD: ok = ok && load_index_rux_admin(server, page); break;
    case RUX_ADMIN_STATISTICS:
        ok = ok && (server->statistics != nullptr ? statistics_content_rux_admin(page, server->statistics)
                                                  : add(page, "<div class=\"GroupedLines\">\n<p>Average number of "
                                                              "matches:  0</p>\n</div>\n\n"));
        break;
    // Only the text is produced here. The stop itself is made by serve_connection_rux_admin, after
    // the page has been sent.
    case RUX_ADMIN_SHUTDOWN: ok = ok && add(page, kShuttingDown); break;
    case RUX_ADMIN_NOT_FOUND: ok = ok && add(page, kNotFound); break;
    default: ok = ok && add(page, kForbidden); break;
    }
    return ok && add_tail(page, statistics);
}

int read_request_rux_admin(d_string *line, int socket, uint32_t timeout)
{
    clear_d_string(line);
    uint32_t budget = timeout;
    uint32_t head = 0;
    uint32_t length = 0;   // of the line being read
    bool first = true;
    for (;;) {
        char c = 0;
        // Reading single bytes makes it simple to stop exactly at the empty line. The socket must
        // be non-blocking: the budget is applied only when a read reports that nothing is there
        // yet.
        const int64_t got = skt_read_some(socket, &c, 1);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (skt_wait(socket, POLLIN, &budget) != 1)
                return 0;
            continue;
        }
        if (got < 0)
            return 0;
        // The end of the data ends the line (and the head).
        if (got == 0)
            return first && length == 0 ? 0 : 1;
        // Counts every byte, carriage returns and line ends included, so a flood of short header
        // lines is bounded as well as one long line.
        if (++head > RUX_ADMIN_MAX_HEAD)
            return -1;
        if (c == '\r')
            continue;
        if (c == '\n') {
            // An empty first line counts as the request line, so the head then goes on to the next
            // empty line and the stored line is empty.
            if (!first && length == 0)
                return 1;   // the empty line after the headers
            first = false;
            length = 0;
            continue;
        }
        // Exactly 8192 bytes are accepted and the next one ends the reading. Header lines are
        // measured too, although only the first line is stored.
        if (++length > RUX_ADMIN_MAX_LINE)
            return -1;
        if (first && d_string_add_char(line, c) == 0)
            return 0;
    }
}

void serve_connection_rux_admin(rux_server *server, int socket, int admitted)
{
    // Every read waits within the budget: the socket never blocks the thread.
    skt_set_nonblocking(socket, 1);
    d_string *line = init_d_string(200);
    d_string *page = init_d_string(2000);
    bool shutdown = false;
    if (!admitted) {
        // Refused before anything is read: a peer not admitted cannot hold the thread for a
        // head's whole budget. What it sent is drained briefly after the page goes out.
        if (line != nullptr && page != nullptr && answer_rux_admin(page, server, "", 0))
            write_page(socket, page);
        // Ends the sending side first, so the client sees the end of the page while its own bytes
        // are still being drained.
        skt_shutdown(socket, SHUT_WR);
        if (line != nullptr)
            read_request_rux_admin(line, socket, RUX_ADMIN_REFUSED_DRAIN);
        skt_close(socket);
        free_d_string(line);
        free_d_string(page);
        return;
    }
    // With either buffer missing, nothing is read and the connection is closed without an answer,
    // as when the peer sent no request in time.
    const int read = line != nullptr && page != nullptr ? read_request_rux_admin(line, socket, server->admin_timeout != 0 ? server->admin_timeout : RUX_ADMIN_READ_TIMEOUT) : 0;
    if (read != 0) {
        // A head past the bounds asks for no page of ours.
        const char *asked = read == 1 ? get_buff_d_string(line) : "";
        // Decided from the same line that selects the page, so the stop follows exactly when the
        // shutdown page was chosen.
        shutdown = admitted && read == 1 && page_of_request_rux_admin(asked) == RUX_ADMIN_SHUTDOWN;
        if (answer_rux_admin(page, server, asked, admitted))
            write_page(socket, page);
    }
    skt_shutdown(socket, SHUT_WR);
    skt_close(socket);
    free_d_string(line);
    free_d_string(page);
    // Done last, with the page sent and the socket and buffers released. The thread then returns
    // to its loop, sees the stop and ends; it cannot join itself, so the joining is left to the
    // server's loop.
    if (shutdown) {
        // The program ends once the server's loop has joined the workers and this thread.
        server->shutdown_asked.store(1);
        stop_rux_server(server);
    }
}

int start_rux_admin(rux_server *server, const char *bind_address, int32_t port, const char *allow, int *no_socket)
{
    if (no_socket != nullptr)
        *no_socket = 0;
    // A second start while the thread exists changes nothing: its address, port and allow list are
    // ignored.
    if (server->admin_thread != nullptr)
        return 1;
    free_rux_peer_access(server->admin_access);
    server->admin_access = init_rux_peer_access(allow);
    if (server->admin_access == nullptr)
        return 0;
    const int socket = listen_rux_peer_access(bind_address, port);
    if (socket < 0) {
        if (no_socket != nullptr)
            *no_socket = 1;
        return 0;
    }
    // Stored before the thread is created, because admin_main reads it in its first loop test and
    // would end at once on a value below 0.
    server->admin_socket = socket;
    server->admin_thread = create_joinable_qvthread(admin_main, server);
    if (server->admin_thread == nullptr) {
        skt_close(socket);
        server->admin_socket = -1;
        return 0;
    }
    return 1;
}

void join_rux_admin(rux_server *server)
{
    if (server->admin_thread != nullptr) {
        // The loop in admin_main ends only on a stop or a socket that no longer listens, so
        // calling this earlier would wait without end. It must not be called from the admin thread
        // itself.
        join_qvthread(server->admin_thread);
        free_qvthread(server->admin_thread);
        server->admin_thread = nullptr;
    }
    if (server->stop_lock != nullptr)
        lock_qvlock(server->stop_lock);
    // The descriptor is taken out under stop_lock and closed afterwards. Code holding that lock
    // therefore finds either an open socket or -1, never a number that was closed and may already
    // belong to another connection.
    const int socket = server->admin_socket;
    server->admin_socket = -1;
    if (server->stop_lock != nullptr)
        unlock_qvlock(server->stop_lock);
    if (socket >= 0)
        skt_close(socket);
}
