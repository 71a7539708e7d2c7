/*
 * Renders a query's named parameters as one request line and runs that line inside the process on
 * an index the query keeps loaded between searches. A search passes the prefix check, then the
 * rendering, then reuse_kept, which decides under the index's read lock whether the loaded index
 * still matches the disk; the protocol parser and the query run follow, and the outcome is written
 * into the caller's result. init_rux_api must have succeeded before a search, while rendering
 * needs it just for "fsearch" strings. One mutex covers the pointer to the shared objects, not
 * their use, so they may be freed only while no search runs.
 */
#include "qvix/client/ruxquery.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <algorithm>
#include <new>
#include <string_view>

#include "qvix/client/rux_handler.h"
#include "qvix/client/ruxresult.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_router.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_squery.h"
#include "qvix/qlang/query_syntax_conversion.h"
#include "qvix/query/rux_result.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/file_rwlock.h"

namespace {

// ---------------------------------------------------------------- shared objects
// Made under the lock by the first init_rux_api and read by every search afterwards; the
// parsers and the protocol are read-only once made.
struct rux_api {
    // Needed only to render "fsearch" query strings.
    squery_parser *squery;
    rux_protocol_o *protocol;
    rux_server *server;
};

std::mutex api_mutex;
// Null until an init_rux_api succeeds, and again after free_rux_api; read and written under
// api_mutex.
rux_api *api = nullptr;

// Takes a partly built object too, as init_rux_api hands one over when a step failed. The server
// goes before the protocol it was given.
void free_api(rux_api *shared)
{
    if (shared == nullptr)
        return;
    if (shared->server != nullptr)
        rm_rux_server(shared->server, 0);
    rmProtocolO_rux_protocol(shared->protocol, 0);
    free_squery_parser(shared->squery);
    delete shared;
}

// The lock covers the reading of the pointer alone; the caller goes on using the objects after it
// is released.
rux_api *shared_api()
{
    std::lock_guard<std::mutex> hold(api_mutex);
    return api;
}

// Raised errors of a rendering or a search fail that call alone; the process-wide handler,
// which may end the process, never sees them.
struct error_trap {
    qv_error_trap trap{};
    error_trap() { set_qv_error_trap(&trap); }
    ~error_trap() { unset_qv_error_trap(&trap); }
    // The address of trap is registered while the object lives, so a copy would unregister a trap
    // that was never set.
    error_trap(const error_trap &) = delete;
    error_trap &operator=(const error_trap &) = delete;
    // Counts from the trap's own start, so it tells of errors raised in the enclosing scope and
    // not of earlier ones.
    bool raised() const { return trap.nb_errors > 0; }
};

// ---------------------------------------------------------------- parameters
int find(const ruxquery *query, const char *name)
{
    // The first match wins. put appends a name only when this finds none, so "Label" and "label"
    // share one entry.
    for (uint32_t i = 0; i < query->nb_params; i++)
        if (strcasecmp(query->names[i].c_str(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

bool one_line(const char *text)
{
    return std::strpbrk(text, "\r\n") == nullptr;
}

// Common body of set_param_ruxquery (replace true) and add_param_ruxquery (replace false); the two
// differ only for a name that is already there.
int put(ruxquery *query, const char *name, const char *value, bool replace)
{
    if (query == nullptr || name == nullptr || value == nullptr || !one_line(name) || !one_line(value))
        return 0;
    try {
        const int at = find(query, name);
        if (at < 0) {
            // values grows first, names second and the count last, so a throw at either leaves
            // nb_params at the old number. With 3 parameters and names failing to grow, values
            // holds 4 entries and the handler below cuts it back to 3.
            query->values.push_back({value});
            query->names.emplace_back(name);
            query->nb_params++;
        } else if (replace) {
            std::vector<std::string> &kept = query->values[static_cast<size_t>(at)];
            // The new string is built before kept is touched: running out of memory leaves the old
            // values, and value may even point into the text being replaced.
            kept.assign(1, value);
        } else {
            query->values[static_cast<size_t>(at)].emplace_back(value);
        }
    } catch (const std::bad_alloc &) {
        // Either vector is at most one entry too long here, so these only shrink or do nothing and
        // need no memory.
        query->values.resize(query->nb_params);
        query->names.resize(query->nb_params);
        return 0;
    }
    return 1;
}

// Decimal, as strtol reads it, held to 32 bits; anything else reads 0.
int32_t number_of(const char *text)
{
    errno = 0;
    char *end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    // No digits were read. Trailing text is no such case: "12abc" gives 12.
    if (end == text)
        return 0;
    // strtoll itself stops at the limits of long long, so a number of any length ends up here:
    // "99999999999" gives 2147483647.
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

// The simple query text as a BSEARCH expression, its terms restricted to field when one is
// given. False when it does not parse.
bool squery_to_bsearch(ruxquery *query, const char *text, const char *field, squery_parser *parser)
{
    clear_parsed_squery(query->squery);
    // parser is null while the API is not started, so an "fsearch" string then fails to render,
    // whereas a plain expression still does.
    if (parser == nullptr || parse_squery(text, query->squery, parser, query->squery_engine) == 0)
        return false;
    parsed_bsearch *tree = convert_squery_to_bsearch(query->squery, query->bsearch_pool);
    if (tree == nullptr)
        return false;
    // Set on the tree before it is turned into text, so that the restriction is part of the
    // expression in scratch.
    if (field != nullptr)
        set_field_for_all_terms_in_parsed_bsearch(tree, field);
    to_string_parsed_bsearch(tree, query->scratch);
    // The tree came from the query's pool and goes back as soon as its text is in scratch; the
    // caller needs only the text.
    release_parsed_bsearch_recursively_parsed_bsearch_engine(query->bsearch_pool, tree);
    return true;
}

// Fills the query's client object from the parameters and writes it out as the request line: 0, or
// -1 at the first value refused. On -1 text may hold anything, and to_string_ruxquery empties it.
int render(d_string *text, ruxquery *query, squery_parser *parser)
{
    rux_client_query *client = query->client;
    // The client object is reused by each rendering; without this, a setting whose parameter has
    // since been dropped would stay in the line.
    clear_query_rux_client_query(client);
    const char *sort = get_param_ruxquery(query, "sortexpr");
    if (sort != nullptr) {
        if (set_sortexpr_rux_client_query(client, sort) == 0)
            return -1;
        // Sorting by expression, which has a meaning only with the expression just set.
        set_ranking_rux_client_query(client, 27);
    }
    const char *prefix = get_param_ruxquery(query, "index.prefix");
    if (prefix != nullptr && set_index_prefix_rux_client_query(client, prefix) == 0)
        return -1;
    const char *from = get_param_ruxquery(query, "range.from"), *to = get_param_ruxquery(query, "range.to");
    // One bound is enough, the other takes its default: "range.from" 10 alone gives 10 to
    // 100000000, "range.to" 50 alone gives 0 to 50. Without either, no range is set at all.
    if (from != nullptr || to != nullptr)
        set_range_rux_client_query(client, from != nullptr ? number_of(from) : 0,
                                   to != nullptr ? number_of(to) : 100000000);
    const char *date_from = get_param_ruxquery(query, "date.from"), *date_to = get_param_ruxquery(query, "date.to");
    // Filled in the same way as the range: "date.from" alone leaves the upper end at 99999999,
    // "date.to" alone starts at 0.
    if (date_from != nullptr || date_to != nullptr)
        set_date_range_rux_client_query(client, date_from != nullptr ? number_of(date_from) : 0,
                                        date_to != nullptr ? number_of(date_to) : 99999999);
    const char *string = get_param_ruxquery(query, "query.string");
    // A missing query string is no failure at this point; the rest of the line is still rendered.
    if (string != nullptr) {
        const char *type = get_param_ruxquery(query, "query.type");
        const char *expression = string;
        // Any other type, or none, takes the string as a ready expression, and "query.field" then
        // has no effect.
        if (type != nullptr && strcasecmp(type, "fsearch") == 0) {
            if (!squery_to_bsearch(query, string, get_param_ruxquery(query, "query.field"), parser))
                return -1;
            // Points into scratch, which must not change before the client query has been given
            // the expression.
            expression = query->scratch.c_str();
        }
        if (set_bsearch_rux_client_query(client, expression) == 0)
            return -1;
    }
    // Looked up with find because this parameter uses all its values; get_param_ruxquery gives
    // just the first.
    const int label = find(query, "label");
    if (label >= 0) {
        const std::vector<std::string> &fields = query->values[static_cast<size_t>(label)];
        // Borrowed pointers into the parameter's strings, good for the call below since nothing
        // changes the parameters in between.
        std::vector<const char *> names;
        names.reserve(fields.size());
        for (const std::string &f : fields)
            names.push_back(f.c_str());
        if (set_boolean_return_rux_client_query(client, names.data(), static_cast<uint32_t>(names.size()),
                                                RUXQUERY_MAX_LABELS) == 0)
            return -1;
    }
    // Turns the client query's 1 for success into this file's 0.
    return to_string_rux_client_query(text, client) == 1 ? 0 : -1;
}

// ---------------------------------------------------------------- the kept index
// How long a search waits for the index's read lock, as on-demand loading does by default.
constexpr int32_t kLockWaitMs = 30000;

// The index at path lives in dir, its files named base (its last component and a dot)
// followed by an extension.
void place_of(const std::string &path, std::string *dir, std::string *base)
{
    // "a/b/idx" gives "a/b" and "idx."; "idx" gives "." and "idx."; "/idx" gives "/" and "idx.",
    // the root's slash being kept.
    const size_t slash = path.rfind('/');
    dir->assign(slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash));
    base->assign((slash == std::string::npos ? path : path.substr(slash + 1)) + ".");
}

// Calls on_file(name, its status) for every file of the index in listing but the lock file
// and lock directory, which change without the index changing; stops at the first false.
// False when a call returned false.
template <typename F> bool each_file(DIR *listing, const std::string &base, F on_file)
{
    const std::string_view prefix(base);
    for (const dirent *entry; (entry = readdir(listing)) != nullptr;) {
        const std::string_view name(entry->d_name);
        // The prefix ends in a dot, so for "idx." the files of a neighbour "idx2" do not match.
        if (name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view extension = name.substr(prefix.size());
        if (extension == "lock" || extension == "lockdir")
            continue;
        struct stat st {};
        // A file that vanished after it was listed counts as not there; files_unchanged then meets
        // one file too few and reports a change.
        if (fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!on_file(name, st))
            return false;
    }
    return true;
}

// Used both to record a file and to compare it, so the two sides convert the status fields alike.
ruxquery_file stamp_of(std::string_view name, const struct stat &st)
{
    return {std::string(name),
            static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec),
            static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec),
            static_cast<uint32_t>(st.st_mode)};
}

bool same_stamp(const ruxquery_file &kept, const struct stat &st)
{
    const ruxquery_file now = stamp_of({}, st);   // an empty name: nothing allocated
    // The inode shows a file replaced by another of the same name, size and times; the change time
    // shows a write after which the modification time was set back.
    return kept.inode == now.inode && kept.size == now.size && kept.mtime_s == now.mtime_s &&
           kept.mtime_ns == now.mtime_ns && kept.ctime_s == now.ctime_s && kept.ctime_ns == now.ctime_ns &&
           kept.mode == now.mode;
}

// The index's files with inode, size, mode and change and modification times to the
// nanosecond, sorted by name; empty when the directory cannot be read.
std::vector<ruxquery_file> files_of(const std::string &dir, const std::string &base)
{
    std::vector<ruxquery_file> files;
    DIR *listing = opendir(dir.c_str());
    if (listing == nullptr)
        return files;
    each_file(listing, base, [&](std::string_view name, const struct stat &st) {
        files.push_back(stamp_of(name, st));
        return true;
    });
    closedir(listing);
    // files_unchanged finds names by binary search, and readdir promises no order.
    std::sort(files.begin(), files.end(),
              [](const ruxquery_file &a, const ruxquery_file &b) { return a.name < b.name; });
    return files;
}

// True when the index's files are exactly kept (none replaced, added, removed or written):
// one listing of the directory, every file compared where it is met, nothing allocated.
bool files_unchanged(const std::string &dir, const std::string &base, const std::vector<ruxquery_file> &kept)
{
    // files_of gives an empty list for a directory it can't read, so an empty list must not pass
    // as a match.
    if (kept.empty())
        return false;
    DIR *listing = opendir(dir.c_str());
    if (listing == nullptr)
        return false;
    // Files of the index found on disk and equal to their kept stamp; this count is what reveals a
    // removed file.
    size_t met = 0;
    const bool same = each_file(listing, base, [&](std::string_view name, const struct stat &st) {
        // Gives the first kept name not below this one, so the name must still be compared: an
        // added file lands on its neighbour or on the end.
        const auto at = std::lower_bound(kept.begin(), kept.end(), name,
                                         [](const ruxquery_file &f, std::string_view n) { return f.name < n; });
        if (at == kept.end() || at->name != name || !same_stamp(*at, st))
            return false;
        met++;
        return true;
    });
    closedir(listing);
    // With a, b and c kept and only a and c on disk, every file met matches, but 2 is not 3.
    return same && met == kept.size();
}

// Forgets the kept index, leaving the engine ready to load another. May be called with nothing
// kept, and with no engine, as when init_ruxquery gives up halfway.
void drop_kept(ruxquery *query)
{
    // The router was obtained from the loaded index, so it goes before the engine releases that
    // index.
    if (query->kept_router != nullptr)
        rm_rux_router(query->kept_router, 0);
    query->kept_router = nullptr;
    query->kept_path.clear();
    query->kept_dir.clear();
    query->kept_base.clear();
    query->kept_files.clear();
    if (query->engine != nullptr)
        release_on_demand_rux(query->engine);
}

// The kept index of path when it is still what is on disk, with its read lock taken into
// *lock; null (the kept one dropped, no lock held) otherwise.
rux *reuse_kept(ruxquery *query, const std::string &path, file_rwlock **lock)
{
    *lock = nullptr;
    rux *kept = query->engine->demand_index;
    // One index is kept at a time: a query that alternates between two prefixes loads an index at
    // each search.
    if (kept == nullptr || query->kept_path != path) {
        drop_kept(query);
        return nullptr;
    }
    d_string *name = init_d_string(256);
    // When the name can't be made or the lock isn't had in time, *lock stays null and the index is
    // dropped below as if it had changed.
    if (name != nullptr && get_rux_lock_filename(name, path.c_str()) != 0)
        *lock = read_lock_rux_builder_server_lock(get_buff_d_string(name), kLockWaitMs);
    free_d_string(name);
    // The files are compared only once the lock is held, and the caller keeps it through the run,
    // so a writer that takes the lock can't change them between the check and the search.
    if (*lock != nullptr && files_unchanged(query->kept_dir, query->kept_base, query->kept_files))
        return kept;
    unlock_read_lock_rux_builder_server_lock(*lock);
    *lock = nullptr;
    drop_kept(query);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- process-wide start-up
int init_rux_api()
{
    // Held through the whole construction, so a second thread calling meanwhile waits and then
    // finds the objects made.
    std::lock_guard<std::mutex> hold(api_mutex);
    if (api != nullptr)
        return 0;
    init_file_rwlock();
    auto *shared = new (std::nothrow) rux_api{};
    if (shared != nullptr) {
        // Keeps errors raised while the objects are made from the process-wide handler; the null
        // checks below decide whether it worked.
        error_trap trap;
        shared->squery = init_squery_parser();
        shared->protocol = get_protocol_o_rux_protocol();
        shared->server = init_rux_server();
        if (shared->server != nullptr && shared->protocol != nullptr)
            set_protocol_rux_server(shared->server, shared->protocol);
    }
    if (shared == nullptr || shared->squery == nullptr || shared->protocol == nullptr || shared->server == nullptr) {
        free_api(shared);
        qv_diag(QV_DIAG_ERROR, "can't setup the file lock\n");
        return 1;
    }
    // Published only when complete, so shared_api never gives out a half-made object. After a
    // failure api is still null and a later call tries again.
    api = shared;
    return 0;
}

// Afterwards searches give -1 until the next init_rux_api. A second call in a row does nothing.
void free_rux_api()
{
    std::lock_guard<std::mutex> hold(api_mutex);
    free_api(api);
    api = nullptr;
}

// ---------------------------------------------------------------- query
ruxquery *init_ruxquery()
{
    // The braces set each pointer to null, which lets free_ruxquery take the object at whatever
    // step the making stopped.
    auto *query = new (std::nothrow) ruxquery{};
    if (query == nullptr)
        return nullptr;
    query->squery = init_parsed_squery();
    query->squery_engine = init_squery_parser_engine();
    query->bsearch_pool = init_parsed_bsearch_engine();
    query->client = init_rux_client_query();
    query->server_query = init_rux_query();
    query->server_result = init_rux_result();
    query->client_result = init_rux_client_query_result();
    query->line = init_d_string(1024);
    query->engine = init_rux_engine();
    if (query->squery == nullptr || query->squery_engine == nullptr || query->bsearch_pool == nullptr ||
        query->client == nullptr || query->server_query == nullptr || query->server_result == nullptr ||
        query->client_result == nullptr || query->line == nullptr || query->engine == nullptr) {
        free_ruxquery(query);
        return nullptr;
    }
    clear_ruxquery(query);
    // clear_ruxquery reports nothing, so the count tells whether the default "sortexpr" was
    // stored; 0 means memory ran out.
    if (query->nb_params != 1) {
        free_ruxquery(query);
        return nullptr;
    }
    return query;
}

void free_ruxquery(ruxquery *query)
{
    if (query == nullptr)
        return;
    free_parsed_squery(query->squery);
    free_squery_parser_engine(query->squery_engine);
    free_parsed_bsearch_engine(query->bsearch_pool);
    if (query->client != nullptr)
        rm_rux_client_query(query->client);
    rm_rux_query(query->server_query, 0);
    if (query->server_result != nullptr)
        rm_rux_result(query->server_result, 0);
    if (query->client_result != nullptr)
        rm_rux_client_query_result(query->client_result, 0);
    free_d_string(query->line);
    // Must come before the engine goes, because the on-demand index is released through it.
    drop_kept(query);
    if (query->engine != nullptr)
        rm_rux_engine(query->engine, 0);
    delete query;
}

// The kept index, its router and its file stamps stay, so the next search on the same prefix can
// still reuse them.
void clear_ruxquery(ruxquery *query)
{
    query->names.clear();
    query->values.clear();
    // Reset together with the two vectors, since find trusts it as their length.
    query->nb_params = 0;
    clear_parsed_squery(query->squery);
    clear_query_rux_client_query(query->client);
    clear_rux_result(query->server_result);
    clear_rux_client_query_result(query->client_result);
    query->scratch.clear();
    clear_d_string(query->line);
    put(query, "sortexpr", "(cosine)", true);
}

int set_param_ruxquery(ruxquery *query, const char *name, const char *value)
{
    return put(query, name, value, true);
}

// Only "label" is rendered with all its values. On a new query, adding a "sortexpr" leaves
// "(cosine)" in force, being the first; replacing it takes set_param_ruxquery.
int add_param_ruxquery(ruxquery *query, const char *name, const char *value)
{
    return put(query, name, value, false);
}

// The text belongs to the query and is good until that parameter is changed or the query is
// cleared or freed.
const char *get_param_ruxquery(const ruxquery *query, const char *name)
{
    if (query == nullptr || name == nullptr)
        return nullptr;
    const int at = find(query, name);
    if (at < 0 || query->values[static_cast<size_t>(at)].empty())
        return nullptr;
    return query->values[static_cast<size_t>(at)].front().c_str();
}

// Not const on query: rendering overwrites its client object, its parsed query and scratch, though
// not its parameters.
int to_string_ruxquery(d_string *text, ruxquery *query)
{
    if (text == nullptr || query == nullptr)
        return -1;
    clear_d_string(text);
    rux_api *shared = shared_api();
    error_trap trap;
    const int rendered = render(text, query, shared != nullptr ? shared->squery : nullptr);
    if (rendered != 0)
        clear_d_string(text);
    return rendered;
}

// ---------------------------------------------------------------- search
int search_ruxquery(ruxresult *result, ruxquery *query)
{
    if (result == nullptr)
        return -1;
    // Emptied before any check, so each early return leaves no hits of an earlier search.
    clear_ruxresult(result);
    rux_api *shared = shared_api();
    if (query == nullptr || shared == nullptr)
        return -1;
    // The name is checked against the root here, before the line is even parsed, so that
    // nothing outside the root is touched whatever the parameter holds.
    const char *prefix = get_param_ruxquery(query, "index.prefix");
    // The prefix resolved below the index root; it also identifies the kept index from one search
    // to the next.
    std::string below;
    {
        // Ends with this block, before to_string_ruxquery sets a trap of its own.
        error_trap trap;
        if (prefix == nullptr || *prefix == '\0' || resolve_request_prefix_rux(&below, prefix) == 0)
            return -1;
    }
    if (to_string_ruxquery(query->line, query) != 0)
        return -1;
    rux_engine *engine = query->engine;
    rux_query *server_query = query->server_query;
    rux_result *server_result = query->server_result;
    int status = -1;
    {
        // Covers the reuse check, the parsing with any loading, and the run; raised() below speaks
        // of these alone.
        error_trap trap;
        file_rwlock *lock = nullptr;
        rux *index = reuse_kept(query, below, &lock);
        clear_rux_result(server_result);
        // Without a kept index the request's INDEX_PREFIX loads it into the engine, under its
        // read lock, held until the run is over.
        const bool parsed = get_next_query_string_rux_protocol(server_query, shared->protocol, query->kept_router,
                                                               engine, get_buff_d_string(query->line), index) == 1;
        // The kept index, or the one that parsing the line has just loaded into the engine; null
        // when loading failed.
        rux *searched = index != nullptr ? index : engine->demand_index;
        if (parsed && searched != nullptr && server_query->search_query != nullptr) {
            server_query->search_query->ccd_wanted = 1;
            start_and_finish_query_rux(server_result, server_query, searched, nullptr, shared->server, engine);
            // An error can show in the trap or in the result's own error field, and either one
            // leaves status at -1.
            if (!trap.raised() && server_result->error == 0)
                status = write_rux_result_ruxresult(result, server_result) == 1 ? 0 : -1;
        }
        // Does not depend on status: an index that loaded is kept even when the run on it failed,
        // and the next search can use it.
        if (index == nullptr && engine->demand_index != nullptr) {
            // Loaded now: kept with its files as they are under the lock still held.
            lock = engine->demand_index->server_lock;
            // The lock is taken out of the index because it is released at the end of this search
            // while the index stays loaded; otherwise the index would go on pointing to a released
            // lock.
            engine->demand_index->server_lock = nullptr;
            query->kept_path = below;
            place_of(below, &query->kept_dir, &query->kept_base);
            // Stamped while the read lock taken for loading is still held, so that the stamps
            // describe the files that were loaded.
            query->kept_files = files_of(query->kept_dir, query->kept_base);
            query->kept_router = get_router_rux(engine->demand_index);
            // Without stamps no later search could tell a change, and without a router the parser
            // could not be given the kept index, so it is not kept. This search's status stands.
            if (query->kept_files.empty() || query->kept_router == nullptr) {
                unlock_read_lock_rux_builder_server_lock(lock);
                // Keeps the common release below from releasing the same lock twice.
                lock = nullptr;
                drop_kept(query);
            }
        }
        // Whether the index was reused or just loaded, its lock ends here, so none is held between
        // searches.
        unlock_read_lock_rux_builder_server_lock(lock);
        // Clears what a failed load may have left in the engine; a failed run on an index that was
        // kept does not come here.
        if (status != 0 && index == nullptr && query->kept_path.empty())
            release_on_demand_rux(engine);
    }
    clear_rux_result(server_result);
    // The writing may have stopped partway, and a failed search must not leave part of an answer.
    if (status != 0)
        clear_ruxresult(result);
    return status;
}

// ---------------------------------------------------------------- the handler's query operations
int del_docs_by_query_rux_handler(rux_handler *handler, const char *prefix, ruxquery *query)
{
    if (handler == nullptr)
        return -1;
    d_string *line = init_d_string(1024);
    // Rendered into a line of its own, so the query's line from its last search is left alone.
    if (line == nullptr || query == nullptr || to_string_ruxquery(line, query) != 0) {
        free_d_string(line);
        clear_rux_handler(handler);
        strcpy_d_string(handler->error, "The query to delete documents with does not render.");
        return -1;
    }
    // The prefix goes separately from the line; the query's "index.prefix" is neither set nor
    // changed here.
    const int done = del_docs_by_query_line_rux_handler(handler, prefix, get_buff_d_string(line));
    free_d_string(line);
    return done;
}

// The handler is only checked for null, since the search runs inside the process. The prefix stays
// set in the query afterwards, so a later search_ruxquery uses it too.
int search_rux_handler(ruxresult *result, rux_handler *handler, const char *prefix, ruxquery *query)
{
    if (handler == nullptr || query == nullptr || prefix == nullptr ||
        set_param_ruxquery(query, "index.prefix", prefix) == 0) {
        // These failures never reach search_ruxquery, which would have emptied the result.
        if (result != nullptr)
            clear_ruxresult(result);
        return -1;
    }
    return search_ruxquery(result, query);
}
