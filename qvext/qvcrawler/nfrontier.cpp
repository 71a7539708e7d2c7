// nfrontier: queues are chosen by a hash of the host text, so hosts sharing a queue share
// its politeness schedule. The heap holds each non-empty queue once, keyed by its due time
// carried in the heap's pointer field.
#include "qvcrawler/nfrontier.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "zade/callback_heaps.h"
#include "zade/hash_string.h"

// Spreads URLs over host queues and hands them out spaced by a politeness interval.
// add_url_nfrontier hashes the host to a queue and enters that queue in the heap if it was empty.
// next_url_nfrontier pops the earliest queue, takes a URL, sets the next due time and pushes the
// queue back while it holds more. Three records must agree: the frontier's nb_urls, the queues'
// own counts and the heap's entries. Loading saved files rebuilds all three.
static const char heap_empty_text[] = "the heap is empty, but nb_urls is not\n";
static const char queue_empty_text[] =
    "the queue suppose to return url because the selector said this queue is not empty\n";

namespace {

// The due time itself sits in the pointer bits, so the key must never be dereferenced. A due time
// of 0 is a valid key, not a missing one.
void *key_of_due(uint64_t due)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(due));
}

uint64_t due_of_key(const void *key)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
}

// The host part of a URL: after "http://" or "https://" up to the next "/" or the end, port
// included; empty for any other URL.
std::string_view host_of_url(const char *url)
{
    const std::string_view text(url);
    size_t start;
    if (text.starts_with("http://"))
        start = 7;
    else if (text.starts_with("https://"))
        start = 8;
    else
        return {};
    const size_t end = text.find('/', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Even and odd positions mix differently, so byte order counts. The host "a" gives 97, which is
// queue 7 of 10. An empty host leaves h at 0, so every URL without an http or https prefix lands
// in queue 0.
uint32_t hash_of_host(std::string_view host)
{
    uint32_t h = 0;
    for (size_t p = 0; p < host.size(); p++) {
        const uint32_t b = static_cast<unsigned char>(host[p]);
        if (p % 2 == 0)
            h ^= (h << 7) ^ (h >> 3) ^ b;
        else
            h ^= ~((h << 11) ^ (h >> 5) ^ b);
    }
    return h;
}

void schedule_queue(nfrontier *frontier, uint32_t i, uint64_t due)
{
    push_sheap(frontier->schedule, static_cast<int32_t>(i), key_of_due(due));
}

// Pops queue i into url and takes what the queue lost (its URL, and any a missing spill file
// was counted for) off the frontier's count. 1 when a URL came.
int take_from_queue(nfrontier *frontier, d_string *url, uint32_t i)
{
    host_queue *queue = frontier->queues[i];
    const uint32_t before = queue->nb_urls;
    const int taken = pop_host_queue(url, queue);
    // One pop can lower the queue's count by more than one: from 5 to 2 takes 3 off the frontier,
    // even when no URL came. The clamp at 0 keeps the unsigned count from wrapping.
    const uint32_t gone = before - queue->nb_urls;
    frontier->nb_urls = gone >= frontier->nb_urls ? 0 : frontier->nb_urls - gone;
    return taken;
}

// The lookup takes a C string, so the host is copied into the frontier's one scratch string, which
// rules out two threads at once. The port is part of the text looked up: "a.com:8080", not
// "a.com".
bool is_blocked(nfrontier *frontier, const d_string *url)
{
    if (frontier->blocked_hosts == nullptr)
        return false;
    const std::string_view host = host_of_url(url->buff);
    if (memcpy_d_string(frontier->host, host.data(), host.size()) == 0)
        return false;
    return get_info_hash_string(frontier->host->buff, frontier->blocked_hosts) == 1;
}

}  // namespace

uint32_t real_clock_nfrontier(void *)
{
    return static_cast<uint32_t>(time(nullptr));
}

int compare_due_time_nfrontier(const void *a, const void *b)
{
    const uint64_t x = due_of_key(a), y = due_of_key(b);
    return x > y ? 1 : (x < y ? -1 : 0);
}

nfrontier *init_nfrontier(const char *directory, uint32_t nb_queues, uint32_t capacity)
{
    if (nb_queues == 0 || capacity == 0) {
        QV_RAISE(QV_ERR_ERROR, "the frontier needs at least one queue and rings of at least one url\n");
        return nullptr;
    }
    // The record starts zeroed and nb_queues is set only once the tables exist, so free_nfrontier
    // can undo a build that stopped early. The interval stays 0 and the blocked-host dictionary
    // null until set on the record.
    auto *frontier = static_cast<nfrontier *>(qv_alloc0(sizeof(nfrontier)));
    if (frontier == nullptr)
        return nullptr;
    frontier->clock = real_clock_nfrontier;
    frontier->directory = strdup_d_string(directory);
    frontier->host = init_d_string(256);
    frontier->next_times = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * static_cast<uint64_t>(nb_queues)));
    frontier->queues = static_cast<host_queue **>(qv_alloc0(sizeof(host_queue *) * static_cast<uint64_t>(nb_queues)));
    frontier->schedule = init_sheap(nb_queues, compare_due_time_nfrontier);
    if (frontier->directory == nullptr || frontier->host == nullptr || frontier->next_times == nullptr ||
        frontier->queues == nullptr || frontier->schedule == nullptr) {
        free_nfrontier(frontier);
        return nullptr;
    }
    frontier->nb_queues = nb_queues;
    const uint32_t now = frontier->clock(nullptr);
    for (uint32_t i = 0; i < nb_queues; i++) {
        frontier->next_times[i] = now;
        frontier->queues[i] = init_host_queue(capacity, i, directory, NFRONTIER_PREFIX);
        if (frontier->queues[i] == nullptr) {
            free_nfrontier(frontier);
            return nullptr;
        }
    }
    return frontier;
}

