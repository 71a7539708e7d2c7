// Breadth-first levels, depth-first search and topological order over toy automata and
// AT_L13 dictionaries.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_traversal.h"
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

// 0 -> 1 -> 2 with a shortcut 0 -> 2: shortest distances differ from the longest path.
FsoPtr chain_with_shortcut() { return FsoPtr(make_toy({0, 0, 5}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {0, 'c', 0, 2}})); }

TEST(FsoBreadthFirst, LevelsAreShortestDistancesAndUnreachedStatesStayMarked)
{
    // State 3 has a transition into 0 but none leads to it, so a search from 0 does not meet it.
    FsoPtr f(make_toy({0, 0, 5, 0}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {0, 'c', 0, 2}, {3, 'd', 0, 0}}));
    TablePtr levels(init_dl_tab(1));
    // The result is the greatest level reached. State 2 is at level 1 by the shortcut, not at 2 by
    // way of state 1, so the depth is 1. The table starts with one entry and must be grown to one
    // per state.
    EXPECT_EQ(depth_fso(levels.get(), f.get()), 1u);
    ASSERT_GE(levels->size, 4u);
    EXPECT_EQ(get_at_dl_tab(levels.get(), 0), 0);
    EXPECT_EQ(get_at_dl_tab(levels.get(), 1), 1);
    EXPECT_EQ(get_at_dl_tab(levels.get(), 2), 1);
    EXPECT_EQ(get_at_dl_tab(levels.get(), 3), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(depth_fso(nullptr, f.get()), 1u);   // the scratch array gives the same answer
}

TEST(FsoBreadthFirst, HistogramCountsStatesPerLevel)
{
    FsoPtr f = chain_with_shortcut();
    TablePtr table(init_dl_tab(1));
    ASSERT_EQ(depth_histo_fso(table.get(), f.get()), 1u);
    // State 0 alone is at level 0; states 1 and 2 share level 1.
    EXPECT_EQ(get_at_dl_tab(table.get(), 0), 1);
    EXPECT_EQ(get_at_dl_tab(table.get(), 1), 2);

    // A longer chain, whose counters overlap the level entries they are moved over.
    FsoPtr chain(make_toy({0, 0, 0, 0, 5}, {{0, 'a', 0, 1}, {1, 'a', 0, 2}, {2, 'a', 0, 3}, {3, 'a', 0, 4}, {0, 'b', 0, 1}}));
    // Five states in a row give one state on each of the levels 0 to 4. The second transition from
    // 0 to 1 must not count state 1 twice.
    ASSERT_EQ(depth_histo_fso(table.get(), chain.get()), 4u);
    for (uint32_t level = 0; level <= 4; level++)
        EXPECT_EQ(get_at_dl_tab(table.get(), level), 1) << level;
}

// The callbacks receive a state and a counter but no user pointer, so the events go to a global,
// which the test has to clear before the search.
std::vector<std::pair<uint32_t, uint32_t>> bfs_events;
void record_discovery(uint32_t s, uint32_t counter) { bfs_events.emplace_back(s, counter); }
// 100 is added to tell scans from discoveries in the one list: {100, 2} is a scan from state 0 at
// counter 2.
void record_scan(uint32_t s, uint32_t counter) { bfs_events.emplace_back(100 + s, counter); }

TEST(FsoBreadthFirst, CallbacksGetTheSourceAndARisingCounter)
{
    FsoPtr f = chain_with_shortcut();
    bfs_events.clear();
    EXPECT_EQ(breath_first_search_fso(nullptr, f.get(), record_discovery, record_scan), 1u);
    // Start; state 0 discovers 1 and 2 (its transitions in slot order); 1 re-finds 2.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 0},   {0, 1}, {100, 2}, {0, 3},
                                                                 {100, 4}, {101, 5}};
    // Both callbacks get the state the transition leaves, not the one it reaches. A discovery
    // comes before the scan of the same transition. The transition from 1 to 2 finds a known
    // state, so it gives a scan alone, and state 2 has no transitions and gives nothing.
    EXPECT_EQ(bfs_events, expected);
}

