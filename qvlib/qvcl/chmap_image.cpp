// Memory images of character maps and byte maps: one list of the record's pointer fields
// drives sizing, copying, writing and relocation, so the image order (Japanese tables, code
// tables, ISO part table with its byte maps, code pages, spare, KOI8-R) is written once.
#include <cstring>

#include "qvcl/chmap.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/shmem.h"
#include "zade/japanese_encoding/j_encoding_serialized.h"

namespace {

// ---- byte maps

uint64_t to_uni_bytes(const byte_map *)
{
    // One 16-bit unit for each of the 256 byte values, 512 bytes whatever the map holds.
    return 256 * 2;
}
uint64_t reverse_bytes(const byte_map *map)
{
    // The reverse table has one byte per unit from lowest to highest, so its entry count is also
    // its size in bytes.
    return map->reverse_length;
}
// The sizes come from the record being walked. When an image is loaded, that makes reverse_length
// an input to relocation, which is why it is checked beforehand.
const image_field<byte_map> kByteMapFields[] = {
    image_array<byte_map>(offsetof(byte_map, to_uni), to_uni_bytes),
    image_array<byte_map>(offsetof(byte_map, reverse), reverse_bytes),
};

// Copies only the plain values a reader needs. Mapping details and heap_header are not carried
// over; relocation sets them anew in its own copy.
void fill_byte_map(byte_map *record, const byte_map *map)
{
    record->top.count = map->top.count;
    record->lowest = map->lowest;
    record->highest = map->highest;
    record->reverse_length = map->reverse_length;
}
const image_record_fill<byte_map> kByteMapFill = {fill_byte_map};

// ---- character maps

uint64_t serialize_cjk(void *buffer, const cjk_code_tab *table)
{
    // Gives the table's serialiser the plain buffer-and-table form used as a template argument
    // below.
    return serialize_cjk_code_tab(buffer, table);
}
// Each of these bundles sizes, copies, writes and relocates one kind of nested record, so the
// character map's rows can treat nested records alike.
constexpr image_nested_ops kJpOps = nested_image_ops<jp_maptb, mem_jp_maptb, serialize_jp_maptb,
                                                     serialize_to_file_jp_maptb, offset_pointers_jp_maptb_with_plmr>;
constexpr image_nested_ops kCodeTabOps =
    nested_image_ops<cjk_code_tab, mem_cjk_code_tab, serialize_cjk, serialize_to_file_cjk_code_tab,
                     offset_pointers_cjk_code_tab_with_plmr>;
constexpr image_nested_ops kByteMapOps =
    nested_image_ops<byte_map, mem_byte_map, serialize_byte_map, serialize_to_file_byte_map,
                     offset_pointers_byte_map_with_plmr>;

uint64_t iso_count_of(const chmap *map)
{
    return map->iso_count;
}

constexpr uint64_t jp_at(uint32_t i)
{
    // Pointers are taken to be eight bytes wide: jp_at(3) lies 24 bytes past the start of jp.
    return offsetof(chmap, jp) + 8 * i;
}
constexpr uint64_t page_at(uint32_t i)
{
    return offsetof(chmap, code_pages) + 8 * i;
}

#define QV_CHMAP_PAGE(i) image_nested<chmap>(page_at(i), kByteMapOps)
// A pointer field without a row here would be neither sized, copied, written nor relocated. The
// rows of jp are written out by hand, so a change in that array's length needs a matching change
// here.
const image_field<chmap> kChmapFields[] = {
    image_nested<chmap>(jp_at(0), kJpOps), image_nested<chmap>(jp_at(1), kJpOps), image_nested<chmap>(jp_at(2), kJpOps),
    image_nested<chmap>(jp_at(3), kJpOps), image_nested<chmap>(jp_at(4), kJpOps), image_nested<chmap>(jp_at(5), kJpOps),
    image_nested<chmap>(jp_at(6), kJpOps), image_nested<chmap>(jp_at(7), kJpOps), image_nested<chmap>(jp_at(8), kJpOps),
    image_nested<chmap>(jp_at(9), kJpOps), image_nested<chmap>(jp_at(10), kJpOps), image_nested<chmap>(jp_at(11), kJpOps),
    image_nested<chmap>(offsetof(chmap, big5), kCodeTabOps),
    image_nested<chmap>(offsetof(chmap, gb), kCodeTabOps),
    image_nested<chmap>(offsetof(chmap, ksc), kCodeTabOps),
    image_nested_array<chmap>(offsetof(chmap, iso), iso_count_of, kByteMapOps),
    QV_CHMAP_PAGE(0), QV_CHMAP_PAGE(1), QV_CHMAP_PAGE(2), QV_CHMAP_PAGE(3), QV_CHMAP_PAGE(4),
    QV_CHMAP_PAGE(5), QV_CHMAP_PAGE(6), QV_CHMAP_PAGE(7), QV_CHMAP_PAGE(8), QV_CHMAP_PAGE(9),
    QV_CHMAP_PAGE(10), QV_CHMAP_PAGE(11), QV_CHMAP_PAGE(12), QV_CHMAP_PAGE(13), QV_CHMAP_PAGE(14),
    QV_CHMAP_PAGE(15), QV_CHMAP_PAGE(16), QV_CHMAP_PAGE(17), QV_CHMAP_PAGE(18), QV_CHMAP_PAGE(19),
    QV_CHMAP_PAGE(20), QV_CHMAP_PAGE(21), QV_CHMAP_PAGE(22), QV_CHMAP_PAGE(23), QV_CHMAP_PAGE(24),
    QV_CHMAP_PAGE(25), QV_CHMAP_PAGE(26), QV_CHMAP_PAGE(27), QV_CHMAP_PAGE(28), QV_CHMAP_PAGE(29),
    QV_CHMAP_PAGE(30), QV_CHMAP_PAGE(31), QV_CHMAP_PAGE(32), QV_CHMAP_PAGE(33), QV_CHMAP_PAGE(34),
    QV_CHMAP_PAGE(35), QV_CHMAP_PAGE(36), QV_CHMAP_PAGE(37), QV_CHMAP_PAGE(38), QV_CHMAP_PAGE(39),
    image_nested<chmap>(offsetof(chmap, spare), kByteMapOps),
    image_nested<chmap>(offsetof(chmap, koi8r), kByteMapOps),
};
#undef QV_CHMAP_PAGE
// Stops the build when the number of code pages changes, until the rows above have been brought in
// line.
static_assert(CHMAP_CODE_PAGES == 40, "one field row per code page");

void fill_chmap(chmap *record, const chmap *map)
{
    record->top.count = map->top.count;
    record->top.owner = map->top.owner;
    // The reader needs this count in the record itself, because it gives the length of the iso
    // pointer array before that array is relocated.
    record->iso_count = map->iso_count;
}
const image_record_fill<chmap> kChmapFill = {fill_chmap};

// Every header copy a heap relocation made, the record itself left.
void release_relocated_parts(chmap *map)
{
    // The loop variable is a reference to the slot, so setting it to null clears the map's own
    // pointer and leaves none dangling.
    for (jp_maptb *&table : map->jp) {
        rm_jp_maptb(table);   // a rebuilt header: only its heap copy goes
        table = nullptr;
    }
    free_relocated_cjk_code_tab(map->big5);
    free_relocated_cjk_code_tab(map->gb);
    free_relocated_cjk_code_tab(map->ksc);
    map->big5 = nullptr;
    map->gb = nullptr;
    map->ksc = nullptr;
    // The iso field has two levels: the part headers go first, then the pointer array that leads
    // to them. iso_count must still match the array at this point.
    if (map->iso != nullptr) {
        for (uint32_t i = 0; i < map->iso_count; i++)
            free_relocated_byte_map(map->iso[i]);
        qv_free(map->iso);
        map->iso = nullptr;
    }
    for (byte_map *&page : map->code_pages) {
        free_relocated_byte_map(page);
        page = nullptr;
    }
    free_relocated_byte_map(map->spare);
    free_relocated_byte_map(map->koi8r);
    map->spare = map->koi8r = nullptr;
}

// Bundles the type's functions for the generic file, mapping and shared memory code, which works
// on untyped pointers; the wrappers below cast the results back.
constexpr mmap_image_type kChmapImageType =
    make_mmap_image_type<chmap, mem_chmap, serialize_chmap, serialize_to_file_chmap,
                         offset_pointers_chmap_with_plmr>();
constexpr mmap_image_type kByteMapImageType =
    make_mmap_image_type<byte_map, mem_byte_map, serialize_byte_map, serialize_to_file_byte_map,
                         offset_pointers_byte_map_with_plmr>();

}  // namespace

