// static_hash_string: the frozen, read-only form of a hash_string with text keys. Keys and
// infos sit in five flat arrays, so the table is written and read in a few block transfers,
// mapped as a memory image, and read by any number of threads without locks. It answers
// like its source: same bucket count, same hash (h_hash_string). Stream format and memory
// image: static_hash_string_io.h. Nothing here ever changes a built table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zade/hash_string.h"

struct d_string;

// Owner tag of a record whose arrays are not its own (a mapped image, an in-place read).
constexpr int32_t STATIC_HASH_STRING_MAPPED_OWNER = -1;

// The cells of a bucket: per key the pair (offset of its text in keys, info), newest key
// first as in the source chain, then one QV_END_OF_LIST.
struct static_hash_string {
    uint32_t count;          // reference count, 0 when built
    int32_t owner;           // owner tag, 0 when built; -1 when the arrays are not ours
    uint32_t nb_keys;        // number of keys
    uint32_t in_region;      // 1 when the record itself lives in a pooled region; 0 in images
    uint32_t *starts;        // per bucket its first cell, or QV_NONE when empty
    uint32_t nb_buckets;     // the source table's bucket count
    uint32_t *cells;         // nb_cells cells: 2 per key + 1 per non-empty bucket
    uint32_t nb_cells;
    char *keys;              // the NUL-terminated key texts, concatenated
    uint32_t keys_length;    // bytes of keys
    uint32_t values_length;  // bytes of values
    char *values;            // the source's value texts (infos are offsets into them), or null
    uint32_t *ids;           // nb_keys entries: id -> offset of the key's text in keys; or null
};

// The record is copied byte for byte into memory images.
static_assert(sizeof(static_hash_string) == 80);
static_assert(offsetof(static_hash_string, nb_keys) == 8 && offsetof(static_hash_string, starts) == 16);
static_assert(offsetof(static_hash_string, nb_buckets) == 24 && offsetof(static_hash_string, cells) == 32);
static_assert(offsetof(static_hash_string, nb_cells) == 40 && offsetof(static_hash_string, keys) == 48);
static_assert(offsetof(static_hash_string, keys_length) == 56 && offsetof(static_hash_string, values_length) == 60);
static_assert(offsetof(static_hash_string, values) == 64 && offsetof(static_hash_string, ids) == 72);

// Life cycle. Constructors give null only after an error (memory already reported).
// New frozen table of the source's keys (cut at their first NUL), infos and value texts; the
// source is unchanged. Ids follow the source's id mapping when it is on, else cell order.
static_hash_string *hash_string_to_static_hash_string(const hash_string *table);
// New editable table (size 2 × key count, no values) holding every key with its info.
hash_string *static_hash_string_to_hash_string(const static_hash_string *table);
static_hash_string *init_static_hash_string();   // empty record, every field 0
// Frees at once: the arrays unless the owner tag is -1, the record unless it lives in a region.
void free_static_hash_string(static_hash_string *table);
// Owner first: nothing unless owner equals the tag (any owner for tag -1); then frees at a
// count below 2, else lowers the count. Null passes through.
void rm_static_hash_string(static_hash_string *table, int32_t owner);

// Lookups. Text results are copied into the caller's destination.
uint32_t get_info_static_hash_string(const char *key, const static_hash_string *table);  // QV_NONE when absent or null
// Copies the key's value text into destination and gives its info; QV_NONE when the table
// has no value texts, the key is absent or its info lies outside them.
uint32_t get_string_static_hash_string(d_string *destination, const char *key, const static_hash_string *table);
// Copies the key of that id into destination: 0, or QV_NONE without an id table or for an
// id not below the key count.
uint32_t get_nth_key_static_hash_string(d_string *destination, uint32_t id, const static_hash_string *table);
// Copies the first key (by id; in cell order without ids) whose info equals info; the
// destination's text (borrowed), or null when none or without a destination.
char *get_key_at_info_static_hash_string(d_string *destination, uint32_t info, const static_hash_string *table);

// Whole tables. Walks go bucket by bucket in index order, each bucket in cell order.
// The callback gets the key text and its length without the NUL; returning 0 stops the
// walk. The bucket count, or 0 when stopped.
uint32_t enumerate_static_hash_string(const static_hash_string *table, hash_string_callback callback, void *user);
// New editable table (no values) of size (keys of a + keys of b) × 1.3 + 1: every non-empty
// key of a, then of b, with its info unchanged (b's wins). Null when no memory.
hash_string *union_static_hash_string(const static_hash_string *a, const static_hash_string *b);
