// A host of our own for the memory adapter's tests: per-thread memory contexts over a
// counting pool, the thread keys and a jump buffer per thread, over a given kernel.
#pragma once

#include <pthread.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "qvhost/host_mem.h"
#include "qvhost/vxboot.h"

namespace host_mem_harness {

// Passes requests to a base pool (or the platform when none) and counts them; refuses
// every request once refuse is set.
struct counting_pool {
    vx_pool ops;
    vx_pool *base = nullptr;
    bool refuse = false;
    int allocations = 0;
    int frees = 0;
    size_t last_size = 0;
    size_t last_freed_size = 0;
};

inline void *counting_allocate(vx_pool *pool, size_t size, uint32_t flags)
{
    auto *p = reinterpret_cast<counting_pool *>(pool);
    if (p->refuse)
        return nullptr;
    ++p->allocations;
    p->last_size = size;
    return p->base != nullptr ? p->base->allocate(p->base, size, flags) : malloc(size);
}

inline void counting_free(vx_pool *pool, void *block, size_t size)
{
    auto *p = reinterpret_cast<counting_pool *>(pool);
    ++p->frees;
    p->last_freed_size = size;
    if (p->base != nullptr)
        p->base->free(p->base, block, size);
    else
        free(block);
}

inline void counting_destroy(vx_pool *) {}

inline void init_pool(counting_pool &pool, vx_pool *base)
{
    pool.ops = {counting_allocate, counting_free, counting_destroy};
    pool.base = base;
}

// A zero memory context over a pool, as the host hands it over.
inline void *make_context(vx_pool *pool)
{
    void *context = aligned_alloc(64, (HOST_MEM_CONTEXT_BYTES + 63) / 64 * 64);
    memset(context, 0, HOST_MEM_CONTEXT_BYTES);
    *static_cast<vx_pool **>(context) = pool;
    return context;
}

// The chunk of a block-size-s class: chunk start, next chunk, blocks left, block i.
inline void *chunk_next(void *chunk)
{
    return *static_cast<void **>(chunk);
}
inline int32_t chunk_remaining(void *chunk)
{
    int32_t n;
    memcpy(&n, static_cast<char *>(chunk) + 8, 4);
    return n;
}
inline void *chunk_block_data(void *chunk, uint64_t s, uint32_t i)
{
    return static_cast<char *>(chunk) + 16 + i * s + 16;
}

// Gives back a context over a platform-backed pool with every chunk it took.
inline void release_chunks(void *context)
{
    for (uint32_t k = 2; k < HOST_MEM_CLASSES; ++k) {   // classes 0 and 1 never occur
        for (void *chunk = host_mem_class_of(context, k)->first_chunk; chunk != nullptr;) {
            void *next = chunk_next(chunk);
            free(chunk);
            chunk = next;
        }
    }
    free(context);
}

inline host_mem_block *header_of(void *p)
{
    return static_cast<host_mem_block *>(p) - 1;
}

// The kernel's two thread keys, created for the test and given back after it.
class host_keys {
  public:
    explicit host_keys(vx_kernel *kernel) : kernel_(kernel), saved_mc_(tls_mc), saved_jmpbuf_(tls_jmpbuf)
    {
        uint32_t mc = 0, jb = 0;
        EXPECT_EQ(kernel->create_thread_key(kernel, &mc, nullptr, nullptr), VX_OK);
        EXPECT_EQ(kernel->create_thread_key(kernel, &jb, nullptr, nullptr), VX_OK);
        tls_mc = mc;
        tls_jmpbuf = jb;
    }
    ~host_keys()
    {
        kernel_->delete_thread_key(kernel_, tls_mc);
        kernel_->delete_thread_key(kernel_, tls_jmpbuf);
        tls_mc = saved_mc_;
        tls_jmpbuf = saved_jmpbuf_;
    }
    host_keys(const host_keys &) = delete;
    host_keys &operator=(const host_keys &) = delete;

  private:
    vx_kernel *kernel_;
    uint32_t saved_mc_, saved_jmpbuf_;
};

// Sets the calling thread's context and jump buffer (either may be null).
inline void enter_thread(vx_kernel *kernel, void *context, std::jmp_buf *jump)
{
    vx_thread_context *threads = kernel->current_thread_context(kernel);
    EXPECT_EQ(threads->set_thread_value(threads, tls_mc, context), VX_OK);
    EXPECT_EQ(threads->set_thread_value(threads, tls_jmpbuf, jump), VX_OK);
}

}   // namespace host_mem_harness
