// Thread speller images: the 80-byte record, then its speller, white-space speller,
// accepted words, predefined corrections and thesaurus misuse check, each at a multiple of
// 8. The accepted words and the corrections are not in the stored form but are in the
// image, so a mapped thread speller corrects as the loaded one did. A rebuilt record keeps
// no engine: every user brings one (init_thread_speller_engine).
#include "zedaziz/speller/speller_thread_image.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_image.h"
#include "zedaziz/speller/speller_rebuilt.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

#define IMAGE_RAISE(...)                                                                                            \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller_serialized", __LINE__, __func__, __VA_ARGS__)

static_assert(offsetof(thread_speller, image_base) == offsetof(mmap_top_words, self_address) &&
              offsetof(thread_speller, image_map) == offsetof(mmap_top_words, map_address) &&
              offsetof(thread_speller, image_length) == offsetof(mmap_top_words, map_length) &&
              offsetof(thread_speller, image_pool) == offsetof(mmap_top_words, region));

namespace {

constexpr image_nested_ops kWhitespaceOps =
    nested_image_ops<cspeller, mem_cspeller, serialize_cspeller, serialize_to_file_cspeller,
                     offset_pointers_cspeller_with_plmr>;
constexpr image_nested_ops kThesaurusOps =
    nested_image_ops<thsrs_speller, mem_thsrs_speller, serialize_thsrs_speller, serialize_to_file_thsrs_speller,
                     offset_pointers_thsrs_speller_with_plmr>;

// In image order.
const image_field<thread_speller> kFields[] = {
    image_nested<thread_speller>(offsetof(thread_speller, sp), speller_nested_image_ops),
    image_nested<thread_speller>(offsetof(thread_speller, whitespace), kWhitespaceOps),
    image_nested<thread_speller>(offsetof(thread_speller, accepted), hash_string_nested_image_ops),
    image_nested<thread_speller>(offsetof(thread_speller, phrases), classifier_nested_image_ops),
    image_nested<thread_speller>(offsetof(thread_speller, thesaurus), kThesaurusOps),
};

// The top words stay zero: a buffer image gets its own address after the walk, a file none.
void fill_record(thread_speller *record, const thread_speller *ts)
{
    record->count = ts->count;
    record->owner = ts->owner;
}

// What relocation made for the parts (the image's bytes and the region's blocks stay); a
// part set after the rebuild (a configuration's accepted words) is released as its own.
void release_rebuilt_parts(thread_speller *ts, plmr *region)
{
    if (ts->sp != nullptr && ts->sp->owner == -1)
        rm_offset_speller(ts->sp);
    else if (ts->sp != nullptr)
        rm_speller(ts->sp, ts->sp->owner);
    if (ts->whitespace != nullptr && ts->whitespace->owner == -1)
        rm_offset_cspeller(ts->whitespace, region);
    else if (ts->whitespace != nullptr)
        rm_cspeller(ts->whitespace, ts->whitespace->owner);
    // A rebuilt set is this record's alone, whatever use count the image gave it.
    if (ts->accepted != nullptr && ts->accepted->owner == HASH_STRING_MAPPED_OWNER)
        free_hash_string(ts->accepted);
    else if (ts->accepted != nullptr)
        rm_hash_string(ts->accepted, ts->accepted->owner);
    // These two tell a rebuilt record, and a region copy from a heap one, themselves.
    if (ts->phrases != nullptr)
        rm_classifier(ts->phrases, ts->phrases->top.owner);
    if (ts->thesaurus != nullptr)
        rm_thsrs_speller(ts->thesaurus, ts->thesaurus->owner);
    ts->sp = nullptr;
    ts->whitespace = nullptr;
    ts->accepted = nullptr;
    ts->phrases = nullptr;
    ts->thesaurus = nullptr;
}

// Inside another image the record is no top: its self-address word stays zero, as in a file.
uint64_t serialize_nested(void *buffer, const thread_speller *ts)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(ts != nullptr) || !parts_have_images(ts, kFields))
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, ts, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

