// The POSIX form of the mapping calls and of the page size.
#include "qvstd/qv_mmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include "qvstd/mem_image.h"

// qv_mmap passes protections and flags to mmap untranslated, so a platform where the values differ
// must fail to compile here.
static_assert(QV_PROT_NONE == PROT_NONE && QV_PROT_READ == PROT_READ && QV_PROT_WRITE == PROT_WRITE);
static_assert(QV_MAP_SHARED == MAP_SHARED && QV_MAP_PRIVATE == MAP_PRIVATE && QV_MAP_FIXED == MAP_FIXED);

void *qv_mmap(void *address, size_t length, int protection, int flags, int descriptor, int64_t offset)
{
    void *mapping = mmap(address, length, protection, flags, descriptor, static_cast<off_t>(offset));
    return mapping == MAP_FAILED ? QV_MAP_FAILED : mapping;
}

int qv_munmap(void *address, size_t length)
{
    return munmap(address, length);
}

uint64_t memory_page_size()
{
    long page = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; the fallback of 4096 keeps the alignment a positive number that
    // callers can divide by.
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

uint64_t qv_map_alignment()
{
    return memory_page_size();
}
