// Rule macro references: pairs in order of addition, per-rule counts and lists, duplicates,
// and a clear that forgets only the pairs.
#include "qvtcat/mcatrules/mcat_rule_macros.h"

#include <gtest/gtest.h>

#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"

namespace {

// Pairs lie flat in one table, the rule at 2 * i and the macro it uses at 2 * i + 1, hence twice
// nb_pairs entries.
std::vector<int32_t> pairs_of(const mcat_rule_macros *m)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < 2 * m->nb_pairs; i++)
        out.push_back(get_at_dl_tab(m->pairs, static_cast<uint32_t>(i)));
    return out;
}

// Reads as many entries of the rule's row as its count in nb_used says; the row itself carries no
// end mark.
std::vector<int32_t> used_by(const mcat_rule_macros *m, uint32_t rule)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < get_at_dl_tab(m->nb_used, rule); i++)
        out.push_back(get_at_dl2_tab(m->used, rule, static_cast<uint32_t>(i)));
    return out;
}

TEST(McatRuleMacros, PairsCountsAndListsInOrder)
{
    mcat_rule_macros *m = init_mcat_rule_macros();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(add_mcat_rule_macros(m, 2, 0), 1);
    EXPECT_EQ(add_mcat_rule_macros(m, 3, 2), 1);
    EXPECT_EQ(add_mcat_rule_macros(m, 3, 0), 1);
    EXPECT_EQ(m->nb_pairs, 3);
    EXPECT_EQ(pairs_of(m), (std::vector<int32_t>{2, 0, 3, 2, 3, 0}));
    EXPECT_EQ(get_at_dl_tab(m->nb_used, 2), 1);
    EXPECT_EQ(get_at_dl_tab(m->nb_used, 3), 2);
    EXPECT_EQ(used_by(m, 3), (std::vector<int32_t>{2, 0}));
    // A negative rule number is refused with 0, and the pair count stays as it was.
    EXPECT_EQ(add_mcat_rule_macros(m, -1, 0), 0);
    EXPECT_EQ(m->nb_pairs, 3);
    rm_mcat_rule_macros(m, 0);
}

TEST(McatRuleMacros, DuplicatesAndClear)
{
    mcat_rule_macros *m = init_mcat_rule_macros();
    ASSERT_NE(m, nullptr);
    add_mcat_rule_macros(m, 1, 0);
    add_mcat_rule_macros(m, 1, 0);
    EXPECT_EQ(pairs_of(m), (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(used_by(m, 1), (std::vector<int32_t>{0, 0}));
    clear_mcat_rule_macros(m);
    EXPECT_EQ(m->nb_pairs, 0);
    // Counts and lists outlive the clear, so later additions for a rule append to its old list.
    // That is why rule 1 ends with three zeros below: two from before the clear and one from 1 /
    // 2.
    EXPECT_EQ(used_by(m, 1), (std::vector<int32_t>{0, 0}));
    // Beyond the initial room of 100 rules and pairs.
    for (int32_t rule = 0; rule < 300; rule++)
        ASSERT_EQ(add_mcat_rule_macros(m, rule, rule / 2), 1);
    EXPECT_EQ(m->nb_pairs, 300);
    // Pair 299 keeps its macro at index 599, and 299 / 2 is 149.
    EXPECT_EQ(get_at_dl_tab(m->pairs, 2 * 299 + 1), 149);
    EXPECT_EQ(used_by(m, 1), (std::vector<int32_t>{0, 0, 0}));
    rm_mcat_rule_macros(m, 0);
}

// A pair refused for memory leaves the pairs, counts and lists as they were.
TEST(McatRuleMacros, RefusedPairChangesNothing)
{
    qv_test::ErrorRecorder errors;
    // Each round refuses a later allocation of one addition, until a round ends with nothing
    // refused.
    for (uint64_t nth = 1; nth < 40; nth++) {
        SCOPED_TRACE(nth);
        mcat_rule_macros *m = init_mcat_rule_macros();
        ASSERT_NE(m, nullptr);
        add_mcat_rule_macros(m, 1, 0);
        int answer = 0;
        bool refused = false;
        {
            // The record and its first pair are made outside this scope, so the refusal can strike
            // nothing but the addition under test. Rule 500 lies past the initial room, which
            // forces tables to grow.
            qv_test::FailNthAllocation failing(nth);
            answer = add_mcat_rule_macros(m, 500, 1);
            refused = failing.failed();
        }
        if (refused) {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(pairs_of(m), (std::vector<int32_t>{1, 0}));
            EXPECT_EQ(get_at_dl_tab(m->nb_used, 500), 0);
        }
        EXPECT_EQ(add_mcat_rule_macros(m, 500, 1), 1);
        // After a refusal the retry is the first entry stored for rule 500. Without one, both
        // additions count and the list is 1, 1.
        EXPECT_EQ(used_by(m, 500), refused ? std::vector<int32_t>{1} : (std::vector<int32_t>{1, 1}));
        rm_mcat_rule_macros(m, 0);
        if (!refused)
            break;
    }
}

TEST(McatRuleMacros, SharedRecordNeedsItsOwner)
{
    mcat_rule_macros *m = init_mcat_rule_macros();
    ASSERT_NE(m, nullptr);
    m->owner = 7;
    // Two uses are set by hand: the owner's first removal lowers the count to 1 and the second
    // frees the record.
    m->use_count = 2;
    rm_mcat_rule_macros(m, 3);   // not the owner: nothing
    EXPECT_EQ(m->use_count, 2);
    rm_mcat_rule_macros(m, 7);
    EXPECT_EQ(m->use_count, 1);
    rm_mcat_rule_macros(m, 7);   // freed; ASan would see a leak otherwise
}

}  // namespace
