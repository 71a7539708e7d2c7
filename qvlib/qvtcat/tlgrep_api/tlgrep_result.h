// tlgrep_result: the matches of one linguistic grep call (texts, word and character spans,
// analyses, full analyses and parse trees) and their printers. A result belongs to one thread
// at a time and is reused from call to call: each call clears it, tables keep their capacity
// and trees are made on first use per match index and reused afterwards.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct dp_tab;
struct long_info_heap;
struct tlgrep_context;
struct tlgrep_data;
struct tlgrep_engine;
struct tx_result;

// Parse tree of one match. Node 0 is the bracket node "ROOT".
struct tlgrep_tree {
    int32_t ref_count;
    int32_t owner;
    int32_t nb_nodes;
    d_string *leaf_flags;   // per node: 1 a word, 0 a bracket node
    dl_tab *name_offsets;   // per node: offset of its name in names
    d_string *names;        // NUL-ended node names
    dl_tab *nb_children;    // per node
    dl_tab *first_child;    // per node: index in children of its first child
    dl_tab *children;       // the children of every node, node after node
};

struct tlgrep_tree_set {
    int32_t ref_count;
    int32_t owner;
    int32_t nb_trees;
    dp_tab *trees;          // of tlgrep_tree, owned
};

struct tlgrep_result {
    int32_t ref_count;
    int32_t owner;
    int32_t nb_matches;                // of the last call
    int32_t strings_size;              // bytes used in strings
    dl_tab *string_offsets;            // per match: its text in strings
    d_string *strings;                 // matched texts, NUL-ended
    dl_tab *analysis_offsets;          // per match
    d_string *analyses;                // NUL-ended
    dl_tab *full_analysis_offsets;     // per match
    d_string *full_analyses;           // NUL-ended
    dl_tab *word_spans;                // per match: first word, the word after its last
    dl_tab *char_spans;                // per match: first byte, last byte
    tlgrep_tree_set *trees;            // per match: its parse tree
    struct tx_result *tx_result;       // result of delegated matching
    long_info_heap *order_heap;        // made on first need: orders delegated matches
    dl_tab *tx_indexes;                // per match: its index in tx_result
};

// ---------------------------------------------------------------- results
tlgrep_result *init_tlgrep_result();   // null without memory
// Nothing unless owner matches; below two uses frees every table, the trees, tx_result and
// the heap (each released with its own owner tag), then the record; else drops one.
void rm_tlgrep_result(tlgrep_result *result, int32_t owner);
void clear_tlgrep_result(tlgrep_result *result);   // no match; tx_result cleared
// Getters by match index (checked: 0, or QV_NONE for a span, past nb_matches).
int32_t get_nb_matches_tlgrep_result(const tlgrep_result *result);
int32_t get_word_start_tlgrep_result(uint32_t index, const tlgrep_result *result);
int32_t get_word_end_tlgrep_result(uint32_t index, const tlgrep_result *result);
int32_t get_char_start_tlgrep_result(uint32_t index, const tlgrep_result *result);
int32_t get_char_end_tlgrep_result(uint32_t index, const tlgrep_result *result);
// Copy the match's text, analysis or full analysis into out: 1, or 0 for an index past the
// matches, an entry the call did not record, or when out could not grow.
int get_match_string_tlgrep_result(d_string *out, uint32_t index, const tlgrep_result *result);
int get_string_analysis_tlgrep_result(d_string *out, uint32_t index, const tlgrep_result *result);
int get_string_fullanalysis_tlgrep_result(d_string *out, uint32_t index, const tlgrep_result *result);
// For wrapped tx_data the first character of the match's first pattern name; 'X' otherwise
// and for a match without pattern.
char get_match_chartype_tlgrep_result(const tlgrep_result *result, const tlgrep_data *data, uint32_t index);
// With show_result_nb "RESULT: %d matches.\n"; then a line per match: with show_range
// "[%d(%d)-%d(%d)] ", with show_string "%c/%s/ " (wrapped data) or "/%s/ ", with
// show_analysis "ANALYSIS={%s}, ", with show_full_analysis "FULL_ANALYSIS={%s}", then "\n".
void display_tlgrep_result(FILE *out, const tlgrep_result *result, const tlgrep_context *context,
                           const tlgrep_data *data, tlgrep_engine *engine);
// The delegated result as this result: count, texts and offsets, ordered by first word
// (ties in heap order), with the spans of the text-analysis matches.
void tx_result_to_tlgrep_result(tlgrep_result *result, const tx_result *tx);

// ---------------------------------------------------------------- trees
tlgrep_tree_set *init_tlgrep_tree_set();
void rm_tlgrep_tree_set(tlgrep_tree_set *set, int32_t owner);
// The tree at index, made when absent (nb_trees rises to index + 1); null without memory.
tlgrep_tree *get_tree_tlgrep_tree_set(tlgrep_tree_set *set, uint32_t index);
tlgrep_tree *init_tlgrep_tree();   // one node: "ROOT"
void rm_tlgrep_tree(tlgrep_tree *tree, int32_t owner);
// Empties the tree to its ROOT node, which has no children.
int reset_tlgrep_tree(tlgrep_tree *tree);
// Appends a node named name (leaf 1: a word) as the next child of parent (QV_NONE: none);
// its index, or QV_NONE without memory. Children are laid out when the tree is finished.
uint32_t add_node_tlgrep_tree(tlgrep_tree *tree, const char *name, uint64_t length, int leaf);
// "TREE: %d nodes.\n", then per node "node %d [%s] %d children: ", " %d" per child and "\n".
void display_tlgrep_tree(FILE *out, const tlgrep_tree *tree);
// The same on the user-output stream of the diagnostic sink (qv_diag_stream(QV_DIAG_OUTPUT)):
// the library never writes to the standard streams itself.
void display_tlgrep_tree_std(const tlgrep_tree *tree);
// The node's children copied into out from 0; their number, 0 when the tree or node is absent.
uint32_t children_for_node_tlgrep_result(dl_tab *out, uint32_t index, uint32_t node, const tlgrep_result *result);
// 1 with the node's leaf flag and name (the two other outs 0), or 0 when the tree or node is
// absent.
int get_node_attributes_tlgrep_result(int32_t *leaf, int32_t *unused1, int32_t *unused2, d_string *name,
                                      uint32_t index, uint32_t node, const tlgrep_result *result);
