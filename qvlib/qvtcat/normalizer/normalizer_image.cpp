// normalizer_image: sizes, copies, the direct writer and records rebuilt over an image.
#include "qvtcat/normalizer/normalizer_image.h"

#include <cstddef>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/wcat/wcat_image.h"
#include "qvtkzo/tokenizer_o.h"

static_assert(sizeof(normalizer) == 40);
static_assert(offsetof(normalizer, match_fso) == 8 && offsetof(normalizer, normalize_fso) == 16);
static_assert(offsetof(normalizer, tokenizer) == 24 && offsetof(normalizer, reserved) == 32);

namespace {

// In image order.
const image_field<normalizer> kFields[] = {
    image_nested<normalizer>(offsetof(normalizer, match_fso), fso_nested_image_ops),
    image_nested<normalizer>(offsetof(normalizer, normalize_fso), fso_nested_image_ops),
    image_nested<normalizer>(offsetof(normalizer, tokenizer), tokenizer_o_image_ops()),
};

void fill_record(normalizer *record, const normalizer *n)
{
    record->ref_count = n->ref_count;
    record->owner = n->owner;
    record->reserved = n->reserved;
    record->mark_years = n->mark_years;
}

// Every part has an image of its own (its error is raised otherwise): a part laid as zero
// bytes would leave a place naming the next part.
bool parts_have_images(const normalizer *n)
{
    for (const image_field<normalizer> &field : kFields) {
        const void *part = image_field_value(n, field);
        if (part == nullptr || field.ops->mem(part) == 0)
            return false;
    }
    return true;
}

// What relocation made for a record; the image's own bytes and the pool stay.
void release_relocated_parts(normalizer *n, plmr *pool)
{
    release_relocated_fso(n->match_fso, pool);
    release_relocated_fso(n->normalize_fso, pool);
    if (n->tokenizer != nullptr && n->tokenizer->slots.rm_client_shmem != nullptr)
        n->tokenizer->slots.rm_client_shmem(n->tokenizer);
    n->match_fso = nullptr;
    n->normalize_fso = nullptr;
    n->tokenizer = nullptr;
}

}  // namespace

uint64_t mem_normalizer(const normalizer *n)
{
    if (QV_FAILED(n != nullptr) || !parts_have_images(n))
        return 0;
    return mem_image_fields(n, kFields);
}

uint64_t serialize_normalizer(void *destination, const normalizer *n)
{
    if (QV_FAILED(destination != nullptr) || QV_FAILED(n != nullptr) || !parts_have_images(n))
        return 0;
    image_sink sink(destination);
    const uint64_t bytes = emit_image_fields(sink, n, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_normalizer(FILE *file, const normalizer *n)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(n != nullptr) || !parts_have_images(n))
        return 0;
    return serialize_to_file_image_fields(file, n, kFields, {fill_record});
}

normalizer *offset_pointers_normalizer_with_plmr(const normalizer *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    normalizer head;
    if (!relocate_image_record(extent, image, &head, pool, kFields)) {
        release_relocated_parts(&head, pool);
        return nullptr;
    }
    // Matching needs all three parts: an image without one is no normaliser.
    if (head.match_fso == nullptr || head.normalize_fso == nullptr || head.tokenizer == nullptr) {
        release_relocated_parts(&head, pool);
        image_corrupt(extent);
        return nullptr;
    }
    auto *n = static_cast<normalizer *>(image_copy_alloc(pool, 1, sizeof(normalizer)));
    if (n == nullptr) {
        release_relocated_parts(&head, pool);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(n), &head, sizeof(normalizer));
    // Owner -1: the parts sit in the image; rm_normalizer with owner 0 leaves them alone.
    n->owner = -1;
    return n;
}

normalizer *offset_pointers_normalizer(const normalizer *image, const image_extent *extent)
{
    return offset_pointers_normalizer_with_plmr(image, extent, nullptr);
}

void rm_offset_normalizer(normalizer *n, plmr *pool)
{
    if (n == nullptr)
        return;
    release_relocated_parts(n, pool);
    if (pool == nullptr)
        qv_free(n);
}

const image_nested_ops normalizer_nested_image_ops =
    nested_image_ops<normalizer, mem_normalizer, serialize_normalizer, serialize_to_file_normalizer,
                     offset_pointers_normalizer_with_plmr>;
