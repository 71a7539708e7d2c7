// mrph_dic_image: memory images of a compiled dictionary: sizes, copies, the direct writer
// and headers rebuilt over an image.
#include "qvmrph/mrph_dic/mrph_dic_image.h"

#include <cstddef>
#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvzp/bit_vector.h"
#include "zade/alph_o.h"

namespace {

constexpr image_nested_ops kBitsOps = nested_image_ops<bit_vector, mem_bit_vector, serialize_bit_vector,
                                                       serialize_to_file_bit_vector,
                                                       offset_pointers_bit_vector_with_plmr>;

// The bytes of an array of Width-byte values whose count the field holds.
template <uint32_t mrph_dic::*Count, uint64_t Width = 4> uint64_t bytes_of(const mrph_dic *md)
{
    return Width * uint64_t{md->*Count};
}

const image_field<mrph_dic> kFields[] = {
    image_nested<mrph_dic>(offsetof(mrph_dic, alph), alph_o_nested_image_ops),
    image_nested<mrph_dic>(offsetof(mrph_dic, int_alph), alph_o_nested_image_ops),
    image_array<mrph_dic>(offsetof(mrph_dic, code_states), bytes_of<&mrph_dic::n_codes>),
    image_array<mrph_dic>(offsetof(mrph_dic, trans), bytes_of<&mrph_dic::n_trans>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_trans_start), bytes_of<&mrph_dic::n_codes>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_state_start), bytes_of<&mrph_dic::n_codes>),
    image_array<mrph_dic>(offsetof(mrph_dic, state_values), bytes_of<&mrph_dic::n_state_values>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_weight_start), bytes_of<&mrph_dic::n_codes>),
    image_nested<mrph_dic>(offsetof(mrph_dic, weighted), kBitsOps),
    image_array<mrph_dic>(offsetof(mrph_dic, weights), bytes_of<&mrph_dic::n_weights>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_n_can), bytes_of<&mrph_dic::n_codes, 1>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_can_start), bytes_of<&mrph_dic::n_codes>),
    image_array<mrph_dic>(offsetof(mrph_dic, can_offsets), bytes_of<&mrph_dic::n_can>),
    image_array<mrph_dic>(offsetof(mrph_dic, can_pool), bytes_of<&mrph_dic::can_pool_len, 1>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_can_pos_start), bytes_of<&mrph_dic::n_codes>),
    image_array<mrph_dic>(offsetof(mrph_dic, can_pos_start), bytes_of<&mrph_dic::n_can>),
    image_array<mrph_dic>(offsetof(mrph_dic, can_pos), bytes_of<&mrph_dic::n_can_pos>),
    image_array<mrph_dic>(offsetof(mrph_dic, code_word_pos_start), bytes_of<&mrph_dic::n_codes>),
    image_array<mrph_dic>(offsetof(mrph_dic, word_pos), bytes_of<&mrph_dic::n_word_pos>),
};

// The scalar fields of the image record; the pointer slots get their places afterwards.
void fill_record(mrph_dic *record, const mrph_dic *md)
{
    record->count = md->count;
    record->owner = md->owner;
    record->default_code = md->default_code;
    record->pn_code = md->pn_code;
    record->word_separator = md->word_separator;
    record->n_codes = md->n_codes;
    record->n_state_values = md->n_state_values;
    record->n_trans = md->n_trans;
    record->has_weights = md->has_weights;
    record->n_weights = md->n_weights;
    record->n_can = md->n_can;
    record->can_pool_len = md->can_pool_len;
    record->n_can_pos = md->n_can_pos;
    record->n_word_pos = md->n_word_pos;
}

// Both alphabets have an image of their own (the kind's error is raised otherwise).
bool alphabets_have_images(const mrph_dic *md)
{
    return (md->alph == nullptr || mem_alph_o(md->alph) != 0) &&
           (md->int_alph == nullptr || mem_alph_o(md->int_alph) != 0);
}

// What relocation made for a header: alphabet shells and the bit-vector record. From a
// region they are the region's.
void release_relocated_parts(mrph_dic *md, plmr *region)
{
    if (md->alph != nullptr)
        rm_alph_o(md->alph, 0);
    if (md->int_alph != nullptr)
        rm_alph_o(md->int_alph, 0);
    if (region == nullptr)
        free_without_array_bit_vector(md->weighted);
    md->alph = md->int_alph = nullptr;
    md->weighted = nullptr;
}

mrph_dic *relocate_nested(const void *image, const image_extent *extent, plmr *region)
{
    return offset_pointers_mrph_dic_with_plmr(static_cast<const mrph_dic *>(image), extent, region);
}

}  // namespace

const image_nested_ops mrph_dic_nested_image_ops =
    nested_image_ops<mrph_dic, mem_mrph_dic, serialize_mrph_dic, serialize_to_file_mrph_dic, relocate_nested>;

uint64_t mem_mrph_dic(const mrph_dic *md)
{
    if (QV_FAILED(md != nullptr) || !alphabets_have_images(md))
        return 0;
    return mem_image_fields(md, kFields);
}

uint64_t serialize_mrph_dic(void *block, const mrph_dic *md)
{
    if (QV_FAILED(block != nullptr) || QV_FAILED(md != nullptr) || !alphabets_have_images(md))
        return 0;
    return serialize_image_fields(block, md, kFields, {fill_record});
}

uint64_t serialize_to_file_mrph_dic(FILE *file, const mrph_dic *md)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(md != nullptr))
        return 0;
    // Alphabets have no file-image writer: refused here, before the record is laid and
    // without calling that writer, so the stream never holds a byte of a failed image.
    if (md->alph != nullptr || md->int_alph != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "NOT IMPLEMENTED");
        return 0;
    }
    return serialize_to_file_image_fields(file, md, kFields, {fill_record});
}

int create_mmapfile_direct_mrph_dic(const mrph_dic *md, const char *path)
{
    if (QV_FAILED(md != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "w+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path);
        return 0;
    }
    bool ok = serialize_to_file_mrph_dic(file, md) != 0;
    if (fclose(file) != 0)
        ok = false;
    if (!ok)
        remove(path);   // a partial image must never be mapped later
    return ok ? 1 : 0;
}

mrph_dic *offset_pointers_mrph_dic_with_plmr(const mrph_dic *image, const image_extent *extent, plmr *region)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    mrph_dic head;
    // Look-ups in the header walk its indexes unchecked: a damaged image is refused here.
    const bool placed = relocate_image_record(extent, image, &head, region, kFields) != 0;
    if (!placed || !check_indexes_mrph_dic(&head)) {
        if (placed)
            image_corrupt(extent);
        release_relocated_parts(&head, region);
        return nullptr;
    }
    auto *md = static_cast<mrph_dic *>(image_copy_alloc(region, 1, sizeof(mrph_dic)));
    if (md == nullptr) {
        release_relocated_parts(&head, region);
        return nullptr;
    }
    std::memcpy(static_cast<void *>(md), &head, sizeof(mrph_dic));
    md->owner = -1;
    return md;
}

mrph_dic *offset_pointers_mrph_dic(const mrph_dic *image, const image_extent *extent)
{
    return offset_pointers_mrph_dic_with_plmr(image, extent, nullptr);
}

void rm_offset_mrph_dic(mrph_dic *md, plmr *region)
{
    if (md == nullptr)
        return;
    release_relocated_parts(md, region);
    if (region == nullptr)
        qv_free(md);
}
