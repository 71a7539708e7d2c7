// The shortest path over an fso: random small lattices checked against every path
// enumerated and the stated tie rule, the label groups, unit costs and the failure cases.
#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/shortest_path.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// The cost doubles as the transition's label on band 0, so it is also what the label groups are
// compared with.
struct edge {
    uint32_t from, to, cost;
};

// States are numbered from 0 and state 0 is the start. For expected_path the edges must not form a
// cycle, since it follows every path to its end.
struct graph_case {
    uint32_t nb_states;
    std::vector<edge> edges;
    std::vector<uint32_t> accepting;
};

// An automaton over bands INT alphabets holding the case: every edge gets its cost on band
// 0 and cost + b on band b.
fso *make_fso(const graph_case &g, uint32_t bands = 1)
{
    register_qvfs_kinds();
    std::vector<alph_o *> alphabets(bands);
    for (alph_o *&a : alphabets)
        a = new_alp_int_alph_o(ALP_INT_PLAIN);
    fso *f = init_fso_from_model(bands, alphabets.data(), 1);
    // An alphabet with a count of 0 after the build is held by nobody and has to be released here.
    // This comes before the null check so that a failed build releases its alphabets too.
    for (alph_o *a : alphabets)
        if (a->count == 0)
            rm_alph_o(a, 0);
    if (f == nullptr)
        return nullptr;
    // The states are added first and in order, so that the numbers used by the edges and the
    // accepting list exist.
    for (uint32_t s = 0; s < g.nb_states; s++)
        f->slots.addState(f);
    std::vector<uint32_t> labels(bands);
    for (const edge &e : g.edges) {
        for (uint32_t b = 0; b < bands; b++)
            labels[b] = e.cost + b;
        f->slots.addTrans(f, e.from, labels.data(), e.to);
    }
    for (uint32_t s : g.accepting)
        f->slots.setStateType(f, s, 5);
    return f;
}

// Releases the automaton at the end of the scope, also when a failed ASSERT leaves the test early.
struct fso_holder {
    fso *f;
    ~fso_holder() { rm_fsobject(f); }
};

// Expected answer without the search: the cost of every path from 0 by enumeration, the
// target as the accepting state of lowest (cost, state), then backwards the predecessor
// of lowest (distance, state) among those giving the distance.
std::vector<int32_t> expected_path(const graph_case &g, bool unit)
{
    // QV_NONE marks a state that no path has reached. It is also the largest distance this
    // function can tell apart, so it serves only graphs with small costs.
    const uint32_t none = QV_NONE;
    std::vector<uint32_t> best(g.nb_states, none);
    // The two stacks run in parallel, one entry per path still to be followed. No state is marked
    // as visited, so a state is taken up once for each path that leads to it; the search ends only
    // because the graph has no cycle.
    std::vector<uint32_t> stack_state{0}, stack_cost{0};
    while (!stack_state.empty()) {
        const uint32_t s = stack_state.back(), c = stack_cost.back();
        stack_state.pop_back();
        stack_cost.pop_back();
        if (c < best[s])
            best[s] = c;
        for (const edge &e : g.edges)
            if (e.from == s) {
                stack_state.push_back(e.to);
                stack_cost.push_back(c + (unit ? 1 : e.cost));
            }
    }
    auto accepts = [&](uint32_t s) {
        for (uint32_t a : g.accepting)
            if (a == s)
                return true;
        return false;
    };
    // When the start itself accepts, the path is empty, which the search reports as 0.
    if (accepts(0))
        return {};
    uint32_t target = none;
    // States are scanned upwards and replaced only by a strictly lower cost, so the lowest state
    // wins a tie.
    for (uint32_t s = 1; s < g.nb_states; s++)
        if (accepts(s) && best[s] != none && (target == none || best[s] < best[target]))
            target = s;
    if (target == none)
        return {};
    std::vector<int32_t> path;
    // The path is built from its end, each state put in front of the last. State 0 is left out: 0,
    // 2, 4 gives {2, 4}.
    for (uint32_t v = target; v != 0;) {
        path.insert(path.begin(), static_cast<int32_t>(v));
        uint32_t pred = none;
        for (const edge &e : g.edges) {
            const uint32_t cost = unit ? 1 : e.cost;
            // An edge counts only if it lies on a cheapest path, that is, if the distance of its
            // source plus its cost is exactly the distance of v.
            if (e.to != v || best[e.from] == none || best[e.from] + cost != best[v])
                continue;
            // The distance is compared first and the state number second. Sources at (1, 2) and
            // (1, 1) give state 1, while (0, 2) beats (1, 1).
            if (pred == none || std::tie(best[e.from], e.from) < std::tie(best[pred], pred))
                pred = e.from;
        }
        v = pred;
    }
    return path;
}

