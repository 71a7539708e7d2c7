/*
 * Four threads store 100 documents each through one shared store and one shared quota counter,
 * reading both counts as they go. After the threads are joined, the totals are checked and the
 * store is freed. The files are then read back record by record, and their URLs must add up to the
 * 400 stored.
 */
#include "qvcrawler/flatsite_store.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvcrawler/quota_counter.h"
#include "qvcrawler/url_date_map.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Spiders store at once: every document lands whole in one file, and every count adds up.
TEST(UrlHoldThread, ConcurrentStoresKeepEveryRecordWhole)
{
    qv_test::ScratchDir dir;
    url_hold *store = init_flatsite_url_hold(dir.path().c_str(), nullptr);
    ASSERT_NE(store, nullptr);
    set_files_quota_flatsite_url_hold(store, 7);
    quota_counter *crawl = init_quota_counter();
    // The limit lies above the 400 documents, so the quota does not stop a store.
    set_files_limit_quota_counter(crawl, 1000);
    constexpr int kThreads = 4;
    constexpr int kDocuments = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([=] {
            // The lambda copies t and the pointers; a reference to t would see the loop variable
            // change while the thread runs.
            for (int i = 0; i < kDocuments; i++) {
                const std::string url = "http://127.0.0.1/" + std::to_string(t) + "/" + std::to_string(i);
                const std::string content = "page " + url + "\nsecond line";
                store_document_url_hold(store, url.c_str(), "html", nullptr, 1700000000, content.data(),
                                        static_cast<int32_t>(content.size()), crawl);
                // The administration pages read while spiders store.
                (void)get_stored_count_url_hold(store);
                (void)is_reached_quota_counter(crawl);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(get_stored_count_url_hold(store), kThreads * kDocuments);
    EXPECT_EQ(get_files_count_quota_counter(crawl), kThreads * kDocuments);
    // The file number is read before the store that holds it is freed, and the files are opened
    // only afterwards.
    const int32_t files = static_cast<flatsite_store *>(store->object)->file_number;
    free_url_hold(store);
    free_quota_counter(crawl);

    std::set<std::string> urls;
    d_string *url = init_d_string(64), *date = init_d_string(16), *line = init_d_string(64);
    for (int32_t n = 1; n <= files; n++) {
        FILE *in = fopen(dir.at("flatsite-" + std::to_string(n)).c_str(), "rb");
        ASSERT_NE(in, nullptr);
        // A set drops repeats, so a record lost or written with another's URL would leave fewer
        // than 400.
        while (read_flatsite_record_url_date(url, date, line, in) == 1)
            urls.insert(get_buff_d_string(url));
        fclose(in);
    }
    free_d_string(url);
    free_d_string(date);
    free_d_string(line);
    EXPECT_EQ(urls.size(), static_cast<size_t>(kThreads * kDocuments));
    // Seven records to a file, rounded up: (400 + 6) / 7 = 58, the last file holding one.
    EXPECT_EQ(files, (kThreads * kDocuments + 6) / 7);
}

}  // namespace
