// frontier_handle: the nfrontier kind's slots and the shell that calls them.
#include "qvcrawler/frontier_handle.h"

#include <sys/time.h>

#include <cstring>

#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_escape.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvthread/qvlock.h"
#include "zade/hash_string.h"

namespace {

// Raised by the slots that belong to other frontier modes. It is passed through "%s", so it is
// treated as text and not as a format.
const char kModeError[] = "this function should never be called, check the frontier mode";
constexpr uint32_t kBlockedHostsSize = 64;
constexpr uint32_t kTakenSize = 64;   // about one entry a spider

nfrontier_handle_state *state_of(frontier_handle *h)
{
    return static_cast<nfrontier_handle_state *>(h->frontier);
}

// Holds the mutex for one scope, so each early return of a slot releases it. Where a scope must
// end before the function does, the guard sits in a block of its own.
struct held {
    explicit held(qvnlock *l) : lock(l) { lock_qvnlock(lock); }
    ~held() { unlock_qvnlock(lock); }
    qvnlock *lock;
};

// Also cleans up after a constructor that failed halfway, which is why the state and its lock may
// be null here. The lock is released before it is freed, and the state goes last because it holds
// the pointers.
void free_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    if (s != nullptr) {
        if (s->lock != nullptr)
            lock_qvnlock(s->lock);
        free_d_string(s->directory);
        free_nfrontier(s->frontier);
        free_url_disk_cache(s->cache);
        free_hash_string(s->taken);
        free_hash_string(s->stored);
        if (s->lock != nullptr) {
            unlock_qvnlock(s->lock);
            free_qvnlock(s->lock);
        }
        qv_free(s);
    }
    qv_free(h);
}

void reset_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    reset_url_disk_cache(s->cache);
    reset_nfrontier(s->frontier);
    clear_hash_string(s->taken);
    // The set is dropped, not emptied: null is how next_nfrontier_handle knows that there is
    // nothing to filter.
    free_hash_string(s->stored);
    s->stored = nullptr;
    s->unknown_stuck = false;
}

// Serves two slots, constant_zero and is_horizon_empty. The real end of a crawl is answered by
// is_exhausted_frontier_handle.
int constant_zero_nfrontier_handle(frontier_handle *)
{
    return 0;
}

int constant_one_nfrontier_handle(frontier_handle *)
{
    return 1;
}

int identity_nfrontier_handle(frontier_handle *, int value)
{
    return value;
}

void set_search_order_nfrontier_handle(frontier_handle *, int)
{
}

// Other frontier modes' calls. A URL held makes the mode error; waiting for one without a
// bound could hold a thread for ever, so the blocking form answers at once.
int mode_error_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    uint32_t held_urls;
    {
        // The guard covers only the size read, so the mutex is free again when the error is raised
        // below.
        held guard(s->lock);
        held_urls = get_size_nfrontier(s->frontier);
    }
    if (held_urls > 0)
        QV_RAISE(QV_ERR_ERROR, "%s", kModeError);
    return 0;
}

int blocking_next_nfrontier_handle(frontier_handle *, d_string *)
{
    QV_RAISE(QV_ERR_ERROR, "%s", kModeError);
    return 0;
}

int nonblocking_next_nfrontier_handle(frontier_handle *h, d_string *)
{
    return mode_error_nfrontier_handle(h);
}

// Waits at most ms for the frontier to hold a URL, then raises the mode error if one came. The URL
// is neither taken nor written to the caller's string; 0 means that the time ran out.
int timed_next_nfrontier_handle(frontier_handle *h, d_string *, uint32_t ms)
{
    nfrontier_handle_state *s = state_of(h);
    timeval start;
    gettimeofday(&start, nullptr);
    bool came = false;
    {
        held guard(s->lock);
        for (;;) {
            // The size is tested again after every wake, because add_nfrontier_handle also signals
            // when its URL was already known and queued nothing.
            if (get_size_nfrontier(s->frontier) > 0) {
                came = true;
                break;
            }
            timeval now;
            gettimeofday(&now, nullptr);
            const int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_usec - start.tv_usec) / 1000;
            // A negative span means the wall clock was set back; waiting ends then, as the rest
            // could not be worked out.
            if (spent < 0 || spent >= ms)
                break;
            // Only the remainder is waited for, so repeated wakes don't extend the limit: with ms
            // 500 and a wake after 200, the next wait is 300.
            wait_with_timeout_qvnlock(s->lock, static_cast<uint32_t>(ms - spent));
        }
    }
    if (came)
        QV_RAISE(QV_ERR_ERROR, "%s", kModeError);
    return 0;
}