graph_case random_case(std::mt19937 &random)
{
    graph_case g;
    // From 2 to 7 states. Two are the minimum, because the draws below divide by nb_states - 1.
    g.nb_states = 2 + random() % 6;
    const uint32_t nb_edges = random() % (3 * g.nb_states);
    for (uint32_t i = 0; i < nb_edges; i++) {
        // Edges only lead to a higher state, which rules out cycles. With 4 states and from = 1,
        // to is 2 or 3.
        const uint32_t from = random() % (g.nb_states - 1);
        const uint32_t to = from + 1 + random() % (g.nb_states - 1 - from);
        g.edges.push_back({from, to, static_cast<uint32_t>(random() % 4)});   // small: ties occur
    }
    // The last state always accepts but may have no way in, so graphs without a path are drawn as
    // well.
    g.accepting.push_back(g.nb_states - 1);
    if (random() % 3 == 0)
        g.accepting.push_back(random() % g.nb_states);   // sometimes a second one, or state 0
    return g;
}

std::vector<int32_t> found_path(const dl_tab *path, uint32_t m)
{
    // Only the first m entries belong to the answer, as the table is kept between searches. An m
    // of 0 gives the empty vector that expected_path returns when there is no path.
    return std::vector<int32_t>(path->values, path->values + m);
}

TEST(ShortestPathTest, RandomLatticesAgreeWithEnumerationAndTheTieRule)
{
    // The fixed seed draws the same graphs in every run, so a round number in a failure message
    // can be found again.
    std::mt19937 random(20121);
    dl_tab *path = init_dl_tab(1);
    dl_tab *labels = init_dl_tab(1);
    uint32_t ties_seen = 0;
    for (int round = 0; round < 600; round++) {
        const graph_case g = random_case(random);
        fso_holder f{make_fso(g)};
        ASSERT_NE(f.f, nullptr);
        // Each graph is searched twice, once with every step costing 1 and once by its labels. The
        // label table is passed only in the second case.
        for (bool unit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (unit ? " unit" : " labels"));
            const std::vector<int32_t> want = expected_path(g, unit);
            const uint32_t m = shortest_path_fsobject(path, unit ? nullptr : labels,
                                                      unit ? SHORTEST_PATH_UNIT_COST : 0, f.f);
            ASSERT_EQ(found_path(path, m), want);
            // Groups cover the steps between states of the returned path, so there are m - 1 of
            // them: the step out of state 0 has none, and a path of one state gives no group to
            // check.
            if (unit || m < 2)
                continue;
            // Each group is the cheapest transition between its states: the automaton lists
            // a state's transitions by label.
            for (uint32_t k = 0; k + 1 < m; k++) {
                // Several edges may join the same two states. The group has to show the lowest
                // cost among them, since that is the one the path was charged for.
                uint32_t cheapest = QV_NONE, parallel = 0;
                for (const edge &e : g.edges)
                    if (e.from == static_cast<uint32_t>(want[k]) && e.to == static_cast<uint32_t>(want[k + 1])) {
                        cheapest = std::min(cheapest, e.cost);
                        parallel++;
                    }
                ties_seen += parallel > 1;
                EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(labels, k)), cheapest);
            }
        }
    }
    // Makes sure that parallel edges were met on the paths, as otherwise the check for the
    // cheapest one would have proved nothing.
    EXPECT_GT(ties_seen, 0u);
    free_dl_tab(labels);
    free_dl_tab(path);
}

// One kept scratch and one iterator per graph across graphs that grow and shrink: nothing
// of an earlier search (distances, settled marks, queued entries) leaks into the next.
TEST(ShortestPathTest, AKeptScratchAnswersAsAFreshSearch)
{
    std::mt19937 random(977);
    dl_tab *path = init_dl_tab(1);
    shortest_path_scratch *scratch = init_shortest_path_scratch();
    ASSERT_NE(scratch, nullptr);
    for (int round = 0; round < 300; round++) {
        const graph_case g = random_case(random);
        fso_holder f{make_fso(g)};
        ASSERT_NE(f.f, nullptr);
        // The iterator belongs to one automaton and is made anew for each graph; it then serves
        // both searches over that graph.
        fso_trans_iterator cursor(f.f);
        ASSERT_TRUE(cursor.ok());
        for (bool unit : {false, true}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (unit ? " unit" : " labels"));
            const uint32_t band = unit ? SHORTEST_PATH_UNIT_COST : 0;
            // Odd rounds hand in the iterator and even rounds pass null, so the kept scratch is
            // tried both ways. The answers are compared with expected_path, which shares nothing
            // with the scratch.
            const uint32_t m = shortest_path_fsobject(path, nullptr, band, f.f, scratch, round % 2 ? cursor.get() : nullptr);
            ASSERT_EQ(found_path(path, m), expected_path(g, unit));
        }
    }
    free_shortest_path_scratch(scratch);
    free_shortest_path_scratch(nullptr);
    free_dl_tab(path);
}

