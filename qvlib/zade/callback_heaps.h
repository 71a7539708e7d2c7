// Heaps ordered by the caller's compare callback. afpheap (pointers), aflheap (32-bit
// values) and sheap (pointer and tag) are bounded: least entry on top, they keep the N
// greatest entries seen, and an entry equal to the top of a full heap replaces it. pheap is
// an unbounded min or max heap of pointers and lends its table to hsort, the array sort. The priority
// queue lives in priority_queue.h. Compares return < 0, 0 or > 0 as the first argument
// ranks below, equal to or above the second. No locks: a heap belongs to one thread.
#pragma once

#include <cstdint>

struct dp_tab;
struct d_string;

// Bounded heaps: positions are 1-based (parent p / 2, children 2p and 2p + 1); position 0
// holds nothing. A maximum at or above this value turns an afpheap or sheap unbounded.
constexpr uint32_t BOUNDED_HEAP_UNBOUNDED = 100000000;

using afpheap_compare = int (*)(const void *a, const void *b, void *user_data);
using afpheap_free = void (*)(void *entry, void *user_data);    // takes an evicted or refused entry

struct afpheap {
    uint32_t capacity;            // positions allocated beyond position 0
    uint32_t nb_elts;             // entries held, at positions 1 .. nb_elts
    uint32_t max_size;            // N: the most entries kept
    void **entries;               // capacity + 1 positions; free positions hold null
    afpheap_compare compare;
    afpheap_free free_callback;   // may be null
    void *user_data;              // passed to both callbacks
    int32_t unbounded;            // 1: a full heap grows instead of evicting
};

using aflheap_compare = int (*)(int32_t a, int32_t b, void *user_data);
using aflheap_free = void (*)(int32_t value, void *user_data);

struct aflheap {
    uint32_t capacity;            // as afpheap
    uint32_t nb_elts;
    uint32_t max_size;
    int32_t *entries;             // capacity + 1 positions; free positions hold QV_NONE
    aflheap_compare compare;
    aflheap_free free_callback;   // may be null
    void *user_data;
};

using sheap_compare = int (*)(const void *a, const void *b);

struct sheap {
    uint32_t capacity;            // as afpheap
    uint32_t nb_elts;
    uint32_t max_size;
    void **pointers;              // capacity + 1 positions, null when free
    int32_t *tags;                // capacity + 1 tags, moving with their pointers; 0 when free
    int32_t unbounded;            // 1: a full heap grows instead of evicting
    sheap_compare compare;        // over the pointers
};

using pheap_compare = int (*)(const void *a, const void *b);
using pheap_compare_ext = int (*)(const void *a, const void *b, void *user_data);

// Unbounded; 0-based (parent (i - 1) / 2). Exactly one of the two compares is set.
struct pheap {
    uint32_t count;               // reference count, 0 at creation
    int32_t owner;                // owner tag, 0 at creation
    uint32_t nb_elts;             // entries held
    dp_tab *entries;
    int32_t max;                  // 1: greatest on top; 0: least
    pheap_compare compare;
    pheap_compare_ext compare_ext;
    void *user_data;              // for compare_ext
    d_string *scratch;            // hsort's output buffer
};

// afpheap. New heaps are null only when a memory handler returned.
afpheap *init_afpheap(uint32_t max_size, afpheap_compare compare, afpheap_free free_callback, void *user_data);
// Keeps the entry when there is room (growing first in unbounded mode) or when it does not
// rank below the top of a full heap, whose top then goes to the free callback; a refused
// entry goes to the free callback too. 1 when stored, 0 when not (N = 0: not freed either).
int push_afpheap(afpheap *heap, void *entry);
void *pop_afpheap(afpheap *heap);                      // the least entry, removed; null when empty
uint32_t get_size_afpheap(const afpheap *heap);        // entries held
void clear_afpheap(afpheap *heap);                     // held entries to the callback; bounded again
// n >= BOUNDED_HEAP_UNBOUNDED: unbounded, nothing else changes. Otherwise N becomes n; entries
// above a lower n go to the free callback (callers lower it on empty heaps). 1, or 0 when
// memory ran out (nothing changes).
int set_max_size_afpheap(afpheap *heap, uint32_t n);
void set_compare_callback_afpheap(afpheap *heap, afpheap_compare compare);
void set_free_callback_afpheap(afpheap *heap, afpheap_free free_callback);
void set_user_data_afpheap(afpheap *heap, void *user_data);
// clear, set the maximum, then the three fields; 1, or 0 when memory ran out.
int reinit_afpheap(afpheap *heap, uint32_t max_size, afpheap_compare compare, afpheap_free free_callback,
                   void *user_data);
