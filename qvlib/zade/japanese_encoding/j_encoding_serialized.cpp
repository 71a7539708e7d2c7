// Memory images of the Japanese code maps: sizes, writers, checked relocation, image files
// and shared memory.
#include "zade/japanese_encoding/j_encoding_serialized.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Lays jp_maptb and to_uni records with their 256-row tables in one relocatable block, and
// rebuilds usable records over such a block. Sizing, writing and relocation share one field list
// per record, and sizing and writing share one test for a present row, so the sizes match the
// bytes written. On the way back each stored table or row pointer goes through the extent check
// before a new pointer array takes it. The rows are not copied, so the image must outlive the
// records made over it. Files and shared memory go through kJpImage.
constexpr uint64_t kRows = 256;
constexpr uint64_t kSlotBytes = kRows * 8;   // 2048
constexpr uint64_t kRowBytes = 256 * 2;      // 512

// What an absent row of a relocated table names, so lookups need no test for it.
const uint16_t kZeroRow[256] = {};

// A row of 256 zeros counts as absent like a null one, since lookups through kZeroRow give the
// same 0. A relocated table can therefore be written again, and its absent rows stay absent.
bool row_present(const maptable table, uint64_t r)
{
    const uint16_t *row = table[r];
    if (row == nullptr || row == kZeroRow)
        return false;
    for (uint64_t c = 0; c < 256; c++)
        if (row[c] != 0)
            return true;
    return false;
}

// The slots come first and the rows follow in ascending order, so every place is known before a
// row is written. With only rows 0x30 and 0x42 present and the sink at 0, slot 0x30 names offset
// 2048, slot 0x42 names 2560, and the table ends at 3072.
void emit_maptable(image_sink &sink, const maptable table)
{
    bool present[kRows];
    uint64_t row_at = sink.position() + kSlotBytes;
    for (uint64_t r = 0; r < kRows; r++) {
        present[r] = row_present(table, r);
        // 0 marks an absent row. No present row can be mistaken for one, because its place lies at
        // least 2048 bytes past the first slot.
        const uint64_t place = present[r] ? sink.place(row_at) : 0;
        sink.put(&place, 8);
        if (present[r])
            row_at += kRowBytes;
    }
    for (uint64_t r = 0; r < kRows; r++)
        if (present[r])
            sink.put_aligned(table[r], kRowBytes);
}

// The pointer array stored at stored, each present row checked to lie in the extent.
maptable relocate_maptable(const image_extent *extent, const void *stored, plmr *region)
{
    const uint64_t *slots = nullptr;
    // The whole slot array has to lie in the extent before slots[r] is read below.
    if (!image_place(extent, static_cast<const uint64_t *>(stored), kRows, &slots) || slots == nullptr)
        return nullptr;
    auto *rows = static_cast<uint16_t **>(image_copy_alloc(region, kRows, sizeof(uint16_t *)));
    if (rows == nullptr)
        return nullptr;
    for (uint64_t r = 0; r < kRows; r++) {
        const void *at = nullptr;
        // One bad slot rejects the table. The array is freed here only when it came from the heap;
        // one taken from a region stays with that region.
        if (!image_place_bytes(extent, reinterpret_cast<const void *>(static_cast<uintptr_t>(slots[r])), kRowBytes, 8,
                               &at)) {
            if (region == nullptr)
                qv_free(rows);
            return nullptr;
        }
        // The const_cast only satisfies the maptable type: rows name image memory or the shared
        // constant kZeroRow, so nothing may be written through a relocated table.
        rows[r] = const_cast<uint16_t *>(at != nullptr ? static_cast<const uint16_t *>(at) : kZeroRow);
    }
    return rows;
}

// One maptable field of a record as a custom image part.
template <typename T, maptable T::*Field> struct maptable_part {
    static uint64_t mem(const T *object) { return mem_maptable(object->*Field); }
    static void emit(image_sink &sink, const T *object) { emit_maptable(sink, object->*Field); }
    static int relocate(const image_extent *extent, const T *image, T *copy, plmr *region)
    {
        // Cleared first so that a failure leaves null here, not a stored address that the callers'
        // cleanup would hand to qv_free.
        copy->*Field = nullptr;
        const maptable stored = image->*Field;
        if (stored == nullptr)
            return 1;
        copy->*Field = relocate_maptable(extent, stored, region);
        return copy->*Field != nullptr;
    }
    static constexpr image_custom_part<T> part = {mem, emit, relocate};
};

// A table added to jp_maptb needs an entry here, and a qv_free in both failure paths of
// offset_pointers_jp_maptb_with_plmr.
const image_field<jp_maptb> kJpFields[] = {
    image_custom<jp_maptb>(offsetof(jp_maptb, map), maptable_part<jp_maptb, &jp_maptb::map>::part),
    image_custom<jp_maptb>(offsetof(jp_maptb, cp932_map), maptable_part<jp_maptb, &jp_maptb::cp932_map>::part),
};
const image_field<to_uni> kToUniFields[] = {
    image_custom<to_uni>(offsetof(to_uni, first), maptable_part<to_uni, &to_uni::first>::part),
    image_custom<to_uni>(offsetof(to_uni, second), maptable_part<to_uni, &to_uni::second>::part),
    image_custom<to_uni>(offsetof(to_uni, third), maptable_part<to_uni, &to_uni::third>::part),
};

