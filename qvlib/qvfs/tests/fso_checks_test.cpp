// Structural checks over toy automata and AT_L13 dictionaries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using fso_toy::make_toy;
using fso_toy::FsoPtr;
using fso_toy::WrapPtr;
using fso_toy::TablePtr;

// Runs the structural checks on small automata whose answers can be worked out by hand. An
// automaton is either a toy, made by make_toy from state types and edges of source, first letter,
// second letter and target, or an AT_L13 dictionary wrapped by at_l13_to_fsobject. The two kinds
// matter because they fill different slots of the fso record, so the checks have to read
// transitions through either interface. A wrapper is declared after the dictionary it reads and so
// is released before it. Checks that print are compared through the bytes they write, the others
// through their return value and output parameters.
TEST(FsoChecks, ProtocolListsEverySlotInOrder)
{
    FsoPtr toy(make_toy({5}, {}));
    // The whole text is compared, so a slot added, dropped or moved in the listing fails here.
    // firstTrans and nextTrans are 0 for a toy although other tests walk toys: a 0 in this list
    // does not mean that transitions cannot be read.
    const std::string expected =
        "spaceDim: 1\nstateType: 1\nsetStateType: 0\nsetStateNumber: 0\nfirstTrans: 0\nnextTrans: 0\n"
        "firstTransLet: 0\nnextTransLet: 0\nlabel: 0\nlabels: 0\narrState: 0\nvlabel: 0\nepsilon: 0\n"
        "interog: 0\naddState: 0\nadjustStateSize: 0\naddTrans: 0\ninit_new_fso: 0\nduplicate: 0\n"
        "deleteFirstTrans: 0\ndeleteTrans: 0\nchgLabel: 0\nchgArrState: 0\ngetAlph: 1\nsetAlph: 1\n"
        "write: 1\nread: 1\nclear: 0\ndestroy: 1\nprops: 1\naddRho: 0\n";
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { check_protocol_fso(out, toy.get()); }), expected);

    at_l13_test::AtL13Ptr a = at_l13_test::small_dictionary();
    WrapPtr f(at_l13_to_fsobject(a.get()));
    const std::string listed = qv_test::bytes_written_by([&](FILE *out) { check_protocol_fso(out, f.get()); });
    // For the dictionary three lines are looked up wherever they stand; the toy's text above
    // already fixes the order.
    EXPECT_NE(listed.find("firstTrans: 1\n"), std::string::npos);
    EXPECT_NE(listed.find("addTrans: 1\n"), std::string::npos);
    EXPECT_NE(listed.find("duplicate: 0\n"), std::string::npos);
}

TEST(FsoChecks, TargetsBeyondTheStatesAreNamed)
{
    FsoPtr good(make_toy({0, 5}, {{0, 'a', 0, 1}, {1, 'b', 0, 0}}));
    uint32_t s = QV_NONE, x = QV_NONE;
    EXPECT_EQ(arr_state_exists_fso(good.get(), &s, &x), 1);

    // With three states the valid targets are 0 to 2. State 1's edge to 2 passes, its edge to 9
    // does not, and state 2's edge to 7 is wrong as well. The answer must be the first offender in
    // state order, s = 1 and x = 9, not the last one.
    FsoPtr bad(make_toy({0, 5, 0}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {1, 'c', 0, 9}, {2, 'd', 0, 7}}));
    EXPECT_EQ(arr_state_exists_fso(bad.get(), &s, &x), 0);
    EXPECT_EQ(s, 1u);
    EXPECT_EQ(x, 9u);
}

TEST(FsoChecks, IncompleteRecordIsReportedNotWalked)
{
    // A bare record from init_fso has no surface behind it, so it is given back with
    // free_fso_record. The check answers 0, as it does for a bad target; the ten recorded errors
    // are what tells the two apart.
    fso *empty = init_fso();
    qv_test::ErrorRecorder errors;
    uint32_t s = QV_NONE, x = QV_NONE;
    EXPECT_EQ(arr_state_exists_fso(empty, &s, &x), 0);
    EXPECT_EQ(errors.count(), 10u);
    EXPECT_TRUE(errors.any_starts_with("Incomplete FSO: fso->getTransX\n"));
    free_fso_record(empty);
}

