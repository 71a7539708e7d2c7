// Tests of AT_L13 minimisation: classes, types, modes, refused allocations.
#include "qvfs/algo/at_l13_minimise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_reference.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

using namespace at_l13_test;

namespace {

size_t reachable(const at_l13 *a) { return reachable_states(a).size(); }

struct TreeCase {
    const char *name;
    std::vector<Word> words;
    size_t minimal_states;
};

class AtL13MinimiseTrees : public ::testing::TestWithParam<TreeCase> {};

// Types differing in any bit keep states apart, 65,536 apart included.
TEST_P(AtL13MinimiseTrees, EveryMinimiserGivesTheMinimalAutomatonKeepingTypes)
{
    const TreeCase &c = GetParam();
    for (int way = 0; way < 3; way++) {
        SCOPED_TRACE(way);
        AtL13Ptr a = dictionary(c.words);
        const auto before = language(a.get());
        if (way == 0) {
            gmnm_atl13(a.get(), GMNM_ATL13_REDUCE, nullptr, nullptr);
            EXPECT_EQ(a->nb_states, c.minimal_states);
            EXPECT_EQ(a->props->minimal, PROP_YES);
        } else if (way == 1) {
            const uint32_t n = a->nb_states;
            gmnm_atl13(a.get(), 0, nullptr, nullptr);
            EXPECT_EQ(a->nb_states, n);
            EXPECT_EQ(reachable(a.get()), c.minimal_states);
        } else {
            // Pruning empties an automaton without words.
            mnm_ac_atl13(a.get(), 0, MNM_AC_NO_LEAF);
            EXPECT_EQ(reachable(a.get()), before.empty() ? 0 : c.minimal_states);
        }
        EXPECT_EQ(language(a.get()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtL13MinimiseTrees,
    ::testing::Values(TreeCase{"same_types", {{"ab", 5}, {"cb", 5}}, 3},
                      TreeCase{"different_types", {{"ab", 5}, {"cb", 6}}, 5},
                      TreeCase{"types_65536_apart", {{"ab", 5}, {"cb", 5 + 65536}}, 5},
                      TreeCase{"single_state", {}, 1},
                      TreeCase{"empty_word_and_suffixes", {{"", 5}, {"xa", 5}, {"ya", 5}, {"a", 5}}, 3}),
    [](const auto &info) { return std::string(info.param.name); });


// An automaton in a compact text form: one entry per state, its type, then each cell as
// its label followed by its target ("0 a1 c3").
AtL13Ptr from_text(const std::vector<std::string> &states)
{
    AtL13Ptr a(init_at_l13(static_cast<uint32_t>(states.size()) + 1));
    for (size_t s = 0; s < states.size(); s++)
        add_state_atl13(a.get());
    for (size_t s = 0; s < states.size(); s++) {
        std::istringstream in(states[s]);
        std::string token;
        in >> token;
        set_type_at_l13(a.get(), static_cast<uint32_t>(s), static_cast<uint32_t>(std::stoul(token)));
        std::vector<uint32_t> cells;
        while (in >> token)
            cells.push_back(make_cell_13(static_cast<uint8_t>(token[0]), std::stoul(token.substr(1))));
        // Cells of label 0 go to the end of the list; their values come after, so the list
        // keeps the order written, ordered or not.
        for (size_t i = 0; i < cells.size(); i++)
            add_tr_atl13_ordered(a.get(), static_cast<uint32_t>(s), 0, 0);
        size_t i = 0;
        for (at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            c->cell = cells[i++];
    }
    return a;
}

uint32_t count_cells(const at_l13 *a)
{
    uint32_t n = 0;
    for (uint32_t s = 0; s < a->nb_states; s++)
        n += static_cast<uint32_t>(targets_of(a, s).size());
    return n;
}

// A state in the text form, its targets renamed through number.
template <class Number> std::string state_text(const at_l13 *a, uint32_t s, Number number)
{
    std::string text = std::to_string(a->state[s]->type);
    for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
        text += " " + std::string(1, static_cast<char>(cel_g_13(c))) + std::to_string(number(cel_d_13(c)));
    return text;
}

std::vector<std::string> to_text(const at_l13 *a)
{
    std::vector<std::string> states;
    for (uint32_t s = 0; s < a->nb_states; s++)
        states.push_back(state_text(a, s, [](uint32_t t) { return t; }));
    return states;
}

// The part reachable from state 0, numbered in the order a walk over the lists meets it:
// equal for two automata that differ only by numbering and unreachable states.
std::vector<std::string> canonical(const at_l13 *a)
{
    std::vector<uint32_t> number(a->nb_states, QV_NONE), order{0};
    number[0] = 0;
    for (size_t i = 0; i < order.size(); i++)
        for (const at_l13_cell *c = a->state[order[i]]->trans; c != nullptr; c = c->next)
            if (number[cel_d_13(c)] == QV_NONE) {
                number[cel_d_13(c)] = static_cast<uint32_t>(order.size());
                order.push_back(cel_d_13(c));
            }
    std::vector<std::string> states;
    for (uint32_t s : order)
        states.push_back(state_text(a, s, [&](uint32_t t) { return number[t]; }));
    return states;
}

struct NumberingCase {
    const char *name;
    std::vector<std::string> automaton;
    std::vector<std::string> reduced;      // mode 1
    std::vector<std::string> redirected;   // mode 0
};

// Classes number from the type of state 0 and open new numbers as they split; in mode 1
// state 0's class and class 0 exchange numbers and the others keep theirs, unreachable
// classes included. In mode 0 every state keeps its type, merged finals too.
const NumberingCase kNumbering[] = {
    {"ab and cb of one type", {"0 a1 c3", "0 b2", "5", "0 b4", "5"}, {"0 a2 c2", "5", "0 b1"},
     {"0 a3 c3", "0 b4", "5", "0 b4", "5"}},
    {"ab and cb of two types", {"0 a1 c3", "0 b2", "5", "0 b4", "6"}, {"0 a3 c4", "5", "6", "0 b1", "0 b2"},
     {"0 a1 c3", "0 b2", "5", "0 b4", "6"}},
    {"state 0 merged with a later state", {"5 a1", "5 a0"}, {"5 a0"}, {"5 a0", "5 a0"}},
    {"an unreachable state", {"0 a1", "5", "6"}, {"0 a1", "5", "6"}, {"0 a1", "5", "6"}},
    {"members running out at one pivot cell", {"0 a3", "0 a3", "0 a3 b1", "5"}, {"0 a1", "5", "0 a1 b0"},
     {"0 a3", "0 a3", "0 a3 b0", "5"}},
    {"a member with more cells than the pivot", {"0 a2 b2", "0 a2", "5"}, {"0 a1 b1", "5", "0 a1"},
     {"0 a2 b2", "0 a2", "5"}},
};

// Each case in both modes, without pools and with work pools that already served (their
// memory is not zeroed).
TEST(AtL13Minimise, StatesAreNumberedByClassAndKeepTheirTypes)
{
    plmr *pool1 = init_plmr(1000), *pool2 = init_plmr(1000);
    memset(plmr_alloc(pool1, 900), 0xA5, 900);
    clear_plmr(pool1);
    for (const NumberingCase &c : kNumbering) {
        SCOPED_TRACE(c.name);
        for (const auto &[mode, pools] : {std::pair{GMNM_ATL13_REDUCE, false}, std::pair{0, false},
                                          std::pair{GMNM_ATL13_REDUCE, true}, std::pair{0, true}}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (pools ? " with pools" : ""));
            AtL13Ptr a = from_text(c.automaton);
            const auto before = language(a.get(), 8);
            EXPECT_EQ(gmnm_atl13(a.get(), mode, pools ? pool1 : nullptr, pools ? pool2 : nullptr), 1);
            EXPECT_EQ(to_text(a.get()), mode == GMNM_ATL13_REDUCE ? c.reduced : c.redirected);
            EXPECT_EQ(language(a.get(), 8), before);
            EXPECT_EQ(a->nb_trans, count_cells(a.get()));
            EXPECT_EQ(a->props->minimal, PROP_YES);
            EXPECT_EQ(a->props->tree, PROP_UNKNOWN);
            if (mode == 0) {
                EXPECT_EQ(a->props->accessible, PROP_UNKNOWN);
            }
        }
    }
    free_plmr(pool1);
    free_plmr(pool2);
}

// Whichever allocation is refused, the call fails with the automaton as it was, language
// intact and not passed on as minimal, or it completes.
TEST(AtL13Minimise, ARefusedAllocationFailsTheMinimisation)
{
    const std::vector<Word> words{{"cat", 5}, {"cats", 5}, {"hat", 5}, {"hats", 5}};
    for (int mode : {0, GMNM_ATL13_REDUCE}) {
        SCOPED_TRACE(mode);
        bool refused = true;
        for (uint64_t nth = 1; refused; nth++) {
            SCOPED_TRACE(nth);
            AtL13Ptr a = dictionary(words);
            const std::vector<std::string> before = to_text(a.get());
            const auto words_before = language(a.get());
            int result = 0;
            {
                qv_test::FailNthAllocation failing(nth);
                result = gmnm_atl13(a.get(), mode, nullptr, nullptr);
                refused = failing.failed();
            }
            EXPECT_EQ(language(a.get()), words_before);
            if (refused) {
                EXPECT_EQ(result, 0);
                EXPECT_NE(a->props->minimal, PROP_YES);
                EXPECT_EQ(to_text(a.get()), before);
            } else {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(a->props->minimal, PROP_YES);
            }
        }
    }
}

TEST(AtL13Minimise, ModeZeroThenReachablePartEqualsModeOne)
{
    const std::vector<Word> words{{"cat", 5}, {"cats", 5}, {"hat", 5}, {"hats", 5}, {"hit", 7}};
    AtL13Ptr one = dictionary(words), zero = dictionary(words);
    gmnm_atl13(one.get(), GMNM_ATL13_REDUCE, nullptr, nullptr);
    gmnm_atl13(zero.get(), 0, nullptr, nullptr);
    EXPECT_EQ(zero->props->accessible, PROP_UNKNOWN);
    EXPECT_EQ(keep_reachable_at_l13(zero.get()), one->nb_states);
    EXPECT_EQ(canonical(zero.get()), canonical(one.get()));
}

TEST(AtL13Minimise, PoolsAreClearedAndReusable)
{
    plmr *p1 = init_plmr(10000), *p2 = init_plmr(10000);
    for (int i = 0; i < 3; i++) {
        AtL13Ptr a = dictionary({{"ab", 5}, {"cb", 5}, {"db", 6}});
        gmnm_atl13(a.get(), GMNM_ATL13_REDUCE, p1, p2);
        EXPECT_EQ(a->nb_states, 5u);
    }
    free_plmr(p1);
    free_plmr(p2);
}

// A random deterministic automaton over three letters, cycles allowed, lists ordered.
AtL13Ptr random_automaton(std::mt19937 &rng, uint32_t n)
{
    AtL13Ptr a(init_at_l13(n + 1));
    for (uint32_t s = 0; s < n; s++)
        add_state_atl13(a.get());
    const uint32_t types[] = {0, 0, 5, 6, 5 + 65536};
    for (uint32_t s = 0; s < n; s++) {
        set_type_at_l13(a.get(), s, types[rng() % 5]);
        for (uint32_t l = 'a'; l <= 'c'; l++)
            if (rng() % 3 != 0)
                add_tr_atl13_ordered(a.get(), s, l, rng() % n);
    }
    return a;
}

TEST(AtL13Minimise, RandomAutomataMatchTheReferenceMinimiser)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        AtL13Ptr a = random_automaton(rng, 1 + rng() % 12);
        AtL13Ptr zero(duplicate_at_l13(a.get()));
        const size_t expected = reference_minimal_states(a.get());
        const auto before = language(a.get(), 7);
        gmnm_atl13(a.get(), GMNM_ATL13_REDUCE, nullptr, nullptr);
        EXPECT_EQ(reachable(a.get()), expected);   // unreachable classes stay states of their own
        EXPECT_EQ(language(a.get(), 7), before);
        gmnm_atl13(zero.get(), 0, nullptr, nullptr);
        EXPECT_EQ(language(zero.get(), 7), before);
        EXPECT_EQ(canonical(zero.get()), canonical(a.get()));
    }
}

TEST(AtL13Minimise, RandomWordSetsMatchTheReferenceMinimiser)
{
    std::mt19937 rng(4);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        std::set<std::string> texts;
        const size_t count = rng() % 40;
        for (size_t i = 0; i < count; i++) {
            std::string w;
            for (size_t k = rng() % 6; k > 0; k--)
                w += static_cast<char>('a' + rng() % 3);
            texts.insert(w);
        }
        std::vector<Word> words;
        std::vector<uint32_t> types;
        for (const std::string &w : texts)
            words.push_back({w.c_str(), rng() % 4 == 0 ? 6u : 5u});
        AtL13Ptr a = dictionary(words), b = dictionary(words);
        const size_t expected = reference_minimal_states(a.get());
        const auto before = language(a.get());
        gmnm_atl13(a.get(), GMNM_ATL13_REDUCE, nullptr, nullptr);
        EXPECT_EQ(a->nb_states, expected);
        EXPECT_EQ(language(a.get()), before);
        // Without any word the pruning empties the automaton.
        mnm_ac_atl13(b.get(), 0, MNM_AC_NO_LEAF);
        EXPECT_EQ(reachable(b.get()), before.empty() ? 0 : expected);
        EXPECT_EQ(language(b.get()), before);
    }
}

TEST(AtL13Minimise, AcyclicMinimiserLeavesCyclesAlone)
{
    // 0 -a-> 1 -b-> 1 (cycle), 0 -c-> 2 -b-> 3, 0 -d-> 4 -b-> 5; 3 and 5 final.
    AtL13Ptr a(init_at_l13(8));
    for (int i = 0; i < 6; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 1, 'b', 1);
    set_type_at_l13(a.get(), 1, 5);
    add_tr_atl13_ordered(a.get(), 0, 'c', 2);
    add_tr_atl13_ordered(a.get(), 2, 'b', 3);
    add_tr_atl13_ordered(a.get(), 0, 'd', 4);
    add_tr_atl13_ordered(a.get(), 4, 'b', 5);
    set_type_at_l13(a.get(), 3, 5);
    set_type_at_l13(a.get(), 5, 5);
    const auto before = language(a.get(), 6);
    mnm_ac_atl13(a.get(), 0, MNM_AC_NO_LEAF);
    EXPECT_EQ(language(a.get(), 6), before);
    EXPECT_EQ(targets_of(a.get(), 0), (std::vector<uint32_t>{1, 2, 2}));
}

// Two cycles of two states each, alike in every type and label, beside acyclic branches
// whose states have the same types and labels as theirs: the branches merge, the cycles'
// states keep their cells and are merged neither with each other nor with the branches.
TEST(AtL13Minimise, AcyclicMinimiserNeverMergesTheStatesOfLongerCycles)
{
    // 0 -a-> 1 -x-> 2 -y-> 1 and 0 -c-> 3 -x-> 4 -y-> 3, all four of type 5;
    // 0 -d-> 5 -x-> 6 -y-> 7 and 0 -e-> 8 -x-> 9 -y-> 10, 5, 6, 8 and 9 of type 5, 7 and 10 final.
    AtL13Ptr a(init_at_l13(16));
    for (int i = 0; i < 11; i++)
        add_state_atl13(a.get());
    const uint32_t arcs[][3] = {{0, 'a', 1}, {0, 'c', 3}, {0, 'd', 5}, {0, 'e', 8}, {1, 'x', 2}, {2, 'y', 1},
                                {3, 'x', 4}, {4, 'y', 3}, {5, 'x', 6}, {6, 'y', 7}, {8, 'x', 9}, {9, 'y', 10}};
    for (const auto &arc : arcs)
        add_tr_atl13_ordered(a.get(), arc[0], arc[1], arc[2]);
    for (uint32_t s : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u})
        set_type_at_l13(a.get(), s, 5);
    const auto before = language(a.get(), 8);
    mnm_ac_atl13(a.get(), 0, MNM_AC_NO_LEAF);
    EXPECT_EQ(language(a.get(), 8), before);
    const std::vector<uint32_t> from_start = targets_of(a.get(), 0);
    ASSERT_EQ(from_start.size(), 4u);
    EXPECT_EQ(from_start[2], from_start[3]);   // the two branches are one
    const uint32_t first = from_start[0], second = from_start[1];
    EXPECT_NE(first, second);
    EXPECT_NE(first, from_start[2]);
    EXPECT_NE(second, from_start[2]);
    for (const uint32_t head : {first, second}) {
        SCOPED_TRACE(head);
        ASSERT_EQ(targets_of(a.get(), head).size(), 1u);
        const uint32_t next = targets_of(a.get(), head)[0];
        EXPECT_NE(next, head);
        EXPECT_EQ(targets_of(a.get(), next), std::vector<uint32_t>{head});   // the cycle closes on itself
    }
    EXPECT_EQ(reachable(a.get()), 8u);   // 0, two cycles of two, one branch of three
}

