// The once-per-kind check behind the walks' stack iterators.
#include "qvfs/core/fso_local_iterator.h"

#include <iterator>

int fresh_iterator_is_zero_fso(fso *f)
{
    const fso_slots &s = f->slots;
    if (s.resetXFSO != nullptr || s.sizeTransX == nullptr || s.getTransX == nullptr || s.freeTransX == nullptr)
        return 0;
    const uint32_t size = s.sizeTransX(f);
    if (size == 0 || size > FSO_LOCAL_ITERATOR_ROOM)
        return 0;
    struct checked {
        void *(*get)(fso *);
        uint32_t size;
        bool zero;
    };
    // Per thread, so no lock: a few kinds are enough, the oldest is checked again.
    thread_local checked seen[8] = {};
    thread_local uint32_t next = 0;
    for (const checked &c : seen)
        if (c.get == s.getTransX && c.size == size)
            return c.zero ? 1 : 0;
    void *t = s.getTransX(f);
    if (t == nullptr)
        return 0;   // no memory: reported by the allocator, nothing learnt
    const auto *bytes = static_cast<const unsigned char *>(t);
    bool zero = true;
    for (uint32_t i = 0; i < size; i++)
        zero = zero && bytes[i] == 0;
    s.freeTransX(f, t);
    seen[next] = {s.getTransX, size, zero};
    next = (next + 1) % std::size(seen);
    return zero ? 1 : 0;
}
