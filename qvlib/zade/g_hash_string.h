// g_hash_string: a string hash table that is filled as an editable hash_string, then frozen
// once into a static_hash_string; lookups go to whichever form is present, so holders never
// ask which. Writing a table (stream or memory image) freezes it first. A frozen table is
// read-only and may be read by many threads without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

struct image_extent;
struct plmr;

constexpr int32_t G_HASH_STRING_FILE_TYPE = 823432141;   // opens the stream; no version word follows

// States: editable (editable set), frozen (frozen set), or empty (neither: a union of an
// empty side). Freezing is one-way.
struct g_hash_string {
    uint32_t count;                // reference count, 0 at creation
    int32_t owner;                 // owner tag, 0 at creation; -1 over a mapped image
    hash_string *editable;         // the table while it is being filled, or null
    static_hash_string *frozen;    // the table once frozen, or null
};

// The record is copied byte for byte into memory images.
static_assert(sizeof(g_hash_string) == 24);
static_assert(offsetof(g_hash_string, editable) == 8 && offsetof(g_hash_string, frozen) == 16);

// Life cycle.
// New editable record over init_hash_string(size, with_values); null when no memory.
g_hash_string *init_g_hash_string(uint32_t size, int with_values);
// Exact owner match; then at a count below 2 frees the editable table, releases the frozen
// one and frees the record, else lowers the count. Null passes through.
void rm_g_hash_string(g_hash_string *table, int32_t owner);
// When editable: freezes and frees the editable table. 1, or 0 when no memory (the table
// then stays editable).
int freeze_g_hash_string(g_hash_string *table);

// Access.
uint32_t get_info_g_hash_string(const char *key, const g_hash_string *table);   // QV_NONE when absent or no table
// The editable table's add_elt_hash_string / add_string_elt_hash_string. On a frozen table
// prints "try to use hash string after freeze!!!\n" on stderr and ends the process with
// status 1, or under a request's error trap (pup_exception.h) raises that text and gives
// HASH_STRING_ADD_FAILED; an empty record raises an error and gives HASH_STRING_ADD_FAILED.
uint32_t add_elt_g_hash_string(g_hash_string *table, const char *key, uint32_t info);
uint32_t add_string_elt_g_hash_string(g_hash_string *table, const char *key, const char *value);
// New editable record (count 0, owner 0): two editable tables give union_hash_string (b's
// infos shifted by a's key count); otherwise the editable side is frozen for the moment
// and union_static_hash_string unions the two (infos unchanged). An empty side gives a
// record without a table. Null when no memory.
g_hash_string *union_g_hash_string(const g_hash_string *a, const g_hash_string *b);

// Stream format (little-endian int32 words):
//   823432141
//   8389273 then the hash_string stream (which opens with 8389273 again), or 100000000
//   2987832 then the static_hash_string stream (which opens with 2987832 again), or 100000000
// Freezes first, so the editable part is 100000000. 1, or 0 on a write error or when the
// table could not be frozen.
int write_g_hash_string(FILE *file, g_hash_string *table);
// New record holding what the stream holds; null after "it is not the generic hash
// string\n" (another type code), "Truncated generic hash string: ..." or a part's errors.
g_hash_string *read_g_hash_string(FILE *file);

// Memory image: the 24-byte record (editable place 0), then the frozen table's image. Each
// operation freezes first; mem_ gives 0 when that fails.
uint64_t mem_g_hash_string(g_hash_string *table);
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used (0 when not frozen).
uint64_t serialize_g_hash_string(void *buffer, g_hash_string *table);
// Appends the image at the stream's position (a multiple of 8); the bytes written, or 0.
uint64_t serialize_to_file_g_hash_string(FILE *file, g_hash_string *table);
// Read-only frozen record over a mapped image (owner -1; release with owner -1), its
// records from region (the heap when null). Null when no memory, or after the corruption
// error (mem_image.h).
g_hash_string *offset_pointers_g_hash_string_with_plmr(const g_hash_string *image, const image_extent *extent, plmr *region);
g_hash_string *offset_pointers_g_hash_string(const g_hash_string *image, const image_extent *extent);