TEST(AtL13Minimise, GivenLeafIsTheOnlyHeightZeroState)
{
    AtL13Ptr a = dictionary({{"ab", 5}, {"cb", 5}});
    // With the end of ab as the leaf, cb's end is measured at height 0 too (no targets), so
    // both still merge; the leaf keeps its number.
    const uint32_t leaf = 2;
    mnm_ac_atl13(a.get(), 0, leaf);
    EXPECT_EQ(reachable(a.get()), 3u);
    EXPECT_EQ(targets_of(a.get(), 1), (std::vector<uint32_t>{leaf}));
}

TEST(AtL13Minimise, DebianWordListGivesTheReferenceCount)
{
    const std::vector<std::string> words = qv_test::debian_words("american-english-huge");
    AtL13Ptr a(init_at_l13(1000));
    add_state_atl13(a.get());
    for (const std::string &w : words)
        add_path_tree_atl13(a.get(), 0, w.c_str(), 5);
    const size_t expected = reference_minimal_states_acyclic(a.get());
    AtL13Ptr b(duplicate_at_l13(a.get()));
    gmnm_atl13(a.get(), GMNM_ATL13_REDUCE, nullptr, nullptr);
    EXPECT_EQ(a->nb_states, expected);
    const auto got = language(a.get(), 1000);
    EXPECT_EQ(got.size(), std::set<std::string>(words.begin(), words.end()).size());
    for (const std::string &w : words)
        if (got.count(w) == 0)
            ADD_FAILURE() << "lost " << w;
    mnm_ac_atl13(b.get(), 0, MNM_AC_NO_LEAF);
    EXPECT_EQ(reachable(b.get()), expected);
}

}  // namespace
