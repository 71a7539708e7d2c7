// lll and llp: classic doubly linked lists of 32-bit integers and of pointers. Nodes taken
// out of a list are kept on its recycling table and reused by later insertions into the
// same list, so a list that shrinks and grows again does not go back to the allocator.
// llp never owns what its pointers point to. No locks.
#pragma once

#include <cstdint>

struct dp_tab;
struct lll;
struct llp;

constexpr uint32_t LINKED_LIST_RECYCLED = 32;   // first capacity of the recycling table

struct lll_node {
    int32_t value;
    lll *list;            // the owning list
    lll_node *previous;   // toward the first node; null at the first
    lll_node *next;       // toward the last node; null at the last
};

struct lll {
    int32_t nb_nodes;     // nodes in the list
    lll_node *first;
    lll_node *last;
    int32_t nb_recycled;  // nodes kept for reuse
    dp_tab *recycled;     // the kept nodes
};

struct llp_node {
    void *value;
    llp *list;
    llp_node *previous;
    llp_node *next;
};

struct llp {
    int32_t nb_nodes;
    llp_node *first;
    llp_node *last;
    int32_t nb_recycled;
    dp_tab *recycled;
};

// Life cycle. Constructors give a new empty list, or null when memory ran out.
lll *init_lll();
llp *init_llp();
void free_lll(lll *list);   // every node, the recycled ones, the table and the list; null passes
void free_llp(llp *list);

// Ends of the list. Inserting gives the new node (borrowed: valid until deleted or the list
// is freed), or null when memory ran out.
lll_node *push_lll(lll *list, int32_t value);       // at the end
lll_node *unshift_lll(lll *list, int32_t value);    // at the front
int32_t pop_lll(lll *list);                         // the last value, removed; QV_NONE when empty
int32_t shift_lll(lll *list);                       // the first value, removed; QV_NONE when empty
llp_node *push_llp(llp *list, void *value);
llp_node *unshift_llp(llp *list, void *value);
void *pop_llp(llp *list);                           // null when empty
void *shift_llp(llp *list);                         // null when empty
int32_t number_of_nodes_llp(const llp *list);

// Around a node of a list: the new node, or null when memory ran out.
lll_node *insert_before_lll_node(lll_node *node, int32_t value);
lll_node *insert_after_lll_node(lll_node *node, int32_t value);
llp_node *insert_before_llp_node(llp_node *node, void *value);
llp_node *insert_after_llp_node(llp_node *node, void *value);
// Unlinks the node and keeps it for reuse by its list; the node must not be used afterwards.
void delete_lll_node(lll_node *node);
void delete_llp_node(llp_node *node);
