// hash_string: the chained hash table from byte keys to 32-bit infos that most libraries
// keep their word lists, name maps and dictionaries in. The bucket count is a spaced prime
// fixed at creation (no rehashing); chains list keys newest first; a used-bucket list makes
// clearing cost the buckets used, not the bucket count. Absent keys give QV_NONE, so infos
// stay below it. Stream format and memory image: hash_string_io.h. No locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/object_pools.h"

struct plmr;
struct fsmr;
struct d_string;
struct dl_tab;

// add_ operations give this instead of a key count when no memory was left for the node,
// the key or the table's lists; nothing is stored then.
constexpr uint32_t HASH_STRING_ADD_FAILED = 4294967295u;
// Owner tag of a record rebuilt over a mapped image: read-only, its arrays not ours.
constexpr int32_t HASH_STRING_MAPPED_OWNER = -1;

// A chain node. The key bytes are followed by one NUL that the length does not count
// (text and pair keys also count their own NUL).
struct hs_list {
    char *key;         // stored key bytes
    uint32_t length;   // stored length, compared before any byte
    uint32_t info;
    hs_list *next;     // the next older key of the chain, or null
};

struct hash_string {
    uint32_t count;              // reference count, 0 at creation
    int32_t owner;               // owner tag, 0 at creation; -1 over a mapped image
    plmr *home;                  // the region the record lives in, or null
    uint32_t nb_keys;            // number of keys
    hs_list **buckets;           // one chain head per bucket, null when empty
    uint32_t nb_buckets;         // a spaced prime
    int32_t *used;               // indexes of buckets that became non-empty, ended by QV_END_OF_LIST
    int32_t *used_end;           // always at the QV_END_OF_LIST of used
    uint32_t used_capacity;      // slots of used
    plmr *node_pool;             // chain nodes (null when node_region is set)
    plmr *key_pool;              // key bytes (null when key_region is set)
    fsmr *node_region;           // chain nodes given back on removal, or null
    fsmr *key_region;            // key bytes given back on removal, or null
    d_string *values;            // concatenated NUL-terminated value texts, or null
    uint32_t values_length;      // bytes of values in use
    dl_tab *ids;                 // id -> offset of the key's text in key_texts; null when mapping is off
    d_string *key_texts;         // NUL-terminated key texts in order of addition (id mapping only)
    uint32_t key_texts_length;   // bytes of key_texts in use
};

// Both records are copied byte for byte into memory images.
static_assert(sizeof(hs_list) == 24);
static_assert(offsetof(hs_list, length) == 8 && offsetof(hs_list, info) == 12 && offsetof(hs_list, next) == 16);
static_assert(sizeof(hash_string) == 136);
static_assert(offsetof(hash_string, home) == 8 && offsetof(hash_string, nb_keys) == 16);
static_assert(offsetof(hash_string, buckets) == 24 && offsetof(hash_string, nb_buckets) == 32);
static_assert(offsetof(hash_string, used) == 40 && offsetof(hash_string, used_end) == 48);
static_assert(offsetof(hash_string, used_capacity) == 56 && offsetof(hash_string, node_pool) == 64);
static_assert(offsetof(hash_string, values) == 96 && offsetof(hash_string, values_length) == 104);
static_assert(offsetof(hash_string, ids) == 112 && offsetof(hash_string, key_texts) == 120);
static_assert(offsetof(hash_string, key_texts_length) == 128);

// Life cycle. Constructors give null only when memory ran out (already reported).
// New empty table of qv_spaced_primes_closest(size) buckets; a value buffer when with_values.
hash_string *init_hash_string(uint32_t size, int with_values);
// The same with everything inside region, which alone releases it (home is set).
hash_string *plmr_init_hash_string(uint32_t size, int with_values, plmr *region);
// With key_size_classes (ended by QV_END_OF_LIST): nodes and keys from size-class regions,
// key_bytes_per_bucket × bucket count bytes for the keys, given back on removal. Without:
// as init_hash_string. Null after an error when the key arena passes 4 GB.
hash_string *init_with_fsmr_hash_string(uint32_t size, int with_values, const uint32_t *key_size_classes,
                                        uint32_t key_bytes_per_bucket);
