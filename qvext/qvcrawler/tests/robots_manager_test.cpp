// The spiders' robots manager: one fetch per site, honour flag, placeholder waits.
#include "qvcrawler/robots_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "zade/hash_string.h"

namespace {

// A fetcher stand-in: answers every robots.txt URL with one status and text, and records
// the URLs asked.
struct StubSite {
    int status = 200;
    std::string text;
    std::vector<std::string> asked;
};

// The manager passes the fetcher pointer through unread, which is how the test's own StubSite
// arrives here. Recording the URL before answering makes the number of fetches countable.
int stub_get(void *fetcher, const char *url, d_string *content)
{
    StubSite *site = static_cast<StubSite *>(fetcher);
    site->asked.emplace_back(url);
    strcpy_d_string(content, site->status == 200 ? site->text.c_str() : "");
    return site->status;
}

class RobotsManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_ = init_robots_manager(64);
        ASSERT_NE(manager_, nullptr);
        ASSERT_EQ(set_user_agent_robots_manager(manager_, "qvbot/1.0"), 1);
        // Replaces the real fetch, so the tests touch no network.
        set_get_robots_manager(manager_, stub_get);
        site_.text = "User-agent: *\nDisallow: /private\n";
    }
    void TearDown() override { free_robots_manager(manager_); }
    int allowed(const char *url) { return is_allowed_robots_manager(manager_, url, &site_, nullptr); }

    robots_manager *manager_ = nullptr;
    StubSite site_;
};

TEST_F(RobotsManager, FetchesEachSiteOnceAndAppliesItsRules)
{
    // The first question about the site fetches its rules; the two after it are answered from the
    // stored record, so a single URL is recorded below. The port belongs to the site's key and to
    // the robots.txt URL.
    EXPECT_EQ(allowed("http://a.example:8080/private/x"), 0);
    EXPECT_EQ(allowed("http://a.example:8080/public"), 1);
    EXPECT_EQ(allowed("http://a.example:8080/private"), 0);
    EXPECT_EQ(site_.asked, (std::vector<std::string>{"http://a.example:8080/robots.txt"}));
    EXPECT_EQ(get_info_hash_string("a.example:8080", manager_->sites), ROBOTS_MANAGER_FIRST_ENTRY);
    EXPECT_EQ(allowed("http://b.example/private"), 0);
    EXPECT_EQ(site_.asked.size(), 2u);
    // Each of the two sites with rules took an entry of its own, which moved the next free one on.
    EXPECT_EQ(manager_->next_entry, 4);
}

TEST_F(RobotsManager, ASiteWithoutRulesIsOpenAndNotAskedAgain)
{
    // A site that answers 404 is stored under a marker of its own instead of an entry. Without it,
    // every page of such a site would ask for robots.txt again.
    site_.status = 404;
    EXPECT_EQ(allowed("http://a.example/private"), 1);
    EXPECT_EQ(allowed("http://a.example/private/y"), 1);
    EXPECT_EQ(site_.asked.size(), 1u);
    EXPECT_EQ(get_info_hash_string("a.example", manager_->sites), ROBOTS_MANAGER_NO_RULES);
    EXPECT_EQ(get_robots_robots_manager(manager_, "http://a.example/", &site_, nullptr), nullptr);
}

TEST_F(RobotsManager, WithoutHonourNoRobotsFileIsFetched)
{
    // With the flag off the page is allowed although the stub's text forbids /private, and the
    // site is not even asked.
    set_honor_robots_manager(manager_, 0);
    EXPECT_EQ(allowed("http://a.example/private"), 1);
    EXPECT_TRUE(site_.asked.empty());
}

TEST_F(RobotsManager, OtherSchemesAndEmptyHostsHaveNoRules)
{
    // Neither a URL of another scheme nor an http URL with an empty host names a site to ask, so
    // all three are allowed without a fetch.
    EXPECT_EQ(allowed("ftp://a.example/private"), 1);
    EXPECT_EQ(allowed("mailto:x@a.example"), 1);
    EXPECT_EQ(allowed("http:///private"), 1);
    EXPECT_TRUE(site_.asked.empty());
}

TEST_F(RobotsManager, AFetchThatNeverEndsIsWaitedForOnlyUpToTheLimit)
{
    // Enters the placeholder by hand, as if another spider had begun the fetch. No thread will
    // replace it, so the wait can end only at its limit.
    add_elt_hash_string(manager_->sites, "stuck.example", ROBOTS_MANAGER_FETCHING);
    int polls = 0;
    // The sleep lambda captures nothing, so that it can serve as a plain function pointer; it
    // reaches the local count through this static pointer.
    static int *counter = nullptr;
    counter = &polls;
    manager_->sleep = [](uint32_t) { ++*counter; };
    // With a limit of 0 the manager gives up before its first poll. The page is then allowed,
    // although the stub's rules would forbid it.
    manager_->wait_limit_ms = 0;
    EXPECT_EQ(allowed("http://stuck.example/private"), 1);
    EXPECT_EQ(polls, 0);
    // The bound is a number of one-second polls, the same with a sleep that does not wait.
    manager_->wait_limit_ms = 3 * ROBOTS_MANAGER_POLL_MS;
    // A limit of three poll lengths gives exactly three calls of the sleep, and the waiting spider
    // does not start a fetch of its own.
    EXPECT_EQ(allowed("http://stuck.example/private"), 1);
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(site_.asked.empty());
    // The placeholder stays for the spider that entered it.
    EXPECT_EQ(get_info_hash_string("stuck.example", manager_->sites), ROBOTS_MANAGER_FETCHING);
}

}  // namespace