void fill_nothing_jp(jp_maptb *, const jp_maptb *) {}   // the top words of an image start at 0
void fill_nothing_to_uni(to_uni *, const to_uni *) {}
const image_record_fill<jp_maptb> kJpFill = {fill_nothing_jp};
const image_record_fill<to_uni> kToUniFill = {fill_nothing_to_uni};

// The pointer arrays a heap relocation made; the rows stay in the image.
void free_to_uni_arrays(to_uni *maps)
{
    qv_free(maps->first);
    qv_free(maps->second);
    qv_free(maps->third);
}

constexpr mmap_image_type kJpImage = make_mmap_image_type<jp_maptb, mem_jp_maptb, serialize_jp_maptb,
                                                          serialize_to_file_jp_maptb, offset_pointers_jp_maptb_with_plmr>();

}  // namespace

// Must agree with emit_maptable, since buffers are sized by it. A table with no present row still
// takes 2048 bytes for its slots; two present rows make 2048 + 2 * 512 = 3072.
uint64_t mem_maptable(const maptable table)
{
    if (table == nullptr)
        return 0;
    uint64_t size = kSlotBytes;
    for (uint64_t r = 0; r < kRows; r++)
        if (row_present(table, r))
            size += kRowBytes;
    return size;
}

uint64_t mem_jp_maptb(const jp_maptb *table)
{
    return table != nullptr ? mem_image_fields(table, kJpFields) : 0;
}

uint64_t mem_to_uni(const to_uni *maps)
{
    return maps != nullptr ? mem_image_fields(maps, kToUniFields) : 0;
}

uint64_t serialize_maptable(void *buffer, const maptable table)
{
    if (buffer == nullptr || table == nullptr)
        return 0;
    image_sink sink(buffer);
    emit_maptable(sink, table);
    return sink.position();
}

uint64_t serialize_jp_maptb(void *buffer, const jp_maptb *table)
{
    if (buffer == nullptr || table == nullptr)
        return 0;
    const uint64_t used = serialize_image_fields(buffer, table, kJpFields, kJpFill);
    // Set after the fields are laid down, as kJpFill leaves the word alone. deserialize_jp_maptb
    // reads it to learn where the image was built.
    static_cast<jp_maptb *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return used;
}

uint64_t serialize_to_uni(void *buffer, const to_uni *maps)
{
    if (buffer == nullptr || maps == nullptr)
        return 0;
    return serialize_image_fields(buffer, maps, kToUniFields, kToUniFill);
}

uint64_t serialize_to_file_maptable(FILE *file, const maptable table)
{
    if (file == nullptr || table == nullptr)
        return 0;
    const long start = ftell(file);
    if (start < 0)
        return 0;
    image_sink sink(file, static_cast<uint64_t>(start));
    emit_maptable(sink, table);
    // The sink is asked once, at the end, so after a 0 part of the table may already be in the
    // file.
    return sink.ok() ? sink.position() : 0;
}

uint64_t serialize_to_file_jp_maptb(FILE *file, const jp_maptb *table)
{
    if (file == nullptr || table == nullptr)
        return 0;
    return serialize_to_file_image_fields(file, table, kJpFields, kJpFill);
}

uint64_t serialize_to_file_to_uni(FILE *file, const to_uni *maps)
{
    if (file == nullptr || maps == nullptr)
        return 0;
    return serialize_to_file_image_fields(file, maps, kToUniFields, kToUniFill);
}

maptable offset_pointers_maptable_with_plmr(const uint16_t *const *image, const image_extent *extent, plmr *region)
{
    if (extent == nullptr)
        return nullptr;
    if (image == nullptr) {   // an empty extent has nowhere to hold a record
        image_corrupt(extent);
        return nullptr;
    }
    // The caller hands an address already relocated; relocate_maptable works from stored values.
    const void *stored = offset_pointer(image, extent->offset, -extent->direction);
    return relocate_maptable(extent, stored, region);
}

maptable offset_pointers_maptable(const uint16_t *const *image, const image_extent *extent)
{
    return offset_pointers_maptable_with_plmr(image, extent, nullptr);
}

