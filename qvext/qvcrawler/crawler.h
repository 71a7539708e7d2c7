// crawler: the one object of a crawl: the frontier, filters, robots manager, store,
// duplicate set, content plug-ins, log, quota, request settings, seeds and their page
// limits, the status and link files and the checkpoint settings. run_crawler starts the
// spiders and the administration thread and supervises from the caller's thread until the
// crawl stops; a crawler runs once. The library never writes to the process's streams:
// what a crawl says to its operator goes to the consoles the program gives (null = none).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvcrawler/spider_sleep.h"

struct content_hashes;
struct content_plugin_set;
struct crawler;
struct crawler_config;
struct crawler_log;
struct d_string;
struct d_strings;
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
constexpr uint32_t CRAWLER_ROBOTS_SITES = 1000000;   // initial size of the robots manager's sites
constexpr uint32_t CRAWLER_SEED_ROOM = 16;           // initial room of the seed vector
// A seed page limit meaning "no limit".
constexpr uint32_t CRAWLER_NO_PAGE_LIMIT = 100000000;

// Hooks the program fills: the administration thread's body (given the crawler), a
// checkpoint into a directory (1 done, 0 failed), and the clock of the checkpoint schedule
// (seconds since 1970; null: the system's).
// The administration body must return soon after the stop flag is set: run_crawler joins it.
using crawler_admin_main = void *(*)(void *crawler);
using crawler_checkpoint_function = int (*)(crawler *crawler, const char *directory);
using crawler_clock = uint32_t (*)();

struct crawler {
    int32_t stop;                      // 1 stops every thread; read and written through the accessors
    int32_t pause;                     // 1 while paused; read and written through the accessors
    frontier_handle *frontier;         // the URL frontier (owned)
    url_filters *filters;              // restricted and excluded URLs (owned)
    robots_manager *robots;            // robots rules per site (owned)
    url_hold *store;                   // the document store (owned)
    content_hashes *seen;              // signatures of the contents already stored (owned)
    crawler_log *log;                  // the crawl log (owned)
    quota_counter *quota;              // the crawl quota (owned)
    request_settings *settings;        // how pages are fetched (owned); reads the user agent here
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
    FILE *status_file;                 // status lines, or null; closed by free unless it is a console
    FILE *link_file;                   // link records, or null (owned)
    qvnlock *lock;                     // the crawler lock, with its condition
    uint32_t idle_sleep_ms;            // spiders' wait when nothing is due (0 reads as 1)
    uint32_t frontier_sleep_mode;      // 0: a spider sleeps until its URL's due time
    uint32_t forever;                  // non-zero: neither an empty frontier nor the quota ends the crawl
    spider_sleep_function sleep;       // every wait of the spiders and the main loop; null: sleep_spider
    uint32_t next_spider_number;       // tells the spider threads apart in the log (crawler lock)
    d_strings *seeds;                  // the seed URLs in order (owned)
    content_plugin_set *plugins;       // the content plug-ins (owned)
    int32_t checkpoint_interval;       // seconds; 0: none
    uint32_t next_checkpoint_time;     // seconds since 1970
    d_string *checkpoint_dir;          // (owned) or null
    uint32_t convert_content;          // kept for the state dump
    d_string *link_file_base;          // link files are "<base>.<number>"; null: no link file
    d_string *link_file_name;          // the link file open now, or null
    uint32_t link_file_number;
    crawler_admin_main admin_main;     // the administration thread's body; null: none runs
    crawler_checkpoint_function checkpoint;   // null: checkpoints are not available
    crawler_clock clock;               // null: the system's time
    FILE *console;                     // the operator's messages (the program's standard output), or null
    FILE *error_console;               // the operator's warnings (the program's standard error), or null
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

// A crawler with the defaults, its lock and fresh filters, robots manager, duplicate set,
// an empty content plug-in set, quota, request settings (pointing back here) and seed vector; no frontier, store or log
// yet. Null (reported) when memory ran out.
crawler *init_crawler();
// Under the crawler lock frees the frontier, filters, robots manager, store, duplicate set,
// plug-in set, log, quota, request settings, strings, tables and dictionaries; closes the
// status file (not when it is one of the consoles) and the link file; then the lock and the
// record. Null passes.
void free_crawler(crawler *crawler);

// The crawler of one configuration entry, built under the entry's read lock. out and err
// are the consoles (either may be null). Null after the error when a directory is not
// valid or a part could not be made; nothing is left behind then.
crawler *create_crawler(crawler_config *conf, FILE *out, FILE *err);

// Opens the link file, starts the spiders and the administration thread, supervises until
// the stop flag is set (quota, horizon and checkpoint checks every main-loop sleep), then
// joins every thread. Returns at once with no spider to run. The spiders started.
uint32_t run_crawler(crawler *crawler);

// Setters of the program: the first three change nothing while the crawler runs.
void set_nb_spiders_crawler(crawler *crawler, uint32_t n);
void set_admin_port_crawler(crawler *crawler, uint32_t port);
void set_stop_when_empty_crawler(crawler *crawler, uint32_t flag);
void set_admin_thread_sleep_time_crawler(crawler *crawler, uint32_t ms);
// Installs a URL date map (borrowed) when it differs from the installed one and adds every
// URL of it to the frontier.
void set_url_date_map_crawler(crawler *crawler, hash_string *map);

// Opens the next link file "<base>.<number>" ("a+"), skipping numbers whose file has
// full_size bytes or more when full_size is not 0. A file that does not open is reported
// on the error console and ends link writing for the run. 1 when a link file is open.
// Caller holds the crawler lock.
int open_link_file_crawler(crawler *crawler, uint64_t full_size);

content_plugin_set *get_content_plugins_crawler(crawler *crawler);
crawler_log *get_log_crawler(crawler *crawler);

// Operations of the administration pages.
void pause_crawler(crawler *crawler);
void resume_crawler(crawler *crawler);
void shutdown_crawler(crawler *crawler);   // logs "Crawler manually stopped." and stops the crawl
uint32_t get_admin_port_crawler(crawler *crawler);
// Sets the user agent, or empties it for null: 1, or 0 when memory ran out.
int set_user_agent_crawler(crawler *crawler, const char *agent);
// The user agent into out, empty when unset.
void get_user_agent_crawler(crawler *crawler, d_string *out);
// The checkpoint directory into dir (empty when none) and the interval into *interval:
// 1 when a directory is set, else 0.
int get_checkpoint_settings_crawler(crawler *crawler, d_string *dir, int32_t *interval);
// A checkpoint into the configured directory now, under the crawler lock, logged and the
// next one scheduled as in the main loop: 1 taken, 0 when the interval is 0, no directory
// is set, no checkpoint function is installed or it failed.
int checkpoint_now_crawler(crawler *crawler);
