// Per-seed page limits: counts, the full answer and the host blocked in the frontier.
#include "qvcrawler/guest_pages.h"

#include <gtest/gtest.h>

#include "qvcrawler/crawler.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Checks how the crawler counts stored pages against the limit of the seed whose host they come
// from. A page's URL is reduced to a host key, seed_hosts turns that key into a seed index, and
// the index selects a limit and a counter in two parallel arrays. The page that uses up the limit
// also gets its host blocked in the frontier, so the crawler needs a frontier handle before any
// page is counted.
class GuestPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        c_ = init_crawler();
        ASSERT_NE(c_, nullptr);
        c_->frontier = nfrontier_to_frontier_handle(dir_.path().c_str(), init_nfrontier(dir_.path().c_str(), 2, 4),
                                                    init_url_disk_cache(dir_.path().c_str(), 64));
        ASSERT_NE(c_->frontier, nullptr);
        // Seed 0 allows one page (limit 0), seed 1 three (limit 2), seed 2 none listed.
        c_->nb_seeds = 3;
        // Both arrays have one element per seed and start zeroed, which is what gives seed 0 its
        // limit of 0. A limit is the number of pages allowed after the first, so 2 lets three
        // through.
        c_->seed_page_limits = static_cast<uint32_t *>(qv_alloc0(3 * sizeof(uint32_t)));
        c_->seed_page_counts = static_cast<uint32_t *>(qv_alloc0(3 * sizeof(uint32_t)));
        c_->seed_page_limits[1] = 2;
        c_->seed_page_limits[2] = CRAWLER_NO_PAGE_LIMIT;
        c_->seed_hosts = init_hash_string(8, 0);
        // The stored number is the seed's index into the two arrays. The key carries the port when
        // the URL has one, and seed 2 gets no entry at all.
        add_elt_hash_string(c_->seed_hosts, "one.example", 0);
        add_elt_hash_string(c_->seed_hosts, "three.example:81", 1);
    }
    void TearDown() override
    {
        free_crawler(c_);
    }
    // The table of blocked hosts is tested for null before the lookup, so a frontier without one
    // simply counts as having blocked nothing.
    bool blocked(const char *host)
    {
        auto *state = static_cast<nfrontier_handle_state *>(c_->frontier->frontier);
        return state->frontier->blocked_hosts != nullptr &&
               get_info_hash_string(host, state->frontier->blocked_hosts) == 1;
    }
    qv_test::ScratchDir dir_;
    crawler *c_ = nullptr;
};

// The first page finds the quota open, is counted and blocks the host at once. After that the
// quota reads as exceeded for both http and https, and a further count answers 0 without moving
// the counter, which stays at 1.
TEST_F(GuestPages, LimitZeroStoresTheFirstPageOnly)
{
    EXPECT_EQ(is_guest_quota_exceeded_crawler("http://one.example/", c_), 0);
    EXPECT_EQ(count_guest_page_crawler("http://one.example/", c_), 1);
    EXPECT_TRUE(blocked("one.example"));
    EXPECT_EQ(is_guest_quota_exceeded_crawler("http://one.example/b", c_), 1);
    EXPECT_EQ(is_guest_quota_exceeded_crawler("https://one.example/b", c_), 1);
    EXPECT_EQ(count_guest_page_crawler("http://one.example/b", c_), 0);
    EXPECT_EQ(c_->seed_page_counts[0], 1u);
}

TEST_F(GuestPages, ALimitCountsItsHostWithThePort)
{
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(is_guest_quota_exceeded_crawler("http://three.example:81/x", c_), 0);
        EXPECT_EQ(count_guest_page_crawler("http://three.example:81/x", c_), 1);
        // The host is blocked by the third page itself (i == 2), not by the first one refused
        // after it.
        EXPECT_EQ(blocked("three.example:81"), i == 2);
    }
    EXPECT_EQ(count_guest_page_crawler("http://three.example:81/y", c_), 0);
    EXPECT_EQ(count_guest_page_crawler("http://three.example/y", c_), 1);   // another host
}

// Counting answers 1, meaning the page may be stored, for an unlisted host, another scheme, a
// missing scheme and an empty URL. The ftp case names a limited host, yet the counter of seed 0
// stays at 0.
TEST_F(GuestPages, HostsWithoutALimitedSeedAreNeverCounted)
{
    for (const char *url : {"http://other.example/", "ftp://one.example/", "one.example/", ""}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(count_guest_page_crawler(url, c_), 1);
        EXPECT_EQ(is_guest_quota_exceeded_crawler(url, c_), 0);
    }
    EXPECT_EQ(c_->seed_page_counts[0], 0u);
}

}  // namespace
