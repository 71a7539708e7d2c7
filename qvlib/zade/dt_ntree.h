// dt_ntree: the general ordered tree of named nodes behind parse trees, the XML document
// model, rule trees and the file-system service's directory tree. Nodes have stable ids, a
// name, an optional slash-separated path (Top/news/sports) indexed exactly and in lower
// case, a type word, ordered children and attributes in one store shared by the tree.
// Nodes are deactivated rather than freed; all their memory goes at once with the tree's
// region. A tree is used by one thread at a time: even its walks share scratch stacks.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_val_set;
struct d_string;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct lstack;
struct plmr;

constexpr uint32_t DT_NTREE_INDEX_SIZE = 47431;   // buckets asked for each path index
constexpr uint32_t DT_NTREE_TABLE_SIZE = 100;     // first size of the tree's tables and a node's strings

struct dt_ntree {
    uint32_t count;              // reference count, 0 at creation
    int32_t owner;               // owner tag, 0 at creation
    uint32_t active_count;       // active nodes
    dp_tab *nodes;               // dt_ntree_node * by id, not owned
    d_string *active;            // byte per id: 1 = active
    at_val_set *attributes;      // shared by every node; one reference held
    uint32_t next_id;            // ids below it are valid; never reused until cleared
    int use_node_paths;          // 1: prefixes, paths and both indexes are kept
    hash_string *paths;          // path -> id
    hash_string *ci_paths;       // lower-cased path -> id
    int use_node_names;          // 1: a child whose path exists is refused
    uint32_t ignore_id_mappings; // 1: index/id mappings are never computed
    uint32_t mappings_valid;     // cleared by every structural change
    lstack *walk_ids;            // scratch of the subtree walks
    lstack *walk_positions;
    plmr *node_pool;             // every node, its strings and child table
    dl_tab *index_to_id;         // active nodes numbered in id order
    dl_tab *id_to_index;
};

struct dt_ntree_node {
    uint32_t parent_id;          // QV_NONE for the top node; 0 in a blank node
    uint32_t id;
    uint32_t type;               // free for the caller
    uint32_t position;           // free for the caller (the XML reader: a text's byte offset)
    d_string *prefix;            // the parent's path when linked
    d_string *name;
    d_string *path;              // prefix + "/" + name
    at_val_set *attributes;      // the tree's store; this node's entries are keyed by its id
    uint32_t nb_children;
    dp_tab *children;            // dt_ntree_node *, in order
};

using dt_ntree_display_fn = void (*)(FILE *stream, dt_ntree_node *node);

// Tree life and settings. init_ gives null when memory ran out.
dt_ntree *init_dt_ntree();
void add_top_dt_ntree(dt_ntree *tree);          // clears, then node 0 "Top"
void clear_dt_ntree(dt_ntree *tree);
void rm_dt_ntree(dt_ntree *tree, int32_t owner);  // owner first; frees at a count below 2
void set_use_node_paths_dt_ntree(dt_ntree *tree, int value);
int get_use_node_paths_dt_ntree(const dt_ntree *tree);
void set_use_node_names_dt_ntree(dt_ntree *tree, int value);
int get_use_node_names_dt_ntree(const dt_ntree *tree);
void set_ignore_id_mappings_dt_ntree(dt_ntree *tree, uint32_t value);
uint32_t get_ignore_id_mappings_dt_ntree(const dt_ntree *tree);

// Creating and linking. Ids are QV_NONE on failure.
dt_ntree_node *get_blank_node_dt_ntree(dt_ntree *tree);   // new inactive unlinked node; null without memory
// Links node (a new active node when null) as the parent's last child. QV_NONE when the
// parent does not exist or, with name checking on, the path is taken (the node is then
// deactivated). The _ci form tests the path in lower case.
uint32_t add_child_dt_ntree(dt_ntree *tree, uint32_t parent_id, const char *name, dt_ntree_node *node);
uint32_t add_child_ci_dt_ntree(dt_ntree *tree, uint32_t parent_id, const char *name, dt_ntree_node *node);
uint32_t add_child_dt_ntree_internal(dt_ntree *tree, uint32_t parent_id, const char *name, dt_ntree_node *node,
                                     int case_insensitive);
