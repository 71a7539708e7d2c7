// Binary heaps ordered by their keys: (unsigned key, info) pairs, (double key, info) pairs,
// (tuple of unsigned keys, info) pairs, bare tuples, and fixed-size records ordered by a
// compare callback through a pointer index. Which of two equal keys leaves first follows
// from each heap's tree shape and strict comparisons; callers see that order, so it is
// part of the contract. No locks: a heap belongs to one thread.
#pragma once

#include <cstdint>

struct dl_tab;
struct dd_tab;

// (unsigned 32-bit key, signed 32-bit info), min or max. Tree shape: entry 0 is the root
// and its only child is entry 1; every entry i >= 1 has parent i / 2 and children 2i, 2i + 1.
struct long_info_heap {
    uint32_t count;      // reference count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    uint32_t nb_elts;    // entries held
    dl_tab *keys;        // keys[i] of entry i, stored as int32, compared unsigned
    dl_tab *infos;       // infos[i] of entry i
    int32_t max;         // 1: greatest key on top; 0: smallest
};

// (double key, signed 32-bit info), min or max; usual shape (parent (i - 1) / 2).
struct double_info_heap {
    uint32_t count;      // reference count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    uint32_t nb_elts;    // entries held
    dd_tab *keys;
    dl_tab *infos;
    int32_t max;         // 1: greatest key on top; 0: smallest
};

// (tuple of dimension unsigned keys, info), lexicographic, min or max; usual shape.
struct n_long_info_heap {
    uint32_t count;      // reference count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    uint32_t nb_elts;    // entries held
    uint32_t dimension;  // keys per entry, at least 1
    dl_tab *keys;        // entry i's tuple at i × dimension
    dl_tab *infos;
    int32_t max;         // 1: greatest tuple on top; 0: smallest
};

// Tuples of dimension unsigned integers, smallest (lexicographic) on top; usual shape.
struct long_heap {
    uint32_t dimension;  // integers per tuple, at least 1
    uint32_t *storage;   // dimension × capacity integers, entry i at i × dimension
    uint32_t nb_elts;    // tuples held
    uint32_t capacity;   // tuples the storage holds; always above nb_elts
};

// Ranks record a against record b: > 0 when a ranks above b, 0 when equal, < 0 below.
using heap_compare = int (*)(const void *a, const void *b);

// Fixed-size records, greatest first under the compare. Records never move inside the data
// block: the heap order lives in the index, whose pointers are permuted.
struct heap {
    uint32_t capacity;     // record slots
    uint32_t nb_elts;      // records held: index[0 .. nb_elts) in heap order
    void **index;          // capacity pointers, one per record slot
    char *data;            // capacity × record_size bytes
    uint64_t record_size;  // bytes per record
    heap_compare compare;
    uint32_t owned;        // HEAP_OWNS_* bits: which arrays free_data_heap releases
};

constexpr uint32_t HEAP_OWNS_INDEX = 1;  // the index came from init_heap, init_data_heap or ensure_heap_size
constexpr uint32_t HEAP_OWNS_DATA = 2;   // the data block came from init_heap or ensure_heap_size

// long_info_heap. New heaps are null only when a memory handler returned.
long_info_heap *init_max_long_info_heap(uint32_t capacity);  // greatest key on top
long_info_heap *init_min_long_info_heap(uint32_t capacity);  // smallest key on top
// Owner first: nothing unless owner matches; frees at a reference count below 2, else lowers it.
void rm_long_info_heap(long_info_heap *heap, int32_t owner);
// Adds the pair and sifts it up (ties stay below); the new count, or 0 when memory ran out
// (nothing added).
uint32_t push_long_info_heap(long_info_heap *heap, uint32_t key, int32_t info);
// Removes the top: its key, its info into *info; QV_NONE when empty (*info untouched).
uint32_t pop_long_info_heap(long_info_heap *heap, int32_t *info);
uint32_t top_long_info_heap(const long_info_heap *heap, int32_t *info);  // as pop, nothing removed
void heapify_long_info_heap(long_info_heap *heap, uint32_t i);           // sift-down from entry i
// For min heaps: the first entry (storage order) holding both key and info gets new_key and
// moves up; 1, or 0 when no entry holds the pair.
int decrease_key_min_long_info_heap(long_info_heap *heap, uint32_t key, int32_t info, uint32_t new_key);
int eo_long_info_heap(const long_info_heap *heap);   // 1 when empty
void clear_long_info_heap(long_info_heap *heap);     // count 0, capacity kept
// Sorts keys[0 .. count) through heap (min: ascending, max: descending; it should be empty):
// sorted_keys[r] is the r-th key out, order[r] its original position, rank_of[order[r]] = r.
// Any of the three outputs may be null. 1, or 0 when memory ran out (outputs incomplete).
int heap_sort(int32_t *rank_of, int32_t *order, uint32_t *sorted_keys, const uint32_t *keys, uint32_t count,
              long_info_heap *heap);

// double_info_heap.
double_info_heap *init_max_double_info_heap(uint32_t capacity);
double_info_heap *init_min_double_info_heap(uint32_t capacity);
void set_max_heap_double_info_heap(double_info_heap *heap, int32_t max);  // the flag only; no reordering
uint32_t push_double_info_heap(double_info_heap *heap, int32_t info, double key);  // new count, 0 out of memory
double pop_double_info_heap(double_info_heap *heap, int32_t *info);       // 100000000.0 when empty
double top_double_info_heap(const double_info_heap *heap, int32_t *info); // 100000000.0 when empty
void heapify_double_info_heap(double_info_heap *heap, uint32_t i);
int eo_double_info_heap(const double_info_heap *heap);
void clear_double_info_heap(double_info_heap *heap);
void rm_double_info_heap(double_info_heap *heap, int32_t owner);          // as rm_long_info_heap

