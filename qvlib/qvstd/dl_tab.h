// dl_tab: the growable table of 32-bit integers that nearly every library uses for ids,
// counts, offsets and letters. Every slot below the size exists and reads 0 until written;
// reads past the end give 0 and writes past the end grow the table. A table either lives
// on the heap (pool null) or inside a pooled region, whose arrays are never freed one by
// one. No locks: a table shared between threads is only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct d_string;
struct vio_handle;

struct dl_tab {
    int32_t growable;  // 1 while the table may grow, 0 while its array is lent out
    int32_t *values;   // size values, zero-filled when allocated
    uint32_t size;     // every index below it is valid
    plmr *pool;        // owning region, or null for a heap table
};

// The record is copied into memory images as it is laid out here.
static_assert(sizeof(dl_tab) == 32);
static_assert(offsetof(dl_tab, values) == 8);
static_assert(offsetof(dl_tab, size) == 16);
static_assert(offsetof(dl_tab, pool) == 24);

// Life cycle. Constructors give null only when a memory handler returned.
dl_tab *init_dl_tab(uint32_t count);              // count zero values (0 taken as 1); new heap table
void free_dl_tab(dl_tab *table);                  // heap tables only; null passes through
dl_tab *clone_dl_tab(const dl_tab *table);        // new heap table, equal size (at least 1) and values
void clear_dl_tab(dl_tab *table);                 // zeroes; a heap table above 1,000,000 values first drops to size 1
// New table inside the region: record and array from plmr_alloc, size exactly count
// (0 stays 0). Without a region this is init_dl_tab.
dl_tab *init_dl_tab_with_plmr(uint32_t count, plmr *region);
dl_tab *plmr_init_dl_tab(uint32_t count, plmr *region);  // the same operation
int assert_struct_dl_tab(const dl_tab *table);    // 1; a table inside a region also checks the region

// Access. Slot addresses are borrowed: valid until the table grows or is freed.
int32_t get_at_dl_tab(const dl_tab *table, uint32_t index);  // the value, or 0 at or past the size
// Grows to max(index + 1, 2 × size) when needed; the slot's address, or null when growth
// was refused (lent array, no memory) and nothing was stored.
int32_t *set_at_dl_tab(dl_tab *table, uint32_t index, int32_t value);
int32_t *add_at_dl_tab(dl_tab *table, uint32_t index, int32_t delta);  // null past the end; never grows
int32_t *get_pointer_dl_tab(const dl_tab *table);   // the values array (borrowed)
int32_t *get_buff_dl_tab(dl_tab *table);            // the values array; lends it: growth refused until released
void release_buff_dl_tab(dl_tab *table);            // ends the lending

// Growth: 1 on success or when nothing was needed, 0 when refused (lent) or out of memory;
// the table is unchanged on 0.
int dl_tab_adjust_size(dl_tab *table, uint32_t n);  // size at least n: max(n, size × 1.3)
int adjust_size_dl_tab(dl_tab *table, uint32_t n);  // the same operation
int dl_tab_adapt_size(dl_tab *table, uint32_t n);   // when n exceeds the size: max(n, 2 × size)
int dl_tab_inc_size(dl_tab *table, uint32_t k);     // size + k

// Bulk and list operations. Lists end with QV_END_OF_LIST.
// Copies count values from source to positions index onward; 1, or 0 when growth failed (nothing copied).
int lcpy_from_to_dl_tab(dl_tab *table, uint32_t index, uint32_t count, const int32_t *source);
// Copies the list and its end value to index onward; the list's length n, or 0 when growth failed.
uint32_t strcpy_from_dl_tab(dl_tab *table, uint32_t index, const int32_t *list);
uint32_t strcpy_dl_tab(dl_tab *table, const int32_t *list);  // at index 0
// The table from index 0 as a list: removes every value equal to value, keeps the order,
// writes the end value after the others; their number. Never reads past the size.
uint32_t rm_num_dl_tab(dl_tab *table, int32_t value);
// Replaces values equal to old_value (the first max of them when max is not 0); the number replaced.
uint32_t replace_elt_dl_tab(dl_tab *table, int32_t old_value, int32_t new_value, uint32_t max);
// Removes values equal to value (the first max when max is not 0), keeping order and
// zero-filling the vacated tail; the size is unchanged; the number removed.
uint32_t remove_elt_dl_tab(dl_tab *table, int32_t value, uint32_t max);
// Opens (delta > 0) or closes (delta < 0) a gap at index; 1, or 0 when growth was refused
// or index + delta is negative (nothing moves then).
int shift_dl_tab(dl_tab *table, uint32_t index, int32_t delta);
// Clears the string and appends the first count values (at most the size) as unsigned
// decimals, each followed by separator when it is not null; the string's text (borrowed),
// or null when the string or the table is null.
char *dl_tab_to_d_string(d_string *string, const dl_tab *table, uint32_t count, const char *separator);

// Files. Record layout (little-endian):
//   int32   size
//   size × int32 values
int write_dl_tab(FILE *file, const dl_tab *table);  // 1 when every byte was written, else 0
// New heap table (a stored count of 0 gives one zero value); null with "Truncated table: ..."
// when the stream cannot hold the values its count announces.
dl_tab *read_dl_tab(FILE *file);
int vio_write_dl_tab(vio_handle *handle, const dl_tab *table);  // the same bytes through a handle; 1 or 0
// Reads into table (grown to at least the count, never shrunk) or, when table is null,
// into a new heap table; the table, or null when the handle cannot hold the announced values.
dl_tab *vio_read_dl_tab(vio_handle *handle, dl_tab *table);

// Memory image (little-endian, at an 8-aligned offset P):
//   P+0 int32 growable, 4 padding; P+8 values place (0 when null); P+16 uint32 size,
//   4 padding; P+24 zero (the pool is not kept); P+32 the values, zero-padded to 8.
uint64_t mem_dl_tab(const dl_tab *table);              // image bytes: 32 + 4 × size raised to 8
// Builds the image at buffer (at least mem_dl_tab bytes, zero-filled by the caller); bytes used.
uint64_t serialize_dl_tab(void *buffer, const dl_tab *table);
// Appends the image at the stream's position (a multiple of 8) of a stream open for reading
// and writing; the bytes appended, or 0 on failure.
uint64_t serialize_to_file_dl_tab(FILE *file, const dl_tab *table);
// Relocated copy of an image record (from the region, or the heap without one): its values
// stay in the mapping, so growth is refused; pool is the region given (or null). Release a
// heap copy with qv_free, never free_dl_tab. The record and its values must lie in the
// extent; null when no memory, or after the corruption error (mem_image.h).
dl_tab *offset_pointers_dl_tab_with_plmr(const dl_tab *image, const image_extent *extent, plmr *region);
dl_tab *offset_pointers_dl_tab(const dl_tab *image, const image_extent *extent);
