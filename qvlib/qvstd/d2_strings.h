// Two small string tables. d2_strings: strings by row and column, one d_strings per row made
// on its first write (per-item string lists of result records, the crawler's configuration).
// dd_string: a sparse table of d_strings by index, each made on its first write, optionally
// inside a pooled region (name tables of the categorizers and collections). Clearing
// empties entries without releasing them, so tables reused per document keep their storage.
// No locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dp_tab;
struct plmr;
struct vio_handle;

struct d2_strings {
    uint32_t nb_rows;   // highest row index written + 1
    dp_tab *rows;       // d_strings per row, null for a row never written
};

struct dd_string {
    uint32_t count;      // reference count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    uint32_t highest;    // largest index ever written (0 for an empty table)
    dp_tab *entries;     // d_string per index, null for an index never written
    plmr *pool;          // region new entries come from, or null for the heap
    int32_t own_pool;    // 1 when the table made the region and frees it with itself
};

// ---------------------------------------------------------------------------------------
// d2_strings. Constructors and setters give null / 0 only when memory ran out.
d2_strings *init_d2_strings(uint32_t size);    // no rows, room for size row pointers
void free_d2_strings(d2_strings *table);       // every row (rm_d_strings, owner 0) and the record; null passes
void clear_d2_strings(d2_strings *table);      // empties every row; the rows stay
// Make the row when missing (init_d_strings(100)), then the row's own setter. 1, or 0.
int set_at_d2_strings(d2_strings *table, uint32_t row, uint32_t column, const char *text);
int compact_set_at_d2_strings(d2_strings *table, uint32_t row, uint32_t column, const char *text);
int set_at_d2_strings_fixed(d2_strings *table, uint32_t row, uint32_t column, const char *text, uint32_t width);
// Null for a missing row; else the row's string at the column ("" for one never written). Borrowed.
char *get_at_d2_strings(const d2_strings *table, uint32_t row, uint32_t column);
// Columns 0..count-1 of the row into indexes 0..count-1 of dest ("" where missing). 1, or 0
// when dest could not grow.
int get_line_d2_strings(d_strings *dest, const d2_strings *table, uint32_t row, uint32_t count);

// Record layout (little-endian), the same from the stream and the vio writers:
//   int32   r                   number of rows
//   r ×     int32 presence      1 for a row, QV_NONE for a missing one
//           [d_strings record]  after a presence word of 1
int write_d2_strings(FILE *file, const d2_strings *table);          // 1 when all written, else 0
int vio_write_d2_strings(vio_handle *handle, const d2_strings *table);
// A new table; any presence word but 1 leaves the row missing. Null after "Truncated 2-D
// string table: ..." or a row reader's error (code 0).
d2_strings *read_d2_strings(FILE *file);
d2_strings *vio_read_d2_strings(vio_handle *handle);

// ---------------------------------------------------------------------------------------
// dd_string.
dd_string *init_dd_string(uint32_t size);   // heap entries; null when memory ran out
// With a region: entries and the entry table come from it. Without: the table makes its own
// region (block 8192) for the entries and frees it with itself. Null when memory ran out.
dd_string *plmr_init_dd_string(uint32_t size, plmr *pool);
// Owner first: nothing unless owner matches; lowers a count above 1; else frees all. Null passes.
void rm_dd_string(dd_string *table, int32_t owner);
void clear_dd_string(dd_string *table);    // every entry emptied; entries stay
// Makes the entry when missing (capacity n + 10), then copies n bytes of text; its length
// becomes n. 1, or 0 when memory ran out.
int set_at_dd_string(dd_string *table, uint32_t index, const char *text);
int set_at_dd_string_with_len(dd_string *table, uint32_t index, const char *text, uint64_t n);
char *get_at_dd_string(const dd_string *table, uint32_t index);   // the entry's buffer (borrowed), or null
// Appends other's non-empty entries in index order at consecutive indexes after the last
// existing entry (from 0 for an empty table); other may be table. 1, or 0 when memory ran out.
int strcat_dd_string(dd_string *table, const dd_string *other);