void free_relocated_byte_map(byte_map *map)
{
    // Frees the header alone and leaves to_uni and reverse untouched. A header placed in a region
    // has heap_header 0 and is left to that region.
    if (map != nullptr && map->heap_header)
        qv_free(map);
}

uint64_t mem_byte_map(const byte_map *map)
{
    return mem_image_fields(map, kByteMapFields);
}

uint64_t serialize_byte_map(void *buffer, const byte_map *map)
{
    const uint64_t used = serialize_image_fields(buffer, map, kByteMapFields, kByteMapFill);
    // deserialize_byte_map reads this address back and passes it to image_extent_of, so an image
    // that has been moved still tells where it was built.
    static_cast<byte_map *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return used;
}

uint64_t serialize_to_file_byte_map(FILE *file, const byte_map *map)
{
    return serialize_to_file_image_fields(file, map, kByteMapFields, kByteMapFill);
}

// Builds a usable header from an image without writing to the image. With a region the header is
// allocated there; with null it comes from the heap and the caller has to free it.
byte_map *offset_pointers_byte_map_with_plmr(const byte_map *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(byte_map), 8))
        return nullptr;
    auto *map = static_cast<byte_map *>(image_copy_alloc(region, 1, sizeof(byte_map)));
    if (map == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(map), image, sizeof(byte_map));
    // The memcpy brought over whatever the writer had in these fields, which means nothing here.
    // While map_address is null, free_mmap_byte_map refuses the map.
    map->top.owner = -1;
    map->top.map_address = nullptr;
    map->top.map_length = 0;
    map->top.region = nullptr;
    // Must be set before the first failure exit below, since free_relocated_byte_map decides by
    // this flag.
    map->heap_header = region == nullptr ? 1 : 0;
    // The conversions trust the reverse range: it must match its bounds.
    const bool range_ok = map->reverse_length == 0 || (map->highest <= 0xFFFF && map->lowest <= map->highest &&
                                                       map->reverse_length == map->highest - map->lowest + 1);
    // With lowest 0x20 and highest 0xFF, reverse_length must be 0xE0, that is 224. The order of
    // the bounds is tested before the subtraction, so a reversed pair never reaches it. A length
    // of 0 passes without a look at the bounds.
    if (!range_ok) {
        image_corrupt(extent);
        free_relocated_byte_map(map);
        return nullptr;
    }
    // A failed relocation has raised its own error (or ran out of memory): one refusal, one error.
    if (!relocate_image_fields(extent, image, map, region, kByteMapFields)) {
        // Both fields are plain arrays without headers of their own, so dropping this one header
        // undoes everything.
        free_relocated_byte_map(map);
        return nullptr;
    }
    // Relocation can succeed and still leave a pointer null. to_uni is required in every map;
    // reverse may be missing only when its length is 0.
    if (map->to_uni == nullptr || (map->reverse_length > 0 && map->reverse == nullptr)) {
        image_corrupt(extent);
        free_relocated_byte_map(map);
        return nullptr;
    }
    return map;
}

