// static_dl2_tab: a frozen table of integer rows in one flat array with a start and a size
// per row, for the compiled resources of rule sets, taggers and matchers. Built once (from a
// dl2_tab, or row by row and then frozen), then written, loaded or mapped as an image;
// read-only afterwards and shared between threads without locks. Shared with a reference
// count and an owner tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct dl_tab;
struct dl2_tab;
struct image_extent;
struct plmr;

constexpr int32_t STATIC_DL2_TAB_TYPE = 9238746;    // record type code and file type
constexpr int32_t STATIC_DL2_TAB_VERSION = 1;
constexpr int32_t STATIC_DL2_TAB_MAPPED_OWNER = -1; // owner of a record relocated over an image

// Where a record's arrays live, which decides what a release frees.
constexpr uint32_t STATIC_DL2_TAB_OWNS = 0;         // arrays and construction tables on the heap
constexpr uint32_t STATIC_DL2_TAB_BORROWS = 1;      // arrays in a mapping; heap copies of the construction records
constexpr uint32_t STATIC_DL2_TAB_IN_REGION = 2;    // everything of the record inside a region or a mapping

struct static_dl2_tab {
    uint32_t count;         // reference count, 0 at creation
    int32_t owner;          // owner tag, 0 at creation; -1 when relocated over an image
    uint32_t nb_rows;       // rows 0 .. nb_rows - 1
    uint32_t storage;       // STATIC_DL2_TAB_OWNS .. _IN_REGION; 0 in every image
    uint32_t *sizes;        // per row, its number of values
    uint32_t *starts;       // per row, where its values begin
    uint32_t total;         // values in all
    uint32_t padding;       // 0
    int32_t *values;        // the rows' values back to back
    // While built row by row (null once frozen and in tables made any other way):
    dl_tab *sizes_build;    // sizes so far
    uint32_t total_build;   // values so far
    uint32_t padding_build; // 0
    dl_tab *starts_build;   // starts so far
    dl_tab *values_build;   // values so far
};
// The record is copied into memory images as it is laid out here.
static_assert(sizeof(static_dl2_tab) == 80 && offsetof(static_dl2_tab, values) == 40 &&
              offsetof(static_dl2_tab, sizes_build) == 48 && offsetof(static_dl2_tab, values_build) == 72);

// Life cycle. Constructors give null when memory ran out.
static_dl2_tab *init_static_dl2_tab();                 // empty and zeroed
static_dl2_tab *init_semi_static_dl2_tab(uint32_t n);  // ready for rows: room for n rows and 3n values
// Appends a row of count values (copied). 1, or 0 when memory ran out or after "Frozen 2-D
// table: no row can be added" (code 0) for a table not being built.
int add_row_static_dl2_tab(static_dl2_tab *table, const int32_t *values, uint32_t count);
// Moves the rows built so far into the plain arrays and frees the construction tables; 1, or
// 0 when memory ran out (the table stays in construction). A frozen table is left as it is.
int freeze_static_dl2_tab(static_dl2_tab *table);
// Freezes rows 0 .. rows - 1 of a dl2_tab; each must exist and hold a list ended by
// QV_END_OF_LIST, which is copied too but not counted in the row's size. Null when memory
// ran out or after "Corrupt 2-D table: row %u ..." (code 0).
static_dl2_tab *dl2_tab_to_static_dl2_tab(const dl2_tab *table, uint32_t rows);
// Owner first: nothing unless owner matches; lowers a count of 2 or more; else frees what
// the record owns and the record. Null passes.
void rm_static_dl2_tab(static_dl2_tab *table, int32_t owner);

// Access; also on a table being built.
int32_t get_at_static_dl2_tab(const static_dl2_tab *table, uint32_t row, uint32_t column);   // QV_NONE past the row or its size
uint32_t get_row_size_static_dl2_tab(const static_dl2_tab *table, uint32_t row);              // 0 past the rows
const int32_t *get_line_static_dl2_tab(const static_dl2_tab *table, uint32_t row);            // the row's first value (borrowed), or null

// Object record (little-endian):
//   int32   type code 9238746
//   int32   version 1
//   int32   r                   rows
//   int32   t                   values
//   r ×     int32 sizes
//   r ×     int32 starts        start + size never past t
//   t ×     int32 values
int write_static_dl2_tab(FILE *file, const static_dl2_tab *table);   // 1 when all written, else 0
// A new frozen table. Null, without a message, for another type code or version; null after
// "Truncated frozen 2-D table: ..." or "Corrupt frozen 2-D table: ..." (code 0) otherwise.
static_dl2_tab *read_static_dl2_tab(FILE *file);
// A file: the header (version 1, type 9238746), then the record. Null without a message when
// the file does not open or holds another type.
static_dl2_tab *load_static_dl2_tab(const char *path);

// Memory image: the 80-byte record, the sizes, the starts, the values, then for a table
// still being built the dl_tab images of its three construction tables; each at a multiple of 8.
uint64_t mem_static_dl2_tab(const static_dl2_tab *table);
uint64_t serialize_static_dl2_tab(void *buffer, const static_dl2_tab *table);          // mem_ bytes, zero-filled; bytes used
uint64_t serialize_to_file_static_dl2_tab(FILE *file, const static_dl2_tab *table);    // bytes written, or 0 on a write error
// Read-only record over an image (owner -1, arrays left in the mapping, construction records
// relocated as dl_tab copies), from region or the heap; rm_static_dl2_tab with owner -1 frees
// a heap one. Null when no memory, or after "%s: corrupt image\n" when a part or a row leaves
// the image.
static_dl2_tab *offset_pointers_static_dl2_tab_with_plmr(const static_dl2_tab *image, const image_extent *extent,
                                                         plmr *region);
static_dl2_tab *offset_pointers_static_dl2_tab(const static_dl2_tab *image, const image_extent *extent);
