// Tests of the word-pair document graph: pairs and separators, scores and chains, clusters,
// the list helpers, a brute-force comparison of scores, and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "qvltk/dig.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds small word graphs from lists of integers and checks which phrase the graph picks from a
// starting word, how it scores that phrase and where it finds it. Documents go in first and form
// edges between neighbouring words; scoring_dig_dig then works on those edges,
// generate_clusters_dig follows it, and only then are clusters read. The helpers below turn
// vectors into the library's tables and back, so expectations can be written as plain lists. One
// test checks the scores against an independent brute-force count. The graph belongs to the test
// that builds it and is released with rm_dig.
constexpr int32_t SEP = static_cast<int32_t>(QV_NONE);

using Doc = std::vector<int32_t>;

// The caller owns the table and must free it.
dl_tab *table_of(const std::vector<int32_t> &values)
{
    dl_tab *t = init_dl_tab(static_cast<uint32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        set_at_dl_tab(t, static_cast<uint32_t>(i), values[i]);
    return t;
}

// The count comes from the caller because a table used for output may have more room than entries
// written to it.
std::vector<int32_t> values_of(const dl_tab *t, uint32_t count)
{
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(get_at_dl_tab(t, i));
    return out;
}

// A graph of `nodes` words over the documents, numbered 0, 1, ... in order.
dig *graph_of(uint32_t nodes, const std::vector<Doc> &docs)
{
    dig *g = init_dig();
    EXPECT_EQ(init_nodes_dig(g, nodes), 1);
    for (size_t d = 0; d < docs.size(); ++d) {
        // The table is freed as soon as the document is added, so later reads of the graph also
        // check that it does not depend on the caller's table.
        dl_tab *words = table_of(docs[d]);
        EXPECT_EQ(add_document_dig(g, words, static_cast<uint32_t>(docs[d].size()), static_cast<uint32_t>(d)), 1);
        free_dl_tab(words);
    }
    return g;
}

struct Cluster {
    uint32_t size;
    std::vector<int32_t> words;
    std::vector<int32_t> documents;
    std::vector<int32_t> positions;
};

// The returned size counts occurrences of the phrase, not its words. The word list therefore ends
// at a separator or at the end of the table, while documents and positions are parallel lists of
// exactly that size. A word that starts no phrase gives size 0 and just itself as the words.
Cluster cluster_of(const dig *g, uint32_t index)
{
    // One entry of room is deliberately little: longer results can only be read back if
    // get_cluster_dig enlarges the tables.
    dl_tab *words = init_dl_tab(1), *documents = init_dl_tab(1), *positions = init_dl_tab(1);
    Cluster c;
    c.size = get_cluster_dig(g, index, words, documents, positions);
    for (uint32_t i = 0; i < words->size && get_at_dl_tab(words, i) != SEP; ++i)
        c.words.push_back(get_at_dl_tab(words, i));
    c.documents = values_of(documents, c.size);
    c.positions = values_of(positions, c.size);
    free_dl_tab(words);
    free_dl_tab(documents);
    free_dl_tab(positions);
    return c;
}

dig_node *node_at(const dig *g, uint32_t i)
{
    return static_cast<dig_node *>(get_at_dp_tab(g->nodes, i));
}

// The order of the arguments matters, since an edge leads from a word to the one after it. Null
// means that the pair was never formed.
dig_edge *edge_between(const dig *g, uint32_t a, uint32_t b)
{
    return get_edge_by_nodes_dig(g, node_at(g, a), node_at(g, b));
}

TEST(Dig, LongerPhraseWinsATieAndClustersItsDocuments)
{
    // 1 2 3 in documents 0 and 1, 1 2 in document 2: 1 2 3 scores 2 × 3 = 6, as 1 2 does
    // with 3 × 2, and the continuation is found first.
    dig *g = graph_of(4, {{1, 2, 3}, {1, 2, 3}, {1, 2}});
    ASSERT_EQ(scoring_dig_dig(g), 1);
    ASSERT_EQ(generate_clusters_dig(g), 1);
    EXPECT_EQ(node_at(g, 1)->score, 6);
    Cluster c = cluster_of(g, 1);
    EXPECT_EQ(c.size, 2u);
    EXPECT_EQ(c.words, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(c.documents, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.positions, (std::vector<int32_t>{0, 0}));
    // From 2 the phrase 2 3 in two documents; 3 starts nothing.
    EXPECT_EQ(node_at(g, 2)->score, 4);
    // Positions are those of the phrase's first word: 2 stands at index 1 in both documents, so 2
    // 3 starts at 1 and scores 2 × 2 = 4.
    c = cluster_of(g, 2);
    EXPECT_EQ(c.words, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(c.positions, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(node_at(g, 3)->score, 0);
    c = cluster_of(g, 3);
    EXPECT_EQ(c.size, 0u);
    EXPECT_EQ(c.words, (std::vector<int32_t>{3}));
    // Clusters are counted per node, so word 0, which is in no document, has one too. Valid
    // indexes here are 0 to 3.
    EXPECT_EQ(get_nb_clusters_dig(g), 4u);
    EXPECT_EQ(get_cluster_dig(g, 4, nullptr, nullptr, nullptr), 0u);   // the node count
    rm_dig(g, 0);
}

TEST(Dig, APairBeatingItsContinuationEndsThePhrase)
{
    dig *g = graph_of(4, {{1, 2, 3}, {1, 2, 3}, {1, 2}, {1, 2}});
    ASSERT_EQ(scoring_dig_dig(g), 1);
    ASSERT_EQ(generate_clusters_dig(g), 1);
    EXPECT_EQ(node_at(g, 1)->score, 8);   // 4 × 2 beats 2 × 3
    Cluster c = cluster_of(g, 1);
    EXPECT_EQ(c.words, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(c.documents, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(c.positions, (std::vector<int32_t>{0, 0, 0, 0}));
    rm_dig(g, 0);
}

TEST(Dig, PairsOfOneDocumentAndSingleWordDocuments)
{
    // 5 6 twice in document 0 only: never a phrase. Word 7 alone in three documents (twice
    // in the last) scores its three documents.
    dig *g = graph_of(8, {{5, 6, 5, 6}, {7}, {7}, {7}});
    dl_tab *again = table_of({7});
    // graph_of already added this text as document 3. Adding it under the same number must not
    // count it twice, so the score below stays 3 rather than 4.
    ASSERT_EQ(add_document_dig(g, again, 1, 3), 1);
    free_dl_tab(again);
    ASSERT_EQ(scoring_dig_dig(g), 1);
    ASSERT_EQ(generate_clusters_dig(g), 1);
    EXPECT_EQ(node_at(g, 5)->score, 0);
    EXPECT_EQ(cluster_of(g, 5).words, (std::vector<int32_t>{5}));
    // The edge still counts both occurrences, at positions 0 and 2. It is the number of distinct
    // documents, here one, that keeps the score at 0.
    EXPECT_EQ(edge_between(g, 5, 6)->count, 2u);
    EXPECT_EQ(node_at(g, 7)->score, 3);
    EXPECT_EQ(node_at(g, 7)->edge_count, 0u);
    Cluster c = cluster_of(g, 7);
    EXPECT_EQ(c.words, (std::vector<int32_t>{7}));
    EXPECT_EQ(c.documents, (std::vector<int32_t>{1, 2, 3}));
    rm_dig(g, 0);
}

// A common word followed by many others: every pair keeps its own edge, in order of
// creation, and one made on the node alone is still found through the graph.
TEST(Dig, ACommonWordKeepsOneEdgePerNextWord)
{
    constexpr uint32_t kWords = 300;
    dig *g = init_dig();
    ASSERT_EQ(init_nodes_dig(g, kWords), 1);
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t w = 1; w < kWords - 1; ++w)
            ASSERT_EQ(handle_word_pair_dig(g, 0, w, round, w), 1);
    dig_node *common = node_at(g, 0);
    ASSERT_EQ(common->edge_count, kWords - 2);
    for (uint32_t w = 1; w < kWords - 1; ++w) {
        dig_edge *e = edge_between(g, 0, w);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->count, 2u);
        EXPECT_EQ(get_at_dp_tab(common->edges, w - 1), e);
    }
    EXPECT_EQ(edge_between(g, 0, kWords - 1), nullptr);
    // This call bypasses the graph. If the graph's own lookup missed the edge made here, the next
    // call would create a second one, leaving a count of 1 and one edge too many.
    ASSERT_EQ(handle_word_pair_dig_node(common, node_at(g, kWords - 1), 0, 7), 1);
    ASSERT_NE(edge_between(g, 0, kWords - 1), nullptr);
    ASSERT_EQ(handle_word_pair_dig(g, 0, kWords - 1, 1, 7), 1);
    EXPECT_EQ(edge_between(g, 0, kWords - 1)->count, 2u);
    EXPECT_EQ(common->edge_count, kWords - 1);
    rm_dig(g, 0);
}

// The pairs are compared as an ordered list: by first word, then by the order in which that word's
// edges were made, then by occurrence.
struct SeparatorCase {
    const char *name;
    Doc words;
    std::vector<std::pair<int32_t, int32_t>> pairs;   // (first word, position) of every pair formed
};

TEST(Dig, SeparatorsAndUnknownWordsBreakRuns)
{
    // Positions are indexes into the document as given, with separators and unknown words counted.
    // In 1 SEP 2 3 the word 2 therefore stands at 2, not at 1.
    const SeparatorCase cases[] = {
        {"one separator", {1, SEP, 2, 3}, {{2, 2}}},
        {"a run of separators", {1, SEP, SEP, SEP, 2, 3}, {{2, 4}}},
        {"separators first and last", {SEP, 2, 3, SEP}, {{2, 1}}},
        {"only separators", {SEP, SEP}, {}},
        {"a word past the node count", {1, 9, 2, 3}, {{2, 2}}},
        {"a negative word", {1, -4, 2, 3}, {{2, 2}}},
        {"unknown words next to separators", {1, SEP, 12, SEP, 2, 3, 1}, {{2, 4}, {3, 5}}},
    };
    for (const SeparatorCase &c : cases) {
        SCOPED_TRACE(c.name);
        dig *g = graph_of(4, {c.words});
        std::vector<std::pair<int32_t, int32_t>> formed;
        for (uint32_t w = 0; w < 4; ++w)
            for (uint32_t e = 0; e < node_at(g, w)->edge_count; ++e) {
                auto *edge = static_cast<dig_edge *>(get_at_dp_tab(node_at(g, w)->edges, e));
                for (uint32_t k = 0; k < edge->count; ++k)
                    formed.emplace_back(static_cast<int32_t>(w), get_at_dl_tab(edge->positions, k));
            }
        EXPECT_EQ(formed, c.pairs);
        // The words on either side of a break must not be joined: no case has 2 directly after 1.
        EXPECT_EQ(edge_between(g, 1, 2), nullptr);
        rm_dig(g, 0);
    }
    dig *g = graph_of(4, {{9}, {SEP}});   // a one-word document of no node counts for nothing
    EXPECT_EQ(node_at(g, 0)->doc_count, 0u);
    rm_dig(g, 0);
}

TEST(Dig, ContinuationsMatchTheNextPositionInTheSameDocument)
{
    // Read as (document, position), the first list is (0,0) (0,4) (1,2) (3,0) (4,7). Only (0,0),
    // (1,2) and (3,0) have their next position in the second list; (4,7) would need (4,8) but
    // finds (4,9). The output keeps the later position, hence 1, 3, 1.
    dl_tab *da = table_of({0, 0, 1, 3, 4}), *pa = table_of({0, 4, 2, 0, 7});
    dl_tab *db = table_of({0, 0, 1, 2, 3, 4}), *pb = table_of({1, 3, 3, 0, 1, 9});
    dl_tab *od = init_dl_tab(1), *op = init_dl_tab(1);
    uint32_t n = get_matched_docs_dig(da, pa, 5, db, pb, 6, od, op);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(values_of(od, n), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(values_of(op, n), (std::vector<int32_t>{1, 3, 1}));
    EXPECT_EQ(get_matched_docs_dig(da, pa, 0, db, pb, 6, od, op), 0u);

    dl_tab *unordered = table_of({3, 1, 3, 2, 1});
    EXPECT_EQ(nb_unique_docs_dig(unordered, 5), 3u);
    EXPECT_EQ(nb_unique_docs_dig(unordered, 2), 2u);
    EXPECT_EQ(nb_unique_docs_dig(da, 5), 4u);
    EXPECT_EQ(get_unique_docs_dig(unordered, 5, od), 3u);
    // Documents come out in order of first appearance, not sorted.
    EXPECT_EQ(values_of(od, 3), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(get_unique_docs_dig(da, 5, od), 4u);   // ordered, as the graph's lists are
    EXPECT_EQ(values_of(od, 4), (std::vector<int32_t>{0, 1, 3, 4}));
    // The last argument counts pairs, and a chain of n pairs has n + 1 words: 3 distinct documents
    // × (2 + 1) = 9, and below 4 × (1 + 1) = 8.
    EXPECT_EQ(compute_score_dig(unordered, nullptr, 5, 2), 9);
    EXPECT_EQ(compute_score_2_dig(4, 1), 8);
    for (dl_tab *t : {da, pa, db, pb, od, op, unordered})
        free_dl_tab(t);
}

// The best score from word w: its single-word documents, or the most distinct documents
// times words of any phrase starting with w that lies in two documents or more.
int32_t brute_score(const std::vector<Doc> &docs, int32_t w, uint32_t single_docs)
{
    // Maps a phrase to the documents holding it. Using a set makes repeats within one document
    // count once, as the score requires.
    std::map<std::vector<int32_t>, std::set<size_t>> holders;
    for (size_t d = 0; d < docs.size(); ++d) {
        const Doc &doc = docs[d];
        // One-word documents form no pair; they enter only through single_docs.
        if (doc.size() < 2)
            continue;
        for (size_t i = 0; i < doc.size(); ++i) {
            if (doc[i] != w)
                continue;
            std::vector<int32_t> phrase = {w};
            // The phrase is recorded after each added word, so every length from two up to the
            // next separator is tried. Only separators stop it, so the words passed in must all be
            // known to the graph.
            for (size_t j = i + 1; j < doc.size() && doc[j] != SEP; ++j) {
                phrase.push_back(doc[j]);
                holders[phrase].insert(d);
            }
        }
    }
    int32_t best = static_cast<int32_t>(single_docs);
    for (const auto &[phrase, in] : holders)
        if (in.size() >= 2)
            best = std::max(best, static_cast<int32_t>(in.size() * phrase.size()));
    return best;
}

TEST(Dig, ScoresEqualBruteForceOnRandomDocuments)
{
    // The fixed seed gives the same documents on every run, so a failing round can be repeated.
    std::mt19937 rng(140);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        uint32_t vocabulary = 2 + rng() % 5;
        std::vector<Doc> docs(2 + rng() % 8);
        for (Doc &doc : docs) {
            size_t length = 1 + rng() % 12;
            for (size_t i = 0; i < length; ++i)
                doc.push_back(rng() % 9 == 0 ? SEP : static_cast<int32_t>(rng() % vocabulary));
        }
        dig *g = graph_of(vocabulary, docs);
        ASSERT_EQ(scoring_dig_dig(g), 1);
        ASSERT_EQ(generate_clusters_dig(g), 1);
        for (uint32_t w = 0; w < vocabulary; ++w) {
            dig_node *node = node_at(g, w);
            uint32_t single = 0;
            for (const Doc &doc : docs)
                single += doc.size() == 1 && doc[0] == static_cast<int32_t>(w);
            EXPECT_EQ(node->doc_count, single) << "word " << w;
            EXPECT_EQ(node->score, brute_score(docs, static_cast<int32_t>(w), single)) << "word " << w;
            // A phrase scores at least 2 × 2 = 4, so a score of 0 or 1 has no phrase to look up.
            if (node->score <= 1)
                continue;
            // The cluster holds every occurrence of the chosen phrase.
            Cluster c = cluster_of(g, w);
            // A one-word cluster lists only the one-word documents, not every place where the word
            // occurs, so the search below would not match it.
            if (c.words.size() < 2)
                continue;
            std::vector<std::pair<int32_t, int32_t>> want;
            for (size_t d = 0; d < docs.size(); ++d)
                for (size_t i = 0; i + c.words.size() <= docs[d].size(); ++i)
                    if (std::equal(c.words.begin(), c.words.end(), docs[d].begin() + static_cast<long>(i)))
                        want.emplace_back(static_cast<int32_t>(d), static_cast<int32_t>(i));
            std::vector<std::pair<int32_t, int32_t>> got;
            for (size_t k = 0; k < c.size; ++k)
                got.emplace_back(c.documents[k], c.positions[k]);
            EXPECT_EQ(got, want) << "word " << w;
            // A document can hold the phrase several times, so the cluster's size may exceed the
            // number of documents that the score is built on.
            std::set<int32_t> distinct(c.documents.begin(), c.documents.end());
            EXPECT_EQ(static_cast<int32_t>(distinct.size() * c.words.size()), node->score) << "word " << w;
        }
        rm_dig(g, 0);
    }
}

TEST(Dig, ALongSharedPhraseIsScoredWhole)
{
    // Two equal documents of 1500 distinct words: from word i the phrase of the rest.
    Doc doc(1500);
    for (size_t i = 0; i < doc.size(); ++i)
        doc[i] = static_cast<int32_t>(i);
    dig *g = graph_of(1500, {doc, doc});
    ASSERT_EQ(scoring_dig_dig(g), 1);
    ASSERT_EQ(generate_clusters_dig(g), 1);
    EXPECT_EQ(node_at(g, 0)->score, 2 * 1500);
    EXPECT_EQ(node_at(g, 0)->chain_length, 1500u);
    // Words 1490 to 1499 remain, ten words in two documents.
    EXPECT_EQ(node_at(g, 1490)->score, 2 * 10);
    Cluster c = cluster_of(g, 0);
    EXPECT_EQ(c.documents, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.positions, (std::vector<int32_t>{0, 0}));
    rm_dig(g, 0);
}

TEST(Dig, ReleaseHonoursOwnerAndUseCount)
{
    dig *g = graph_of(3, {{0, 1, 2}});
    g->owner = 5;
    g->count = 2;
    rm_dig(g, 4);   // not the owner: nothing
    EXPECT_EQ(g->count, 2u);
    rm_dig(g, 5);
    EXPECT_EQ(g->count, 1u);
    // The graph must not be read after this call.
    rm_dig(g, 5);   // the last use: freed (the sanitizers see a leak otherwise)
    rm_dig(nullptr, 0);
}

TEST(Dig, RefusedAllocationsLeaveNoGraph)
{
    // Allocated outside build, so the refused allocations fall on the graph's own work and the
    // table is reused on every attempt.
    dl_tab *words = table_of({1, 2, 3, 1, 2, 3});
    auto build = [words]() -> dig * {
        dig *g = init_dig();
        if (g == nullptr)
            return nullptr;
        // The chain stops at the first step that fails, so rm_dig below may be given a graph at
        // any stage of construction and must release whatever part exists.
        bool ok = init_nodes_dig(g, 4) == 1 && add_document_dig(g, words, 6, 0) == 1 &&
                  add_document_dig(g, words, 6, 1) == 1 && scoring_dig_dig(g) == 1 && generate_clusters_dig(g) == 1;
        if (!ok) {
            rm_dig(g, 0);
            return nullptr;
        }
        return g;
    };
    qv_test::run_fault_loop(build, [](dig *g) { rm_dig(g, 0); }, 400);
    free_dl_tab(words);
}

}  // namespace
