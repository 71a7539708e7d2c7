// Allocations and releases per second through the host memory adapter, from 1, 2 and 4
// threads each with its own memory context, next to glibc malloc and free doing the same.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_support.h"
#include "qvhost/host_mem.h"
#include "qvhost/vxboot.h"

namespace {

// Times batches of 256 allocations followed by 256 releases, through the host memory adapter and
// through glibc. set_up_host installs a small host whose thread values live in pthread keys and
// whose pool is malloc and free. Each adapter thread then stores its own zeroed context under
// tls_mc, so the threads share the host objects but not their contexts. Both benchmarks run the
// same one_batch template and check its sum against expected_sum.
constexpr int kBatch = 256;

// A host of our own: thread values through pthread keys, pools from the platform.
vx_status get_value(vx_thread_context *, uint32_t key, void **value)
{
    *value = pthread_getspecific(static_cast<pthread_key_t>(key));
    // A key never set on this thread still gives VX_OK, with a null value.
    return VX_OK;
}
vx_status set_value(vx_thread_context *, uint32_t key, void *value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0 ? VX_OK : VX_STATUS_FAILED;
}
vx_thread_context thread_values = {get_value, set_value};
// One object serves all threads because it holds no state; the pthread keys keep the values apart.
vx_thread_context *current_threads(vx_kernel *)
{
    return &thread_values;
}
void *pool_allocate(vx_pool *, size_t size, uint32_t)
{
    return malloc(size);
}
void pool_free(vx_pool *, void *block, size_t)
{
    free(block);
}
void pool_destroy(vx_pool *) {}
vx_pool platform_pool = {pool_allocate, pool_free, pool_destroy};

void set_up_host()
{
    // Static, because Exported_VXHandle keeps its address after this function returns.
    static vx_kernel kernel{};
    kernel.current_thread_context = current_threads;
    Exported_VXHandle = &kernel;
    pthread_key_t mc, jb;
    if (pthread_key_create(&mc, nullptr) != 0 || pthread_key_create(&jb, nullptr) != 0)
        abort();
    // get_value and set_value cast these numbers back to pthread_key_t.
    tls_mc = static_cast<uint32_t>(mc);
    tls_jmpbuf = static_cast<uint32_t>(jb);
}

// The request sizes of one batch: small blocks of many classes, the common case.
size_t request(int i)
{
    // Sizes run from 8 to 507. As 37 and 500 share no factor, the 256 sizes of a batch all differ:
    // i = 0 gives 8, i = 1 gives 45, i = 14 gives 26. With at least 8 bytes, the first and last
    // byte are never the same one.
    return static_cast<size_t>(8 + (i * 37) % 500);
}

// Allocates a batch, writes into every block, releases them; the sum of what was read
// back is the same for both allocators.
template <typename Alloc, typename Release>
uint64_t one_batch(void **blocks, Alloc alloc, Release release)
{
    uint64_t sum = 0;
    for (int i = 0; i < kBatch; ++i) {
        auto *p = static_cast<unsigned char *>(alloc(request(i)));
        p[0] = static_cast<unsigned char>(i);
        p[request(i) - 1] = 1;
        blocks[i] = p;
    }
    // Releases start only after the whole batch is live, so two blocks that overlapped could spoil
    // each other's marks and change the sum.
    for (int i = 0; i < kBatch; ++i) {
        auto *p = static_cast<unsigned char *>(blocks[i]);
        sum += p[0] + p[request(i) - 1];
        release(p);
    }
    return sum;
}

// The first bytes add up to 0 + 1 + ... + 255 = 32640 and the last bytes to 256, so the result is
// 32896.
uint64_t expected_sum()
{
    uint64_t sum = 0;
    for (int i = 0; i < kBatch; ++i)
        sum += static_cast<uint64_t>(i & 0xFF) + 1;
    return sum;
}

void release_context(void *context)
{
    for (uint32_t k = 2; k < HOST_MEM_CLASSES; ++k) {
        for (void *chunk = host_mem_class_of(context, k)->first_chunk; chunk != nullptr;) {
            // The first word of a chunk links to the next one, so it is read before the chunk is
            // freed.
            void *next = *static_cast<void **>(chunk);
            free(chunk);
            chunk = next;
        }
    }
    free(context);
}

void BM_Adapter(benchmark::State &state)
{
    // Zeroed memory means the chunk lists start empty; the first word of the context is the pool
    // pointer.
    void *context = calloc(1, HOST_MEM_CONTEXT_BYTES);
    *static_cast<vx_pool **>(context) = &platform_pool;
    pthread_setspecific(static_cast<pthread_key_t>(tls_mc), context);
    void *blocks[kBatch];
    for (auto _ : state) {
        const uint64_t sum = one_batch(
            blocks, [](size_t n) { return use_vxmAlloc(n, nullptr, 0); },
            [](void *p) { use_vxmRelease(p, nullptr, 0); });
        if (sum != expected_sum())
            state.SkipWithError("the adapter's blocks did not keep what was written");
        benchmark::DoNotOptimize(sum);
    }
    // Cleared before the context is freed, so the thread's key does not keep a pointer to released
    // memory.
    pthread_setspecific(static_cast<pthread_key_t>(tls_mc), nullptr);
    release_context(context);
    // An iteration counts 512 items: 256 allocations and 256 releases.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch * 2);
}
// Threads and UseRealTime add "/real_time/threads:N" to the benchmark names, and main spells those
// names out in full.
BENCHMARK(BM_Adapter)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

void BM_GlibcMalloc(benchmark::State &state)
{
    void *blocks[kBatch];
    for (auto _ : state) {
        const uint64_t sum = one_batch(blocks, [](size_t n) { return malloc(n); }, [](void *p) { free(p); });
        if (sum != expected_sum())
            state.SkipWithError("malloc's blocks did not keep what was written");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch * 2);
}
BENCHMARK(BM_GlibcMalloc)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

}   // namespace

int main(int argc, char **argv)
{
    // Must come before any benchmark runs, since BM_Adapter uses the tls_mc key created here.
    set_up_host();
    return qv_bench::run_with_ratios(
        argc, argv, "Time of glibc malloc and free / time of the adapter (above 1: the adapter is faster):",
        {{"256 allocations and releases, 1 thread", "BM_Adapter/real_time/threads:1", "BM_GlibcMalloc/real_time/threads:1"},
         {"256 allocations and releases, 2 threads", "BM_Adapter/real_time/threads:2", "BM_GlibcMalloc/real_time/threads:2"},
         {"256 allocations and releases, 4 threads", "BM_Adapter/real_time/threads:4", "BM_GlibcMalloc/real_time/threads:4"}});
}
