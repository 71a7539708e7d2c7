// The allocator: hooks or the platform, failures to the memory-exception handler.
#include "qvmemd/mem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Written at start-up only, then read by every thread without a lock.
static qv_malloc_hook extern_malloc = nullptr;
// The three hooks belong together: a block must be resized and freed by the same allocator that
// made it.
static qv_realloc_hook extern_realloc = nullptr;
static qv_free_hook extern_free = nullptr;
static qv_mem_handler imem_catch = imem_catch_default;

static const char kAllocFailed[] = "Unable to allocate %lu bytes";
static const char kReallocFailed[] = "Unable to reallocate %lu bytes";

// Never returns. While this handler is installed a failed allocation ends the program, so null
// results reach callers only under a handler of their own.
void imem_catch_default(uint32_t code, const char *text)
{
    fprintf(stderr, "Caught mem exception, code %u:\n%s\n", code, text);
    abort();
}

int internal_mem_exception(uint32_t code, const char *text)
{
    qv_mem_handler handler = imem_catch;
    if (handler == imem_catch_default)
        imem_catch_default(code, text);
    handler(code, text);
    // Reached only when an installed handler returns; the allocation that failed then gives its
    // caller null.
    return 1;
}

// Per thread, so that one thread's refusals never fail another thread's build.
static thread_local uint64_t refused_allocations = 0;

// A running total for the calling thread that is never reset: compare the values before and after
// a piece of work to see whether it was refused memory.
uint64_t qv_refused_allocations() { return refused_allocations; }

static void report_size_failure(const char *format, uint64_t size)
{
    // Counted before the handler is called, since the handler may not return.
    refused_allocations++;
    // Room enough: the longer format needs 21 characters, up to 20 digits and 6 more, 48 bytes
    // with the terminator.
    char text[64];
    snprintf(text, sizeof text, format, static_cast<unsigned long>(size));
    internal_mem_exception(QV_MEM_EXHAUSTED, text);
}

// The check report goes to stderr before the handler sees code 1; a handler that
// returns lets the entry carry on as if the check had passed.
static void mem_assertion_failed(int line, const char *entry, const char *text)
{
    fprintf(stderr, "********\n%s:%d: %s(): MEM ASSERTION FAILED\n%s\n", __FILE__, line, entry, text);
    internal_mem_exception(QV_MEM_ASSERTION, "assertion failed");
}

void *qv_alloc(uint64_t size)
{
    qv_malloc_hook hook = extern_malloc;
    void *block = hook != nullptr ? hook(size, nullptr, 0) : malloc(size);
    // A null block for size 0 is a permitted answer and not a failure, so it is not reported.
    if (block == nullptr && size != 0)
        report_size_failure(kAllocFailed, size);
    return block;
}

// Without hooks the platform hands out fresh pages already zero: a large table costs its
// memory only as it is filled, not when it is made.
void *qv_alloc0(uint64_t size)
{
    if (extern_malloc == nullptr) {
        void *block = calloc(1, size);
        if (block == nullptr && size != 0)
            report_size_failure(kAllocFailed, size);
        return block;
    }
    void *block = qv_alloc(size);
    // A hook makes no promise about the contents of its block, so it is zeroed here.
    if (block != nullptr)
        memset(block, 0, size);
    return block;
}

// When the platform refuses, the old block stays valid and still has to be freed. Callers must
// keep the old pointer until the result is checked, as grow in ty_stack does.
void *qv_realloc(void *block, uint64_t size)
{
    qv_realloc_hook hook = extern_realloc;
    void *moved = hook != nullptr ? hook(block, size, nullptr, 0) : realloc(block, size);
    if (moved == nullptr && size != 0)
        report_size_failure(kReallocFailed, size);
    return moved;
}

char *qv_strdup(const char *text)
{
    // The platform's copy comes from malloc, which fits only while no hooks are set. With hooks
    // the copy must come from qv_alloc, so that qv_free hands it to the matching hook.
    if (extern_malloc == nullptr)
        return strdup(text);
    size_t length = strlen(text);
    char *copy = static_cast<char *>(qv_alloc(length + 1));
    if (copy != nullptr)
        memcpy(copy, text, length + 1);
    return copy;
}

