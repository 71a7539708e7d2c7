// static_hash_long: the frozen, read-only form of a hash_long in two flat arrays, written
// into compiled resources and mapped as a memory image. Any number of threads read it
// without locks; nothing here changes a frozen table. The bucket count and hash are the
// source's (h_hash_long), so it answers exactly like the table it was frozen from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct dl_tab;
struct hash_long;

constexpr int32_t STATIC_HASH_LONG_FILE_TYPE = 37937;   // stream type code and file header type
constexpr int32_t STATIC_HASH_LONG_VERSION = 1;
// Owner tag of a record relocated over a mapped image: its arrays are not ours.
constexpr int32_t STATIC_HASH_LONG_MAPPED_OWNER = -1;

struct static_hash_long {
    uint32_t count;        // reference count, 0 at creation
    int32_t owner;         // owner tag, 0 at creation; -1 over a mapped image
    uint32_t nb_keys;
    uint32_t nb_buckets;
    uint32_t *starts;      // per bucket, the index of its first cell, or QV_NONE when empty
    uint32_t nb_cells;
    // 0 in images and built tables; 1 in a record relocated into a pooled region, which goes
    // with the region and is never freed on its own.
    uint32_t in_region;
    uint32_t *cells;       // per non-empty bucket in index order: key, info pairs, then QV_END_OF_LIST
};

// The record is copied byte for byte into memory images.
static_assert(sizeof(static_hash_long) == 40);
static_assert(offsetof(static_hash_long, nb_keys) == 8 && offsetof(static_hash_long, nb_buckets) == 12);
static_assert(offsetof(static_hash_long, starts) == 16 && offsetof(static_hash_long, nb_cells) == 24);
static_assert(offsetof(static_hash_long, in_region) == 28 && offsetof(static_hash_long, cells) == 32);

// Life cycle.
// New frozen table from an editable one (unchanged); null when no memory, or after an
// error when the source holds the key QV_END_OF_LIST, which would end its bucket.
static_hash_long *hash_long_to_static_hash_long(const hash_long *table);
static_hash_long *init_static_hash_long();   // every field 0; null when no memory
// A record with owner -1 accepts any owner; otherwise nothing unless owner equals the tag.
// At a count below 2 frees the arrays (not for owner -1) and the record; else lowers the count.
void rm_static_hash_long(static_hash_long *table, int32_t owner);

// Lookups; results need no release.
uint32_t get_info_static_hash_long(int32_t key, const static_hash_long *table);   // the info, or QV_NONE
// The n-th key counted from 1 in bucket and cell order; QV_NONE for n = 0 or n past the key count.
int32_t get_nth_key_static_hash_long(uint32_t n, const static_hash_long *table);
// Writes the keys at 0, 1, 2 ... of keys (grown as needed); their number, 0 without keys.
uint32_t get_all_keys_static_hash_long(dl_tab *keys, const static_hash_long *table);
uint32_t get_size_tab_static_hash_long(const static_hash_long *table);   // the bucket count; 0 for null

// Stream layout, little-endian int32 words: type 37937, version 1, key count, bucket count,
// bucket starts, cell count, cells. Writers give 1, or 0 on a write error.
int write_static_hash_long(FILE *file, const static_hash_long *table);
// New table, or null after "Unknown file type.", "Unknown version." or a report of a
// truncated or inconsistent stream (counts, starts and bucket ends are checked).
static_hash_long *read_static_hash_long(FILE *file);
// Reads a file of file-header type 37937 followed by the stream; null after "Unable to
// open %s.", "Unknown version in %s." or the reader's errors.
static_hash_long *load_static_hash_long(const char *path);

// Memory image: the 40-byte record, the bucket starts, the cells; each part 8-aligned.
uint64_t mem_static_hash_long(const static_hash_long *table);   // image bytes
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used.
uint64_t serialize_static_hash_long(void *buffer, const static_hash_long *table);
// Appends the image at the stream's position (a multiple of 8), pointers as file offsets;
// the bytes written, or 0 on a write error.
uint64_t serialize_to_file_static_hash_long(FILE *file, const static_hash_long *table);
// Read-only record over a mapped image (owner -1; arrays left in the mapping), from region
// or the heap when null; null when no memory, or after "%s: corrupt image\n" when an
// array or the cell layout leaves the extent. rm_static_hash_long frees a heap record; a
// region's record goes with its region.
static_hash_long *offset_pointers_static_hash_long_with_plmr(const static_hash_long *image,
                                                             const image_extent *extent, plmr *region);
static_hash_long *offset_pointers_static_hash_long(const static_hash_long *image, const image_extent *extent);
