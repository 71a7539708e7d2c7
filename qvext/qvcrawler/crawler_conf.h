// crawler_conf: one crawler entry of a crawlers configuration file, its two readers (libxml2
// and the system's own XML reader, giving the same record) and its writer. The main program
// picks the file and the entry; the crawler object is built from the record elsewhere and
// reads only its fields. Nothing here applies a setting to a crawl.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct hash_string;
struct qvrwlock;

// Defaults of an entry.
constexpr int32_t CRAWLER_CONF_DEFAULT_NB_SPIDERS = 1;
constexpr int32_t CRAWLER_CONF_DEFAULT_ADMIN_PORT = 8000;
constexpr int32_t CRAWLER_CONF_DEFAULT_SLEEP_TIME = 10000;         // main-loop sleep, ms
constexpr int32_t CRAWLER_CONF_DEFAULT_LOG_MASK = 7;               // status + warning + error
constexpr int32_t CRAWLER_CONF_DEFAULT_SLEEP_INTERVAL = 60;        // frontier politeness, s
constexpr int32_t CRAWLER_CONF_DEFAULT_NB_QUEUES = 100;
constexpr int32_t CRAWLER_CONF_DEFAULT_QUEUE_BUFFER_SIZE = 1000;
constexpr int32_t CRAWLER_CONF_DEFAULT_DISK_CACHE_SIZE = 100000000;
constexpr const char CRAWLER_CONF_DEFAULT_USER_AGENT[] = "__CORVANE_WEB_CRAWLER__";
// A seed's stored page limit meaning "no limit" (max-guest-pages below 1).
constexpr uint32_t CRAWLER_CONF_NO_PAGE_LIMIT = 100000000;
// The frontier mode that forces the default queue count and queue buffer size.
constexpr int32_t CRAWLER_CONF_FIXED_QUEUES_MODE = 2;

// The fixed namespace of the format, written as the root's default namespace; readers ignore it.
constexpr const char CRAWLER_CONF_NAMESPACE[] = "urn:corvane:qvcrawler:config";
// Files above this size are refused by both readers before they are parsed.
constexpr uint64_t CRAWLER_CONF_MAX_FILE_SIZE = 16u << 20;
// What the log form writes in place of a cookie value or a password inside a URL.
constexpr const char CRAWLER_CONF_MASK[] = "********";

