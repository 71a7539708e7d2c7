// ss_map: a map from strings to strings, a hash_string from key to the position of its value
// in a d_strings of values. Setting a key again appends the new value and points the key at
// it; the older value stays in the vector. Nothing in the system calls it. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct hash_string;

constexpr int32_t SS_MAP_FILE_TYPE = 2003080581;   // type code opening the stream format
constexpr int32_t SS_MAP_VERSION = 1;
constexpr uint32_t SS_MAP_KEYS_SIZE = 1237;        // size given to the key table
constexpr uint32_t SS_MAP_VALUES_ROOM = 1024;      // room given to the value vector

struct ss_map {
    hash_string *keys;    // key -> position of its newest value in values
    d_strings *values;    // every value ever set, in order
};

// Life cycle. init_ss_map gives null when memory ran out.
ss_map *init_ss_map();
void free_ss_map(ss_map *map);   // with its table and values; null passes

// 1, or 0 when memory ran out (the map keeps the key's older value then).
int set_ss_map(ss_map *map, const char *key, const char *value);
// Copies the key's value into out and gives 1; 0 when absent (out unchanged).
int get_ss_map(const ss_map *map, const char *key, d_string *out);

// Stream format: int32 2003080581, int32 1, the key table as write_hash_string writes it,
// then the values as write_d_strings writes them.
int write_ss_map(const ss_map *map, FILE *file);   // 1, or 0 on a write error
// 0 when written, -1 when path cannot be opened with "wb" or a write (or the close) failed.
int save_ss_map(const ss_map *map, const char *path);
// A new map, or null after "Incorrect file type (%u)", "Unknown version (%u)", an error of
// the table or vector reader, or "Corrupt string map: ..." for a key pointing past the values.
ss_map *read_ss_map(FILE *file);
ss_map *load_ss_map(const char *path);   // null also when path cannot be opened with "rb"
