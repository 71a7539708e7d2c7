// g_hash_long: an integer hash table that is filled as an editable hash_long, then frozen
// once into a static_hash_long; lookups go to whichever form is present. Writing a table
// (stream or memory image) freezes it first. A frozen table is read-only and may be read by
// many threads without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zade/hash_long.h"
#include "zade/static_hash_long.h"

struct image_extent;
struct plmr;

constexpr int32_t G_HASH_LONG_FILE_TYPE = 37998;   // opens the stream; also the file header's type
constexpr int32_t G_HASH_LONG_VERSION = 1;

// States: editable (editable set), frozen (frozen set), or empty (neither: a stream that
// held no part). Freezing is one-way.
struct g_hash_long {
    uint32_t count;              // reference count, 0 at creation
    int32_t owner;               // owner tag, 0 at creation; -1 over a mapped image
    hash_long *editable;         // the table while it is being filled, or null
    static_hash_long *frozen;    // the table once frozen, or null
};

// The record is copied byte for byte into memory images.
static_assert(sizeof(g_hash_long) == 24);
static_assert(offsetof(g_hash_long, editable) == 8 && offsetof(g_hash_long, frozen) == 16);

// Life cycle.
g_hash_long *init_g_hash_long(uint32_t size);   // new editable record over init_hash_long(size); null when no memory
// Exact owner match; then at a count below 2 frees the editable table, releases the frozen
// one and frees the record, else lowers the count. Null passes through.
void rm_g_hash_long(g_hash_long *table, int32_t owner);
// Above a count of 1 lowers the count; otherwise frees as rm_g_hash_long does. Null passes.
void free_g_hash_long(g_hash_long *table);
// When editable: freezes and frees the editable table. 1, or 0 when freezing failed (no
// memory, or the key 100000001 that a frozen table cannot hold); the table then stays editable.
int freeze_g_hash_long(g_hash_long *table);

// Access.
uint32_t get_info_g_hash_long(int32_t key, const g_hash_long *table);   // QV_NONE when absent or no table
// The editable table's add_elt_hash_long. On a frozen table prints "try to use hash int32_t
// after freeze!!!\n" on stderr and ends the process with status 1, or under a request's
// error trap (pup_exception.h) raises that text and gives 0; an empty record raises an
// error and gives 0.
uint32_t add_elt_g_hash_long(g_hash_long *table, int32_t key, uint32_t info);
// Bucket count of the frozen table, else of the editable one, else 0.
uint32_t get_size_tab_g_hash_long(const g_hash_long *table);

// Stream format (little-endian int32 words):
//   37998, version 1
//   982738 then the hash_long stream (which opens with 982738 again), or 100000000
//   37937 then the static_hash_long stream (which opens with 37937 again), or 100000000
// Freezes first, so the editable part is 100000000. 1, or 0 on a write error or when the
// table could not be frozen.
int write_g_hash_long(FILE *file, g_hash_long *table);
// New record (its frozen table with one reference), or null after "Unknown file type.",
// "Unknown version.", "Truncated generic hash int32_t: ..." or a part's errors (code 0).
g_hash_long *read_g_hash_long(FILE *file);
// Reads a file opening with the common header (type 37998), then the stream; null after
// "Unable to open %s.", "Unknown version in %s." or the reader's errors.
g_hash_long *load_g_hash_long(const char *path);

// Memory image: the 24-byte record (editable place 0), then the frozen table's image. Each
// operation freezes first; mem_ gives 0 when that fails.
uint64_t mem_g_hash_long(g_hash_long *table);
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used (0 when not frozen).
uint64_t serialize_g_hash_long(void *buffer, g_hash_long *table);
// Appends the image at the stream's position (a multiple of 8); the bytes written, or 0.
uint64_t serialize_to_file_g_hash_long(FILE *file, g_hash_long *table);
// Read-only frozen record over a mapped image (owner -1; release with owner -1 or
// free_g_hash_long), its records from region (the heap when null). Null when no memory, or after the corruption
// error (mem_image.h).
g_hash_long *offset_pointers_g_hash_long_with_plmr(const g_hash_long *image, const image_extent *extent, plmr *region);
g_hash_long *offset_pointers_g_hash_long(const g_hash_long *image, const image_extent *extent);
