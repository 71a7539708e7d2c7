// The field manager's memory image.
#include "qvtcat/mcatrules/mcat_fields_image.h"

#include <cstddef>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_image_support.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Offsets and flags are both 4 bytes wide, so one size serves both arrays: 3 named fields plus the
// default slot give 16 bytes.
uint64_t slot_bytes(const mcat_field_manager *m)
{
    return 4 * (uint64_t{m->nb_fields} + (m->nb_default_fields > 0 ? 1 : 0));
}
// Only the bytes in use count, so spare room behind the last name does not enter the image.
uint64_t name_bytes(const mcat_field_manager *m) { return m->names_length; }

// Sizing, both ways of serializing and relocation all work from this one table, so a pointer
// member added to the manager needs an entry here, and its plain counters a line in fill_record.
const image_field<mcat_field_manager> kFields[] = {
    image_array<mcat_field_manager>(offsetof(mcat_field_manager, name_offsets), slot_bytes),
    image_array<mcat_field_manager>(offsetof(mcat_field_manager, names), name_bytes),
    image_array<mcat_field_manager>(offsetof(mcat_field_manager, field_flags), slot_bytes),
    image_nested<mcat_field_manager>(
        offsetof(mcat_field_manager, longest_match),
        nested_image_ops<dl_tab, mem_dl_tab, serialize_dl_tab, serialize_to_file_dl_tab,
                         offset_pointers_dl_tab_with_plmr>),
    image_nested<mcat_field_manager>(
        offsetof(mcat_field_manager, default_field_names),
        nested_image_ops<d_strings, mem_d_strings, serialize_d_strings, serialize_to_file_d_strings,
                         offset_pointers_d_strings_with_plmr>),
    image_nested<mcat_field_manager>(
        offsetof(mcat_field_manager, ignored_fields),
        nested_image_ops<static_d_strings, mem_static_d_strings, serialize_static_d_strings,
                         serialize_to_file_static_d_strings, offset_pointers_static_d_strings_with_plmr>),
    // Field numbers are looked up by name while matching: the index travels with the image.
    image_nested<mcat_field_manager>(
        offsetof(mcat_field_manager, name_index),
        nested_image_ops<hash_string, mem_hash_string, serialize_hash_string, serialize_to_file_hash_string,
                         offset_pointers_hash_string_with_plmr>),
};

void fill_record(mcat_field_manager *record, const mcat_field_manager *m)
{
    record->use_count = m->use_count;
    record->owner = m->owner;
    record->nb_fields = m->nb_fields;
    // The image holds just the slots in use, so the room is cut to match: a manager with room for
    // 20 entries and 4 slots is recorded with 4. Keeping 20 would claim entries that are not in
    // the image.
    record->slots_room = m->name_offsets != nullptr ? static_cast<uint32_t>(slot_bytes(m) / 4) : 0;
    record->names_length = m->names != nullptr ? m->names_length : 0;
    // Equal to the used length for the same reason, which leaves no spare bytes to append into.
    record->names_room = record->names_length;
    record->has_longest_match = m->has_longest_match;
    record->macro_field = m->macro_field;
    record->nb_default_fields = m->nb_default_fields;
    record->default_field = m->default_field;
    record->nb_ignored_fields = m->nb_ignored_fields;
    record->anchor_individual_instances = m->anchor_individual_instances;
}

// The tables every look-up reads; a longest-match table, when there is one, covers the slots.
bool complete(const mcat_field_manager *m)
{
    const uint64_t slots = slot_bytes(m) / 4;
    // These three are required even when empty, because the soundness check at the end follows
    // them without testing.
    if (m->name_index == nullptr || m->default_field_names == nullptr || m->ignored_fields == nullptr)
        return false;
    // The arrays may be null only when there is nothing for them to hold.
    if (slots > 0 && (m->name_offsets == nullptr || m->field_flags == nullptr))
        return false;
    if (m->names_length > 0 && m->names == nullptr)
        return false;
    // A table shorter than the slot count is refused, while a null one is accepted.
    if (m->longest_match != nullptr && m->longest_match->size < slots)
        return false;
    // Runs last, since it reads through the pointers tested above.
    return sound_mcat_field_manager(m);
}

}  // namespace

uint64_t mem_mcat_field_manager(const mcat_field_manager *manager)
{
    return mcat_image::mem_if_imageable(manager, kFields);
}

uint64_t serialize_mcat_field_manager(void *block, const mcat_field_manager *manager)
{
    // A size of 0 means the manager cannot be imaged, so nothing is written and 0 is returned. The
    // caller must provide a block of at least the size that mem_mcat_field_manager gives.
    if (block == nullptr || mem_mcat_field_manager(manager) == 0)
        return 0;
    return serialize_image_fields(block, manager, kFields, {fill_record});
}

uint64_t serialize_to_file_mcat_field_manager(FILE *file, const mcat_field_manager *manager)
{
    // Same test as for a memory block, made before the first byte reaches the file.
    if (file == nullptr || mem_mcat_field_manager(manager) == 0)
        return 0;
    return serialize_to_file_image_fields(file, manager, kFields, {fill_record});
}

mcat_field_manager *offset_pointers_mcat_field_manager_with_plmr(const mcat_field_manager *image,
                                                                 const image_extent *extent, plmr *region)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    // The manager record is copied and the copy gets the usable pointers; the image is taken as
    // const.
    auto *copy = static_cast<mcat_field_manager *>(image_copy_alloc(region, 1, sizeof(mcat_field_manager)));
    if (copy == nullptr)
        return nullptr;
    int ok = relocate_image_record(extent, image, copy, region, kFields);
    // Set whether or not relocation worked. The tag makes rm_mcat_field_manager with owner 0 pass
    // over the copy, whose arrays it would otherwise hand to qv_free.
    copy->owner = -1;
    // Checked only after a successful relocation, because the test follows the copy's pointers.
    if (ok && !complete(copy))
        ok = image_corrupt(extent);
    if (ok)
        return copy;
    // Without a region the nested parts and the record are released one by one, the record last
    // because the others are reached through it. With a region nothing is released here.
    if (region == nullptr) {
        qv_free(copy->longest_match);
        free_offset_pointers_d_strings(copy->default_field_names);
        rm_static_d_strings(copy->ignored_fields, -1);
        free_hash_string(copy->name_index);
        qv_free(copy);
    }
    return nullptr;
}

mcat_field_manager *offset_pointers_mcat_field_manager(const mcat_field_manager *image, const image_extent *extent)
{
    // A null region selects the variant whose failure path releases the parts individually.
    return offset_pointers_mcat_field_manager_with_plmr(image, extent, nullptr);
}
