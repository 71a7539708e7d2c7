// wdic_image: memory images of a word dictionary: sizes, copies, the direct writer and
// headers rebuilt over an image.
#include "qvmrph/wdic/wdic_image.h"

#include <cstddef>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_image.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// These wrappers fit the tokenizer's image functions to the signatures the operation tables below
// are built from. Three of them cast away const because the functions they call take a plain
// pointer.
uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_tokenizer(void *block, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(block, const_cast<tokenizer_o *>(tk));
}
uint64_t serialize_to_file_tokenizer(FILE *file, const tokenizer_o *tk)
{
    return serialize_to_file_tokenizer_o(file, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, region);
}

// The four functions go in as size, copy, file write and relocation, an order the other two tables
// share.
constexpr image_nested_ops kTokenizerOps = nested_image_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer,
                                                            serialize_to_file_tokenizer, relocate_tokenizer>;
constexpr image_nested_ops kCodeOps = nested_image_ops<morpho_dic, mem_morpho_dic, serialize_morpho_dic,
                                                       serialize_to_file_morpho_dic,
                                                       offset_pointers_morpho_dic_with_plmr>;
constexpr image_nested_ops kMdicOps =
    nested_image_ops<mdic, mem_mdic, serialize_mdic, serialize_to_file_mdic, offset_pointers_mdic_with_plmr>;

// In image order.
const image_field<wdic> kFields[] = {
    image_nested<wdic>(offsetof(wdic, mrph_dic), mrph_dic_nested_image_ops),
    image_nested<wdic>(offsetof(wdic, words), fso_nested_image_ops),
    image_nested<wdic>(offsetof(wdic, tokenizer), kTokenizerOps),
    image_nested<wdic>(offsetof(wdic, morpho_dic), kCodeOps),
    image_nested<wdic>(offsetof(wdic, mdic), kMdicOps),
};

// Sets only the two plain words; the five pointer fields belong to kFields. The owner goes into
// the image as it stands, and relocation replaces it.
void fill_record(wdic *record, const wdic *w)
{
    record->count = w->count;
    record->owner = w->owner;
}

// Every set part has an image of its own (its error is raised otherwise): a part laid as
// zero bytes would leave a place naming the next part.
bool parts_have_images(const wdic *w)
{
    // A null part is skipped, so it is no failure; only a set part whose size comes back as 0
    // stops the image.
    for (const image_field<wdic> &field : kFields)
        if (const void *part = image_field_value(w, field); part != nullptr && field.ops->mem(part) == 0)
            return false;
    return true;
}

// What relocation made for a header; the image's own bytes and the region stay.
void release_relocated_parts(wdic *w, plmr *region)
{
    if (w->mrph_dic != nullptr)
        rm_offset_mrph_dic(w->mrph_dic, region);
    release_relocated_fso(w->words, region);
    // The tokenizer is released through its own slot, and is left alone when it has none.
    if (w->tokenizer != nullptr && w->tokenizer->slots.rm_client_shmem != nullptr)
        w->tokenizer->slots.rm_client_shmem(w->tokenizer);
    // With a region the relocated code table lies in the region and stays there; only a heap copy
    // is freed.
    if (w->morpho_dic != nullptr && region == nullptr)
        qv_free(w->morpho_dic);
    if (w->mdic != nullptr)
        rm_offset_mdic(w->mdic, region);
    // The fields are cleared because a header made in a region outlives this call: a second
    // release then finds no parts.
    w->mrph_dic = nullptr;
    w->words = nullptr;
    w->tokenizer = nullptr;
    w->morpho_dic = nullptr;
    w->mdic = nullptr;
}

}  // namespace

uint64_t mem_wdic(const wdic *w)
{
    if (QV_FAILED(w != nullptr) || !parts_have_images(w))
        return 0;
    // Parts start at multiples of 8 after the 48-byte record: a first part of 100 bytes would end
    // at 148, so the next starts at 152.
    return mem_image_fields(w, kFields);
}

// The parts are checked before the sink touches the block, so a part without an image leaves the
// block as it was.
uint64_t serialize_wdic(void *block, const wdic *w)
{
    if (QV_FAILED(block != nullptr) || QV_FAILED(w != nullptr) || !parts_have_images(w))
        return 0;
    image_sink sink(block);
    const uint64_t bytes = emit_image_fields(sink, w, kFields, {fill_record});
    // The byte count alone does not prove success: a failed sink turns it into 0.
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_wdic(FILE *file, const wdic *w)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(w != nullptr) || !parts_have_images(w))
        return 0;
    // A part whose file writer refuses (an alphabet's) fails the whole image.
    return serialize_to_file_image_fields(file, w, kFields, {fill_record});
}

int create_mmapfile_direct_wdic(const wdic *w, const char *path)
{
    if (QV_FAILED(w != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    // This mode empties a file already at path, so an earlier image there is lost even when the
    // writing fails later.
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path);
        return 0;
    }
    bool ok = serialize_to_file_wdic(file, w) != 0;
    // Closing flushes buffered bytes, so a write error may show only here; the file is closed
    // before any removal.
    if (fclose(file) != 0)
        ok = false;
    if (!ok)
        remove(path);   // a partial image must never be mapped later
    return ok ? 1 : 0;
}

wdic *offset_pointers_wdic_with_plmr(const wdic *image, const image_extent *extent, plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    // The header is built on the stack first; memory for the lasting one is asked for only after
    // the parts are relocated.
    wdic head;
    if (!relocate_image_record(extent, image, &head, region, kFields)) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    auto *w = static_cast<wdic *>(image_copy_alloc(region, 1, sizeof(wdic)));
    if (w == nullptr) {
        // No header holds the relocated parts yet, so they must be released here or their heap
        // memory leaks.
        release_relocated_parts(&head, region);
        return nullptr;
    }
    // The part pointers pass to the new header, so head must not be released after this.
    std::memcpy(static_cast<void *>(w), &head, sizeof(wdic));
    // Code that counts uses only at owner 0, such as init_get_fso_engine_dev_tfw, then leaves this
    // header's count alone.
    w->owner = -1;
    return w;
}

wdic *offset_pointers_wdic(const wdic *image, const image_extent *extent)
{
    return offset_pointers_wdic_with_plmr(image, extent, nullptr);
}

// The region must be the one the header was made with: passing null for a header made in a region
// would hand region memory to qv_free.
void rm_offset_wdic(wdic *w, plmr *region)
{
    if (w == nullptr)
        return;
    release_relocated_parts(w, region);
    if (region == nullptr)
        qv_free(w);
}
