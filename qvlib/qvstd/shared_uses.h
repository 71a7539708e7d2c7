// shared_uses: the use counts of records that engines on several threads hold at once (an
// alphabet of a loaded model, a tokenizer). Every change of such a count is atomic, and the
// release decides in one step whether the caller held the last use, so that two threads
// giving back their uses never both free the record or both keep it.
#pragma once

#include <atomic>

// One more use of the record whose count this is.
template <typename Count> void take_shared_use(Count &count)
{
    std::atomic_ref<Count>(count).fetch_add(1, std::memory_order_relaxed);
}

// Gives back one use. True when the count was below 2 (the caller held the last use and
// frees the record); otherwise the count drops when may_lower is true (the caller's owner
// rule) and stays when it is false; false either way.
template <typename Count> bool drop_shared_use(Count &count, bool may_lower)
{
    std::atomic_ref<Count> uses(count);
    Count n = uses.load(std::memory_order_acquire);
    while (n > 1) {
        if (!may_lower)
            return false;
        if (uses.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return false;
    }
    return true;
}

// The count as it stands, read atomically beside the changes of other threads.
template <typename Count> Count shared_uses(Count &count)
{
    return std::atomic_ref<Count>(count).load(std::memory_order_acquire);
}
