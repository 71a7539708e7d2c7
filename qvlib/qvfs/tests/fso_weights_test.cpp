// Letter costs, best paths, signed weights and prefix weights over AT_L13 dictionaries,
// toy sources and the editable toy as a result.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_weights.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

using fso_toy::make_toy;
using fso_toy::FsoPtr;
using fso_toy::WrapPtr;

uint32_t w(int32_t weight) { return static_cast<uint32_t>(weight); }

TEST(FsoLetterCost, CountsOfALetterAlongTheWords)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"aab", 5}, {"ab", 6}, {"b", 7}});
    WrapPtr f(at_l13_to_fsobject(a.get()));
    EXPECT_EQ(min_cost_path_fso(f.get(), 'a', 0), 0u);
    EXPECT_EQ(max_cost_path_fso(f.get(), 'a', 0), 2u);
    EXPECT_EQ(min_cost_path_fso(f.get(), 'b', 0), 1u);

    FsoPtr best(best_paths_fso(f.get(), 'a', 0));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(fso_toy::words_of(best.get()), std::vector<std::string>{"b:7"});

    // The product itself: costs by result state, and a limit that stops counting.
    at_l13_test::AtL13Ptr into(init_at_l13(4));
    WrapPtr r(at_l13_to_fsobject(into.get()));
    dl_tab *costs = init_dl_tab(1);
    lset *set = init_lset(4, 12);
    uint32_t lowest = 0, highest = 0;
    EXPECT_EQ(cost_char_path_fsobject(r.get(), costs, f.get(), 'a', 0, 0, set, QV_NONE, &lowest, &highest), 0u);
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 2u);
    EXPECT_EQ(r->nb_states, f->nb_states);   // a tree: one pair per state
    EXPECT_EQ(fso_toy::words_of(r.get()), fso_toy::words_of(f.get()));
    EXPECT_EQ(get_at_dl_tab(costs, 0), 0);
    // With limit 1 the second a of "aab" is not read.
    EXPECT_EQ(cost_char_path_fsobject(r.get(), costs, f.get(), 'a', 0, 0, set, 1, &lowest, &highest), 0u);
    EXPECT_EQ(highest, 1u);
    EXPECT_EQ(fso_toy::words_of(r.get()), (std::vector<std::string>{"ab:6", "b:7"}));
    free_lset(set);
    free_dl_tab(costs);
}

// A refused allocation in the product gives no cost at all or the whole answer, never the
// cost of the part built before the refusal.
TEST(FsoLetterCost, ARefusedAllocationGivesNoCost)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"aab", 5}, {"ab", 6}, {"b", 7}});
    WrapPtr f(at_l13_to_fsobject(a.get()));
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        FsoPtr r(fso_toy::make_edit_toy(1));
        dl_tab *costs = init_dl_tab(1);
        lset *set = init_lset(1, 3);   // no room yet: the first pair already asks for memory
        uint32_t got = 0, lowest = 0, highest = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            got = cost_char_path_fsobject(r.get(), costs, f.get(), 'a', 0, 0, set, QV_NONE, &lowest, &highest);
            refused = failing.failed();
        }
        // A refusal the product recovers from (a table that could not grow ahead) still
        // gives the whole answer.
        if (refused && got == QV_NONE) {
            EXPECT_EQ(lowest, QV_NONE);
            EXPECT_EQ(highest, QV_NONE);
        } else {
            EXPECT_EQ(got, 0u);
            EXPECT_EQ(highest, 2u);
            EXPECT_EQ(fso_toy::words_of(r.get()), fso_toy::words_of(f.get()));
        }
        free_lset(set);
        free_dl_tab(costs);
    }
    EXPECT_FALSE(refused);
}

TEST(FsoLetterCost, BestPathsKeepEveryCheapestWordThroughCycles)
{
    // (x a)* b and x b x: 'a' counted; the cycle carries the letter, the minimal product
    // stays finite. Cheapest words have no a: "b" and "xbx".
    FsoPtr f(make_toy({0, 0, 5, 0, 0}, {{0, 'x', 0, 1}, {1, 'a', 0, 0}, {0, 'b', 0, 2}, {1, 'b', 0, 3}, {3, 'x', 0, 2}}));
    // The result is of the source's kind: the source here is a toy, so use the buffers.
    FsoPtr r(fso_toy::make_edit_toy(1));
    dl_tab *costs = init_dl_tab(1);
    lset *set = init_lset(8, 24);
    EXPECT_EQ(best_paths_fso_buff(r.get(), f.get(), 'a', 0, costs, set), 0u);
    EXPECT_EQ(fso_toy::words_of(r.get()), (std::vector<std::string>{"b:5", "xbx:5"}));
    free_lset(set);
    free_dl_tab(costs);
}

