// crawler: the one object of a crawl. For now it holds only what the document stores, the
// crawl log and the spiders read; it grows into the full crawler object (configuration,
// main loop, administration) with no change to the fields already here. init and free are
// its only behaviour: sub-objects are made and installed by whoever sets up the crawl.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvcrawler/spider_sleep.h"

struct content_hashes;
struct crawler_log;
struct d_string;
struct frontier_handle;
struct hash_string;
struct quota_counter;
struct qvnlock;
struct request_settings;
struct robots_manager;
struct url_filters;
struct url_hold;

// Defaults of a new crawler.
constexpr uint32_t CRAWLER_DEFAULT_ADMIN_PORT = 8000;
constexpr uint32_t CRAWLER_DEFAULT_NB_SPIDERS = 1;
constexpr uint32_t CRAWLER_DEFAULT_MAIN_LOOP_SLEEP_MS = 10000;
// A seed page limit meaning "no limit".
constexpr uint32_t CRAWLER_NO_PAGE_LIMIT = 100000000;

struct crawler {
    int32_t stop;                      // 1 stops every thread; read and written through the accessors
    int32_t pause;                     // 1 while paused; read and written through the accessors
    frontier_handle *frontier;         // the URL frontier
    url_filters *filters;              // restricted and excluded URLs
    robots_manager *robots;            // robots rules per site
    url_hold *store;                   // the document store (owned)
    content_hashes *seen;              // signatures of the contents already stored
    crawler_log *log;                  // the crawl log (owned)
    quota_counter *quota;              // the crawl quota (owned)
    request_settings *settings;        // how pages are fetched
    hash_string *url_date_map;         // URL -> crawl date, or null; borrowed from the program
    d_string *user_agent;              // (owned) or null
    uint32_t admin_port;
    uint32_t nb_spiders;
    uint32_t stop_when_empty;
    int32_t running;                   // 1 while run
    uint32_t script_links;             // non-zero: links also from scripts and Flash movies
    int32_t link_extraction_disabled;  // 1: pages are stored, their links not followed
    uint32_t main_loop_sleep_ms;
    uint32_t nb_seeds;
    uint32_t *seed_page_limits;        // per seed (owned); CRAWLER_NO_PAGE_LIMIT for none
    uint32_t *seed_page_counts;        // per seed (owned)
    hash_string *seed_hosts;           // host -> seed number, seeds with a limit only (owned)
    FILE *status_file;                 // status lines, or null; not owned here
    FILE *link_file;                   // link records, or null; not owned here
    qvnlock *lock;                     // the crawler lock, with its condition
    uint32_t idle_sleep_ms;            // spiders' wait when nothing is due (0 reads as 1)
    uint32_t frontier_sleep_mode;      // 0: a spider sleeps until its URL's due time
    uint32_t forever;                  // non-zero: neither an empty frontier nor the quota ends the crawl
    spider_sleep_function sleep;       // every wait of the spiders; null: sleep_spider
    uint32_t next_spider_number;       // tells the spider threads apart in the log (crawler lock)
};

// The stop and pause flags are polled by the spiders while other threads set them: both
// sides go through these atomic accessors.
inline int32_t get_stop_crawler(crawler *c)
{
    return std::atomic_ref<int32_t>(c->stop).load(std::memory_order_acquire);
}
inline void set_stop_crawler(crawler *c, int32_t value)
{
    std::atomic_ref<int32_t>(c->stop).store(value, std::memory_order_release);
}
inline int32_t get_pause_crawler(crawler *c)
{
    return std::atomic_ref<int32_t>(c->pause).load(std::memory_order_acquire);
}
inline void set_pause_crawler(crawler *c, int32_t value)
{
    std::atomic_ref<int32_t>(c->pause).store(value, std::memory_order_release);
}

// A crawler with the defaults, its lock and no sub-objects; null when memory ran out.
crawler *init_crawler();
// Frees the store, log, quota, user agent, seed tables and the lock, then the record; the
// other sub-objects belong to whoever installed them. Null passes.
void free_crawler(crawler *crawler);