TEST(ShortestPathTest, TwoCheapWordsBeatThreeDearerOnes)
{
    // Over "ABCD": AB and CD at 50 each beat A (125), BC (50) and D (125).
    const graph_case g{5, {{0, 1, 125}, {0, 2, 50}, {1, 3, 50}, {2, 4, 50}, {3, 4, 125}}, {4}};
    // The two long words cost 50 + 50 = 100, the three shorter ones 125 + 50 + 125 = 300.
    fso_holder f{make_fso(g)};
    dl_tab *path = init_dl_tab(1);
    dl_tab *labels = init_dl_tab(1);
    // The result counts the states after the start, so the two steps give 2, while the labels hold
    // a single group.
    ASSERT_EQ(shortest_path_fsobject(path, labels, 0, f.f), 2u);
    EXPECT_EQ(found_path(path, 2), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(get_at_dl_tab(labels, 0), 50);   // the step from 2 to 4
    free_dl_tab(labels);
    free_dl_tab(path);
}

TEST(ShortestPathTest, EqualCostsKeepThePredecessorOfTheLowerState)
{
    // 0 -> 1 -> 3 and 0 -> 2 -> 3 both cost 2; 1 leaves the queue before 2.
    const graph_case g{4, {{0, 2, 1}, {0, 1, 1}, {2, 3, 1}, {1, 3, 1}}, {3}};
    // States 1 and 2 both lie at distance 1, so the state number decides. The edges through 2 are
    // listed first, which shows that the order of adding them does not.
    fso_holder f{make_fso(g)};
    dl_tab *path = init_dl_tab(1);
    ASSERT_EQ(shortest_path_fsobject(path, nullptr, 0, f.f), 2u);
    EXPECT_EQ(found_path(path, 2), (std::vector<int32_t>{1, 3}));
    // A cheaper first step through 2 wins although 1 is lower.
    const graph_case h{4, {{0, 2, 0}, {0, 1, 1}, {2, 3, 1}, {1, 3, 0}}, {3}};
    // Both ways cost 1 in total, but state 2 lies at distance 0 and state 1 at distance 1, and the
    // distance is compared before the number.
    fso_holder f2{make_fso(h)};
    ASSERT_EQ(shortest_path_fsobject(path, nullptr, 0, f2.f), 2u);
    EXPECT_EQ(found_path(path, 2), (std::vector<int32_t>{2, 3}));
    free_dl_tab(path);
}

TEST(ShortestPathTest, GroupsOfManyBandsHoldEveryBand)
{
    // Two bands more than SHORTEST_PATH_LABEL_BANDS, so the groups are tested past that size.
    constexpr uint32_t kBands = SHORTEST_PATH_LABEL_BANDS + 2;
    const graph_case g{4, {{0, 1, 7}, {1, 2, 3}, {2, 3, 4}, {1, 3, 8}}, {3}};
    fso_holder f{make_fso(g, kBands)};
    ASSERT_NE(f.f, nullptr);
    dl_tab *path = init_dl_tab(1);
    dl_tab *labels = init_dl_tab(1);
    // On band 0 the way through 2 costs 7 + 3 + 4 = 14 and the direct step 7 + 8 = 15, so the
    // longer path wins.
    ASSERT_EQ(shortest_path_fsobject(path, labels, 0, f.f), 3u);
    EXPECT_EQ(found_path(path, 3), (std::vector<int32_t>{1, 2, 3}));
    // Each group takes kBands entries in a row: the step from 1 to 2 comes first with 3 + b, and
    // the step from 2 to 3 starts at offset kBands with 4 + b.
    for (uint32_t b = 0; b < kBands; b++) {
        EXPECT_EQ(get_at_dl_tab(labels, b), static_cast<int32_t>(3 + b));
        EXPECT_EQ(get_at_dl_tab(labels, kBands + b), static_cast<int32_t>(4 + b));
    }
    // Band 2 costs two more per step: the direct step 1 -> 3 (10) beats 5 + 6.
    ASSERT_EQ(shortest_path_fsobject(path, nullptr, 2, f.f), 2u);
    EXPECT_EQ(found_path(path, 2), (std::vector<int32_t>{1, 3}));
    free_dl_tab(labels);
    free_dl_tab(path);
}

TEST(ShortestPathTest, NoPathGivesZero)
{
    struct no_path_case {
        const char *name;
        graph_case g;
    };
    // The first case also has a reachable accepting state 2, which must not be returned because
    // the start already accepts. The others have no accepting state that can be reached.
    const no_path_case cases[] = {
        {"initial state accepting", {3, {{0, 1, 1}, {1, 2, 1}}, {0, 2}}},
        {"accepting state unreachable", {3, {{0, 1, 1}}, {2}}},
        {"no accepting state", {3, {{0, 1, 1}, {1, 2, 1}}, {}}},
        {"one state", {1, {}, {}}},
    };
    dl_tab *path = init_dl_tab(1);
    for (const no_path_case &c : cases) {
        SCOPED_TRACE(c.name);
        fso_holder f{make_fso(c.g)};
        EXPECT_EQ(shortest_path_fsobject(path, nullptr, 0, f.f), 0u);
    }
    // An automaton without a single state has no start either, and the answer is again 0.
    fso_holder empty{make_fso({0, {}, {}})};
    EXPECT_EQ(shortest_path_fsobject(path, nullptr, 0, empty.f), 0u);
    free_dl_tab(path);
}

TEST(ShortestPathTest, CostsPastAnyThirtyTwoBitLimitStillGiveThePath)
{
    // About 10000 segments at the lattice's 20000 each: a cost no 32-bit "infinity" holds.
    graph_case chain{10001, {}, {10000}};
    for (uint32_t s = 0; s < 10000; s++)
        chain.edges.push_back({s, s + 1, 20000});
    // The wanted paths are written out because expected_path cannot serve here: it adds in 32 bits
    // and takes QV_NONE, the cost of the first case, for an unreached state.
    struct long_case {
        const char *name;
        graph_case g;
        std::vector<int32_t> want;
    };
    // The chain has one way through, from 0 over every state to 10000, so entry k of the path is
    // state k + 1.
    std::vector<int32_t> chain_path(10000);
    for (uint32_t k = 0; k < 10000; k++)
        chain_path[k] = static_cast<int32_t>(k + 1);
    const long_case cases[] = {
        {"one step costing the old unreached distance", {2, {{0, 1, QV_NONE}}, {1}}, {1}},
        // Both sums pass 2^32; a wrapped sum would choose wrongly.
        {"sums past 32 bits compared exactly",
         {4, {{0, 1, UINT32_MAX}, {1, 3, 2}, {0, 2, UINT32_MAX}, {2, 3, 1}}, {3}},
         {2, 3}},
        {"10000 segments of 20000", chain, chain_path},
    };
    dl_tab *path = init_dl_tab(1);
    for (const long_case &c : cases) {
        SCOPED_TRACE(c.name);
        fso_holder f{make_fso(c.g)};
        ASSERT_NE(f.f, nullptr);
        const uint32_t m = shortest_path_fsobject(path, nullptr, 0, f.f);
        EXPECT_EQ(found_path(path, m), c.want);
    }
    free_dl_tab(path);
}

TEST(ShortestPathTest, ABandOutsideTheAutomatonIsRefused)
{
    // The automaton has one band, number 0, so band 1 is the first that does not exist. The 0
    // returned looks like a missing path; only the recorded message tells the two apart.
    fso_holder f{make_fso({2, {{0, 1, 1}}, {1}})};
    dl_tab *path = init_dl_tab(1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(shortest_path_fsobject(path, nullptr, 1, f.f), 0u);
    EXPECT_TRUE(errors.any_starts_with("Band 1 is not a band"));
    free_dl_tab(path);
}

TEST(ShortestPathTest, SurvivesEveryFailedAllocation)
{
    // The path over all states costs 4, against 5 through 0 to 2 and 10 through 1 to 4. States 2
    // and 4 are thus also reached by dearer edges, whose distances of 3 and 10 must give way to 2
    // and 4.
    const graph_case g{5, {{0, 1, 1}, {1, 2, 1}, {0, 2, 3}, {2, 3, 1}, {3, 4, 1}, {1, 4, 9}}, {4}};
    fso_holder f{make_fso(g)};
    dl_tab *path = init_dl_tab(1);
    dl_tab *labels = init_dl_tab(1);
    // The first function runs the search, the second checks a full answer and the third expects 0
    // when the search fails. The tables are created beforehand and kept, so a later attempt must
    // not be misled by what an earlier one left in them.
    qv_test::run_refusing_each_allocation(
        [&] { return shortest_path_fsobject(path, labels, 0, f.f); },
        [&](uint32_t m) { EXPECT_EQ(found_path(path, m), (std::vector<int32_t>{1, 2, 3, 4})); },
        [](uint32_t m) { EXPECT_EQ(m, 0u); }, 50);
    free_dl_tab(labels);
    free_dl_tab(path);
}

}   // namespace
