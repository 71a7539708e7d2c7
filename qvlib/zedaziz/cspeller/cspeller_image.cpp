// cspeller images: the record and its four parts laid out in one block, and a speller
// rebuilt over such a block.
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zedaziz/cspeller/cspeller.h"

namespace {

constexpr image_nested_ops kListOps = nested_image_ops<at_dir_13, mem_at_dir_13, serialize_at_dir_13,
                                                       serialize_to_file_at_dir_13, offset_pointers_at_dir_13_with_plmr>;

// In image order.
const image_field<cspeller> kFields[] = {
    image_nested<cspeller>(offsetof(cspeller, words), kListOps),
    image_nested<cspeller>(offsetof(cspeller, insertion), fso_nested_image_ops),
    image_nested<cspeller>(offsetof(cspeller, extra), fso_nested_image_ops),
    image_nested<cspeller>(offsetof(cspeller, reversed), kListOps),
};

void fill_record(cspeller *record, const cspeller *c)
{
    record->count = c->count;
    record->owner = c->owner;
}

// Every present part has an image (its own error is raised otherwise): a part laid as zero
// bytes would leave a place naming the next part.
bool imageable(const cspeller *c)
{
    if (QV_FAILED(c->words != nullptr) || QV_FAILED(c->insertion != nullptr))
        return false;
    for (const image_field<cspeller> &field : kFields)
        if (const void *part = image_field_value(c, field); part != nullptr && field.ops->mem(part) == 0)
            return false;
    return true;
}

void release_relocated_fso(fso *f, plmr *region)
{
    if (f == nullptr)
        return;
    if (region == nullptr) {
        rm_fsobject(f);
        return;
    }
    // From a region the automaton keeps only its alphabet shells on the heap.
    rm_alph_o(f->alph0, f->owner);
    rm_alph_o(f->alph1, f->owner);
    f->alph0 = f->alph1 = nullptr;
}

void release_relocated_parts(cspeller *c, plmr *region)
{
    // A relocated list head frees only what relocation made (nothing when from a region).
    rm_at_dir_13(c->words, -1);
    rm_at_dir_13(c->reversed, -1);
    release_relocated_fso(c->insertion, region);
    release_relocated_fso(c->extra, region);
    c->words = c->reversed = nullptr;
    c->insertion = c->extra = nullptr;
}

}  // namespace

uint64_t mem_cspeller(const cspeller *c)
{
    if (QV_FAILED(c != nullptr) || !imageable(c))
        return 0;
    return mem_image_fields(c, kFields);
}

uint64_t serialize_cspeller(void *buffer, const cspeller *c)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(c != nullptr) || !imageable(c))
        return 0;
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, c, kFields, {fill_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_cspeller(FILE *file, const cspeller *c)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(c != nullptr) || !imageable(c))
        return 0;
    return serialize_to_file_image_fields(file, c, kFields, {fill_record});
}

cspeller *offset_pointers_cspeller_with_plmr(const cspeller *image, const image_extent *extent, plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    cspeller head;
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    // Correction needs both, the transducer walkable: an image without them is a damaged one.
    if (head.words == nullptr || !is_insertion_transducer_cspeller(head.insertion)) {
        image_corrupt(extent);
        release_relocated_parts(&head, region);
        return nullptr;
    }
    auto *c = static_cast<cspeller *>(image_copy_alloc(region, 1, sizeof(cspeller)));
    if (c == nullptr) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(c), &head, sizeof(cspeller));
    c->count = 0;
    c->owner = -1;
    return c;
}

cspeller *offset_pointers_cspeller(const cspeller *image, const image_extent *extent)
{
    return offset_pointers_cspeller_with_plmr(image, extent, nullptr);
}

void rm_offset_cspeller(cspeller *c, plmr *region)
{
    if (c == nullptr)
        return;
    release_relocated_parts(c, region);
    if (region == nullptr)
        qv_free(c);
}
