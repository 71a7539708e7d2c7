// robots_manager: the robots rules of every site the crawl has met, fetched once per site.
// A site's entry is 0 when it has no usable robots.txt, 1 while some spider fetches it
// (the others poll until it changes, for a bounded time), or the number of its record.
// One manager per crawler, shared by the spiders under its own lock; records are only
// added during a crawl, so a record handed out stays valid until the manager is freed.
#pragma once

#include <cstdint>

#include "qvcrawler/robots_rules.h"
#include "qvcrawler/spider_sleep.h"

struct d_string;
struct dt_engine;
struct hash_string;
struct qvrwlock;

constexpr uint32_t ROBOTS_MANAGER_SITES_SIZE = 1000000;   // the crawler's initial site dictionary size
constexpr uint32_t ROBOTS_MANAGER_NO_RULES = 0;           // entry value: no robots record
constexpr uint32_t ROBOTS_MANAGER_FETCHING = 1;           // entry value: being fetched
constexpr uint32_t ROBOTS_MANAGER_FIRST_ENTRY = 2;        // first record number
constexpr uint32_t ROBOTS_MANAGER_POLL_MS = 1000;         // between two looks at a site being fetched
// A spider waits this long for another's fetch of the same robots.txt; past it, the site
// counts as having no rules for this URL (the fetch itself is bounded by the client's
// time-outs, so this is only reached when something went badly wrong).
constexpr uint32_t ROBOTS_MANAGER_WAIT_LIMIT_S = 300;

struct robots_manager {
    int32_t honor;                 // 1: robots rules apply (default); 0: never fetched
    hash_string *sites;            // host -> entry value
    robots_rules **records;        // by entry number; slots 0 and 1 unused
    uint32_t capacity;             // slots of records
    int32_t next_entry;            // number of the next record, from 2
    d_string *user_agent;          // the agent the rules are chosen for
    robots_get_robots_rules get;   // the GET over the spider's fetcher
    spider_sleep_function sleep;   // the polling wait; null: sleep_spider
    uint32_t wait_limit_ms;        // ROBOTS_MANAGER_WAIT_LIMIT_S in ms: the longest wait for another's fetch
    qvrwlock *lock;                // guards the sites, records and agent
};

// Life cycle. init gives an honouring manager with an empty agent over a site dictionary
// of the given initial size, or null when memory ran out; free frees the records; null passes.
robots_manager *init_robots_manager(uint32_t size);
void free_robots_manager(robots_manager *manager);
// Settings, made before the spiders start.
int set_user_agent_robots_manager(robots_manager *manager, const char *agent);   // 1, or 0 without memory
void set_honor_robots_manager(robots_manager *manager, int32_t honor);
void set_get_robots_manager(robots_manager *manager, robots_get_robots_rules get);

// The rules of the URL's site, fetched through the fetcher on first need: borrowed, or null
// when the URL is neither http nor https, the site has none, or the wait for another
// spider's fetch ran out. pool may be null.
robots_rules *get_robots_robots_manager(robots_manager *manager, const char *url, void *fetcher, dt_engine *pool);
// 1 when the honor flag is 0, the site has no rules, or its rules allow the URL; else 0.
int is_allowed_robots_manager(robots_manager *manager, const char *url, void *fetcher, dt_engine *pool);
