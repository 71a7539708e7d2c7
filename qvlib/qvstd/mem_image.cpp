// Memory-image helpers and the top-level save / map / relocate / unmap steps shared by every
// persistent type. The mappings go through qv_mmap; nothing here knows a type's layout beyond
// the five top words.
#include "qvstd/mem_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_mmap.h"
#include "qvstd/shmem.h"

// Saving asks the type's row for the image size, has it serialize into a zero-filled buffer, a
// shared segment or the stream itself, and reports success only when the result agrees. Loading
// runs the other way: map or attach the bytes, build an image_extent from the self_address stored
// in the image, then let the type's offset_pointers make a relocated record. The mapped bytes are
// never written; the top words of that copied record are overwritten with what the release call
// needs. So free_mmap_image belongs to the file loaders and free_shmem_image to get_shmem_image.
// Stream writers share write_zeros for padding, and image_sink lets one emitter serve both buffer
// and stream.
static const char kCannotWrite[] = "%s: cannot open file for writing\n";

uint64_t amem_size(uint64_t n)
{
    // Adding 7 and clearing the low three bits rounds up: 0 stays 0, 8 stays 8, and 13 becomes 20,
    // then 16. n must be at most 2^64 - 8, since a larger value wraps to 0.
    return (n + 7) & ~static_cast<uint64_t>(7);
}

// The sum is rounded, not n alone: position 8 with n 5 gives 16.
void am_inc_pointer(uint64_t *position, uint64_t n)
{
    *position = amem_size(*position + n);
}

static int write_zeros(FILE *file, uint64_t count)
{
    static const char zeros[4096] = {};
    while (count > 0) {
        // Each pass writes at most one block, so 10000 zeros go out as 4096, 4096 and 1808. A
        // count of 0 writes nothing and succeeds.
        size_t chunk = count < sizeof zeros ? static_cast<size_t>(count) : sizeof zeros;
        if (fwrite(zeros, 1, chunk, file) != chunk)
            return 0;
        count -= chunk;
    }
    return 1;
}

int am_align_filep(FILE *file)
{
    // The padding is counted from the start of the file, not of the image: at position 13 three
    // zeros follow. ftell fails on a stream without positions, such as a pipe, and that ends in 0.
    long position = ftell(file);
    if (position < 0)
        return 0;
    return write_zeros(file, amem_size(static_cast<uint64_t>(position)) - static_cast<uint64_t>(position));
}

int align_to_page_filep(FILE *file)
{
    long position = ftell(file);
    if (position < 0)
        return 0;
    uint64_t page = memory_page_size();
    // With 4096-byte pages, position 5000 is 904 into its page and gets 3192 zeros, while position
    // 8192 gets 4096.
    return write_zeros(file, page - static_cast<uint64_t>(position) % page);
}

char *mmap_stream_segment(FILE *file, uint64_t position, uint64_t length, void **base, uint64_t *map_length)
{
    // Bytes still in the stdio buffer are not in the file yet, so without the flush fstat would
    // report too small a size and the mapping would lack them.
    if (fflush(file) != 0)
        return nullptr;
    int descriptor = fileno(file);
    struct stat status;
    // Touching a mapped page beyond the end of the file faults: map only what is written.
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || length == 0 ||
        static_cast<uint64_t>(status.st_size) < position + length)
        return nullptr;
    // A mapping can only start at an aligned file offset, so it begins delta bytes early and grows
    // by as much. With a delta of 904, position 5000 is mapped from 4096 with a span of length +
    // 904.
    uint64_t delta = qv_map_delta(position, qv_map_alignment());
    uint64_t start = position - delta;
    uint64_t span = length + delta;
    void *mapping = qv_mmap(nullptr, span, QV_PROT_READ | QV_PROT_WRITE, QV_MAP_SHARED, descriptor, static_cast<int64_t>(start));
    if (mapping == QV_MAP_FAILED) {
        // A shared writable mapping needs a descriptor open for both reading and writing, so a
        // stream opened "wb" ends here. Other mapping errors give null without a message.
        if (errno == EACCES)
            QV_RAISE(QV_ERR_ERROR, "read/write mmap() failed, probably due to write-only file pointer");
        return nullptr;
    }
    *base = mapping;
    *map_length = span;
    // This address lies delta bytes into the mapping, so it cannot be used for unmapping; *base
    // and *map_length can.
    return static_cast<char *>(mapping) + delta;
}

