// Tests of the phrase matcher's per-caller results, engines and contexts.
#include <gtest/gtest.h>

#include "qvltk/fpat_result.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks the objects a caller of the matcher keeps for itself: a result that stores occurrences by
// index with submatches under each, an engine released by owner and count, and a context whose
// match type outlives a clear. Results are filled, read back by index, cleared and filled again,
// and creation is also run with allocations refused.
TEST(FpatResult, OccurrencesAreNumberedInOrderWithTheirSubmatches)
{
    fpat_result *r = init_fpat_result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(add_match_fpat_result(r, 0, 4, 7), 0);
    EXPECT_EQ(add_match_fpat_result(r, 2, 3, 8), 1);
    EXPECT_EQ(add_match_fpat_result(r, 5, 9, 9), 2);
    // Submatches go to the occurrence named by index, here 1, although 2 was added last. Both
    // calls return 1, so the value is not a running count.
    EXPECT_EQ(add_submatch_fpat_result(r, 1, 2, 2, 40), 1);
    EXPECT_EQ(add_submatch_fpat_result(r, 1, 3, 3, 41), 1);
    int32_t start = -1, end = -1, info = -1, subs = -1;
    get_match_info_fpat_result(r, 1, &start, &end, &info, &subs);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(info, 8);
    EXPECT_EQ(subs, 2);
    get_submatch_info_fpat_result(r, 1, 1, &start, &end, &info);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(info, 41);
    get_match_info_fpat_result(r, 2, nullptr, nullptr, nullptr, &subs);   // null outputs are skipped
    EXPECT_EQ(subs, 0);

    // Filled again after a clear, an occurrence reports only what was added since.
    clear_fpat_result(r);
    EXPECT_EQ(r->match_count, 0u);
    EXPECT_EQ(add_match_fpat_result(r, 10, 11, 1), 0);
    EXPECT_EQ(add_match_fpat_result(r, 12, 13, 2), 1);
    // Occurrence 1 held two submatches before the clear. A count of 1 with information 50 at index
    // 0 shows that 40 and 41 are gone.
    EXPECT_EQ(add_submatch_fpat_result(r, 1, 12, 12, 50), 1);
    get_match_info_fpat_result(r, 1, &start, &end, &info, &subs);
    EXPECT_EQ(start, 12);
    EXPECT_EQ(subs, 1);
    get_submatch_info_fpat_result(r, 1, 0, &start, nullptr, &info);
    EXPECT_EQ(start, 12);
    EXPECT_EQ(info, 50);
    free_fpat_result(r);
}

TEST(FpatResult, ManyOccurrencesGrowTheTables)
{
    fpat_result *r = init_fpat_result();
    for (int32_t i = 0; i < 1000; i++) {
        ASSERT_EQ(add_match_fpat_result(r, i, i + 1, i * 2), i);
        ASSERT_EQ(add_submatch_fpat_result(r, static_cast<uint32_t>(i), i, i, -i), 1);
    }
    int32_t info = 0, subs = 0;
    // The last entry is read back after all the growth: 999 * 2 is 1998.
    get_match_info_fpat_result(r, 999, nullptr, nullptr, &info, &subs);
    EXPECT_EQ(info, 1998);
    EXPECT_EQ(subs, 1);
    free_fpat_result(r);
}

TEST(FpatEngine, OnlyItsOwnerReleasesIt)
{
    fpat_engine *e = init_fpat_engine();
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->words, nullptr);
    EXPECT_GE(e->byte_to_word->size, 10000u);
    EXPECT_GE(e->occurrences->size, 1000u);
    e->owner = 7;
    rm_fpat_engine(e, 8);   // another owner: untouched
    EXPECT_EQ(e->owner, 7);
    // With a count of 2 the first release by the owner only lowers it to 1, so e may still be
    // read; after the second it may not.
    e->count = 2;
    rm_fpat_engine(e, 7);
    EXPECT_EQ(e->count, 1u);
    rm_fpat_engine(e, 7);   // freed (the leak checker watches)

    fpat_context *c = init_fpat_context();
    ASSERT_NE(c, nullptr);
    // The match type is a setting, not a leftover of a match, so clearing the context must keep
    // it.
    set_match_type_fpat_context(c, 3);
    clear_fpat_context(c);
    EXPECT_EQ(c->match_type, 3);
    rm_fpat_context(c, 0);
}

TEST(FpatEngine, MakingItUnderRefusedAllocationsLeaksNothing)
{
    // Each maker is paired with its own release; a new engine is released as owner 0, while a
    // result has no owner to name.
    qv_test::run_fault_loop([] { return init_fpat_engine(); }, [](fpat_engine *e) { rm_fpat_engine(e, 0); });
    qv_test::run_fault_loop([] { return init_fpat_result(); }, [](fpat_result *r) { free_fpat_result(r); });
}

}  // namespace
