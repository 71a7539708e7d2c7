// The AT_L13 entry points of pruning: what they leave in the automaton, the flags they set,
// and that the temporary records give back the use they took.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_prune.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/prune_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

using at_l13_test::AtL13Ptr;
using at_l13_test::labels_of;
using at_l13_test::targets_of;

struct Edge {
    uint32_t from;
    char label;
    uint32_t to;
};

// States are added before the edges that name them, and the final states are marked last. The
// edges go in through the ordered insertion, so their order in the argument does not set the order
// of the cells.
AtL13Ptr build(uint32_t n, const std::vector<Edge> &edges, const std::vector<uint32_t> &finals)
{
    AtL13Ptr a(init_at_l13(n + 1));
    for (uint32_t s = 0; s < n; s++)
        add_state_atl13(a.get());
    // The cast to unsigned char keeps a label above 127 from being widened as a negative char into
    // a huge label value.
    for (const Edge &e : edges)
        add_tr_atl13_ordered(a.get(), e.from, static_cast<unsigned char>(e.label), e.to);
    for (uint32_t s : finals)
        set_type_at_l13(a.get(), s, AT_L13_TERMINAL);
    return a;
}

// 0 -a-> 1 (final), 0 -b-> 2 (dead end), 3 -c-> 1 (not reached), 1 -d-> 4 (dead end).
AtL13Ptr unreachable_and_dead()
{
    // State 3 is the telling case: it leads to the final state but cannot be reached from 0.
    // Pruning counts it as useless, while the co-accessible reduction keeps it.
    return build(5, {{0, 'a', 1}, {0, 'b', 2}, {3, 'c', 1}, {1, 'd', 4}}, {1});
}

TEST(PruneAtL13, DeletesTransitionsIntoUselessStatesAndMarksPruned)
{
    AtL13Ptr a = unreachable_and_dead();
    // The flag is reset first, so that PROP_YES at the end can only come from the call. minimal is
    // set to a known value to show that pruning leaves it alone.
    a->props->pruned = PROP_UNKNOWN;
    a->props->minimal = PROP_NO;
    // The table starts with room for one entry and must hold five after the call.
    dl_tab *tab = init_dl_tab(1);
    EXPECT_EQ(prune_at_l13_buff(a.get(), tab), 1);
    // The table gives each old state its number among the useful ones, and QV_NONE to a useless
    // state. Here only 0 and 1 are both reachable and able to reach a final state.
    const std::vector<uint32_t> numbers{0, 1, QV_NONE, QV_NONE, QV_NONE};
    for (uint32_t s = 0; s < 5; s++)
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(tab, s)), numbers[s]) << "state " << s;
    free_dl_tab(tab);

    // The automaton is not renumbered: its five states stay in place and only cells leading to
    // useless states go. Of the four transitions, b into 2 and d into 4 are cut, which leaves two.
    EXPECT_EQ(a->nb_states, 5u);
    EXPECT_EQ(labels_of(a.get(), 0), "a");
    EXPECT_EQ(labels_of(a.get(), 1), "");
    EXPECT_EQ(labels_of(a.get(), 3), "c");   // a useless state keeps its own transitions
    EXPECT_EQ(a->nb_trans, 2u);
    EXPECT_EQ(a->props->pruned, PROP_YES);
    EXPECT_EQ(a->props->minimal, PROP_NO);
}

TEST(PruneAtL13, AlreadyPrunedAutomatonIsLeftAsItWas)
{
    AtL13Ptr a = at_l13_test::small_dictionary();
    // The copy is taken before the flag is touched, so it records the automaton as it was built.
    AtL13Ptr before(duplicate_at_l13(a.get()));
    a->props->pruned = PROP_UNKNOWN;
    // The result is 1 although nothing was deleted: it tells that the language is not empty, not
    // that something changed.
    EXPECT_EQ(prune_at_l13(a.get()), 1);
    at_l13_test::expect_same_automaton(a.get(), before.get());
    EXPECT_EQ(a->props->pruned, PROP_YES);
}

