// Multi-language speller images: the 120-byte record, then the language identifier, the
// language ids, the primary and the secondary thread spellers (pointer arrays, then each),
// the reverse map, the tokenizer and the keys. A rebuilt record has exactly its positions
// as room, and is never grown: its arrays lie in the image or the region.
#include "zedaziz/speller/speller_multi_image.h"

#include <cstring>

#include "qvltk/language_id/language_id.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_rebuilt.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"

#define IMAGE_RAISE(...)                                                                                            \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller_serialized", __LINE__, __func__, __VA_ARGS__)

static_assert(offsetof(multi_speller, image_base) == offsetof(mmap_top_words, self_address) &&
              offsetof(multi_speller, image_map) == offsetof(mmap_top_words, map_address) &&
              offsetof(multi_speller, image_length) == offsetof(mmap_top_words, map_length) &&
              offsetof(multi_speller, image_pool) == offsetof(mmap_top_words, region));

namespace {

constexpr image_nested_ops kLanguageIdOps =
    nested_image_ops<language_id, mem_language_id, serialize_language_id, serialize_to_file_language_id,
                     offset_pointers_language_id_with_plmr>;

uint64_t id_bytes(const multi_speller *ms)
{
    return 4 * static_cast<uint64_t>(ms->nb_positions);
}
uint64_t map_bytes(const multi_speller *ms)
{
    return 4 * static_cast<uint64_t>(ms->map_size);
}
uint64_t positions(const multi_speller *ms)
{
    return ms->nb_positions;
}

// In image order.
const image_field<multi_speller> kFields[] = {
    image_nested<multi_speller>(offsetof(multi_speller, lid), kLanguageIdOps),
    image_array<multi_speller>(offsetof(multi_speller, lang_ids), id_bytes),
    image_nested_array<multi_speller>(offsetof(multi_speller, primary), positions, thread_speller_nested_image_ops),
    image_nested_array<multi_speller>(offsetof(multi_speller, secondary), positions, thread_speller_nested_image_ops),
    image_array<multi_speller>(offsetof(multi_speller, reverse_map), map_bytes),
    image_nested<multi_speller>(offsetof(multi_speller, tokenizer), tokenizer_o_nested_image_ops),
    image_nested<multi_speller>(offsetof(multi_speller, keys), hash_string_nested_image_ops),
};

// The top words stay zero: a buffer image gets its own address after the walk, a file none.
// Room is what the image holds, the positions.
void fill_record(multi_speller *record, const multi_speller *ms)
{
    record->count = ms->count;
    record->owner = ms->owner;
    record->nb_positions = ms->nb_positions;
    record->room = ms->nb_positions;
    record->map_size = ms->map_size;
    record->keyed = ms->keyed;
}

// Every array the positions or the map claim is there.
bool arrays_present(const multi_speller *ms)
{
    if (ms->nb_positions > 0 && (ms->lang_ids == nullptr || ms->primary == nullptr || ms->secondary == nullptr))
        return false;
    return ms->map_size == 0 || ms->reverse_map != nullptr;
}

// The arrays are there and every present part has an image.
bool imageable(const multi_speller *ms)
{
    return arrays_present(ms) && parts_have_images(ms, kFields);
}

// What relocation made for the parts; the image's bytes and the region's blocks stay.
void release_rebuilt_parts(multi_speller *ms, plmr *region)
{
    rm_offset_language_id(ms->lid, region);
    for (thread_speller **spellers : {ms->primary, ms->secondary}) {
        if (spellers == nullptr)
            continue;
        for (uint32_t i = 0; i < ms->nb_positions; i++)
            rm_offset_thread_speller(spellers[i]);
        if (region == nullptr)
            qv_free(spellers);
    }
    if (ms->tokenizer != nullptr && ms->tokenizer->slots.rm_client_shmem != nullptr)
        ms->tokenizer->slots.rm_client_shmem(ms->tokenizer);
    // A rebuilt table is this record's alone, whatever use count the image gave it.
    free_hash_string(ms->keys);
    ms->lid = nullptr;
    ms->primary = ms->secondary = nullptr;
    ms->tokenizer = nullptr;
    ms->keys = nullptr;
}

// Look-ups index the three position arrays without checks, and the map names positions.
bool sound(const multi_speller *ms)
{
    if (!arrays_present(ms))
        return false;
    for (uint32_t i = 0; i < ms->map_size; i++)
        if (ms->reverse_map[i] != 0 && ms->reverse_map[i] >= ms->nb_positions)
            return false;
    return true;
}

// Inside another image the record is no top: its self-address word stays zero, as in a file.
uint64_t serialize_nested(void *buffer, const multi_speller *ms)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(ms != nullptr) || !imageable(ms))
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, ms, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

