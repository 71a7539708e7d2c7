// The typed growable tables beside dl_tab: pointers (dp_tab, never owning what they point
// to), floats, doubles, 64-bit sizes, 32-bit integers with 64-bit indexes, fixed-width
// items (d_tab) and fixed-width records (do_tab). All are zero-tolerant arrays: every slot
// below the size exists, reads past the end give a neutral value, writes past the end
// grow. dp_tab, dd_tab and d_tab may live inside a pooled region. No locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;

struct dp_tab {
    int32_t growable;  // 1 while the table may grow, 0 while its array is lent out
    void **items;      // size pointers, null when fresh
    uint32_t size;
    plmr *pool;        // owning region, or null for a heap table
};

struct df_tab {
    int32_t growable;  // as in dp_tab
    float *values;     // size floats, 0.0 when fresh
    uint32_t size;
};

struct dd_tab {
    int32_t growable;  // as in dp_tab
    double *values;    // size doubles, 0.0 when fresh
    uint32_t size;
    plmr *pool;        // owning region, or null for a heap table
};

struct dsz_tab {
    uint64_t *values;  // size entries, 0 when fresh
    uint64_t size;
};

struct dlx_tab {
    int32_t *values;   // size values, 0 when fresh
    uint64_t size;     // at least 1
};

struct d_tab {
    int32_t growable;    // as in dp_tab
    uint32_t width;      // bytes per item
    char *items;         // count items
    uint32_t byte_size;  // width × count
    uint32_t count;      // item capacity
    plmr *pool;          // owning region, or null for a heap table
};

struct do_tab {
    char *items;         // count records
    uint32_t byte_size;  // count × width
    uint32_t count;
    uint32_t width;      // bytes per record
};

// Records copied into memory images keep this layout.
static_assert(sizeof(df_tab) == 24 && offsetof(df_tab, values) == 8 && offsetof(df_tab, size) == 16);
static_assert(sizeof(do_tab) == 24 && offsetof(do_tab, byte_size) == 8 && offsetof(do_tab, count) == 12 &&
              offsetof(do_tab, width) == 16);

// Every constructor gives null only when a memory handler returned. Growth operations give
// 1 on success or when nothing was needed, 0 when the array is lent or memory ran out (the
// table is then unchanged). Slot addresses are borrowed until the table grows or is freed.
// free_ operations are for heap tables only and let null pass through.

// dp_tab: pointers. Growth: adjust to exactly n; index writes max(i + 1, 2 × size); adapt n + 1000.
dp_tab *init_dp_tab(uint32_t count);                       // count null pointers (0 allowed)
dp_tab *init_dp_tab_with_plmr(uint32_t count, plmr *region);  // inside the region (required)
void free_dp_tab(dp_tab *table);
void clear_dp_tab(dp_tab *table);                          // every slot null; no shrinking
int assert_struct_dp_tab(const dp_tab *table);             // 1; a table inside a region also checks the region
void *get_at_dp_tab(const dp_tab *table, uint32_t index);  // the pointer, or null past the end
// Stores and gives the pointer; null when the table is lent or could not grow (nothing stored).
void *call_set_at_dp_tab(dp_tab *table, uint32_t index, void *pointer);
uint32_t get_size_buff_dp_tab(const dp_tab *table);        // the size
void **get_pointer_dp_tab(const dp_tab *table);            // the items array (borrowed)
void **get_buff_dp_tab(dp_tab *table);                     // lends the array: growth refused
void release_buff_dp_tab(dp_tab *table);
int dp_tab_adjust_size(dp_tab *table, uint32_t n);
int adjust_size_dp_tab(dp_tab *table, uint32_t n);
int dp_tab_adapt_size(dp_tab *table, uint32_t n);
int dp_tab_inc_size(dp_tab *table, uint32_t k);
int lcpy_from_to_dp_tab(dp_tab *table, uint32_t index, uint32_t count, void *const *source);  // 1, or 0 (nothing copied)
int shift_dp_tab(dp_tab *table, uint32_t index, int32_t delta);  // as shift_dl_tab; 1, or 0 (nothing moved)
uint32_t replace_elt_dp_tab(dp_tab *table, const void *old_pointer, void *new_pointer, uint32_t max);  // the number replaced
// Both remove the occurrences of pointer (the first max when max is not 0), keep the order,
// null the vacated tail and give the number removed.
uint32_t remove_elt_dp_tab(dp_tab *table, const void *pointer, uint32_t max);
uint32_t remove_elt_dp_tab_old(dp_tab *table, const void *pointer, uint32_t max);
// Record layout: int32 size, then size pointers as 8-byte words as they are in memory
// (meaningful only to the writing process).
int write_dp_tab(FILE *file, const dp_tab *table);         // 1 when every byte was written
dp_tab *read_dp_tab(FILE *file);                           // new heap table, or null when truncated