TEST(PruneAtL13, EmptyLanguagesAndEmptyAutomata)
{
    // The only final state cannot be reached and state 0 leads only to dead ends: emptied.
    AtL13Ptr dead = build(4, {{0, 'a', 1}, {0, 'b', 2}}, {3});
    // The result 0 reports an empty language. State 3 is final, but no path from state 0 leads to
    // it.
    EXPECT_EQ(prune_at_l13(dead.get()), 0);
    EXPECT_EQ(dead->nb_states, 0u);
    EXPECT_EQ(dead->nb_trans, 0u);
    EXPECT_EQ(dead->props->pruned, PROP_YES);

    // State 0 only reaches a cycle: kept, without its transition.
    AtL13Ptr cycle = build(2, {{0, 'a', 1}, {1, 'a', 1}}, {});
    EXPECT_EQ(prune_at_l13(cycle.get()), 0);
    // Unlike the case above the states remain, so a result of 0 does not imply that nb_states is
    // 0.
    EXPECT_EQ(cycle->nb_states, 2u);
    EXPECT_EQ(labels_of(cycle.get(), 0), "");

    // The argument only reserves room: no state is added, and pruning must cope without a state 0.
    AtL13Ptr none(init_at_l13(3));
    none->props->pruned = PROP_UNKNOWN;
    EXPECT_EQ(prune_at_l13(none.get()), 0);
    EXPECT_EQ(none->nb_states, 0u);
    EXPECT_EQ(none->props->pruned, PROP_YES);
}

TEST(ReducCoaccAtL13, NewAutomatonOfTheCoAccessibleStates)
{
    AtL13Ptr a = unreachable_and_dead();
    a->props->coaccessible = PROP_UNKNOWN;
    AtL13Ptr r(reduc_coacc_at_l13(a.get()));
    ASSERT_NE(r, nullptr);
    // 0, 1 and 3 are co-accessible: numbered 0, 1, 2.
    ASSERT_EQ(r->nb_states, 3u);
    // Old state 3 becomes 2 and keeps its c into state 1. The cells b and d are gone because their
    // targets 2 and 4 were not copied.
    EXPECT_EQ(labels_of(r.get(), 0), "a");
    EXPECT_EQ(targets_of(r.get(), 0), std::vector<uint32_t>{1});
    EXPECT_EQ(labels_of(r.get(), 1), "");
    EXPECT_EQ(labels_of(r.get(), 2), "c");
    EXPECT_EQ(targets_of(r.get(), 2), std::vector<uint32_t>{1});
    // The type has to travel with the state, or the copy would accept nothing.
    EXPECT_NE(get_type_at_l13(r.get(), 1), 0u);
    EXPECT_EQ(r->nb_trans, 2u);
    EXPECT_EQ(r->props->pruned, PROP_YES);
    EXPECT_EQ(r->props->coaccessible, PROP_YES);
    // The source is only read.
    EXPECT_EQ(a->nb_trans, 4u);
    EXPECT_EQ(a->props->coaccessible, PROP_UNKNOWN);
}

TEST(ReducCoaccAtL13, InitialStateNotCoAccessibleGivesTheEmptyAutomaton)
{
    // 2 is final and co-accessible, but state 0 leads nowhere: keeping 2 alone would make
    // it the initial state and accept the empty word.
    AtL13Ptr a = build(3, {{0, 'a', 1}, {2, 'a', 2}}, {2});
    AtL13Ptr r(reduc_coacc_at_l13(a.get()));
    // An empty language is a real automaton with no states. A null result is kept for failure,
    // which the next test relies on.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nb_states, 0u);
    EXPECT_EQ(r->nb_trans, 0u);
    EXPECT_EQ(r->props->coaccessible, PROP_YES);
}

TEST(ReducCoaccAtL13, FailedAllocationsGiveNullAndLeakNothing)
{
    // A copy that fills the new table, and one whose initial state is not co-accessible: a
    // failure must not pass for the empty language.
    std::vector<AtL13Ptr> sources;
    sources.push_back(at_l13_test::dictionary({{"a", 5}, {"abc", 5}, {"abd", 5}, {"b", 5}}));
    sources.push_back(build(3, {{0, 'a', 1}, {2, 'a', 2}}, {2}));
    for (const AtL13Ptr &a : sources) {
        // The result made without failures is the reference that each later successful run is
        // compared with.
        AtL13Ptr whole(reduc_coacc_at_l13(a.get()));
        ASSERT_NE(whole, nullptr);
        qv_test::run_fault_loop([&] { return reduc_coacc_at_l13(a.get()); },
                                [&](at_l13 *made) {
                                    // The callback receives the automaton as its owner, so it
                                    // frees it after the comparison.
                                    at_l13_test::expect_same_automaton(made, whole.get());
                                    free_at_l13(made);
                                });
    }
}

