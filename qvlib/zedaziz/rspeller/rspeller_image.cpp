// Dictionary speller images: the 144-byte record, then its thread speller and its lists
// (variations, the two reserved slots, the frequency lists, compound corrections and the
// blacklist), each at a multiple of 8; and the 24-byte context, alone. A rebuilt record is
// followed by the region its parts came from, as the other spellers' records are.
#include "zedaziz/rspeller/rspeller_image.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/speller/speller_rebuilt.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"

#define RSPELLER_IMAGE_RAISE(...)                                                                                   \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/rspeller/rspeller_serialized", __LINE__, __func__,          \
                               __VA_ARGS__)

static_assert(offsetof(rspeller, image_base) == offsetof(mmap_top_words, self_address) &&
              offsetof(rspeller, image_map) == offsetof(mmap_top_words, map_address) &&
              offsetof(rspeller, image_length) == offsetof(mmap_top_words, map_length) &&
              offsetof(rspeller, image_pool) == offsetof(mmap_top_words, region));
static_assert(sizeof(rspeller_context) == 24, "a context's image is its 24 bytes");

namespace {

#define QV_RSPELLER_LIST(field) image_nested<rspeller>(offsetof(rspeller, field), classifier_nested_image_ops)
// In image order.
const image_field<rspeller> kFields[] = {
    image_nested<rspeller>(offsetof(rspeller, ts), thread_speller_nested_image_ops),
    QV_RSPELLER_LIST(variations),
    QV_RSPELLER_LIST(reserved_list1),
    QV_RSPELLER_LIST(simple_freq),
    QV_RSPELLER_LIST(user_simple_freq),
    QV_RSPELLER_LIST(compound_freq),
    QV_RSPELLER_LIST(user_compound_freq),
    QV_RSPELLER_LIST(reserved_list2),
    QV_RSPELLER_LIST(compound_predefined),
    QV_RSPELLER_LIST(blacklist),
};
#undef QV_RSPELLER_LIST

// The top words stay zero: a buffer image gets its own address after the walk, a file none.
void fill_record(rspeller *record, const rspeller *rs)
{
    record->count = rs->count;
    record->owner = rs->owner;
    record->encoding = rs->encoding;
    record->has_blacklist = rs->has_blacklist;
    record->restrict_whitespace = rs->restrict_whitespace;
}

// Every present part has an image (its own error is raised otherwise): a part laid as zero
// bytes would leave a place naming the next part. Spelling needs the thread speller.
bool imageable(const rspeller *rs)
{
    if (rs->ts == nullptr) {
        RSPELLER_IMAGE_RAISE("A dictionary speller without a thread speller has no image.\n");
        return false;
    }
    return parts_have_images(rs, kFields);
}

// What relocation made for the parts (the image's bytes and the region's blocks stay); a
// list a configuration line set after the rebuild is released as its own.
void release_rebuilt_parts(rspeller *rs)
{
    if (rs->ts != nullptr) {
        if (rs->ts->owner == -1)
            rm_offset_thread_speller(rs->ts);
        else
            rm_thread_speller(rs->ts, rs->ts->owner);
    }
    rs->ts = nullptr;
    for (const image_field<rspeller> &field : kFields) {
        if (field.at == offsetof(rspeller, ts))
            continue;
        auto *cl = static_cast<classifier *>(const_cast<void *>(image_field_value(rs, field)));
        if (cl != nullptr)
            rm_classifier(cl, cl->top.owner);
        set_image_field(rs, field, 0);
    }
}

// Inside another image the record is no top: its image-base word stays zero, as in a file.
uint64_t serialize_nested(void *buffer, const rspeller *rs)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(rs != nullptr) || !imageable(rs))
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, rs, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

constexpr mmap_image_type kImageType =
    make_mmap_image_type<rspeller, mem_rspeller, serialize_rspeller, serialize_to_file_rspeller,
                         offset_pointers_rspeller_with_plmr>();

}  // namespace

const image_nested_ops rspeller_nested_image_ops =
    nested_image_ops<rspeller, mem_rspeller, serialize_nested, serialize_to_file_rspeller,
                     offset_pointers_rspeller_with_plmr>;

uint64_t mem_rspeller(const rspeller *rs)
{
    if (QV_FAILED(rs != nullptr) || !imageable(rs))
        return 0;
    return mem_image_fields(rs, kFields);
}

uint64_t serialize_rspeller(void *buffer, const rspeller *rs)
{
    const uint64_t bytes = serialize_nested(buffer, rs);
    if (bytes == 0)
        return 0;
    // The address the image was built at: a loader relocates from it.
    static_cast<rspeller *>(buffer)->image_base = buffer;
    return bytes;
}

uint64_t serialize_to_file_rspeller(FILE *file, const rspeller *rs)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(rs != nullptr) || !imageable(rs))
        return 0;
    return serialize_to_file_image_fields(file, rs, kFields, {fill_record});
}

