// spider: the spider loop, its per-URL steps and the records it writes.
#include "qvcrawler/spider.h"

#include <strings.h>

#include <cinttypes>
#include <cstring>
#include <ctime>

#include "qvcrawler/content_hashes.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/feed_links.h"
#include "qvcrawler/fetcher.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/guest_pages.h"
#include "qvcrawler/link_extract.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/url_escape.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "qvthread/qvthread.h"
#include "zade/dt_engine.h"

namespace {

// Runs the crawl threads: each takes a URL from the shared frontier, checks it, fetches it, stores
// the page and queues the links found. spider_thread_main builds a spider of its own with two
// fetchers, a link list and a string pool, and loop_spider then calls process_url_spider until the
// crawler's stop flag is set. The crawler, with its frontier, filters, robots manager and store,
// is shared by the threads and has to outlive them. A URL is reported finished to the frontier
// only after its links are queued, which is how the end of the crawl can be told from a short
// lull.
const char kUrlFields[] = "cs-uri s-comment";
const char kCommentFields[] = "s-comment";
const char kLinkFields[] = "link-extractor s-comment";

// What becomes of the loop after one URL.
enum class url_outcome { finished, leave };

void wait_spider(crawler *c, uint32_t ms)
{
    call_sleep_spider(c->sleep, ms);
}

uint32_t idle_ms(const crawler *c)
{
    // An idle time of 0 becomes 1 ms, so that a paused or waiting spider does not ask for a wait
    // of no length in a tight loop.
    return c->idle_sleep_ms == 0 ? 1 : c->idle_sleep_ms;
}

void free_spider(spider *s)
{
    if (s == nullptr)
        return;
    // Also called by init_spider on a half-built spider, so members may be null here. The owner is
    // only borrowed and stays.
    free_fetcher(s->fetch);
    free_fetcher(s->script_fetch);
    free_link_extract_context(s->context);
    free_link_list(s->links);
    free_d_string(s->url);
    free_d_string(s->link);
    free_d_string(s->content_type);
    if (s->pool != nullptr)
        rm_dt_engine(s->pool, 0);
    qv_free(s);
}

// An external script for the link extractor: it passes the same filters, robots rules and
// fetcher as a page, on the spider's second fetcher (the page's answer is being read).
int fetch_script_spider(void *data, const char *url, d_string *reply)
{
    spider *s = static_cast<spider *>(data);
    crawler *c = s->owner;
    // reply first serves as room for the escaped URL. target then takes a copy, so that reply is
    // free to receive the body.
    if (url == nullptr || !escape_url_control_bytes(reply, url, strlen(url)))
        return 0;
    const char *safe = get_buff_d_string(reply);
    d_string *target = strdup_d_string(safe);
    if (target == nullptr)
        return 0;
    int fetched = 0;
    // The order matters: the filters need no fetcher, the robots check may fetch a robots.txt, and
    // the script is requested only when both agree.
    if (is_allowed_url_filters(c->filters, get_buff_d_string(target)) &&
        is_allowed_robots_manager(c->robots, get_buff_d_string(target), s->script_fetch, s->pool) &&
        fetch_url_fetcher(s->script_fetch, get_buff_d_string(target), nullptr, nullptr)) {
        uint64_t n = 0;
        const char *bytes = get_content_fetcher(s->script_fetch, &n);
        fetched = memcpy_d_string(reply, bytes, n);
    }
    free_d_string(target);
    // On a refusal reply still holds the escaped URL, which must not be left there as if it were
    // script text.
    if (!fetched)
        clear_d_string(reply);
    return fetched;
}

spider *init_spider(crawler *c)
{
    spider *s = static_cast<spider *>(qv_alloc0(sizeof(spider)));
    if (s == nullptr)
        return nullptr;
    s->owner = c;
    s->fetch = init_fetcher(c->settings);
    s->script_fetch = init_fetcher(c->settings);
    s->context = init_link_extract_context();
    s->links = init_link_list();
    s->pool = init_dt_engine();
    s->url = init_d_string(256);
    s->link = init_d_string(256);
    s->content_type = init_d_string(64);
    if (s->fetch == nullptr || s->script_fetch == nullptr || s->context == nullptr || s->links == nullptr ||
        s->pool == nullptr || s->url == nullptr || s->link == nullptr || s->content_type == nullptr) {
        free_spider(s);
        return nullptr;
    }
    // The context keeps the spider's address for the hook, so the hook must not run once the
    // spider is freed.
    set_fetch_hook_link_extract_context(s->context, fetch_script_spider, s);
    // Threads start side by side and share this counter; without the lock two spiders could get
    // the same number.
    lock_qvnlock(c->lock);
    s->number = ++c->next_spider_number;
    unlock_qvnlock(c->lock);
    return s;
}

template <typename... Args>
void log_spider(crawler *c, const char *fields, const char *format, Args... args)
{
    if (c->log != nullptr)
        log_format_crawler_log(c->log, CRAWLER_LOG_STATUS, fields, format, args...);
}

// The status line, under the store's lock as the link records are.
void status_line_spider(crawler *c, const char *url, int32_t code, int64_t started)
{
    if (c->status_file == nullptr)
        return;
    if (c->store != nullptr) {
        // The hold spans both the write and its flush, so a status line cannot land in the middle
        // of a link record written under the same lock.
        write_hold_qvrwlock hold(c->store->lock);
        write_status_line_spider(c->status_file, url, code, started);
    }
    else {
        write_status_line_spider(c->status_file, url, code, started);
    }
}

// The link text escaped into the spider's link string, then filters and robots rules on
// the link itself, then the frontier.
int add_feed_link_spider(void *data, const char *link, uint64_t length)
{
    spider *s = static_cast<spider *>(data);
    crawler *c = s->owner;
    // A link that cannot be escaped is dropped. The answer is 1 on each path, so it does not tell
    // whether the link was queued.
    if (!escape_url_control_bytes(s->link, link, length))
        return 1;
    const char *safe = get_buff_d_string(s->link);
    // The robots check gets the second fetcher, because the feed being read is still the content
    // of the first and a fetch there could replace it.
    if (is_allowed_url_filters(c->filters, safe) && is_allowed_robots_manager(c->robots, safe, s->script_fetch, s->pool))
        add_frontier_handle(c->frontier, safe, s->pool);
    return 1;
}

void page_links_spider(spider *s, const char *page_url, const char *content, uint64_t length)
{
    crawler *c = s->owner;
    set_script_links_link_extract_context(s->context, c->script_links != 0 ? 1 : 0);
    // Links are resolved against the URL the fetcher reports, while the record and the log lines
    // name the page as it was taken from the frontier.
    const uint32_t n = extract_links(get_url_fetcher(s->fetch), content, length, s->context, s->links);
    if (c->link_file != nullptr) {
        if (c->store != nullptr) {
            // A record is several writes (page, count, links), so one hold has to cover them all.
            write_hold_qvrwlock hold(c->store->lock);
            write_link_record_spider(c->link_file, page_url, s->links);
        }
        else {
            write_link_record_spider(c->link_file, page_url, s->links);
        }
    }
    log_spider(c, kLinkFields, "Extract %d URLs from %s", static_cast<int>(n), page_url);
    int accepted = 0;
    for (uint32_t i = 0; i < n; i++) {
        // The list holds its links encoded already; a copy only for one that is not.
        const char *safe = get_link_link_list(s->links, i);
        const size_t n_link = strlen(safe);
        if (url_needs_escape(safe, n_link)) {
            if (!escape_url_control_bytes(s->link, safe, n_link))
                continue;
            safe = get_buff_d_string(s->link);
        }
        // The crawler's link rewrite answers 0: a link goes on as it is.
        if (is_allowed_url_filters(c->filters, safe) && !is_guest_quota_exceeded_crawler(page_url, c) &&
            is_allowed_robots_manager(c->robots, page_url, s->script_fetch, s->pool)) {
            // Numbers start at 0 and count accepted links only, so they can fall short of the
            // total logged above.
            log_spider(c, kLinkFields, "No. %d : %s", accepted, safe);
            accepted++;
            add_frontier_handle(c->frontier, safe, s->pool);
        }
    }
    // The list is reused for each page; left full, it would carry these links into the next one.
    clear_link_list(s->links);
}

url_outcome process_url_spider(spider *s, uint32_t due)
{
    crawler *c = s->owner;
    const char *url = get_buff_d_string(s->url);
    // Asked first, so that a forbidden URL costs neither the wait nor a request.
    if (!is_allowed_url_filters(c->filters, url)) {
        log_spider(c, kUrlFields, "%s  is forbidden by the url filter", url);
        return url_outcome::finished;
    }
    const time_t now = time(nullptr);
    // Both times are widened to 64 bits before they are compared and subtracted. A URL due in 30
    // seconds gives left_ms 30000, a single piece; UINT32_MAX milliseconds are about 49.7 days,
    // and a longer wait is split.
    if (static_cast<int64_t>(due) > static_cast<int64_t>(now) && c->frontier_sleep_mode == 0) {
        // In pieces one wait can hold: a far due time must not wrap to a short wait.
        uint64_t left_ms = static_cast<uint64_t>(static_cast<int64_t>(due) - now) * 1000;
        while (left_ms > 0 && !get_stop_crawler(c)) {
            const uint32_t piece = left_ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left_ms);
            wait_spider(c, piece);
            left_ms -= piece;
        }
    }
    // The wait may have ended because of a stop. With leave the loop ends at once and does not
    // report the URL as finished.
    if (get_stop_crawler(c))
        return url_outcome::leave;
    // Here the first fetcher can serve the robots check, as this URL's page has not been fetched
    // into it yet.
    if (!is_allowed_robots_manager(c->robots, url, s->fetch, s->pool)) {
        log_spider(c, kUrlFields, "%s  is forbidden by the robots.txt", url);
        return url_outcome::finished;
    }
    // The quota is only asked about here; the page is counted after a successful fetch, further
    // down.
    if (is_guest_quota_exceeded_crawler(url, c)) {
        log_spider(c, kUrlFields, "%s  guest pages quota exceeds", url);
        return url_outcome::finished;
    }
    // Read before the fetch, so the status line carries the time the request began, not the time
    // the answer came.
    const int64_t started = static_cast<int64_t>(time(nullptr));
    if (!fetch_url_fetcher(s->fetch, url, nullptr, nullptr)) {
        const int32_t code = get_code_fetcher(s->fetch);
        // A failed fetch that still shows 200 has no code worth recording: it is logged as such
        // and leaves no status line.
        if (code == 200) {
            log_spider(c, kUrlFields, "%s  Didn't download (NO HTTP CODE AVAILABLE)", url);
        }
        else {
            log_spider(c, kUrlFields, "%s  Didn't download (HTTP CODE %d)", url, code);
            status_line_spider(c, url, code, started);
        }
        return url_outcome::finished;
    }
    const int32_t code = get_code_fetcher(s->fetch);
    log_spider(c, kUrlFields, "%s  Grabbed page (HTTP CODE %d)", url, code);
    uint64_t body = 0;
    const char *content = get_content_fetcher(s->fetch, &body);
    if (content == nullptr)
        content = "";
    // Contents are texts: binary bodies end at their first zero byte.
    const uint64_t length = strnlen(content, body);
    const bool typed = get_content_type_fetcher(s->fetch, s->content_type) == 1;
    // Repeated content ends here under any URL: it is not stored, gets no status line and its
    // links are not followed.
    if (is_seen_content_hashes(c->seen, content, length)) {
        log_spider(c, kUrlFields, "%s  Seen this content before", url);
        return url_outcome::finished;
    }
    const int32_t type = document_type_spider(typed ? get_buff_d_string(s->content_type) : nullptr);
    // Counting comes with storing: when the count is refused or the crawler stops, the page is
    // neither stored nor listed, yet the code below still looks at its links.
    if (!get_stop_crawler(c) && count_guest_page_crawler(url, c)) {
        // 0 means that the header gave no date. Last-Modified is preferred, and Date is the
        // fallback.
        int64_t date = get_last_modified_headers_http(s->fetch->response->headers);
        if (date == 0)
            date = get_date_headers_http(s->fetch->response->headers);
        // The store takes a signed 32-bit length, so longer text is cut at 2147483647 bytes; link
        // extraction below still gets the full length.
        const int32_t stored_length = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
        if (c->store != nullptr)
            store_document_url_hold(c->store, url, type_name_of(type), nullptr, date, content, stored_length, c->quota);
        status_line_spider(c, url, code, started);
    }
    if (c->link_extraction_disabled != 0 || type != URL_HOLD_TYPE_HTML) {
        // XML is read as a feed, its links coming back one by one through add_feed_link_spider; a
        // raw document ends here without a search for links.
        if (type == URL_HOLD_TYPE_XML)
            extract_feed_links(content, length, add_feed_link_spider, s);
        return url_outcome::finished;
    }
    page_links_spider(s, url, content, length);
    return url_outcome::finished;
}

