// static_d_strings: a frozen vector of NUL-terminated strings in one byte block with an
// offset per string, for the string tables of compiled resources (rule sets, classifiers,
// taggers, phrase matchers, spellers). Built once from a d_strings, then written, loaded,
// read in place from memory or mapped as an image; read-only afterwards and shared between
// threads without locks. Shared with a reference count and an owner tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_strings;
struct image_extent;
struct plmr;

constexpr int32_t STATIC_D_STRINGS_TYPE = 9234323;   // record type code and file type
constexpr int32_t STATIC_D_STRINGS_VERSION = 1;
constexpr int32_t STATIC_D_STRINGS_MAPPED_OWNER = -1; // owner of a record relocated over an image

// Where a record's arrays live, which decides what a release frees.
constexpr uint32_t STATIC_D_STRINGS_OWNS = 0;         // arrays from qv_alloc, freed with the record
constexpr uint32_t STATIC_D_STRINGS_BORROWS = 1;      // arrays in the caller's memory or a mapping
constexpr uint32_t STATIC_D_STRINGS_IN_REGION = 2;    // borrowed arrays and the record inside a region

struct static_d_strings {
    uint32_t count;        // reference count, 0 at creation
    int32_t owner;         // owner tag, 0 at creation; -1 when relocated over an image
    uint32_t nb_strings;   // strings 0 .. nb_strings - 1
    uint32_t storage;      // STATIC_D_STRINGS_OWNS .. _IN_REGION; 0 in every image
    uint32_t *offsets;     // per string, where it begins in data
    uint32_t data_length;  // bytes of data
    uint32_t padding;      // 0
    char *data;            // the strings, each followed by a NUL, back to back
};
// The record is copied into memory images as it is laid out here.
static_assert(sizeof(static_d_strings) == 40 && offsetof(static_d_strings, offsets) == 16 &&
              offsetof(static_d_strings, data) == 32);

// Life cycle. Constructors give null when memory ran out.
static_d_strings *init_static_d_strings();   // empty and zeroed
// Freezes strings 0 .. count - 1 of v (a missing one gives ""); null for count 0.
static_d_strings *d_strings_to_static_d_strings(uint32_t count, const d_strings *v);
// The other way, for owners that keep editable strings and store frozen ones: strings 0 ..
// count - 1 of table set at the same indexes of into. 1, or 0 when memory ran out.
int static_d_strings_into_d_strings(d_strings *into, const static_d_strings *table);
// Owner first: nothing unless owner matches; lowers a count of 2 or more; else frees the
// arrays it owns and the record (a record inside a region stays). Null passes.
void rm_static_d_strings(static_d_strings *table, int32_t owner);

// The string at index (borrowed), or null when index is not below the count.
const char *get_at_static_d_strings(uint32_t index, const static_d_strings *table);

// Object record (little-endian):
//   int32   type code 9234323
//   int32   version 1
//   int32   n                   strings
//   n ×     int32 offsets       each below m
//   int32   m                   data bytes; the last is a NUL when n > 0
//   m bytes data
int write_static_d_strings(FILE *file, const static_d_strings *table);   // 1 when all written, else 0
// A new table owning its arrays, or null after "Incorrect file type (%u)\n", "Unknown
// version (%u)\n", "Truncated frozen string table: ..." or "Corrupt frozen string table: ..." (code 0).
static_d_strings *read_static_d_strings(FILE *file);
// The same from memory between *cursor and end: the new record's arrays point into that
// memory (nothing copied) and *cursor moves past the data. Same failures; *cursor then stays.
static_d_strings *mem_read_static_d_strings(const unsigned char **cursor, const unsigned char *end);
void mem_free_static_d_strings(static_d_strings *table);   // frees only the record; null passes
// A file: the header (version 1, type 9234323), then the record. Null after "%s: cannot open
// file\n", "%s: unknown file type (%u)\n" or the reader's error.
static_d_strings *load_static_d_strings(const char *path);

// Memory image: the 40-byte record, then the offsets and the data, each at a multiple of 8.
uint64_t mem_static_d_strings(const static_d_strings *table);
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used.
uint64_t serialize_static_d_strings(void *buffer, const static_d_strings *table);
// Appends the image at the stream's position (a multiple of 8), places as file offsets;
// the bytes written, or 0 on a write error.
uint64_t serialize_to_file_static_d_strings(FILE *file, const static_d_strings *table);
// Read-only record over an image (owner -1, arrays left in the mapping), from region or the
// heap; rm_static_d_strings with owner -1 frees a heap one. Null when no memory, or after
// "%s: corrupt image\n" when an array or an offset leaves the image.
static_d_strings *offset_pointers_static_d_strings_with_plmr(const static_d_strings *image,
                                                             const image_extent *extent, plmr *region);
static_d_strings *offset_pointers_static_d_strings(const static_d_strings *image, const image_extent *extent);