TEST(FsoLetterCost, NoFinalStateOrALetterCycleNeverHangs)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}});
    a->state[2]->type = 0;   // no final state left
    add_tr_atl13_ordered(a.get(), 2, 'a', 1);   // a cycle through the counted letter
    WrapPtr f(at_l13_to_fsobject(a.get()));
    EXPECT_EQ(min_cost_path_fso(f.get(), 'a', 0), QV_NONE);

    // Unpruned, the product would grow forever: refused with an error.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(max_cost_path_fso(f.get(), 'a', 0), QV_NONE);
    EXPECT_EQ(errors.last(), "The counted letter lies on a cycle: its cost has no bound\n");
    // A cycle without the letter is fine.
    EXPECT_EQ(max_cost_path_fso(f.get(), 'z', 0), 0u);
}

struct SignedCase {
    const char *name;
    std::vector<int32_t> types;
    std::vector<fso_toy::edge> edges;
    int largest;
    int32_t best;
    std::vector<std::string> words;   // of the result, letters on band 0
};

FsoPtr two_band_toy(const std::vector<int32_t> &types, const std::vector<fso_toy::edge> &edges)
{
    return FsoPtr(make_toy(types, edges, 2));
}

class FsoSignedWeight : public ::testing::TestWithParam<SignedCase> {};

TEST_P(FsoSignedWeight, BestTotalAndOnlyItsPaths)
{
    const SignedCase &c = GetParam();
    FsoPtr f = two_band_toy(c.types, c.edges);
    FsoPtr r(fso_toy::make_edit_toy(2));
    EXPECT_EQ(best_signed_weight_acyclic_fso_buff(r.get(), f.get(), 1, c.largest), c.best);
    EXPECT_EQ(best_signed_weight_acyclic_fso_buff(nullptr, f.get(), 1, c.largest), c.best);
    std::vector<std::string> words;
    for (const std::string &word : fso_toy::words_of(r.get())) {
        std::string letters;   // band 0 only: drop the "/weight " parts
        for (size_t i = 0; i < word.size(); i++) {
            if (word[i] == '/')
                i = word.find(' ', i);
            else
                letters += word[i];
        }
        words.push_back(letters);
    }
    EXPECT_EQ(words, c.words);
    // Every result state is a reachable source state: no more states than those.
    EXPECT_LE(r->nb_states, f->nb_states);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsoSignedWeight,
    ::testing::Values(
        SignedCase{"smallest", {0, 0, 0, 5}, {{0, 'a', w(3), 1}, {0, 'b', w(-5), 2}, {1, 'c', 0, 3}, {2, 'd', 0, 3}}, 0, -5, {"bd:5"}},
        SignedCase{"largest", {0, 0, 0, 5}, {{0, 'a', w(3), 1}, {0, 'b', w(-5), 2}, {1, 'c', 0, 3}, {2, 'd', 0, 3}}, 1, 3, {"ac:5"}},
        SignedCase{"ties_kept", {0, 0, 0, 5}, {{0, 'a', w(2), 1}, {0, 'b', w(1), 2}, {1, 'c', w(-1), 3}, {2, 'd', 0, 3}}, 0, 1, {"ac:5", "bd:5"}},
        // A final state of worse weight loses its type; the unreachable state 4 leads to
        // the best final state with a better weight but is not reached.
        SignedCase{"worse_final_and_unreachable", {0, 7, 5, 0, 0},
                   {{0, 'a', w(1), 1}, {1, 'b', w(-4), 2}, {4, 'z', w(-100), 2}}, 0, -3, {"ab:5"}},
        SignedCase{"no_final", {0, 0}, {{0, 'a', w(1), 1}}, 0, static_cast<int32_t>(QV_NONE), {}}),
    [](const ::testing::TestParamInfo<SignedCase> &info) { return std::string(info.param.name); });