void free_nfrontier(nfrontier *frontier)
{
    if (frontier == nullptr)
        return;
    if (frontier->queues != nullptr)
        for (uint32_t i = 0; i < frontier->nb_queues; i++)
            free_host_queue(frontier->queues[i]);
    if (frontier->blocked_hosts != nullptr)
        free_hash_string(frontier->blocked_hosts);
    if (frontier->schedule != nullptr)
        rm_sheap(frontier->schedule, 0);
    qv_free(frontier->queues);
    qv_free(frontier->next_times);
    free_d_string(frontier->directory);
    free_d_string(frontier->host);
    qv_free(frontier);
}

void reset_nfrontier(nfrontier *frontier)
{
    // Queues and heap are emptied together: an entry left in the heap would name an empty queue,
    // which next_url_nfrontier reports as an error.
    for (uint32_t i = 0; i < frontier->nb_queues; i++) {
        frontier->next_times[i] = 0;
        if (frontier->queues[i]->nb_urls > 0 || frontier->queues[i]->head->count > 0 ||
            frontier->queues[i]->tail->count > 0)
            reset_host_queue(frontier->queues[i]);
    }
    frontier->nb_urls = 0;
    clear_sheap(frontier->schedule);
}

void set_clock_nfrontier(nfrontier *frontier, nfrontier_clock clock, void *clock_data)
{
    frontier->clock = clock != nullptr ? clock : real_clock_nfrontier;
    frontier->clock_data = clock != nullptr ? clock_data : nullptr;
}

uint32_t get_size_nfrontier(const nfrontier *frontier)
{
    return frontier->nb_urls;
}

// load_nfrontier puts saved URLs back by the index in the file name, without hashing again.
// Changing the hash or nb_queues between save and load would separate a host's saved URLs from its
// new ones.
uint32_t queue_of_url_nfrontier(const nfrontier *frontier, const char *url)
{
    return hash_of_host(host_of_url(url)) % frontier->nb_queues;
}

int add_url_nfrontier(nfrontier *frontier, const char *url, dt_engine *)
{
    if (url == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "try to put an empty url to the queue\n");
        return 0;
    }
    const uint32_t i = queue_of_url_nfrontier(frontier, url);
    host_queue *queue = frontier->queues[i];
    if (push_host_queue(queue, url, strlen(url)) != 1)
        return 0;
    // Counted only after the push succeeded. A queue count of 1 means it was empty and so not in
    // the heap; pushing at other counts would enter it twice. The kept due time still applies:
    // with interval 10, a queue emptied at 100 makes a URL added at 103 wait until 110.
    frontier->nb_urls++;
    if (queue->nb_urls == 1)
        schedule_queue(frontier, i, frontier->next_times[i]);
    return 1;
}

int next_url_nfrontier(d_string *url, uint32_t *due, nfrontier *frontier)
{
    while (frontier->nb_urls > 0) {
        int32_t tag = 0;
        void *key = nullptr;
        // From here the queue is out of the heap, so a path that leaves URLs in it must push it
        // back.
        if (pop_sheap(&tag, &key, frontier->schedule) != 1) {
            QV_RAISE(QV_ERR_ERROR, heap_empty_text);
            return NFRONTIER_EMPTY;
        }
        const uint64_t d = due_of_key(key);
        const auto i = static_cast<uint32_t>(tag);
        *due = static_cast<uint32_t>(d);
        const uint32_t now = frontier->clock(frontier->clock_data);
        // This is the heap's least due time, so no other queue is due either. The entry goes back
        // with its key unchanged.
        if (d > now) {
            schedule_queue(frontier, i, d);
            return NFRONTIER_NOT_DUE;
        }
        host_queue *queue = frontier->queues[i];
        const uint32_t held = queue->nb_urls;
        if (take_from_queue(frontier, url, i) != 1) {
            // Only lost spill files empty a scheduled queue; anything else breaks the books.
            if (held == 0) {
                QV_RAISE(QV_ERR_ERROR, queue_empty_text);
                return NFRONTIER_EMPTY;
            }
            // The emptied queue stays out of the heap until a URL is added. A next_segment of 0 is
            // what load_nfrontier reads as no segment yet.
            queue->first_segment = 0;
            queue->next_segment = 0;
            continue;
        }
        // Testing nb_urls first spares the last URL, so NFRONTIER_TAKEN does not tell that the
        // host is unblocked.
        while (queue->nb_urls > 0 && is_blocked(frontier, url))
            if (take_from_queue(frontier, url, i) != 1)
                break;
        uint32_t &next = frontier->next_times[i];
        // A late queue is spaced from now, so idle time earns no burst. With interval 10 and now
        // 100, a due time of 40 gives 110, not 50. It is stored even when the queue is empty, for
        // the next add.
        next = next < now ? now + frontier->interval : next + frontier->interval;
        if (queue->nb_urls > 0) {
            schedule_queue(frontier, i, next);
        } else {
            queue->first_segment = 0;
            queue->next_segment = 0;
        }
        return NFRONTIER_TAKEN;
    }
    return NFRONTIER_EMPTY;
}