void free_afpheap(afpheap *heap);                      // held entries to the callback; null passes

// aflheap: the same for values; no unbounded mode (any n is a size).
aflheap *init_aflheap(uint32_t max_size, aflheap_compare compare, aflheap_free free_callback, void *user_data);
int push_aflheap(aflheap *heap, int32_t value);
int32_t pop_aflheap(aflheap *heap);                    // QV_NONE when empty
uint32_t get_size_aflheap(const aflheap *heap);
void clear_aflheap(aflheap *heap);
int set_max_size_aflheap(aflheap *heap, uint32_t n);
void set_compare_callback_aflheap(aflheap *heap, aflheap_compare compare);
void set_free_callback_aflheap(aflheap *heap, aflheap_free free_callback);
void set_user_data_aflheap(aflheap *heap, void *user_data);
int reinit_aflheap(aflheap *heap, uint32_t max_size, aflheap_compare compare, aflheap_free free_callback,
                   void *user_data);
void free_aflheap(aflheap *heap);

// sheap.
sheap *init_sheap(uint32_t max_size, sheap_compare compare);
// 1 when stored (a full heap overwrites its top, without notice), 0 when N is 0, the entry
// ranks below the top of a full heap, or memory ran out.
int push_sheap(sheap *heap, int32_t tag, void *pointer);
// 1 after writing the top's tag and pointer (each when its out argument is not null) and
// removing it; 0 when empty.
int pop_sheap(int32_t *tag, void **pointer, sheap *heap);
int resize_sheap(sheap *heap, uint32_t n);             // as set_max_size_afpheap, without callbacks
void clear_sheap(sheap *heap);                         // zeroes both arrays; bounded again
void set_compare_sheap(sheap *heap, sheap_compare compare);
void rm_sheap(sheap *heap, int32_t owner);             // frees at once, whatever the owner
// Removes the entry holding both pointer and tag, restoring the order; 1, or 0 when none does.
int delete_sheap(sheap *heap, int32_t tag, void *pointer);

// pheap.
pheap *init_max_pheap(uint32_t capacity, pheap_compare compare);   // greatest on top
pheap *init_min_pheap(uint32_t capacity, pheap_compare compare);   // least on top
uint32_t push_pheap(pheap *heap, void *entry);        // the new count; 0 when memory ran out
void *pop_pheap(pheap *heap);                         // the top, removed; null when empty
void *top_pheap(const pheap *heap);                   // null when empty
int eo_pheap(const pheap *heap);                      // 1 when empty
void heapify_pheap(pheap *heap, uint32_t i);          // sift-down from i with compare
void heapify_pheap_ext(pheap *heap, uint32_t i);      // sift-down from i with compare_ext
// Owner first: nothing unless owner matches; frees at a reference count below 2, else lowers it.
void rm_pheap(pheap *heap, int32_t owner);

// Sorts count elements of elt_size bytes ascending under compare, which gets pointers to the
// elements where they stood before the sort (a compare may break ties by address); equal
// elements keep their array order. heap, when not null, lends its table and scratch (emptied
// first, its compare replaced; a max heap gives ascending order, a min heap descending); else
// one is made for the call. 1, or 0 when memory ran out (the array is then unchanged).
int hsort(void *array, uint32_t count, uint64_t elt_size, pheap_compare compare, pheap *heap);
int hsort_ext(void *array, uint32_t count, uint64_t elt_size, pheap_compare_ext compare, void *user_data,
              pheap *heap);
int default_long_comp_hsort(const void *a, const void *b);  // first 32-bit values, unsigned: -1, 0, 1
