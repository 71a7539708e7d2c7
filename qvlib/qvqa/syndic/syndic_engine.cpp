// The per-thread engine of the synonym dictionary and its search queue.
#include "qvqa/syndic/syndic_engine.h"

#include <new>

#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"

// Provides the scratch state one thread reuses between searches: an engine that owns a concept
// engine, an optional context and a growable ring queue. Items enter the queue behind the newest
// and leave at head, with positions taken modulo the ring size, so neither operation moves the
// others unless the ring must grow. A new engine has count 0, and releasing it destroys it unless
// its count is above 1.
isyn_fifo *init_isyn_fifo()
{
    isyn_fifo *q = new (std::nothrow) isyn_fifo();
    if (q == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
        return nullptr;
    }
    try {
        q->ring.resize(ISYN_FIFO_ROOM);
    } catch (const std::bad_alloc &) {
        delete q;
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
        return nullptr;
    }
    return q;
}

int32_t push_isyn_fifo(isyn_fifo *q, int32_t a, int32_t b, int32_t c, int32_t d)
{
    if (q->size == q->ring.size()) {
        // Unwrap into a ring twice as large so that the oldest item sits at 0 again.
        std::vector<isyn_item> larger;
        // The larger ring is built aside, so running out of memory leaves the queue and its items
        // as they were.
        try {
            larger.resize(q->ring.empty() ? ISYN_FIFO_ROOM : q->ring.size() * 2);
        } catch (const std::bad_alloc &) {
            QV_RAISE(QV_ERR_ERROR, "Out of memory.");
            return 0;
        }
        // With a ring of 4 and head 3, the items at 3, 0, 1, 2 move to 0, 1, 2, 3.
        for (size_t k = 0; k < q->size; k++)
            larger[k] = q->ring[(q->head + k) % q->ring.size()];
        q->ring.swap(larger);
        q->head = 0;
    }
    q->ring[(q->head + q->size) % q->ring.size()] = {a, b, c, d};
    q->size++;
    return static_cast<int32_t>(q->size);
}

int pop_isyn_fifo(int32_t *a, int32_t *b, int32_t *c, int32_t *d, isyn_fifo *q)
{
    if (q == nullptr || q->size == 0)
        return 0;
    const isyn_item &item = q->ring[q->head];
    *a = item[0];
    *b = item[1];
    *c = item[2];
    *d = item[3];
    q->head = (q->head + 1) % q->ring.size();
    q->size--;
    return 1;
}

void clear_isyn_fifo(isyn_fifo *q)
{
    // The ring keeps its size, so a queue that has grown need not grow again for the next search.
    q->head = 0;
    q->size = 0;
}

void free_isyn_fifo(isyn_fifo *q)
{
    delete q;
}

syndic_engine *init_syndic_engine()
{
    syndic_engine *engine = new (std::nothrow) syndic_engine();
    if (engine == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Out of memory.");
        return nullptr;
    }
    engine->concepts = init_concepts_engine();
    engine->queue = init_isyn_fifo();
    // Goes through the normal release, which copes with whichever part is null; the fresh count of
    // 0 makes it delete at once.
    if (engine->concepts == nullptr || engine->queue == nullptr) {
        rm_syndic_engine(engine, engine->owner);
        return nullptr;
    }
    return engine;
}

void rm_syndic_engine(syndic_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    // Counts 0 and 1 both mean the last holder; at 2 the call only lowers the count.
    if (engine->count > 1) {
        engine->count--;
        return;
    }
    if (engine->concepts != nullptr)
        rm_concepts_engine(engine->concepts, engine->concepts->owner);
    if (engine->context != nullptr)
        rm_concepts_context(engine->context, 0);
    free_isyn_fifo(engine->queue);
    delete engine;
}