// One entry. Lists are parallel where they describe one item (credentials, substitutions,
// cookies); their counts are get_nb_strings_d_strings. Strings are never null in a record
// made here. Numbers and flags keep the values read, unchecked unless said otherwise.
struct crawler_config {
    qvrwlock *lock;                    // readers of a shared record take it for reading
    // entry attributes
    d_string *name;                    // matched against -crawler-name
    int32_t nb_spiders;                // nb-spiders, or nbthreads nb
    d_string *type;                    // "rss": a feed crawl
    int32_t convert_content;           // kept, no effect (1)
    int32_t admin_port;                // 8000
    int32_t forever_mode;              // non-zero: the crawl never stops by itself
    int32_t admin_thread_sleep_time;   // main-loop sleep, ms (10000)
    int32_t stop_when_empty;           // 0
    // seeds
    d_strings *seeds;                  // in order
    dl_tab *seed_page_limits;          // per seed: max-guest-pages - 1, NO_PAGE_LIMIT below 1, 0 absent
    hash_string *site_max_num;         // seed host -> site_max_num (values 0 to 99,999,999 only)
    // URL filters
    d_strings *restricted_urls;        // URL prefixes
    d_strings *excluded_urls;
    d_strings *restricted_extensions;
    d_strings *excluded_extensions;
    d_strings *restricted_regexes;
    d_strings *excluded_regexes;
    // request settings
    d_strings *credential_sites;       // Basic credentials, one item per index of the three
    d_strings *credential_users;
    d_strings *credential_passwords;
    d_strings *substitution_sources;   // kept, never applied
    d_strings *substitution_targets;
    d_strings *cookie_domains;         // cookies put into the jar, one item per index of the four
    d_strings *cookie_paths;           // "/" when the file gives none
    d_strings *cookie_names;
    d_strings *cookie_values;
    int32_t disable_all_cookies;       // non-zero: no Cookie header is ever sent
    d_strings *cookie_free_names;      // host suffixes whose hosts get no Cookie header
    d_string *http_proxy;              // "" for none
    int32_t timeout;                   // request time-out; negative keeps the fetcher's (-1)
    int32_t retries;                   // per fetch; negative keeps the fetcher's (0)
    int32_t retry_wait;                // ms between attempts; negative keeps the fetcher's (-1)
    d_string *user_agent;              // "" sends none
    int32_t honor_robots;              // 1
    // links
    int32_t script_links;              // parse-javascript-flash enable
    int32_t link_extraction_disabled;  // hyperlink-extraction disable
    // log
    d_string *log_name;                // "" for no log
    int32_t log_append;                // 0
    int32_t log_mask;                  // 1 status, 2 warning, 4 error (7)
    // frontier
    int32_t frontier_sleep_mode;       // 0
    int32_t frontier_mode;             // 0
    int32_t frontier_sleep_interval;   // s (60)
    int32_t nb_queues;                 // never 0 or below in a record read from a file (100)
    int32_t queue_buffer_size;         // 1000
    int32_t disk_cache_size;           // bits of the disk cache's filter (100000000)
    int32_t depth_first;               // search-mode depth-first, no effect (1)
    // store and quota
    int32_t news_pipeline;             // news-pipeline-mode enable: the XML item store
    d_string *pipeline_host;
    int32_t pipeline_port;
    int32_t pipeline_raw;
    d_string *store_name;              // flatsite store directory, "" for none
    d_string *temp_data_path;          // frontier directory; the store name when the file gives none
    d_string *status_file_path;
    d_string *link_file_path;          // base of the link files
    int32_t store_mbytes;              // per-file limits, -1 for none
    int32_t store_files;
    int32_t quota_mbytes;              // crawl quota, -1 for none
    int32_t quota_files;
    d_string *portal_url;              // kept, no effect
    // checkpoints
    d_string *checkpoint_dir;          // "" for none
    int32_t checkpoint_interval;       // s; 0: no periodic checkpoint
};

// Life cycle. init gives a record with every default and its lock, or null when memory ran
// out (reported). clear restores the defaults under the write lock. Null passes free.
crawler_config *init_crawler_config();
void clear_crawler_config(crawler_config *config);
void free_crawler_config(crawler_config *config);

// Readers: the entry named name (null or "" for the first entry) of the file at path, as a
// new record, or null after raising an error (code 0) with the reason:
//   a file that cannot be read, is larger than CRAWLER_CONF_MAX_FILE_SIZE or does not parse:
//     "Document not parsed successfully.\n" (libxml2), "Couldn't load configuration file '%s'\n";
//   no root element: "Empty document.\n" (the own reader counts it as not parsed);
//   a root without entries: "Failed to find crawler profile named '%s'\n" or
//     "Failed to find any suitable crawler\n";
//   a name no entry carries: "Failed to find crawler profile named '%s'\n" (never another entry);
//   a frontier nb_queues of 0 or below: "frontier's nb_queues should be > 0.\n".
// libxml2 runs without network access, external entities or DTD loading.
crawler_config *read_crawler_config_libxml(const char *path, const char *name);
crawler_config *read_crawler_config(const char *path, const char *name);
// The same over length bytes of text in memory (the file readers' second half).
crawler_config *read_crawler_config_libxml_text(const char *text, uint64_t length, const char *name);
crawler_config *read_crawler_config_text(const char *text, uint64_t length, const char *name);

// Writer forms.
enum crawler_conf_form : int32_t {
    CRAWLER_CONF_FILE = 0,   // every value as stored: the text reads back into the same entry
    CRAWLER_CONF_LOG = 1,    // for the crawl log: cookie values and URL passwords masked
};
// Replaces out's content with the entry as a crawlers file, under the read lock. Values are
// XML-escaped, URLs percent-encode their control bytes; passwords of credentials are never
// written (they read back empty). 1, or 0 when out could not grow (out then empty).
int write_crawler_conf(crawler_config *config, d_string *out, crawler_conf_form form);
