// Tests of suffix_tree: the worked trees, the structure and occurrence counts checked
// against brute force on random sequences (explicit with a terminator, implicit without),
// breadth-first walks past 1,024 waiting nodes, the frequent-pattern listing and the trace.
#include "zade/suffix_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"

namespace {

using ids = std::vector<uint32_t>;

// The caller owns the returned tree and must free it with free_suffix_tree. The result of the
// build is dropped here, so the helper suits tests where memory does not run out; the allocation
// failure test calls both steps itself to see that result.
suffix_tree *built(const ids &s)
{
    suffix_tree *tree = init_suffix_tree(s.data(), static_cast<uint32_t>(s.size()));
    build_tree_suffix_tree(tree);
    return tree;
}

// k must be below child_count, and the node must have a children list: a leaf has a null one, so
// callers test for that first.
suffix_tree_node *child(const suffix_tree_node *node, uint32_t k)
{
    return static_cast<suffix_tree_node *>(get_at_dp_tab(node->children, k));
}

// "[start,end)" of every child edge, in list order.
std::vector<std::string> edges_of(const suffix_tree_node *node)
{
    std::vector<std::string> edges;
    // Entry k of starts, ends and children describes the same edge, so one index serves all three.
    for (uint32_t k = 0; k < node->child_count; k++)
        edges.push_back("[" + std::to_string(get_at_dl_tab(node->starts, k)) + "," +
                        std::to_string(get_at_dl_tab(node->ends, k)) + ")");
    return edges;
}

using strings = std::vector<std::string>;

TEST(SuffixTree, WorkedTrees)
{
    suffix_tree *one = built({7});
    EXPECT_EQ(edges_of(one->root), (strings{"[0,1)"}));
    EXPECT_EQ(one->leaf_count, 1u);
    free_suffix_tree(one);

    // 1 2 1 2: the suffixes 1 2 and 2 end inside the two leaf edges.
    suffix_tree *repeat = built({1, 2, 1, 2});
    // Both leaf edges run to the end of the sequence: [0,4) spells 1 2 1 2 and [1,4) spells 2 1 2.
    // The shorter suffixes are prefixes of these, so without a terminator they get no node.
    EXPECT_EQ(edges_of(repeat->root), (strings{"[0,4)", "[1,4)"}));
    EXPECT_EQ(child(repeat->root, 0)->children, nullptr);
    EXPECT_EQ(child(repeat->root, 1)->children, nullptr);
    free_suffix_tree(repeat);

    suffix_tree *split = built({1, 2, 1, 3});
    // Element 1 is followed once by 2 and once by 3, so its edge is cut after one element. The
    // other two root edges spell 2 1 3 and 3.
    EXPECT_EQ(edges_of(split->root), (strings{"[0,1)", "[1,4)", "[3,4)"}));
    const suffix_tree_node *inner = child(split->root, 0);
    EXPECT_EQ(edges_of(inner), (strings{"[1,4)", "[3,4)"}));
    EXPECT_EQ(inner->depth, 1u);
    // Dropping the first element of the path 1 leaves the empty path, which is the root.
    EXPECT_EQ(inner->suffix_link, split->root);
    EXPECT_LE(get_size_buff_dp_tab(inner->children), 4u);   // a compact list, not room for 1,024
    // Depth is the parent's depth plus the edge length: 1 + (4 - 1) = 4 here and 1 + (4 - 3) = 2
    // for the next child.
    EXPECT_EQ(child(inner, 0)->depth, 4u);
    EXPECT_EQ(child(inner, 1)->depth, 2u);
    free_suffix_tree(split);

    suffix_tree *empty = built({});
    EXPECT_EQ(empty->root->child_count, 0u);
    free_suffix_tree(empty);
}

// The path of a node, read from the sequence just before its edge.
ids label_of(const suffix_tree *tree, const suffix_tree_node *node)
{
    if (node->parent == nullptr)
        return {};
    // The parent's path stands directly before the edge in the sequence, so stepping back by the
    // parent's depth finds where the whole path begins. In 1 2 1 3, the leaf on edge [3,4) below
    // the node for 1 gives 3 - 1 = 2, and its depth of 2 then reads 1 3.
    const uint32_t from = uint32_t(get_at_dl_tab(node->parent->starts, node->slot)) - node->parent->depth;
    ids label;
    for (uint32_t e = 0; e < node->depth; e++)
        label.push_back(uint32_t(get_at_dl_tab(tree->sequence, from + e)));
    return label;
}

// Counts a leaf as itself and an inner node as the sum of its children. When each suffix has its
// own leaf, this is the number of times the node's path occurs in the sequence.
uint32_t leaves_below(const suffix_tree_node *node)
{
    if (node->children == nullptr)
        return 1;
    uint32_t total = 0;
    for (uint32_t k = 0; k < node->child_count; k++)
        total += leaves_below(child(node, k));
    return total;
}

// Follows p from the root: the node at or below its end, or null when p is not in the tree.
const suffix_tree_node *find_path(const suffix_tree *tree, const ids &p)
{
    const suffix_tree_node *node = tree->root;
    // The table holds signed values while patterns are unsigned, so the values are viewed as
    // unsigned to compare like with like.
    const uint32_t *s = reinterpret_cast<const uint32_t *>(tree->sequence->values);
    size_t at = 0;
    while (at < p.size()) {
        uint32_t k = 0;
        // A linear scan is enough: sibling edges begin with distinct elements, so at most one can
        // match and no backtracking is needed.
        while (k < node->child_count && s[get_at_dl_tab(node->starts, k)] != p[at])
            k++;
        if (k == node->child_count)
            return nullptr;
        // Stops at the end of the edge or of the pattern, whichever comes first. A mismatch inside
        // the edge means the pattern is absent, since no other edge starts with that element.
        for (uint32_t e = uint32_t(get_at_dl_tab(node->starts, k)); e < uint32_t(get_at_dl_tab(node->ends, k)) &&
                                                                     at < p.size();
             e++, at++)
            if (s[e] != p[at])
                return nullptr;
        // Moves down even if the pattern ended inside the edge, because every occurrence of it
        // continues to that child. In 1 2 1 3, the pattern 2 1 stops inside [1,4) and returns that
        // leaf: one occurrence.
        node = child(node, k);
    }
    // An empty pattern skips the loop and returns the root.
    return node;
}

// Shape rules every built tree keeps: inner nodes branch, child edges begin with distinct
// elements, depths add up, leaves are listed, suffix links drop the first element.
void check_shape(const suffix_tree *tree)
{
    std::vector<const suffix_tree_node *> stack{tree->root};
    uint32_t leaves = 0;
    while (!stack.empty()) {
        const suffix_tree_node *node = stack.back();
        stack.pop_back();
        if (node->children == nullptr) {
            leaves++;
            // A leaf edge reaches the end of the sequence, so its length comes from tree->length.
            // For 1 2 1 3, the leaf starting at 1 below depth 1 has depth 4 - 1 + 1 = 4.
            EXPECT_EQ(node->depth, tree->length - uint32_t(get_at_dl_tab(node->parent->starts, node->slot)) +
                                       node->parent->depth);
            continue;
        }
        // The root is exempt: it may have a single child, as for the sequence 7, and it has no
        // first element to drop.
        if (node != tree->root) {
            EXPECT_GE(node->child_count, 2u);
            // Has to be an ASSERT: label_of would dereference a null link on the lines below.
            ASSERT_NE(node->suffix_link, nullptr);
            const ids label = label_of(tree, node);
            EXPECT_EQ(label_of(tree, node->suffix_link), ids(label.begin() + 1, label.end()));
        }
        // A set drops duplicates, so its size equals child_count only if no two edges begin with
        // the same element.
        std::set<int32_t> first;
        for (uint32_t k = 0; k < node->child_count; k++) {
            const suffix_tree_node *c = child(node, k);
            EXPECT_EQ(c->parent, node);
            EXPECT_EQ(c->slot, k);
            first.insert(get_at_dl_tab(tree->sequence, uint32_t(get_at_dl_tab(node->starts, k))));
            // Leaves are left out here because the leaf branch checks their depth when they are
            // popped.
            if (c->children != nullptr) {
                EXPECT_EQ(c->depth, node->depth + uint32_t(get_at_dl_tab(node->ends, k) - get_at_dl_tab(node->starts, k)));
            }
            stack.push_back(c);
        }
        EXPECT_EQ(first.size(), node->child_count);
    }
    EXPECT_EQ(leaves, tree->leaf_count);
}

TEST(SuffixTree, ExplicitTreesCountEveryOccurrence)
{
    // A fixed seed gives the same sequences on each run, so a failing round can be repeated.
    std::mt19937 random(151);
    for (int round = 0; round < 300; round++) {
        // Alphabets of 1 to 4 elements force repeats; with size 1 the sequence is one long run of
        // zeros, where each suffix is a prefix of the longer ones until the terminator is added.
        const uint32_t alphabet = 1 + round % 4;
        ids s(1 + random() % 60);
        for (uint32_t &e : s)
            e = random() % alphabet;
        s.push_back(99);  // a terminator: every suffix gets its leaf
        suffix_tree *tree = built(s);
        check_shape(tree);
        EXPECT_EQ(tree->leaf_count, s.size());
        std::map<ids, uint32_t> counts;
        // Counts each substring of up to six elements once per starting position, so overlapping
        // occurrences count separately: 0 0 occurs twice in 0 0 0.
        for (size_t i = 0; i < s.size(); i++)
            for (size_t j = i + 1; j <= s.size() && j <= i + 6; j++)
                counts[ids(s.begin() + i, s.begin() + j)]++;
        for (const auto &[p, count] : counts) {
            const suffix_tree_node *node = find_path(tree, p);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(leaves_below(node), count);
        }
        // 7 is neither drawn, as values stay below 4, nor the terminator, so the lookup must miss
        // at the root.
        EXPECT_EQ(find_path(tree, {7}), nullptr);
        free_suffix_tree(tree);
    }
}

TEST(SuffixTree, ImplicitTreesHoldEverySubstringAndNoOther)
{
    std::mt19937 random(152);
    for (int round = 0; round < 300; round++) {
        const uint32_t alphabet = 1 + round % 3;
        ids s(1 + random() % 50);
        for (uint32_t &e : s)
            e = random() % alphabet;
        suffix_tree *tree = built(s);
        check_shape(tree);
        // Holds substrings of up to five elements, the same limit as the probes below. A longer
        // probe could be in the tree and yet missing from this set.
        std::set<ids> substrings;
        for (size_t i = 0; i < s.size(); i++)
            for (size_t j = i + 1; j <= s.size() && j <= i + 5; j++)
                substrings.insert(ids(s.begin() + i, s.begin() + j));
        // A suffix has a leaf exactly when it occurs once.
        uint32_t unique_suffixes = 0;
        for (size_t j = 0; j < s.size(); j++) {
            const ids suffix(s.begin() + j, s.end());
            uint32_t seen = 0;
            // The range includes the suffix's own position, so seen is at least 1, and exactly 1
            // means it occurs nowhere else. For 1 2 1 2, only the suffixes of length 4 and 3
            // qualify, which gives two leaves.
            for (size_t k = 0; k + suffix.size() <= s.size(); k++)
                seen += std::equal(suffix.begin(), suffix.end(), s.begin() + k);
            unique_suffixes += seen == 1;
        }
        EXPECT_EQ(tree->leaf_count, unique_suffixes);
        for (int probe = 0; probe < 40; probe++) {
            ids p(1 + random() % 5);
            for (uint32_t &e : p)
                e = random() % alphabet;
            // Checked both ways: probes are drawn at random, so absent patterns must miss just as
            // present ones must be found.
            EXPECT_EQ(find_path(tree, p) != nullptr, substrings.count(p) == 1);
        }
        free_suffix_tree(tree);
    }
}

// More than 1,024 nodes wait in the queue at once: every one is still visited.
TEST(SuffixTree, BreadthFirstWalkVisitsEveryNodeOfAWideRoot)
{
    // All elements differ, so each suffix leaves the root by its own edge and the root gets 3,000
    // leaf children.
    ids s(3000);
    for (uint32_t i = 0; i < s.size(); i++)
        s[i] = i;
    suffix_tree *tree = built(s);
    ASSERT_EQ(tree->root->child_count, 3000u);
    std::vector<uint32_t> visited;
    // The lambda captures nothing, so that it converts to a plain function pointer; the vector
    // reaches it through the void pointer.
    bfs_first_search_suffix_tree(
        tree, [](suffix_tree_node *node, void *out) { static_cast<std::vector<uint32_t> *>(out)->push_back(node->id); },
        &visited);
    // The 3,000 children plus the root, which comes first with id 0. The last child in list order
    // must also be the last one visited.
    ASSERT_EQ(visited.size(), 3001u);
    EXPECT_EQ(visited[0], 0u);
    EXPECT_EQ(visited[3000], child(tree->root, 2999)->id);
    // A null callback and a null tree have no result to check; the calls only have to return.
    bfs_first_search_suffix_tree(tree, nullptr, nullptr);
    bfs_first_search_suffix_tree(nullptr, [](suffix_tree_node *, void *) {}, nullptr);
    free_suffix_tree(tree);
}

TEST(SuffixTree, FrequentPatternsRankByLeaves)
{
    // 1 2 occurs four times, 1 2 3 twice; the terminator makes every suffix a leaf.
    const ids s{1, 2, 3, 1, 2, 4, 1, 2, 3, 1, 2, 5, 9};
    suffix_tree *tree = built(s);
    dl_tab *sequence = init_dl_tab(uint32_t(s.size()));
    lcpy_from_to_dl_tab(sequence, 0, uint32_t(s.size()), reinterpret_cast<const int32_t *>(s.data()));
    dl2_tab *patterns = init_dl2_tab(4);
    dl_tab *lengths = init_dl_tab(4), *counts = init_dl_tab(4);
    EXPECT_EQ(get_frequent_patterns_suffix_tree(patterns, lengths, counts, sequence, tree, 0.0f), 0u);
    // Candidates: 1 2 (4 leaves, 3 children) only; 2 alone is too short, 1 2 3 has 2 leaves.
    ASSERT_EQ(get_frequent_patterns_suffix_tree(patterns, lengths, counts, sequence, tree, 1.0f), 1u);
    EXPECT_EQ(get_at_dl_tab(lengths, 0), 2);
    EXPECT_EQ(get_at_dl2_tab(patterns, 0, 0), 1);
    EXPECT_EQ(get_at_dl2_tab(patterns, 0, 1), 2);
    // The reported count is 3, matching the distinct followers 3, 4 and 5 of the pattern 1 2, and
    // not its four occurrences.
    EXPECT_EQ(get_at_dl_tab(counts, 0), 3);
    free_dl2_tab(patterns);
    free_dl_tab(lengths);
    free_dl_tab(counts);
    free_dl_tab(sequence);
    free_suffix_tree(tree);
}

TEST(SuffixTree, TracePrintsEveryExtension)
{
    const ids s{1, 2, 1, 3};
    // Does not use built, because debug must be set after the tree exists and before it is built.
    suffix_tree *tree = init_suffix_tree(s.data(), 4);
    tree->debug = 1;
    testing::internal::CaptureStdout();
    build_tree_suffix_tree(tree);
    const std::string trace = testing::internal::GetCapturedStdout();
    // Looks for chosen fragments, so the rest of the trace may change without breaking the test.
    EXPECT_NE(trace.find("\ndebug for phase 0 ==="), std::string::npos);
    EXPECT_NE(trace.find("last_extension: 0\tj=1\ti=1\n"), std::string::npos);
    EXPECT_NE(trace.find("\t'1 ' [internal] "), std::string::npos);
    EXPECT_NE(trace.find("\t'3 ' [leaf] "), std::string::npos);
    EXPECT_NE(trace.find("(1 2 1 3 )\n"), std::string::npos);
    free_suffix_tree(tree);
}

}  // namespace

