// The nfrontier kind of the crawler's frontier handle: next, add, busy count, dump.
#include "qvcrawler/frontier_handle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Drives an nfrontier and a url_disk_cache, both kept in one scratch directory, through the
// frontier handle that joins them. A URL goes in by add, is held in a queue, and comes out by
// next, which also raises the busy count until end lowers it again. Where the handle's functions
// don't show an effect, the tests read its slots or cast its frontier field to
// nfrontier_handle_state. A fixture handle is made fresh for each test, so queues, known URLs and
// counts start out empty.
class FrontierHandle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frontier and the cache are made first and then passed to the handle. TearDown frees
        // the handle and the URL string and nothing else, so neither f nor c may be freed by a
        // test.
        nfrontier *f = init_nfrontier(dir_.path().c_str(), 4, 8);
        ASSERT_NE(f, nullptr);
        // The tests take several URLs of one host back to back and expect each call to hand one
        // out, so this is set to 0 before the handle is used.
        f->interval = 0;
        url_disk_cache *c = init_url_disk_cache(dir_.path().c_str(), 1 << 16);
        ASSERT_NE(c, nullptr);
        h_ = nfrontier_to_frontier_handle(dir_.path().c_str(), f, c);
        ASSERT_NE(h_, nullptr);
        url_ = init_d_string(64);
    }
    void TearDown() override
    {
        free_frontier_handle(h_);
        free_d_string(url_);
    }
    qv_test::ScratchDir dir_;
    frontier_handle *h_ = nullptr;
    d_string *url_ = nullptr;
};

TEST_F(FrontierHandle, IsTheNfrontierKind)
{
    EXPECT_EQ(h_->obj_type, 2222);
    EXPECT_EQ(h_->slots.unset_12, nullptr);
    EXPECT_EQ(h_->slots.unset_18, nullptr);
    EXPECT_EQ(h_->slots.constant_zero(h_), 0);
    EXPECT_EQ(h_->slots.constant_one(h_), 1);
    EXPECT_EQ(h_->slots.identity(h_, 37), 37);
    EXPECT_EQ(is_horizon_empty_frontier_handle(h_), 0);
    set_search_order_frontier_handle(h_, 1);   // no effect for this kind
}

// The order in which URLs come out is left open: they are gathered in a set and compared with the
// added set. A URL handed out twice would leave that set with two members instead of three and
// fail the comparison.
TEST_F(FrontierHandle, HandsOutEachAddedUrlOnceAndCountsItBusyUntilEnded)
{
    // An empty and a null URL both answer 0 and leave nothing queued, which the size of 3 further
    // down confirms.
    EXPECT_EQ(add_frontier_handle(h_, "", nullptr), 0);
    EXPECT_EQ(add_frontier_handle(h_, nullptr, nullptr), 0);
    const std::set<std::string> added = {"http://a.example/1", "http://a.example/2", "http://b.example/"};
    for (const std::string &u : added)
        EXPECT_EQ(add_frontier_handle(h_, u.c_str(), nullptr), 1);
    EXPECT_EQ(add_frontier_handle(h_, "http://a.example/1", nullptr), 1);   // known: taken, not queued
    EXPECT_EQ(size_frontier_handle(h_), 3u);

    std::set<std::string> taken;
    uint32_t due = 0;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(next_frontier_handle(h_, url_, &due), FRONTIER_HANDLE_TAKEN);
        taken.insert(get_buff_d_string(url_));
        EXPECT_EQ(busy_count_frontier_handle(h_), i + 1);
    }
    EXPECT_EQ(taken, added);
    // With all three URLs taken but not ended, next answers EMPTY and also clears url_, so a
    // caller doesn't find the previous URL still in it.
    EXPECT_EQ(next_frontier_handle(h_, url_, &due), FRONTIER_HANDLE_EMPTY);
    EXPECT_STREQ(get_buff_d_string(url_), "");
    for (int i = 0; i < 3; i++)
        end_frontier_handle(h_);
    EXPECT_EQ(busy_count_frontier_handle(h_), 0);
    // Begin raises the busy count by itself, without a URL being taken from the queues.
    begin_frontier_handle(h_);
    EXPECT_EQ(busy_count_frontier_handle(h_), 1);
}

// URLs waiting for a merge keep the crawl going; a merge that cannot run leaves them there
// for good, and the crawl must still end rather than poll for ever.
TEST_F(FrontierHandle, AnUnknownListThatCannotBeMergedDoesNotHoldTheCrawlOpen)
{
    EXPECT_EQ(is_exhausted_frontier_handle(h_), 1);
    auto *state = static_cast<nfrontier_handle_state *>(h_->frontier);
    url_list_file *unknown = state->cache->unknown;
    // The real file pointer is kept aside and put back at the end, together with a count of 0,
    // because TearDown still frees the cache that owns this list.
    FILE *file = unknown->file;
    unknown->file = nullptr;   // no list file: the merge cannot run
    unknown->nb_entries = 1;
    EXPECT_EQ(is_exhausted_frontier_handle(h_), 0);   // not merged yet: may still bring URLs
    uint32_t due = 0;
    // This call meets the merge that cannot run. The list still claims one entry afterwards, yet
    // the handle now reports itself exhausted, where it answered 0 just before.
    EXPECT_EQ(next_frontier_handle(h_, url_, &due), FRONTIER_HANDLE_EMPTY);
    EXPECT_EQ(is_exhausted_frontier_handle(h_), 1);
    unknown->nb_entries = 0;
    unknown->file = file;
}

