// dynamic_queue: a doubly linked list of nodes, each holding a private copy of one record.
#include "zade/dynamic_queue.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "zade/queue_node_core.h"

// Holds byte records in linked nodes; adding and removing at either end run through one shared add
// and one shared take routine. A record's bytes are copied into its node on the way in and copied
// out before the node is freed. The first and last pointers are either both null or both set, and
// the count moves with each link and unlink, so the full and empty tests stay true to the list.
dynamic_queue_node *init_dynamic_queue_node(const void *data, uint32_t size)
{
    return queue_node_core::init<dynamic_queue_node>(data, size);
}

void free_dynamic_queue_node(dynamic_queue_node *node)
{
    queue_node_core::free(node);
}

dynamic_queue *init_dynamic_queue(uint32_t max_count)
{
    dynamic_queue *queue = static_cast<dynamic_queue *>(qv_alloc0(sizeof(dynamic_queue)));
    if (queue != nullptr)
        queue->max_count = max_count;
    return queue;
}

void free_dynamic_queue(dynamic_queue *queue)
{
    if (queue == nullptr)
        return;
    // The next pointer is read before the node is freed, because the node cannot be touched
    // afterwards.
    for (dynamic_queue_node *node = queue->first; node != nullptr;) {
        dynamic_queue_node *next = node->next;
        free_dynamic_queue_node(node);
        node = next;
    }
    qv_free(queue);
}

int is_full_dynamic_queue(const dynamic_queue *queue)
{
    // A maximum of 0 makes the queue full from the start, so each add gives 1.
    return queue->count >= queue->max_count ? 1 : 0;
}

int is_empty_dynamic_queue(const dynamic_queue *queue)
{
    return queue->first == nullptr ? 1 : 0;
}

// at_back: append after the last node, else put before the first.
static int add_dynamic_queue(dynamic_queue *queue, const void *data, uint32_t size, bool at_back)
{
    // Testing for room before making the node means a full queue has nothing to undo.
    if (is_full_dynamic_queue(queue))
        return 1;
    dynamic_queue_node *node = init_dynamic_queue_node(data, size);
    if (node == nullptr)
        return -1;
    // The only node is both ends at once, so at_back makes no difference here.
    if (queue->first == nullptr) {
        queue->first = node;
        queue->last = node;
    } else if (at_back) {
        node->previous = queue->last;
        queue->last->next = node;
        queue->last = node;
    } else {
        node->next = queue->first;
        queue->first->previous = node;
        queue->first = node;
    }
    queue->count++;
    return 0;
}

int enqueue_dynamic_queue(dynamic_queue *queue, const void *data, uint32_t size)
{
    return add_dynamic_queue(queue, data, size, true);
}

int insert_head_dynamic_queue(dynamic_queue *queue, const void *data, uint32_t size)
{
    return add_dynamic_queue(queue, data, size, false);
}

// from_front: take the first node, else the last.
static int take_dynamic_queue(dynamic_queue *queue, void *out, uint32_t *out_size, bool from_front)
{
    // Emptiness is answered before the out pointers are looked at, so an empty queue gives 1 even
    // when they are null.
    if (queue->first == nullptr)
        return 1;
    if (out == nullptr || out_size == nullptr)
        return -1;
    dynamic_queue_node *node = from_front ? queue->first : queue->last;
    // A 0-byte record has null data, which memcpy must not be given even for no bytes.
    if (node->size != 0)
        std::memcpy(out, node->data, node->size);
    *out_size = node->size;
    if (from_front) {
        // Taking the only node makes first null; last must then be cleared too, or it would point
        // at the freed node.
        queue->first = node->next;
        if (queue->first != nullptr)
            queue->first->previous = nullptr;
        else
            queue->last = nullptr;
    } else {
        // Mirror case: the new last node must lose its next link, which still names the node about
        // to be freed.
        queue->last = node->previous;
        if (queue->last != nullptr)
            queue->last->next = nullptr;
        else
            queue->first = nullptr;
    }
    // Freed last, since the copy and the unlinking above both read the node.
    free_dynamic_queue_node(node);
    queue->count--;
    return 0;
}

int dequeue_dynamic_queue(dynamic_queue *queue, void *out, uint32_t *out_size)
{
    return take_dynamic_queue(queue, out, out_size, true);
}

int remove_tail_dynamic_queue(dynamic_queue *queue, void *out, uint32_t *out_size)
{
    return take_dynamic_queue(queue, out, out_size, false);
}