// df_tab: floats, heap only. Growth as dp_tab.
df_tab *init_df_tab(uint32_t count);
void free_df_tab(df_tab *table);
void clear_df_tab(df_tab *table);                          // zeroes; no shrinking
df_tab *clone_df_tab(const df_tab *table);                 // new heap table, equal size and values
int shift_df_tab(df_tab *table, uint32_t index, int32_t delta);
int lcpy_from_to_df_tab(df_tab *table, uint32_t index, uint32_t count, const float *source);
float *get_pointer_df_tab(const df_tab *table);
int assert_struct_df_tab(const df_tab *table);             // 1
void get_df_tab(const df_tab *table, uint32_t index, float *value);  // stores the value, or 0.0 past the end
float *get_at_df_tab(const df_tab *table, uint32_t index); // the slot, or null past the end
float *set_at_df_tab(df_tab *table, uint32_t index, float value);  // the slot, or null when lent or out of memory
float *get_buff_df_tab(df_tab *table);
void release_buff_df_tab(df_tab *table);
int df_tab_adjust_size(df_tab *table, uint32_t n);
int adjust_size_df_tab(df_tab *table, uint32_t n);
int df_tab_adapt_size(df_tab *table, uint32_t n);
int df_tab_inc_size(df_tab *table, uint32_t k);
// Record layout: int32 size, then size floats as 4-byte little-endian IEEE singles.
int write_df_tab(FILE *file, const df_tab *table);
df_tab *read_df_tab(FILE *file);                           // new heap table, or null when truncated
// Memory image: the 24-byte record (values place at +8, size at +16), then the floats
// zero-padded to 8. The four operations work as those of dl_tab.
uint64_t mem_df_tab(const df_tab *table);
uint64_t serialize_df_tab(void *buffer, const df_tab *table);
uint64_t serialize_to_file_df_tab(FILE *file, const df_tab *table);
df_tab *offset_pointers_df_tab_with_plmr(const df_tab *image, const image_extent *extent, plmr *region);
df_tab *offset_pointers_df_tab(const df_tab *image, const image_extent *extent);

// dd_tab: doubles. Growth as dp_tab; new slots are 0.0.
dd_tab *init_dd_tab(uint32_t count);
dd_tab *init_dd_tab_with_plmr(uint32_t count, plmr *region);  // inside the region (required)
void free_dd_tab(dd_tab *table);
double get_at_dd_tab(const dd_tab *table, uint32_t index);    // 0.0 past the end
double *set_at_dd_tab(dd_tab *table, uint32_t index, double value);  // the slot, or null when lent or out of memory
double *get_buff_dd_tab(dd_tab *table);
void release_buff_dd_tab(dd_tab *table);
int dd_tab_adjust_size(dd_tab *table, uint32_t n);
int adjust_size_dd_tab(dd_tab *table, uint32_t n);
int dd_tab_adapt_size(dd_tab *table, uint32_t n);
int dd_tab_inc_size(dd_tab *table, uint32_t k);

