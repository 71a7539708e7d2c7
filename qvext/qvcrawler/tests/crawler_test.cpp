// The crawler's main loop and operations over a crawler assembled in the test: when the
// loop stops (quota, forever mode, shutdown), when it checkpoints, the link file, the
// setters and the URL date map. Waits go through a sleep that never sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "qvcrawler/content_plugins.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_hold.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "file_text.h"

namespace {

using qv_crawler_test::file_text;

constexpr uint32_t kMainSleepMs = 4321;   // tells the main loop's sleep from the spiders' waits

// What the test sleep saw, and when it shuts the crawl down.
struct loop_probe {
    std::atomic<uint32_t> main_sleeps{0};
    uint32_t shutdown_at = 0;   // main-loop sleeps before a shutdown; 0: never
    crawler *owner = nullptr;
};
loop_probe *g_probe = nullptr;

void probe_sleep(uint32_t ms)
{
    if (ms != kMainSleepMs) {
        std::this_thread::yield();
        return;
    }
    const uint32_t n = ++g_probe->main_sleeps;
    if (g_probe->shutdown_at != 0 && n >= g_probe->shutdown_at)
        shutdown_crawler(g_probe->owner);
}

std::atomic<uint32_t> g_now{0};
uint32_t probe_clock()
{
    return g_now.load();
}

std::atomic<uint32_t> g_checkpoints{0};
std::string g_checkpoint_dir;
int probe_checkpoint(crawler *, const char *dir)
{
    g_checkpoint_dir = dir;
    ++g_checkpoints;
    return 1;
}

class CrawlerLoop : public ::testing::Test {
  protected:
    void SetUp() override
    {
        c_ = init_crawler();
        ASSERT_NE(c_, nullptr);
        nfrontier *f = init_nfrontier(dir_.path().c_str(), 2, 8);
        ASSERT_NE(f, nullptr);
        f->interval = 0;
        const char *dir = dir_.path().c_str();
        c_->frontier = nfrontier_to_frontier_handle(dir, f, init_url_disk_cache(dir, 64));
        c_->log = init_file_crawler_log(dir_.at("crawl.log").c_str(), 0);
        c_->store = init_null_url_hold();
        ASSERT_TRUE(c_->frontier && c_->log && c_->store);
        out_ = fopen(dir_.at("out.txt").c_str(), "w+");
        err_ = fopen(dir_.at("err.txt").c_str(), "w+");
        ASSERT_TRUE(out_ && err_);
        c_->console = out_;
        c_->error_console = err_;
        c_->main_loop_sleep_ms = kMainSleepMs;
        c_->idle_sleep_ms = 1;
        c_->sleep = probe_sleep;
        probe_.owner = c_;
        g_probe = &probe_;
        g_checkpoints = 0;
        g_checkpoint_dir.clear();
    }
    void TearDown() override
    {
        free_crawler(c_);
        g_probe = nullptr;
        fclose(out_);
        fclose(err_);
    }
    std::string log_text()
    {
        flush_crawler_log(c_->log);
        return file_text(dir_.at("crawl.log"));
    }
    std::string out_text()
    {
        fflush(out_);
        return file_text(dir_.at("out.txt"));
    }
    std::string err_text()
    {
        fflush(err_);
        return file_text(dir_.at("err.txt"));
    }
    // The files quota reached before the crawl starts.
    void fill_quota()
    {
        set_files_limit_quota_counter(c_->quota, 1);
        count_quota_counter(c_->quota, 10);
        ASSERT_EQ(is_reached_quota_counter(c_->quota), 1);
    }