int patch_pointer_in_stream(FILE *file, uint64_t position, uint64_t value)
{
    long back = ftell(file);
    if (back < 0 || fseek(file, static_cast<long>(position), SEEK_SET) != 0)
        return 0;
    unsigned char bytes[8];
    qv_encode_le(bytes, value, 8);
    // The result is kept rather than returned at once, so that the stream goes back to its old
    // position even after a short write. If that seek fails the answer is 0, although the value
    // may have been written.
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
    // The arithmetic is done on integers because a stored word may name a place in a buffer that
    // no longer exists. Nothing is checked against the extent here; that is left to image_holds.
    return reinterpret_cast<void *>(direction > 0 ? address + offset : address - offset);
}

int write_image_block(FILE *file, uint64_t bytes, uint64_t *size, uint64_t (*serialize)(void *block, const void *object),
                      const void *object)
{
    // Set before anything can fail, so a caller sees the size even when the result is 0.
    if (size != nullptr)
        *size = bytes;
    if (bytes == 0)
        return 0;
    // Zero-filled, so gaps that serialize skips reach the file as zeros and not as old heap
    // contents.
    void *block = qv_alloc0(bytes);
    if (block == nullptr)
        return 0;
    const uint64_t used = serialize(block, object);
    const bool ok = used == bytes && fwrite(block, 1, used, file) == used;
    qv_free(block);
    return ok ? 1 : 0;
}

int write_image_bytes(FILE *file, const void *data, uint64_t n)
{
    if (n > 0 && fwrite(data, 1, n, file) != n)
        return 0;
    // Padding depends on n alone, so the next part is aligned only if this one began at a multiple
    // of 8. For n 13 three zeros follow.
    return write_zeros(file, amem_size(n) - n);
}

void image_sink::put(const void *bytes, uint64_t n)
{
    // After the first failed stream write nothing more is written, and callers need to test ok()
    // only once at the end. In buffer form there is no bound check: the buffer must hold the whole
    // size the type's mem operation gave.
    if (n == 0 || !ok_)
        return;
    if (buffer_ != nullptr)
        std::memcpy(buffer_ + position_, bytes, n);
    else if (fwrite(bytes, 1, n, file_) != n)
        ok_ = false;
    position_ += n;
}

void image_sink::zeros(uint64_t n)
{
    if (buffer_ != nullptr)
        std::memset(buffer_ + position_, 0, n);
    else if (ok_ && !write_zeros(file_, n))
        ok_ = false;
    position_ += n;
}

void image_sink::advance(uint64_t size, uint64_t expected)
{
    if (size != expected)
        ok_ = false;
    // The position moves by the expected size even on a mismatch, because the places already
    // stored in the record were computed from it. If 64 bytes were expected and 56 laid, ok_ turns
    // false and the position still grows by 64.
    position_ += expected;
}

uint64_t emit_nested_image(image_sink &sink, const image_nested_ops &ops, const void *nested)
{
    // The same measure that emit_image_fields used to compute the places of the parts that follow.
    const uint64_t expected = amem_size(ops.mem(nested));
    if (sink.buffer() != nullptr) {
        sink.advance(amem_size(ops.serialize(sink.buffer() + sink.position(), nested)), expected);
        return expected;
    }
    // A nested writer appends at the stream's position, which is the sink's.
    const uint64_t written = sink.ok() ? amem_size(ops.serialize_to_file(sink.file(), nested)) : 0;
    // The nested writer may end off a multiple of 8, so the stream is padded to match the rounded
    // size. Failed padding counts as a size of 0, which disagrees with any real image.
    sink.advance(written != 0 && am_align_filep(sink.file()) ? written : 0, expected);
    return sink.ok() ? expected : 0;
}

void *image_copy_alloc(plmr *region, uint64_t count, uint64_t size)
{
    // Dividing avoids the overflow that the product could have: 2^61 entries of 8 bytes would wrap
    // to 0 and are refused. size must not be 0.
    if (count > ~uint64_t{0} / size)
        return nullptr;
    void *memory = region != nullptr ? plmr_alloc(region, count * size) : qv_alloc(count * size);
    if (memory != nullptr)
        std::memset(memory, 0, count * size);
    return memory;
}

image_extent image_extent_of(const void *now_at, uint64_t length, uint64_t built_at, const char *name)
{
    image_extent extent;
    extent.begin = static_cast<const char *>(now_at);
    extent.length = length;
    const uint64_t here = reinterpret_cast<uintptr_t>(now_at);
    // Distances are unsigned, so the sign is kept apart in direction. An image built at 0x1000 and
    // now at 0x5000 has offset 0x4000, direction 1, and a stored 0x1010 becomes 0x5010. When
    // built_at is 0 the stored words are file offsets and the offset is the mapping address
    // itself.
    extent.offset = here >= built_at ? here - built_at : built_at - here;
    extent.direction = here >= built_at ? 1 : -1;
    extent.name = name;
    return extent;
}

