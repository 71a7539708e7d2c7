// Memory-image helpers and the top-level save / map / relocate / unmap steps shared by every
// persistent type. The mappings are POSIX mmap; nothing here knows a type's layout beyond
// the five top words.
#include "qvstd/mem_image.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

static const char kCannotWrite[] = "%s: cannot open file for writing\n";

uint64_t amem_size(uint64_t n)
{
    return (n + 7) & ~static_cast<uint64_t>(7);
}

void am_inc_pointer(uint64_t *position, uint64_t n)
{
    *position = amem_size(*position + n);
}

static int write_zeros(FILE *file, uint64_t count)
{
    static const char zeros[4096] = {};
    while (count > 0) {
        size_t chunk = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
        if (fwrite(zeros, 1, chunk, file) != chunk)
            return 0;
        count -= chunk;
    }
    return 1;
}

int am_align_filep(FILE *file)
{
    long position = ftell(file);
    if (position < 0)
        return 0;
    return write_zeros(file, amem_size(static_cast<uint64_t>(position)) - static_cast<uint64_t>(position));
}

uint64_t memory_page_size()
{
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

int align_to_page_filep(FILE *file)
{
    long position = ftell(file);
    if (position < 0)
        return 0;
    uint64_t page = memory_page_size();
    return write_zeros(file, page - static_cast<uint64_t>(position) % page);
}

char *mmap_stream_segment(FILE *file, uint64_t position, uint64_t length, void **base, uint64_t *map_length)
{
    if (fflush(file) != 0)
        return nullptr;
    int descriptor = fileno(file);
    struct stat status;
    // Touching a mapped page beyond the end of the file faults: map only what is written.
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || length == 0 ||
        static_cast<uint64_t>(status.st_size) < position + length)
        return nullptr;
    uint64_t page = memory_page_size();
    uint64_t start = position - position % page;
    uint64_t span = length + position % page;
    void *mapping = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) {
        if (errno == EACCES)
            QV_RAISE(QV_ERR_ERROR, "read/write mmap() failed, probably due to write-only file pointer");
        return nullptr;
    }
    *base = mapping;
    *map_length = span;
    return static_cast<char *>(mapping) + position % page;
}

int patch_pointer_in_stream(FILE *file, uint64_t position, uint64_t value)
{
    long back = ftell(file);
    if (back < 0 || fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return 0;
    unsigned char bytes[8];
    qv_encode_le(bytes, value, 8);
    int written = fwrite(bytes, 1, 8, file) == 8;
    if (fseek(file, back, SEEK_SET) != 0)
        return 0;
    return written;
}

void *offset_pointer(const void *pointer, uint64_t offset, int direction)
{
    if (pointer == nullptr)
        return nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(pointer);
    return reinterpret_cast<void *>(direction > 0 ? address + offset : address - offset);
}

// Maps a whole open stream read-only; null when empty or unmappable.
static void *map_whole_stream(FILE *file, uint64_t *size)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || status.st_size <= 0)
        return nullptr;
    void *mapping = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, fileno(file), 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    *size = static_cast<uint64_t>(status.st_size);
    return mapping;
}

void *get_mmap_file(const char *path, uint64_t *size)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    uint64_t length = 0;
    void *mapping = map_whole_stream(file, &length);
    p_fclose(file);
    if (mapping != nullptr && size != nullptr)
        *size = length;
    return mapping;
}

int write_mmapfile_image(const void *object, FILE *file, uint64_t *size, const mmap_image_type *type)
{
    uint64_t bytes = type->mem(object);
    if (size != nullptr)
        *size = bytes;
    void *buffer = qv_alloc0(bytes);
    if (buffer == nullptr)
        return 0;
    uint64_t used = type->serialize(buffer, object);
    int written = used <= bytes && fwrite(buffer, 1, used, file) == used;
    qv_free(buffer);
    return written;
}

// Closes a stream we wrote; a failed close lost buffered bytes, so it fails the write.
static int close_written_stream(FILE *file, int written, const char *path)
{
    if (p_fclose(file) != 0)
        written = 0;
    if (!written)
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
    return written;
}

int create_mmapfile_image(const void *object, const char *path, uint64_t *size, const mmap_image_type *type)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path);
        return 0;
    }
    return close_written_stream(file, write_mmapfile_image(object, file, size, type), path);
}

int create_mmapfile_direct_image(const void *object, const char *path, const mmap_image_type *type)
{
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path);
        return 0;
    }
    return close_written_stream(file, type->serialize_to_file(file, object) != 0, path);
}

void *get_mmap_image_with_plmr(const char *path, plmr *region, const mmap_image_type *type)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    uint64_t length = 0;
    void *mapping = map_whole_stream(file, &length);
    p_fclose(file);
    // A file shorter than the top record cannot be relocated: its words would lie past the mapping.
    if (mapping != nullptr && length < type->record_size) {
        munmap(mapping, length);
        mapping = nullptr;
    }
    if (mapping == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "mmap() load error\n");
        return nullptr;
    }

    const mmap_top_words *image = static_cast<const mmap_top_words *>(mapping);
    uint64_t here = reinterpret_cast<uintptr_t>(mapping);
    uint64_t offset = here >= image->self_address ? here - image->self_address : image->self_address - here;
    int direction = here >= image->self_address ? 1 : -1;
    void *record = type->offset_pointers(mapping, offset, direction, region);
    if (record == nullptr) {
        munmap(mapping, length);
        return nullptr;
    }
    mmap_top_words *top = static_cast<mmap_top_words *>(record);
    top->owner = -1;
    top->map_address = mapping;
    top->map_length = length;
    top->region = nullptr;
    return record;
}

void *get_mmap_image(const char *path, const mmap_image_type *type)
{
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (region == nullptr)
        return nullptr;
    void *record = get_mmap_image_with_plmr(path, region, type);
    if (record == nullptr) {
        free_plmr(region);
        return nullptr;
    }
    static_cast<mmap_top_words *>(record)->region = region;
    return record;
}

void free_mmap_image(void *object)
{
    if (object == nullptr)
        return;
    mmap_top_words *top = static_cast<mmap_top_words *>(object);
    plmr *region = top->region;   // may hold the record itself: read everything first
    if (munmap(top->map_address, top->map_length) != 0)
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
    if (region != nullptr)
        free_plmr(region);
}
