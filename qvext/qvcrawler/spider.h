// spider: the crawler's spider threads. Each takes the next due URL from the frontier,
// checks it against the URL filters, the robots rules and the seed page limits, fetches
// it, drops contents already seen, stores the document and feeds its links back into the
// frontier, until the crawler's stop flag is set or the crawl has nothing left. Also the
// link file record and the status file line the spiders write, and the start and join of
// a crawl's spiders.
#pragma once

#include <cstdint>
#include <cstdio>

struct crawler;
struct d_string;
struct dt_engine;
struct fetcher;
struct link_extract_context;
struct link_list;
struct qvthread;

// One spider's own objects, made at thread start and freed at its end.
struct spider {
    crawler *owner;                   // the crawl (shared)
    uint32_t number;                  // tells the spiders apart in the log
    fetcher *fetch;                   // the pages
    fetcher *script_fetch;            // external scripts, so the page's answer stays intact
    link_extract_context *context;    // link extraction
    link_list *links;                 // the links of the current page
    dt_engine *pool;                  // working strings and dictionaries
    d_string *url;                    // the URL being processed
    d_string *link;                   // a link, escaped
    d_string *content_type;           // the answer's Content-Type
};

// The thread body, given the crawler: returns null when the spider has stopped. Nothing
// is done for a crawler without a frontier; an error is raised when the spider's own
// objects cannot be made (memory, or no request settings).
void *spider_thread_main(void *crawler);

// The document type of a Content-Type value (null: none): the first of "text" or "html"
// (0) and "xml" (2) found from the start, compared without regard to case; else 4.
int32_t document_type_spider(const char *content_type);

// Records the spiders append. Both give 1 when every byte was written, else 0.
// "\n%s\n%d\n" with the page URL and the link count, then "%s\n" per link.
int write_link_record_spider(FILE *file, const char *page_url, const link_list *links);
// "%s %d (%d)\n": URL, HTTP status, the time the fetch began (seconds since 1970).
int write_status_line_spider(FILE *file, const char *url, int32_t code, int64_t started);

// Starting and joining a crawl's spiders. create makes one joinable thread (null:
// create_joinable_qvthread). start_spiders_crawler starts n spiders into threads (n
// entries): n, or 0 after the error "Couldn't start spider thread %u" when one could not be
// made, the crawl then stopped and the spiders already started joined.
using spider_thread_creator = qvthread *(*)(void *(*start)(void *), void *arg);
uint32_t start_spiders_crawler(crawler *crawler, uint32_t n, qvthread **threads, spider_thread_creator create);
// Joins and frees the n threads, in start order.
void join_spiders_crawler(qvthread **threads, uint32_t n);
// Both together: n spiders run to the end of the crawl. The spiders started (0 on failure).
uint32_t run_spiders_crawler(crawler *crawler, uint32_t n);