// Null is passed on as it is: the platform ignores it, and a hook must accept it too, since
// trim_ty_stack may free a null pointer.
void qv_free(void *block)
{
    qv_free_hook hook = extern_free;
    if (hook != nullptr)
        hook(block, nullptr, 0);
    else
        free(block);
}

uint32_t qv_boundary_align(uint32_t length, uint32_t alignment)
{
    // Length 13 with alignment 8 leaves 5 and gives 13 + 8 - 5 = 16, while 16 stays 16. The
    // alignment must not be 0, need not be a power of two, and the rounded length must fit 32
    // bits.
    uint32_t rest = length % alignment;
    return rest == 0 ? length : length + alignment - rest;
}

void set_extern_malloc(qv_malloc_hook alloc, qv_realloc_hook realloc_hook, qv_free_hook release)
{
    extern_malloc = alloc;
    extern_realloc = realloc_hook;
    extern_free = release;
}

// Blocks that came from hooks must be freed before this call, because afterwards qv_free gives
// every block to the platform.
void reset_extern_malloc()
{
    set_extern_malloc(nullptr, nullptr, nullptr);
}

// The handler must not be null, as it is called without a test; unset_pmemcatch brings the default
// back.
void set_pmemcatch(qv_mem_handler handler)
{
    imem_catch = handler;
}

void unset_pmemcatch()
{
    imem_catch = imem_catch_default;
}

void *qv_debug_alloc(uint64_t size, const char *file, int line)
{
    qv_malloc_hook hook = extern_malloc;
    void *block = hook != nullptr ? hook(size, file, line) : malloc(size);
    if (block != nullptr) {
        // The non-zero fill keeps code from relying on fresh memory that happens to be zero.
        memset(block, 0xFC, size);
        return block;
    }
    if (size != 0)
        report_size_failure(kAllocFailed, size);
    return nullptr;
}

void *qv_debug_alloc0(uint64_t size, const char *file, int line)
{
    if (file == nullptr)
        mem_assertion_failed(__LINE__, "qv_debug_alloc0", "No __FILE__ specified");
    if (line <= 0)
        mem_assertion_failed(__LINE__, "qv_debug_alloc0", "Invalid __LINE__ specified");
    void *block = qv_debug_alloc(size, file, line);
    // The zeros replace the fill pattern that qv_debug_alloc has just written.
    if (block != nullptr)
        memset(block, 0, size);
    return block;
}

// Bytes gained by growing are not filled, unlike those of qv_debug_alloc, so their contents are
// undefined.
void *qv_debug_realloc(void *block, uint64_t size, const char *file, int line)
{
    qv_realloc_hook hook = extern_realloc;
    void *moved = hook != nullptr ? hook(block, size, file, line) : realloc(block, size);
    if (moved == nullptr && size != 0)
        report_size_failure(kReallocFailed, size);
    return moved;
}

char *qv_debug_strdup(const char *text, const char *file, int line)
{
    if (text == nullptr) {
        mem_assertion_failed(__LINE__, "qv_debug_strdup", "Attempting to duplicate a NULL string");
        return nullptr;   // nothing to copy even when the handler lets us carry on
    }
    size_t length = strlen(text);
    char *copy = static_cast<char *>(qv_debug_alloc(length + 1, file, line));
    if (copy != nullptr)
        memcpy(copy, text, length + 1);
    return copy;
}

void qv_debug_free(void *block, const char *file, int line)
{
    qv_free_hook hook = extern_free;
    // With a hook, null goes straight through without the check below.
    if (hook != nullptr) {
        hook(block, file, line);
        return;
    }
    // Stricter than qv_free: null is reported here. If the handler returns, the free that follows
    // does nothing with it.
    if (block == nullptr)
        mem_assertion_failed(__LINE__, "qv_debug_free", "Attempting to free a NULL pointer");
    free(block);
}

void *qv_debug_memcpy(void *destination, const void *source, uint64_t count)
{
    return memcpy(destination, source, count);
}

void *qv_debug_memset(void *destination, int byte, uint64_t count)
{
    return memset(destination, byte, count);
}