TEST(FsoBreadthFirst, EmptyAutomatonHasDepthZero)
{
    FsoPtr f(make_toy({}, {}));
    TablePtr table(init_dl_tab(1));
    EXPECT_EQ(depth_fso(nullptr, f.get()), 0u);
    EXPECT_EQ(depth_histo_fso(table.get(), f.get()), 0u);
    EXPECT_EQ(get_at_dl_tab(table.get(), 0), 0);
    EXPECT_EQ(is_acyclic_fso(f.get()), 1);
    // Starts at 7 so that the check below shows that the search writes 0 rather than leaving the
    // value alone.
    uint32_t count = 7;
    // Both tables, both callbacks and the user pointer may be null. A search that meets no state
    // reports 1, acyclic.
    EXPECT_EQ(depth_first_search_fso(nullptr, nullptr, f.get(), nullptr, nullptr, nullptr, 0, &count), 1);
    EXPECT_EQ(count, 0u);
}

// One type per state, nonzero for a final one; the edges give source, label, a further value and
// target. The expected answer concerns the part that can be reached from state 0.
struct AcyclicCase {
    const char *name;
    std::vector<int32_t> types;
    std::vector<fso_toy::edge> edges;
    int acyclic;
};

FsoPtr toy_of(const std::vector<int32_t> &types, const std::vector<fso_toy::edge> &edges)
{
    return FsoPtr(make_toy(types, edges));
}

class FsoAcyclic : public ::testing::TestWithParam<AcyclicCase> {};

TEST_P(FsoAcyclic, CyclesReachableFromTheStartAreFound)
{
    const AcyclicCase &c = GetParam();
    FsoPtr f = toy_of(c.types, c.edges);
    EXPECT_EQ(is_acyclic_fso(f.get()), c.acyclic);
    TablePtr rank(init_dl_tab(1)), order(init_dl_tab(1));
    uint32_t count = 0;
    // The sort must agree with the plain test. Its last argument 0 limits it to states reached
    // from 0, which is why the unreachable cycle between 2 and 3 still gives 1.
    EXPECT_EQ(topo_sort_fso(rank.get(), order.get(), f.get(), &count, 0), c.acyclic);
}

// The last argument builds the test names from the name field, so these must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FsoAcyclic,
    ::testing::Values(AcyclicCase{"dag", {0, 0, 0, 5}, {{0, 'a', 0, 1}, {0, 'b', 0, 2}, {1, 'c', 0, 3}, {2, 'd', 0, 3}}, 1},
                      AcyclicCase{"self_loop_on_start", {5}, {{0, 'a', 0, 0}}, 0},
                      AcyclicCase{"self_loop_deeper", {0, 0, 5}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {2, 'c', 0, 2}}, 0},
                      // State 1's first transition is fine; its second goes back to 0.
                      AcyclicCase{"second_transition_closes", {0, 0, 5}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {1, 'c', 0, 0}}, 0},
                      // A black state met twice (a diamond) is not a cycle.
                      AcyclicCase{"diamond_revisit", {0, 0, 0, 0, 5},
                                  {{0, 'a', 0, 1}, {0, 'b', 0, 2}, {1, 'c', 0, 3}, {2, 'd', 0, 3}, {3, 'e', 0, 4}}, 1},
                      AcyclicCase{"cycle_only_unreachable", {0, 5, 0, 0}, {{0, 'a', 0, 1}, {2, 'b', 0, 3}, {3, 'c', 0, 2}}, 1}),
    [](const ::testing::TestParamInfo<AcyclicCase> &info) { return std::string(info.param.name); });

// Both callbacks append to this one list through the user pointer, so the order between
// discoveries and finishes is kept.
struct DfsLog {
    std::vector<std::string> events;
};
// "d2@3" records that state 2 was discovered at time 3; log_finish writes the same form with f.
void log_discovery(uint32_t s, uint32_t time, void *user)
{
    static_cast<DfsLog *>(user)->events.push_back("d" + std::to_string(s) + "@" + std::to_string(time));
}
void log_finish(uint32_t s, uint32_t time, void *user)
{
    static_cast<DfsLog *>(user)->events.push_back("f" + std::to_string(s) + "@" + std::to_string(time));
}