int save_nfrontier(nfrontier *frontier)
{
    int saved = 1;
    for (uint32_t i = 0; i < frontier->nb_queues; i++)
        if (frontier->queues[i]->nb_urls > 0 && save_host_queue(frontier->queues[i]) != 1)
            saved = 0;
    return saved;
}

namespace {

// Decimal digits at *text, without sign or leading junk, into *value; the text after them.
// Null when there is no digit or the value passes 32 bits.
const char *read_decimal(const char *text, uint32_t *value)
{
    // The range is tested after each digit, so v cannot wrap however long the digits run. "12.txt"
    // gives 12 and leaves ".txt"; "4294967296" gives null.
    uint64_t v = 0;
    const char *p = text;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > UINT32_MAX)
            return nullptr;
        p++;
    }
    if (p == text)
        return nullptr;
    *value = static_cast<uint32_t>(v);
    return p;
}

// One ring file into ring; the queue's count follows the ring's.
bool load_ring(host_queue *queue, url_ring *ring, const char *path)
{
    // The old ring count is swapped for the new one even when the read fails. A queue of 10 whose
    // ring goes from 3 to 5 ends at 12.
    const uint32_t before = ring->count;
    const int read = read_url_ring(ring, path);
    queue->nb_urls = queue->nb_urls - before + ring->count;
    return read == 1;
}

}  // namespace

int load_nfrontier(nfrontier *frontier)
{
    d_strings *files = init_d_strings(256);
    if (files == nullptr)
        return 0;
    if (qv_listdir(frontier->directory->buff, nullptr, files) != 0) {
        QV_RAISE(QV_ERR_ERROR, "can't list the frontier directory %s\n", frontier->directory->buff);
        rm_d_strings(files, 0);
        return 0;
    }
    std::vector<uint32_t> held(frontier->nb_queues);
    for (uint32_t i = 0; i < frontier->nb_queues; i++)
        held[i] = frontier->queues[i]->nb_urls;

    int loaded = 1;
    d_string *path = init_d_string(256);
    const size_t prefix_length = strlen(NFRONTIER_PREFIX);
    const uint32_t nb_files = get_nb_strings_d_strings(files);
    for (uint32_t f = 0; path != nullptr && f < nb_files; f++) {
        const char *name = get_at_d_strings(nullptr, files, f);
        if (name == nullptr || strncmp(name, NFRONTIER_PREFIX, prefix_length) != 0 || name[prefix_length] != '.')
            continue;
        // Expected names are like "nfrontier.3.tail", "nfrontier.3.head" and "nfrontier.3.12.txt".
        // Other names, and an index of nb_queues or more, are skipped without failing the load.
        uint32_t i = 0;
        const char *rest = read_decimal(name + prefix_length + 1, &i);
        if (rest == nullptr || *rest != '.' || i >= frontier->nb_queues)
            continue;
        rest++;
        host_queue *queue = frontier->queues[i];
        sprintf_d_string(path, "%s/%s", frontier->directory->buff, name);
        if (strncmp(rest, "tail", 4) == 0) {
            if (!load_ring(queue, queue->tail, path->buff))
                loaded = 0;
        } else if (strncmp(rest, "head", 4) == 0) {
            if (!load_ring(queue, queue->head, path->buff))
                loaded = 0;
        } else {
            uint32_t n = 0;
            const char *end = read_decimal(rest, &n);
            if (end == nullptr || strcmp(end, ".txt") != 0)
                continue;
            // A spill file is not opened but counted as full; take_from_queue later takes off what
            // a pop finds missing. The listing may come in any order: files 4, 2 and 3 end with
            // first_segment 2 and next_segment 5.
            queue->nb_segments++;
            queue->nb_urls += queue->capacity;
            if (queue->next_segment == 0 || n < queue->first_segment)
                queue->first_segment = n;
            if (queue->next_segment <= n)
                queue->next_segment = n + 1;
        }
    }
    free_d_string(path);
    rm_d_strings(files, 0);

    for (uint32_t i = 0; i < frontier->nb_queues; i++) {
        const uint32_t now_held = frontier->queues[i]->nb_urls;
        frontier->nb_urls = frontier->nb_urls - held[i] + now_held;
        // Due time 0 is never later than the clock, so the queue can be taken at once. One that
        // held URLs before is already in the heap and must not be pushed again.
        if (now_held > 0 && held[i] == 0)
            schedule_queue(frontier, i, 0);
    }
    return loaded;
}
