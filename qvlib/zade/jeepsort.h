// In-memory sorts. jeepsort sorts a virtual array that the caller shows only through
// compare(i, j) and swap(i, j) callbacks, so parallel arrays or records in any table sort
// without copying: a quicksort that counts equal neighbours in its first pass and hands
// arrays rich in equal elements to a heap sort. lheapsort sorts 32-bit values through a
// reusable bounded heap. The external line sort is tsort.h.
#pragma once

#include <cstdint>

#include "zade/callback_heaps.h"

// < 0, 0 or > 0 as element i sorts before, equal to or after element j.
using jeepsort_compare = int (*)(uint32_t i, uint32_t j, void *user_data);
using jeepsort_swap = void (*)(uint32_t i, uint32_t j, void *user_data);   // exchanges elements i and j

// Ascending sort of elements 0 .. count - 1. With fewer than 2 elements no callback is called.
void jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data);
void hicksort_jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data);  // the same
// The quicksort alone (middle pivot, equal elements to the left): slow on many equal elements.
void quicksort_jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data);
void _quicksort_jeepsort(uint32_t first, uint32_t end, jeepsort_compare compare, jeepsort_swap swap,
                         void *user_data);   // the half-open range [first, end)
void heapsort_jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data);

struct lheapsort {
    aflheap *heap;   // resized to each sort's count
};

lheapsort *init_lheapsort(uint32_t capacity);   // null when memory ran out
// Sorts values[0 .. count) ascending under compare (given user_data); the last value out
// (the greatest), or QV_NONE when count is 0 or memory ran out (values unchanged then).
int32_t sort_lheapsort(lheapsort *sorter, int32_t *values, uint32_t count, aflheap_compare compare,
                       void *user_data);
void free_lheapsort(lheapsort *sorter);          // null passes