// n_long_info_heap. Dimension 0 is refused (null after a warning).
n_long_info_heap *init_max_n_long_info_heap(uint32_t capacity, uint32_t dimension);
n_long_info_heap *init_min_n_long_info_heap(uint32_t capacity, uint32_t dimension);
// Copies the dimension keys of tuple and the info in, then sifts up; new count, 0 out of memory.
uint32_t push_n_long_info_heap(n_long_info_heap *heap, const uint32_t *tuple, int32_t info);
// 1 after copying the top tuple into tuple (when not null) and its info into *info (when not
// null) and removing it; 0 when empty.
int pop_n_long_info_heap(uint32_t *tuple, n_long_info_heap *heap, int32_t *info);
void heapify_n_long_info_heap(n_long_info_heap *heap, uint32_t i);
void clear_n_long_info_heap(n_long_info_heap *heap);
void rm_n_long_info_heap(n_long_info_heap *heap, int32_t owner);          // as rm_long_info_heap
// Lexicographic comparisons of stored entry i with a tuple, or of two stored entries; 1 when
// strictly larger (smaller), else 0.
int is_larger_nlih(const n_long_info_heap *heap, uint32_t i, const uint32_t *tuple);
int is_smaller_nlih(const n_long_info_heap *heap, uint32_t i, const uint32_t *tuple);
int is_larger_indices_nlih(const n_long_info_heap *heap, uint32_t i, uint32_t j);
int is_smaller_indices_nlih(const n_long_info_heap *heap, uint32_t i, uint32_t j);
// Row i is (input_columns[0][i], ..., input_columns[dimension - 1][i]). Sorts count rows
// through heap (it should be empty) into output_columns; order and rank_of as heap_sort
// (either may be null). 1, or 0 when memory ran out.
int heap_sort_n_long_info_heap(int32_t *rank_of, int32_t *order, uint32_t *const *output_columns,
                               const uint32_t *const *input_columns, uint32_t count, n_long_info_heap *heap);
// The same through a heap made for the call: ascending when ascending is not 0. 1, or 0.
int heap_sort_nuple(int32_t *rank_of, int32_t *order, uint32_t *const *output_columns,
                    const uint32_t *const *input_columns, uint32_t dimension, uint32_t count, int ascending);
// Storage-order listing on standard output.
void display_n_long_info_heap_std(const n_long_info_heap *heap);

// long_heap. Dimension 0 is refused (null after a warning); capacity 0 is taken as 1.
long_heap *init_long_heap(uint32_t capacity, uint32_t dimension);
// Copies the tuple in and sifts it up (ties stay below); the new count, 0 out of memory.
uint32_t add_elt_lh(long_heap *heap, const uint32_t *tuple);
// Drains the heap into table (from index 0) in ascending order without repeats, ended by one
// QV_END_OF_LIST; the tuples written. 0 with the heap kept when the table could not grow.
uint32_t long_heap_yy(dl_tab *table, long_heap *heap);
int adjust_lh(long_heap *heap, uint32_t capacity);   // storage for at least capacity tuples; 1, or 0
void clear_lh(long_heap *heap);                       // count 0
void free_long_heap(long_heap *heap);                 // storage and record; null passes

// heap (record heap). The record is the caller's; these fill it.
// Index and data of capacity records, index i at slot i. 1, or 0 when memory ran out (the
// heap is then empty with capacity 0).
int init_heap(heap *h, uint32_t capacity, heap_compare compare, uint64_t record_size);
// The same over a data block the caller lends (never freed here); only the index is allocated.
int init_data_heap(heap *h, uint32_t capacity, heap_compare compare, void *data, uint64_t record_size);
void init_heap_without_data(heap *h, heap_compare compare, uint64_t record_size);  // no arrays, capacity 0
// Copies the record in and sifts it up; 1, or 0 when the heap is full (nothing changes).
int insert_heap(heap *h, const void *record);
// Removes the greatest record; the record (borrowed: valid until the next insertion), or
// null when empty.
void *extract_heap(heap *h);
void build_heap(heap *h);                   // heap order over the index's first nb_elts entries
void heapify_heap(heap *h, uint32_t i);     // sift-down from position i
// Afterwards index[0 .. nb_elts) lists the records in ascending order; the count is kept.
void sort_heap(heap *h);
// When capacity exceeds the current one, new arrays of that capacity replace the old (the
// heap becomes empty). 1, or 0 when memory ran out (the heap is unchanged).
int ensure_heap_size(heap *h, uint32_t capacity);
// The heap works over the caller's n records and index (never freed here); capacity and
// count become n and index i points at record i. Arrays the heap owned are freed first.
void update_heap_with_data_and_index(heap *h, uint32_t n, void *data, void **index);
void release_data_and_index(heap *h);       // forgets the arrays without freeing them; capacity 0
void reset_heap(heap *h);                   // count 0
uint64_t mem_heap(const heap *h);           // (record size + 8) × capacity
void free_data_heap(heap *h);               // frees the arrays the heap owns; capacity 0
void free_heap(heap *h);                    // free_data_heap, then qv_free of the record itself
