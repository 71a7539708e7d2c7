// List sets: many short lists, numbered 0, 1, 2 ..., whose cells all live in one buffer,
// so millions of small lists cost one allocation per set. list_set has fixed-size cells
// read newest first; long_list_set (32-bit values) and str_list_set (byte strings) read
// newest first or, made forward, in pushing order. Pushing past the last list creates the
// lists up to it, empty; reading follows exactly a list's count of cells. No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;

// Fixed-size cells, newest first. A cell: int32 byte offset of the next older cell of its
// list, then cell_size payload bytes.
struct list_set {
    int32_t count;        // 0; not consulted
    int32_t owner;        // 0; not consulted
    uint32_t cell_size;   // payload bytes of every cell
    uint32_t nb_lists;    // lists 0 to nb_lists - 1 exist
    dl_tab *heads;        // per list, the byte offset of its newest cell
    dl_tab *counts;       // per list, its number of cells
    d_string *cells;      // the cells, as a byte buffer
    uint32_t used;        // bytes of the buffer in use
};

// 32-bit values. Cells are pairs of slots: next cell's slot index, value.
struct long_list_set {
    int32_t count;        // 0; not consulted
    int32_t owner;        // 0; not consulted
    uint32_t nb_lists;
    dl_tab *heads;        // per list, the slot of its first cell in reading order
    dl_tab *counts;       // per list, its number of cells
    dl_tab *cells;        // the pairs of slots
    uint32_t used;        // slots in use; from 1 when forward (slot 0 is never a cell), else from 0
    int32_t forward;      // 1: pushing order; 0: newest first
    dl_tab *tails;        // per list, the slot of its last cell (forward only; 0 otherwise)
};

// Byte strings. A cell: int32 byte offset of the next cell (-1 ends a chain), int32
// length, that many bytes. Fields as in long_list_set, with cells a byte buffer.
struct str_list_set {
    int32_t count;        // 0; not consulted
    int32_t owner;        // 0; not consulted
    uint32_t nb_lists;
    dl_tab *heads;        // per list, the byte offset of its first cell in reading order
    dl_tab *counts;       // per list, its number of cells
    d_string *cells;      // the cells, as a byte buffer
    uint32_t used;        // bytes in use; from 1 when forward, else from 0
    int32_t forward;      // 1: pushing order; 0: newest first
    dl_tab *tails;        // per list, the offset of its last cell (forward only)
};

// list_set. Constructors give a new set, or null when memory ran out.
list_set *init_list_set(uint32_t cell_size);      // heads and counts of 100, a 1000-byte buffer
// Adds cell_size bytes from cell at the head of the list; 1, or 0 when the set could not grow.
int push_cell_list_set(list_set *set, uint32_t list, const void *cell);
// Copies the payload of the cell at offset into payload (cell_size bytes); the offset of
// the next older cell of its list.
uint32_t next_cell_list_set(void *payload, uint32_t offset, const list_set *set);
// The payloads of the list, newest first, one after another from the start of out (its
// length set to their bytes, a NUL after them); their number, 0 for a list beyond the
// lists or when out could not grow. scratch is not needed and may be null.
uint32_t dump_list_list_set(d_string *out, uint32_t list, const list_set *set, d_string *scratch);
void clear_list_set(list_set *set);               // no lists, nothing used, heads emptied
void rm_list_set(list_set *set);                  // frees everything at once; null passes

// long_list_set.
long_list_set *init_long_list_set(uint32_t capacity, int forward);  // heads, counts, cells of capacity; tails of 100
// Appends (forward) or pushes at the head (newest first); 1, or 0 when the set could not grow.
int push_cell_long_list_set(long_list_set *set, uint32_t list, int32_t value);
int forward_push_cell_long_list_set(long_list_set *set, uint32_t list, int32_t value);
int reverse_push_cell_long_list_set(long_list_set *set, uint32_t list, int32_t value);
// The list's values in reading order into out from entry 0; their number, 0 for a list
// beyond the lists or when out could not grow.
uint32_t dump_list_long_list_set(dl_tab *out, uint32_t list, const long_list_set *set);
void clear_long_list_set(long_list_set *set);     // no lists, nothing used (forward: heads 0, used 1)
void rm_long_list_set(long_list_set *set);        // frees the four tables and the set; null passes

// File layout of a long_list_set (little-endian, no type header):
//   int32 forward flag; int32 n lists; int32 m used slots;
//   n × int32 heads; n × int32 counts; n × int32 tails; m × int32 cells
int write_long_list_set(FILE *file, const long_list_set *set);   // 1 when all written, else 0
// A new set whose tables have twice the needed capacity; null after "Corrupt list set: ..."
// or "Truncated list set: ..." (code 0) when the record is impossible or cut short.
long_list_set *read_long_list_set(FILE *file);
uint64_t file_size_long_list_set(const long_list_set *set);       // 12 + 12n + 4m
// The same bytes at *cursor (file_size_long_list_set bytes of room), advancing it.
void mem_write_long_list_set(const long_list_set *set, unsigned char **cursor);
// Reads the bytes at *cursor, never past end, and advances the cursor; a new set, or null
// after the errors of read_long_list_set (the cursor then stays).
long_list_set *mem_read_long_list_set(const unsigned char **cursor, const unsigned char *end);

// str_list_set.
str_list_set *init_str_list_set(int forward);     // heads, counts and tails of 100, a 1000-byte buffer
// Adds the length bytes as a cell, by the set's order; 1, or 0 when the set could not grow.
int push_cell_str_list_set(str_list_set *set, uint32_t list, uint32_t length, const void *bytes);
int forward_push_cell_str_list_set(str_list_set *set, uint32_t list, uint32_t length, const void *bytes);
int reverse_push_cell_str_list_set(str_list_set *set, uint32_t list, uint32_t length, const void *bytes);
uint32_t nb_cells_str_list_set(uint32_t list, const str_list_set *set);  // the list's count, 0 beyond the lists
// A list's first cell in reading order (-1 for a list without cells), where walks start.
int32_t head_str_list_set(uint32_t list, const str_list_set *set);
// Copies the cell's bytes into out (capacity made sufficient, no terminator, length field
// untouched), stores their number in *length and gives the next cell's offset (-1 after
// the last); for offset -1, *length 0 and 0. 0 with *length 0 also when out could not grow.
int32_t next_cell_str_list_set(d_string *out, uint32_t *length, int32_t offset, const str_list_set *set);
// Newest-first sets: copies the cell at position (0 the newest) into out and gives its
// length; 0 with out unchanged when the list or the position does not exist. On a forward
// set: 0 after raising "not implemented yet!" (code 0).
uint32_t get_cell_at_str_list_set(d_string *out, uint32_t list, uint32_t position, const str_list_set *set);
// Newest-first sets: each cell, newest first, as a C string at positions 0 onwards of out;
// their number. On a forward set: 0 after raising "not implemented yet!" (code 0). scratch
// holds each cell on its way (a temporary is used when it is null).
uint32_t dump_list_str_list_set(d_strings *out, uint32_t list, const str_list_set *set, d_string *scratch);
void clear_str_list_set(str_list_set *set);       // as clear_long_list_set
void rm_str_list_set(str_list_set *set);          // frees the tables, the buffer and the set; null passes
