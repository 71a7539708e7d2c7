// suffix_tree: the suffix tree of one sequence of 32-bit ids, built online in linear time
// (Ukkonen: phases, extensions, suffix links, skip/count). The suffix index folds one tree
// per document into itself. Without a terminator the tree is implicit: a suffix that is a
// prefix of another ends inside an edge or at an inner node and has no leaf. Nodes and
// their child tables live in a region of the tree and are released with it. No locks.
#pragma once

#include <cstdint>

struct dl_tab;
struct dl2_tab;
struct dp_tab;
struct plmr;

struct suffix_tree_node {
    dp_tab *children;              // child nodes, null in a leaf; grows from a small list
    uint32_t child_count;
    dl_tab *starts;                // edge to child k is sequence[starts[k], ends[k])
    dl_tab *ends;
    suffix_tree_node *parent;      // null for the root
    uint32_t slot;                 // index in the parent's child list
    uint32_t depth;                // elements on the path from the root
    uint32_t leaf_total;           // leaves below; filled by the frequent-pattern listing
    suffix_tree_node *suffix_link; // the node for this path without its first element; inner nodes only
    uint32_t id;                   // creation number, the root 0
};

struct suffix_tree {
    suffix_tree_node *root;        // owns every node
    dl_tab *sequence;              // copy of the input, owned
    uint32_t length;               // elements
    uint32_t phase;                // element being added while building
    dp_tab *leaves;                // every leaf in creation order (not owning)
    uint32_t leaf_count;
    dp_tab *patterns;              // candidates of the last frequent-pattern listing (not owning)
    uint32_t pattern_count;
    uint32_t next_id;              // id of the next node made
    int32_t debug;                 // non-zero: building prints its trace on standard output
    plmr *region;                  // every node and child table, owned
};

// Life cycle. init_ copies the values; the tree has no edges until built. Null when memory ran out.
suffix_tree *init_suffix_tree(const uint32_t *values, uint32_t count);
// Builds once; 1, or 0 for a null tree or when memory ran out (the tree then holds the
// part built so far, still well formed).
int build_tree_suffix_tree(suffix_tree *tree);
void free_suffix_tree(suffix_tree *tree);         // with its region and so every node; null passes

// Walks. Every node, breadth first from the root, children in list order; the queue has no
// bound, so no subtree is skipped. Nothing for a null tree or visitor.
using suffix_tree_visit = void (*)(suffix_tree_node *node, void *argument);
void bfs_first_search_suffix_tree(suffix_tree *tree, suffix_tree_visit visit, void *argument);

// The inner nodes other than the root with at least 3 leaves below and paths of 2 to 5
// elements, most leaves first; the first floor(fraction x candidates) of them are listed:
// patterns row i their path (read from sequence, a table of the tree's elements), lengths[i]
// its length, counts[i] their child count. The number listed.
uint32_t get_frequent_patterns_suffix_tree(dl2_tab *patterns, dl_tab *lengths, dl_tab *counts, const dl_tab *sequence,
                                           suffix_tree *tree, float fraction);

// The phase header, then every node breadth first with its link and child edges, on standard output.
void debug_print_suffix_tree(suffix_tree *tree);

// Nodes, made inside the tree's region (so never freed one by one). init_ makes a node with
// the tree's next id; a leaf joins the leaf list and has no child tables. Null when memory ran out.
suffix_tree_node *init_suffix_tree_node(suffix_tree *tree, int leaf);
// Appends child under parent with the edge [start, end), making the parent's tables when it
// has none; sets the child's parent, slot and depth. 1, or 0 when memory ran out.
int build_edge_suffix_tree_node(suffix_tree_node *parent, suffix_tree_node *child, uint32_t start, uint32_t end);