// Takes one URL out of the frontier and books it as handed out, all under one hold of the mutex.
// The caller's string is cleared first and holds a URL to use only when the answer is
// FRONTIER_HANDLE_TAKEN.
int next_nfrontier_handle(frontier_handle *h, d_string *url, uint32_t *due)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    clear_d_string(url);
    uint32_t when = 0;
    int answer = next_url_nfrontier(url, &when, s->frontier);
    if (answer == NFRONTIER_EMPTY && s->cache->unknown != nullptr && s->cache->unknown->nb_entries > 0) {
        // The waiting URLs are merged only once the queues are empty; a mere "not due" leaves them
        // alone. The merge puts new ones into the frontier, hence the second try below.
        resolve_unknown_url_list(s->cache->unknown, s->cache->disk, s->frontier, nullptr);
        // Entries left after a merge count as stuck, so that is_exhausted_frontier_handle stops
        // waiting for them. add_nfrontier_handle lifts the mark when the list grows.
        s->unknown_stuck = s->cache->unknown->nb_entries > 0;
        answer = next_url_nfrontier(url, &when, s->frontier);
    }
    // A page stored before the crash that ended the last run is not fetched again. Each
    // turn takes one URL out of the frontier.
    while (answer == NFRONTIER_TAKEN && s->stored != nullptr &&
           get_info_hash_string(get_buff_d_string(url), s->stored) != QV_NONE) {
        // The entry is used up by this match. The skipped URL is not counted busy, so nobody has
        // to end it.
        rm_key_hash_string(s->stored, get_buff_d_string(url));
        clear_d_string(url);
        answer = next_url_nfrontier(url, &when, s->frontier);
    }
    if (answer == NFRONTIER_TAKEN) {
        // Counted under the same hold that took the URL from the queue. Otherwise
        // is_exhausted_frontier_handle could see an empty frontier and no busy URL while this one
        // is in flight.
        s->busy++;
        // Without memory for the entry a checkpoint misses this one URL; the crawl goes on.
        const uint32_t times = get_info_hash_string(get_buff_d_string(url), s->taken);
        add_elt_hash_string(s->taken, get_buff_d_string(url), times == QV_NONE ? 1 : times + 1);
    }
    // Written for every answer when the caller wants it; it stays 0 if next_url_nfrontier set no
    // time.
    if (due != nullptr)
        *due = when;
    return answer == NFRONTIER_TAKEN ? FRONTIER_HANDLE_TAKEN
           : answer == NFRONTIER_NOT_DUE ? FRONTIER_HANDLE_NOT_DUE
                                         : FRONTIER_HANDLE_EMPTY;
}

// Escapes the URL if needed, gives it to the disk cache and wakes waiters. The escaping is done
// before the mutex is taken, as it touches no shared state.
int add_nfrontier_handle(frontier_handle *h, const char *url, dt_engine *pool)
{
    if (url == nullptr || url[0] == '\0')
        return 0;
    // Every way in (seeds, the URL date map, links) passes here: a control byte or blank
    // in a URL would split the frontier's and the stores' line records.
    d_string *escaped = nullptr;
    const size_t length = strlen(url);
    if (url_needs_escape(url, length)) {
        escaped = init_d_string(length + 16);
        if (escaped == nullptr || !escape_url_control_bytes(escaped, url, length)) {
            free_d_string(escaped);
            return 0;
        }
        // From here url points into escaped, so that string must live until the cache call is
        // done.
        url = get_buff_d_string(escaped);
    }
    nfrontier_handle_state *s = state_of(h);
    {
        held guard(s->lock);
        // Remembered so that growth can be told from a URL that was known or queued directly: 3
        // before and 4 after clears the stuck mark, 3 and 3 keeps it.
        const uint32_t waiting = s->cache->unknown != nullptr ? s->cache->unknown->nb_entries : 0;
        add_url_url_disk_cache(s->cache, url, s->frontier, pool);
        // A URL newly waiting for a merge is worth another try of it.
        if (s->cache->unknown != nullptr && s->cache->unknown->nb_entries > waiting)
            s->unknown_stuck = false;
        notify_all_qvnlock(s->lock);
    }
    free_d_string(escaped);
    return 1;
}

