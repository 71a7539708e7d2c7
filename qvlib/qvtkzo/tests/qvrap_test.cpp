// The state graph: numbering of the states it makes, forwarding to the discriminator, the
// owner rule of its releases and the error when an operation is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qvstd/d_tabs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvrap.h"

namespace {

// A discriminator whose operations leave a trace of what they were handed.
struct Trace {
    // Values in the order of the calls; state_of adds two, first before second.
    std::vector<uint32_t> seen;
};

uint64_t start_state(void *user_data, uint32_t value)
{
    static_cast<Trace *>(user_data)->seen.push_back(value);
    // The added 1000 tells the discriminator's result from the value passed in: 7 has to come back
    // as 1007.
    return 1000u + value;
}

uint64_t state_of(void *user_data, uint32_t first, uint32_t second)
{
    static_cast<Trace *>(user_data)->seen.push_back(first);
    static_cast<Trace *>(user_data)->seen.push_back(second);
    // Puts first into the upper 32 bits and second into the lower, so swapped arguments or a
    // result cut to 32 bits would show.
    return (static_cast<uint64_t>(first) << 32) | second;
}

// The sum is converted to an integer by dropping the fraction. The tests use sums that are whole,
// such as 100.5 + 200.5 = 301.
int32_t sum_value(qvrap_disc *, float first, float second) { return static_cast<int32_t>(first + second); }

// A graph with a full discriminator whose user data is the trace next to it. The graph keeps the
// address of that member, so a fixture must stay where it was built.
struct Graph {
    Graph()
    {
        graph = init_qvrap();
        disc = init_qvrap_disc();
        disc->create_start_state = start_state;
        disc->create_state = state_of;
        disc->state_value = sum_value;
        set_disc_qvrap(graph, disc);
        set_user_data_qvrap(graph, &trace);
    }
    ~Graph()
    {
        // States are released one by one here because releasing the graph does not do it. They are
        // reached through the graph's table, so this has to come before rm_qvrap.
        for (uint32_t n = 1; n <= get_nb_states_qvrap(graph); n++)
            rm_qvrap_state(get_state_qvrap(graph, n), 0);
        rm_qvrap(graph, 0);
        // The discriminator is freed separately, after the graph that refers to it.
        free_qvrap_disc(disc);
    }
    Trace trace;
    qvrap *graph;
    qvrap_disc *disc;
};

}  // namespace

TEST(Qvrap, NewRecordsStartEmpty)
{
    Graph g;
    EXPECT_EQ(g.graph->count, 0);
    EXPECT_EQ(g.graph->owner, 0);
    EXPECT_EQ(get_nb_states_qvrap(g.graph), 0u);
    EXPECT_EQ(get_size_buff_dp_tab(g.graph->states), QVRAP_STATES_ROOM);
    // Numbers begin at 1, so 0 never names a state and can serve as the failure result of
    // new_state_qvrap.
    EXPECT_EQ(get_state_qvrap(g.graph, 0), nullptr);
    EXPECT_EQ(get_state_qvrap(g.graph, 1), nullptr);

    qvrap_disc *disc = init_qvrap_disc();
    EXPECT_EQ(disc->create_start_state, nullptr);
    EXPECT_EQ(disc->create_state, nullptr);
    EXPECT_EQ(disc->state_value, nullptr);
    free_qvrap_disc(disc);

    qvrap_state *state = init_qvrap_state();
    EXPECT_EQ(state->count, 0);
    EXPECT_EQ(state->owner, 0);
    EXPECT_EQ(state->value, 0);
    rm_qvrap_state(state, 0);
}

TEST(Qvrap, StatesAreNumberedOneTwoThreeInCreationOrder)
{
    Graph g;
    EXPECT_EQ(new_state_qvrap(g.graph, 1.0f, 2.0f), 1u);
    EXPECT_EQ(new_state_qvrap(g.graph, 10.0f, 20.0f), 2u);
    EXPECT_EQ(new_state_qvrap(g.graph, 100.5f, 200.5f), 3u);
    EXPECT_EQ(get_nb_states_qvrap(g.graph), 3u);
    const int32_t want[] = {3, 30, 301};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        qvrap_state *state = get_state_qvrap(g.graph, i + 1);
        ASSERT_NE(state, nullptr);
        // State n sits at index n - 1 of the table.
        EXPECT_EQ(state, get_at_dp_tab(g.graph->states, i));
        EXPECT_EQ(state->value, want[i]);
    }
    EXPECT_EQ(get_state_qvrap(g.graph, 4), nullptr);
}