    qv_test::ScratchDir dir_;
    crawler *c_ = nullptr;
    FILE *out_ = nullptr;
    FILE *err_ = nullptr;
    loop_probe probe_;
};

int g_admin_runs = 0;
void *counting_admin(void *)
{
    g_admin_runs++;
    return nullptr;
}

TEST_F(CrawlerLoop, NoSpidersReturnsAtOnceWithoutTheAdministrationThread)
{
    g_admin_runs = 0;
    c_->admin_main = counting_admin;
    set_nb_spiders_crawler(c_, 0);
    EXPECT_EQ(run_crawler(c_), 0u);
    EXPECT_EQ(g_admin_runs, 0);
    EXPECT_EQ(probe_.main_sleeps, 0u);
    EXPECT_EQ(c_->running, 0);
    EXPECT_EQ(log_text().find("main loop"), std::string::npos);
}

TEST_F(CrawlerLoop, AQuotaReachedAtTheFirstCheckStopsAfterOneSleep)
{
    fill_quota();
    pause_crawler(c_);   // the spiders wait, so only the main loop can end the crawl
    EXPECT_EQ(run_crawler(c_), 1u);
    EXPECT_EQ(probe_.main_sleeps, 1u);
    EXPECT_EQ(get_stop_crawler(c_), 1);
    EXPECT_EQ(c_->running, 0);
    EXPECT_EQ(out_text(), "stop the crawler because quota full!\n");
    const std::string log = log_text();
    EXPECT_NE(log.find("Crawler main loop started"), std::string::npos) << log;
    EXPECT_NE(log.find("Stopping crawl - Crawler's quota exceeded"), std::string::npos) << log;
    EXPECT_NE(log.find("Crawler main loop ended"), std::string::npos) << log;
}

TEST_F(CrawlerLoop, ForeverModeStopsOnlyByShutdown)
{
    fill_quota();   // and the frontier is empty: neither ends a crawl in forever mode
    c_->forever = 1;
    probe_.shutdown_at = 3;
    EXPECT_EQ(run_crawler(c_), 1u);
    EXPECT_EQ(probe_.main_sleeps, 3u);
    EXPECT_EQ(out_text(), "");
    const std::string log = log_text();
    EXPECT_NE(log.find("Crawler manually stopped."), std::string::npos) << log;
    EXPECT_EQ(log.find("Stopping crawl"), std::string::npos) << log;
}

TEST_F(CrawlerLoop, AnEmptyFrontierEndsTheCrawlThroughTheSpiders)
{
    c_->nb_spiders = 2;
    EXPECT_EQ(run_crawler(c_), 2u);
    EXPECT_EQ(get_stop_crawler(c_), 1);
    EXPECT_EQ(out_text(), "");
}

TEST_F(CrawlerLoop, CheckpointsFollowTheIntervalAndNeedADirectory)
{
    c_->forever = 1;
    c_->clock = probe_clock;
    c_->checkpoint = probe_checkpoint;
    c_->checkpoint_interval = 5;
    c_->next_checkpoint_time = 100;
    g_now = 101;

    // No directory: none taken, no next time computed.
    probe_.shutdown_at = 2;
    run_crawler(c_);
    EXPECT_EQ(g_checkpoints, 0u);
    EXPECT_EQ(c_->next_checkpoint_time, 100u);
    EXPECT_EQ(checkpoint_now_crawler(c_), 0);

    // A second crawler with a directory: one checkpoint while the clock stands still.
    free_crawler(c_);
    SetUp();
    c_->forever = 1;
    c_->clock = probe_clock;
    c_->checkpoint = probe_checkpoint;
    c_->checkpoint_interval = 5;
    c_->next_checkpoint_time = 100;
    c_->checkpoint_dir = strdup_d_string(dir_.at("cp").c_str());
    probe_.shutdown_at = 3;
    run_crawler(c_);
    EXPECT_EQ(g_checkpoints, 1u);
    EXPECT_EQ(g_checkpoint_dir, dir_.at("cp"));
    EXPECT_EQ(c_->next_checkpoint_time, 106u);
    EXPECT_NE(log_text().find("Checkpointed the crawler to " + dir_.at("cp") + "\n"), std::string::npos);

    EXPECT_EQ(checkpoint_now_crawler(c_), 1);
    EXPECT_EQ(g_checkpoints, 2u);
    d_string *dir = init_d_string(0);
    int32_t interval = 0;
    EXPECT_EQ(get_checkpoint_settings_crawler(c_, dir, &interval), 1);
    EXPECT_EQ(std::string(get_buff_d_string(dir)), dir_.at("cp"));
    EXPECT_EQ(interval, 5);
    free_d_string(dir);
}

TEST_F(CrawlerLoop, CheckpointNowNeedsAnIntervalAndLogsLikeTheMainLoop)
{
    c_->clock = probe_clock;
    c_->checkpoint = probe_checkpoint;
    c_->checkpoint_dir = strdup_d_string(dir_.at("cp").c_str());
    g_now = 200;

    // Interval 0: the page's request does nothing.
    EXPECT_EQ(checkpoint_now_crawler(c_), 0);
    EXPECT_EQ(g_checkpoints, 0u);
    EXPECT_EQ(log_text().find("Checkpointed"), std::string::npos);

    c_->checkpoint_interval = 7;
    EXPECT_EQ(checkpoint_now_crawler(c_), 1);
    EXPECT_EQ(g_checkpoints, 1u);
    EXPECT_EQ(c_->next_checkpoint_time, 207u);
    EXPECT_NE(log_text().find("Checkpointed the crawler to " + dir_.at("cp") + "\n"), std::string::npos);
}

TEST_F(CrawlerLoop, TheLinkFileIsNumberedOrDroppedWhenItCannotOpen)
{
    c_->link_file_base = strdup_d_string(dir_.at("links").c_str());
    run_crawler(c_);
    ASSERT_NE(c_->link_file, nullptr);
    EXPECT_EQ(std::string(get_buff_d_string(c_->link_file_name)), dir_.at("links") + ".1");
    EXPECT_EQ(c_->link_file_number, 1u);
    EXPECT_EQ(err_text(), "");

    free_crawler(c_);
    SetUp();
    const std::string bad = dir_.at("no-such-dir/links");
    c_->link_file_base = strdup_d_string(bad.c_str());
    run_crawler(c_);
    EXPECT_EQ(c_->link_file, nullptr);
    EXPECT_EQ(c_->link_file_base, nullptr);
    EXPECT_EQ(err_text(),
              "The link file " + bad + ".1 cann't be opened to write. The links will not be stored.\n");
}

TEST_F(CrawlerLoop, SettersWaitForTheCrawlToEnd)
{
    c_->running = 1;
    set_nb_spiders_crawler(c_, 7);
    set_admin_port_crawler(c_, 9000);
    set_stop_when_empty_crawler(c_, 1);
    set_admin_thread_sleep_time_crawler(c_, 5);
    EXPECT_EQ(c_->nb_spiders, CRAWLER_DEFAULT_NB_SPIDERS);
    EXPECT_EQ(get_admin_port_crawler(c_), CRAWLER_DEFAULT_ADMIN_PORT);
    EXPECT_EQ(c_->stop_when_empty, 0u);
    EXPECT_EQ(c_->main_loop_sleep_ms, 5u);
    c_->running = 0;
    set_nb_spiders_crawler(c_, 7);
    set_admin_port_crawler(c_, 9000);
    set_stop_when_empty_crawler(c_, 1);
    EXPECT_EQ(c_->nb_spiders, 7u);
    EXPECT_EQ(get_admin_port_crawler(c_), 9000u);
    EXPECT_EQ(c_->stop_when_empty, 1u);
}

TEST_F(CrawlerLoop, TheUserAgentIsSetEmptiedAndCopiedAndTheAccessorsAnswer)
{
    d_string *agent = init_d_string(0);
    get_user_agent_crawler(c_, agent);
    EXPECT_EQ(std::string(get_buff_d_string(agent)), "");
    EXPECT_EQ(set_user_agent_crawler(c_, "qvbot/2"), 1);
    get_user_agent_crawler(c_, agent);
    EXPECT_EQ(std::string(get_buff_d_string(agent)), "qvbot/2");
    EXPECT_EQ(set_user_agent_crawler(c_, nullptr), 1);
    get_user_agent_crawler(c_, agent);
    EXPECT_EQ(std::string(get_buff_d_string(agent)), "");
    free_d_string(agent);
    EXPECT_NE(get_content_plugins_crawler(c_), nullptr);
    EXPECT_EQ(get_nb_plugins_content_plugin_set(get_content_plugins_crawler(c_)), 0);
    EXPECT_EQ(get_log_crawler(c_), c_->log);
}

TEST_F(CrawlerLoop, AUrlDateMapFeedsTheFrontierOnce)
{
    hash_string *map = init_hash_string(8, 1);
    add_string_elt_hash_string(map, "http://127.0.0.1/a", "20260101");
    add_string_elt_hash_string(map, "http://127.0.0.1/b", "20260102");
    set_url_date_map_crawler(c_, map);
    EXPECT_EQ(c_->url_date_map, map);
    EXPECT_EQ(size_frontier_handle(c_->frontier), 2u);
    set_url_date_map_crawler(c_, map);   // the same map: nothing added again
    EXPECT_EQ(size_frontier_handle(c_->frontier), 2u);
    set_url_date_map_crawler(c_, nullptr);
    EXPECT_EQ(c_->url_date_map, nullptr);
    free_hash_string(map);
}

}  // namespace
