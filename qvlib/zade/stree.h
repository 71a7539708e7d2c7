// stree: a tree whose nodes are slash-separated paths (/science/physics/optics). Adding a
// path adds its missing ancestors first, so the tree is closed under parents; ids are dense
// in creation order. The question-answering results and the question router's data file
// keep their concept trees in one, written and read as little-endian integers. A tree is
// changed by one thread; a finished tree may be read by several.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct plmr;

constexpr uint32_t STREE_SIZE = 1000;           // index buckets asked, first table sizes, pool block
constexpr uint32_t STREE_NODE_CHILDREN = 100;   // first size of a node's child table

struct stree {
    plmr *pool;              // the nodes and their child tables
    hash_string *index;      // path -> id
    uint32_t count;          // ids are 0 .. count - 1
    dp_tab *nodes;           // stree_node * by id
    d_strings *paths;        // the path of each id
};

struct stree_node {
    uint64_t nb_children;    // in a 64-bit slot
    dl_tab *children;        // child ids in creation order
};

// Life cycle. init_ gives null when memory ran out.
stree *init_stree();
void clear_stree(stree *tree);
void rm_stree(stree *tree, int32_t owner);
stree_node *init_stree_node(plmr *pool);

// Building. Ids of paths, QV_NONE for an empty path or when memory ran out.
uint32_t add_path_stree(stree *tree, const char *path);                        // adds missing ancestors first
uint32_t add_child_stree(stree *tree, uint32_t parent_id, const char *name);   // parent path + "/" + name

// Access. Texts borrowed; ids out of range give null or 0.
int get_parent_path_stree(d_string *out, const stree *tree, const char *path);   // 1 when the parent is not empty
const char *get_path_stree(const stree *tree, uint32_t id);
const char *get_node_name_stree(const stree *tree, uint32_t id);   // after the last "/"; null without one
uint32_t get_nb_children_stree(const stree *tree, uint32_t id);
uint32_t get_at_child_stree(const stree *tree, uint32_t id, uint32_t position);   // 0 past the end

// Stream (little-endian):
//   hash_string stream      path -> id
//   d_strings record        path of each id
//   uint32  count
//   count × { uint32 child count, child count × uint32 child id }
// Writers give 1, or 0 on a write error. read_stree gives a new tree, or null after an
// error naming what was wrong: counts that disagree, a path not filed under its id, a child
// id out of range, not after its parent, or listed twice.
int write_stree(FILE *stream, const stree *tree);
stree *read_stree(FILE *stream);
int write_stree_node(FILE *stream, const stree_node *node);
// One node's part: null when the stream ends early or lists more than max_children.
stree_node *read_stree_node(FILE *stream, plmr *pool, uint32_t max_children);

// Display: each path and "\n", pre-order.
void display_stree(FILE *stream, const stree *tree);   // the subtree of node 0
void display_stree_std(const stree *tree);
void display_stree_node(FILE *stream, const stree *tree, uint32_t id);
