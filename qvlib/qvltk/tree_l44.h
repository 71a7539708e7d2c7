// tree_l44: the tree read off a bracketed automaton (an at_l44 whose paths are open letter,
// content, close letter, such as a parse DAG). With several parses the tree keeps the
// constituents every parse shares: a bracket pair is a node only when every path through
// the enclosing constituent passes through it. Nodes record the states where their content
// begins and ends, their label (the open letter) and their children; states record their
// word position. Queries over children and feature letters, subject and verb enumeration,
// the file form (type 99721) and the build engine.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l44;
struct dl_tab;
struct hash_long;
struct l_list;
struct lstack;
struct plmr;

constexpr int32_t TREE_L44_TYPE = 99721;           // file type (after the header 106)
constexpr int32_t TREE_L44_OBJECT_HEADER = 106;
constexpr uint32_t TREE_L44_ROOT_LABEL = 100000000; // the root's label, printed "__ROOT"
constexpr uint32_t TREE_L44_END = 100000001;        // ends letter and pair lists
// A word mark of this value counts every letter that is not a bracket letter.
constexpr uint32_t TREE_L44_EVERY_WORD = 100000000;

struct tree_l44 {
    int32_t first;            // 0 at creation; only stored and read
    at_l44 *automaton;        // the bracketed automaton, owned
    uint32_t nb_nodes;
    dl_tab *start;            // per node: the state after its open letter
    dl_tab *end;              // per node: the state its close letter leaves
    dl_tab *label;            // per node: its open letter (TREE_L44_ROOT_LABEL for node 0)
    dl_tab *nb_children;      // per node: the length of its child list
    l_list **children;        // per node: child numbers, most recently found first
    uint32_t children_capacity;
    plmr *pool;               // the child and region-start lists
    dl_tab *forward;          // per state: the forward count of the build (clipped to int32)
    dl_tab *backward;         // per state: the backward count of the build
    l_list **regions;         // per state: ascending starts of the regions directly holding it
    uint32_t regions_capacity;
    int32_t second;           // 100000000 at creation; only stored and read
    dl_tab *words;            // per state: the most word marks on a path from state 0
};

struct tree_l44_engine {
    plmr *pool;                 // twice the size
    lstack *stack;
    hash_long *open_to_close;
    hash_long *close_to_open;
    uint32_t size;
    struct tree_l44_work *work; // the per-state working arrays of one build
};

// Life cycle. Null passes the clear and free functions.
tree_l44 *init_tree_l44(uint32_t size);
void clear_tree_l44(tree_l44 *t);   // first 0, no automaton, no node, lists dropped
void free_tree_l44(tree_l44 *t);

tree_l44_engine *init_bld_engine_tree_l44(uint32_t size);
void new_ana_tree_engine_l44(tree_l44_engine *e);   // pool and stack cleared
void clear_bld_engine_tree_l44(tree_l44_engine *e); // also both pair tables
void free_bld_engine_tree_l44(tree_l44_engine *e);
// Both pair tables emptied, then filled from the count parallel letters.
void update_with_par_bld_engine_tree_l44(tree_l44_engine *e, uint32_t count, const uint32_t *opens,
                                         const uint32_t *closes);

// Builds the tree of a (taken over: freed with the tree) into t (a new one when null) with
// e (a new one, freed afterwards, when null). pairs (open, close, open, close, ...
// TREE_L44_END) fill the engine's tables when its open-to-close table is empty. The word
// positions count word_mark (TREE_L44_EVERY_WORD: every non-bracket letter). An automaton
// with a cycle raises "The bracketed automaton has a cycle" and gives the root alone.
tree_l44 *ubuild_tree_l44(tree_l44 *t, at_l44 *a, const uint32_t *pairs, uint32_t word_mark, tree_l44_engine *e);
// 1 when every path closes what it opens before a final state; else the warning
// "Inconsistant automaton" and 0. pairs as for ubuild_tree_l44.
int check_parenth_at_l44(const at_l44 *a, const uint32_t *pairs, tree_l44_engine *e);

// Queries. A node number not below the node count warns "The node index %d is larger than
// the number of nodes %d" (code 1) and gives 0, or TREE_L44_ROOT_LABEL where noted.
uint32_t nb_uchild(uint32_t node, const tree_l44 *t);
// The positions in the node's child list holding child, written from index 0; their number.
uint32_t has_uchild(dl_tab *positions, uint32_t node, uint32_t child, const tree_l44 *t);
// The child at that position; past the end the error "The node doesn't have this number of
// children" and 0.
uint32_t get_uchild(uint32_t node, uint32_t position, const tree_l44 *t);
uint32_t label_of_ind(uint32_t node, const tree_l44 *t);   // TREE_L44_ROOT_LABEL on a bad node
// Appends to found the letters of features (TREE_L44_END-ended) carried by the single
// transition of a state directly inside the node; their number (TREE_L44_ROOT_LABEL on a
// bad node).
uint32_t has_ufeature(dl_tab *found, const tree_l44 *t, uint32_t node, const uint32_t *features);

// Output. text holds NUL-ended words at the offsets of word_offsets (one per word position).
void display_tree_l44(FILE *file, const tree_l44 *t, int mode);
void display_tree_l44_std(const tree_l44 *t, int mode);
void enum_uchild_tree_l44(FILE *file, const tree_l44 *t, const char *text, const dl_tab *word_offsets);
void enum_subverb_tree_l44(FILE *file, const tree_l44 *t, const char *text, const dl_tab *word_offsets,
                           uint32_t clause, uint32_t subject, uint32_t verb);
// Only pairs that agree: the subject holds a feature letter that is the first of some pair
// of features (TREE_L44_END-ended), the verb one that is the second of some pair.
void enum_subverb_agree_tree_l44(FILE *file, const tree_l44 *t, const char *text, const dl_tab *word_offsets,
                                 const uint32_t *features, uint32_t clause, uint32_t subject, uint32_t verb);
// The agreeing pairs as four word positions each (subject start, end, verb start, end)
// into positions from index 0; the number of pairs.
uint32_t enumpos_subverb_agree_tree_l44(dl_tab *positions, const tree_l44 *t, const uint32_t *features,
                                        uint32_t clause, uint32_t subject, uint32_t verb);

// Files. Layout (little-endian int32 words): 106, 99721; the automaton (write_at_l44);
// first; the node count; the start, end, label and child-count tables (write_dl_tab); the
// child-list capacity; per node its child list (write_l_list); the forward and backward
// tables; the region-start table's size and per state its list; second; the word table.
// write_: 1, or 0 on a write error. read_: a new tree, or null after "The file is of
// incorrect type.", a truncation or a corruption error.
int write_tree_l44(FILE *file, const tree_l44 *t);
tree_l44 *read_tree_l44(FILE *file);
