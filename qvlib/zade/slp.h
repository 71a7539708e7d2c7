// slp: interning of ordered pairs of 32-bit integers into dense ids 0, 1, 2 ... in order
// of first insertion, for numbering state pairs of products and compositions. It shares
// the filtered open-addressing record of lset (lset.h); it has a memory image (its image
// operations are named set_long_pairs) but no stream form. No locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/object_pools.h"
#include "zade/lset.h"

struct image_extent;
struct plmr;

constexpr uint32_t SLP_EMPTY_SLOT = 0xFFFFFFFFu;   // an empty slot of an slp hash record
constexpr uint32_t SLP_POOL_MAXIMUM = 100;         // maximum of pooled sets

// The stored pairs, indexed by id.
struct slp_pairs {
    int32_t *first;    // maximum first members
    int32_t *second;   // maximum second members
};

struct slp {
    uint32_t count;             // reference count, 0 at creation
    int32_t owner;              // owner tag; -1 in a header rebuilt over an image
    uint32_t maximum;           // ids the pair arrays can hold (doubles on growth)
    uint32_t nb_elts;           // pairs stored = the next id
    slp_pairs *pairs;
    hash2 *hash;                // slots hold ids, SLP_EMPTY_SLOT when empty; filter size div 16 + 1 words
    uint32_t *used_slots;       // slots written since the last clear, ended by QV_END_OF_LIST
    uint32_t *used_slots_end;   // at that list's end value
    uint32_t *used_words;       // filter words touched since the last clear, ended likewise
    uint32_t *used_words_end;   // at that list's end value
};

// Both records are laid out as their memory images are.
static_assert(sizeof(slp_pairs) == 16);
static_assert(sizeof(slp) == 64);
static_assert(offsetof(slp, pairs) == 16 && offsetof(slp, hash) == 24);
static_assert(offsetof(slp, used_slots) == 32 && offsetof(slp, used_words_end) == 56);

// Life cycle.
slp *init_slp(uint32_t maximum);   // a new empty set; null when maximum is 0 or memory ran out
// Frees the set and its arrays. Over an image it frees only what relocation allocated on
// the heap; a header rebuilt inside a region is left to its region. Null passes.
void free_slp(slp *set);
// Count first: frees the set at a reference count below 2 whatever the owner; otherwise
// lowers the count when owner matches the set's owner.
void rm_slp(slp *set, int32_t owner);
// Empties the set for reuse, keeping its maximum; costs the insertions since the last
// clear. Refused with a warning on a header rebuilt over an image.
void clear_slp(slp *set);

// Interning. (a, b) and (b, a) are different keys.
// The id of (a, b), adding it with the next id when absent; QV_NONE when memory ran out
// (nothing added) or the set is a read-only header over an image (error raised).
uint32_t in_add_slp(slp *set, int32_t a, int32_t b);
uint32_t if_exists_slp(const slp *set, int32_t a, int32_t b);   // the id, or QV_NONE when absent
// Writes the pair of id through a and b and gives its second member. No bounds check:
// id must be below nb_elts.
int32_t get_pair_slp(int32_t *a, int32_t *b, uint32_t id, const slp *set);
uint32_t nb_elts_slp(const slp *set);   // pairs stored
int assert_struct_slp(const slp *set);  // always 1
// Process-wide switch of the growth trace on standard error; set at start-up.
void set_trace_hash_slp(int flag);

// Memory image, in order, every part 8-aligned: the 64-byte record; the pair record (two
// 8-byte places) with the first and the second members (maximum integers each); the hash
// record (24 bytes) with its slots and filter; the used slots (maximum + 1 integers); the
// used filter words (2 × maximum + 2 integers). Places as in lset.h.
uint64_t mem_set_long_pairs(const slp *set);                      // image bytes
// Builds the image at buffer (mem_set_long_pairs bytes, zero-filled by the caller); bytes used.
uint64_t serialize_set_long_pairs(void *buffer, const slp *set);
// Appends the image at the stream's position (a multiple of 8); bytes written, or 0.
uint64_t serialize_to_file_set_long_pairs(FILE *file, const slp *set);
// Read-only header over an image (owner -1, list ends at their lists' starts); header,
// pair record and hash record from region (the heap when null); every stored place is
// checked against the extent. Null when no memory, or after the corruption error.
slp *offset_pointers_set_long_pairs_with_plmr(const slp *image, const image_extent *extent, plmr *region);
slp *offset_pointers_set_long_pairs(const slp *image, const image_extent *extent);

// The hash record of slp on its own (filter of size div 16 + 1 words).
uint64_t mem_hash2_l(const hash2 *hash);
uint64_t serialize_hash2_l(void *buffer, const hash2 *hash);
uint64_t serialize_to_file_hash2_l(FILE *file, const hash2 *hash);   // 0 on failure
hash2 *offset_pointers_hash2_l_with_plmr(const hash2 *image, const image_extent *extent, plmr *region);
hash2 *offset_pointers_hash2_l(const hash2 *image, const image_extent *extent);

// Per-thread pool of sets made as init_slp(100), handed out as they were given back:
// the caller clears.
using slp_engine = object_engine;
slp_engine *init_slp_engine();                               // null when no memory
slp *get_slp_slp_engine(slp_engine *engine);                 // borrowed; null when no memory
void release_slp_slp_engine(slp_engine *engine, slp *set);   // others' sets ignored
void rm_slp_engine(slp_engine *engine, int32_t owner);       // count first, as object_pools.h
