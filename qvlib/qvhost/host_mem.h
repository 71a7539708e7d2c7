// host_mem: the memory adapter that sends every allocation of the system to the
// embedding host's pools: per-thread size classes refilled 64 blocks at a time, large
// blocks straight from the pool, and a jump back to the host when memory runs out.
//
// The host owns one memory context per thread (found as the thread's value of key
// tls_mc) and a jump buffer per thread (key tls_jmpbuf). A context is zero when handed
// over and laid out as: bytes 0-7 the host pool; at 40 + 32 * k the size class k of block
// size 8 * k (first chunk, current chunk, free-list head, free-list tail). Classes 0 and 1
// never occur (the smallest block is 16 bytes); the adapter keeps in class 0's place the
// queue of blocks that other threads gave back, which only the owner drains, and in class
// 1's the mark of the thread that owns the context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvhost/vxkernel.h"

// Every block handed out carries this header just in front of it.
struct host_mem_block {
    uint64_t size;      // the request rounded up to a multiple of 8, plus 16; the free-list link while free
    void *context;      // the memory context that owns the block
};
static_assert(sizeof(host_mem_block) == 16);

// One size class of a memory context.
struct host_mem_class {
    void *first_chunk;
    void *current_chunk;
    host_mem_block *free_head;
    host_mem_block *free_tail;
};
static_assert(sizeof(host_mem_class) == 32);

constexpr uint64_t HOST_MEM_THRESHOLD = 40960;       // a block size above it goes to the pool
constexpr uint32_t HOST_MEM_CHUNK_BLOCKS = 64;
constexpr uint32_t HOST_MEM_CLASSES = 5121;          // k = 0 .. 5120
constexpr size_t HOST_MEM_CLASS_OFFSET = 40;
constexpr size_t HOST_MEM_CONTEXT_BYTES = HOST_MEM_CLASS_OFFSET + 32 * size_t{HOST_MEM_CLASSES};
constexpr uint32_t HOST_MEM_FAILURE = VX_STATUS_NO_MEMORY;   // 0x803FC002, the jump's value
constexpr uint32_t HOST_KEY_UNSET = 0xFFFFFFFFu;     // a thread-key variable not yet created

extern "C" {
// The thread keys of the calling thread's memory context and jump buffer (a jmp_buf *);
// HOST_KEY_UNSET until the host extension's entry creates them.
extern uint32_t tls_mc;
extern uint32_t tls_jmpbuf;

// The base allocator's hooks (file and line are not used). Exhaustion never returns: it
// jumps to the thread's buffer with HOST_MEM_FAILURE; only a thread with neither a
// context nor a jump buffer gets null. n = 0 is a distinct 16-byte block.
void *use_vxmAlloc(uint64_t n, const char *file, int line);
// Null p allocates. The new block comes from the calling thread's context, which is the
// old block's own when the owner grows it; the old data is copied up to n bytes.
void *use_vxmRealloc(void *p, uint64_t n, const char *file, int line);
// Null is ignored. The owner's release goes onto its free list at once; any other
// thread's is queued for the owner, which takes it in at its next allocation.
void use_vxmRelease(void *p, const char *file, int line);
// Returns a block to a context; the calling thread must own the context.
void fremem(void *context, host_mem_block *block, uint64_t block_size);
// Installs the three hooks into the base allocator. 0.
int enable_vxm_bucketing();
}

// The context's size class k (0 .. 5120).
host_mem_class *host_mem_class_of(void *context, uint32_t k);
// Block size for a request of n bytes: n rounded up to a multiple of 8, plus 16.
uint64_t host_mem_block_size(uint64_t n);
