// A persistent multimap from 64-bit keys to sets of 64-bit values. The tree lives in a
// mapped file of 4096-byte nodes ("<name>.keys"); the value set of each key is one record
// of an object store ("<name>.values"). Keys and values are plain words ranked by compare
// callbacks. Every walk takes a bplustree_engine, the caller's scratch, so that the common
// case allocates nothing. Nothing locks: the caller serialises every use of a handle, an
// engine and an iterator. Node links, counts and kinds read from the file are checked on
// every step; a damaged file raises an error naming it and the operation gives "absent".
#pragma once

#include <cstdint>

struct dsz_tab;
struct objdb;
struct szstack;

// Keys file, native 64-bit words:
//   0   node count (ids 1..count are the nodes in use while the free list is empty)
//   8   root id (0 = empty tree)
//   16  free head (0 = none)
//   24  key count
//   32  next value id (never reused)
//   40 + (id - 1) × 4096   node id
// Node, 512 words: kind (1 leaf, 0 internal), key count k (<= 254), keys in words 2..255;
// a leaf keeps its previous leaf in word 256, the value id of key i in word 257 + i and its
// next leaf in word 511; an internal node keeps child i in word 257 + i (i = 0..k).
// A free slot holds the next free id in word 0 and zero in words 256 and 511.
constexpr uint64_t BPT_HEADER_BYTES = 40;
constexpr uint64_t BPT_NODE_BYTES = 4096;
constexpr uint64_t BPT_MAX_KEYS = 254;
constexpr uint64_t BPT_MIN_KEYS = 127;
constexpr uint64_t BPT_NO_KEY = UINT64_MAX;   // what key look-ups answer when there is none

// Negative, 0 or positive as a ranks below, equal to or above b.
using bplustree_compare_fn = int32_t (*)(uint64_t a, uint64_t b, void *user);

int32_t default_key_compare_fn(uint64_t a, uint64_t b, void *user);    // unsigned order, -1/0/1
int32_t default_value_compare_fn(uint64_t a, uint64_t b, void *user);

struct bplustree {
    objdb *values;                 // "<name>.values", owned
    int32_t keys_fd;               // -1 after a failed open, 0 after close
    void *map;                     // the whole keys file, shared read-write
    uint64_t mapped_length;
    uint64_t node_capacity;        // (mapped length - 40) / 4096
    bplustree_compare_fn key_compare;
    void *key_user;
    bplustree_compare_fn value_compare;
    void *value_user;
    char *keys_path;               // for messages; owned
};

// A place in the leaf chain; invalid after the keys file grows, a clear or a close.
struct bplustree_key_iterator {
    uint64_t *leaf;                // inside the mapping, or null
    int32_t index;
};

struct bplustree_engine {
    dsz_tab *values;               // assembles value sets
    szstack *node_ids;             // the path from the root to the current leaf
    szstack *child_indexes;
    bplustree_key_iterator *iterator;   // handed to the owner; no tree operation uses it
    uint64_t count;                // values held in `values`
};

bplustree *init_bplustree();                                     // null when memory runs out
void set_key_compare_callback_bplustree(bplustree *tree, bplustree_compare_fn fn, void *user);
void set_value_compare_callback_bplustree(bplustree *tree, bplustree_compare_fn fn, void *user);
// Opens or creates "<name>.keys" and the value store "<name>.values", both emptied first when
// truncate is non-zero. 0, or -1 when a file cannot be used or the keys file is damaged.
int open_bplustree(bplustree *tree, const char *name, int truncate);
void close_bplustree(bplustree *tree);                           // null ignored
void clear_bplustree(bplustree *tree);                           // empty; the keys file keeps its length
void free_bplustree(bplustree *tree);                            // close first

// Inserts the key when absent and merges the values into its set.
void add_bplustree(bplustree *tree, uint64_t key, const uint64_t *values, uint64_t count, bplustree_engine *engine);
// A present key with values given gets exactly those values; without values nothing changes;
// an absent key is added.
void set_bplustree(bplustree *tree, uint64_t key, const uint64_t *values, uint64_t count, bplustree_engine *engine);
// The key's value count (0 when absent); out is sized to it and holds the values in order.
uint64_t get_bplustree(dsz_tab *out, bplustree *tree, uint64_t key, bplustree_engine *engine);
uint64_t get_nb_values_bplustree(bplustree *tree, uint64_t key, bplustree_engine *engine);
// Removes the values; a set that ends empty is deleted with its key.
void remove_value_bplustree(bplustree *tree, uint64_t key, const uint64_t *values, uint64_t count,
                            bplustree_engine *engine);
// Removes the key and rebalances; the key's value record stays in the store.
void remove_key_bplustree(bplustree *tree, uint64_t key, bplustree_engine *engine);
// 1 when the tree had a key (smallest or largest; its first or last value is taken out, and
// a key left without values is removed), else 0 with key BPT_NO_KEY.
int pop_first_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine);
int pop_last_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine);
// The same without removing; the value is 0 when the key has none.
int top_first_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine);
int top_last_key_value_bplustree(bplustree *tree, uint64_t *key, uint64_t *value, bplustree_engine *engine);

bplustree_key_iterator *init_bplustree_key_iterator();           // null when memory runs out
void free_bplustree_key_iterator(bplustree_key_iterator *iterator);
// Keys along the leaf chain, BPT_NO_KEY when there is none (the all-ones key looks the same).
uint64_t first_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator);
uint64_t last_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator);
uint64_t next_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator);
uint64_t previous_key_bplustree(bplustree *tree, bplustree_key_iterator *iterator);

int validate_bplustree(bplustree *tree);                         // 0 when consistent, else -1
void display_bplustree(bplustree *tree);                         // keys both ways, then every node

// Splits the full internal node while inserting the separator between left and right; the
// new right node's id (0 after raising), with the key to push up left in *separator.
uint64_t split_internal_bplustree_node(bplustree *tree, uint64_t node, uint64_t *separator, uint64_t left,
                                       uint64_t right);

bplustree_engine *init_bplustree_engine();                       // null when memory runs out
void free_bplustree_engine(bplustree_engine *engine);
dsz_tab *get_dsz_tab_bplustree_engine(bplustree_engine *engine);
szstack *get_node_id_szstack_bplustree_engine(bplustree_engine *engine);
szstack *get_child_index_szstack_bplustree_engine(bplustree_engine *engine);
bplustree_key_iterator *get_key_iterator_bplustree_engine(bplustree_engine *engine);
void release_dsz_tab_bplustree_engine(bplustree_engine *engine, dsz_tab *table);
void release_szstack_bplustree_engine(bplustree_engine *engine, szstack *stack);
void release_key_iterator_bplustree_engine();
