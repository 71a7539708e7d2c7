// Sparse two-dimensional tables: dl2_tab of 32-bit integers (per-id lists and matrices of
// a hundred callers) and df2_tab of floats, each a pointer table of rows made on first
// write. Missing rows and columns past a row's end read as neutral values. Also their
// per-thread pools and the memory image of df2_tab. No locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/object_pools.h"

struct dl_tab;
struct dp_tab;
struct df_tab;
struct image_extent;
struct plmr;

// Integer rows.
struct dl2_tab {
    uint32_t last_row;   // highest row index ever written (0 for a new table); loops run 0..last_row
    dp_tab *rows;        // dl_tab rows, null where missing
};

// Float rows.
struct df2_tab {
    uint32_t row_count;  // highest row index written + 1 (0 for a new table)
    dp_tab *rows;        // df_tab rows, null where missing
};

// df2_tab is copied into memory images as it is laid out here.
static_assert(sizeof(df2_tab) == 16 && offsetof(df2_tab, rows) == 8);

// ---------------------------------------------------------------------------------------
// dl2_tab. Constructors give null only when memory ran out.
dl2_tab *init_dl2_tab(uint32_t rows);              // empty, with room for rows row pointers
void free_dl2_tab(dl2_tab *table);                 // every row, the pointer table and the record; null passes
// Makes a missing row (init_dl_tab(10)) and raises last_row as needed; the slot's address,
// or null when memory ran out (nothing stored).
int32_t *set_at_dl2_tab(dl2_tab *table, uint32_t row, uint32_t column, int32_t value);
int32_t get_at_dl2_tab(const dl2_tab *table, uint32_t row, uint32_t column);       // 0 when missing
int32_t get_at_dl2_tab_old(const dl2_tab *table, uint32_t row, uint32_t column);   // QV_NONE for a missing row
// old != 0: get_at_dl2_tab_old, else get_at_dl2_tab.
int32_t get_at_dl2_tab_actual(const dl2_tab *table, uint32_t row, uint32_t column, int old);
int32_t *get_line_dl2_tab(const dl2_tab *table, uint32_t row);   // the row's values (borrowed), or null
void clear_line_dl2_tab(dl2_tab *table, uint32_t row);           // frees the row; last_row stays
void clear_dl2_tab(dl2_tab *table);                              // zeroes every row; rows and last_row stay
// shift_dl_tab on the row when it exists; 1 (also for a missing row), or 0 when it failed.
int shift_dl2_tab(dl2_tab *table, uint32_t row, uint32_t index, int32_t delta);
// Moves the rows from index on by delta. delta > 0 opens missing rows at index (last_row
// follows the rows it moves); delta < 0 frees the rows at index + delta to index - 1 and
// moves the later ones down (last_row stays). 1, or 0 when index + delta < 0 or memory ran out.
int shift_rows_dl2_tab(dl2_tab *table, uint32_t index, int32_t delta);

// Record layout (little-endian):
//   int32   last row
//   per row 0..last row: int32 QV_NONE for a missing row, or int32 1 then the dl_tab record
int write_dl2_tab(FILE *file, const dl2_tab *table);   // 1 when all written, else 0
// A new table, or null after "Corrupt 2-D table: ...", "Truncated 2-D table: ..." or a
// row reader's error (code 0).
dl2_tab *read_dl2_tab(FILE *file);

// Pool of dl2_tab (init_dl2_tab(100)), handed out as the last user left them; contracts as object_pools.h.
using dl2_engine = object_engine;
dl2_engine *init_dl2_engine();
dl2_tab *get_dl2_dl2_engine(dl2_engine *engine);
void release_dl2_dl2_engine(dl2_engine *engine, dl2_tab *table);
void rm_dl2_engine(dl2_engine *engine, int32_t owner);

// ---------------------------------------------------------------------------------------
// df2_tab.
df2_tab *init_df2_tab(uint32_t rows);              // empty; null when memory ran out
// Frees every row (also those kept past the row count by clearing), the pointer table and
// the record; null passes. Never on a relocated copy.
void free_df2_tab(df2_tab *table);
// Makes a missing row (init_df_tab(100)), raises row_count as needed; the slot, or null.
float *set_at_df2_tab(df2_tab *table, uint32_t row, uint32_t column, float value);
float get_at_df2_tab(const df2_tab *table, uint32_t row, uint32_t column);   // 0.0 when missing
float *get_line_df2_tab(const df2_tab *table, uint32_t row);                 // the row's values, or null
void clear_df2_tab(df2_tab *table);   // zeroes every row, row_count 0; rows are kept for reuse

// Record layout (little-endian):
//   int32   row count n
//   per row 0..n-1: int32 0 for a missing row, or int32 1 then the df_tab record
int write_df2_tab(FILE *file, const df2_tab *table);   // 1 when all written, else 0
// A new table, or null after "Corrupt 2-D float table: ...", "Truncated 2-D float table:
// ..." or a row reader's error (code 0).
df2_tab *read_df2_tab(FILE *file);

// Memory image (at an 8-aligned offset P):
//   P+0  the record: uint32 row count, 4 bytes padding, place of the dp_tab record
//   P+16 the dp_tab record (32 bytes: growable, padding, place of the items, size,
//        padding, pool as the writer held it)
//   P+48 the items: size × 8 bytes, the place of each row's image or 0 for a missing row
//   then each existing row's df_tab image in row order, each at a multiple of 8.
uint64_t mem_df2_tab(const df2_tab *table);
// Builds the image at buffer (at least mem_df2_tab bytes, zero-filled by the caller); bytes used.
uint64_t serialize_df2_tab(void *buffer, const df2_tab *table);
// Appends the image at the position (a multiple of 8) of a stream open for reading and
// writing, places being file positions; the bytes appended, or 0 on failure.
uint64_t serialize_to_file_df2_tab(FILE *file, const df2_tab *table);
// Read-only copy over an image: new records for the table, its dp_tab, the items and each
// row (from the region, or the heap without one); the floats stay in the mapping. Only the
// getters and write_df2_tab may use it. Null when no memory.
df2_tab *offset_pointers_df2_tab_with_plmr(const df2_tab *image, const image_extent *extent, plmr *region);
df2_tab *offset_pointers_df2_tab(const df2_tab *image, const image_extent *extent);
// Frees the records of a heap copy made by offset_pointers_df2_tab; the mapping stays. Null passes.
void free_offset_pointers_df2_tab(df2_tab *copy);

// Pool of df2_tab (init_df2_tab(100)), handed out as the last user left them; contracts as object_pools.h.
using df2_engine = object_engine;
df2_engine *init_df2_engine();
df2_tab *get_df2_df2_engine(df2_engine *engine);
void release_df2_df2_engine(df2_engine *engine, df2_tab *table);
void rm_df2_engine(df2_engine *engine, int32_t owner);
