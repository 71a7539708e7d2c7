// dynamic_queue: a doubly linked queue of copied byte records with a maximum count, for the
// breadth-first walks of the suffix index and suffix tree and the block cache. Records are
// copied in and copied out; the reader's buffer must hold the largest record it may meet.
// No locks.
#pragma once

#include <cstdint>

struct dynamic_queue_node {
    void *data;                  // a private copy of the record (null for 0 bytes)
    uint32_t size;               // bytes
    dynamic_queue_node *next;    // toward the back
    dynamic_queue_node *previous;// toward the front
};

struct dynamic_queue {
    dynamic_queue_node *first;   // the front, null when empty
    dynamic_queue_node *last;    // the back, null when empty
    uint32_t count;
    uint32_t max_count;
};

dynamic_queue *init_dynamic_queue(uint32_t max_count);   // empty; null when memory ran out
void free_dynamic_queue(dynamic_queue *queue);           // every node and the queue; null passes
int is_full_dynamic_queue(const dynamic_queue *queue);   // 1 when count >= maximum
int is_empty_dynamic_queue(const dynamic_queue *queue);  // 1 when there is no node

// Adding: 0 when a copy of the size bytes was queued, 1 when full, -1 when the node could
// not be made.
int enqueue_dynamic_queue(dynamic_queue *queue, const void *data, uint32_t size);      // at the back
int insert_head_dynamic_queue(dynamic_queue *queue, const void *data, uint32_t size);  // at the front
// Removing: copies the record's bytes into out and their number into out_size, frees the
// node; 0, 1 when empty, -1 when out or out_size is null (nothing removed).
int dequeue_dynamic_queue(dynamic_queue *queue, void *out, uint32_t *out_size);        // from the front
int remove_tail_dynamic_queue(dynamic_queue *queue, void *out, uint32_t *out_size);    // from the back

// One node with its private copy; null when memory ran out.
dynamic_queue_node *init_dynamic_queue_node(const void *data, uint32_t size);
void free_dynamic_queue_node(dynamic_queue_node *node);  // the copy and the node; null passes
