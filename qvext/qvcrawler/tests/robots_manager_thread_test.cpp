// Two spiders needing the same unknown site: one fetches its robots.txt, the other waits
// for that fetch and gets the same record.
#include "qvcrawler/robots_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "qvstd/d_string.h"

namespace {

struct SharedSite {
    std::mutex mutex;
    std::condition_variable changed;
    bool someone_waits = false;
    std::atomic<int> fetches{0};
};

SharedSite *g_site = nullptr;

// The fetch holds until the other spider is seen polling, so both meet the same site
// while it is being fetched (bounded, so a fault fails instead of hanging).
int holding_get(void *, const char *, d_string *content)
{
    g_site->fetches++;
    std::unique_lock<std::mutex> lock(g_site->mutex);
    g_site->changed.wait_for(lock, std::chrono::seconds(5), [] { return g_site->someone_waits; });
    strcpy_d_string(content, "User-agent: *\nDisallow: /no\n");
    return 200;
}

void noting_sleep(uint32_t)
{
    {
        std::lock_guard<std::mutex> lock(g_site->mutex);
        g_site->someone_waits = true;
    }
    g_site->changed.notify_all();
    std::this_thread::yield();
}

}  // namespace

TEST(RobotsManagerThreads, TwoSpidersOnOneUnknownSiteFetchItsRobotsFileOnce)
{
    SharedSite site;
    g_site = &site;
    robots_manager *manager = init_robots_manager(64);
    ASSERT_NE(manager, nullptr);
    set_user_agent_robots_manager(manager, "qvbot");
    set_get_robots_manager(manager, holding_get);
    manager->sleep = noting_sleep;
    // The wait is counted in polls and this sleep does not wait: room for as many polls
    // as the fetch takes.
    manager->wait_limit_ms = UINT32_MAX;
    robots_rules *seen[2] = {nullptr, nullptr};
    int allowed[2] = {-1, -1};
    std::thread spiders[2];
    for (int i = 0; i < 2; i++)
        spiders[i] = std::thread([&, i] {
            seen[i] = get_robots_robots_manager(manager, "http://one.example/no/x", nullptr, nullptr);
            allowed[i] = is_allowed_robots_manager(manager, "http://one.example/no/y", nullptr, nullptr);
        });
    for (std::thread &t : spiders)
        t.join();
    EXPECT_EQ(site.fetches.load(), 1);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(allowed[0], 0);
    EXPECT_EQ(allowed[1], 0);
    free_robots_manager(manager);
    g_site = nullptr;
}
