// Whole-file advisory locks through fcntl record locks.
#include "qvstd/flock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "qvstd/pup_exception.h"

// A lock from offset 0 with length 0: the whole file, whatever it grows to.
static int set_whole_file_lock(int descriptor, short type, bool wait)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int result;
    // A signal can interrupt the call before the lock is decided, so it is simply made again.
    do
        result = fcntl(descriptor, wait ? F_SETLKW : F_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

int qv_lock_fd(int descriptor, int mode)
{
    // Mode 17 has low bits 1 and bit 16 set: a read lock without waiting. Mode 18 gives a write
    // lock without waiting.
    const short type = (mode & 0x0F) == QV_LOCK_SHARED ? F_RDLCK : F_WRLCK;
    if (set_whole_file_lock(descriptor, type, (mode & QV_LOCK_NOWAIT) == 0) == 0)
        return 0;
    // A lock refused because another process holds it is an ordinary -1, without an error raised.
    if (errno == ENOLCK)
        QV_RAISE(QV_ERR_ERROR, "No locks available\n");
    return -1;
}

int qv_lock_file(FILE *stream, int mode)
{
    return stream != nullptr ? qv_lock_fd(fileno(stream), mode) : -1;
}

int qv_unlock_fd(int descriptor)
{
    return set_whole_file_lock(descriptor, F_UNLCK, true) == 0 ? 0 : -1;
}

// Nothing is flushed here, so buffered writes need an fflush before the unlock.
int qv_unlock_file(FILE *stream)
{
    return stream != nullptr ? qv_unlock_fd(fileno(stream)) : -1;
}