void loop_spider(spider *s)
{
    crawler *c = s->owner;
    while (!get_stop_crawler(c)) {
        while (get_pause_crawler(c) && !get_stop_crawler(c))
            wait_spider(c, idle_ms(c));
        // The pause loop also ends on a stop, so the flag is read again before a URL is taken.
        if (get_stop_crawler(c))
            break;
        uint32_t due = 0;
        const int answer = next_frontier_handle(c->frontier, s->url, &due);
        if (answer != FRONTIER_HANDLE_TAKEN) {
            // The end is read in one look at the queues and the busy count, so a page
            // whose links are on their way is never taken for the end of the crawl.
            if (c->forever == 0 && answer == FRONTIER_HANDLE_EMPTY && is_exhausted_frontier_handle(c->frontier)) {
                // The flag is shared, so one spider that sees the crawl exhausted ends the loops
                // of the others too.
                set_stop_crawler(c, 1);
                break;
            }
            wait_spider(c, idle_ms(c));
            continue;
        }
        if (process_url_spider(s, due) == url_outcome::leave)
            break;
        // Must come after process_url_spider has queued the page's links. Reported earlier, the
        // URL would no longer count as busy, and another spider could find the queues empty and
        // stop the crawl.
        end_url_frontier_handle(c->frontier, get_buff_d_string(s->url));
    }
}

}  // namespace

