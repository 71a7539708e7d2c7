// tool_files: opening the inputs and outputs of the identification tools (regular inputs,
// outputs made beneath the caller's directory without following links).
#include "qvcharlang/tool_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvmemd/mem.h"

FILE *open_regular_file_qvcharlang(const char *path)
{
    if (path == nullptr)
        return nullptr;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the check below then
    // turns it away.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // The check is made on the open descriptor, not the path, so the file checked is the file
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // Once fdopen succeeds, fclose on the stream also closes the descriptor; if it fails, the
    // descriptor must be closed here.
    FILE *in = fdopen(fd, "rb");
    if (in == nullptr)
        close(fd);
    return in;
}

FILE *create_file_in_dir_qvcharlang(const char *dir, const char *name)
{
    if (dir == nullptr || name == nullptr)
        return nullptr;
    const int dir_fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0)
        return nullptr;
    const int fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    // The directory is needed only to resolve the name.
    close(dir_fd);
    if (fd < 0)
        return nullptr;
    // O_NOFOLLOW only guards against a link; a FIFO or device put there is no output file.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *out = fdopen(fd, "wb");
    if (out == nullptr)
        close(fd);
    return out;
}

// A null result with *unreadable at 1 means the file could not be opened or read; with 0, memory
// ran out.
char *read_regular_file_qvcharlang(const char *path, uint64_t *size, int *unreadable)
{
    *size = 0;
    *unreadable = 0;
    FILE *in = open_regular_file_qvcharlang(path);
    if (in == nullptr) {
        *unreadable = 1;
        return nullptr;
    }
    uint64_t capacity = 4096;
    uint64_t used = 0;
    char *bytes = static_cast<char *>(qv_alloc(capacity + 1));
    while (bytes != nullptr) {
        const size_t got = fread(bytes + used, 1, capacity - used, in);
        used += got;
        // A short read means end of file or an error. A file of exactly 4096 bytes fills the
        // buffer, which grows to 8192, and the next read of 0 bytes ends the loop.
        if (used < capacity) {
            if (ferror(in)) {
                *unreadable = 1;
                qv_free(bytes);
                bytes = nullptr;
            }
            break;
        }
        char *grown = static_cast<char *>(qv_realloc(bytes, 2 * capacity + 1));
        if (grown == nullptr) {
            qv_free(bytes);
            bytes = nullptr;
            break;
        }
        bytes = grown;
        capacity *= 2;
    }
    fclose(in);
    if (bytes == nullptr)
        return nullptr;
    // The extra byte in each allocation is for this NUL, which *size does not count.
    bytes[used] = '\0';
    *size = used;
    return bytes;
}
