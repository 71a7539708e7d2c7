// One classifier filter shared by threads, each asking with its own engine: every thread
// gets the answers a single thread gets, in rule and whole-answer mode alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/client/vqa/vqa_classifier_filter.h"
#include "qvix/tests/vqa_filter_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(VqaClassifierFilterThreads, SharedFilterAnswersAlikeWithEngines)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string tokenizer = dir.at("words.tok");
    ASSERT_EQ(vqa_filter_support::save_charset_tokenizer(tokenizer, "[A-Za-z0-9]"), 1);
    const std::string list = dir.write("list.txt", "new york,[1,2]\ncity,[1,2]\nlouvre,[5,1]\nparis,[3,2];[3,2]\n");
    vqa_filter *rules = build_classifier_vqa_filter(list.c_str(), tokenizer.c_str(), 0);
    vqa_filter *whole = build_classifier_vqa_filter(list.c_str(), tokenizer.c_str(), 1);
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(whole, nullptr);
    vqa_filter *any = init_union_vqa_filter();
    add_filter_union_vqa_filter(any, rules);
    add_filter_union_vqa_filter(any, whole);

    const std::vector<std::string> texts = {"New York City", "new york", " Paris ", "paris, paris",
                                            "the louvre",    "rome",     "x"};
    EXPECT_EQ(vqa_filter_support::answers_of(any, texts), (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
    vqa_filter_support::expect_threads_answer_alike({any}, texts, 100);
    free_vqa_filter(any);
}

}  // namespace
