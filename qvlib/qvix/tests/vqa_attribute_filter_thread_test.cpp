// The attribute-set filters shared by threads, each asking with its own engine (phrase
// matcher scratch, token records): every thread gets the answers a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/client/vqa/vqa_fso_filter.h"
#include "qvix/client/vqa/vqa_lset_filter.h"
#include "qvix/tests/vqa_filter_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"

namespace {

// The fixed answers are checked on one thread first, so a failure in the threaded part points to
// sharing and not to the rules.
TEST(VqaAttributeFilterThreads, SharedFiltersAnswerAlikeWithOwnEngines)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    set_no_dicnum_trace(1);
    qv_test::ScratchDir dir;
    const std::string tokenizer = dir.at("words.tkzo");
    ASSERT_EQ(vqa_filter_support::save_charset_tokenizer(tokenizer, "[-_A-Za-z0-9]"), 1);
    const std::string list = dir.write("list.txt", "red:car\nnew york:city\ncar:car\n");
    const std::string fillers = dir.write("fillers.txt", "the\n");
    vqa_filter *both = init_union_vqa_filter();
    vqa_filter *combination = init_fso_vqa_filter(list.c_str(), tokenizer.c_str());
    vqa_filter *sets = build_lset_vqa_filter_full(list.c_str(), tokenizer.c_str(), nullptr, fillers.c_str(), 1, 100);
    ASSERT_NE(combination, nullptr);
    ASSERT_NE(sets, nullptr);
    // The union takes over both filters, but the plain pointers stay usable for as long as it
    // lives.
    add_filter_union_vqa_filter(both, combination);
    add_filter_union_vqa_filter(both, sets);
    const std::vector<const vqa_filter *> filters = {combination, sets, both};
    const std::vector<std::string> texts = {"a red car", "the city new york", "car car", "the big city new york",
                                            "red", "x"};
    // The combination filter passes over unlisted words, so "the big city new york" still gives
    // city and new york and is accepted.
    EXPECT_EQ(vqa_filter_support::answers_of(combination, texts), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    // The strict filter needs every word covered. In "a red car" the "a" is neither item nor
    // filler, and neither is "big" in the fourth text, so both are rejected.
    EXPECT_EQ(vqa_filter_support::answers_of(sets, texts), (std::vector<int>{0, 1, 1, 0, 0, 0}));
    vqa_filter_support::expect_threads_answer_alike(filters, texts, 50);
    // Frees the two members along with the union; freeing them separately would release them
    // twice.
    free_vqa_filter(both);
}

}  // namespace