namespace {

// A tree whose building ran out of memory is reported and freed without a leak; the run
// that completes gives the same edges as an unhindered build.
TEST(SuffixTree, BuildingSurvivesEveryAllocationFailure)
{
    const ids s{1, 2, 1, 3, 1, 2, 4, 2, 1, 3, 5};
    // Built before the fault loop starts, so that it is a complete tree to compare with.
    suffix_tree *reference = built(s);
    qv_test::ErrorRecorder errors;
    bool completed = false;
    qv_test::run_fault_loop(
        [&]() -> suffix_tree * {
            suffix_tree *tree = init_suffix_tree(s.data(), uint32_t(s.size()));
            // A failed build still leaves a tree that the caller must free. Returning null
            // afterwards reports the failed attempt to the loop; a null from init_suffix_tree is
            // passed on unchanged.
            if (tree != nullptr && !build_tree_suffix_tree(tree)) {
                free_suffix_tree(tree);
                return nullptr;
            }
            return tree;
        },
        [&](suffix_tree *tree) {
            EXPECT_EQ(edges_of(tree->root), edges_of(reference->root));
            // Only the root's edges are compared above; equal next_id values add that both builds
            // handed out the same number of ids.
            EXPECT_EQ(tree->next_id, reference->next_id);
            free_suffix_tree(tree);
            completed = true;
        });
    // The checks sit in the success callback, so without this flag a loop in which no run
    // completed would pass unnoticed.
    EXPECT_TRUE(completed);
    free_suffix_tree(reference);
}

}  // namespace
