// Tests of AT_L13 union and reversal on the packed cells.
#include "qvfs/algo/at_l13_union.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_reference.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/qv_defs.h"
#include "zade/slp.h"

using namespace at_l13_test;

namespace {

// Unites small tree dictionaries and reverses them, then compares the result with expectations
// made by hand or with a plain map. Unions are mostly compared through language(), which gives
// words with their types and so does not depend on state numbers, while reversals are checked
// state by state. Both operands of a union need ordered transitions, and a word found in both
// keeps the type of the first. union_l13 returns a new automaton; union_l13_buff fills one that
// the caller owns, with a pair list the caller supplies.
TEST(AtL13Union, FirstOperandTypeWinsAndWordsAreJoined)
{
    AtL13Ptr a = dictionary({{"ab", 3}}), b = dictionary({{"ab", 4}, {"b", 5}});
    AtL13Ptr u(union_l13(a.get(), b.get()));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(language(u.get()), (std::map<std::string, uint32_t>{{"ab", 3}, {"b", 5}}));
    EXPECT_EQ(u->props->deterministic, PROP_YES);
    EXPECT_EQ(u->props->tree, PROP_YES);
    EXPECT_EQ(u->props->trans_ordered, PROP_YES);
}

TEST(AtL13Union, WithItselfKeepsWordsTypesAndBreadthFirstNumbers)
{
    AtL13Ptr a = dictionary({{"ab", 5}, {"ac", 6}, {"b", 7}});
    AtL13Ptr u(union_l13(a.get(), a.get()));
    EXPECT_EQ(language(u.get()), language(a.get()));
    // State numbers may differ from the input, which numbers states in the order words were added,
    // so only the language and the number of states are compared.
    EXPECT_EQ(u->nb_states, a->nb_states);
    for (uint32_t s = 0; s < u->nb_states; s++)
        for (uint32_t t : targets_of(u.get(), s))
            EXPECT_GT(t, s);   // breadth-first numbering of a tree
}

TEST(AtL13Union, RandomDictionariesUniteTheirLanguages)
{
    // The fixed seed makes every run draw the same dictionaries.
    std::mt19937 rng(8);
    for (int round = 0; round < 100; round++) {
        std::map<std::string, uint32_t> wa, wb;
        // Between 0 and 11 draws, so either side can be empty. Words have one to four letters from
        // a to c, which makes shared prefixes and common words frequent.
        for (int i = rng() % 12; i > 0; i--) {
            std::string w;
            for (int k = 1 + rng() % 4; k > 0; k--)
                w += static_cast<char>('a' + rng() % 3);
            (rng() % 2 ? wa : wb)[w] = 5 + rng() % 3;
        }
        // Word keeps only a pointer to the text, so the maps that own the strings must outlive the
        // building of both dictionaries.
        std::vector<Word> la, lb;
        for (const auto &[w, t] : wa)
            la.push_back({w.c_str(), t});
        for (const auto &[w, t] : wb)
            lb.push_back({w.c_str(), t});
        AtL13Ptr a = dictionary(la), b = dictionary(lb);
        AtL13Ptr u(union_l13(a.get(), b.get()));
        std::map<std::string, uint32_t> expected = wa;
        expected.insert(wb.begin(), wb.end());   // a's type stays where both have the word
        EXPECT_EQ(language(u.get()), expected);
    }
}

TEST(AtL13Union, UnorderedInputIsRefusedWithItsName)
{
    AtL13Ptr a = dictionary({{"ab", 5}});
    AtL13Ptr b(init_at_l13(4));
    add_state_atl13(b.get());
    add_state_atl13(b.get());
    set_type_at_l13(b.get(), 1, 5);
    // Pushed by hand in decreasing order, unmarked.
    add_tr_atl13_ordered(b.get(), 0, 'a', 1);
    b->state[0]->trans->next = nullptr;
    at_l13_cell *second = add_tr_atl13_ordered(b.get(), 0, 'z', 1);
    ASSERT_NE(second, nullptr);
    // Only the packed words are exchanged, so the list now reads z, a.
    std::swap(b->state[0]->trans->cell, second->cell);
    b->props->trans_ordered = PROP_UNKNOWN;
    // Each operand is the unordered one in turn, since the error has to name the right side.
    for (int which = 0; which < 2; which++) {
        qv_test::ErrorRecorder errors;
        AtL13Ptr r(init_at_l13(10));
        slp *pairs = init_slp(100);
        if (which == 0)
            union_l13_buff(r.get(), b.get(), a.get(), pairs);
        else
            union_l13_buff(r.get(), a.get(), b.get(), pairs);
        EXPECT_EQ(errors.last(), which == 0 ? "<aut1> should have lexicographically ordered transitions\n"
                                            : "<aut2> should have lexicographically ordered transitions\n");
        // The refusal leaves the result without states.
        EXPECT_EQ(r->nb_states, 0u);
        free_slp(pairs);
    }
}

TEST(AtL13Union, TreeAndAcyclicFlagsCombine)
{
    // a has both flags at PROP_YES, so the result follows b. The automata are the same trees in
    // all three cases and only b's flags change, which shows that the flags are combined and not
    // worked out again from the cells.
    const struct {
        uint8_t other, expected;
    } cases[] = {{PROP_YES, PROP_YES}, {PROP_NO, PROP_NO}, {PROP_UNKNOWN, PROP_UNKNOWN}};
    for (const auto &c : cases) {
        AtL13Ptr a = dictionary({{"a", 5}}), b = dictionary({{"b", 5}});
        b->props->tree = c.other;
        b->props->acyclic = c.other;
        AtL13Ptr u(union_l13(a.get(), b.get()));
        EXPECT_EQ(u->props->tree, c.expected);
        EXPECT_EQ(u->props->acyclic, c.expected);
    }
}

TEST(AtL13Reverse, SingleWordGivesFourStates)
{
    AtL13Ptr a = dictionary({{"ab", 5}});
    AtL13Ptr r(reverse_at_l13(a.get(), AT_L13_NO_EPSILON));
    ASSERT_NE(r, nullptr);
    // Old state s becomes s + 1, and state 0 is a new start with an epsilon cell to the old
    // terminal: 2 becomes 3. From there b leads to 2 and a to 1, the old start, which is now
    // terminal.
    ASSERT_EQ(r->nb_states, 4u);
    EXPECT_EQ(labels_of(r.get(), 0), "\x01");   // a uses a and b only: label 1 serves
    EXPECT_EQ(targets_of(r.get(), 0), std::vector<uint32_t>{3});
    EXPECT_EQ(labels_of(r.get(), 3), "b");
    EXPECT_EQ(targets_of(r.get(), 3), std::vector<uint32_t>{2});
    EXPECT_EQ(labels_of(r.get(), 2), "a");
    EXPECT_EQ(targets_of(r.get(), 2), std::vector<uint32_t>{1});
    for (uint32_t s = 0; s < 4; s++)
        EXPECT_EQ(r->state[s]->type, s == 1 ? 5u : 0u);
    EXPECT_EQ(r->props->epsilon[0], 1u);
}

TEST(AtL13Reverse, EpsilonChoice)
{
    AtL13Ptr a = dictionary({{"ab", 5}});
    AtL13Ptr given(reverse_at_l13(a.get(), '#'));
    EXPECT_EQ(labels_of(given.get(), 0), "#");
    // An epsilon recorded in the automaton's own properties goes before the one passed as
    // argument.
    a->props->epsilon[0] = '%';
    AtL13Ptr own(reverse_at_l13(a.get(), '#'));
    EXPECT_EQ(labels_of(own.get(), 0), "%");

    // Every byte from 1 to 255 used: the error, and label 0.
    AtL13Ptr full(init_at_l13(4));
    add_state_atl13(full.get());
    add_state_atl13(full.get());
    set_type_at_l13(full.get(), 1, 5);
    for (uint32_t l = 1; l < 256; l++)
        add_tr_atl13_ordered(full.get(), 0, l, 1);
    qv_test::ErrorRecorder errors;
    AtL13Ptr r(reverse_at_l13(full.get(), AT_L13_NO_EPSILON));
    EXPECT_EQ(errors.last(), "I can't find an epsilson label in reverse_at_l13");
    // The reversal is still built after the error: old terminal state 1 is now number 2.
    EXPECT_EQ(targets_of(r.get(), 0), std::vector<uint32_t>{2});
    EXPECT_EQ(cel_g_13(r->state[0]->trans), 0u);
}

}  // namespace
