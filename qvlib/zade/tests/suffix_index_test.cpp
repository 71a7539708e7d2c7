// Tests of suffix_index: the worked merges, the default scoring and listing, breadth-first
// scoring past 1,024 waiting nodes, and the merged tree checked against brute force on
// random document sets (every node's documents are those containing its label).
#include "zade/suffix_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvstd/bit_table.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"
#include "zade/suffix_tree.h"

namespace {

using ids = std::vector<uint32_t>;

// Builds an index in which a document's number is its position in the vector. The caller frees the
// index.
suffix_index *index_of(const std::vector<ids> &documents)
{
    suffix_index *index = init_suffix_index();
    for (uint32_t d = 0; d < documents.size(); d++) {
        suffix_tree *tree = init_suffix_tree(documents[d].data(), uint32_t(documents[d].size()));
        build_tree_suffix_tree(tree);
        EXPECT_EQ(add_tree_suffix_index(index, tree, d), 0);
        // The tree goes as soon as it is folded in, so the index must not refer to it afterwards.
        free_suffix_tree(tree);
    }
    return index;
}

// Children, edge labels and label lengths are parallel tables: position k in them describes the
// same child.
suffix_index_node *child(const suffix_index_node *node, uint32_t k)
{
    return static_cast<suffix_index_node *>(get_at_dp_tab(node->children, k));
}

ids edge(const suffix_index_node *node, uint32_t k)
{
    ids label;
    // The length comes from label_lengths, which says how many entries of row k belong to the
    // edge.
    for (int32_t i = 0; i < get_at_dl_tab(node->label_lengths, k); i++)
        label.push_back(uint32_t(get_at_dl2_tab(node->labels, k, uint32_t(i))));
    return label;
}

// Returned as a set, so comparisons do not depend on the order in which the documents are listed.
std::set<uint32_t> documents_of(const suffix_index_node *node)
{
    dl_tab *out = init_dl_tab(4);
    const uint32_t n = get_doc_hits_suffix_index_node(out, node);
    std::set<uint32_t> found;
    for (uint32_t i = 0; i < n; i++)
        found.insert(uint32_t(get_at_dl_tab(out, i)));
    free_dl_tab(out);
    return found;
}

// Unlike edge, this gives the whole label from the root down to the node.
ids label_of(const suffix_index_node *node)
{
    dl_tab *out = init_dl_tab(4);
    const uint32_t n = get_label_suffix_index_node(out, node);
    ids label;
    for (uint32_t i = 0; i < n; i++)
        label.push_back(uint32_t(get_at_dl_tab(out, i)));
    free_dl_tab(out);
    return label;
}

// The child of node whose edge begins with id, or null.
const suffix_index_node *child_starting(const suffix_index_node *node, uint32_t id)
{
    // Reading the first id needs non-empty edges. At most one child can match, since siblings
    // begin with different ids.
    for (uint32_t k = 0; k < node->child_count; k++)
        if (edge(node, k)[0] == id)
            return child(node, k);
    return nullptr;
}

TEST(SuffixIndex, FirstDocumentKeepsItsTreeShape)
{
    const ids doc{1, 2, 1, 3};
    suffix_tree *tree = init_suffix_tree(doc.data(), 4);
    build_tree_suffix_tree(tree);
    suffix_index *index = init_suffix_index();
    ASSERT_EQ(add_tree_suffix_index(index, tree, 5), 0);
    // The suffixes are 1 2 1 3, 2 1 3, 1 3 and 3. Two of them begin with 1, so the root has three
    // children, and the one for 1 branches into 2 1 3 and 3.
    ASSERT_EQ(index->root->child_count, 3u);
    EXPECT_EQ(edge(index->root, 0), (ids{1}));
    EXPECT_EQ(edge(index->root, 1), (ids{2, 1, 3}));
    EXPECT_EQ(edge(index->root, 2), (ids{3}));
    const suffix_index_node *inner = child(index->root, 0);
    EXPECT_EQ(edge(inner, 0), (ids{2, 1, 3}));
    EXPECT_EQ(edge(inner, 1), (ids{3}));
    EXPECT_EQ(inner->parent, index->root);
    EXPECT_EQ(documents_of(inner), (std::set<uint32_t>{5}));
    // The next document number is one above the 5 just added, not the number of documents.
    EXPECT_EQ(index->next_id, 6u);
    EXPECT_EQ(add_tree_suffix_index(index, nullptr, 6), -1);
    free_suffix_tree(tree);
    free_suffix_index(index);
}

TEST(SuffixIndex, SharedPrefixesSplitIntoOneNodeWithBothDocuments)
{
    suffix_index *index = index_of({{1, 2, 3}, {1, 2, 4}});
    // Both documents begin with 1 2 and then differ, so the edge ends after 2 and the node there
    // branches to 3 and 4.
    const suffix_index_node *shared = child_starting(index->root, 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(label_of(shared), (ids{1, 2}));
    EXPECT_EQ(documents_of(shared), (std::set<uint32_t>{0, 1}));
    ASSERT_EQ(shared->child_count, 2u);
    EXPECT_EQ(documents_of(child_starting(shared, 3)), (std::set<uint32_t>{0}));
    EXPECT_EQ(documents_of(child_starting(shared, 4)), (std::set<uint32_t>{1}));

    testing::internal::CaptureStdout();
    print_suffix_index(index);
    const std::string printed = testing::internal::GetCapturedStdout();
    // A line is indented by depth and shows the label, then the document numbers. The search text
    // stops at "[id=" so that the test does not depend on the value behind it.
    EXPECT_NE(printed.find("\t'1 2 ' 0 1 [id="), std::string::npos) << printed;
    EXPECT_NE(printed.find("\t\t'3 ' 0 [id="), std::string::npos) << printed;
    free_suffix_index(index);
}

TEST(SuffixIndex, DefaultScoringListsSharedPhrasesOfTwoToFourIds)
{
    suffix_index *index = index_of({{1, 2, 3}, {1, 2, 4}});
    // The first setting caps the ids in a label and the second is the least number of documents;
    // the label 1 2 with two documents meets both.
    set_fp_len_threshold_suffix_index(index, 4);
    set_dp_df_threshold_suffix_index(index, 2);
    dp_tab *nodes = init_dp_tab(4);
    dl2_tab *labels = init_dl2_tab(4);
    dl_tab *lengths = init_dl_tab(4);
    df_tab *scores = init_df_tab(4);
    // The node for 2 also has two documents and children, but a single id.
    ASSERT_EQ(get_frequent_patterns_suffix_index(nodes, labels, lengths, scores, nullptr, index, nullptr), 1u);
    EXPECT_EQ(get_at_dl_tab(lengths, 0), 2);
    EXPECT_EQ(get_at_dl2_tab(labels, 0, 0), 1);
    EXPECT_EQ(get_at_dl2_tab(labels, 0, 1), 2);
    // The score is 4 for this label of two ids, and also for the four-id label further down; both
    // are shared by two documents.
    EXPECT_EQ(*get_at_df_tab(scores, 0), 4.0f);
    EXPECT_EQ(get_at_dp_tab(nodes, 0), child_starting(index->root, 1));
    // A single id is too short to be a candidate and keeps the score 0.
    EXPECT_EQ(child_starting(index->root, 2)->score, 0.0f);
    // Listing again gives the same single candidate.
    EXPECT_EQ(get_frequent_patterns_suffix_index(nullptr, labels, lengths, scores, nullptr, index, nullptr), 1u);
    free_dp_tab(nodes);
    free_dl2_tab(labels);
    free_dl_tab(lengths);
    free_df_tab(scores);
    free_suffix_index(index);

    // Five shared ids are too long for a threshold of 4.
    suffix_index *longer = index_of({{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 7}});
    set_fp_len_threshold_suffix_index(longer, 4);
    set_dp_df_threshold_suffix_index(longer, 2);
    // A null callback selects the default scoring.
    compute_node_scores_suffix_index(longer, nullptr, nullptr);
    // The node reached by 1 has the label 1 2 3 4 5, five ids, while the one reached by 2 has 2 3
    // 4 5, exactly four. The limit is therefore inclusive.
    EXPECT_EQ(child_starting(longer->root, 1)->score, 0.0f);
    EXPECT_EQ(child_starting(longer->root, 2)->score, 4.0f);
    free_suffix_index(longer);
}

TEST(SuffixIndex, AnEdgeNotAboveItsStartHoldsOneId)
{
    suffix_index *index = init_suffix_index();
    suffix_index_node *parent = init_suffix_index_node(index, 1);
    suffix_index_node *leaf = init_suffix_index_node(index, 1);
    const int32_t ids_in[] = {7, 8, 9};
    // Start and end are both 1, yet the edge takes one id, ids_in[1], which is 8.
    ASSERT_EQ(build_edge_suffix_index_node(parent, leaf, ids_in, 1, 1), 1);
    EXPECT_EQ(edge(parent, 0), (ids{8}));
    // slot is the child's position in its parent's tables, as the lookup of label_lengths by slot
    // in the deep test also relies on.
    EXPECT_EQ(leaf->slot, 0u);
    // The parent was not linked under the index's root, so it is freed separately, before the
    // index.
    free_suffix_index_node(parent);
    free_suffix_index(index);
}

TEST(SuffixIndex, ScoringVisitsEveryNodeOfAWideRoot)
{
    // With 3,000 different ids no two suffixes share a start, so the root gets 3,000 leaves. The
    // second, equal document adds no nodes.
    ids wide(3000);
    for (uint32_t i = 0; i < wide.size(); i++)
        wide[i] = i;
    suffix_index *index = index_of({wide, wide});
    uint32_t visited = 0;
    // The callback replaces the default scoring and receives the pointer passed last, here the
    // counter.
    compute_node_scores_suffix_index(
        index, [](suffix_index_node *, suffix_index *, void *count) { ++*static_cast<uint32_t *>(count); }, &visited);
    // The 3,000 leaves plus the root itself, which is visited too.
    EXPECT_EQ(visited, 3001u);
    free_suffix_index(index);
}

// True when p occurs in doc as consecutive ids, which is what a path in the index stands for.
bool contains(const ids &doc, const ids &p)
{
    return std::search(doc.begin(), doc.end(), p.begin(), p.end()) != doc.end();
}

TEST(SuffixIndex, NodesCarryExactlyTheDocumentsContainingTheirLabels)
{
    std::mt19937 random(153);
    for (int round = 0; round < 150; round++) {
        // Two to four different ids in documents of at most 15 force shared prefixes, and so edge
        // splits, in most rounds.
        const uint32_t alphabet = 2 + round % 3;
        std::vector<ids> docs(1 + random() % 5);
        for (ids &d : docs) {
            d.resize(1 + random() % 15);
            for (uint32_t &e : d)
                e = random() % alphabet;
        }
        suffix_index *index = index_of(docs);
        // The walk uses its own stack and takes in nodes from the root down, checking links before
        // labels.
        std::vector<const suffix_index_node *> stack{index->root};
        while (!stack.empty()) {
            const suffix_index_node *node = stack.back();
            stack.pop_back();
            std::set<uint32_t> firsts;
            for (uint32_t k = 0; k < node->child_count; k++) {
                firsts.insert(edge(node, k)[0]);
                EXPECT_EQ(child(node, k)->parent, node);
                stack.push_back(child(node, k));
            }
            // A shortfall means that two siblings begin with the same id and should have shared an
            // edge; lookups by first id would then miss one.
            EXPECT_EQ(firsts.size(), node->child_count);
            // The root has an empty label, so there is nothing to search for in the documents.
            if (node == index->root)
                continue;
            const ids label = label_of(node);
            std::set<uint32_t> want;
            for (uint32_t d = 0; d < docs.size(); d++)
                if (contains(docs[d], label))
                    want.insert(d);
            ASSERT_EQ(documents_of(node), want) << "round " << round;
        }
        // Every substring of a document, and nothing else, is a path of the index.
        for (int probe = 0; probe < 30; probe++) {
            // Short probes over the same few ids give both hits and misses, so paths that should
            // be absent are tested as well.
            ids p(1 + random() % 4);
            for (uint32_t &e : p)
                e = random() % alphabet;
            bool in_some = false;
            for (const ids &d : docs)
                in_some = in_some || contains(d, p);
            const suffix_index_node *node = index->root;
            size_t at = 0;
            bool found = true;
            // Walks down from the root, consuming p edge by edge, until p is used up or a mismatch
            // clears found.
            while (found && at < p.size()) {
                uint32_t k = 0;
                while (k < node->child_count && edge(node, k)[0] != p[at])
                    k++;
                // No edge continues with the wanted id, so p is not a path of the index.
                if (k == node->child_count) {
                    found = false;
                    break;
                }
                const ids e = edge(node, k);
                // The probe may end inside an edge and still counts as found: 1 2 matches an edge
                // 1 2 3.
                for (size_t i = 0; i < e.size() && at < p.size(); i++, at++)
                    found = found && e[i] == p[at];
                node = child(node, k);
            }
            EXPECT_EQ(found, in_some);
        }
        free_suffix_index(index);
    }
}

}  // namespace

namespace {

// Folding documents in while allocations fail: each failure is reported, nothing leaks,
// and the run that completes gives the index an unhindered one does.
TEST(SuffixIndex, FoldingSurvivesEveryAllocationFailure)
{
    // Both documents begin with 1, so adding the second has to merge into existing nodes as well
    // as create new ones.
    const std::vector<ids> docs{{1, 2, 1}, {1, 3}};
    std::vector<suffix_tree *> trees;
    for (const ids &d : docs) {
        // The trees are built before the loop, so the failures hit only the creation of the index
        // and the folding.
        trees.push_back(init_suffix_tree(d.data(), uint32_t(d.size())));
        build_tree_suffix_tree(trees.back());
    }
    suffix_index *reference = index_of(docs);
    qv_test::ErrorRecorder errors;
    bool completed = false;
    qv_test::run_fault_loop(
        [&]() -> suffix_index * {
            suffix_index *index = init_suffix_index();
            // The null check covers a failed init: the loop is skipped and null is returned as for
            // the other failures.
            for (uint32_t d = 0; index != nullptr && d < trees.size(); d++)
                if (add_tree_suffix_index(index, trees[d], d) != 0) {
                    // An index whose add failed halfway must still be in a state that can be
                    // released.
                    free_suffix_index(index);
                    return nullptr;
                }
            return index;
        },
        [&](suffix_index *index) {
            // Reached with a finished index, which must not show traces of the earlier failed
            // attempts.
            EXPECT_EQ(index->next_id, reference->next_id);
            EXPECT_EQ(index->root->child_count, reference->root->child_count);
            free_suffix_index(index);
            completed = true;
        });
    // Without this the test would also pass if no run ever got to the comparisons.
    EXPECT_TRUE(completed);
    free_suffix_index(reference);
    for (suffix_tree *t : trees)
        free_suffix_tree(t);
}

}  // namespace

namespace {

// A document made of one long repeat has a tree as deep as the repeat: copying it in
// (a new first id at the root) and merging a second one must not exhaust the stack.
TEST(SuffixIndex, FoldsDocumentsAsDeepAsTheyAreLong)
{
    // Large enough that one call per level of depth would use a great deal of stack.
    const uint32_t n = 30000;
    ids repeat(n, 0);
    repeat.push_back(1);
    // The document 7 comes first so that the index is not empty when the repeat arrives. The
    // second repeat then meets a path that already exists along its full depth.
    suffix_index *index = index_of({{7}, repeat, repeat});
    // Follow the zeros down to the deepest branching node, the one for n - 1 of them.
    const suffix_index_node *node = index->root;
    uint32_t zeros = 0;
    // A run of zeros shorter than n can be followed by 0 or 1, so there is a branching node at
    // each length up to n - 1 and the walk goes down one zero at a time.
    while (zeros < n - 1) {
        const suffix_index_node *next = child_starting(node, 0);
        ASSERT_NE(next, nullptr) << zeros;
        zeros += uint32_t(get_at_dl_tab(node->label_lengths, next->slot));
        node = next;
    }
    EXPECT_EQ(zeros, n - 1);
    // After n - 1 zeros comes either the last zero or the 1, which gives two children.
    EXPECT_EQ(node->child_count, 2u);
    EXPECT_EQ(documents_of(node), (std::set<uint32_t>{1, 2}));
    dl_tab *label = init_dl_tab(1);
    // The table starts with room for 1 entry, and the full label of 29,999 ids must still come
    // back.
    EXPECT_EQ(get_label_suffix_index_node(label, node), n - 1);
    free_dl_tab(label);
    // Releasing the index has to cope with the same depth as building it.
    free_suffix_index(index);
}

}  // namespace