// Frees what the table owns and the record. A record over a mapped image frees its heap
// copies only; a table made inside a region is left to its region. Null passes through.
void free_hash_string(hash_string *table);
// Owner first: nothing unless owner matches the tag (or the tag is -1); then frees at a
// count below 2, else lowers the count.
void rm_hash_string(hash_string *table, int32_t owner);
// Empties the table for reuse, keeping its memory; costs the buckets used since the last
// clear. Refused (warning) on a mapped record.
void clear_hash_string(hash_string *table);
uint32_t nb_elt_hash_string(const hash_string *table);   // the key count
// A heap table of text keys over qv_spaced_primes_closest(size) buckets: its nodes are
// relinked, in increasing info order, so chains and used list are those of a new table given
// the keys in that order (keys of one info in an order of the table's); no key is copied. 1, or 0
// when no memory or for a table inside a region or a mapped one (unchanged then).
int rehash_text_keys_hash_string(hash_string *table, uint32_t size);

// Text keys: NUL-terminated, stored with their NUL. Lookups take the key first.
// An info of QV_NONE or more raises "number is too big" (stored if the handler returns).
// The key count after the call (an existing key only gets the info), or HASH_STRING_ADD_FAILED.
uint32_t add_elt_hash_string(hash_string *table, const char *key, uint32_t info);
uint32_t get_info_hash_string(const char *key, const hash_string *table);  // QV_NONE when absent, null or empty
int chg_info_hash_string(hash_string *table, const char *key, uint32_t info);  // 1; never adds
uint32_t rm_key_hash_string(hash_string *table, const char *key);             // the key count after
// The key's info when present; else adds it with the key count as info and gives that
// (HASH_STRING_ADD_FAILED when no memory, QV_NONE for a null key). The empty key, which
// get_info never finds, is present here once added: it keeps its id.
uint32_t add_if_absent_hash_string_id(const char *key, hash_string *table);

// Byte keys: exactly length bytes, NULs allowed. As their text twins; a full size-class
// region also gives HASH_STRING_ADD_FAILED. rm_key_ws removes every matching node.
uint32_t add_elt_ws_hash_string(hash_string *table, const void *bytes, uint32_t length, uint32_t info);
uint32_t get_info_ws_hash_string(const void *bytes, uint32_t length, const hash_string *table);
int chg_info_ws_hash_string(hash_string *table, const void *bytes, uint32_t length, uint32_t info);
uint32_t rm_key_ws_hash_string(hash_string *table, const void *bytes, uint32_t length);
uint32_t add_if_absent_ws_hash_string_id(const void *bytes, uint32_t length, hash_string *table);

// Pair keys: the number's four little-endian bytes, then the text and its NUL.
uint32_t add_elt_set_hash_string(hash_string *table, uint32_t number, const char *text, uint32_t info);
uint32_t get_info_set_hash_string(uint32_t number, const char *text, const hash_string *table);  // QV_NONE for null/empty text
int chg_info_set_hash_string(hash_string *table, uint32_t number, const char *text, uint32_t info);  // 1
uint32_t rm_key_set_hash_string(hash_string *table, uint32_t number, const char *text);

// Value texts (tables with a value buffer): the key's info is its value's offset.
// Stores value for the key (in place when the old value is at least as long, else
// appended); the key count, or HASH_STRING_ADD_FAILED (also for a table without values).
uint32_t add_string_elt_hash_string(hash_string *table, const char *key, const char *value);
uint32_t add_string_elt_set_hash_string(hash_string *table, uint32_t number, const char *text, const char *value);
// Copies the key's value into destination and gives its info; absent: destination emptied, QV_NONE.
uint32_t get_string_hash_string(d_string *destination, const char *key, const hash_string *table);
// As above for a pair key, but an absent key leaves destination unchanged.
uint32_t get_string_set_hash_string(d_string *destination, uint32_t number, const char *text,
                                    const hash_string *table);

