// One answer filter shared by threads, each asking with its own engine: every thread gets
// the answers a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/tests/vqa_filter_support.h"

namespace {

TEST(VqaFilterThreads, SharedFilterAnswersAlikeWithEngines)
{
    vqa_filter *any = init_union_vqa_filter();
    vqa_filter *pair = init_regex_vqa_filter("[a-z]+ [a-z]+");
    ASSERT_NE(pair, nullptr);
    add_filter_union_vqa_filter(any, init_inverse_vqa_filter(init_regex_vqa_filter("[a-z]+")));
    add_filter_union_vqa_filter(any, pair);
    const std::vector<std::string> texts = {"New York", "paris", "Paris", "new york city", "ab", "x"};
    EXPECT_EQ(vqa_filter_support::answers_of(any, texts), (std::vector<int>{1, 0, 0, 1, 0, 0}));
    vqa_filter_support::expect_threads_answer_alike({any}, texts, 200);
    free_vqa_filter(any);
}

}  // namespace
