// Whole-file locks between processes as a lock on the file's very last possible byte, which
// no data ever occupies, so the lock never stands in the way of reads or writes.
#include "qvstd/flock.h"

#include <io.h>
#include <windows.h>

namespace {

constexpr DWORD kLockOffsetHalf = 0xFFFFFFFF;   // both halves of the offset 0xFFFFFFFFFFFFFFFF
constexpr DWORD kLockLength = 1;
constexpr int kLockKindMask = 0xF;

HANDLE handle_of(int descriptor)
{
    if (descriptor < 0)
        return INVALID_HANDLE_VALUE;
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED lock_position()
{
    OVERLAPPED position {};
    position.Offset = kLockOffsetHalf;
    position.OffsetHigh = kLockOffsetHalf;
    return position;
}

}  // namespace

int qv_lock_fd(int descriptor, int mode)
{
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    DWORD flags = (mode & kLockKindMask) == QV_LOCK_SHARED ? 0 : LOCKFILE_EXCLUSIVE_LOCK;
    if ((mode & QV_LOCK_NOWAIT) != 0)
        flags |= LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED position = lock_position();
    return LockFileEx(handle, flags, 0, kLockLength, 0, &position) != 0 ? 0 : -1;
}

int qv_unlock_fd(int descriptor)
{
    const HANDLE handle = handle_of(descriptor);
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    OVERLAPPED position = lock_position();
    return UnlockFileEx(handle, 0, kLockLength, 0, &position) != 0 ? 0 : -1;
}

int qv_lock_file(FILE *stream, int mode)
{
    return stream != nullptr ? qv_lock_fd(_fileno(stream), mode) : -1;
}

int qv_unlock_file(FILE *stream)
{
    return stream != nullptr ? qv_unlock_fd(_fileno(stream)) : -1;
}