int32_t document_type_spider(const char *content_type)
{
    if (content_type == nullptr)
        return URL_HOLD_TYPE_RAW;
    // Each position is tried in turn and the first hit decides. "application/xhtml+xml" meets
    // "html" before "xml" and is HTML, "application/rss+xml" is XML, and "image/png" is raw.
    for (const char *at = content_type; *at != '\0'; at++) {
        if (strncasecmp(at, "text", 4) == 0 || strncasecmp(at, "html", 4) == 0)
            return URL_HOLD_TYPE_HTML;
        if (strncasecmp(at, "xml", 3) == 0)
            return URL_HOLD_TYPE_XML;
    }
    return URL_HOLD_TYPE_RAW;
}

int write_link_record_spider(FILE *file, const char *page_url, const link_list *links)
{
    if (file == nullptr)
        return 0;
    const uint32_t n = links != nullptr ? links->count : 0;
    // A record opens with an empty line, then the page, the count and one link per line. A null
    // list is written as a count of 0.
    bool ok = fprintf(file, "\n%s\n%d\n", page_url, static_cast<int>(n)) > 0;
    for (uint32_t i = 0; ok && i < n; i++)
        ok = fprintf(file, "%s\n", get_link_link_list(links, i)) > 0;
    // The flush puts the record into the file at once, and a failure there also answers 0.
    return ok && fflush(file) == 0 ? 1 : 0;
}