constexpr mmap_image_type kImageType =
    make_mmap_image_type<multi_speller, mem_multi_speller, serialize_multi_speller, serialize_to_file_multi_speller,
                         offset_pointers_multi_speller_with_plmr>();

}  // namespace

const image_nested_ops multi_speller_nested_image_ops =
    nested_image_ops<multi_speller, mem_multi_speller, serialize_nested, serialize_to_file_multi_speller,
                     offset_pointers_multi_speller_with_plmr>;

uint64_t mem_multi_speller(const multi_speller *ms)
{
    if (QV_FAILED(ms != nullptr) || !imageable(ms))
        return 0;
    return mem_image_fields(ms, kFields);
}

uint64_t serialize_multi_speller(void *buffer, const multi_speller *ms)
{
    const uint64_t bytes = serialize_nested(buffer, ms);
    if (bytes == 0)
        return 0;
    // The address the image was built at: a loader relocates from it.
    static_cast<multi_speller *>(buffer)->image_base = buffer;
    return bytes;
}

uint64_t serialize_to_file_multi_speller(FILE *file, const multi_speller *ms)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(ms != nullptr) || !imageable(ms))
        return 0;
    return serialize_to_file_image_fields(file, ms, kFields, {fill_record});
}

multi_speller *offset_pointers_multi_speller_with_plmr(const multi_speller *image, const image_extent *extent,
                                                       plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    multi_speller head{};
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    if (!sound(&head)) {
        image_corrupt(extent);
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    multi_speller *ms = alloc_rebuilt<multi_speller>(region);
    if (ms == nullptr) {
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(ms), &head, sizeof(multi_speller));
    ms->count = 0;
    ms->owner = MULTI_SPELLER_MAPPED_OWNER;
    ms->room = ms->nb_positions;
    ms->image_map = nullptr;
    ms->image_length = 0;
    ms->image_pool = nullptr;
    return ms;
}

multi_speller *offset_pointers_multi_speller(const multi_speller *image, const image_extent *extent)
{
    return offset_pointers_multi_speller_with_plmr(image, extent, nullptr);
}

void rm_offset_multi_speller(multi_speller *ms)
{
    if (ms == nullptr)
        return;
    release_rebuilt_parts(ms, region_of_rebuilt(ms));
    free_rebuilt(ms);
}

// ---------------------------------------------------------------- top-level image

int create_mmapfile_multi_speller(const multi_speller *ms, const char *path, uint64_t *size)
{
    return create_mmapfile_image(ms, path, size, &kImageType);
}

int write_mmapfile_multi_speller(const multi_speller *ms, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(ms, file, size, &kImageType);
}

int create_mmapfile_direct_multi_speller(const multi_speller *ms, const char *path)
{
    return create_mmapfile_direct_image(ms, path, &kImageType);
}

multi_speller *get_mmap_multi_speller(const char *path)
{
    return static_cast<multi_speller *>(get_mmap_image(path, &kImageType));
}

multi_speller *get_mmap_multi_speller_with_plmr(const char *path, plmr *region)
{
    return static_cast<multi_speller *>(get_mmap_image_with_plmr(path, region, &kImageType));
}

multi_speller *deserialize_multi_speller(const void *image, uint64_t length, plmr *region)
{
    return deserialize_rebuilt_top<multi_speller>(image, length, region, offset_pointers_multi_speller_with_plmr);
}

void free_mmap_multi_speller(multi_speller *ms)
{
    if (ms == nullptr)
        return;
    if (ms->image_map == nullptr) {
        // Not from a mapping: nothing of it is touched (a segment's region is its own).
        IMAGE_RAISE("Not a valid mmap()'ed object\n");
        return;
    }
    release_rebuilt_top(ms, rm_offset_multi_speller, free_mmap_image);
}

void *share_mem_multi_speller(const multi_speller *ms, int key, uint64_t *size)
{
    return share_mem_image(ms, key, size, &kImageType);
}

multi_speller *get_shmem_multi_speller(int key, uint64_t size)
{
    return static_cast<multi_speller *>(get_shmem_image(key, size, "multi speller", &kImageType));
}

void free_shmem_multi_speller(multi_speller *ms)
{
    if (ms == nullptr)
        return;
    release_rebuilt_top(ms, rm_offset_multi_speller, free_shmem_image);
}