int image_holds(const image_extent *extent, const void *at, uint64_t bytes, uint64_t align)
{
    // Compared as integers: a stored word may name any address, and only those inside the
    // extent are ever turned back into pointers that are read.
    const uint64_t begin = reinterpret_cast<uintptr_t>(extent->begin);
    const uint64_t address = reinterpret_cast<uintptr_t>(at);
    // The order of the tests keeps every subtraction from wrapping, and bytes is compared with
    // what is left instead of being added to the address. In a 100-byte extent, 8 bytes at offset
    // 96 are refused since 4 remain, while 0 bytes at offset 100 pass. An align of 0 skips the
    // alignment test.
    if (address >= begin && address - begin <= extent->length && bytes <= extent->length - (address - begin) &&
        (align == 0 || address % align == 0))
        return 1;
    return image_corrupt(extent);
}

int image_corrupt(const image_extent *extent)
{
    QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", extent->name != nullptr ? extent->name : "memory image");
    return 0;
}

int image_place_bytes(const image_extent *extent, const void *stored, uint64_t bytes, uint64_t align,
                      const void **place)
{
    *place = nullptr;
    // An absent part is valid, so a null *place does not mean failure; callers must look at the
    // result.
    if (stored == nullptr)
        return 1;
    const uint64_t word = reinterpret_cast<uintptr_t>(stored);
    // A damaged word may wrap around here. That is defined for unsigned values, and the wrapped
    // address is then judged like any other.
    const uint64_t address = extent->direction > 0 ? word + extent->offset : word - extent->offset;
    // The zero address is never inside an extent; it is refused with the rest.
    if (!image_holds(extent, reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), bytes, align))
        return 0;
    *place = reinterpret_cast<const void *>(static_cast<uintptr_t>(address));
    return 1;
}

// Maps a whole open stream read-only; null when empty or unmappable.
static void *map_whole_stream(FILE *file, uint64_t *size)
{
    struct stat status;
    // An empty file is refused here because a mapping of length 0 is an error.
    if (fstat(fileno(file), &status) != 0 || status.st_size <= 0)
        return nullptr;
    void *mapping = qv_mmap(nullptr, static_cast<size_t>(status.st_size), QV_PROT_READ, QV_MAP_SHARED, fileno(file), 0);
    if (mapping == QV_MAP_FAILED)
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
    // The mapping outlives the stream, so the file can be closed whether or not mapping worked.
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
    // No size: the object has no image (its error raised), and an empty file is none either.
    if (bytes == 0)
        return 0;
    void *buffer = qv_alloc0(bytes);
    if (buffer == nullptr)
        return 0;
    uint64_t used = type->serialize(buffer, object);
    // Unlike write_image_block, this accepts an image shorter than the announced size and writes
    // only the used bytes; *size still holds the announced one.
    int written = used != 0 && used <= bytes && fwrite(buffer, 1, used, file) == used;
    qv_free(buffer);
    return written;
}

bool pointers_to_file_form_image(uint64_t *first, const uint64_t *second, uint64_t words, uint64_t position)
{
    const uint64_t base = reinterpret_cast<uintptr_t>(first);
    // Wraps when second lies below first, but the word differences wrap in the same way, so the
    // comparison below still holds.
    const uint64_t distance = reinterpret_cast<uintptr_t>(second) - base;
    const uint64_t bytes = 8 * words;
    for (uint64_t i = 0; i < words; i++) {
        if (first[i] == second[i])
            continue;
        // With first at 0x1000 and second at 0x9000, the words 0x1020 and 0x9020 differ by the
        // distance 0x8000, so the word becomes 0x20 + position. A pointer just past the end is
        // allowed. On false, the words before this one have already been changed, so first must be
        // thrown away.
        if (second[i] - first[i] != distance || first[i] < base || first[i] - base > bytes)
            return false;
        first[i] = first[i] - base + position;
    }
    return true;
}

int write_image_file(const char *path, const char *mode, bool report_write_error, int (*write)(FILE *file, void *context),
                     void *context)
{
    FILE *file = path != nullptr ? fopen(path, mode) : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotWrite, path != nullptr ? path : "(null)");
        return 0;
    }
    int ok = write(file, context) != 0;
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
    // every write seemed to succeed.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok) {
        if (report_write_error)
            QV_RAISE(QV_ERR_ERROR, "%s: write error\n", path);
        remove(path);   // a partial image must never be mapped later
    }
    return ok;
}

