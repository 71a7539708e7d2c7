// binary_tree: an unbalanced binary search tree of 64-bit values in one array laid out in
// level order (children of slot i at 2i + 1 and 2i + 2; an empty slot holds all bits set),
// so it allocates nothing per value. It keeps a set of distinct values in the order of a
// "less" callback and hands out and removes its smallest or largest value. A tree belongs
// to one thread.
#pragma once

#include <cstdint>

struct dsz_tab;

constexpr uint64_t BINARY_TREE_EMPTY = UINT64_MAX;       // an empty slot; cannot be stored
constexpr uint64_t BINARY_TREE_INITIAL_SLOTS = 24;
// Below this many slots a tree grows by whole levels as values arrive. Above it, a level
// that would leave the array more than BINARY_TREE_MAX_SPREAD times the values (sorted
// input makes a chain that doubles the array per value) is avoided by laying the values
// out again as a balanced tree, so memory stays linear in the values. Sorted input then
// costs a relayout every few values: quadratic time, as for any unbalanced tree.
constexpr uint64_t BINARY_TREE_FREE_GROWTH = 1023;
constexpr uint64_t BINARY_TREE_MAX_SPREAD = 4;

using binary_tree_less = int (*)(uint64_t a, uint64_t b, uint64_t user);   // non-zero: a goes before b

struct binary_tree {
    dsz_tab *slots;          // value of each slot, BINARY_TREE_EMPTY when none
    uint64_t size;           // slots in use: 0 or 2^k - 1
    binary_tree_less less;   // default_comp_fn unless set
    uint64_t user;           // passed to less
    uint64_t count;          // values stored
};

int default_comp_fn(uint64_t a, uint64_t b, uint64_t user);   // a < b as unsigned numbers

// Life cycle. init_ gives null when memory ran out; free_ and clear_ let null pass.
binary_tree *init_binary_tree();
void free_binary_tree(binary_tree *tree);
void clear_binary_tree(binary_tree *tree);   // no values; the slots stay allocated
void set_compare_callback_binary_tree(binary_tree *tree, binary_tree_less less, uint64_t user);

// Changes. add_ gives 1 when the value is stored (or was already), 0 for
// BINARY_TREE_EMPTY or when memory ran out (the tree is then unchanged).
int add_binary_tree(binary_tree *tree, uint64_t value);
int delete_binary_tree(binary_tree *tree, uint64_t value);   // 1 when found and removed, else 0
// Replaces the content by n values in level order (BINARY_TREE_EMPTY in empty slots); a
// count that is not 2^k - 1 is padded with empty slots. 1, or 0 when memory ran out.
int heap_to_binary_tree(binary_tree *tree, const uint64_t *values, uint64_t n);

// Ends: BINARY_TREE_EMPTY when the tree is empty.
uint64_t first_binary_tree(const binary_tree *tree);
uint64_t last_binary_tree(const binary_tree *tree);
uint64_t pop_first_binary_tree(binary_tree *tree);
uint64_t pop_last_binary_tree(binary_tree *tree);

// Every value as "%lu," in order, then "\n", on standard output; nothing for an empty tree.
void display_binary_tree(const binary_tree *tree);
