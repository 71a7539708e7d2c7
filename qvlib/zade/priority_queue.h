// priority_queue: an unbounded heap of pointers, least on top under the caller's compare,
// which can also hold private copies of fixed-size records (the block cache keeps its
// entries so). The array grows by doubling. No locks: a queue belongs to one thread.
#pragma once

#include <cstdint>

struct dynamic_array;

// < 0, 0 or > 0 as a ranks below, equal to or above b; the least entry comes out first.
using priority_queue_compare = int (*)(const void *a, const void *b);
using priority_queue_release = void (*)(void *entry);   // takes each entry clear_priority_queue removes

struct priority_queue {
    dynamic_array *array;              // entry pointers (8 bytes each); 0-based, parent (i - 1) / 2
    priority_queue_compare compare;    // never null: always_same stands in
};

int always_same(const void *a, const void *b);   // 0 for every pair

// A new empty queue (a null compare means always_same); null when memory ran out.
priority_queue *init_priority_queue(priority_queue_compare compare);
// With size > 0 the queue stores its own copy of the size bytes at entry (from qv_alloc:
// whoever removes it frees it with qv_free), else the pointer itself. 0, or -1 when the
// array or the copy cannot be had (nothing inserted).
int insert_priority_queue(priority_queue *queue, const void *entry, uint64_t size);
void *remove_priority_queue(priority_queue *queue);   // the least entry, removed; null when empty
int is_empty_priority_queue(const priority_queue *queue);   // 1 when empty
uint64_t size_priority_queue(const priority_queue *queue);  // entries held
// Removes every entry, least first, handing each to release (when not null).
void clear_priority_queue(priority_queue *queue, priority_queue_release release);
// Sets the compare (null means always_same) and restores the order bottom-up.
void set_compare_priority_queue(priority_queue *queue, priority_queue_compare compare);
// "priority queue:" then " %d" for each entry's first 32-bit integer in storage order, "\n";
// on standard output.
void dump_priority_queue(const priority_queue *queue);
// Frees the array and the queue; entries still held are not freed. Null passes.
void free_priority_queue(priority_queue *queue);