int create_mmapfile_image(const void *object, const char *path, uint64_t *size, const mmap_image_type *type)
{
    return write_image_file(path, "wb", true,
                            [&](FILE *file) { return write_mmapfile_image(object, file, size, type); });
}

int create_mmapfile_direct_image(const void *object, const char *path, const mmap_image_type *type)
{
    // "w+b" also gives read access, which a type needs if its writer maps part of the stream with
    // mmap_stream_segment. The byte count is turned into 1 or 0 because a 64-bit size cut to int
    // could read as 0, as 2^32 would.
    return write_image_file(path, "w+b", true,
                            [&](FILE *file) { return type->serialize_to_file(file, object) != 0 ? 1 : 0; });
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
        qv_munmap(mapping, length);
        mapping = nullptr;
    }
    if (mapping == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "mmap() load error\n");
        return nullptr;
    }

    const mmap_top_words *image = static_cast<const mmap_top_words *>(mapping);
    // self_address can be read because the length check above covers the whole top record.
    const image_extent extent = image_extent_of(mapping, length, image->self_address, path);
    void *record = type->offset_pointers(mapping, &extent, region);
    // Only the mapping is undone here. Whatever relocation already took from region stays there
    // for the owner of the region to free.
    if (record == nullptr) {
        qv_munmap(mapping, length);
        return nullptr;
    }
    mmap_top_words *top = static_cast<mmap_top_words *>(record);
    top->owner = -1;
    top->map_address = mapping;
    top->map_length = length;
    // Null tells free_mmap_image to unmap only; a region passed in remains the caller's.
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
    // The record was itself allocated from this region, so one free_plmr releases it with
    // everything relocated.
    static_cast<mmap_top_words *>(record)->region = region;
    return record;
}

void free_mmap_image(void *object)
{
    if (object == nullptr)
        return;
    mmap_top_words *top = static_cast<mmap_top_words *>(object);
    plmr *region = top->region;   // may hold the record itself: read everything first
    // A failed unmap is reported, but the region is freed all the same, so the object is gone
    // after this call in either case.
    if (qv_munmap(top->map_address, top->map_length) != 0)
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
    if (region != nullptr)
        free_plmr(region);
}

void *share_mem_image(const void *object, int key, uint64_t *size, const mmap_image_type *type)
{
    if (object == nullptr)
        return nullptr;
    const uint64_t bytes = type->mem(object);
    if (bytes == 0)
        return nullptr;   // no image: no segment is made for it
    void *segment = qv_create_shmem(key, bytes);
    if (segment == nullptr)
        return nullptr;
    // A half-laid image must not stay under the key for a loader to attach.
    if (type->serialize(segment, object) != bytes) {
        // The size must match exactly, since the segment was made for that many bytes.
        qv_remove_shmem(key, segment);
        return nullptr;
    }
    if (size != nullptr)
        *size = bytes;
    return segment;
}

void *get_shmem_image(int key, uint64_t size, const char *what, const mmap_image_type *type)
{
    // The caller's size is checked before attaching, so the top words read below lie inside the
    // segment.
    if (size < type->record_size) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", what);
        return nullptr;
    }
    const void *address = qv_get_shmem_read_only(key, size);
    if (address == nullptr)
        return nullptr;
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    if (region == nullptr) {
        qv_detach_shmem(address);
        return nullptr;
    }
    const auto *image = static_cast<const mmap_top_words *>(address);
    // Stored pointers count from where the writing process had the segment; this process may have
    // it attached elsewhere, and the extent holds the difference.
    const image_extent extent = image_extent_of(address, size, image->self_address, what);
    void *record = type->offset_pointers(address, &extent, region);
    if (record == nullptr) {
        free_plmr(region);
        qv_detach_shmem(address);
        return nullptr;
    }
    // No mapping of ours: the segment is only detached, never unmapped.
    mmap_top_words *top = static_cast<mmap_top_words *>(record);
    top->owner = -1;
    // The build address has done its work in the extent, so the word in this private copy can now
    // keep the attach address, which free_shmem_image needs for detaching.
    top->self_address = reinterpret_cast<uintptr_t>(address);
    top->map_address = nullptr;
    top->map_length = 0;
    top->region = region;
    return record;
}

void free_shmem_image(void *object)
{
    if (object == nullptr)
        return;
    const mmap_top_words *top = static_cast<const mmap_top_words *>(object);
    plmr *region = top->region;   // holds the record itself: read everything first
    qv_detach_shmem(reinterpret_cast<const void *>(static_cast<uintptr_t>(top->self_address)));
    free_plmr(region);
}
