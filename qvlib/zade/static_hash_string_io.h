// The stored forms of static_hash_string: the versioned stream format embedded in compiled
// resources (classifiers, taggers, spellers, word tables), a file with the common header,
// an in-place reader over a memory buffer, and the relocatable memory image. Readers check
// every count, index and length against the input before trusting it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/static_hash_string.h"

struct image_extent;
struct plmr;

constexpr int32_t STATIC_HASH_STRING_FILE_TYPE = 2987832;   // opens the stream; also the file header's type
constexpr int32_t STATIC_HASH_STRING_VERSION = 3;           // newest layout; 2 and 1 are still read

// The layout a writer produces for a compatibility date (0: the newest).
int32_t get_write_version_static_hash_string(int32_t date);

// Stream format. The writer uses the process-wide compatibility date; 1, or 0 on a write error.
int write_static_hash_string(FILE *file, const static_hash_string *table);
// The same in the given version (3, 2 or 1); 0 also for another version.
int write_version_static_hash_string(FILE *file, const static_hash_string *table, int32_t version);
// New table owning its arrays, or null after "Unknown file type.", "Unknown version." or
// "Truncated static hash string: ..." / "Corrupt static hash string: ..." (code 0); null
// also when a block was refused, which the allocator alone reports.
static_hash_string *read_static_hash_string(FILE *file);
// Reads a file opening with the common header (type 2987832) and then the stream; null after
// "Unable to open %s.", "Unknown version in %s." or the reader's errors.
static_hash_string *load_static_hash_string(const char *path);
// Reads the stream at *position, never past end, and advances *position past it. At a
// 4-aligned position the arrays stay in the buffer (owner -1: the buffer must outlive the
// table); elsewhere they are copied. Errors as read_static_hash_string; *position is then
// unchanged. Release with mem_free_static_hash_string.
static_hash_string *mem_read_static_hash_string(const unsigned char **position, const unsigned char *end);
// Frees a table from mem_read_static_hash_string: the record, and the arrays it copied.
void mem_free_static_hash_string(static_hash_string *table);

// Memory image: the 80-byte record, then the bucket starts, the cells, the key bytes, the
// value texts and the id table, each present part at a multiple of 8.
uint64_t mem_static_hash_string(const static_hash_string *table);   // image bytes
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used.
uint64_t serialize_static_hash_string(void *buffer, const static_hash_string *table);
// Appends the image at the stream's position (a multiple of 8), pointers as file offsets;
// the bytes written, or 0 on a write error or a misaligned position.
uint64_t serialize_to_file_static_hash_string(FILE *file, const static_hash_string *table);
// Read-only record over a mapped image (owner -1), from region (the heap when null); the
// arrays stay in the mapping. rm_ and free_ release a heap record only. Every array, start,
// key offset and id is checked against the extent first. Null when no memory, or after
// "%s: corrupt image\n".
static_hash_string *offset_pointers_static_hash_string_with_plmr(const static_hash_string *image,
                                                                 const image_extent *extent, plmr *region);
static_hash_string *offset_pointers_static_hash_string(const static_hash_string *image, const image_extent *extent);
