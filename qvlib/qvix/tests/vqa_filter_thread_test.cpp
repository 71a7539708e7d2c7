// One answer filter shared by threads, each asking with its own engine: every thread gets
// the answers a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/client/vqa/vqa_filter.h"

namespace {

TEST(VqaFilterThreads, SharedFilterAnswersAlikeWithEngines)
{
    vqa_filter *any = init_union_vqa_filter();
    vqa_filter *pair = init_regex_vqa_filter("[a-z]+ [a-z]+");
    ASSERT_NE(pair, nullptr);
    add_filter_union_vqa_filter(any, init_inverse_vqa_filter(init_regex_vqa_filter("[a-z]+")));
    add_filter_union_vqa_filter(any, pair);
    const std::vector<std::string> texts = {"New York", "paris", "Paris", "new york city", "ab", "x"};
    std::vector<int> expected;
    void *engine = create_engine_vqa_filter(any);
    for (const std::string &text : texts)
        expected.push_back(should_accept_vqa_filter(any, text.c_str(), -1, engine));
    free_engine_vqa_filter(any, engine);
    EXPECT_EQ(expected, (std::vector<int>{1, 0, 0, 1, 0, 0}));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); t++)
        threads.emplace_back([&, t] {
            void *own = create_engine_vqa_filter(any);
            for (int round = 0; round < 200; round++)
                for (size_t i = 0; i < texts.size(); i++)
                    if (should_accept_vqa_filter(any, texts[i].c_str(), -1, own) != expected[i])
                        mismatches[t]++;
            free_engine_vqa_filter(any, own);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
    free_vqa_filter(any);
}

}  // namespace
