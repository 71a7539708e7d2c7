// The work arrays of one minimisation run, shared by the minimisers that take a caller's
// work pool: taken from the pool when one is given (and the pool cleared when the run
// ends), from the heap otherwise (and freed then).
#pragma once

#include <cstdint>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"

class work_memory {
  public:
    explicit work_memory(plmr *pool) : pool_(pool) {}
    ~work_memory()
    {
        if (pool_ != nullptr)
            clear_plmr(pool_);
        for (void *b : heap_)
            qv_free(b);
    }
    work_memory(const work_memory &) = delete;
    work_memory &operator=(const work_memory &) = delete;

    // n entries set to value; null when memory ran out (the allocator said so).
    uint32_t *words(uint64_t n, uint32_t value)
    {
        auto *w = static_cast<uint32_t *>(bytes(sizeof(uint32_t) * (n > 0 ? n : 1)));
        if (w != nullptr)
            for (uint64_t i = 0; i < n; i++)
                w[i] = value;
        return w;
    }
    // n bytes, zeroed when they come from the heap; null when memory ran out.
    void *bytes(uint64_t n)
    {
        if (pool_ != nullptr)
            return plmr_alloc(pool_, n);
        void *b = qv_alloc0(n);
        if (b != nullptr)
            heap_.push_back(b);
        return b;
    }

  private:
    plmr *pool_;
    std::vector<void *> heap_;
};