// Id mapping (text keys): id = key count before the key was added.
int set_id_mapping_hash_string(hash_string *table);   // 1 (also when on already), 0 when no memory
// Copies the key text of id into destination: 1, or QV_NONE when the mapping is off or id >= key count.
uint32_t get_elt_hash_string(d_string *destination, uint32_t id, const hash_string *table);
uint32_t get_key_number_hash_string(const char *key, const hash_string *table);  // linear scan; QV_NONE when none

// Whole tables. Walks go bucket by bucket in index order, each chain from its head.
// A callback gets the stored bytes and length; returning 0 stops the walk.
using hash_string_callback = int (*)(const char *key, uint32_t length, uint32_t info, void *user);
uint32_t enumerate_hash_string(const hash_string *table, hash_string_callback callback, void *user);  // bucket count, or 0 when stopped
// Copies, unions and word lists re-add keys as text keys: they serve text-key tables.
hash_string *copy_hash_string(const hash_string *table);   // new table sized by the key count; values carried over
uint32_t copy_hash_string_2(hash_string *destination, const hash_string *source);  // clears, copies; destination's key count
// New table: a's keys with their infos, then b's with info + a's key count; null when no memory.
hash_string *union_hash_string(const hash_string *a, const hash_string *b);
// New table (size 14057, no values) holding each line of the file with info 1; null after
// add_from_file_hash_string's errors.
hash_string *build_membership_from_file_hash_string(const char *path);
// 1, or 0 after "Unable to open %s.", "Unable to read %s." or a refused allocation (the
// lines before it stay added).
int add_from_file_hash_string(hash_string *table, const char *path);
void display_hash_string(FILE *file, const hash_string *table);       // "HASH_STRING", count, "%s :%d" lines
void display_hash_string_std(const hash_string *table);               // on standard output

// Hash functions, part of the file format: bucket index of the key (0 for 0 buckets).
// h = (h × 128 + byte) mod buckets, in wrapping 32-bit arithmetic. Below 2^25 buckets that
// expression never wraps, so the running value can be kept in 64 bits and reduced only when
// the next step could overflow: same residue, far fewer divisions.
namespace qv_hash_string {

constexpr uint32_t EXACT_WIDE_HASH_LIMIT = (1u << 25) - 1;
// The largest running value that × 128 + 255 keeps within 64 bits.
constexpr uint64_t WIDE_HASH_REDUCE_ABOVE = (UINT64_MAX - 255) / 128;

// The text's hash from a running value h < nb_buckets, its length in *length. Inline so
// that a frozen table's lookup keeps the hash in its own code.
inline uint32_t hash_text(uint32_t h, const char *text, uint32_t nb_buckets, uint64_t *length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    uint64_t i = 0;
    if (nb_buckets <= EXACT_WIDE_HASH_LIMIT) {
        uint64_t wide = h;
        for (; bytes[i] != 0; i++) {
            if (wide > WIDE_HASH_REDUCE_ABOVE)
                wide %= nb_buckets;
            wide = wide * 128u + bytes[i];
        }
        h = static_cast<uint32_t>(wide % nb_buckets);
    } else {
        for (; bytes[i] != 0; i++)
            h = (h * 128u + bytes[i]) % nb_buckets;
    }
    *length = i;
    return h;
}

}  // namespace qv_hash_string

inline uint32_t h_hash_string(const char *text, uint32_t nb_buckets)
{
    if (text == nullptr || nb_buckets == 0)
        return 0;
    uint64_t length;
    return qv_hash_string::hash_text(0, text, nb_buckets, &length);
}
uint32_t h_ws_hash_string(const void *bytes, uint32_t length, uint32_t nb_buckets);
uint32_t h_set_hash_string(uint32_t number, const char *text, uint32_t nb_buckets);

// Per-thread pool of scratch tables (size 2777, with values), handed out uncleared.
using hash_string_engine = object_engine;
hash_string_engine *init_hash_string_engine();                    // null when no memory
hash_string *get_hs_hash_string_engine(hash_string_engine *engine); // borrowed; null when no memory
void release_hs_hash_string_engine(hash_string_engine *engine, hash_string *table);  // others' tables ignored
void rm_hash_string_engine(hash_string_engine *engine, int32_t owner);  // count first, as object_pools.h