TEST(FsoChecks, TreesHaveOneWayToEachState)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}, {"ac", 5}, {"b", 5}});
    {
        WrapPtr f(at_l13_to_fsobject(a.get()));
        EXPECT_EQ(is_tree_fso(f.get()), 1);
    }
    // State 0 is where the walk starts, so it is already reached without any transition. One
    // transition into it gives it a second way in and makes a cycle. The dictionary is changed
    // between the two blocks, after the first wrapper is gone, and the second verdict comes from a
    // new wrapper.
    add_tr_atl13_ordered(a.get(), 2, 'z', 0);   // back to the start
    {
        WrapPtr f(at_l13_to_fsobject(a.get()));
        EXPECT_EQ(is_tree_fso(f.get()), 0);
    }
    // No cycle here, but state 2 is entered from 0 by 'b' and from 1 by 'c': sharing a state is
    // enough to stop being a tree.
    FsoPtr shared(make_toy({0, 0, 5}, {{0, 'a', 0, 1}, {0, 'b', 0, 2}, {1, 'c', 0, 2}}));
    EXPECT_EQ(is_tree_fso(shared.get()), 0);
    // What is not reachable from 0 does not count.
    FsoPtr unreachable(make_toy({0, 5, 0}, {{0, 'a', 0, 1}, {2, 'b', 0, 1}}));
    EXPECT_EQ(is_tree_fso(unreachable.get()), 1);
    // An automaton without states, not even a state 0, counts as a tree.
    FsoPtr none(make_toy({}, {}));
    EXPECT_EQ(is_tree_fso(none.get()), 1);
}

std::string epsilon_log(fso *f)
{
    return qv_test::bytes_written_by([&](FILE *out) { log_has_epsi_fso(out, f); });
}

TEST(FsoChecks, EpsilonLogNamesStatesOrBands)
{
    // Neither band has an epsilon letter, so the log gives one line for each band and says nothing
    // about states.
    FsoPtr two(make_toy({0, 5}, {{0, 'a', 'b', 1}}, 2));
    EXPECT_EQ(epsilon_log(two.get()),
              "Checks the epsilon transitions.\n"
              "There is no epsilon defined on band 0 and therefore no possible epsilon transition.\n"
              "There is no epsilon defined on band 1 and therefore no possible epsilon transition.\n");

    // State 1's epsilon transition is its second; state 2 lies past the first epsilon
    // transition of state 1 and is reached from 0 too. State 4 is never visited.
    FsoPtr x(make_toy({0, 0, 0, 5, 0},
                      {{0, 'a', 0, 1}, {0, 'b', 0, 2}, {1, 'a', 0, 3}, {1, 'e', 0, 2}, {2, 'e', 0, 3}, {4, 'e', 0, 3}}));
    // The epsilon letter has to be set before the check: 'e' is an ordinary label until the props
    // name it for the band. Afterwards states 1 and 2 are each named once, though state 2 is
    // entered twice.
    fso_toy::surface_of(x.get())->p->epsilon[0] = 'e';
    EXPECT_EQ(epsilon_log(x.get()), "Checks the epsilon transitions.\nState 1 has a epsilon transition.\n"
                                    "State 2 has a epsilon transition.\n");

    // The old interface of AT_L13; the count is of the states visited.
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}, {"b", 5}});
    a->props->epsilon[0] = 'e';
    WrapPtr f(at_l13_to_fsobject(a.get()));
    EXPECT_EQ(epsilon_log(f.get()), "Checks the epsilon transitions.\nNo epsilon transition in the 4 accessible states.\n");
    // The same wrapper is used before and after this edit, so it must read the dictionary as it
    // stands and not a copy taken when it was made.
    add_tr_atl13_ordered(a.get(), 1, 'e', 3);
    EXPECT_EQ(epsilon_log(f.get()), "Checks the epsilon transitions.\nState 1 has a epsilon transition.\n");
}

TEST(FsoChecks, SignatureHoldsTypeLettersAndTargets)
{
    // The signature is the state's type, then for each transition its letters band by band and its
    // target, then an end mark. State 0 has type 7 and two transitions over two bands, so 1 + 2 *
    // 3 + 1 = 8 entries.
    FsoPtr f(make_toy({7, 0}, {{0, 'a', 'x', 1}, {0, 'b', 'y', 0}}, 2));
    TablePtr out(init_dl_tab(1));
    converts_state_to_long_buff_fso(out.get(), f.get(), 0);
    const std::vector<int32_t> expected = {7, 'a', 'x', 1, 'b', 'y', 0, static_cast<int32_t>(QV_END_OF_LIST)};
    EXPECT_EQ(std::vector<int32_t>(out->values, out->values + expected.size()), expected);
}