TEST(FsoSignedWeightErrors, CycleIsRefused)
{
    FsoPtr f = two_band_toy({5, 0}, {{0, 'a', w(1), 1}, {1, 'b', w(1), 0}});
    FsoPtr r(fso_toy::make_edit_toy(2));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(best_signed_weight_acyclic_fso_buff(r.get(), f.get(), 1, 0), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(errors.last(), "The automaton has a cycle: no best weight\n");
}

TEST(FsoPrefixWeight, StatesRememberTheWeightReadSoFar)
{
    // 0 -2-> 1 (final) -3-> 3 (final); 0 -1-> 2 -1-> 1: state 1 is reached with 2 twice.
    // 0 -4-> 1 would make a second copy; here 0 -1-> 2 -4-> 1 does (weight 5).
    FsoPtr f(make_toy({0, 9, 0, 8}, {{0, 2, 0, 1}, {1, 3, 0, 3}, {0, 1, 0, 2}, {2, 1, 0, 1}, {2, 4, 0, 1}}));
    FsoPtr r(fso_toy::make_edit_toy(1));
    slp *pairs = init_slp(8);
    ASSERT_EQ(add_prefix_weight_fsobject_buff(r.get(), f.get(), 0, pairs), 1);
    // Pairs in order: (0,0) (1,2) (2,1) (3,5) (1,5) (3,8). A transition from a final state
    // adds that state's weight to its letter.
    EXPECT_EQ(nb_elts_slp(pairs), 6u);
    EXPECT_EQ(fso_toy::listing(r.get()), "[0:0] 2->1 1->2[1:9] 5->3[2:0] 1->1 4->4[3:8][4:9] 8->5[5:8]");
    free_slp(pairs);

    FsoPtr none(make_toy({}, {}));
    FsoPtr empty(fso_toy::make_edit_toy(1));
    slp *more = init_slp(2);
    EXPECT_EQ(add_prefix_weight_fsobject_buff(empty.get(), none.get(), 0, more), 1);
    EXPECT_EQ(empty->nb_states, 0u);
    free_slp(more);
}

TEST(FsoPrefixWeight, ExtraLettersOfAFinalTargetAreSummedIntoTheLetter)
{
    // 0 -2-> 1 -1-> 2; 1 is final with the extra letters 10 and 20, and 0 -> 1 reads
    // (0 + 10 + 2) + (0 + 20 + 2) = 34. From final 1 (weight 2) to 2, not final: 1 + 2.
    FsoPtr f(fso_toy::make_edit_toy(1));
    for (int i = 0; i < 3; i++)
        f->slots.addState(f.get());
    f->slots.setStateType(f.get(), 1, 5);
    const uint32_t two[] = {2}, one[] = {1};
    f->slots.addTrans(f.get(), 0, two, 1);
    f->slots.addTrans(f.get(), 1, one, 2);
    f->slots.addRho(f.get(), 1, 0, 10);
    f->slots.addRho(f.get(), 1, 0, 20);
    FsoPtr r(fso_toy::make_edit_toy(1));
    slp *pairs = init_slp(4);
    ASSERT_EQ(add_prefix_weight_fsobject_buff(r.get(), f.get(), 0, pairs), 1);
    EXPECT_EQ(fso_toy::listing(r.get()), "[0:0] 34->1[1:5] 3->2[2:0]");
    free_slp(pairs);
}

TEST(FsoPrefixWeight, CyclesUnfoldOnlyWhenTheirWeightsCancel)
{
    // 0 -> 1 -> 2 -> 1: +3 then -3 comes back with the same weight; +3 then -2 never does.
    FsoPtr zero(make_toy({0, 0, 5}, {{0, 1, 0, 1}, {1, 3, 0, 2}, {2, w(-3), 0, 1}}));
    FsoPtr r(fso_toy::make_edit_toy(1));
    slp *pairs = init_slp(8);
    EXPECT_EQ(add_prefix_weight_fsobject_buff(r.get(), zero.get(), 0, pairs), 1);
    EXPECT_EQ(r->nb_states, 3u);

    FsoPtr growing(make_toy({0, 0, 5}, {{0, 1, 0, 1}, {1, 3, 0, 2}, {2, w(-2), 0, 1}}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_prefix_weight_fsobject_buff(r.get(), growing.get(), 0, pairs), 0);
    EXPECT_EQ(errors.last(), "The weights of a cycle do not add up to 0: the unfolding has no end\n");
    // A self-loop of weight 0 is harmless; one of weight 1 is not.
    FsoPtr still(make_toy({5}, {{0, 0, 0, 0}}));
    EXPECT_EQ(add_prefix_weight_fsobject_buff(r.get(), still.get(), 0, pairs), 1);
    FsoPtr loop(make_toy({5}, {{0, 1, 0, 0}}));
    EXPECT_EQ(add_prefix_weight_fsobject_buff(r.get(), loop.get(), 0, pairs), 0);
    free_slp(pairs);
}

TEST(FsoPrefixWeight, NewResultIsOfTheSourceKind)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}});
    WrapPtr f(at_l13_to_fsobject(a.get()));
    FsoPtr r(add_prefix_weight_fsobject(nullptr, f.get(), 0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, FSO_AT_L13);
    EXPECT_EQ(r->nb_states, 3u);
}

}  // namespace
