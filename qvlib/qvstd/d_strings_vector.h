// d_strings_vector: a vector of string vectors. Each entry holds the strings of one
// d_strings as a block in a shared character buffer (a NUL, then each string with its
// NUL, in index order), so many small vectors cost three allocations. The XML document
// collection keeps its per-field configuration lists in one. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;

struct d_strings_vector {
    uint32_t count;        // reference count, 0 at creation
    int32_t owner;         // owner tag, 0 at creation
    uint32_t nb_entries;   // highest index set + 1
    dl_tab *counts;        // per entry, its number of strings
    dl_tab *offsets;       // per entry, the byte offset of its block (the block's leading NUL)
    uint32_t used;         // bytes of chars in use; starts at 1
    d_string *chars;       // the blocks; only its buffer and capacity are used
};

// Life cycle.
// Both tables of size entries and a character buffer of size + 1 bytes; null when memory ran out.
d_strings_vector *init_d_strings_vector(uint32_t size);
// Owner first: nothing unless owner matches; then lowers a count above 1, else frees all. Null passes.
void rm_d_strings_vector(d_strings_vector *vector, int32_t owner);
void clear_d_strings_vector(d_strings_vector *vector);   // no entries, used 1, tables zeroed

// Entries.
// Stores a copy of the strings of source (in index order, empty strings included) as the
// entry at index: over the old block when it is no shorter, else appended (the old bytes
// become dead). 1, or 0 after raising "Can't allocate more memory." (code 2), the entry unchanged.
int set_at_d_strings_vector(d_strings_vector *vector, uint32_t index, const d_strings *source);
// Clears dest and appends the entry's strings in order with d_strings_add_str (an entry
// never set gives none); dest's used bytes, or 0 when dest could not grow (raised there).
uint32_t get_at_d_strings_vector(d_strings *dest, const d_strings_vector *vector, uint32_t index);

// Binary record (little-endian):
//   int32   reference count
//   int32   owner tag
//   int32   n                   number of entries
//   (n + 1) × int32 string counts
//   (n + 1) × int32 offsets
//   int32   u                   used bytes
//   u bytes                     the character buffer's first u bytes, byte 0 (NUL) included
int write_d_strings_vector(FILE *file, const d_strings_vector *vector);   // 1 when all written, else 0
// Reads a record into vector, replacing its entries, reference count and owner tag; the
// character bytes read (u), or 0 after "Corrupt vector of string vectors: ..." or
// "Truncated ..." (code 0), the vector then left empty with its own count and owner.
// Every entry is checked to decode inside the used bytes.
uint32_t read_d_strings_vector(d_strings_vector *vector, FILE *file);
