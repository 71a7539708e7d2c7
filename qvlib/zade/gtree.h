// Three small pointer-linked trees with one node shape (payload, first child, next sibling,
// parent): gtree (named nodes addressed by escaped slash paths, listed as paths and dumped
// as an indented outline that reads back; the rule-authoring taxonomy), ltree (integer
// labels) and otree (owned byte blocks; the taggers' match alternatives). New children go
// in front of their siblings, so children list newest first. No locks; traversal state
// belongs to the caller.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

constexpr uint32_t GTREE_NAME_SIZE = 20;   // first capacity of a node's name

struct gtree {
    d_string *name;        // raw (unescaped) name
    gtree *first_child;
    gtree *next_sibling;
    gtree *parent;
};

struct ltree {
    int32_t label;
    ltree *first_child;
    ltree *next_sibling;
    ltree *parent;
};

struct otree {
    void *block;           // owned copy; its size only the caller knows
    otree *first_child;
    otree *next_sibling;
    otree *parent;
};

// gtree nodes. init_ gives null when memory ran out. add_ links node in front of parent's
// children (a null parent only clears node's parent) and gives node; a null node raises
// "pass in NULL pointer" (code 0) and gives null.
gtree *init_gtree();
gtree *add_gtree(gtree *parent, gtree *node);
// The parent's child named name, else a new one (a new root for a null parent).
gtree *add_by_name_gtree(gtree *parent, const char *name);
// Creates the missing nodes of path under *root (a new root when *root is null; otherwise
// the path's first component stands for the root). The path's last node, or null for a
// path with no component.
gtree *add_by_full_path_gtree(gtree **root, const char *path);
gtree *get_child_by_name_gtree(const gtree *node, const char *name);    // newest first; or null
// The node at a full path, which must begin with "/" and the root's escaped name followed
// by "/" or the end; null otherwise or when a component is missing.
gtree *get_by_full_path_gtree(gtree *root, const char *path);
// Post-order walk (children before parents): set *state to 1 before the first call.
gtree *depth_first_next_gtree(gtree *root, gtree *current, int *state);
gtree *next_by_name_gtree(gtree *root, gtree *current, const char *name, int *state);
// Deleting frees the subtree; the result is the root, or null once the root was freed.
gtree *delete_by_path_gtree(gtree *root, const char *parent_path, const char *name);
gtree *delete_by_name_gtree(gtree *root, const char *name);
void rename_by_path_gtree(gtree *root, const char *path, const char *new_name);
void rename_by_name_gtree(gtree *root, const char *name, const char *new_name);
void set_name_gtree(gtree *node, const char *name);
const char *name_gtree(const gtree *node);
gtree *first_child_gtree(const gtree *node);
gtree *next_sibling_gtree(const gtree *node);
gtree *parent_gtree(const gtree *node);
// Frees node's subtree and node, unlinking node from its parent; null passes.
void free_gtree(gtree *node);
void delete_gtree(gtree *node);

// Texts: each writes into out and gives its text (borrowed from out).
const char *full_path_gtree(d_string *out, const gtree *node);     // "/" + escaped names from the root
const char *escape_name_gtree(d_string *out, const char *name);    // "\" before every "/" and "\"
const char *print_gtree(d_string *out, const gtree *root);         // every full path + "\n", post-order
// Outline dump: d blanks "<name>\n" at depth d, the children one deeper, d blanks "</name>\n".
const char *to_xml_gtree(d_string *out, const gtree *root);
void to_xml_gtree_node(d_string *out, const gtree *node, uint32_t depth);   // appends
// Reads a dump back (children come back in the reverse order of the file): a new tree, or
// null when the file cannot be opened or holds no opening tag.
gtree *init_gtree_from_path_list(const char *file_name);
gtree *read_gtree_path_list(FILE *stream);   // the same from an open stream

// ltree: as gtree, with a label for a name.
ltree *init_ltree();
ltree *add_ltree(ltree *parent, ltree *node);
void set_ltree(ltree *node, int32_t label);
int32_t get_ltree(const ltree *node);
ltree *first_child_ltree(const ltree *node);
ltree *next_sibling_ltree(const ltree *node);
ltree *parent_ltree(const ltree *node);
void free_ltree(ltree *node);
const char *to_xml_ltree(d_string *out, const ltree *root);   // "<%d>\n" and "</%d>\n" tags
void to_xml_ltree_node(d_string *out, const ltree *node, uint32_t depth);

// otree: nodes owning a copied block.
otree *init_otree();
otree *add_otree(otree *parent, otree *node);
int set_otree(otree *node, const void *bytes, uint64_t size);   // old block freed, copy stored; 1, or 0
void *get_otree(const otree *node);
otree *first_child_otree(const otree *node);
otree *next_sibling_otree(const otree *node);
otree *parent_otree(const otree *node);
void free_otree(otree *node);   // node, descendants and blocks; the parent's list is not touched
