// Every operator new of the program counted while counting is set: for benchmarks whose code
// allocates through std:: containers, where the library's allocator hooks see nothing.
// Include it in one file of a benchmark program only: it replaces the global operator new.
#pragma once

// The replaced operator new below is malloc-based, which GCC cannot see through at inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qv_bench {

inline std::atomic<bool> counting{false};
inline std::atomic<uint64_t> allocations{0};

}  // namespace qv_bench

void *operator new(std::size_t size)
{
  if (qv_bench::counting.load(std::memory_order_relaxed))
    qv_bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