jp_maptb *offset_pointers_jp_maptb_with_plmr(const jp_maptb *image, const image_extent *extent, plmr *region)
{
    if (extent == nullptr)
        return nullptr;
    if (image == nullptr) {   // an empty extent has nowhere to hold a record
        image_corrupt(extent);
        return nullptr;
    }
    // Both tables are relocated into a local record first, so a damaged image is found before
    // memory for the record is taken.
    jp_maptb copy;
    if (!relocate_image_record(extent, image, &copy, region, kJpFields)) {
        if (region == nullptr) {
            qv_free(copy.map);
            qv_free(copy.cp932_map);
        }
        return nullptr;
    }
    auto *table = static_cast<jp_maptb *>(image_copy_alloc(region, 1, sizeof(jp_maptb)));
    if (table == nullptr) {
        if (region == nullptr) {
            qv_free(copy.map);
            qv_free(copy.cp932_map);
        }
        return nullptr;
    }
    *table = copy;
    // The image's own top words must not carry over to the new record. They are set before the map
    // test because rm_jp_maptb goes by count.
    table->top.owner = -1;
    table->top.count = region == nullptr ? 1 : 0;   // 1: rm_jp_maptb frees the heap copies
    table->top.map_address = nullptr;
    table->top.map_length = 0;
    table->top.region = nullptr;
    if (table->map == nullptr) {   // every table has its map; an image without one is damaged
        image_corrupt(extent);
        rm_jp_maptb(table);
        return nullptr;
    }
    return table;
}

jp_maptb *offset_pointers_jp_maptb(const jp_maptb *image, const image_extent *extent)
{
    return offset_pointers_jp_maptb_with_plmr(image, extent, nullptr);
}

to_uni *offset_pointers_to_uni_with_plmr(const to_uni *image, const image_extent *extent, plmr *region)
{
    if (extent == nullptr)
        return nullptr;
    if (image == nullptr) {   // an empty extent has nowhere to hold a record
        image_corrupt(extent);
        return nullptr;
    }
    to_uni copy;
    // A damaged image and a failed allocation share one cleanup. Unlike jp_maptb, no table is
    // demanded here.
    const bool ok = relocate_image_record(extent, image, &copy, region, kToUniFields) != 0;
    to_uni *maps = ok ? static_cast<to_uni *>(image_copy_alloc(region, 1, sizeof(to_uni))) : nullptr;
    if (maps == nullptr) {
        if (region == nullptr)
            free_to_uni_arrays(&copy);
        return nullptr;
    }
    *maps = copy;
    return maps;
}

to_uni *offset_pointers_to_uni(const to_uni *image, const image_extent *extent)
{
    return offset_pointers_to_uni_with_plmr(image, extent, nullptr);
}

// Only for records made with a null region; memory taken from a region must not reach qv_free.
void rm_offset_to_uni(to_uni *maps)
{
    if (maps == nullptr)
        return;
    free_to_uni_arrays(maps);
    qv_free(maps);
}

jp_maptb *deserialize_jp_maptb(const void *address, uint64_t length, plmr *region)
{
    // The length is tested before the record is touched, because the own-address word read below
    // lies inside it.
    if (address == nullptr || length < sizeof(jp_maptb)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "Japanese code map");
        return nullptr;
    }
    const auto *image = static_cast<const jp_maptb *>(address);
    // An image built at 0x1000 and now lying at 0x5000 has its stored pointer 0x1040 mean 0x5040.
    // The extent may be a local, as it serves only during relocation, but the block at address has
    // to stay.
    const image_extent extent = image_extent_of(address, length, image->top.self_address, nullptr);
    return offset_pointers_jp_maptb_with_plmr(image, &extent, region);
}

int create_mmapfile_jp_maptb(const jp_maptb *table, const char *path, uint64_t *size)
{
    return create_mmapfile_image(table, path, size, &kJpImage);
}

int write_mmapfile_jp_maptb(const jp_maptb *table, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(table, file, size, &kJpImage);
}

int create_mmapfile_direct_jp_maptb(const jp_maptb *table, const char *path)
{
    return create_mmapfile_direct_image(table, path, &kJpImage);
}

jp_maptb *get_mmap_jp_maptb_with_plmr(const char *path, plmr *region)
{
    return static_cast<jp_maptb *>(get_mmap_image_with_plmr(path, region, &kJpImage));
}

jp_maptb *get_mmap_jp_maptb(const char *path)
{
    return static_cast<jp_maptb *>(get_mmap_image(path, &kJpImage));
}

void free_mmap_jp_maptb(jp_maptb *table)
{
    if (table == nullptr)
        return;
    // Mapped with records from the heap: the region word is null and the copies are ours.
    const bool heap = table->top.count == 1 && table->top.region == nullptr;
    // The heap case is settled before this call because a record held in its own region goes away
    // with it. A heap record survives the unmapping and is freed afterwards.
    free_mmap_image(table);
    if (heap)
        rm_jp_maptb(table);
}

void *share_mem_jp_maptb(const jp_maptb *table, int key, uint64_t *size)
{
    return share_mem_image(table, key, size, &kJpImage);
}

jp_maptb *get_shmem_jp_maptb(int key, uint64_t size)
{
    return static_cast<jp_maptb *>(get_shmem_image(key, size, "Japanese code map", &kJpImage));
}

void free_shmem_jp_maptb(jp_maptb *table)
{
    free_shmem_image(table);
}
