// frontier_handle: the crawler's frontier as a record of operation slots, the same shape
// for every frontier kind; only the nfrontier kind (2222) is built: the nfrontier and its
// disk cache of known URLs behind one mutex, with the URLs handed out and not yet finished:
// their count tells the spiders when a crawl is over, and a checkpoint keeps the URLs, which
// are in no queue meanwhile. Lock order: the crawler lock, then this mutex.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dt_engine;
struct hash_string;
struct nfrontier;
struct qvnlock;
struct url_disk_cache;

constexpr int32_t T_NFRONTIER_HANDLE = 2222;   // kind tag of the nfrontier kind

// Answers of the next slots.
constexpr int FRONTIER_HANDLE_EMPTY = 0;     // nothing left
constexpr int FRONTIER_HANDLE_TAKEN = 1;     // a URL and its due time
constexpr int FRONTIER_HANDLE_NOT_DUE = 2;   // nothing is due yet

// The nfrontier kind's state.
struct nfrontier_handle_state {
    d_string *directory;      // the frontier directory, "./" when none was given
    nfrontier *frontier;      // the host queues
    url_disk_cache *cache;    // every URL ever accepted
    qvnlock *lock;            // guards the three above and busy; its condition signals adds
    int32_t busy;             // URLs handed out and not yet finished
    hash_string *taken;       // those of them handed out by next -> how many times
    hash_string *stored;      // URLs stored since the restored checkpoint, or null: never handed out again
    bool unknown_stuck;       // the last merge of the unknown list left it full (reported)
};

struct frontier_handle;

// Slots in order; the numbers of the record's fields and slots in comments.
struct frontier_handle_slots {
    void (*free)(frontier_handle *h) = nullptr;                                     // 3
    void (*reset)(frontier_handle *h) = nullptr;                                    // 4 before a restore
    int (*constant_zero)(frontier_handle *h) = nullptr;                             // 5
    void (*set_search_order)(frontier_handle *h, int depth_first) = nullptr;        // 6
    int (*blocking_next)(frontier_handle *h, d_string *url) = nullptr;              // 7 mode error
    int (*next)(frontier_handle *h, d_string *url, uint32_t *due) = nullptr;        // 8 the spiders' next
    int (*add)(frontier_handle *h, const char *url, dt_engine *pool) = nullptr;     // 9
    int (*nonblocking_next)(frontier_handle *h, d_string *url) = nullptr;           // 10 mode error
    int (*timed_next)(frontier_handle *h, d_string *url, uint32_t ms) = nullptr;    // 11 mode error
    void *unset_12 = nullptr;                                                       // 12
    int (*constant_one)(frontier_handle *h) = nullptr;                              // 13
    uint32_t (*size)(frontier_handle *h) = nullptr;                                 // 14
    int (*identity)(frontier_handle *h, int value) = nullptr;                       // 15
    int (*dump)(frontier_handle *h, FILE *stream) = nullptr;                        // 16
    int (*is_horizon_empty)(frontier_handle *h) = nullptr;                          // 17
    void *unset_18 = nullptr;                                                       // 18
    void (*begin)(frontier_handle *h) = nullptr;                                    // 19
    void (*end)(frontier_handle *h) = nullptr;                                      // 20
    int32_t (*busy_count)(frontier_handle *h) = nullptr;                            // 21
};

struct frontier_handle {
    int32_t obj_type;              // 1: kind tag
    void *frontier;                // 2: the kind's state (nfrontier_handle_state)
    frontier_handle_slots slots;   // 3 to 21
};

// The nfrontier kind over frontier and cache, which it owns from now on (also when it
// fails: both are freed then). directory null or "" reads as "./". Null when memory ran out.
frontier_handle *nfrontier_to_frontier_handle(const char *directory, nfrontier *frontier, url_disk_cache *cache);

// The shell: each calls its slot (an empty slot answers 0 and does nothing).
void free_frontier_handle(frontier_handle *h);   // null passes
void reset_frontier_handle(frontier_handle *h);
void set_search_order_frontier_handle(frontier_handle *h, int depth_first);
// FRONTIER_HANDLE_TAKEN with the URL in url and *due its due time (seconds since 1970),
// counted busy until end_frontier_handle; FRONTIER_HANDLE_NOT_DUE; FRONTIER_HANDLE_EMPTY.
int next_frontier_handle(frontier_handle *h, d_string *url, uint32_t *due);
// 1 when the URL went to the disk cache (which queues it when new), 0 for an empty or null
// URL or when memory ran out. Control bytes and blanks are percent-encoded first
// (url_escape.h). pool may be null.
int add_frontier_handle(frontier_handle *h, const char *url, dt_engine *pool);
uint32_t size_frontier_handle(frontier_handle *h);
// State dump (little-endian): int32 1, int32 2222, int32 directory length, its bytes,
// int32 URL count. 1 when every byte was written, else 0.
int dump_frontier_handle(frontier_handle *h, FILE *stream);
int is_horizon_empty_frontier_handle(frontier_handle *h);   // always 0 for the nfrontier kind
void begin_frontier_handle(frontier_handle *h);             // one more URL busy
void end_frontier_handle(frontier_handle *h);               // one URL finished
// The URL handed out by next finished: it leaves the handed-out set, and the count as by
// end_frontier_handle.
void end_url_frontier_handle(frontier_handle *h, const char *url);
int32_t busy_count_frontier_handle(frontier_handle *h);
// 1 when the frontier holds no URL (its unknown list included, unless its last merge
// failed: those URLs cannot come out, and the crawl must still end) and none is busy, read
// under one hold of the mutex: the crawl has nothing left, as every spider adds a page's
// links before it ends the page. 0 otherwise, and for other kinds.
int is_exhausted_frontier_handle(frontier_handle *h);
// Enters the host (value 1) in the nfrontier's blocked-host dictionary, made when missing,
// under the mutex: 1, or 0 when memory ran out.
int block_host_frontier_handle(frontier_handle *h, const char *host);