TEST(FsoChecks, MinimalityNamesTheFirstEqualPair)
{
    // States 2 and 3 are final without transitions and of the same type.
    FsoPtr twins(make_toy({0, 0, 5, 5}, {{0, 'a', 0, 1}, {0, 'b', 0, 2}, {1, 'c', 0, 3}}));
    // On a failure pos receives the higher state of the equal pair and other the lower one, here 3
    // and 2.
    uint32_t pos = 0, other = 0;
    EXPECT_EQ(check_min_fsobject(&pos, &other, twins.get()), 0);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(other, 2u);

    // The same transitions in another order make another signature.
    FsoPtr orders(make_toy({0, 0, 0, 5, 6},
                           {{0, 'a', 0, 1}, {0, 'b', 0, 2}, {1, 'x', 0, 3}, {1, 'y', 0, 4}, {2, 'y', 0, 4}, {2, 'x', 0, 3}}));
    EXPECT_EQ(check_min_fsobject(&pos, &other, orders.get()), 1);
    // Success overwrites the 3 and 2 left by the previous call with QV_NONE.
    EXPECT_EQ(pos, QV_NONE);
    EXPECT_EQ(other, QV_NONE);

    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}, {"b", 5}});   // "ab" and "b" end apart
    WrapPtr f(at_l13_to_fsobject(a.get()));
    EXPECT_EQ(check_min_fsobject(&pos, &other, f.get()), 0);
    EXPECT_EQ(pos, 3u);
    EXPECT_EQ(other, 2u);
}

TEST(FsoChecks, WordCountsOfATrie)
{
    at_l13_test::AtL13Ptr a = at_l13_test::small_dictionary();   // a, ab, b
    WrapPtr f(at_l13_to_fsobject(a.get()));
    TablePtr cards(init_dl_tab(1));
    ASSERT_EQ(state_card_fso(cards.get(), f.get()), 1);
    // A state's count is the number of words that can be read from it, the empty word included
    // when it is final. State 0 gives a, ab and b; state 1, reached by 'a', gives the empty word
    // and b.
    EXPECT_EQ(get_at_dl_tab(cards.get(), 0), 3);
    EXPECT_EQ(get_at_dl_tab(cards.get(), 1), 2);

    // Parallel transitions to one state count once each; numbers rising and falling.
    FsoPtr dag(make_toy({0, 5, 5, 0}, {{0, 'a', 0, 3}, {0, 'b', 0, 3}, {3, 'c', 0, 1}, {3, 'd', 0, 2}, {1, 'e', 0, 2}}));
    // Worked from the end: state 2 is final and counts 1, state 1 counts 1 + 1 = 2, state 3 is not
    // final and counts 2 + 1 = 3, state 0 takes state 3 twice and counts 6. The path 0, 3, 1, 2
    // means that neither rising nor falling state numbers give a usable order.
    ASSERT_EQ(state_card_fso(cards.get(), dag.get()), 1);
    EXPECT_EQ(get_at_dl_tab(cards.get(), 3), 3);
    EXPECT_EQ(get_at_dl_tab(cards.get(), 0), 6);
}

TEST(FsoChecks, WordCountsRefuseACycleInsteadOfLooping)
{
    // 0 -> 1 -> 2 -> 1: state 0 only leads to the cycle, which the error names.
    FsoPtr f(make_toy({0, 0, 5, 5}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {2, 'c', 0, 1}, {0, 'd', 0, 3}}));
    TablePtr cards(init_dl_tab(1));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(state_card_fso(cards.get(), f.get()), 0);
    ASSERT_EQ(errors.count(), 1u);
    // States 1 and 2 are both on the cycle and either may be named. State 0 cannot be counted
    // either, but naming it would send the reader to the wrong place.
    EXPECT_TRUE(errors.last() == "The automaton has a cycle through state 1: its words cannot be counted.\n" ||
                errors.last() == "The automaton has a cycle through state 2: its words cannot be counted.\n")
        << errors.last();

    // A transition from a state to itself is the shortest cycle, and is refused even though the
    // state is final.
    FsoPtr loop(make_toy({5}, {{0, 'a', 0, 0}}));
    EXPECT_EQ(state_card_fso(cards.get(), loop.get()), 0);
    EXPECT_EQ(errors.last(), "The automaton has a cycle through state 0: its words cannot be counted.\n");
}

}  // namespace