rspeller *offset_pointers_rspeller_with_plmr(const rspeller *image, const image_extent *extent, plmr *region)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    rspeller head{};
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_rebuilt_parts(&head);
        return nullptr;
    }
    // Every spelling run starts from the thread speller: an image without one is a damaged one.
    if (head.ts == nullptr) {
        image_corrupt(extent);
        release_rebuilt_parts(&head);
        return nullptr;
    }
    rspeller *rs = alloc_rebuilt<rspeller>(region);
    if (rs == nullptr) {
        release_rebuilt_parts(&head);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(rs), &head, sizeof(rspeller));
    rs->count = 0;
    rs->owner = RSPELLER_MAPPED_OWNER;
    rs->image_map = nullptr;
    rs->image_length = 0;
    rs->image_pool = nullptr;
    return rs;
}

rspeller *offset_pointers_rspeller(const rspeller *image, const image_extent *extent)
{
    return offset_pointers_rspeller_with_plmr(image, extent, nullptr);
}

void rm_offset_rspeller(rspeller *rs)
{
    if (rs == nullptr)
        return;
    release_rebuilt_parts(rs);
    free_rebuilt(rs);
}

// ---------------------------------------------------------------- top-level image

int create_mmapfile_rspeller(const rspeller *rs, const char *path, uint64_t *size)
{
    return create_mmapfile_image(rs, path, size, &kImageType);
}

int write_mmapfile_rspeller(const rspeller *rs, FILE *file, uint64_t *size)
{
    return write_mmapfile_image(rs, file, size, &kImageType);
}

int create_mmapfile_direct_rspeller(const rspeller *rs, const char *path)
{
    return create_mmapfile_direct_image(rs, path, &kImageType);
}

rspeller *get_mmap_rspeller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    return static_cast<rspeller *>(get_mmap_image(path, &kImageType));
}

rspeller *get_mmap_rspeller_with_plmr(const char *path, plmr *region)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    return static_cast<rspeller *>(get_mmap_image_with_plmr(path, region, &kImageType));
}

rspeller *deserialize_rspeller(const void *image, uint64_t length, plmr *region)
{
    return deserialize_rebuilt_top<rspeller>(image, length, region, offset_pointers_rspeller_with_plmr);
}

void free_mmap_rspeller(rspeller *rs)
{
    if (rs == nullptr)
        return;
    if (rs->image_map == nullptr) {
        // Not from a mapping: nothing of it is touched (a segment's region is its own).
        RSPELLER_IMAGE_RAISE("Not a valid mmap()'ed object\n");
        return;
    }
    release_rebuilt_top(rs, rm_offset_rspeller, free_mmap_image);
}

void *share_mem_rspeller(const rspeller *rs, int key, uint64_t *size)
{
    return share_mem_image(rs, key, size, &kImageType);
}

rspeller *get_shmem_rspeller(int key, uint64_t size)
{
    return static_cast<rspeller *>(get_shmem_image(key, size, "dictionary speller", &kImageType));
}

void free_shmem_rspeller(rspeller *rs)
{
    if (rs == nullptr)
        return;
    release_rebuilt_top(rs, rm_offset_rspeller, free_shmem_image);
}

// ---------------------------------------------------------------- context

uint64_t mem_rspeller_context(const rspeller_context *context)
{
    return QV_FAILED(context != nullptr) ? 0 : amem_size(sizeof(rspeller_context));
}

uint64_t serialize_rspeller_context(void *buffer, const rspeller_context *context)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(context != nullptr))
        return 0;
    std::memcpy(buffer, context, sizeof(rspeller_context));
    return sizeof(rspeller_context);
}

uint64_t serialize_to_file_rspeller_context(FILE *file, const rspeller_context *context)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(context != nullptr))
        return 0;
    return write_image_bytes(file, context, sizeof(rspeller_context)) != 0 ? amem_size(sizeof(rspeller_context)) : 0;
}

rspeller_context *offset_pointers_rspeller_context_with_plmr(const rspeller_context *image,
                                                             const image_extent *extent, plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr) ||
        !image_holds(extent, image, sizeof(rspeller_context), 4))
        return nullptr;
    rspeller_context *context = alloc_rebuilt<rspeller_context>(region);
    if (context == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(context), image, sizeof(rspeller_context));
    context->count = 0;
    context->owner = -1;
    return context;
}

rspeller_context *offset_pointers_rspeller_context(const rspeller_context *image, const image_extent *extent)
{
    return offset_pointers_rspeller_context_with_plmr(image, extent, nullptr);
}

void rm_offset_rspeller_context(rspeller_context *context)
{
    free_rebuilt(context);
}

const image_nested_ops rspeller_context_nested_image_ops =
    nested_image_ops<rspeller_context, mem_rspeller_context, serialize_rspeller_context,
                     serialize_to_file_rspeller_context, offset_pointers_rspeller_context_with_plmr>;
