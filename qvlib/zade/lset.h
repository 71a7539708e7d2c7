// lset: interning of integer sequences into dense ids 0, 1, 2 ... in order of first
// insertion, for numbering composite states (determinisation, compound words). A two-bit
// filter rejects most absent keys before any probe; clearing costs what was inserted since
// the last clear. Ids never change while the set grows. Stream form and memory image
// below; the pair set beside it is slp.h. No locks: a set belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/object_pools.h"

struct image_extent;
struct plmr;
struct dl_tab;

constexpr int32_t LSET_FILE_FIRST_WORD = 106;   // opens the stream; not checked on reading
constexpr int32_t LSET_FILE_TYPE = 9002;        // type code of the stream form
constexpr uint32_t LSET_POOL_MAXIMUM = 100;     // maximum and value capacity of pooled sets
// A reader never starts a set larger than what the rest of its stream could fill plus
// this many slots: a corrupt header cannot ask for gigabytes, and sets grow as usual.
constexpr uint32_t LSET_READ_TRUSTED_SLOTS = 1u << 20;

// The open-addressing part shared by lset and slp.
struct hash2 {
    uint32_t size;                // slots: the integer part of maximum × 1.4
    uint32_t rebuilt_in_region;   // image padding; 1 in a header rebuilt inside a region
    uint32_t *slots;              // size ids; an empty slot holds the owner type's empty value
    uint32_t *filter;             // filter words: bit r mod 16 of word r div 16, low 16 bits only
};

struct lset {
    uint32_t count;               // reference count, 0 at creation
    int32_t owner;                // owner tag; -1 in a header rebuilt over an image
    uint32_t maximum;             // ids the sequence table can hold (doubles on growth)
    uint32_t nb_elts;             // sequences stored = the next id
    uint32_t value_capacity;      // 32-bit integers of the value buffer
    uint32_t value_used;          // integers in use: each sequence takes its length + 1
    int32_t **sequences;          // maximum entries: id -> its sequence; entry 0 is the value buffer
    hash2 *hash;                  // slots hold ids, QV_NONE when empty
    uint32_t *used_slots;         // slots written since the last clear, ended by QV_END_OF_LIST
    uint32_t *used_slots_end;     // at that list's end value
    uint32_t *used_words;         // filter words touched since the last clear, ended likewise
    uint32_t *used_words_end;     // at that list's end value
};

// Both records are laid out as their memory images are.
static_assert(sizeof(hash2) == 24);
static_assert(offsetof(hash2, slots) == 8 && offsetof(hash2, filter) == 16);
static_assert(sizeof(lset) == 72);
static_assert(offsetof(lset, sequences) == 24 && offsetof(lset, hash) == 32);
static_assert(offsetof(lset, used_slots) == 40 && offsetof(lset, used_words_end) == 64);

// Life cycle.
// A new empty set; null when maximum or value_capacity is 0 or memory ran out.
lset *init_lset(uint32_t maximum, uint32_t value_capacity);
// Frees the set and its arrays. Over an image it frees only what relocation allocated on
// the heap; a header rebuilt inside a region is left to its region. Null passes.
void free_lset(lset *set);
// Count first: frees the set at a reference count below 2 whatever the owner; otherwise
// lowers the count when owner matches the set's owner.
void rm_lset(lset *set, int32_t owner);
// Empties the set for reuse, keeping every capacity; costs the insertions since the last
// clear. Refused with a warning on a header rebuilt over an image.
void clear_lset(lset *set);

// Interning. A sequence is read up to its QV_END_OF_LIST, which is not part of the key;
// the end value alone is the empty key.
// The id of the sequence, adding a copy with the next id when absent; QV_NONE when memory
// ran out (nothing added) or the set is a read-only header over an image (error raised).
uint32_t in_add_lset(lset *set, const int32_t *sequence);
uint32_t in_lset(const lset *set, const int32_t *sequence);   // the id, or QV_NONE when absent
// The stored sequence of id with its end value (borrowed until the next insertion, which
// may move the value buffer). No bounds check: id must be below nb_elts.
const int32_t *elt_lset(const lset *set, uint32_t id);
// Copies sequence id and its end value into table from position 0 (growing it); the
// table's values, or null with the table untouched when id >= nb_elts or growth failed.
int32_t *elt_dl_lset(dl_tab *table, const lset *set, uint32_t id);
uint32_t nb_elts_lset(const lset *set);                        // sequences stored
// Process-wide switch of the growth traces on standard error; set at start-up.
void set_trace_hash_lset(int flag);