TEST(FsoDepthFirst, TimesCallbacksAndStartsFollowNumberOrder)
{
    // 0 -> 1 -> 2, 0 -> 2; 3 -> 1 is reached only in a search over every state.
    FsoPtr f(make_toy({0, 0, 5, 0}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {0, 'c', 0, 2}, {3, 'd', 0, 1}}));
    TablePtr discovery(init_dl_tab(1)), finishing(init_dl_tab(1));
    DfsLog log;
    uint32_t count = 0;
    // The 1 after the log restricts the search to what state 0 reaches. In topo_sort_fso the last
    // argument has the opposite sense: there 0 restricts and 1 takes in every state.
    EXPECT_EQ(depth_first_search_fso(discovery.get(), finishing.get(), f.get(), log_discovery, log_finish, &log, 1,
                                     &count),
              1);
    EXPECT_EQ(count, 3u);
    // The clock advances once for a discovery and once for a finish, so three states use the times
    // 1 to 6. The transition from 0 to 2 comes when 2 is already finished and adds no event.
    const std::vector<std::string> from_start = {"d0@1", "d1@2", "d2@3", "f2@4", "f1@5", "f0@6"};
    EXPECT_EQ(log.events, from_start);
    EXPECT_GE(discovery->size, 8u);
    EXPECT_EQ(get_at_dl_tab(discovery.get(), 2), 3);
    EXPECT_EQ(get_at_dl_tab(finishing.get(), 0), 6);

    log.events.clear();
    // With 0 the search starts again from states not yet visited. The clock goes on: state 3 gets
    // 7 and 8, and its transition to 1 finds a finished state.
    EXPECT_EQ(depth_first_search_fso(discovery.get(), finishing.get(), f.get(), log_discovery, log_finish, &log, 0,
                                     &count),
              1);
    EXPECT_EQ(count, 4u);
    const std::vector<std::string> all = {"d0@1", "d1@2", "d2@3", "f2@4", "f1@5", "f0@6", "d3@7", "f3@8"};
    EXPECT_EQ(log.events, all);
}

TEST(FsoDepthFirst, StepsReturnOneWhileTheSearchGoesOn)
{
    FsoPtr f = chain_with_shortcut();
    // One colour per state, white at the start. The caller owns the colours, the clock, the flag
    // and the count, and passes the same ones to each step.
    std::vector<uint8_t> colours(3, DFS_WHITE);
    npath *path = init_npath_fso(f.get(), 1);
    ASSERT_NE(path, nullptr);
    uint32_t time = 0, finished = 0;
    int acyclic = 1;
    std::vector<uint32_t> steps;
    uint32_t step = first_path_dfs_fso(path, f.get(), 0, colours.data(), nullptr, nullptr, &time, &acyclic, nullptr,
                                       nullptr, nullptr, &finished);
    steps.push_back(step);
    // 1 means that there is more to do, and another value ends the loop. For these three states
    // the steps return 1, 1 and QV_NONE, and the clock ends at 6, two ticks per state.
    while (step == 1) {
        step = next_path_dfs_fso(path, f.get(), colours.data(), nullptr, nullptr, &time, &acyclic, nullptr, nullptr,
                                 nullptr, &finished);
        steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<uint32_t>{1, 1, QV_NONE}));
    EXPECT_EQ(finished, 3u);
    EXPECT_EQ(time, 6u);
    EXPECT_EQ(acyclic, 1);
    EXPECT_EQ(colours, (std::vector<uint8_t>{DFS_BLACK, DFS_BLACK, DFS_BLACK}));
    rm_npath_fso(path);
}

TEST(FsoDepthFirst, LongChainIsWalkedWithoutRecursion)
{
    // Deep enough that a recursive walk would exhaust a thread's stack.
    const uint32_t n = 300000;
    fso_toy::toy *a = fso_toy::alloc_toy(n, n - 1, 1);
    // Transition s goes from state s to s + 1. first[s] is where the transitions of s begin and
    // first[s + 1] where they end, so each state but the last gets exactly one.
    for (uint32_t s = 0; s + 1 < n; s++) {
        a->labels[s] = 'a';
        a->targets[s] = s + 1;
        a->first[s + 1] = s + 1;
    }
    // Closes the range of the last state: first[n - 1] is n - 1 from the final round of the loop,
    // so its range is empty.
    a->first[n] = n - 1;
    a->types[n - 1] = 5;
    // The counts given to the wrapper must match the arrays filled above: n states and n - 1
    // transitions.
    FsoPtr f(wrap_fsobject(a, fso_toy::TOY_TAG, fso_toy::toy_slots(0, true), n, n - 1));
    uint32_t count = 0;
    EXPECT_EQ(depth_first_search_fso(nullptr, nullptr, f.get(), nullptr, nullptr, nullptr, 1, &count), 1);
    EXPECT_EQ(count, n);
    EXPECT_EQ(depth_fso(nullptr, f.get()), n - 1);
}