TEST(Qvrap, StatesPastTheFirstTableRoomKeepTheirNumbers)
{
    Graph g;
    // Five states more than the initial room force the table to grow. The second loop then looks
    // at all of them, so an entry lost or moved in growing would show.
    for (uint32_t n = 1; n <= QVRAP_STATES_ROOM + 5; n++)
        ASSERT_EQ(new_state_qvrap(g.graph, static_cast<float>(n), 0.0f), n);
    for (uint32_t n = 1; n <= QVRAP_STATES_ROOM + 5; n++)
        EXPECT_EQ(get_state_qvrap(g.graph, n)->value, static_cast<int32_t>(n));
}

TEST(Qvrap, StateMakingGoesToTheDiscriminatorWithTheUserData)
{
    Graph g;
    EXPECT_EQ(create_start_state_qvrap(g.graph, 7), 1007u);
    EXPECT_EQ(create_state_qvrap(g.graph, 3, 4), (uint64_t{3} << 32) | 4);
    EXPECT_EQ(g.trace.seen, (std::vector<uint32_t>{7, 3, 4}));
    EXPECT_EQ(get_nb_states_qvrap(g.graph), 0u);   // only new_state_qvrap records states
}

TEST(Qvrap, MissingOperationsRaiseAndMakeNothing)
{
    qv_test::ErrorRecorder errors;
    qvrap *graph = init_qvrap();
    // No discriminator is set at this point; further down there is one, but with its operations
    // null. Both cases have to return 0 and raise an error.
    EXPECT_EQ(new_state_qvrap(graph, 1.0f, 1.0f), 0u);
    EXPECT_EQ(create_start_state_qvrap(graph, 1), 0u);
    qvrap_disc *disc = init_qvrap_disc();
    set_disc_qvrap(graph, disc);
    EXPECT_EQ(create_state_qvrap(graph, 1, 2), 0u);
    EXPECT_EQ(new_state_qvrap(graph, 1.0f, 1.0f), 0u);
    EXPECT_EQ(get_nb_states_qvrap(graph), 0u);
    // Two errors without a discriminator and two with the empty one.
    ASSERT_EQ(errors.count(), 4u);
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "No discriminator operation to value a state.");
    EXPECT_EQ(qv_test::ErrorRecorder::raised()[1].text, "No discriminator operation to create a state.");
    rm_qvrap(graph, 0);
    free_qvrap_disc(disc);
}

TEST(Qvrap, ReleaseByAForeignOwnerLeavesTheGraphUntouched)
{
    Graph g;
    ASSERT_EQ(new_state_qvrap(g.graph, 1.0f, 1.0f), 1u);
    // Owner and count are set by hand to get a graph with two uses, held by owner 5.
    g.graph->owner = 5;
    g.graph->count = 2;
    rm_qvrap(g.graph, 6);        // foreign: nothing at all
    EXPECT_EQ(g.graph->count, 2);
    EXPECT_EQ(get_nb_states_qvrap(g.graph), 1u);
    EXPECT_NE(get_state_qvrap(g.graph, 1), nullptr);
    rm_qvrap(g.graph, 5);        // the owner: one use fewer, still alive
    EXPECT_EQ(g.graph->count, 1);
    EXPECT_EQ(new_state_qvrap(g.graph, 2.0f, 2.0f), 2u);
    // The count is put at 1, the use whose release would free the graph, to show that the owner is
    // checked there too.
    g.graph->count = 1;
    rm_qvrap(g.graph, 6);        // foreign at the last use: still nothing
    EXPECT_EQ(get_nb_states_qvrap(g.graph), 2u);
    g.graph->owner = 0;          // the fixture releases it as owner 0
}

TEST(Qvrap, StateReleaseFollowsTheOwnerRule)
{
    qvrap_state *state = init_qvrap_state();
    state->owner = 3;
    state->count = 2;
    rm_qvrap_state(state, 4);
    EXPECT_EQ(state->count, 2);
    rm_qvrap_state(state, 3);
    EXPECT_EQ(state->count, 1);
    // At count 1 a release by the wrong owner must neither free the state nor lower its count.
    rm_qvrap_state(state, 4);
    EXPECT_EQ(state->count, 1);
    rm_qvrap_state(state, 3);    // freed: the sanitizer build sees a leak otherwise
}

TEST(Qvrap, RefusedAllocationsLeaveNoGraphBehind)
{
    // Makes init_qvrap meet refused allocations. A graph that does get built is released by the
    // second function, so that it is not itself a leak.
    qv_test::run_fault_loop([] { return init_qvrap(); }, [](qvrap *graph) { rm_qvrap(graph, 0); });
}
