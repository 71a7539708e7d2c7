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

namespace qv_bench {

inline void *counted_malloc(std::size_t size) noexcept
{
  if (counting.load(std::memory_order_relaxed))
    allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace qv_bench

void *operator new(std::size_t size)
{
  if (void *p = qv_bench::counted_malloc(size))
    return p;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer takes it): a sanitizer's own would hand
// memory to the free below.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return qv_bench::counted_malloc(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