int add_child_dt_ntree_node(dt_ntree_node *node, dt_ntree_node *child);   // only appends; 1, or 0 without memory
// Moves child with its subtree from old_parent (QV_NONE: never linked) to new_parent,
// rewriting its subtree's paths; the child keeps its id. Gives the child's id, or QV_NONE
// when nothing moved: an id with no node, old_parent not the child's parent (QV_NONE for
// a child that is linked), new_parent
// inside the child's own subtree, or the new path taken while name checking is on.
uint32_t mv_child_dt_ntree(dt_ntree *tree, uint32_t new_parent_id, uint32_t old_parent_id, uint32_t child_id);
// Takes child off the parent's list and deactivates its subtree; 1, or 0 when not a child.
int remove_child_dt_ntree(dt_ntree *tree, uint32_t parent_id, uint32_t child_id);
// Copies the source subtree (names and named string attributes) under new_parent; the
// copy's id, or QV_NONE. A subtree copied into itself is copied as it was before the call.
uint32_t copy_subtree_dt_ntree(dt_ntree *tree, uint32_t new_parent_id, uint32_t source_id);
// Concept copies: each copy's name is filed in name_map with its id. The first form renames
// the sources to "Copy of <name>" (every child always, the source when rename is set); the
// second leaves sources alone and names the copies "Copy of ", "Copy of (2) ", ... + name,
// the first free one in name_map (the top copy takes name when rename is 0).
uint32_t copy_vx240_concept_subtree_dt_ntree(dt_ntree *tree, uint32_t new_parent_id, uint32_t source_id,
                                             hash_string *name_map, int rename);
uint32_t copy_vx240_concept_subtree_dt_ntree_v2(dt_ntree *tree, uint32_t new_parent_id, uint32_t source_id,
                                                hash_string *name_map, int rename, const char *name);
// 1, or 0 after printing "Node Not Found: ID=%d\n" on standard output.
int rename_node_dt_ntree(uint32_t node_id, const char *new_name, dt_ntree *tree);
void reverse_children_dt_ntree_node(dt_ntree *tree, uint32_t node_id);
void copy_info_dt_ntree_node(dt_ntree_node *destination, const dt_ntree_node *source);

// Lookups: borrowed nodes and texts, null / 0 / QV_NONE for ids with no node.
dt_ntree_node *get_node_dt_ntree(uint32_t id, const dt_ntree *tree);
dt_ntree_node *get_top_dt_ntree(const dt_ntree *tree);
uint32_t path_to_id_dt_ntree(const char *path, const dt_ntree *tree);
dt_ntree_node *get_node_from_path_dt_ntree(const char *path, const dt_ntree *tree);
uint32_t ci_path_to_id_dt_ntree(const char *path, const dt_ntree *tree);
dt_ntree_node *get_node_from_ci_path_dt_ntree(const char *path, const dt_ntree *tree);
uint32_t get_childid_from_childname_dt_ntree(uint32_t parent_id, const char *name, const dt_ntree *tree);
dt_ntree_node *get_child_from_childname_dt_ntree(uint32_t parent_id, const char *name, const dt_ntree *tree);
uint32_t get_childid_dt_ntree(uint32_t node_id, uint32_t position, const dt_ntree *tree);
dt_ntree_node *get_child_node_dt_ntree(uint32_t node_id, uint32_t position, const dt_ntree *tree);
uint32_t nb_children_dt_ntree(uint32_t node_id, const dt_ntree *tree);
uint32_t get_parent_dt_ntree(uint32_t node_id, const dt_ntree *tree);
const char *get_node_name_dt_ntree(uint32_t node_id, const dt_ntree *tree);
const char *get_node_path_dt_ntree(uint32_t node_id, const dt_ntree *tree);
uint32_t nb_nodes_dt_ntree(const dt_ntree *tree);                   // active nodes
int is_active_node_dt_ntree(const dt_ntree *tree, uint32_t id);
// Active nodes numbered 0, 1, ... in id order (recomputed first when stale).
void recalculate_index_id_mappings_dt_ntree(dt_ntree *tree);
uint32_t node_index_to_id_dt_ntree(uint32_t index, dt_ntree *tree);
uint32_t node_id_to_index_dt_ntree(uint32_t id, dt_ntree *tree);

