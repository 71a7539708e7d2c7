// The Vietnamese segmenter's memory image: record, automaton, info strings and info table at
// aligned offsets; relocation checks every stored pointer and builds the table again.
#include "qvcjk/vietnamese/vietnamese_tkzo_image.h"

#include <cstddef>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvstd/d_strings.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr image_nested_ops kInfosOps = nested_image_ops<d_strings, mem_d_strings, serialize_d_strings,
                                                        serialize_to_file_d_strings, offset_pointers_d_strings_with_plmr>;
constexpr image_nested_ops kTableOps = nested_image_ops<hash_string, mem_hash_string, serialize_hash_string,
                                                        serialize_to_file_hash_string, offset_pointers_hash_string_with_plmr>;

const image_field<vietnamese_tkzo> kImageFields[] = {
    image_nested<vietnamese_tkzo>(offsetof(vietnamese_tkzo, automaton), fso_nested_image_ops),
    image_nested<vietnamese_tkzo>(offsetof(vietnamese_tkzo, infos), kInfosOps),
    image_nested<vietnamese_tkzo>(offsetof(vietnamese_tkzo, info_table), kTableOps),
};
// The info table is rebuilt rather than relocated, so relocation walks the other two.
const image_field<vietnamese_tkzo> kRelocatedFields[] = {
    image_nested<vietnamese_tkzo>(offsetof(vietnamese_tkzo, automaton), fso_nested_image_ops),
    image_nested<vietnamese_tkzo>(offsetof(vietnamese_tkzo, infos), kInfosOps),
};

void fill_vietnamese_tkzo(vietnamese_tkzo *record, const vietnamese_tkzo *t)
{
    record->count = t->count;
    record->owner = t->owner;
    record->nb_infos = t->nb_infos;
}
const image_record_fill<vietnamese_tkzo> kImageFill = {fill_vietnamese_tkzo};

// An automaton without an image would leave a hole the size count does not hold; the fso
// layer raises its error.
bool imageable(const vietnamese_tkzo *t)
{
    return t != nullptr && (t->automaton == nullptr || mem_fsobject(t->automaton) != 0);
}

}  // namespace

uint64_t mem_vietnamese_tkzo(const vietnamese_tkzo *t)
{
    return imageable(t) ? mem_image_fields(t, kImageFields) : 0;
}

uint64_t serialize_vietnamese_tkzo(void *buffer, const vietnamese_tkzo *t)
{
    return buffer != nullptr && imageable(t) ? serialize_image_fields(buffer, t, kImageFields, kImageFill) : 0;
}

uint64_t serialize_to_file_vietnamese_tkzo(FILE *file, const vietnamese_tkzo *t)
{
    return file != nullptr && imageable(t) ? serialize_to_file_image_fields(file, t, kImageFields, kImageFill) : 0;
}

vietnamese_tkzo *offset_pointers_vietnamese_tkzo_with_plmr(const vietnamese_tkzo *image, const image_extent *extent,
                                                           plmr *region)
{
    if (image == nullptr || extent == nullptr || !image_holds(extent, image, sizeof(vietnamese_tkzo), 8))
        return nullptr;
    auto *t = static_cast<vietnamese_tkzo *>(image_copy_alloc(region, 1, sizeof(vietnamese_tkzo)));
    if (t == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(t), image, sizeof(vietnamese_tkzo));
    t->owner = -1;
    t->count = 1;
    t->info_table = nullptr;
    t->in_region = 0;   // until relocation succeeds the record is freed as a heap one
    t->pad = 0;
    const bool heap = region == nullptr;
    auto refuse = [&]() -> vietnamese_tkzo * {
        if (heap)
            rm_vietnamese_tkzo(t, -1);
        else
            free_hash_string(t->info_table);
        return nullptr;
    };
    if (!relocate_image_fields(extent, image, t, region, kRelocatedFields))
        return refuse();
    // Every segmentation reads the strings; the automaton may be absent only with them.
    if (t->infos == nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    if (prepare_vietnamese_tkzo(t) == 0)
        return refuse();
    t->in_region = heap ? 0 : 1;
    return t;
}

vietnamese_tkzo *offset_pointers_vietnamese_tkzo(const vietnamese_tkzo *image, const image_extent *extent)
{
    return offset_pointers_vietnamese_tkzo_with_plmr(image, extent, nullptr);
}

