// nfrontier: the URLs still to fetch, spread over n host queues by a hash of the URL's host.
// A min-heap orders the non-empty queues by the time each may next hand out a URL, so one
// host is not asked faster than the politeness interval. Time comes from a clock the owner
// may replace (tests step it by hand). No locks: the crawler's frontier handle holds its
// mutex around every call.
#pragma once

#include <cstdint>

#include "qvcrawler/host_queue.h"

struct d_string;
struct dt_engine;
struct hash_string;
struct sheap;

constexpr char NFRONTIER_PREFIX[] = "nfrontier";   // first part of every queue file name

// Answers of next_url_nfrontier.
constexpr int NFRONTIER_EMPTY = 0;       // no URL held
constexpr int NFRONTIER_TAKEN = 1;       // a URL was taken
constexpr int NFRONTIER_NOT_DUE = 2;     // the earliest queue is not due yet

using nfrontier_clock = uint32_t (*)(void *clock_data);   // seconds since 1970

struct nfrontier {
    uint32_t interval;              // politeness: seconds between two fetches from a queue
    hash_string *blocked_hosts;     // host -> 1 when blocked; installed by the crawler, freed here
    uint32_t nb_urls;               // URLs in all queues, memory and spill files
    d_string *directory;            // the frontier directory
    uint32_t nb_queues;             // n, at least 1
    uint32_t *next_times;           // n due times: the earliest second queue i may hand out a URL
    host_queue **queues;            // n queues
    sheap *schedule;                // (due time, queue index) of every non-empty queue; least on top
    nfrontier_clock clock;          // the current time
    void *clock_data;               // passed to clock
    d_string *host;                 // scratch: the host of the URL being looked at
};

// Life cycle. init_ gives null when memory ran out, or after an error for n or c of 0; every
// due time is the current time. free_ frees queues, blocked-host dictionary, tables and
// heap (files stay); null passes. reset_ sets due times to 0 and empties queues and heap
// (spill files stay on disk).
nfrontier *init_nfrontier(const char *directory, uint32_t nb_queues, uint32_t capacity);
void free_nfrontier(nfrontier *frontier);
void reset_nfrontier(nfrontier *frontier);
// Replaces the clock (null: the real time). Due times already set stay.
void set_clock_nfrontier(nfrontier *frontier, nfrontier_clock clock, void *clock_data);
uint32_t real_clock_nfrontier(void *clock_data);   // the system's time in whole seconds

// Access.
uint32_t get_size_nfrontier(const nfrontier *frontier);   // URLs held
// The queue index of the URL's host (text after "http://" or "https://" up to "/"; empty
// for other URLs).
uint32_t queue_of_url_nfrontier(const nfrontier *frontier, const char *url);
// Queues the URL at the back of its host's queue. pool may be null. 1, or 0 after an error
// (empty URL, spill failure); the URL is then not held.
int add_url_nfrontier(nfrontier *frontier, const char *url, dt_engine *pool);
// NFRONTIER_EMPTY; NFRONTIER_NOT_DUE with *due the earliest due time; NFRONTIER_TAKEN with
// the URL in url and *due the due time its queue had. URLs of blocked hosts at the front of
// the queue are dropped, except a queue's last one.
int next_url_nfrontier(d_string *url, uint32_t *due, nfrontier *frontier);
// Heap order: 1 when a's due time is later than b's, -1 when earlier, 0 when equal.
int compare_due_time_nfrontier(const void *a, const void *b);

// Files in the frontier directory. save_ writes the rings of every queue holding URLs
// (they keep their contents); 1, or 0 after an error. load_ takes in every queue file
// of the directory (rings read and removed, spill files counted at c URLs each) and makes
// every restored queue due at once; meant for a frontier just reset. 1, or 0 when the
// directory cannot be listed or a ring file was refused (after the error).
int save_nfrontier(nfrontier *frontier);
int load_nfrontier(nfrontier *frontier);