byte_map *offset_pointers_byte_map(const byte_map *image, const image_extent *extent)
{
    return offset_pointers_byte_map_with_plmr(image, extent, nullptr);
}

byte_map *deserialize_byte_map(const void *image, uint64_t length, plmr *region)
{
    // The length is tested first because the record's self_address is read just below.
    if (image == nullptr || length < sizeof(byte_map)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "byte map");
        return nullptr;
    }
    const auto *record = static_cast<const byte_map *>(image);
    const image_extent extent = image_extent_of(image, length, record->top.self_address, nullptr);
    return offset_pointers_byte_map_with_plmr(record, &extent, region);
}

byte_map *get_mmap_byte_map(const char *path)
{
    return static_cast<byte_map *>(get_mmap_image(path, &kByteMapImageType));
}

byte_map *get_mmap_byte_map_with_plmr(const char *path, plmr *region)
{
    return static_cast<byte_map *>(get_mmap_image_with_plmr(path, region, &kByteMapImageType));
}

void free_mmap_byte_map(byte_map *map)
{
    if (map == nullptr)
        return;
    if (map->top.map_address == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;
    }
    // The flag is read while the header is still certain to be there. The heap copy is freed last,
    // because free_mmap_image still needs it.
    const bool heap = map->heap_header != 0;
    free_mmap_image(map);
    if (heap)
        qv_free(map);
}

int create_mmapfile_byte_map(const byte_map *map, const char *path, uint64_t *size)
{
    // This and the following wrappers add only the type's function table; the work is done by the
    // generic image code.
    return create_mmapfile_image(map, path, size, &kByteMapImageType);
}

int create_mmapfile_direct_byte_map(const byte_map *map, const char *path)
{
    return create_mmapfile_direct_image(map, path, &kByteMapImageType);
}

int write_mmapfile_byte_map(const byte_map *map, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(map, file, size, &kByteMapImageType);
}

void *share_mem_byte_map(const byte_map *map, int key, uint64_t *size)
{
    return share_mem_image(map, key, size, &kByteMapImageType);
}

byte_map *get_shmem_byte_map(int key, uint64_t size)
{
    return static_cast<byte_map *>(get_shmem_image(key, size, "shared byte map", &kByteMapImageType));
}

void free_shmem_byte_map(byte_map *map)
{
    free_shmem_image(map);
}

uint64_t mem_chmap(const chmap *map)
{
    return mem_image_fields(map, kChmapFields);
}