TEST(FsoTopoSort, UnreachableStatesKeepNoRankAndPositionsEndAtTheTop)
{
    // State 2 is unreachable from 0.
    FsoPtr f(make_toy({0, 0, 0, 5}, {{0, 'a', 0, 1}, {0, 'b', 0, 3}, {1, 'c', 0, 3}, {2, 'd', 0, 1}}));
    TablePtr rank(init_dl_tab(1)), order(init_dl_tab(1));
    uint32_t count = 0;
    ASSERT_EQ(topo_sort_fso(rank.get(), order.get(), f.get(), &count, 0), 1);
    EXPECT_EQ(count, 3u);
    // A state that the search does not reach has no rank. It also takes no place in the order,
    // which is filled from the top and leaves position 0 unused here.
    EXPECT_EQ(get_at_dl_tab(rank.get(), 2), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_at_dl_tab(order.get(), 1), 0);   // 4 states, 3 placed: positions 1 to 3
    EXPECT_EQ(get_at_dl_tab(order.get(), 2), 1);
    EXPECT_EQ(get_at_dl_tab(order.get(), 3), 3);

    // Over every state each transition goes up in rank.
    ASSERT_EQ(topo_sort_fso(rank.get(), order.get(), f.get(), &count, 1), 1);
    // State 2 is now included. It must come before state 1 because of its transition to it,
    // although its number is higher.
    EXPECT_EQ(count, 4u);
    void *t = getTransX_fsobject(f.get());
    for (uint32_t s = 0; s < 4; s++)
        for (void *x = firstTransX_fsobject(f.get(), t, s); x != nullptr; x = nextTransX_fsobject(f.get(), x))
            EXPECT_LT(get_at_dl_tab(rank.get(), s), get_at_dl_tab(rank.get(), arrStateX_fsobject(f.get(), x)));
    freeTransX_fsobject(f.get(), t);
}

// bad_state and bad_target are compared only when ordered is 0; in the upward case their zeros
// have no meaning.
struct TopoOrderCase {
    const char *name;
    std::vector<fso_toy::edge> edges;
    int ordered;
    uint32_t bad_state;
    uint32_t bad_target;
};

class FsoTopoOrder : public ::testing::TestWithParam<TopoOrderCase> {};

TEST_P(FsoTopoOrder, FirstBackwardTransitionIsReported)
{
    const TopoOrderCase &c = GetParam();
    FsoPtr f = toy_of({0, 0, 0, 5}, c.edges);
    uint32_t bad_state = QV_NONE, bad_target = QV_NONE;
    // A transition must lead to a higher number, so a self-loop such as 2 to 2 counts as backward.
    // In backward_second both 1 to 0 and 3 to 1 go down, and the one from the lower state is
    // reported.
    EXPECT_EQ(is_topo_order_fso(f.get(), &bad_state, &bad_target), c.ordered);
    if (c.ordered == 0) {
        EXPECT_EQ(bad_state, c.bad_state);
        EXPECT_EQ(bad_target, c.bad_target);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FsoTopoOrder,
    ::testing::Values(TopoOrderCase{"upward", {{0, 'a', 0, 1}, {0, 'b', 0, 3}, {1, 'c', 0, 2}, {2, 'd', 0, 3}}, 1, 0, 0},
                      TopoOrderCase{"self_loop", {{0, 'a', 0, 1}, {2, 'c', 0, 2}, {2, 'd', 0, 3}}, 0, 2, 2},
                      TopoOrderCase{"backward_second", {{0, 'a', 0, 1}, {1, 'b', 0, 2}, {1, 'c', 0, 0}, {3, 'd', 0, 1}}, 0, 1, 0}),
    [](const ::testing::TestParamInfo<TopoOrderCase> &info) { return std::string(info.param.name); });

TEST(FsoReorderTopo, DictionaryIsRenumberedUpwardWithTheSameWords)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"cab", 5}, {"ca", 7}, {"b", 5}, {"abc", 9}});
    // An unreachable state with a transition into the dictionary is dropped.
    const uint32_t orphan = add_state_atl13(a.get()) - 1;
    add_tr_atl13_ordered(a.get(), orphan, 'z', 1);
    // f is a wrapper round the record that a still owns. It is declared after a and so destroyed
    // before it.
    WrapPtr f(at_l13_to_fsobject(a.get()));
    int acyclic = -1;
    FsoPtr r(reorder_topo_sort_fso(nullptr, f.get(), &acyclic));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, FSO_AT_L13);
    EXPECT_EQ(acyclic, 1);
    // The orphan and its one transition are what is missing; the states of the words stay, and the
    // words themselves are compared below.
    EXPECT_EQ(r->nb_states, f->nb_states - 1);
    EXPECT_EQ(r->nb_transitions, f->nb_transitions - 1);
    uint32_t s = 0, t = 0;
    EXPECT_EQ(is_topo_order_fso(r.get(), &s, &t), 1);
    EXPECT_EQ(fso_toy::words_of(r.get()), fso_toy::words_of(f.get()));
    EXPECT_EQ(r->slots.props(r.get())->acyclic, PROP_YES);
}