// Activation: counts change only when the state does. Deactivating a subtree also takes its
// paths out of the indexes; activating one does not put them back.
void activate_node_dt_ntree(dt_ntree *tree, dt_ntree_node *node);
void deactivate_node_dt_ntree(dt_ntree *tree, dt_ntree_node *node);
void activate_node_id_dt_ntree(dt_ntree *tree, uint32_t id);
void deactivate_node_id_dt_ntree(dt_ntree *tree, uint32_t id);
void activate_subtree_dt_ntree(dt_ntree *tree, dt_ntree_node *node);
void deactivate_subtree_dt_ntree(dt_ntree *tree, dt_ntree_node *node);

// Node accessors; texts borrowed.
uint32_t get_id_dt_ntree_node(const dt_ntree_node *node);
uint32_t get_parent_id_dt_ntree_node(const dt_ntree_node *node);
uint32_t get_nb_children_dt_ntree_node(const dt_ntree_node *node);
const char *get_prefix_dt_ntree_node(const dt_ntree_node *node);
const char *get_name_dt_ntree_node(const dt_ntree_node *node);
const char *get_path_dt_ntree_node(const dt_ntree_node *node);
int set_type_dt_ntree_node(dt_ntree_node *node, uint32_t type);   // 1
uint32_t get_type_dt_ntree_node(const dt_ntree_node *node);
void set_position_dt_ntree_node(dt_ntree_node *node, uint32_t position);
uint32_t get_position_dt_ntree_node(const dt_ntree_node *node);   // 0 until set
dt_ntree_node *get_parent_dt_ntree_node(const dt_ntree *tree, const dt_ntree_node *node);  // null for none

// Attributes, filed in the tree's store under the node.
int set_info_dt_ntree_node(dt_ntree_node *node, const char *name, const char *value);       // 1, or 0
int get_info_dt_ntree_node(d_string *destination, const char *name, const dt_ntree_node *node);  // 1, or 0 when absent
int remove_attribute_dt_ntree_node(dt_ntree_node *node, const char *name);                  // 1, or 0 when absent
uint32_t get_nb_attributes_dt_ntree_node(const dt_ntree_node *node);
int get_attribute_dt_ntree_node(d_string *destination, const dt_ntree_node *node, uint32_t position);
int set_num_info_dt_ntree_node(dt_ntree_node *node, uint32_t number, int32_t value);
uint32_t get_num_info_dt_ntree_node(uint32_t number, const dt_ntree_node *node);            // or QV_NONE
int set_num_string_info_dt_ntree_node(dt_ntree_node *node, uint32_t number, const char *text);
int get_num_string_info_dt_ntree_node(d_string *destination, uint32_t number, const dt_ntree_node *node);

// Display from node 0: "(" before a non-top node with children and ")" after its last
// child, "," before each child of a non-top node, "\n" at the end. Null display: the default.
void display_dt_ntree(FILE *stream, dt_ntree *tree, dt_ntree_display_fn display);
void display_dt_ntree_std(dt_ntree *tree, dt_ntree_display_fn display);
void default_display_dt_ntree_node(FILE *stream, dt_ntree_node *node);

// Calls f(child, name) for each child of node in order, skipping missing ones.
template <class F>
void for_each_child_dt_ntree(dt_ntree_node *node, dt_ntree *tree, F f)
{
    const uint32_t id = get_id_dt_ntree_node(node);
    const uint32_t n = nb_children_dt_ntree(id, tree);
    for (uint32_t i = 0; i < n; i++) {
        dt_ntree_node *child = get_child_node_dt_ntree(id, i, tree);
        if (child != nullptr)
            f(child, get_name_dt_ntree_node(child));
    }
}
