// Tables whose elements never move: itab (pointers by index) and vtab (appended bytes by
// position). Storage comes in doubling buckets allocated on first use, so an address or
// position once given stays valid as the table grows. No locks.
#pragma once

#include <cstdint>

constexpr uint32_t ITAB_BUCKETS = 60;             // bucket b: 2^b slots, indexes 2^b - 1 to 2^(b+1) - 2
constexpr uint32_t ITAB_INDEX_LIMIT = 2147483647; // indexes stay below 2^31 - 1
constexpr uint32_t VTAB_CHUNKS = 63;              // chunk c: 2^c bytes, positions 2^c - 1 to 2^(c+1) - 2
constexpr uint64_t VTAB_FAILED = UINT64_MAX;      // append_vtab's failure value

struct itab {
    void **buckets[ITAB_BUCKETS];   // null until the bucket's first write; zero-filled then
};

struct vtab {
    char *chunks[VTAB_CHUNKS];      // null until first used
    uint64_t used[VTAB_CHUNKS];     // bytes handed out from each chunk
    uint64_t current;               // the chunk appends start from
};

// itab. Constructors give null only when memory ran out.
itab *init_itab();
void free_itab(itab *table);                              // buckets and record; null passes
// Stores the pointer at index, allocating its bucket; 1, or 0 for an index at or above
// ITAB_INDEX_LIMIT (with a warning) or when memory ran out.
int set_itab(itab *table, uint32_t index, void *pointer);
void *get_itab(const itab *table, uint32_t index);        // the pointer, or null (bucket missing, index too large)

// vtab.
vtab *init_vtab();                                        // no chunks; null when memory ran out
void free_vtab(vtab *table);                              // chunks and record; null passes
// Copies length bytes into the first chunk from the current one on whose free room
// exceeds length (a chunk of 2^c bytes holds at most 2^c - 1); the position of the first
// byte, or VTAB_FAILED when memory ran out or no chunk is large enough.
uint64_t append_vtab(vtab *table, const void *data, uint64_t length);
// The address of the byte at a position append_vtab gave (borrowed, stable); null when
// its chunk is missing.
char *get_vtab(const vtab *table, uint64_t position);
