// Matching question lattices against dictionary keys.
#include <gtest/gtest.h>

#include <vector>

#include "qvfs/core/fso.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_search.h"
#include "qvqa/syndic/syndic_trans.h"

namespace {

// The lattice and the keys as automata, searched with a fresh engine.
int search_syndic(const std::vector<syndic_lattice_edge> &edges, int32_t nb_states, const syndic_trie &trie,
                  syndic_match *match)
{
    fso *lattice = init_lattice_syndic();
    fso *keys = fso_of_syndic_trie(trie);
    syndic_engine *engine = init_syndic_engine();
    EXPECT_NE(lattice, nullptr);
    EXPECT_NE(keys, nullptr);
    EXPECT_NE(engine, nullptr);
    EXPECT_EQ(fill_lattice_syndic(lattice, edges, nb_states), 1);
    const int found = inter_fso_syndic(match, lattice, keys, engine);
    rm_syndic_engine(engine, 0);
    rm_fsobject(keys);
    rm_fsobject(lattice);
    return found;
}

constexpr int32_t kWord = 1000;

// A chain of words 0..n-1 as lattice transitions.
std::vector<syndic_lattice_edge> chain(const std::vector<int32_t> &words)
{
    std::vector<syndic_lattice_edge> edges;
    for (size_t i = 0; i < words.size(); i++)
        edges.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i) + 1, words[i], kWord});
    return edges;
}

void add(syndic_trie *trie, std::vector<int32_t> key, int32_t entry)
{
    key.push_back(SYNDIC_END);
    add_key_syndic_trie(trie, key.data(), entry);
}

TEST(SyndicSearch, KeysMatchInOrderAndCoverTheWholeQuestion)
{
    syndic_trie trie;
    add(&trie, {1, 2, 3}, 0);   // who is PERSON
    syndic_match m;
    EXPECT_EQ(search_syndic(chain({1, 2, 3}), 4, trie, &m), 1);
    EXPECT_EQ(m.entry, 0);
    EXPECT_EQ(m.weight, 3000);
    EXPECT_EQ(m.path, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(search_syndic(chain({2, 1, 3}), 4, trie, &m), 0);      // other order
    EXPECT_EQ(search_syndic(chain({1, 2}), 3, trie, &m), 0);         // a prefix of the key
    EXPECT_EQ(search_syndic(chain({1, 2, 3, 4}), 5, trie, &m), 0);   // a word left over
    EXPECT_EQ(m.entry, -1);
}

// Words 1 2 3 4; a concept (letter 9) spans words 2-3 with weight 500.
TEST(SyndicSearch, HeavierCoverWinsAndTiesGoToTheFirstFound)
{
    std::vector<syndic_lattice_edge> edges = chain({1, 2, 3, 4});
    edges.push_back({1, 3, 9, 500});
    syndic_trie trie;
    add(&trie, {1, 9, 4}, 0);      // 2500
    add(&trie, {1, 2, 3, 4}, 1);   // 4000
    syndic_match m;
    ASSERT_EQ(search_syndic(edges, 5, trie, &m), 1);
    EXPECT_EQ(m.entry, 1);
    EXPECT_EQ(m.weight, 4000);

    syndic_trie concept_only;
    add(&concept_only, {1, 9, 4}, 0);
    ASSERT_EQ(search_syndic(edges, 5, concept_only, &m), 1);
    EXPECT_EQ(m.path, (std::vector<int32_t>{0, 1, 3, 4}));   // the concept fills words 2-3

    // Two concepts of equal weight over the same span: the first transition found wins.
    std::vector<syndic_lattice_edge> tie = chain({1});
    tie.push_back({0, 1, 7, 500});
    tie.push_back({0, 1, 8, 500});
    syndic_trie two;
    add(&two, {8}, 0);
    add(&two, {7}, 1);
    ASSERT_EQ(search_syndic(tie, 2, two, &m), 1);
    EXPECT_EQ(m.entry, 1);
    // A repeated key keeps its first entry.
    add(&two, {7}, 5);
    ASSERT_EQ(search_syndic(tie, 2, two, &m), 1);
    EXPECT_EQ(m.entry, 1);
}

TEST(SyndicSearch, EmptyAndMalformedLattices)
{
    syndic_trie trie;
    add(&trie, {1}, 0);
    syndic_match m;
    EXPECT_EQ(search_syndic({}, 0, trie, &m), 0);
    EXPECT_EQ(search_syndic({{0, 0, 1, 1000}, {1, 0, 1, 1000}, {0, 9, 1, 1000}}, 2, trie, &m), 0);
}

}  // namespace

// Concepts of one type over every word and every pair of words: the lattice paths spelling
// a key of forty such concepts number in the hundreds of millions, the pairs they reach in
// the thousands.
TEST(SyndicSearch, OverlappingConceptsDoNotMultiplyTheSearch)
{
    const int32_t n = 40;
    std::vector<syndic_lattice_edge> edges;
    for (int32_t i = 0; i < n; i++) {
        edges.push_back({i, i + 1, 9, 500});
        if (i + 2 <= n)
            edges.push_back({i, i + 2, 9, 400});
    }
    syndic_trie trie;
    add(&trie, std::vector<int32_t>(n, 9), 0);
    add(&trie, std::vector<int32_t>(n / 2, 9), 1);
    syndic_match m;
    ASSERT_EQ(search_syndic(edges, n + 1, trie, &m), 1);
    EXPECT_EQ(m.entry, 0);   // 40 x 500 beats 20 x 400
    EXPECT_EQ(m.weight, n * 500);
    EXPECT_EQ(m.path.size(), static_cast<size_t>(n) + 1);
}
