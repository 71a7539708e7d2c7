// lock_file.cpp — see lock_file.h.
#include "qvidx/services/lock_file/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qvstd/flock.h"

int held_lock_file(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? 0 : 1;
    int held = 1;
    if (qv_lock_fd(fd, QV_LOCK_SHARED_NOWAIT) == 0) {
        char text[64];
        const ssize_t n = read(fd, text, sizeof text - 1);
        // Removed only while the name still is the file looked at: another side may have
        // taken the dead file over and made a live one of that name meanwhile, which is
        // looked at afresh on the next try.
        struct stat opened {}, named {};
        if (n > 0 && text[n - 1] == '\n' && fstat(fd, &opened) == 0) {
            if (stat(path.c_str(), &named) != 0) {
                held = errno == ENOENT ? 0 : 1;
            } else if (named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
                unlink(path.c_str());
                held = 0;
            }
        }
        qv_unlock_fd(fd);
    }
    close(fd);
    return held;
}

int create_lock_file(const std::string &path, const char *text)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const size_t length = strlen(text);
            // The other side may be looking at the new file under its shared lock: that is
            // no failure, the file is given up and the lock tried again after the pause.
            if (qv_lock_fd(fd, QV_LOCK_EXCLUSIVE_NOWAIT) != 0) {
                unlink(path.c_str());
                close(fd);
                return -1;
            }
            if (write(fd, text, length) == static_cast<ssize_t>(length))
                return fd;
            const int saved = errno;
            unlink(path.c_str());
            close(fd);
            errno = saved;
            return -2;
        }
        if (errno != EEXIST)
            return -2;
        // A file of this name left by a holder that died is taken over once.
        if (held_lock_file(path))
            return -1;
    }
    return -1;
}
