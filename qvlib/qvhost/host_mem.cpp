// host_mem: size classes over the host's per-thread memory contexts, with a queue per
// context for the blocks that other threads give back.
#include "qvhost/host_mem.h"

#include <atomic>
#include <csetjmp>
#include <cstring>

#include "qvhost/vxboot.h"
#include "qvmemd/mem.h"

extern "C" {
uint32_t tls_mc = HOST_KEY_UNSET;
uint32_t tls_jmpbuf = HOST_KEY_UNSET;
}

namespace {

// A chunk: the next chunk of its class and the blocks not yet handed out, then 64 blocks.
struct host_mem_chunk {
    host_mem_chunk *next;
    int32_t remaining;
    int32_t unused;
};
static_assert(sizeof(host_mem_chunk) == 16);

host_mem_class *class_at(void *context, uint32_t k)
{
    return reinterpret_cast<host_mem_class *>(static_cast<char *>(context) + HOST_MEM_CLASS_OFFSET) + k;
}

vx_pool *pool_of(void *context)
{
    return *static_cast<vx_pool **>(context);
}

void *thread_value(uint32_t key)
{
    vx_kernel *kernel = Exported_VXHandle;
    if (kernel == nullptr || key == HOST_KEY_UNSET)
        return nullptr;
    vx_thread_context *threads = kernel->current_thread_context(kernel);
    void *value = nullptr;
    if (threads == nullptr || threads->get_thread_value(threads, key, &value) != VX_OK)
        return nullptr;
    return value;
}

// Exhaustion goes back to the host; without a jump buffer the caller returns null and
// the base allocator reports it.
void fail_allocation()
{
    if (void *buffer = thread_value(tls_jmpbuf); buffer != nullptr)
        std::longjmp(*static_cast<std::jmp_buf *>(buffer), static_cast<int>(HOST_MEM_FAILURE));
}

// The free lists take no lock, so a thread that does not own a context never touches
// them: it pushes the block onto the context's queue (kept where class 0 would be, a class
// that never occurs), linked through the header's context word, and the owner moves the
// queue onto its free lists before it next allocates.
std::atomic_ref<void *> remote_queue(void *context)
{
    return std::atomic_ref<void *>(class_at(context, 0)->first_chunk);
}

// Who owns a context is kept in class 1's place (another class that never occurs): the
// owner writes its mark there whenever it takes a block, so a release asks the host
// nothing. The mark is a number per thread, never reused, where a thread_local's address
// could be handed to a later thread.
std::atomic<uintptr_t> last_thread_mark{0};
thread_local uintptr_t thread_mark = 0;

uintptr_t own_mark()
{
    if (thread_mark == 0)
        thread_mark = last_thread_mark.fetch_add(1, std::memory_order_relaxed) + 1;
    return thread_mark;
}

std::atomic_ref<void *> owner_mark(void *context)
{
    return std::atomic_ref<void *>(class_at(context, 1)->first_chunk);
}

void push_remote(void *context, host_mem_block *block)
{
    std::atomic_ref<void *> head = remote_queue(context);
    void *old = head.load(std::memory_order_relaxed);
    do
        block->context = old;
    while (!head.compare_exchange_weak(old, block, std::memory_order_release, std::memory_order_relaxed));
}

void drain_remote(void *context)
{
    std::atomic_ref<void *> head = remote_queue(context);
    if (head.load(std::memory_order_relaxed) == nullptr)
        return;
    auto *block = static_cast<host_mem_block *>(head.exchange(nullptr, std::memory_order_acquire));
    // The queue holds the last freed first; reversed, the first freed is reused first.
    host_mem_block *ordered = nullptr;
    while (block != nullptr) {
        auto *next = static_cast<host_mem_block *>(block->context);
        block->context = ordered;
        ordered = block;
        block = next;
    }
    while (ordered != nullptr) {
        auto *next = static_cast<host_mem_block *>(ordered->context);
        ordered->context = context;
        fremem(context, ordered, ordered->size);
        ordered = next;
    }
}

// A block of size s from a context the calling thread owns; null when the pool refuses.
host_mem_block *take_block(void *context, uint64_t s)
{
    owner_mark(context).store(reinterpret_cast<void *>(own_mark()), std::memory_order_relaxed);
    drain_remote(context);
    vx_pool *pool = pool_of(context);
    host_mem_block *block = nullptr;
    if (s > HOST_MEM_THRESHOLD) {
        block = static_cast<host_mem_block *>(pool->allocate(pool, s, 0));
    } else {
        host_mem_class *c = class_at(context, static_cast<uint32_t>(s / 8));
        auto *chunk = static_cast<host_mem_chunk *>(c->current_chunk);
        if (c->free_head != nullptr) {
            block = c->free_head;
            c->free_head = reinterpret_cast<host_mem_block *>(block->size);
            if (c->free_head == nullptr)
                c->free_tail = nullptr;
        } else if (chunk != nullptr && chunk->remaining > 0) {
            --chunk->remaining;
            block = reinterpret_cast<host_mem_block *>(reinterpret_cast<char *>(chunk + 1) + chunk->remaining * s);
        } else {
            auto *fresh = static_cast<host_mem_chunk *>(
                pool->allocate(pool, HOST_MEM_CHUNK_BLOCKS * s + sizeof(host_mem_chunk), 0));
            if (fresh == nullptr)
                return nullptr;
            fresh->next = nullptr;
            fresh->remaining = HOST_MEM_CHUNK_BLOCKS - 1;
            fresh->unused = 0;
            if (chunk != nullptr)
                chunk->next = fresh;
            else
                c->first_chunk = fresh;
            c->current_chunk = fresh;
            block = reinterpret_cast<host_mem_block *>(reinterpret_cast<char *>(fresh + 1) + fresh->remaining * s);
        }
    }
    if (block != nullptr) {
        block->size = s;
        block->context = context;
    }
    return block;
}

void release_block(host_mem_block *block)
{
    void *context = block->context;
    if (owner_mark(context).load(std::memory_order_relaxed) == reinterpret_cast<void *>(own_mark()))
        fremem(context, block, block->size);
    else
        push_remote(context, block);
}

// A block of n bytes from the calling thread's own context; on failure the jump back to
// the host, or null without a jump buffer.
host_mem_block *own_block(uint64_t n)
{
    void *context = thread_value(tls_mc);
    host_mem_block *block = nullptr;
    if (context != nullptr && n <= UINT64_MAX - 23)
        block = take_block(context, host_mem_block_size(n));
    if (block == nullptr)
        fail_allocation();
    return block;
}

}   // namespace

