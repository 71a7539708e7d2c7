// crawler: creation with the defaults and release of what the crawler owns.
#include "qvcrawler/crawler.h"

#include "qvcrawler/crawler_log.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/url_hold.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvthread/qvlock.h"
#include "zade/hash_string.h"

crawler *init_crawler()
{
    crawler *c = static_cast<crawler *>(qv_alloc0(sizeof(crawler)));
    if (c == nullptr)
        return nullptr;
    c->lock = init_qvnlock();
    if (c->lock == nullptr) {
        qv_free(c);
        return nullptr;
    }
    c->admin_port = CRAWLER_DEFAULT_ADMIN_PORT;
    c->nb_spiders = CRAWLER_DEFAULT_NB_SPIDERS;
    c->main_loop_sleep_ms = CRAWLER_DEFAULT_MAIN_LOOP_SLEEP_MS;
    return c;
}

void free_crawler(crawler *c)
{
    if (c == nullptr)
        return;
    free_url_hold(c->store);
    free_crawler_log(c->log);
    free_quota_counter(c->quota);
    free_d_string(c->user_agent);
    qv_free(c->seed_page_limits);
    qv_free(c->seed_page_counts);
    free_hash_string(c->seed_hosts);
    free_qvnlock(c->lock);
    qv_free(c);
}
