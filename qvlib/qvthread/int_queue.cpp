// The blocking integer queue: a ring of slots that grows by doubling when allowed.
#include "qvthread/int_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

namespace {

// Holds the queue's mutex for a scope.
class queue_guard {
  public:
    explicit queue_guard(qvnlock *n) : nlock_(n) { lock_qvnlock(nlock_); }
    ~queue_guard() { unlock_qvnlock(nlock_); }
    queue_guard(const queue_guard &) = delete;
    queue_guard &operator=(const queue_guard &) = delete;

  private:
    qvnlock *nlock_;
};

// Doubles a full queue (cut to the maximum). The numbers from head to the old end move to
// the new end so that the ring keeps its order; tail stays. 1 when there is room afterwards.
int grow_int_queue(int_queue *queue)
{
    if (queue->growable == 0)
        return 0;
    const uint64_t old_capacity = queue->capacity;
    if (queue->max_capacity > 0 && old_capacity >= static_cast<uint64_t>(queue->max_capacity))
        return 0;
    uint64_t new_capacity = std::min<uint64_t>(old_capacity * 2, UINT32_MAX);
    if (queue->max_capacity > 0)
        new_capacity = std::min<uint64_t>(new_capacity, static_cast<uint64_t>(queue->max_capacity));
    if (new_capacity <= old_capacity)
        return 0;   // a capacity of 0 doubles to 0
    auto *slots = static_cast<int32_t *>(qv_realloc(queue->slots, new_capacity * sizeof(int32_t)));
    if (slots == nullptr)
        return 0;   // the allocator has reported; the old slots are intact
    const uint64_t moved = old_capacity - queue->head;
    const uint64_t new_head = new_capacity - moved;
    memmove(slots + new_head, slots + queue->head, moved * sizeof(int32_t));
    memset(slots + queue->head, 0, (new_head - queue->head) * sizeof(int32_t));
    queue->slots = slots;
    queue->head = static_cast<uint32_t>(new_head);
    queue->capacity = static_cast<uint32_t>(new_capacity);
    return 1;
}

}  // namespace

int_queue *init_int_queue(uint32_t capacity)
{
    return init_growable_int_queue(capacity, 0, static_cast<int32_t>(std::min<uint32_t>(capacity, INT32_MAX)));
}

int_queue *init_growable_int_queue(uint32_t capacity, int32_t growable, int32_t max)
{
    auto *queue = static_cast<int_queue *>(qv_alloc0(sizeof(int_queue)));
    if (queue == nullptr)
        return nullptr;
    queue->nlock = init_qvnlock();
    // One slot at least, so that a queue of capacity 0 still owns a real block.
    queue->slots = static_cast<int32_t *>(qv_alloc0(std::max<uint64_t>(capacity, 1) * sizeof(int32_t)));
    if (queue->nlock == nullptr || queue->slots == nullptr) {
        if (queue->nlock != nullptr)
            free_qvnlock(queue->nlock);
        qv_free(queue->slots);
        qv_free(queue);
        return nullptr;
    }
    queue->capacity = capacity;
    queue->head = QV_NONE;
    queue->growable = growable;
    if (max <= 0 || capacity > static_cast<uint32_t>(INT32_MAX))
        queue->max_capacity = max;
    else
        queue->max_capacity = std::max(max, static_cast<int32_t>(capacity));
    return queue;
}

void rm_int_queue(int_queue *queue, int32_t owner)
{
    if (queue == nullptr || queue->owner != owner)
        return;
    if (queue->use_count >= 2) {
        queue->use_count--;
        return;
    }
    free_qvnlock(queue->nlock);
    qv_free(queue->slots);
    qv_free(queue);
}

int en_int_queue(int_queue *queue, int32_t value)
{
    if (QV_FAILED(queue != nullptr))
        return 0;
    queue_guard guard(queue->nlock);
    if (queue->count == queue->capacity && grow_int_queue(queue) == 0)
        return 0;
    if (queue->count == 0)
        queue->head = queue->tail;
    queue->slots[queue->tail] = value;
    queue->count++;
    queue->tail = (queue->tail + 1) % queue->capacity;
    notify_qvnlock(queue->nlock);
    return 1;
}

int de_int_queue_with_timeout(int_queue *queue, int32_t *out, int32_t timeout)
{
    if (QV_FAILED(queue != nullptr) || QV_FAILED(out != nullptr))
        return 0;
    queue_guard guard(queue->nlock);
    if (queue->count == 0) {
        if (timeout == INT_QUEUE_NO_LIMIT) {
            // A wake-up without a number (spurious, or another taker was faster) waits on.
            while (queue->count == 0)
                wait_qvnlock(queue->nlock);
        } else if (timeout <= 0) {
            return 0;
        } else {
            // The deadline is kept on the steady clock so that early wake-ups and changes of
            // the time of day neither shorten nor stretch the wait.
            using clock = std::chrono::steady_clock;
            const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout);
            while (queue->count == 0) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
                if (left <= 0)
                    break;
                wait_with_timeout_qvnlock(queue->nlock, static_cast<uint32_t>(left));
            }
            if (queue->count == 0)
                return 0;
        }
    }
    *out = queue->slots[queue->head];
    queue->head = (queue->head + 1) % queue->capacity;
    queue->count--;
    return 1;
}

int de_int_queue(int_queue *queue, int32_t *out)
{
    return de_int_queue_with_timeout(queue, out, 0);
}

int de_int_queue_with_infinite_timeout(int_queue *queue, int32_t *out)
{
    return de_int_queue_with_timeout(queue, out, INT_QUEUE_NO_LIMIT);
}

uint32_t nb_elements_int_queue(int_queue *queue)
{
    if (QV_FAILED(queue != nullptr))
        return 0;
    queue_guard guard(queue->nlock);
    return queue->count;
}