uint32_t size_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    return get_size_nfrontier(s->frontier);
}

// The && chain stops at the first failed write, so a failure can leave a partial record in the
// stream. With a directory length of 2 the record takes 4 + 4 + 4 + 2 + 4 = 18 bytes.
int dump_nfrontier_handle(frontier_handle *h, FILE *stream)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    const uint64_t length = last_c_d_string(s->directory);
    return qv_write_int32_t(stream, 1) && qv_write_int32_t(stream, T_NFRONTIER_HANDLE) &&
           qv_write_int32_t(stream, static_cast<int32_t>(length)) &&
           (length == 0 || fwrite(get_buff_d_string(s->directory), 1, length, stream) == length) &&
           qv_write_int32_t(stream, static_cast<int32_t>(get_size_nfrontier(s->frontier)));
}

// Counts work that did not come from next, so nothing enters the taken set. Pair it with
// end_nfrontier_handle.
void begin_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    s->busy++;
}

void end_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    s->busy--;
}

// Replaces end_nfrontier_handle for a URL from next; calling both would lower busy twice. A null
// URL or one without an entry still lowers the count. An entry of 2 becomes 1, and an entry of 1
// is removed.
void end_url_nfrontier_handle(frontier_handle *h, const char *url)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    s->busy--;
    const uint32_t times = url != nullptr ? get_info_hash_string(url, s->taken) : QV_NONE;
    if (times == QV_NONE)
        return;
    if (times > 1)
        chg_info_hash_string(s->taken, url, times - 1);
    else
        rm_key_hash_string(s->taken, url);
}

int32_t busy_count_nfrontier_handle(frontier_handle *h)
{
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    return s->busy;
}

// Copied into each handle by the constructor. Ending a URL, blocking a host and the exhausted test
// have no slot, so their shell functions check the kind tag instead.
const frontier_handle_slots nfrontier_handle_slots = {
    .free = free_nfrontier_handle,
    .reset = reset_nfrontier_handle,
    .constant_zero = constant_zero_nfrontier_handle,
    .set_search_order = set_search_order_nfrontier_handle,
    .blocking_next = blocking_next_nfrontier_handle,
    .next = next_nfrontier_handle,
    .add = add_nfrontier_handle,
    .nonblocking_next = nonblocking_next_nfrontier_handle,
    .timed_next = timed_next_nfrontier_handle,
    .unset_12 = nullptr,
    .constant_one = constant_one_nfrontier_handle,
    .size = size_nfrontier_handle,
    .identity = identity_nfrontier_handle,
    .dump = dump_nfrontier_handle,
    .is_horizon_empty = constant_zero_nfrontier_handle,   // the crawl ends through the spiders
    .unset_18 = nullptr,
    .begin = begin_nfrontier_handle,
    .end = end_nfrontier_handle,
    .busy_count = busy_count_nfrontier_handle,
};

}  // namespace

frontier_handle *nfrontier_to_frontier_handle(const char *directory, nfrontier *frontier, url_disk_cache *cache)
{
    frontier_handle *h = static_cast<frontier_handle *>(qv_alloc0(sizeof(frontier_handle)));
    nfrontier_handle_state *s = static_cast<nfrontier_handle_state *>(qv_alloc0(sizeof(nfrontier_handle_state)));
    // Both allocations are tested together, and the arguments are freed here because no handle
    // owns them yet.
    if (h == nullptr || s == nullptr || frontier == nullptr || cache == nullptr) {
        qv_free(h);
        qv_free(s);
        free_nfrontier(frontier);
        free_url_disk_cache(cache);
        return nullptr;
    }
    h->obj_type = T_NFRONTIER_HANDLE;
    h->frontier = s;
    h->slots = nfrontier_handle_slots;
    // Ownership passes here, so a later failure needs only free_nfrontier_handle. The zeroed
    // memory already means busy 0, no stored set and not stuck.
    s->frontier = frontier;
    s->cache = cache;
    s->directory = strdup_d_string(directory != nullptr && directory[0] != '\0' ? directory : "./");
    s->lock = init_qvnlock();
    s->taken = init_hash_string(kTakenSize, 0);
    if (s->directory == nullptr || s->lock == nullptr || s->taken == nullptr) {
        free_nfrontier_handle(h);
        return nullptr;
    }
    return h;
}

