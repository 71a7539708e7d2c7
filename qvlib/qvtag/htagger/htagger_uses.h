// Use counts of the records that engines of several threads hold at once (the tagger's
// tokenizer, a caller's lexicon): every change of them is atomic.
#pragma once

#include <atomic>

namespace htagger_uses {

template <class Count>
void take(Count &count)
{
    std::atomic_ref<Count>(count).fetch_add(1, std::memory_order_relaxed);
}

// Drops one use; true when it was the last, which the caller then releases through the
// record's own release (no other holder is left to race with it).
template <class Count>
bool drop(Count &count)
{
    std::atomic_ref<Count> shared(count);
    Count n = shared.load(std::memory_order_acquire);
    while (n > 1)
        if (shared.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
            return false;
    return true;
}

}   // namespace htagger_uses