uint64_t serialize_chmap(void *buffer, const chmap *map)
{
    const uint64_t used = serialize_image_fields(buffer, map, kChmapFields, kChmapFill);
    // Stamps the outer record only. Nested byte maps are written through serialize_byte_map, which
    // stamps each with its own address.
    static_cast<chmap *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return used;
}

uint64_t serialize_to_file_chmap(FILE *file, const chmap *map)
{
    // No buffer address exists here, so self_address is not set at this level as it is in
    // serialize_chmap.
    return serialize_to_file_image_fields(file, map, kChmapFields, kChmapFill);
}

chmap *offset_pointers_chmap_with_plmr(const chmap *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(chmap), 8))
        return nullptr;
    // iso_count sizes the pointer array, so it is bounded before relocation uses it; a count equal
    // to the maximum is accepted. Nothing has been allocated yet, so there is nothing to free.
    if (image->iso_count > CHMAP_MAX_ISO_PARTS) {
        image_corrupt(extent);
        return nullptr;
    }
    auto *map = static_cast<chmap *>(image_copy_alloc(region, 1, sizeof(chmap)));
    if (map == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(map), image, sizeof(chmap));
    map->top.owner = -1;
    map->top.map_address = nullptr;
    map->top.map_length = 0;
    map->top.region = nullptr;
    // Replaces the value copied from the image. Both free_relocated_chmap just below and
    // free_mmap_chmap later rely on it to tell a heap header from one in a region.
    map->heap_header = region == nullptr ? 1 : 0;
    // A failure may come after some nested headers were made, so the cleanup has to release those
    // as well as the record, unlike for a byte map.
    if (!relocate_image_fields(extent, image, map, region, kChmapFields)) {
        free_relocated_chmap(map);
        return nullptr;
    }
    // Keeps count and pointer in step: an image that claims 5 parts but has no array becomes a map
    // with 0 parts, so loops over iso_count never index a null pointer.
    if (map->iso == nullptr)
        map->iso_count = 0;
    return map;
}

chmap *offset_pointers_chmap(const chmap *image, const image_extent *extent)
{
    // Without a region every header is on the heap, and free_relocated_chmap is the matching
    // release.
    return offset_pointers_chmap_with_plmr(image, extent, nullptr);
}

void free_relocated_chmap(chmap *map)
{
    if (map == nullptr || !map->heap_header)
        return;   // a region's headers go with the region
    // The parts are reached through the record's pointers, so they go before the record.
    release_relocated_parts(map);
    qv_free(map);
}

chmap *deserialize_chmap(const void *image, uint64_t length, plmr *region)
{
    // A buffer shorter than the record is refused before any of its fields are read.
    if (image == nullptr || length < sizeof(chmap)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "character map");
        return nullptr;
    }
    const auto *record = static_cast<const chmap *>(image);
    const image_extent extent = image_extent_of(image, length, record->top.self_address, nullptr);
    return offset_pointers_chmap_with_plmr(record, &extent, region);
}

chmap *get_mmap_chmap(const char *path)
{
    // The result is to be given back through free_mmap_chmap, which drops the mapping along with
    // any heap headers.
    return static_cast<chmap *>(get_mmap_image(path, &kChmapImageType));
}

chmap *get_mmap_chmap_with_plmr(const char *path, plmr *region)
{
    return static_cast<chmap *>(get_mmap_image_with_plmr(path, region, &kChmapImageType));
}

void free_mmap_chmap(chmap *map)
{
    if (map == nullptr)
        return;
    if (map->top.map_address == nullptr) {
        // Not a mapping (a segment's header, or a map in memory): nothing here is ours to free.
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;
    }
    // Saved once because it is needed on both sides of free_mmap_image: the nested headers go
    // before the mapping, the record itself after it.
    const bool heap = map->heap_header != 0;
    if (heap)
        release_relocated_parts(map);
    free_mmap_image(map);
    if (heap)
        qv_free(map);
}

int create_mmapfile_chmap(const chmap *map, const char *path, uint64_t *size)
{
    return create_mmapfile_image(map, path, size, &kChmapImageType);
}

int create_mmapfile_direct_chmap(const chmap *map, const char *path)
{
    return create_mmapfile_direct_image(map, path, &kChmapImageType);
}

int write_mmapfile_chmap(const chmap *map, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(map, file, size, &kChmapImageType);
}

void *share_mem_chmap(const chmap *map, int key, uint64_t *size)
{
    return share_mem_image(map, key, size, &kChmapImageType);
}

chmap *get_shmem_chmap(int key, uint64_t size)
{
    return static_cast<chmap *>(get_shmem_image(key, size, "shared character map", &kChmapImageType));
}

void free_shmem_chmap(chmap *map)
{
    // Maps from get_shmem_chmap end here and not in free_mmap_chmap, which raises an error for a
    // header without a map_address.
    free_shmem_image(map);
}
