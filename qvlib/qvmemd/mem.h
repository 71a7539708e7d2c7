// The one allocator of the system. Every block is obtained, resized and released here,
// through three host hooks when installed and the platform allocator otherwise. A request
// that cannot be met goes to the memory-exception handler, not to the error handler.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes given to the memory-exception handler.
constexpr uint32_t QV_MEM_ASSERTION = 1;   // a debug-entry argument check failed
constexpr uint32_t QV_MEM_EXHAUSTED = 2;   // a request cannot be satisfied

// Host hooks. The debug entries pass the caller's source file and line; the plain
// entries pass null and 0.
using qv_malloc_hook = void *(*)(uint64_t size, const char *file, int line);
using qv_realloc_hook = void *(*)(void *block, uint64_t size, const char *file, int line);
using qv_free_hook = void (*)(void *block, const char *file, int line);
using qv_mem_handler = void (*)(uint32_t code, const char *text);

// Plain entries. Null only after a handler that returns (or for size 0).
void *qv_alloc(uint64_t size);
void *qv_alloc0(uint64_t size);                 // zero-filled when a block was obtained
void *qv_realloc(void *block, uint64_t size);
char *qv_strdup(const char *text);              // without hooks: null on exhaustion, no report
void qv_free(void *block);                      // null passes through
uint32_t qv_boundary_align(uint32_t length, uint32_t alignment);  // alignment > 0
// Requests refused on the calling thread so far. A long build whose steps cannot all say
// that memory ran out compares the figure before and after, and gives up when it moved.
uint64_t qv_refused_allocations();

// Hooks and handler: set at start-up, read without a lock afterwards.
void set_extern_malloc(qv_malloc_hook alloc, qv_realloc_hook realloc, qv_free_hook release);
void reset_extern_malloc();
void set_pmemcatch(qv_mem_handler handler);
void unset_pmemcatch();
void imem_catch_default(uint32_t code, const char *text);          // prints and aborts
int internal_mem_exception(uint32_t code, const char *text);       // 1 when the handler returned

// Debug entries: argument checks and a 0xFC fill of fresh blocks.
void *qv_debug_alloc(uint64_t size, const char *file, int line);
void *qv_debug_alloc0(uint64_t size, const char *file, int line);
void *qv_debug_realloc(void *block, uint64_t size, const char *file, int line);
char *qv_debug_strdup(const char *text, const char *file, int line);
void qv_debug_free(void *block, const char *file, int line);
void *qv_debug_memcpy(void *destination, const void *source, uint64_t count);
void *qv_debug_memset(void *destination, int byte, uint64_t count);
