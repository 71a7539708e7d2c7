// Direct label access for the lazy determinisation: a table indexed by the letters of a
// label vector, band by band in a chosen order, that finds every transition of a state
// set on one label vector without hashing; its expansion, and the choice of access type
// from the source's alphabets. Letters past 255 are accepted (a level grows).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct dyn_det_record;
struct fso;

// A state of a label vector's list; the lists are prepended to.
struct direct_node {
    uint32_t state;
    direct_node *next;   // null at the end
};
// One level of the table: per letter of its band, the next level (all but the last) or
// the list head (the last); null = nothing under the letter.
struct direct_level {
    std::vector<void *> entries;   // 256 at first
};

struct direct_loc_ddf {
    uint32_t dim;                  // bands of a label vector
    std::vector<uint32_t> order;   // order[i]: the band whose letter indexes level i
    direct_level *root;            // null = empty table
    // The region: levels and nodes made since the last clear, reused after it.
    std::vector<std::unique_ptr<direct_level>> levels;
    uint32_t levels_used;
    std::vector<std::unique_ptr<direct_node[]>> node_blocks;   // blocks of DIRECT_NODE_BLOCK nodes
    uint64_t nodes_used;
};

constexpr uint32_t DIRECT_LEVEL_SIZE = 256;    // a byte alphabet
constexpr uint32_t DIRECT_NODE_BLOCK = 1000;   // nodes per block of the region

// A new empty table; order (dim entries) copied when it names every band once, else the
// bands' own order (0, 1, ...). Null without memory.
direct_loc_ddf *init_direct_loc_ddf(uint32_t dim, const uint32_t *order);
void free_direct_ddf(direct_loc_ddf *table);   // null passes
// Empties the table; its memory is kept for the next expansion.
void clear_direct_ddf(direct_loc_ddf *table);
// Prepends state to the list of labels (dim letters), making the missing levels.
void set_direct_ddf(direct_loc_ddf *table, uint32_t dim, const uint32_t *labels, uint32_t state);
// The list of labels, or null when a level or the entry is missing (or was emptied).
const direct_node *direct_ddf(const direct_loc_ddf *table, uint32_t dim, const uint32_t *labels);
// Empties the entry of labels when its path exists; nothing otherwise.
void set_direct_ddf_null(direct_loc_ddf *table, uint32_t dim, const uint32_t *labels);

// 1 and the band order for a one-band source over the byte alphabet (0), a two-band one
// whose band 0 is a byte alphabet (0, 1) or else whose band 1 is (1, 0); 0 otherwise.
// order_out has room for the source's band count.
uint32_t choose_best_access_type_ddf(const dyn_det_record *record, uint32_t *order_out);
// The firstTransX slot with direct access: expands state s through the table when needed,
// then starts the cache's iteration of s.
void *firstTransX_dyn_det_fso_dla(fso *f, void *t, uint32_t s);
