/*
 * Picks page protection and view access from POSIX-style bits, and halves a 64-bit offset, without
 * calling the system.
 */
#include "platform/windows/mapping.h"

#include "qvstd/qv_mmap.h"

qv_win_map_access qv_win_map_access_of(int protection, int flags)
{
    // Write is tested first, so read plus write stays writable.
    if ((protection & QV_PROT_WRITE) != 0) {
        if ((flags & QV_MAP_PRIVATE) != 0)
            return {QV_WIN_PAGE_WRITECOPY, QV_WIN_FILE_MAP_COPY};
        return {QV_WIN_PAGE_READWRITE, QV_WIN_FILE_MAP_WRITE};
    }
    if ((protection & QV_PROT_READ) != 0)
        return {QV_WIN_PAGE_READONLY, QV_WIN_FILE_MAP_READ};
    return {QV_WIN_PAGE_WRITECOPY, QV_WIN_FILE_MAP_COPY};
}

qv_win_offset_words qv_win_split_offset(uint64_t offset)
{
    // Offset 0x100002000 gives high 1 and low 0x2000.
    return {static_cast<uint32_t>(offset >> 32), static_cast<uint32_t>(offset & 0xFFFFFFFFU)};
}