void free_frontier_handle(frontier_handle *h)
{
    if (h != nullptr && h->slots.free != nullptr)
        h->slots.free(h);
}

void reset_frontier_handle(frontier_handle *h)
{
    if (h->slots.reset != nullptr)
        h->slots.reset(h);
}

void set_search_order_frontier_handle(frontier_handle *h, int depth_first)
{
    if (h->slots.set_search_order != nullptr)
        h->slots.set_search_order(h, depth_first);
}

int next_frontier_handle(frontier_handle *h, d_string *url, uint32_t *due)
{
    // Without a slot the answer is "empty", and neither url nor *due is written.
    return h->slots.next != nullptr ? h->slots.next(h, url, due) : FRONTIER_HANDLE_EMPTY;
}

int add_frontier_handle(frontier_handle *h, const char *url, dt_engine *pool)
{
    return h->slots.add != nullptr ? h->slots.add(h, url, pool) : 0;
}

uint32_t size_frontier_handle(frontier_handle *h)
{
    return h->slots.size != nullptr ? h->slots.size(h) : 0;
}

int dump_frontier_handle(frontier_handle *h, FILE *stream)
{
    return h->slots.dump != nullptr ? h->slots.dump(h, stream) : 0;
}

int is_horizon_empty_frontier_handle(frontier_handle *h)
{
    return h->slots.is_horizon_empty != nullptr ? h->slots.is_horizon_empty(h) : 0;
}

void begin_frontier_handle(frontier_handle *h)
{
    if (h->slots.begin != nullptr)
        h->slots.begin(h);
}

void end_frontier_handle(frontier_handle *h)
{
    if (h->slots.end != nullptr)
        h->slots.end(h);
}

void end_url_frontier_handle(frontier_handle *h, const char *url)
{
    // Only this kind keeps a taken set; others just lower their count.
    if (h->obj_type == T_NFRONTIER_HANDLE)
        end_url_nfrontier_handle(h, url);
    else
        end_frontier_handle(h);
}

int32_t busy_count_frontier_handle(frontier_handle *h)
{
    return h->slots.busy_count != nullptr ? h->slots.busy_count(h) : 0;
}

// Queue size, busy count and unknown list must be read together, since a URL moves between them
// under this mutex. With the last URL out, size 0 and busy 1 give 0; once it ends without new
// links the answer is 1.
int is_exhausted_frontier_handle(frontier_handle *h)
{
    if (h->obj_type != T_NFRONTIER_HANDLE)
        return 0;
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    const bool unknown_waiting = s->cache->unknown != nullptr && s->cache->unknown->nb_entries > 0 && !s->unknown_stuck;
    return s->busy == 0 && get_size_nfrontier(s->frontier) == 0 && !unknown_waiting ? 1 : 0;
}

int block_host_frontier_handle(frontier_handle *h, const char *host)
{
    if (h->obj_type != T_NFRONTIER_HANDLE || host == nullptr)
        return 0;
    nfrontier_handle_state *s = state_of(h);
    held guard(s->lock);
    // Made on first use and kept by the nfrontier. After a failed allocation the pointer stays
    // null, so the next call tries again.
    if (s->frontier->blocked_hosts == nullptr) {
        s->frontier->blocked_hosts = init_hash_string(kBlockedHostsSize, 0);
        if (s->frontier->blocked_hosts == nullptr)
            return 0;
    }
    return add_elt_hash_string(s->frontier->blocked_hosts, host, 1) != HASH_STRING_ADD_FAILED;
}