host_mem_class *host_mem_class_of(void *context, uint32_t k)
{
    return class_at(context, k);
}

uint64_t host_mem_block_size(uint64_t n)
{
    return ((n + 7) & ~uint64_t{7}) + sizeof(host_mem_block);
}

extern "C" {

void *use_vxmAlloc(uint64_t n, const char *, int)
{
    host_mem_block *block = own_block(n);
    return block == nullptr ? nullptr : block + 1;
}

// A block of another thread's context is moved into the calling thread's own context:
// taking from a context one does not own would race with its owner.
void *use_vxmRealloc(void *p, uint64_t n, const char *file, int line)
{
    if (p == nullptr)
        return use_vxmAlloc(n, file, line);
    host_mem_block *old = static_cast<host_mem_block *>(p) - 1;
    host_mem_block *block = own_block(n);
    if (block == nullptr)
        return nullptr;
    const uint64_t old_data = old->size - sizeof(host_mem_block);
    memcpy(block + 1, p, old_data < n ? old_data : n);
    release_block(old);
    return block + 1;
}

void use_vxmRelease(void *p, const char *, int)
{
    if (p == nullptr)
        return;
    release_block(static_cast<host_mem_block *>(p) - 1);
}

void fremem(void *context, host_mem_block *block, uint64_t block_size)
{
    if (block_size > HOST_MEM_THRESHOLD) {
        vx_pool *pool = pool_of(context);
        pool->free(pool, block, block_size);
        return;
    }
    host_mem_class *c = class_at(context, static_cast<uint32_t>(block_size / 8));
    block->size = 0;   // the link: the block ends the list
    if (c->free_tail == nullptr)
        c->free_head = block;
    else
        c->free_tail->size = reinterpret_cast<uint64_t>(block);
    c->free_tail = block;
}

int enable_vxm_bucketing()
{
    set_extern_malloc(use_vxmAlloc, use_vxmRealloc, use_vxmRelease);
    return 0;
}
}
