// hash_map: strings paired with numbers. With set_hash_map it is a two-way map between
// strings and the numbers the caller gives them (the suffix array numbers its tokens this
// way); with set_info_hash_map it maps each key to a value text, every distinct value
// stored once under a value number. No reference count and no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct hash_string;
struct d_strings;
struct image_extent;
struct plmr;

constexpr int32_t HASH_MAP_FILE_TYPE = 4274627;   // opens the stream written here
constexpr int32_t HASH_MAP_VERSION = 2;           // key and value sides; streams without the header hold keys only
constexpr uint32_t HASH_MAP_BUILD_SIZE = 1000;    // size of the map build_info_hash_map makes

// How a record holds its members.
constexpr uint32_t HASH_MAP_OWNED = 0;            // everything is the map's own
constexpr uint32_t HASH_MAP_MAPPED_HEAP = 1;      // read-only copy over an image; records from the heap
constexpr uint32_t HASH_MAP_MAPPED_REGION = 2;    // read-only copy over an image; records from a region

struct hash_map {
    hash_string *keys_table;    // key -> its number (the value number with set_info_hash_map)
    d_strings *keys;            // the key text at each number
    hash_string *values_table;  // value text -> value number
    d_strings *values;          // the value text of each value number
    uint32_t nb_values;         // distinct values; also the next value number
    uint32_t mapped;            // HASH_MAP_OWNED or a copy over an image; 0 in images
};

// The record is copied byte for byte into memory images.
static_assert(sizeof(hash_map) == 40);
static_assert(offsetof(hash_map, keys) == 8 && offsetof(hash_map, values_table) == 16);
static_assert(offsetof(hash_map, values) == 24 && offsetof(hash_map, nb_values) == 32);

// Life cycle.
hash_map *init_hash_map(uint32_t size);   // new empty map, all four members of that size; null when no memory
// Frees the map and its members. A copy over an image frees only its heap records (a
// region's copy goes with the region). Null passes through.
void free_hash_map(hash_map *map);

// Numbers. Both setters refuse a read-only copy over an image (warning, nothing stored).
// keys[number] = key and key -> number; the key count. A number of QV_NONE or more raises
// "number is too big" and stores nothing.
uint32_t set_hash_map(hash_map *map, const char *key, uint32_t number);
uint32_t get_value_hash_map(const hash_map *map, const char *key);   // the key's number, or QV_NONE
// The key text stored at number (borrowed: valid until the map changes); "" for a number
// never set.
const char *get_key_hash_map(const hash_map *map, uint32_t number);

// Values. Sets the key's value, interning the value text; the key count (0 when no memory
// was left).
uint32_t set_info_hash_map(hash_map *map, const char *key, const char *value);
const char *get_info_hash_map(const hash_map *map, const char *key);  // the value text (borrowed), or null
// A new map (size HASH_MAP_BUILD_SIZE) of the file's "key,value" lines: the key ends at
// the first comma, the value is the rest ("" without a comma); empty lines are skipped. A
// file that cannot be opened gives an empty map and no error; null only when no memory.
hash_map *build_info_hash_map(const char *path);

// Stream layout (little-endian):
//   int32   4274627             type code
//   int32   2                   version
//   hash_string stream          the key table
//   d_strings record            the keys
//   hash_string stream          the value table
//   d_strings record            the values
//   int32   value count
// Streams that begin directly with the key table (8389273) hold only the key table and the
// keys; they read back with an empty value side.
int write_hash_map(FILE *file, const hash_map *map);   // 1, or 0 on a write error
// A new map, or null after "Unknown version (%u)", the members' reader errors or
// "Corrupt hash map: ..." (code 0).
hash_map *read_hash_map(FILE *file);

// Memory image: the 40-byte record (four member pointers, value count, 4 bytes of 0), then
// the images of the key table, keys, value table and values, each present one at a
// multiple of 8.
uint64_t mem_hash_map(const hash_map *map);                  // image bytes
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used.
uint64_t serialize_hash_map(void *buffer, const hash_map *map);
// Appends the image at the stream's position (a multiple of 8; the stream open for reading
// and writing), pointers as file offsets; the bytes written, or 0 on failure.
uint64_t serialize_to_file_hash_map(FILE *file, const hash_map *map);
// Read-only copy over a mapped image, its records from region (the heap when null); the
// members' arrays stay in the mapping. Release with free_hash_map. Null when no memory.
hash_map *offset_pointers_hash_map_with_plmr(const hash_map *image, const image_extent *extent, plmr *region);
hash_map *offset_pointers_hash_map(const hash_map *image, const image_extent *extent);
