// dynamic_array: a resizable array of fixed-size elements, the storage of the priority
// queue. It has no append: its user resizes, writes elements past the count and raises the
// count itself. Failures are answered with -1 or null rather than left to the caller's
// memory handler alone. No locks.
#pragma once

#include <cstdint>

struct dynamic_array {
    void *storage;       // capacity × elt_size bytes, or null
    uint64_t elt_size;   // bytes per element
    uint64_t capacity;   // elements the storage holds
    uint64_t count;      // elements in use, at most the capacity
};

// A new empty array without storage; null when memory ran out. Release it with
// free_dynamic_array and then qv_free.
dynamic_array *init_dynamic_array(uint64_t elt_size);
// Storage for exactly n elements (n = 0 releases it); the count drops to n when above.
// 0, or -1 when the storage cannot be had or its size overflows (nothing changes then).
int resize_dynamic_array(dynamic_array *array, uint64_t n);
// A new array of the same element size holding the same count and bytes (capacity = the
// count); null when memory ran out.
dynamic_array *copy_dynamic_array(const dynamic_array *array);
// Frees the storage and sets capacity and count to 0; the record stays usable. Null passes.
void free_dynamic_array(dynamic_array *array);
