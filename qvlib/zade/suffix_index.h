// suffix_index: a generalised suffix tree over many documents, made by folding each
// document's suffix tree into one compact tree whose nodes carry the set of documents
// containing their label, and a scoring pass that ranks frequent patterns (phrases shared
// by several documents). The suffix-tree document clusterer relies on it. No locks.
#pragma once

#include <cstdint>

struct d_bits;
struct df_tab;
struct dl_tab;
struct dl2_tab;
struct dp_tab;
struct suffix_tree;
struct suffix_tree_node;

struct suffix_index_node {
    dp_tab *children;         // child nodes, null until the node gets one
    uint32_t child_count;
    dl2_tab *labels;          // row k: the ids on the edge to child k
    dl_tab *label_lengths;    // entry k: ids on the edge to child k
    suffix_index_node *parent;// null for the root
    uint32_t slot;            // index in the parent's child list
    uint32_t id;              // from the index's counter
    d_bits *documents;        // numbers of the documents containing the label
    float score;              // set by the scoring pass
};

struct suffix_index {
    suffix_index_node *root;  // null until the first tree is added; owns every node
    uint32_t next_id;         // id of the next node made
    dp_tab *candidates;       // nodes chosen by the last scoring pass (not owning)
    uint32_t candidate_count;
    int32_t fp_len_threshold; // longest pattern (ids) the default scoring accepts
    int32_t dp_df_threshold;  // fewest documents the default scoring accepts
};

// A rank function sets node->score and appends the nodes it selects to index->candidates.
using suffix_index_rank = void (*)(suffix_index_node *node, suffix_index *index, void *user_data);

// Life cycle. init_ gives null only when memory ran out.
suffix_index *init_suffix_index();
void free_suffix_index(suffix_index *index);   // every node too; null passes
void set_fp_len_threshold_suffix_index(suffix_index *index, int32_t n);
void set_dp_df_threshold_suffix_index(suffix_index *index, int32_t n);

// Folds a built tree in as the given document; the tree stays the caller's. 0, or -1 for
// a null index or tree or when memory ran out (the index then holds part of the document).
int add_tree_suffix_index(suffix_index *index, suffix_tree *tree, uint32_t document);

// Scoring. Runs rank (compute_internal_node_rank_func when null) on every node breadth
// first, after emptying the candidate list.
void compute_node_scores_suffix_index(suffix_index *index, suffix_index_rank rank, void *user_data);
// Every node from root breadth first, children in list order; the queue has no bound, so
// no subtree is skipped. Nothing for a null root or function.
void bfs_first_search_suffix_index_node(suffix_index_node *root, suffix_index_rank visit, suffix_index *index,
                                        void *user_data);
// Default: D documents and L ids; score D + children when D >= dp_df_threshold and
// 1 < L <= fp_len_threshold (and the node is listed), else 0; the root and leaves score 0.
void compute_internal_node_rank_func(suffix_index_node *node, suffix_index *index, void *user_data);
// Scores, then lists the candidates by score, highest first: nodes (may be null), labels
// (row i), lengths and scores at i. The number of candidates.
uint32_t get_frequent_patterns_suffix_index(dp_tab *nodes, dl2_tab *labels, dl_tab *lengths, df_tab *scores,
                                            suffix_index_rank rank, suffix_index *index, void *user_data);

// Node contents.
uint32_t get_label_suffix_index_node(dl_tab *out, const suffix_index_node *node);      // label from 0; its length
uint32_t get_doc_hits_suffix_index_node(dl_tab *out, const suffix_index_node *node);   // documents ascending; their number

// Printing on standard output: each child edge indented by depth + 1 tabs with its ids,
// its documents and its id, then its subtree.
void print_suffix_index(const suffix_index *index);
void dfs_print_suffix_index_node(const suffix_index_node *node, uint32_t depth);

// Nodes. init_ makes an empty node with the next id (a non-leaf gets its child tables);
// null when memory ran out.
suffix_index_node *init_suffix_index_node(suffix_index *index, int leaf);
void free_suffix_index_node(suffix_index_node *node);   // with its subtree; null passes
// Appends child under the label ids[start..end) (the one id at start when end <= start).
// 1, or 0 when memory ran out.
int build_edge_suffix_index_node(suffix_index_node *parent, suffix_index_node *child, const int32_t *ids,
                                 uint32_t start, uint32_t end);
// The tree node's subtree as new index nodes holding only the document; null when memory ran out.
suffix_index_node *transform_to_suffix_index_node(suffix_index *index, const suffix_tree_node *node,
                                                  const int32_t *ids, uint32_t document);
// Merges the subtree q into p (q is left as it was); p, or null when memory ran out.
suffix_index_node *merge_nodes_suffix_index_node(suffix_index *index, suffix_index_node *p,
                                                 const suffix_index_node *q);
// A copy with its own labels, lengths and documents; deep copies the children too, else
// shares them. Null when memory ran out.
suffix_index_node *copy_suffix_index_node(suffix_index *index, const suffix_index_node *node, int deep);
void assign_parent_pointer_suffix_index_node(suffix_index_node *node);   // parent and slot of every node below