TEST(ReducCoaccAtL13, InPlaceWithoutDestination)
{
    AtL13Ptr a = unreachable_and_dead();
    a->props->coaccessible = PROP_UNKNOWN;
    a->props->pruned = PROP_UNKNOWN;
    // A null destination means the work is done in the source itself, and the table may be null as
    // well.
    EXPECT_EQ(reduc_coacc_at_l13_buff(nullptr, a.get(), nullptr), 1);
    // In place, states keep their numbers and are not removed, in contrast to the copying form,
    // which gives three states for the same input.
    EXPECT_EQ(a->nb_states, 5u);
    EXPECT_EQ(labels_of(a.get(), 0), "a");
    EXPECT_EQ(labels_of(a.get(), 1), "");
    EXPECT_EQ(labels_of(a.get(), 3), "c");
    EXPECT_EQ(a->nb_trans, 2u);
    EXPECT_EQ(a->props->coaccessible, PROP_YES);
    // Being co-accessible says nothing about being reachable: state 3 is still there, so pruned
    // stays unknown.
    EXPECT_EQ(a->props->pruned, PROP_UNKNOWN);
}

TEST(CheckCoaccAtL13, MarksCoAccessibleOnlyWhenTheTestHolds)
{
    prune_test::in_child_process([] {   // the check walks old handles
        AtL13Ptr good = at_l13_test::small_dictionary();
        good->props->coaccessible = PROP_UNKNOWN;
        EXPECT_EQ(check_coacc_at_l13(good.get()), 1);
        EXPECT_EQ(good->props->coaccessible, PROP_YES);

        AtL13Ptr bad = unreachable_and_dead();
        bad->props->coaccessible = PROP_UNKNOWN;
        EXPECT_EQ(check_coacc_at_l13(bad.get()), 0);
        // A failed test does not store PROP_NO. The negative answer is only in the return value,
        // and the flag stays as it was.
        EXPECT_EQ(bad->props->coaccessible, PROP_UNKNOWN);
    });
}

TEST(AtL13PruneUses, EveryEntryPointLeavesTheUseCountAsItWas)
{
    // Each entry disposes of what its call makes, so that only the effect on the source is left to
    // compare.
    const std::vector<std::pair<const char *, std::function<void(at_l13 *)>>> calls = {
        {"prune", [](at_l13 *a) { prune_at_l13(a); }},
        {"prune_buff", [](at_l13 *a) { prune_at_l13_buff(a, nullptr); }},
        {"reduc", [](at_l13 *a) { free_at_l13(reduc_coacc_at_l13(a)); }},
        {"reduc_buff into", [](at_l13 *a) {
             AtL13Ptr dst(init_at_l13(4));
             reduc_coacc_at_l13_buff(dst.get(), a, nullptr);
         }},
        {"reduc_buff in place", [](at_l13 *a) { reduc_coacc_at_l13_buff(nullptr, a, nullptr); }},
        {"check", [](at_l13 *a) { check_coacc_at_l13(a); }},
    };
    prune_test::in_child_process([&] {   // check_coacc_at_l13 walks old handles
        for (const auto &[name, call] : calls)
            for (uint32_t count : {0u, 1u, 3u}) {
                SCOPED_TRACE(std::string(name) + " with count " + std::to_string(count));
                // Several of the calls change their argument, so each pair of call and count
                // starts from a newly built automaton.
                AtL13Ptr a = unreachable_and_dead();
                a->count = count;
                call(a.get());
                // A use taken and not given back would show as 4 when starting from 3; one given
                // back twice would show as 2.
                EXPECT_EQ(a->count, count);
            }
    });
}

}  // namespace