TEST(FsoReorderTopo, TrashStateKeepsItsRoleUnderItsNewNumber)
{
    // 0 -a-> 1, 0 -b-> 2, 2 -c-> 1: state 1 is the trash state; topologically it comes last.
    at_l13_test::AtL13Ptr a(init_at_l13(4));
    for (int i = 0; i < 3; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 0, 'b', 2);
    add_tr_atl13_ordered(a.get(), 2, 'c', 1);
    // Set on the record before it is wrapped, by the old number. The order is 0, 2, 1, so state 1
    // becomes number 2, and the property must follow it.
    a->props->trash_state = 1;
    WrapPtr f(at_l13_to_fsobject(a.get()));
    FsoPtr r(reorder_topo_sort_fso(nullptr, f.get(), nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->slots.props(r.get())->trash_state, 2u);
    // An unreachable trash state is gone with its state.
    add_state_atl13(a.get());
    // 3 is the number of the state just added, which no transition reaches. The record has
    // changed, so it is wrapped anew.
    a->props->trash_state = 3;
    f.reset(at_l13_to_fsobject(a.get()));
    FsoPtr dropped(reorder_topo_sort_fso(nullptr, f.get(), nullptr));
    EXPECT_EQ(dropped->slots.props(dropped.get())->trash_state, QV_NONE);
}

// A copy that memory cut short is no result: null, also into a given result, never the
// given one half filled.
TEST(FsoReorderTopo, ACopyCutShortByMemoryGivesNull)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}, {"ac", 6}});
    WrapPtr f(at_l13_to_fsobject(a.get()));
    at_l13_test::AtL13Ptr into(init_at_l13(4));
    WrapPtr r(at_l13_to_fsobject(into.get()));
    // The first and then the second allocation fails, once with a given result and once without.
    // The inner block ends the first guard before the next is made, so the two calls are counted
    // separately.
    for (uint64_t nth : {1, 2}) {
        SCOPED_TRACE(nth);
        {
            qv_test::FailNthAllocation failing(nth);
            EXPECT_EQ(reorder_topo_sort_fso(r.get(), f.get(), nullptr), nullptr);
        }
        qv_test::FailNthAllocation failing(nth);
        EXPECT_EQ(reorder_topo_sort_fso(nullptr, f.get(), nullptr), nullptr);
    }
    // With no guard left, the same r is accepted and returned, so the failed attempts must have
    // left it fit for use.
    EXPECT_EQ(reorder_topo_sort_fso(r.get(), f.get(), nullptr), r.get());
}

TEST(FsoReorderTopo, CycleIsReportedIntoTheGivenResult)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"ab", 5}});
    // "ab" gives 0 to 1 on a and 1 to 2 on b; this adds 2 to 1 on c, a cycle that state 0 reaches.
    add_tr_atl13_ordered(a.get(), 2, 'c', 1);   // b's target loops back to a's
    WrapPtr f(at_l13_to_fsobject(a.get()));
    at_l13_test::AtL13Ptr into(init_at_l13(4));
    add_state_atl13(into.get());   // emptied first
    WrapPtr r(at_l13_to_fsobject(into.get()));
    int acyclic = -1;
    // A cycle is not a failure: the given result comes back filled, with acyclic set to 0.
    EXPECT_EQ(reorder_topo_sort_fso(r.get(), f.get(), &acyclic), r.get());
    EXPECT_EQ(acyclic, 0);
    // Three states and not four, so the one that was in the result before is gone, and all three
    // transitions are kept, the backward one included.
    EXPECT_EQ(r->nb_states, 3u);
    EXPECT_EQ(r->nb_transitions, 3u);
    EXPECT_EQ(r->slots.props(r.get())->acyclic, PROP_NO);
}

}  // namespace