// Stream form (little-endian int32 fields):
//   106, 9002, maximum, value capacity, count,
//   count × (length n, then the n integers, no end value)
int write_hash_lset(FILE *file, const lset *set);   // 1, or 0 on a write error
// A new set whose ids are those of the stream, or null after "The file is of incorrect
// type." (type code other than 9002), "Truncated lset: ..." or "Corrupt lset: ..." (code 0).
lset *read_hash_lset(FILE *file);

// Memory image, in order, every part 8-aligned: the 72-byte record; the sequence table
// (maximum 8-byte places: entries below nb_elts, and entry 0 always, name places in the
// value buffer); the value buffer (value capacity integers); the hash record (24 bytes)
// with its slots and filter (size div 8 + 1 words); the used slots (maximum integers);
// the used filter words (2 × maximum + 1 integers). Pointers hold places: buffer
// addresses in a memory image, file offsets in a file image.
uint64_t mem_hash_lset(const lset *set);                     // image bytes
// Builds the image at buffer (mem_hash_lset bytes, zero-filled by the caller); bytes used.
uint64_t serialize_hash_lset(void *buffer, const lset *set);
// Appends the image at the stream's position (a multiple of 8); bytes written, or 0 on a
// write error or a misaligned position.
uint64_t serialize_to_file_hash_lset(FILE *file, const lset *set);
// Read-only header over an image lying in extent: owner -1, list ends at their lists'
// starts; header, hash record and sequence table from region (the heap when null). Every
// stored place, and every sequence with its end mark, is checked against the extent. Null
// when no memory, or after the corruption error (mem_image.h).
lset *offset_pointers_hash_lset_with_plmr(const lset *image, const image_extent *extent, plmr *region);
lset *offset_pointers_hash_lset(const lset *image, const image_extent *extent);

// The hash record of lset on its own (filter of size div 8 + 1 words).
uint64_t mem_hash2(const hash2 *hash);
uint64_t serialize_hash2(void *buffer, const hash2 *hash);
uint64_t serialize_to_file_hash2(FILE *file, const hash2 *hash);   // 0 on failure
hash2 *offset_pointers_hash2_with_plmr(const hash2 *image, const image_extent *extent, plmr *region);
hash2 *offset_pointers_hash2(const hash2 *image, const image_extent *extent);

// The sequence table followed by the value buffer.
uint64_t mem_f_helper_hash_lset(const lset *set);
uint64_t serialize_f_helper_hash_lset(void *buffer, const lset *set);
uint64_t serialize_to_file_f_helper_hash_lset(FILE *file, const lset *set);   // 0 on failure
// A new table of maximum entries (from region, or the heap) whose entries below
// max(nb_elts, 1) are the image's relocated places, each checked against the extent; the
// rest null. The image's table of maximum entries must lie in the extent, maximum be at
// least 1 and nb_elts at most maximum. Null when no memory, or after the corruption error.
int32_t **offset_pointers_f_helper_hash_lset(int32_t *const *table_image, uint32_t maximum, uint32_t nb_elts,
                                             const image_extent *extent, plmr *region);

// Per-thread pool of sets made as init_lset(100, 100), handed out cleared.
using lset_engine = object_engine;
lset_engine *init_lset_engine();                         // null when no memory
lset *get_lset_lset_engine(lset_engine *engine);         // borrowed; null when no memory
void release_lset_lset_engine(lset_engine *engine, lset *set);   // others' sets ignored
void rm_lset_engine(lset_engine *engine, int32_t owner);         // count first, as object_pools.h
