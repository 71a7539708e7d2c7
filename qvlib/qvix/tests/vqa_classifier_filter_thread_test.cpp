// One classifier filter shared by threads, each asking with its own engine: every thread
// gets the answers a single thread gets, in rule and whole-answer mode alike.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/client/vqa/vqa_classifier_filter.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

TEST(VqaClassifierFilterThreads, SharedFilterAnswersAlikeWithEngines)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string tokenizer = dir.at("words.tok");
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
    rm_tokenizer_o(tk, 0);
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
    std::vector<int> expected;
    void *engine = create_engine_vqa_filter(any);
    for (const std::string &text : texts)
        expected.push_back(should_accept_vqa_filter(any, text.c_str(), -1, engine));
    free_engine_vqa_filter(any, engine);
    EXPECT_EQ(expected, (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); t++)
        threads.emplace_back([&, t] {
            void *own = create_engine_vqa_filter(any);
            for (int round = 0; round < 100; round++)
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
