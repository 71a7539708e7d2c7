// Tests of the AT_L13 and AT_L44 entry points over the generic algorithms.
#include "qvfs/algo/at_l13_algorithms.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_codes.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/algo/at_l44_algorithms.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/at_l13_reference.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvzp/hf_ascii.h"
#include "zade/lset.h"

using namespace at_l13_test;

namespace {

// 0 -a-> 1, 0 -a-> 2, 1 -b-> 3, 2 -c-> 3; 3 final: ab and ac through two a's.
AtL13Ptr two_a_automaton()
{
    AtL13Ptr a(init_at_l13(6));
    for (int i = 0; i < 4; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 'a', 1);
    add_tr_atl13_ordered(a.get(), 0, 'a', 2);
    add_tr_atl13_ordered(a.get(), 1, 'b', 3);
    add_tr_atl13_ordered(a.get(), 2, 'c', 3);
    set_type_at_l13(a.get(), 3, 5);
    // State 0 has two a's and state 3 is entered twice, so the automaton is neither deterministic
    // nor a tree; the props are set by hand to say so.
    a->props->deterministic = PROP_NO;
    a->props->tree = PROP_NO;
    return a;
}

// Compares the length of each state's label string with the number of different letters in it.
// State 0 of two_a_automaton gives "aa", length 2 against a set of 1, so the answer is false.
bool deterministic(const at_l13 *a)
{
    for (uint32_t s = 0; s < a->nb_states; s++) {
        const std::string l = labels_of(a, s);
        if (std::set<char>(l.begin(), l.end()).size() != l.size())
            return false;
    }
    return true;
}

TEST(AtL13Algorithms, DeterminiseIntoNewOrGivenAutomatonKeepsCounts)
{
    AtL13Ptr a = two_a_automaton();
    AtL13Ptr d(det_at_l13(nullptr, a.get()));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(deterministic(d.get()));
    EXPECT_EQ(language(d.get()), language(a.get()));
    // The given automaton starts with zzz in it, which a's language lacks, so the equality below
    // also proves that the old content is replaced and not added to.
    AtL13Ptr given = dictionary({{"zzz", 5}});
    EXPECT_EQ(det_at_l13(given.get(), a.get()), given.get());
    EXPECT_EQ(language(given.get()), language(a.get()));
    EXPECT_EQ(a->count, 0u);
}

TEST(AtL13Algorithms, ChecksAndTopologicalOrder)
{
    AtL13Ptr tree = dictionary({{"ab", 5}, {"cb", 5}});
    uint32_t pos = 0, other = 0;
    EXPECT_EQ(check_min_at_l13(&pos, &other, tree.get()), 0);   // the two ends share a signature
    EXPECT_EQ(is_acyclic_at_l13(tree.get()), 1);
    int acyclic = -1;
    AtL13Ptr topo(reorder_topo_sort_at_l13(nullptr, tree.get(), &acyclic));
    ASSERT_NE(topo, nullptr);
    EXPECT_EQ(acyclic, 1);
    EXPECT_EQ(language(topo.get()), language(tree.get()));
    // State 0 leads to each state of the tree, so an arc from state 2 back to 0 closes a cycle.
    add_tr_atl13_ordered(tree.get(), 2, 'x', 0);
    EXPECT_EQ(is_acyclic_at_l13(tree.get()), 0);
}

TEST(AtL13Algorithms, HuffmanOfLabelsWithEndSymbol)
{
    AtL13Ptr a(init_at_l13(4));
    for (int i = 0; i < 3; i++)
        add_state_atl13(a.get());
    add_tr_atl13_ordered(a.get(), 0, 1, 1);
    add_tr_atl13_ordered(a.get(), 1, 2, 2);
    add_tr_atl13_ordered(a.get(), 1, 1, 2);
    uint32_t end = 99;
    // The end symbol takes the value 3, one above the largest label 2, and overwrites the 99. It
    // counts as a symbol of its own, so n is 3 here and 2 for the plain code, where byte 3 has no
    // entry.
    hf_ascii *code = make_hf_ascii_withend_from_at_l13(a.get(), &end);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(code->n, 3u);
    EXPECT_NE(code->byte_map[3], QV_NONE);
    free_hf_ascii(code);
    hf_ascii *plain = make_hf_ascii_from_at_l13(a.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->n, 2u);
    EXPECT_EQ(plain->byte_map[3], QV_NONE);
    free_hf_ascii(plain);
}

// Lets unique_ptr release an AT_L44 even when a failed ASSERT leaves the test early.
struct FreeAtL44 {
    void operator()(at_l44 *a) const { free_at_l44(a); }
};

TEST(AtL44Algorithms, DeterminiseAndBestPaths)
{
    AtL13Ptr src = two_a_automaton();
    std::unique_ptr<at_l44, FreeAtL44> a(at_l13_to_at_l44(src.get()));
    ASSERT_NE(a, nullptr);
    std::unique_ptr<at_l44, FreeAtL44> d(det_at_l44(nullptr, a.get()));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_states, 3u);   // {0}, {1, 2}, {3}
    // The set drops repeated labels while n counts each transition, so the two agree only in a
    // state with no label twice.
    for (uint32_t s = 0; s < d->nb_states; s++) {
        std::set<uint32_t> labels;
        size_t n = 0;
        for (const at_l44_trans *t = first_trans_at_l44(d.get(), s); t != nullptr; t = t->next, n++)
            labels.insert(t->label);
        EXPECT_EQ(labels.size(), n);
    }
    // ab and cb b: paths with the fewest b's keep only ab's branch.
    AtL13Ptr words = dictionary({{"ab", 5}, {"cbb", 5}});
    std::unique_ptr<at_l44, FreeAtL44> w(at_l13_to_at_l44(words.get()));
    std::unique_ptr<at_l44, FreeAtL44> best(best_paths_at_l44(w.get(), 'b'));
    ASSERT_NE(best, nullptr);
    // The buffer form fills an automaton of the caller and is handed the caller's cost table and
    // set, which the test frees itself; it has to reach the same state count as the form that
    // allocates.
    std::unique_ptr<at_l44, FreeAtL44> given(init_at_l44(4));
    dl_tab *costs = init_dl_tab(8);
    lset *set = init_lset(8, 24);
    EXPECT_EQ(best_paths_at_l44_buff(given.get(), w.get(), 'b', costs, set), 1u);
    EXPECT_EQ(given->nb_states, best->nb_states);
    free_lset(set);
    free_dl_tab(costs);
}

}  // namespace
