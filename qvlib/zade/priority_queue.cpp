// priority_queue over a dynamic_array of pointers, sifting with the walks every heap of the
// library shares (heap_core.h). Growth doubles the array, so insertions allocate only for
// the copies the caller asks for.
#include "zade/priority_queue.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "qvmemd/mem.h"
#include "qvstd/qv_diag.h"
#include "zade/dynamic_array.h"
#include "zade/heap_core.h"

// Keeps pointers in a binary heap laid out in one growable array, with the least entry at index 0.
// Inserting appends at the end and sifts up; removing takes index 0, moves the last entry there
// and sifts down. Both walks reach the entries through small functions built for each call from
// the current storage and compare. A new compare has to go through set_compare_priority_queue,
// which reorders the whole array.
constexpr uint64_t PRIORITY_QUEUE_FIRST_CAPACITY = 8;   // entries of the first array

static void **entries_pq(const priority_queue *queue)
{
    return static_cast<void **>(queue->array->storage);
}

// Tells whether position a must sit nearer the top than b; equal entries give false both ways. The
// storage pointer is captured by value, so this is built after any resize.
static auto above_pq(const priority_queue *queue)
{
    void **entries = entries_pq(queue);
    priority_queue_compare compare = queue->compare;
    return [entries, compare](uint32_t a, uint32_t b) { return compare(entries[a], entries[b]) < 0; };
}

static auto swapper_pq(const priority_queue *queue)
{
    void **entries = entries_pq(queue);
    return [entries](uint32_t a, uint32_t b) { std::swap(entries[a], entries[b]); };
}

static void sift_down_pq(priority_queue *queue, uint32_t i)
{
    // The count fits 32 bits because insertion refuses to go past UINT32_MAX entries.
    sift_down_heap_core(i, static_cast<uint32_t>(queue->array->count), HEAP_SHAPE_ZERO_BASED, above_pq(queue),
                        swapper_pq(queue));
}

int always_same(const void *, const void *)
{
    return 0;
}

priority_queue *init_priority_queue(priority_queue_compare compare)
{
    auto *queue = static_cast<priority_queue *>(qv_alloc0(sizeof(priority_queue)));
    if (queue == nullptr)
        return nullptr;
    queue->array = init_dynamic_array(sizeof(void *));
    if (queue->array == nullptr) {
        qv_free(queue);
        return nullptr;
    }
    queue->compare = compare != nullptr ? compare : always_same;
    return queue;
}

int insert_priority_queue(priority_queue *queue, const void *entry, uint64_t size)
{
    dynamic_array *array = queue->array;
    // Positions are 32-bit in the sift walks.
    if (array->count >= UINT32_MAX)
        return -1;
    if (array->count == array->capacity) {
        const uint64_t capacity = array->capacity == 0 ? PRIORITY_QUEUE_FIRST_CAPACITY : 2 * array->capacity;
        if (resize_dynamic_array(array, capacity) != 0)
            return -1;
    }
    void *stored = const_cast<void *>(entry);
    // The copy is made before the count changes, so a failed allocation leaves the heap as it was.
    if (size > 0) {
        stored = qv_alloc(size);
        if (stored == nullptr)
            return -1;
        memcpy(stored, entry, size);
    }
    const auto i = static_cast<uint32_t>(array->count++);
    entries_pq(queue)[i] = stored;
    sift_up_heap_core(i, HEAP_SHAPE_ZERO_BASED, above_pq(queue), swapper_pq(queue));
    return 0;
}

void *remove_priority_queue(priority_queue *queue)
{
    dynamic_array *array = queue->array;
    if (array->count == 0)
        return nullptr;
    void **entries = entries_pq(queue);
    void *top = entries[0];
    array->count--;
    // The last entry fills the hole at the root, then sinks: from 2, 5, 3, 9 the call returns 2,
    // puts 9 on top and ends with 3, 5, 9.
    if (array->count > 0) {
        entries[0] = entries[array->count];
        sift_down_pq(queue, 0);
    }
    return top;
}

int is_empty_priority_queue(const priority_queue *queue)
{
    return queue->array->count == 0 ? 1 : 0;
}

uint64_t size_priority_queue(const priority_queue *queue)
{
    return queue->array->count;
}

void clear_priority_queue(priority_queue *queue, priority_queue_release release)
{
    while (queue->array->count > 0) {
        void *entry = remove_priority_queue(queue);
        if (release != nullptr)
            release(entry);
    }
}

void set_compare_priority_queue(priority_queue *queue, priority_queue_compare compare)
{
    queue->compare = compare != nullptr ? compare : always_same;
    // Positions from count / 2 on have no children, so 5 entries sift 1, then 0. The index is
    // signed so that 0 or 1 entries give -1 and skip the loop.
    for (int64_t i = static_cast<int64_t>(queue->array->count / 2) - 1; i >= 0; i--)
        sift_down_pq(queue, static_cast<uint32_t>(i));
}

void dump_priority_queue(const priority_queue *queue)
{
    qv_diag(QV_DIAG_OUTPUT, "priority queue:");
    void **entries = entries_pq(queue);
    for (uint64_t i = 0; i < queue->array->count; i++) {
        // Each entry must point to at least four readable bytes; memcpy asks no alignment of them.
        int32_t first;
        memcpy(&first, entries[i], sizeof first);
        qv_diag(QV_DIAG_OUTPUT, " %d", first);
    }
    qv_diag(QV_DIAG_OUTPUT, "\n");
}

void free_priority_queue(priority_queue *queue)
{
    if (queue == nullptr)
        return;
    free_dynamic_array(queue->array);
    qv_free(queue->array);
    qv_free(queue);
}
