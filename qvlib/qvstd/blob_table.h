// d_blob_tab: a table of variable-length byte strings kept back to back in one buffer,
// found through per-element offset and size tables. A rewrite no longer than the element
// stays in place; a longer one moves the element to the end and leaves its old bytes
// unreferenced. May live in a pooled region. No locks.
#pragma once

#include <cstdint>

struct dl_tab;
struct d_string;
struct plmr;

struct d_blob_tab {
    uint32_t increment;   // the data's capacity grows in multiples of it; never 0
    uint32_t count;       // elements 0 to count - 1
    dl_tab *offsets;      // per element, its start in data
    dl_tab *sizes;        // per element, its byte length
    d_string *data;       // every element back to back; length = end of the last appended
};

// Life cycle. Tables of count entries, data of capacity bytes (one more on the heap for
// a NUL); the increment is bytes. Null after "Blob table increment must not be 0" (code 0)
// or when memory ran out.
d_blob_tab *init_d_blob_tab(uint32_t count, uint32_t bytes);
// The same inside the region (the heap without one); such a table goes with the region.
d_blob_tab *plmr_init_d_blob_tab(uint32_t count, uint32_t bytes, plmr *region);
void free_d_blob_tab(d_blob_tab *table);   // a heap table's parts and record; null and region tables pass
void clear_d_blob_tab(d_blob_tab *table);  // no elements, tables zeroed, data emptied
void set_byte_capacity_increment_d_blob_tab(d_blob_tab *table, uint32_t increment);  // 0 is refused with a warning

// Elements. data may lie inside the table's own buffer.
// Stores size bytes as element index: in place when the element exists and is at least
// that long, else at the end (capacity raised to the next multiple of the increment above
// the new end). Skipped elements read as empty. 1, or 0 when memory ran out or the data
// would pass 4 GiB (nothing changed).
int set_element_d_blob_tab(d_blob_tab *table, uint32_t index, const void *data, uint32_t size);
int add_element_d_blob_tab(d_blob_tab *table, const void *data, uint32_t size);   // at index count
// The element's bytes (borrowed until the table changes); the start of the data past the count.
char *get_element_data_d_blob_tab(const d_blob_tab *table, uint32_t index);
uint32_t get_element_size_d_blob_tab(const d_blob_tab *table, uint32_t index);   // 0 past the count
uint32_t get_number_of_elements_d_blob_tab(const d_blob_tab *table);
