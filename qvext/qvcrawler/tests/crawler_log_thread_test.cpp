#include "qvcrawler/crawler_log.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

// Several threads log at once: every entry's two lines stay together.
TEST(CrawlerLogThread, EachEntryStaysWholeUnderConcurrentWriters)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("crawl.log");
    crawler_log *log = init_file_crawler_log(path.c_str(), 0);
    ASSERT_NE(log, nullptr);
    constexpr int kThreads = 4;
    constexpr int kEntries = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([log, t] {
            // The fields name the thread, so a split entry shows as a mismatch below.
            const std::string fields = "f" + std::to_string(t);
            for (int i = 0; i < kEntries; i++)
                log_format_crawler_log(log, CRAWLER_LOG_STATUS, fields.c_str(), "m%d-%d", t, i);
            flush_crawler_log(log);
        });
    for (std::thread &thread : threads)
        thread.join();
    free_crawler_log(log);

    FILE *in = fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char line[256];
    ASSERT_NE(fgets(line, sizeof line, in), nullptr);
    ASSERT_NE(fgets(line, sizeof line, in), nullptr);
    std::vector<int> next(kThreads, 0);
    int entries = 0;
    while (fgets(line, sizeof line, in) != nullptr) {
        int t = -1;
        ASSERT_EQ(sscanf(line, "#Fields: date time f%d", &t), 1) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        char message[256];
        ASSERT_NE(fgets(message, sizeof message, in), nullptr);
        const std::string text = message;
        const std::string want = "m" + std::to_string(t) + "-" + std::to_string(next[t]++) + "\n";
        ASSERT_GE(text.size(), want.size());
        EXPECT_EQ(text.substr(text.size() - want.size()), want);
        entries++;
    }
    fclose(in);
    EXPECT_EQ(entries, kThreads * kEntries);
}

}  // namespace
