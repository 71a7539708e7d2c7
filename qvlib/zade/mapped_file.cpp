// Opening, mapping and growing the files of the mapped stores.
#include "zade/mapped_file.h"

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

static const char kCantMmap[] = "can't mmap file\n";

int open_mapped_file(const char *path, int truncate, uint64_t *length)
{
    if (path == nullptr)
        return -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | (truncate != 0 ? O_TRUNC : 0), 0600);
    if (fd < 0)
        return -1;
    // Descriptor 0 means "closed" in the store handles: move the file off it.
    if (fd == 0) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
        close(fd);
        if (moved < 0)
            return -1;
        fd = moved;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    *length = static_cast<uint64_t>(st.st_size);
    return fd;
}

void *map_mapped_file(int fd, uint64_t length)
{
    void *map = length == 0 ? MAP_FAILED : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        qv_exception(QV_ERR_ERROR, kCantMmap);
        return nullptr;
    }
    return map;
}

void *remap_mapped_file(int fd, void *map, uint64_t old_length, uint64_t new_length)
{
    if (map != nullptr)
        munmap(map, old_length);
    // A file that cannot take the new length would fault on first touch: refuse it here.
    if (ftruncate(fd, static_cast<off_t>(new_length)) != 0) {
        qv_exception(QV_ERR_ERROR, kCantMmap);
        return nullptr;
    }
    return map_mapped_file(fd, new_length);
}

void close_mapped_file(int fd, void *map, uint64_t length)
{
    if (map != nullptr)
        munmap(map, length);
    if (fd > 0)
        close(fd);
}

char *copy_text_mapped_file(const char *text)
{
    const size_t n = strlen(text) + 1;
    auto *copy = static_cast<char *>(qv_alloc(n));
    if (copy != nullptr)
        memcpy(copy, text, n);
    return copy;
}