int write_status_line_spider(FILE *file, const char *url, int32_t code, int64_t started)
{
    if (file == nullptr)
        return 0;
    const bool ok = fprintf(file, "%s %d (%d)\n", url, code, static_cast<int>(started)) > 0;
    return ok && fflush(file) == 0 ? 1 : 0;
}

void *spider_thread_main(void *arg)
{
    crawler *c = static_cast<crawler *>(arg);
    // Without a frontier there is nothing to take URLs from, so the thread ends before it builds a
    // spider.
    if (c == nullptr || c->frontier == nullptr)
        return nullptr;
    spider *s = init_spider(c);
    // Only this thread gives up; the stop flag is left alone and the other spiders go on.
    if (s == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", "A spider could not make its fetchers and link extraction");
        return nullptr;
    }
    log_spider(c, kCommentFields, "Crawler thread %lu started", static_cast<unsigned long>(s->number));
    loop_spider(s);
    log_spider(c, kCommentFields, "Crawler thread %lu finished", static_cast<unsigned long>(s->number));
    free_spider(s);
    return nullptr;
}

uint32_t start_spiders_crawler(crawler *c, uint32_t n, qvthread **threads, spider_thread_creator create)
{
    if (c == nullptr || threads == nullptr)
        return 0;
    if (create == nullptr)
        create = create_joinable_qvthread;
    // The robots manager fetches over the spiders' fetchers and waits as they do.
    if (c->robots != nullptr) {
        // A get function set beforehand is kept. This setup has to precede the first create, since
        // a running spider may use the manager at once.
        if (c->robots->get == nullptr)
            set_get_robots_manager(c->robots, get_text_fetcher);
        c->robots->sleep = c->sleep;
    }
    for (uint32_t i = 0; i < n; i++) {
        threads[i] = create(spider_thread_main, c);
        if (threads[i] == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Couldn't start spider thread %u", i);
            // The spiders already running must be told to stop before they are joined, or the join
            // would wait for the crawl to end. Only the first i entries hold threads.
            set_stop_crawler(c, 1);
            join_spiders_crawler(threads, i);
            return 0;
        }
    }
    return n;
}

void join_spiders_crawler(qvthread **threads, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        if (threads[i] == nullptr)
            continue;
        join_qvthread(threads[i]);
        free_qvthread(threads[i]);
        // Cleared so that a second call over the same array passes the entry by and does not free
        // it twice.
        threads[i] = nullptr;
    }
}

uint32_t run_spiders_crawler(crawler *c, uint32_t n)
{
    if (n == 0)
        return 0;
    // Zero-filled, so an entry without a thread reads as null and the join skips it.
    qvthread **threads = static_cast<qvthread **>(qv_alloc0(static_cast<uint64_t>(n) * sizeof(qvthread *)));
    if (threads == nullptr)
        return 0;
    const uint32_t started = start_spiders_crawler(c, n, threads, nullptr);
    // This blocks until the spiders have ended. After a failed start there is nothing left to
    // join, as start_spiders_crawler has done that itself and answered 0.
    if (started == n)
        join_spiders_crawler(threads, n);
    qv_free(threads);
    return started;
}
