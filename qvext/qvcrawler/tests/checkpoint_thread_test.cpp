// Checkpoints and state dumps taken while other threads add URLs to the frontier.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qvcrawler/checkpoint.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds a crawler without a store, which the caller must free. take_checkpoint_crawler is set as
// its checkpoint function, so that checkpoint_now_crawler has something to run.
crawler *make_crawler(const std::string &frontier_dir, const std::string &checkpoint_dir)
{
    crawler *c = init_crawler();
    EXPECT_NE(c, nullptr);
    nfrontier *f = init_nfrontier(frontier_dir.c_str(), 4, 8);
    EXPECT_NE(f, nullptr);
    f->interval = 0;
    c->frontier = nfrontier_to_frontier_handle(frontier_dir.c_str(), f, init_url_disk_cache(frontier_dir.c_str(), 1 << 16));
    c->log = init_null_crawler_log();
    c->checkpoint_dir = strdup_d_string(checkpoint_dir.c_str());
    c->checkpoint = take_checkpoint_crawler;
    c->checkpoint_interval = 60;   // checkpoints on demand need an interval
    return c;
}

// A frontier directory and a checkpoint directory beside it, removed at the end.
struct crawl_dirs {
    // Members are initialised in the order of their declaration and before this body runs, so root
    // must stay first: both paths are built from it, and mkdir needs the finished path. The
    // checkpoint directory is left for the first checkpoint to make.
    crawl_dirs() { EXPECT_EQ(mkdir(frontier_dir.c_str(), 0700), 0); }
    qv_test::ScratchDir root;
    std::string frontier_dir = root.at("frontier");
    std::string checkpoint_dir = root.at("checkpoint");
};

// Three threads add 40 URLs each, every thread to its own host, so no two URLs are equal and 120
// must be there after the restore. Checkpoints and dumps run in the main thread meanwhile.
TEST(CheckpointThreads, CheckpointsAndDumpsWhileUrlsAreAddedLoseNoUrl)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    crawl_dirs dirs;
    const std::string &frontier_dir = dirs.frontier_dir;
    const std::string &checkpoint_dir = dirs.checkpoint_dir;
    crawler *c = make_crawler(frontier_dir, checkpoint_dir);

    constexpr int kAdders = 3;
    constexpr int kUrls = 40;
    std::vector<std::thread> adders;
    for (int t = 0; t < kAdders; t++)
        adders.emplace_back([c, t] {
            for (int i = 0; i < kUrls; i++) {
                const std::string url = "http://h" + std::to_string(t) + ".example/" + std::to_string(i);
                EXPECT_EQ(add_frontier_handle(c->frontier, url.c_str(), nullptr), 1);
            }
        });
    for (int round = 0; round < 4; round++) {
        EXPECT_EQ(checkpoint_now_crawler(c), 1);
        char *data = nullptr;
        size_t size = 0;
        FILE *stream = open_memstream(&data, &size);
        ASSERT_NE(stream, nullptr);
        // What the dump contains depends on how far the adders are, so its success is checked and
        // its bytes are dropped.
        EXPECT_EQ(dump_crawler(c, stream), 1);
        p_fclose(stream);
        free(data);
    }
    for (std::thread &t : adders)
        t.join();
    // The earlier checkpoints may hold any part of the URLs. This one runs after the joins, so it
    // must hold the full set.
    EXPECT_EQ(checkpoint_now_crawler(c), 1);
    free_crawler(c);

    crawler *restored = make_crawler(frontier_dir, checkpoint_dir);
    ASSERT_EQ(restore_crawler_checkpoint(restored), 1);
    EXPECT_EQ(size_frontier_handle(restored->frontier), static_cast<uint32_t>(kAdders * kUrls));
    free_crawler(restored);
}

// The 60 URLs are spread over 5 hosts. Three takers take 10 each and finish 9, so 27 are done, 30
// are still queued and 3 are in progress.
TEST(CheckpointThreads, CheckpointsWhileSpidersTakeUrlsKeepEveryUrlInProgress)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    crawl_dirs dirs;
    const std::string &frontier_dir = dirs.frontier_dir;
    const std::string &checkpoint_dir = dirs.checkpoint_dir;
    crawler *c = make_crawler(frontier_dir, checkpoint_dir);
    constexpr int kUrls = 60;
    for (int i = 0; i < kUrls; i++) {
        const std::string url = "http://h" + std::to_string(i % 5) + ".example/" + std::to_string(i);
        ASSERT_EQ(add_frontier_handle(c->frontier, url.c_str(), nullptr), 1);
    }
    constexpr int kTakers = 3;
    constexpr int kTaken = 10;
    std::vector<std::thread> takers;
    for (int t = 0; t < kTakers; t++)
        takers.emplace_back([c] {
            d_string *url = init_d_string(64);
            uint32_t due = 0;
            // Every URL taken is finished but the last, which stays in progress.
            for (int i = 0; i < kTaken; i++) {
                // 30 takes out of 60 URLs cannot empty the frontier, so a checkpoint running at
                // the same time must not make it look empty.
                EXPECT_EQ(next_frontier_handle(c->frontier, url, &due), FRONTIER_HANDLE_TAKEN);
                if (i + 1 < kTaken)
                    end_url_frontier_handle(c->frontier, get_buff_d_string(url));
            }
            free_d_string(url);
        });
    for (int round = 0; round < 4; round++)
        EXPECT_EQ(checkpoint_now_crawler(c), 1);
    for (std::thread &t : takers)
        t.join();
    EXPECT_EQ(checkpoint_now_crawler(c), 1);
    free_crawler(c);

    crawler *restored = make_crawler(frontier_dir, checkpoint_dir);
    ASSERT_EQ(restore_crawler_checkpoint(restored), 1);
    // 60 - 3 * 9 = 33: the 30 queued URLs and the 3 in progress, which the restore puts back in
    // the queue. 30 would mean that the URLs in progress were lost.
    EXPECT_EQ(size_frontier_handle(restored->frontier), static_cast<uint32_t>(kUrls - kTakers * (kTaken - 1)));
    free_crawler(restored);
}

}  // namespace
