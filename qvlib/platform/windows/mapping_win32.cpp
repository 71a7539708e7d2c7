// The Windows form of qvstd's mapping calls: a file mapping object over the descriptor's
// handle, closed as soon as the view exists (the view keeps the mapping alive).
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/windows/mapping.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_mmap.h"

static_assert(QV_WIN_PAGE_READONLY == PAGE_READONLY && QV_WIN_PAGE_READWRITE == PAGE_READWRITE &&
              QV_WIN_PAGE_WRITECOPY == PAGE_WRITECOPY);
static_assert(QV_WIN_FILE_MAP_COPY == FILE_MAP_COPY && QV_WIN_FILE_MAP_WRITE == FILE_MAP_WRITE &&
              QV_WIN_FILE_MAP_READ == FILE_MAP_READ);

void *qv_mmap(void *address, size_t length, int protection, int flags, int descriptor, int64_t offset)
{
    errno = 0;
    const intptr_t handle = _get_osfhandle(descriptor);
    if (handle == -1 || offset < 0) {
        errno = EINVAL;
        return QV_MAP_FAILED;
    }
    const qv_win_map_access access = qv_win_map_access_of(protection, flags);
    // The two zero sizes mean the file's current size, so an empty file fails here and ends as
    // EINVAL.
    HANDLE mapping = CreateFileMappingW(reinterpret_cast<HANDLE>(handle), nullptr, access.protection, 0, 0, nullptr);
    if (mapping == nullptr) {
        errno = EINVAL;
        return QV_MAP_FAILED;
    }
    const qv_win_offset_words words = qv_win_split_offset(static_cast<uint64_t>(offset));
    void *view = nullptr;
    if (address != nullptr)
        view = MapViewOfFileEx(mapping, access.access, words.high, words.low, length, address);
    // Without QV_MAP_FIXED the address is only a hint: when it cannot be had, the system picks the
    // place. With the flag, a refused address is a failure.
    if (view == nullptr && (address == nullptr || (flags & QV_MAP_FIXED) == 0))
        view = MapViewOfFile(mapping, access.access, words.high, words.low, length);
    // Closed before the view is checked, so a failed view leaves no handle open either.
    CloseHandle(mapping);
    if (view == nullptr) {
        errno = EINVAL;
        return QV_MAP_FAILED;
    }
    return view;
}

// The size is ignored: UnmapViewOfFile takes the view's base address and releases the whole view,
// so a part cannot be unmapped.
int qv_munmap(void *address, size_t)
{
    if (address == nullptr || UnmapViewOfFile(address) == 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

uint64_t memory_page_size()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

// View offsets must be multiples of the allocation granularity, not just of the page: with
// 4096-byte pages and a granularity of 65536 the result is 65536.
uint64_t qv_map_alignment()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<uint64_t>({info.dwPageSize, info.dwAllocationGranularity, 1});
}