TEST_F(FrontierHandle, ControlBytesAreEncodedBeforeAUrlIsQueued)
{
    // The blank becomes %20, the carriage return %0D and the line feed %0A, while the colon stays.
    // A raw line break would otherwise end the request line early once the URL is sent.
    EXPECT_EQ(add_frontier_handle(h_, "http://a.example/x y\r\nSet: z", nullptr), 1);
    uint32_t due = 0;
    ASSERT_EQ(next_frontier_handle(h_, url_, &due), FRONTIER_HANDLE_TAKEN);
    EXPECT_STREQ(get_buff_d_string(url_), "http://a.example/x%20y%0D%0ASet:%20z");
    // The encoded form is the one known: the same URL again is not queued twice.
    EXPECT_EQ(add_frontier_handle(h_, "http://a.example/x%20y%0D%0ASet:%20z", nullptr), 1);
    // The first copy was already taken, so a size of 0 shows that the second add was recognised
    // and queued nothing, although it returned 1.
    EXPECT_EQ(size_frontier_handle(h_), 0u);
}

TEST_F(FrontierHandle, OtherFrontierModesRaiseTheModeErrorOnlyWithUrlsHeld)
{
    qv_test::ErrorRecorder errors;
    // While nothing is queued, these two slots answer 0 silently. Once a URL is held, each of the
    // three calls below still answers 0 but records one error, which gives the count of 3.
    EXPECT_EQ(h_->slots.nonblocking_next(h_, url_), 0);
    EXPECT_EQ(h_->slots.timed_next(h_, url_, 1), 0);
    EXPECT_EQ(errors.count(), 0u);
    add_frontier_handle(h_, "http://a.example/", nullptr);
    EXPECT_EQ(h_->slots.nonblocking_next(h_, url_), 0);
    EXPECT_EQ(h_->slots.timed_next(h_, url_, 1000), 0);
    EXPECT_EQ(h_->slots.blocking_next(h_, url_), 0);
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_EQ(errors.last(), "this function should never be called, check the frontier mode");
}

TEST_F(FrontierHandle, ResetEmptiesTheQueuesAndTheKnownUrls)
{
    add_frontier_handle(h_, "http://a.example/", nullptr);
    reset_frontier_handle(h_);
    EXPECT_EQ(size_frontier_handle(h_), 0u);
    // The same URL is added again on purpose: had reset emptied the queues alone, it would still
    // be known and the size would stay 0.
    add_frontier_handle(h_, "http://a.example/", nullptr);
    EXPECT_EQ(size_frontier_handle(h_), 1u);
}

TEST_F(FrontierHandle, BlockedHostsGoToTheNfrontier)
{
    EXPECT_EQ(block_host_frontier_handle(h_, "a.example"), 1);
    const auto *state = static_cast<nfrontier_handle_state *>(h_->frontier);
    EXPECT_EQ(get_info_hash_string("a.example", state->frontier->blocked_hosts), 1u);
}

TEST_F(FrontierHandle, DumpWritesKindDirectoryAndCount)
{
    add_frontier_handle(h_, "http://a.example/", nullptr);
    add_frontier_handle(h_, "http://b.example/", nullptr);
    // Dump reports success as 1, which the lambda turns into a bool for the helper. The bytes that
    // come back are compared as a whole with a hand-built string.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *s) { return dump_frontier_handle(h_, s) == 1; });
    std::string want;
    // Appends a 32-bit value lowest byte first, whatever the byte order of the machine: 2222 is
    // 0x08AE and becomes AE 08 00 00.
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; i++)
            want.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
    };
    put(1);
    put(2222);
    // The path is written as its length followed by its bytes, with no terminating NUL. The last
    // number, 2, is the count of URLs added above.
    put(static_cast<int32_t>(dir_.path().size()));
    want += dir_.path();
    put(2);
    EXPECT_EQ(whole, want);
}

TEST(FrontierHandleMaking, NoDirectoryReadsAsTheCurrentOne)
{
    qv_test::ScratchDir dir;
    frontier_handle *h = nfrontier_to_frontier_handle(nullptr, init_nfrontier(dir.path().c_str(), 1, 4),
                                                      init_url_disk_cache(dir.path().c_str(), 64));
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(get_buff_d_string(static_cast<nfrontier_handle_state *>(h->frontier)->directory), "./");
    free_frontier_handle(h);
    EXPECT_EQ(nfrontier_to_frontier_handle("x", nullptr, init_url_disk_cache(dir.path().c_str(), 64)), nullptr);
}

}  // namespace
