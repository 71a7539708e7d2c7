// hash_long: the editable chained table from 32-bit integer keys to infos below QV_NONE,
// used wherever a number maps to a number (states, document ids, feature ids). Bucket count
// fixed at creation (a spaced prime, no rehashing); cells come from one pooled region; a
// used-bucket list makes clearing cost the buckets used. Its frozen form is
// static_hash_long.h. Stream format here; no memory image. No locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/object_pools.h"

struct plmr;
struct dl_tab;

constexpr int32_t HASH_LONG_FILE_TYPE = 982738;   // type code opening the stream format
constexpr int32_t HASH_LONG_VERSION = 1;
// Largest bucket count a reader accepts: the last spaced prime.
constexpr uint32_t HASH_LONG_MAX_BUCKETS = 76916461;
// A read table keeps the stored bucket count (and so its walk order) up to this many
// buckets, or one key per HASH_LONG_BUCKETS_PER_KEY buckets above it. A sparser stream is
// read into qv_spaced_primes_closest(key count) buckets instead, each bucket's pairs in
// stream order, so that a count of a few bytes cannot make a table of hundreds of megabytes.
constexpr uint32_t HASH_LONG_SPARSE_BUCKETS = 2097152;
constexpr uint32_t HASH_LONG_BUCKETS_PER_KEY = 16;

// A chain alternates cells: a key cell whose next is its info cell, whose next is the
// following key cell of the bucket (or null). New pairs go to the head.
struct hl_cell {
    uint32_t value;   // a key (its 32 bits) or an info
    hl_cell *next;
};

struct hash_long {
    uint32_t count;           // reference count, 0 at creation
    int32_t owner;            // owner tag, 0 at creation
    uint32_t nb_keys;         // number of keys
    hl_cell **buckets;        // one chain head per bucket, null when empty
    uint32_t nb_buckets;      // a spaced prime (or the stored count of a read table)
    int32_t *used;            // indexes of buckets that became non-empty, ended by QV_END_OF_LIST
    int32_t *used_end;        // always at the QV_END_OF_LIST of used
    uint32_t used_capacity;   // slots of used
    plmr *cells;              // every cell of every chain
};

// Life cycle. Constructors give null only when memory ran out (already reported).
// New empty table of qv_spaced_primes_closest(size) buckets.
hash_long *init_hash_long(uint32_t size);
void free_hash_long(hash_long *table);   // frees buckets, list, cells and record; null passes
// Owner first: nothing unless owner equals the tag; frees at a count below 2, else lowers it.
void rm_hash_long(hash_long *table, int32_t owner);
// Empties the table, keeping its memory; costs the buckets used since the last clear.
void clear_hash_long(hash_long *table);
uint32_t nb_elt_hash_long(const hash_long *table);   // the key count
// The bucket count; 0 for null.
uint32_t get_size_tab_hash_long(const hash_long *table);

// Keys and infos. Additions and changes raise "number is too big" for an info of QV_NONE
// or more (and store it when the handler returns).
// The key count after the call (an existing key only gets the new info); 0 when no memory
// was left, nothing stored then.
uint32_t add_elt_hash_long(hash_long *table, int32_t key, uint32_t info);
uint32_t get_info_hash_long(int32_t key, const hash_long *table);   // the info, or QV_NONE
int chg_info_hash_long(hash_long *table, int32_t key, uint32_t info);   // 1; never adds
uint32_t rm_key_hash_long(hash_long *table, int32_t key);   // removes every pair of the key; the key count

// Whole tables. Walks go bucket by bucket in index order, each chain from its head.
// Writes the keys at 0, 1, 2 ... of keys (grown as needed; skipped when null); their number.
uint32_t get_all_keys_hash_long(dl_tab *keys, const hash_long *table);
// New table of size = the key count holding every key and info; null when no memory.
hash_long *copy_hash_long(const hash_long *table);
// "HASH_LONG\n", "%d elements.\n", then "%d :%d\n" (key, info) per key.
void display_hash_long(FILE *file, const hash_long *table);
void display_hash_long_std(const hash_long *table);   // on standard output
int assert_struct_hash_long(const hash_long *table);  // 1

// The bucket of key: (key × 62342347 mod 2^32) mod nb_buckets; part of the format (0 for 0 buckets).
uint32_t h_hash_long(int32_t key, uint32_t nb_buckets);

// Stream format. A table holding the key QV_NONE, or an info of QV_NONE, cannot be written
// (the value ends a bucket): writers refuse it with an error before writing anything.
// 1, or 0 on a write error or a refused table.
int write_hash_long(FILE *file, const hash_long *table);
// New editable table (owner 0), or null after "Incorrect file type (%u)\n", "Unknown
// version (%u)\n" or a report of a truncated or inconsistent stream.
hash_long *read_hash_long(FILE *file);
// Writes the stream format at *position (room for file_size_hash_long bytes) and advances
// it; 1, or 0 for a refused table (nothing written, *position unchanged).
int mem_write_hash_long(unsigned char **position, const hash_long *table);
// Reads a stream from *position, never past end, and advances *position past it; a new
// table, or null (errors as read_hash_long; *position then unchanged).
hash_long *mem_read_hash_long(const unsigned char **position, const unsigned char *end);
uint64_t file_size_hash_long(const hash_long *table);   // bytes of the stream format

// Per-thread pool of scratch tables (size 100: 109 buckets), handed out uncleared.
using hash_long_engine = object_engine;
hash_long_engine *init_hash_long_engine();                      // null when no memory
hash_long *get_hl_hash_long_engine(hash_long_engine *engine);   // borrowed; null when no memory
void release_hl_hash_long_engine(hash_long_engine *engine, hash_long *table);   // others' tables ignored
void rm_hash_long_engine(hash_long_engine *engine, int32_t owner);   // count first, as object_pools.h