constexpr mmap_image_type kImageType =
    make_mmap_image_type<thread_speller, mem_thread_speller, serialize_thread_speller,
                         serialize_to_file_thread_speller, offset_pointers_thread_speller_with_plmr>();

}  // namespace

const image_nested_ops thread_speller_nested_image_ops =
    nested_image_ops<thread_speller, mem_thread_speller, serialize_nested, serialize_to_file_thread_speller,
                     offset_pointers_thread_speller_with_plmr>;

uint64_t mem_thread_speller(const thread_speller *ts)
{
    if (QV_FAILED(ts != nullptr) || !parts_have_images(ts, kFields))
        return 0;
    return mem_image_fields(ts, kFields);
}

uint64_t serialize_thread_speller(void *buffer, const thread_speller *ts)
{
    const uint64_t bytes = serialize_nested(buffer, ts);
    if (bytes == 0)
        return 0;
    // The address the image was built at: a loader relocates from it.
    static_cast<thread_speller *>(buffer)->image_base = buffer;
    return bytes;
}

uint64_t serialize_to_file_thread_speller(FILE *file, const thread_speller *ts)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(ts != nullptr) || !parts_have_images(ts, kFields))
        return 0;
    return serialize_to_file_image_fields(file, ts, kFields, {fill_record});
}

thread_speller *offset_pointers_thread_speller_with_plmr(const thread_speller *image, const image_extent *extent,
                                                         plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    thread_speller head{};
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    thread_speller *ts = alloc_rebuilt<thread_speller>(region);
    if (ts == nullptr) {
        release_rebuilt_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(ts), &head, sizeof(thread_speller));
    ts->count = 0;
    ts->owner = -1;
    ts->image_map = nullptr;
    ts->image_length = 0;
    ts->image_pool = nullptr;
    return ts;
}

thread_speller *offset_pointers_thread_speller(const thread_speller *image, const image_extent *extent)
{
    return offset_pointers_thread_speller_with_plmr(image, extent, nullptr);
}

void rm_offset_thread_speller(thread_speller *ts)
{
    if (ts == nullptr)
        return;
    release_rebuilt_parts(ts, region_of_rebuilt(ts));
    free_rebuilt(ts);
}

// ---------------------------------------------------------------- top-level image

int create_mmapfile_thread_speller(const thread_speller *ts, const char *path, uint64_t *size)
{
    return create_mmapfile_image(ts, path, size, &kImageType);
}

int write_mmapfile_thread_speller(const thread_speller *ts, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(ts, file, size, &kImageType);
}

int create_mmapfile_direct_thread_speller(const thread_speller *ts, const char *path)
{
    return create_mmapfile_direct_image(ts, path, &kImageType);
}

thread_speller *get_mmap_thread_speller(const char *path)
{
    return static_cast<thread_speller *>(get_mmap_image(path, &kImageType));
}

thread_speller *get_mmap_thread_speller_with_plmr(const char *path, plmr *region)
{
    return static_cast<thread_speller *>(get_mmap_image_with_plmr(path, region, &kImageType));
}

thread_speller *deserialize_thread_speller(const void *image, uint64_t length, plmr *region)
{
    return deserialize_rebuilt_top<thread_speller>(image, length, region, offset_pointers_thread_speller_with_plmr);
}

void free_mmap_thread_speller(thread_speller *ts)
{
    if (ts == nullptr)
        return;
    if (ts->image_map == nullptr) {
        // Not from a mapping: nothing of it is touched (a segment's region is its own).
        IMAGE_RAISE("Not a valid mmap()'ed object\n");
        return;
    }
    release_rebuilt_top(ts, rm_offset_thread_speller, free_mmap_image);
}

void *share_mem_thread_speller(const thread_speller *ts, int key, uint64_t *size)
{
    return share_mem_image(ts, key, size, &kImageType);
}

thread_speller *get_shmem_thread_speller(int key, uint64_t size)
{
    return static_cast<thread_speller *>(get_shmem_image(key, size, "thread speller", &kImageType));
}

void free_shmem_thread_speller(thread_speller *ts)
{
    if (ts == nullptr)
        return;
    release_rebuilt_top(ts, rm_offset_thread_speller, free_shmem_image);
}
