// The administration operations from another thread while the spiders and the main loop
// run: pause, resume, the user agent the fetchers read, and the shutdown that ends a crawl
// nothing else would end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_hold.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

void yield_sleep(uint32_t)
{
    std::this_thread::yield();
}

std::atomic<int> g_agent_ok{0};

// The administration thread: steers the crawl, then shuts it down.
void *steering_admin(void *arg)
{
    crawler *c = static_cast<crawler *>(arg);
    pause_crawler(c);
    d_string *agent = init_d_string(0);
    for (int i = 0; i < 50; i++) {
        set_user_agent_crawler(c, (i % 2) ? "qvbot/odd" : "qvbot/even");
        get_user_agent_crawler(c, agent);
        if (std::string(get_buff_d_string(agent)).rfind("qvbot/", 0) == 0)
            g_agent_ok++;
    }
    free_d_string(agent);
    resume_crawler(c);
    d_string *dir = init_d_string(0);
    int32_t interval = -1;
    get_checkpoint_settings_crawler(c, dir, &interval);
    free_d_string(dir);
    (void)get_admin_port_crawler(c);
    shutdown_crawler(c);
    return nullptr;
}

TEST(CrawlerThreads, TheAdministrationThreadPausesResumesAndShutsDown)
{
    qv_test::ScratchDir dir;
    crawler *c = init_crawler();
    ASSERT_NE(c, nullptr);
    nfrontier *f = init_nfrontier(dir.path().c_str(), 2, 8);
    ASSERT_NE(f, nullptr);
    c->frontier = nfrontier_to_frontier_handle(dir.path().c_str(), f, init_url_disk_cache(dir.path().c_str(), 64));
    c->log = init_file_crawler_log(dir.at("crawl.log").c_str(), 0);
    c->store = init_null_url_hold();
    ASSERT_TRUE(c->frontier && c->log && c->store);
    c->forever = 1;   // only the shutdown ends this crawl
    c->nb_spiders = 3;
    c->idle_sleep_ms = 1;
    c->main_loop_sleep_ms = 1;
    c->sleep = yield_sleep;
    c->admin_main = steering_admin;
    g_agent_ok = 0;
    EXPECT_EQ(run_crawler(c), 3u);
    EXPECT_EQ(get_stop_crawler(c), 1);
    EXPECT_EQ(get_pause_crawler(c), 0);
    EXPECT_EQ(g_agent_ok, 50);
    EXPECT_EQ(c->running, 0);
    free_crawler(c);
}

}  // namespace
