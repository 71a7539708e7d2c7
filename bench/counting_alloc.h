// The library's allocations counted through its allocator hooks while a benchmark runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "qvmemd/mem.h"

namespace qv_bench {

inline uint64_t counted_allocations = 0;

inline void *counting_alloc(uint64_t size, const char *, int)
{
    counted_allocations++;
    return malloc(size);
}

inline void *counting_realloc(void *block, uint64_t size, const char *, int)
{
    counted_allocations++;
    return realloc(block, size);
}

inline void counting_free(void *block, const char *, int) { free(block); }

// From here on every allocation of the library is counted, from zero.
inline void start_counting_allocations()
{
    set_extern_malloc(counting_alloc, counting_realloc, counting_free);
    counted_allocations = 0;
}

// Back to the plain allocator; the allocations counted, per iteration of state, as counter name.
inline void stop_counting_allocations(benchmark::State &state, const char *name)
{
    reset_extern_malloc();
    state.counters[name] = static_cast<double>(counted_allocations) / static_cast<double>(state.iterations());
}

}  // namespace qv_bench
