// dt_tree: a light tree of named nodes with dense ids (0 .. count - 1), each node owning
// its attribute/value record and children kept as rows of a two-dimensional integer
// table. Removing a node frees it and renumbers the last node into its id. The rule
// language's run time keeps its trees of matched rules in one. One thread builds and reads
// a tree.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_val;
struct d_string;
struct dl2_tab;
struct dl_tab;
struct dp_tab;
struct hash_string;

constexpr uint32_t DT_TREE_INDEX_SIZE = 14057;   // buckets asked for the path index

struct dt_tree {
    uint32_t count;          // reference count, 0 at creation
    int32_t owner;           // owner tag, 0 at creation
    uint32_t nb_nodes;       // valid ids are 0 .. nb_nodes - 1
    dp_tab *nodes;           // dt_tree_node * by id; null in an emptied slot
    hash_string *paths;      // path -> id
    dl2_tab *children;       // row = parent id, column = position, value = child id
    dl_tab *child_counts;    // by id
};

struct dt_tree_node {
    uint32_t count;          // reference count; linking raises it
    int32_t owner;           // owner tag
    uint32_t id;
    d_string *prefix;        // the parent's path when linked
    d_string *name;
    d_string *path;          // prefix + "/" + name; "Top" for the top node
    uint32_t parent_id;      // QV_NONE for the top node
    at_val *attributes;      // the node's own record
};

using dt_tree_display_fn = void (*)(FILE *stream, dt_tree_node *node);

// Tree life. init_ gives null when memory ran out.
dt_tree *init_dt_tree();
// No nodes: the tree's reference to each linked node is given back and the path index is
// emptied, so the tree can be built again.
void clear_dt_tree(dt_tree *tree);
// Owner first: at a count below 2 releases every node still held, the tables and the tree.
void rm_dt_tree(dt_tree *tree, int32_t owner);
uint32_t add_top_dt_tree(dt_tree *tree);   // node 0 "Top" (path "Top"); 0, or QV_NONE without memory

// Linking and unlinking.
// Links node (made with init_dt_tree_node) as the parent's last child: its new id, or
// QV_NONE when the parent id is not below the count or the path is taken.
uint32_t add_child_dt_tree(dt_tree *tree, uint32_t parent_id, const char *name, dt_tree_node *node);
// Removes child and its subtree, keeping ids dense: the last nodes are renumbered into the
// freed ids. 1, or 0 when the parent id is out of range or child is not among its children.
int remove_child_dt_tree(dt_tree *tree, uint32_t parent_id, uint32_t child_id);
// Releases the child at position and empties its id's slot (its path is forgotten); ids
// and the count stay. 1, or 0 when parent or position is out of range.
int new_remove_child_dt_tree(dt_tree *tree, uint32_t parent_id, uint32_t position);
// Moves the child at position of old_parent under new_parent; it keeps its id and its
// subtree's paths are refiled. The child's id, or QV_NONE when nothing moved: an id or
// position out of range, equal parents, a new parent inside the child's subtree, or the
// new path taken.
uint32_t mv_child_dt_tree(dt_tree *tree, uint32_t new_parent_id, uint32_t old_parent_id, uint32_t position);

// Lookups; null / 0 / QV_NONE when out of range. Texts borrowed.
dt_tree_node *get_node_dt_tree(uint32_t id, const dt_tree *tree);
uint32_t nb_children_dt_tree(uint32_t id, const dt_tree *tree);
uint32_t get_childid_dt_tree(uint32_t id, uint32_t position, const dt_tree *tree);
uint32_t get_parent_dt_tree(uint32_t id, const dt_tree *tree);
const char *get_node_name_dt_tree(uint32_t id, const dt_tree *tree);
const char *get_node_path_dt_tree(uint32_t id, const dt_tree *tree);
uint32_t path_to_id_dt_tree(const char *path, const dt_tree *tree);

// Display with the named tree's punctuation: "(" before a non-top node with children and
// ")" after its last child, "," before each child of a non-top node, "\n" at the end.
void display_dt_tree(FILE *stream, const dt_tree *tree, dt_tree_display_fn display);
void display_dt_tree_std(const dt_tree *tree, dt_tree_display_fn display);
void display_subtree_dt_tree(FILE *stream, uint32_t start_id, const dt_tree *tree, dt_tree_display_fn display);

// Nodes. init_ gives null when memory ran out; rm_ is owner first, frees at a count below 2.
dt_tree_node *init_dt_tree_node();
void rm_dt_tree_node(dt_tree_node *node, int32_t owner);
int set_name_dt_tree_node(dt_tree_node *node, const char *text);   // the name only; 1, or 0
int set_info_dt_tree_node(dt_tree_node *node, const char *name, const char *value);
int get_info_dt_tree_node(d_string *destination, const char *name, const dt_tree_node *node);  // 1, or 0 when absent
int remove_attribute_dt_tree_node(dt_tree_node *node, const char *name);
int cp_dt_tree_node(dt_tree_node *destination, const dt_tree_node *source);   // attributes replaced by a copy; 1, or 0
