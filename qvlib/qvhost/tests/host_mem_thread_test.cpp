// Thread tests of host_mem: blocks released and grown by threads other than their owner.
#include <pthread.h>

#include <csetjmp>
#include <cstring>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host_mem_harness.h"
#include "qvhost/host_mem.h"
#include "qvhost/vxboot.h"

namespace {

using namespace host_mem_harness;

// The kernel's thread values and keys, all the adapter asks of it here.
vx_status get_value(vx_thread_context *, uint32_t key, void **value)
{
    *value = pthread_getspecific(static_cast<pthread_key_t>(key));
    return VX_OK;
}
vx_status set_value(vx_thread_context *, uint32_t key, void *value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0 ? VX_OK : VX_STATUS_FAILED;
}
vx_thread_context thread_values = {get_value, set_value};

vx_thread_context *current_threads(vx_kernel *)
{
    return &thread_values;
}
vx_status create_key(vx_kernel *, uint32_t *key, void *, void *)
{
    pthread_key_t k;
    if (pthread_key_create(&k, nullptr) != 0)
        return VX_STATUS_FAILED;
    *key = static_cast<uint32_t>(k);
    return VX_OK;
}
vx_status delete_key(vx_kernel *, uint32_t key)
{
    return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0 ? VX_OK : VX_STATUS_FAILED;
}

vx_kernel make_kernel()
{
    vx_kernel k{};
    k.create_thread_key = create_key;
    k.delete_thread_key = delete_key;
    k.current_thread_context = current_threads;
    return k;
}

uint64_t request_size(size_t i)
{
    return i % 37 == 0 ? 45000 + i : (i * 13) % 300;   // mostly small, some large
}

// The chunks a context's classes hold.
size_t count_chunks(void *context)
{
    size_t chunks = 0;
    for (uint32_t k = 2; k < HOST_MEM_CLASSES; ++k)
        for (void *c = host_mem_class_of(context, k)->first_chunk; c != nullptr; c = chunk_next(c))
            ++chunks;
    return chunks;
}

// Every block a class has handed out is on its free list exactly once.
void expect_all_blocks_free(void *context)
{
    for (uint32_t k = 2; k < HOST_MEM_CLASSES; ++k) {
        host_mem_class *c = host_mem_class_of(context, k);
        size_t handed_out = 0;
        for (void *chunk = c->first_chunk; chunk != nullptr; chunk = chunk_next(chunk))
            handed_out += HOST_MEM_CHUNK_BLOCKS - static_cast<size_t>(chunk_remaining(chunk));
        std::set<host_mem_block *> seen;
        host_mem_block *b = c->free_head;
        while (b != nullptr && seen.size() <= handed_out) {
            EXPECT_TRUE(seen.insert(b).second) << "class " << k << " lists a block twice";
            EXPECT_EQ(b->context, context);
            b = reinterpret_cast<host_mem_block *>(b->size);
        }
        EXPECT_EQ(seen.size(), handed_out) << "class " << k;
    }
}

TEST(HostMemThreads, BlocksReleasedByOtherThreadsReturnToTheirOwner)
{
    vx_kernel kernel = make_kernel();
    vx_kernel *saved = Exported_VXHandle;
    Exported_VXHandle = &kernel;
    {
        host_keys keys(&kernel);
        // The pools count without a lock: only their context's owner may call them.
        counting_pool owner_pool;
        init_pool(owner_pool, nullptr);
        void *owner = make_context(&owner_pool.ops);
        std::jmp_buf owner_jump;
        enter_thread(&kernel, owner, &owner_jump);

        constexpr size_t kWorkers = 4;
        constexpr size_t kPerWorker = 400;
        std::vector<void *> blocks;
        for (size_t i = 0; i < kWorkers * kPerWorker; ++i) {
            void *p = use_vxmAlloc(request_size(i), nullptr, 0);
            memset(p, static_cast<int>(i & 0xFF), request_size(i));
            blocks.push_back(p);
        }
        // Each large request went to the pool once; the rest of the pool's blocks are chunks.
        size_t large = 0;
        for (size_t i = 0; i < kWorkers * kPerWorker; ++i)
            large += host_mem_block_size(request_size(i)) > HOST_MEM_THRESHOLD;
        ASSERT_GT(large, 0u);
        EXPECT_EQ(static_cast<size_t>(owner_pool.allocations - owner_pool.frees), count_chunks(owner) + large);

        std::latch go(1);
        std::vector<counting_pool> worker_pools(kWorkers);
        std::vector<void *> worker_contexts(kWorkers);
        std::vector<std::thread> workers;
        for (size_t w = 0; w < kWorkers; ++w) {
            init_pool(worker_pools[w], nullptr);
            worker_contexts[w] = make_context(&worker_pools[w].ops);
            workers.emplace_back([&, w] {
                std::jmp_buf jump;
                // The last worker has no context of its own: it can only give blocks back.
                void *mine = w + 1 == kWorkers ? nullptr : worker_contexts[w];
                enter_thread(&kernel, mine, &jump);
                go.wait();
                for (size_t j = 0; j < kPerWorker; ++j) {
                    const size_t i = w * kPerWorker + j;
                    if (mine != nullptr && j % 3 == 0) {
                        // Growing moves the block into this thread's context, data intact.
                        auto *q = static_cast<unsigned char *>(use_vxmRealloc(blocks[i], request_size(i) + 64, nullptr, 0));
                        for (uint64_t b = 0; b < request_size(i); ++b)
                            ASSERT_EQ(q[b], i & 0xFF);
                        EXPECT_EQ(header_of(q)->context, mine);
                        use_vxmRelease(q, nullptr, 0);
                    } else {
                        use_vxmRelease(blocks[i], nullptr, 0);
                    }
                }
                enter_thread(&kernel, nullptr, nullptr);
            });
        }
        // The owner keeps allocating and releasing while the others give its blocks back.
        go.count_down();
        for (size_t round = 0; round < 2000; ++round) {
            void *p = use_vxmAlloc(request_size(round), nullptr, 0);
            use_vxmRelease(p, nullptr, 0);
        }
        for (std::thread &t : workers)
            t.join();
        use_vxmRelease(use_vxmAlloc(0, nullptr, 0), nullptr, 0);   // takes in what is queued

        expect_all_blocks_free(owner);
        for (size_t w = 0; w + 1 < kWorkers; ++w)
            expect_all_blocks_free(worker_contexts[w]);
        // Every large block went back to the owner's pool through the owner.
        EXPECT_EQ(static_cast<size_t>(owner_pool.allocations - owner_pool.frees), count_chunks(owner));

        enter_thread(&kernel, nullptr, nullptr);
        // As a host destroying its pools: the chunks came from the platform.
        for (void *context : worker_contexts)
            release_chunks(context);
        release_chunks(owner);
    }
    Exported_VXHandle = saved;
}

}   // namespace
