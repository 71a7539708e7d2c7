// The attribute-set filters shared by threads, each asking with its own engine (phrase
// matcher scratch, token records): every thread gets the answers a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/client/vqa/vqa_fso_filter.h"
#include "qvix/client/vqa/vqa_lset_filter.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

TEST(VqaAttributeFilterThreads, SharedFiltersAnswerAlikeWithOwnEngines)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    set_no_dicnum_trace(1);
    qv_test::ScratchDir dir;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
    ASSERT_NE(tk, nullptr);
    const std::string tokenizer = dir.at("words.tkzo");
    ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
    rm_tokenizer_o(tk, 0);
    const std::string list = dir.write("list.txt", "red:car\nnew york:city\ncar:car\n");
    const std::string fillers = dir.write("fillers.txt", "the\n");
    vqa_filter *both = init_union_vqa_filter();
    vqa_filter *combination = init_fso_vqa_filter(list.c_str(), tokenizer.c_str());
    vqa_filter *sets = build_lset_vqa_filter_full(list.c_str(), tokenizer.c_str(), nullptr, fillers.c_str(), 1, 100);
    ASSERT_NE(combination, nullptr);
    ASSERT_NE(sets, nullptr);
    add_filter_union_vqa_filter(both, combination);
    add_filter_union_vqa_filter(both, sets);
    const std::vector<const vqa_filter *> filters = {combination, sets, both};
    const std::vector<std::string> texts = {"a red car", "the city new york", "car car", "the big city new york",
                                            "red", "x"};
    const std::vector<std::vector<int>> expected = {
        {1, 1, 1, 1, 0, 0}, {0, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 0, 0}};
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); t++)
        threads.emplace_back([&, t] {
            for (size_t f = 0; f < filters.size(); f++) {
                void *own = create_engine_vqa_filter(filters[f]);
                for (int round = 0; round < 50; round++)
                    for (size_t i = 0; i < texts.size(); i++)
                        if (should_accept_vqa_filter(filters[f], texts[i].c_str(), -1, own) != expected[f][i])
                            mismatches[t]++;
                free_engine_vqa_filter(filters[f], own);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int count : mismatches)
        EXPECT_EQ(count, 0);
    free_vqa_filter(both);
}

}  // namespace