// dsz_tab: 64-bit sizes with 64-bit indexes; heap only, no lending.
dsz_tab *init_dsz_tab(uint64_t count);
void free_dsz_tab(dsz_tab *table);
uint64_t get_at_dsz_tab(const dsz_tab *table, uint64_t index);  // 0 past the end
uint64_t *set_at_dsz_tab(dsz_tab *table, uint64_t index, uint64_t value);  // the slot, or null out of memory
int adjust_size_dsz_tab(dsz_tab *table, uint64_t n);            // exactly n, zero-filled
int dsz_tab_adjust_size(dsz_tab *table, uint64_t n);
void clear_dsz_tab(dsz_tab *table);                             // above 1,000,000 entries first drops to 1

// dlx_tab: 32-bit integers with 64-bit indexes; heap only, no lending.
dlx_tab *init_dlx_tab(uint64_t count);                          // 0 taken as 1; zero-filled
void free_dlx_tab(dlx_tab *table);
int32_t get_at_dlx_tab(const dlx_tab *table, uint64_t index);   // 0 past the end
void set_at_dlx_tab(dlx_tab *table, uint64_t index, int32_t value);  // grows to max(i + 1, 2 × size)
int32_t *get_buff_dlx_tab(dlx_tab *table);                      // the array (nothing is locked)
void clear_dlx_tab(dlx_tab *table);                             // zeroes; no shrinking
// Record layout: int64 size, then size × int32 values.
int write_dlx_tab(FILE *file, const dlx_tab *table);
dlx_tab *read_dlx_tab(FILE *file);                              // new heap table, or null when truncated

// d_tab: items of a fixed width. Growth: adjust to exactly n items; index writes
// max(i + 1, 2 × count); adapt n + 1000. Fresh items are zero.
d_tab *init_d_tab(uint32_t width, uint32_t count);
d_tab *init_d_tab_with_plmr(uint32_t width, uint32_t count, plmr *region);  // inside the region (required)
void free_d_tab(d_tab *table);
void *get_at_d_tab(const d_tab *table, uint32_t index);         // the item, or null past the end
// Copies width bytes from item into place; the item's slot, or null when lent or out of memory.
void *call_set_at_d_tab(d_tab *table, uint32_t index, const void *item);
int lcpy_from_to_d_tab(d_tab *table, uint32_t index, uint32_t count, const void *source);
void *get_buff_d_tab(d_tab *table);
void release_buff_d_tab(d_tab *table);
int d_tab_adjust_size(d_tab *table, uint32_t n);
int adjust_size_d_tab(d_tab *table, uint32_t n);
int d_tab_adapt_size(d_tab *table, uint32_t n);
int d_tab_inc_size(d_tab *table, uint32_t k);
// Record layout: int32 count, int32 width, then width × count bytes.
int write_d_tab(FILE *file, const d_tab *table);
d_tab *read_d_tab(FILE *file);                                  // new heap table, or null when truncated

// do_tab: records of a fixed width, heap only. Index writes grow to 2 × i + 1 records.
do_tab *init_do_tab(uint32_t count, uint32_t width);            // fresh records are zero
void free_do_tab(do_tab *table);
void clear_do_tab(do_tab *table);                               // zeroes every byte
void *get_at_do_tab(const do_tab *table, uint32_t index);       // the record, or null past the end
// Copies the record into place; its slot, or null after "wrong size for do_tab" (width
// differs from the table's) or when out of memory.
void *set_at_do_tab(do_tab *table, uint32_t index, const void *record, uint32_t width);
// Memory image: the 24-byte record (items place at +0), then the bytes zero-padded to 8.
uint64_t mem_do_tab(const do_tab *table);
uint64_t serialize_do_tab(void *buffer, const do_tab *table);
uint64_t serialize_to_file_do_tab(FILE *file, const do_tab *table);
do_tab *offset_pointers_do_tab_with_plmr(const do_tab *image, const image_extent *extent, plmr *region);
do_tab *offset_pointers_do_tab(const do_tab *image, const image_extent *extent);
