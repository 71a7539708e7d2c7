// static_queue: a ring buffer of copied byte records with a fixed number of slots, of
// which one always stays empty (at most capacity - 1 records). Records are copied in and
// copied out; the reader's buffer must hold the largest record it may meet. No locks.
#pragma once

#include <cstdint>

struct static_queue_node {
    void *data;        // a private copy of the record (null for 0 bytes)
    uint32_t size;     // bytes
};

struct static_queue {
    static_queue_node **slots;  // capacity entries, null when empty
    uint32_t count;
    uint32_t capacity;
    uint32_t head;     // the slot before the oldest record
    uint32_t tail;     // the slot of the newest record
};

// All slots empty; null when memory ran out, or after "Invalid static_queue capacity (0)"
// (code 0) for a capacity of 0.
static_queue *init_static_queue(uint32_t capacity);
void free_static_queue(static_queue *queue);            // the records held, the slots, the queue; null passes
int is_full_static_queue(const static_queue *queue);    // 1 when count = capacity - 1
int is_empty_static_queue(const static_queue *queue);   // 1 when count = 0

// 0 when a copy of the size bytes went into the slot after the tail, 1 when full, -1 when
// the node could not be made.
int enqueue_static_queue(static_queue *queue, const void *data, uint32_t size);
// Copies the oldest record's bytes into out and their number into out_size and frees its
// node; 0, 1 when empty, -1 when its slot is empty.
int dequeue_static_queue(static_queue *queue, void *out, uint32_t *out_size);

// One node with its private copy; null when memory ran out.
static_queue_node *init_static_queue_node(const void *data, uint32_t size);
void free_static_queue_node(static_queue_node *node);   // the copy and the node; null passes
