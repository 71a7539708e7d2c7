/*
 * Turns topic identifiers and file names into descriptors and streams opened relative to a
 * directory descriptor. A topic or file name is first checked as text, and one that fails the
 * check reaches no open call. Failures come back as -1 or null with errno set, so the clean-up
 * paths keep errno across close. The usual order is root, topic directory, then a file in it, and
 * the caller closes each descriptor it was given.
 */
#include "qvtcat/tdir/tdir_paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvstd/dir_beneath.h"

int is_safe_component_tdir(const char *name, size_t n)
{
    if (name == nullptr || n == 0)
        return 0;
    if ((n == 1 && name[0] == '.') || (n == 2 && name[0] == '.' && name[1] == '.'))
        return 0;
    for (size_t i = 0; i < n; i++) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, compare above 0x20 instead of
        // turning negative and being refused.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return 0;
    }
    return 1;
}

int is_safe_topic_tdir(const char *topic)
{
    if (topic == nullptr || *topic == '\0')
        return 0;
    const char *start = topic;
    for (;;) {
        const char *slash = std::strchr(start, '/');
        const size_t n = slash != nullptr ? static_cast<size_t>(slash - start) : std::strlen(start);
        // Leading, trailing and doubled slashes need no test of their own, since each leaves an
        // empty component: "Top//Arts" gives the lengths 3 and then 0, and is refused.
        if (is_safe_component_tdir(start, n) == 0)
            return 0;
        if (slash == nullptr)
            return 1;
        start = slash + 1;
    }
}

int open_root_tdir(const char *root)
{
    if (root == nullptr || *root == '\0') {
        errno = EINVAL;
        return -1;
    }
    return open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_topic_dir_tdir(int root_fd, const char *topic, int create)
{
    if (is_safe_topic_tdir(topic) == 0) {
        errno = EINVAL;
        return -1;
    }
    return open_dir_beneath(root_fd, topic, create, TDIR_DIR_MODE, nullptr);
}

int open_topic_dir_at_tdir(const char *root, const char *topic, int create)
{
    const int root_fd = open_root_tdir(root);
    if (root_fd < 0)
        return -1;
    const int fd = open_topic_dir_tdir(root_fd, topic, create);
    // close may overwrite errno, and the caller needs the reason the topic directory did not open.
    const int saved = errno;
    close(root_fd);
    errno = saved;
    return fd;
}

FILE *fopen_in_tdir(int dir_fd, const char *name, const char *mode, uint32_t create_mode)
{
    int flags = -1;
    if (mode != nullptr && std::strcmp(mode, "r") == 0)
        flags = O_RDONLY;
    else if (mode != nullptr && std::strcmp(mode, "w") == 0)
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode != nullptr && std::strcmp(mode, "a") == 0)
        flags = O_WRONLY | O_CREAT | O_APPEND;
    if (flags < 0 || name == nullptr || is_safe_component_tdir(name, std::strlen(name)) == 0) {
        errno = EINVAL;
        return nullptr;
    }
    // O_NONBLOCK: a FIFO planted under the name must not hold the open; O_TRUNC waits until
    // the file is known to be regular.
    const int truncate = flags & O_TRUNC;
    const int fd = openat(dir_fd, name, (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          static_cast<mode_t>(create_mode));
    if (fd < 0)
        return nullptr;
    struct stat st {};
    int failure = 0;
    // These checks run on the open descriptor, so they hold for the very file the stream will use,
    // even if the name is changed meanwhile.
    if (fstat(fd, &st) != 0)
        failure = errno;
    else if (!S_ISREG(st.st_mode))
        failure = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (truncate != 0 && ftruncate(fd, 0) != 0))
        failure = errno;
    if (failure != 0) {
        close(fd);
        errno = failure;
        return nullptr;
    }
    // fdopen does not truncate for "w", hence the ftruncate above. On success the stream owns fd;
    // on failure fd still has to be closed here.
    FILE *file = fdopen(fd, mode);
    if (file == nullptr) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return file;
}

int file_exists_in_tdir(int dir_fd, const char *name)
{
    if (name == nullptr || is_safe_component_tdir(name, std::strlen(name)) == 0)
        return 0;
    struct stat st {};
    return fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int create_subdir(const char *root, const char *topic)
{
    const int fd = open_topic_dir_at_tdir(root, topic, 1);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

int close_written_tdir(FILE *file, const char *path)
{
    if (file == nullptr)
        return 0;
    // The error flag must be read before fclose ends the stream. In the condition fclose comes
    // first, so the stream is closed even after a failed write.
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        TDIR_RAISE("Unable to write %s.\n", path);
        return 0;
    }
    return 1;
}
