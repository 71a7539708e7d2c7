/*
 * Repeats pread until the requested length is filled, because one call may return fewer bytes than
 * asked.
 */
#include "qvidx/qv_index/qv_index_pread.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

uint64_t pread_qv_index_file(FILE *file, uint64_t offset, void *dst, uint64_t length)
{
    if (file == nullptr)
        return 0;
    auto *out = static_cast<unsigned char *>(dst);
    const int fd = fileno(file);
    uint64_t got = 0;
    while (got < length) {
        const ssize_t n = pread(fd, out + got, length - got, static_cast<off_t>(offset + got));
        // A signal cut the call short before any byte arrived, so the same range is asked for
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<uint64_t>(n);
    }
    return got;
}
