// mht: a map from NUL-terminated strings to unsigned 64-bit values that never rehashes.
// It adds hash levels of growing size at 80 % load instead, and cuts its nodes from
// power-of-two pools that never move, so building a large table costs no reallocation
// and no allocation per key. A tokenizer keeps its word table in one and writes it into
// its own files. Deleting a key does not give its room back. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int MHT_SLOTS = 63;          // entries of each per-level and per-pool array
constexpr int MHT_FIRST_LEVEL = 10;    // levels and pools are numbered from here
// The last level a table opens: 2^30 - 1 buckets. Past it the bucket arrays would pass
// 16 GiB; the table then refuses new keys.
constexpr int MHT_LAST_LEVEL = 29;
constexpr int32_t MHT_FILE_TYPE = 232495845;   // type code opening the stream format
constexpr int32_t MHT_VERSION = 1;
constexpr uint64_t MHT_NODE_OVERHEAD = 17;     // next pointer, value and the key's NUL

// Level i holds 2^(i+1) - 1 buckets; pool k is one chunk of 2^(k+1) bytes. A node sits in
// a pool unaligned: next node (8 bytes), value (8 bytes), the key and its NUL.
struct mht {
    unsigned char **tables[MHT_SLOTS];   // bucket arrays of the levels, null while a level does not exist
    uint64_t counts[MHT_SLOTS];          // entries ever added to each level
    unsigned char *pools[MHT_SLOTS];     // node chunks, null until needed
    uint64_t pool_used[MHT_SLOTS];       // bytes used in each pool
};

// Life cycle. init_mht gives an empty table (no level, no pool), or null when memory ran out.
mht *init_mht();
void free_mht(mht *table);   // every bucket array, pool and the record; null passes

// Entries. A value of 0 cannot be told from an absent key.
// The key's value after the call: an existing key keeps its value unless replace is set.
// 0 when no level or pool can take a new key (raised) or memory ran out.
uint64_t add_mht(mht *table, const char *key, uint64_t value, int replace);
uint64_t get_mht(const mht *table, const char *key);   // the key's value, 0 when absent
// Unlinks the key and gives its value, 0 when absent. The level's count and the pool's
// bytes are not given back.
uint64_t del_mht(mht *table, const char *key);
uint64_t nb_elt_mht(const mht *table);                 // keys present (walks every level)
uint64_t hash_mht(const char *key);                    // h = h × 31 + byte, part of the bucket order
uint64_t nb_buckets_mht(int level);                    // 2^(level+1) - 1, computed in 64 bits

// Stream format (little-endian), entries level by level, bucket by bucket, chain order:
//   int32   type code           232495845
//   int32   version             1
//   int64   count               entries that follow
//   count × { int64 value, int64 n = key length + 1, n bytes: the key and its NUL }
int write_mht(const mht *table, FILE *file);   // 1, or 0 on a write error
// A new table built by adding every entry (without replace), or null after "Incorrect file
// type (%u)", "Unknown version (%u)" or "Corrupt multi-level hash table: ..." (code 0).
mht *read_mht(FILE *file);
void display_mht(const mht *table);   // "%lu,%s\n" (value, key) per entry on standard output
