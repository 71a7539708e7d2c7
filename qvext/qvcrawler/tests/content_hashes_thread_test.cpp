// Spiders meeting the same content at once: exactly one of them finds it new.
#include "qvcrawler/content_hashes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(ContentHashesThreads, OneSpiderOfManyFindsAContentNew)
{
    content_hashes *set = init_content_hashes();
    ASSERT_NE(set, nullptr);
    std::atomic<int> fresh{0};
    std::vector<std::thread> spiders;
    for (int t = 0; t < 4; t++)
        spiders.emplace_back([&, t] {
            for (int page = 0; page < 50; page++) {
                const std::string content = "<p>page " + std::to_string(page) + "</p>";
                if (is_seen_content_hashes(set, content.c_str(), content.size()) == 0)
                    fresh++;
            }
            (void)t;
        });
    for (std::thread &s : spiders)
        s.join();
    EXPECT_EQ(fresh.load(), 50);
    free_content_hashes(set);
}
