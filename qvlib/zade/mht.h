// mht: a string hash table that never rehashes. It maps NUL-terminated keys to unsigned
// 64-bit values; when a level fills to 80 % it opens the next, larger level instead of
// moving nodes, and nodes are cut from fixed power-of-two pools, so building a large table
// costs no reallocation and no allocation per key. The character-class tokenizer keeps its
// class table in one and stores it in its files. No locks; a built table is read-only.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int32_t MHT_FILE_TYPE = 232495845;
constexpr int32_t MHT_VERSION = 1;
constexpr int MHT_LEVELS = 63;        // slots of the per-level arrays
constexpr int MHT_FIRST_LEVEL = 10;   // levels and pools below it are never used
// Level i has 2^(i+1) - 1 buckets, a count formed in signed 32-bit arithmetic: past this
// level it no longer fits, so no key goes further.
constexpr int MHT_LAST_LEVEL = 29;

// A node lies packed in a pool, unaligned: next node of the chain (8 bytes), value (8
// bytes), the key and its NUL.
struct mht {
    char **tables[MHT_LEVELS];        // bucket array of each level (first node of each chain); null until made
    uint64_t counts[MHT_LEVELS];      // keys added to each level (removals do not lower it)
    char *pools[MHT_LEVELS];          // pool k: one chunk of 2^(k+1) bytes; null until needed
    uint64_t pool_used[MHT_LEVELS];   // bytes used in each pool
};

// Life cycle.
mht *init_mht();            // empty: no level, no pool; null when memory ran out
void free_mht(mht *table);  // every bucket array, pool and the record; null passes

// Access. Keys are compared byte for byte.
// Adds the key with value, or, when the key is there already, replaces its value when
// replace is nonzero. The key's value after the call; 0 when no level or pool could take
// the key (memory error raised).
uint64_t add_mht(mht *table, const char *key, uint64_t value, int replace);
uint64_t get_mht(const mht *table, const char *key);   // the key's value, 0 when absent
// Unlinks the key from its chain; its value, 0 when absent. The level's count and the
// pool's bytes are not given back.
uint64_t del_mht(mht *table, const char *key);

// Stream layout (little-endian):
//   int32   type code       232495845
//   int32   version         1
//   int64   count           entries that follow
//   per entry: int64 value, int64 n (key length + 1), n bytes (the key and its NUL)
// Entries go level by level from the first, bucket by bucket, in chain order.
int write_mht(const mht *table, FILE *file);   // 1, or 0 when a write failed
// The table built by adding every entry (without replace); an empty table for a version
// other than 1. Null after "Incorrect file type (%u)", a truncated or corrupt stream, or
// when memory ran out.
mht *read_mht(FILE *file);
