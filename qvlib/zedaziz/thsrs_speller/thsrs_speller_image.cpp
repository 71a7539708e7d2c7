// thsrs_speller memory image: the 32-byte record, then the images of its thesaurus, context
// list and user context list. It lives inside a thread speller's image, which maps, moves
// and frees it; here are only its four operations.
#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvthsrs/thesaurus.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

namespace {

constexpr image_nested_ops kThesaurusOps =
    nested_image_ops<thesaurus, mem_thesaurus, serialize_thesaurus, serialize_to_file_thesaurus,
                     offset_pointers_thesaurus_with_plmr>;
constexpr image_nested_ops kClassifierOps =
    nested_image_ops<classifier, mem_classifier, serialize_classifier, serialize_to_file_classifier,
                     offset_pointers_classifier_with_plmr>;

// In image order.
const image_field<thsrs_speller> kImageFields[] = {
    image_nested<thsrs_speller>(offsetof(thsrs_speller, th), kThesaurusOps),
    image_nested<thsrs_speller>(offsetof(thsrs_speller, context), kClassifierOps),
    image_nested<thsrs_speller>(offsetof(thsrs_speller, user_context), kClassifierOps),
};

void fill_image_record(thsrs_speller *record, const thsrs_speller *ts)
{
    record->count = ts->count;
    record->owner = ts->owner;
}

// What a failed relocation made, freed part by part; the record itself is the caller's.
void free_relocated_parts(thsrs_speller *ts)
{
    rm_thesaurus(ts->th);
    rm_classifier(ts->context, THSRS_SPELLER_MAPPED_OWNER);
    rm_classifier(ts->user_context, THSRS_SPELLER_MAPPED_OWNER);
}

}  // namespace

uint64_t mem_thsrs_speller(const thsrs_speller *ts)
{
    return ts != nullptr ? mem_image_fields(ts, kImageFields) : 0;
}

uint64_t serialize_thsrs_speller(void *buffer, const thsrs_speller *ts)
{
    if (ts == nullptr || buffer == nullptr)
        return 0;
    // A part that refuses its image (it raised why) makes the whole one unusable.
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, ts, kImageFields, {fill_image_record});
    return sink.ok() ? bytes : 0;
}

uint64_t serialize_to_file_thsrs_speller(FILE *file, const thsrs_speller *ts)
{
    if (ts == nullptr || file == nullptr)
        return 0;
    return serialize_to_file_image_fields(file, ts, kImageFields, {fill_image_record});
}

thsrs_speller *offset_pointers_thsrs_speller_with_plmr(const thsrs_speller *image, const image_extent *extent,
                                                       plmr *region)
{
    if (image == nullptr || extent == nullptr || !image_holds(extent, image, sizeof(thsrs_speller), 8))
        return nullptr;
    // Without parts nothing would tell the release that the record sits in a region.
    const bool has_parts = image->th != nullptr || image->context != nullptr || image->user_context != nullptr;
    plmr *record_region = has_parts ? region : nullptr;
    auto *ts = static_cast<thsrs_speller *>(image_copy_alloc(record_region, 1, sizeof(thsrs_speller)));
    if (ts == nullptr)
        return nullptr;
    const int ok = relocate_image_record(extent, image, ts, region, kImageFields);
    ts->owner = THSRS_SPELLER_MAPPED_OWNER;
    ts->count = 0;
    if (!ok) {
        free_relocated_parts(ts);
        if (record_region == nullptr)
            qv_free(ts);
        return nullptr;
    }
    return ts;
}

thsrs_speller *offset_pointers_thsrs_speller(const thsrs_speller *image, const image_extent *extent)
{
    return offset_pointers_thsrs_speller_with_plmr(image, extent, nullptr);
}
