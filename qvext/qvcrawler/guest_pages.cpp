// guest_pages: seed-host lookups and the counts under the crawler lock.
#include "qvcrawler/guest_pages.h"

#include "qvcrawler/crawler.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/url_host.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvthread/qvlock.h"
#include "zade/hash_string.h"

namespace {

// The seed number of the URL's host, or QV_NONE when it has no limited seed. host
// receives the host text.
uint32_t limited_seed_of(crawler *c, const char *url, d_string *host)
{
    if (c->seed_hosts == nullptr || !get_host_url_host(host, url))
        return QV_NONE;
    const uint32_t seed = get_info_hash_string(get_buff_d_string(host), c->seed_hosts);
    // Keeps the seed inside both arrays. Limits at or above CRAWLER_NO_PAGE_LIMIT are sorted out
    // here, so the callers' limit + 1 cannot wrap.
    if (seed >= c->nb_seeds || c->seed_page_limits == nullptr || c->seed_page_counts == nullptr ||
        c->seed_page_limits[seed] >= CRAWLER_NO_PAGE_LIMIT)
        return QV_NONE;
    return seed;
}

}  // namespace

// Without memory for the host text the page is allowed and not counted.
int count_guest_page_crawler(const char *url, crawler *c)
{
    d_string *host = init_d_string(64);
    if (host == nullptr)
        return 1;
    const uint32_t seed = limited_seed_of(c, url, host);
    if (seed == QV_NONE) {
        free_d_string(host);
        return 1;
    }
    bool counted = false;
    bool now_full = false;
    lock_qvnlock(c->lock);
    const uint32_t room = c->seed_page_limits[seed] + 1;
    // Test and increment share one hold, so two spiders cannot both take the last place. With
    // limit 2 room is 3: the third page is counted and sets now_full, the fourth gets 0.
    if (c->seed_page_counts[seed] < room) {
        c->seed_page_counts[seed]++;
        counted = true;
        now_full = c->seed_page_counts[seed] == room;
    }
    unlock_qvnlock(c->lock);
    // Done after the crawler lock is released, so the frontier's mutex is not taken inside it.
    if (now_full && c->frontier != nullptr)
        block_host_frontier_handle(c->frontier, get_buff_d_string(host));
    free_d_string(host);
    return counted ? 1 : 0;
}

// Reads without reserving a place, so the answer can be outdated at once; count_guest_page_crawler
// decides.
int is_guest_quota_exceeded_crawler(const char *url, crawler *c)
{
    d_string *host = init_d_string(64);
    if (host == nullptr)
        return 0;
    const uint32_t seed = limited_seed_of(c, url, host);
    free_d_string(host);
    if (seed == QV_NONE)
        return 0;
    lock_qvnlock(c->lock);
    const int full = c->seed_page_counts[seed] >= c->seed_page_limits[seed] + 1 ? 1 : 0;
    unlock_qvnlock(c->lock);
    return full;
}
