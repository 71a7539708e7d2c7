// A shared entry written out by several threads while another restores its defaults: each
// text is the whole entry before or after the clear, never a mixture.
#include "qvcrawler/crawler_conf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Turns one config into a string through a temporary d_string, so the test can take a cleared and
// a filled reference text and compare what three writer threads read against both while a fourth
// thread clears the entry.
std::string text_of(crawler_config *c)
{
    d_string *out = init_d_string(0);
    std::string text;
    // Any result but 1 leaves the text empty, which counts as mixed unless a reference is empty
    // too.
    if (write_crawler_conf(c, out, CRAWLER_CONF_LOG) == 1)
        text.assign(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return text;
}

TEST(CrawlerConfThreads, WritersSeeTheEntryWholeBeforeOrAfterAClear)
{
    crawler_config *c = init_crawler_config();
    ASSERT_NE(c, nullptr);
    const std::string cleared = text_of(c);
    // The 200 seeds lengthen each write, giving the clear more chance to overlap one.
    for (int i = 0; i < 200; i++)
        d_strings_add_str(c->seeds, ("http://127.0.0.1/" + std::to_string(i)).c_str());
    strcpy_d_string(c->store_name, "store");
    const std::string full = text_of(c);
    ASSERT_NE(full, cleared);

    std::atomic<bool> cleared_once{false};
    std::atomic<int> mixed{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; t++)
        writers.emplace_back([&] {
            for (int i = 0; i < 200; i++) {
                const std::string text = text_of(c);
                // Either reference is accepted, since the clear may land before, between or after
                // a thread's 200 writes.
                if (text != full && text != cleared)
                    mixed++;
            }
        });
    std::thread clearer([&] {
        clear_crawler_config(c);
        cleared_once = true;
    });
    // The threads capture the entry and counters by reference, so all must be joined before the
    // final checks and the free.
    clearer.join();
    for (std::thread &w : writers)
        w.join();
    EXPECT_TRUE(cleared_once);
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_EQ(text_of(c), cleared);
    free_crawler_config(c);
}

}  // namespace
