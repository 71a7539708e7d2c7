// static_queue: a ring of node slots; head trails the oldest record by one slot, so one
// slot always stays free and a full ring is told from an empty one by the count.
#include "zade/static_queue.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "zade/queue_node_core.h"
#include "qvstd/pup_exception.h"

// Moves byte records through a fixed ring in first-in, first-out order, copying each one into its
// own node on entry and back to the caller on exit. A new queue has head and tail both at 0, so
// the first record lands in slot 1; enqueueing advances the tail, dequeueing advances the head,
// and both wrap modulo the capacity. The count decides between full and empty and drives the
// freeing walk.
static_queue_node *init_static_queue_node(const void *data, uint32_t size)
{
    return queue_node_core::init<static_queue_node>(data, size);
}

void free_static_queue_node(static_queue_node *node)
{
    queue_node_core::free(node);
}

static_queue *init_static_queue(uint32_t capacity)
{
    // Positions are taken modulo the capacity: 0 would divide by zero.
    if (capacity == 0) {
        QV_RAISE(QV_ERR_ERROR, "Invalid static_queue capacity (%u)", capacity);
        return nullptr;
    }
    static_queue *queue = static_cast<static_queue *>(qv_alloc0(sizeof(static_queue)));
    if (queue == nullptr)
        return nullptr;
    queue->slots = static_cast<static_queue_node **>(qv_alloc0(sizeof(static_queue_node *) * uint64_t{capacity}));
    if (queue->slots == nullptr) {
        qv_free(queue);
        return nullptr;
    }
    queue->capacity = capacity;
    return queue;
}

void free_static_queue(static_queue *queue)
{
    if (queue == nullptr)
        return;
    // Starts at the slot after the head and visits count slots, wrapping as needed, so leftover
    // nodes are freed oldest first.
    uint32_t position = queue->head;
    for (uint32_t i = 0; i < queue->count; i++) {
        position = (position + 1) % queue->capacity;
        free_static_queue_node(queue->slots[position]);
    }
    qv_free(queue->slots);
    qv_free(queue);
}

int is_full_static_queue(const static_queue *queue)
{
    // With capacity 4 the ring is full at 3 records; with capacity 1 it is full and empty at once,
    // so every enqueue returns 1.
    return queue->count == queue->capacity - 1 ? 1 : 0;
}

int is_empty_static_queue(const static_queue *queue)
{
    return queue->count == 0 ? 1 : 0;
}

int enqueue_static_queue(static_queue *queue, const void *data, uint32_t size)
{
    if (is_full_static_queue(queue))
        return 1;
    // The node is made before the tail moves, so a failed allocation leaves the ring unchanged.
    static_queue_node *node = init_static_queue_node(data, size);
    if (node == nullptr)
        return -1;
    queue->tail = (queue->tail + 1) % queue->capacity;
    queue->slots[queue->tail] = node;
    queue->count++;
    return 0;
}

int dequeue_static_queue(static_queue *queue, void *out, uint32_t *out_size)
{
    if (queue->count == 0)
        return 1;
    const uint32_t position = (queue->head + 1) % queue->capacity;
    static_queue_node *node = queue->slots[position];
    if (node == nullptr)
        return -1;
    // A record of 0 bytes has null data, which must not reach memcpy.
    if (node->size != 0)
        std::memcpy(out, node->data, node->size);
    *out_size = node->size;
    free_static_queue_node(node);
    queue->slots[position] = nullptr;
    queue->head = position;
    queue->count--;
    return 0;
}
