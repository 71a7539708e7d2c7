// Steps the rule set's image and the images of the records it owns share: the size of an
// image whose every part has one, and a relocated header checked by its type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"

namespace mcat_image {

// A new header over the record image: fields relocated, owner -1, then the type's own
// check of what matching relies on. On any refusal what was made is given back.
template <typename T, size_t N>
T *relocate_header(const T *image, const image_extent *extent, plmr *region, const image_field<T> (&fields)[N],
                   bool (*complete)(const T *), void (*release)(T *))
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    auto *copy = static_cast<T *>(image_copy_alloc(region, 1, sizeof(T)));
    if (copy == nullptr)
        return nullptr;
    int ok = relocate_image_record(extent, image, copy, region, fields);
    copy->owner = -1;
    if (ok && complete != nullptr && !complete(copy))
        ok = image_corrupt(extent);
    if (!ok) {
        release(copy);
        if (region == nullptr)
            qv_free(copy);
        return nullptr;
    }
    return copy;
}

// A part without an image (its own error raised, or a custom part whose bytes could not be
// made) leaves its holder without one. Each part is sized once: a part that fails on a
// second asking (memory running out) must not shrink a total its writer then overruns.
template <typename T, size_t N> uint64_t mem_if_imageable(const T *object, const image_field<T> (&fields)[N])
{
    if (object == nullptr)
        return 0;
    uint64_t size = amem_size(sizeof(T));
    for (const image_field<T> &field : fields) {
        const void *value = image_field_value(object, field);
        if (value == nullptr)
            continue;
        uint64_t bytes = 0;
        if (field.part == image_part::nested) {
            bytes = amem_size(field.ops->mem(value));
        } else if (field.part == image_part::custom) {
            bytes = field.custom->mem(object);
        } else if (field.part == image_part::pointer_array && field.ops != nullptr) {
            const uint64_t count = field.count(object);
            bytes = amem_size(8 * count);
            for (uint64_t i = 0; i < count; i++) {
                const void *entry = image_entry(object, field, i);
                if (entry == nullptr)
                    continue;
                const uint64_t entry_bytes = field.ops->mem(entry);
                if (entry_bytes == 0)
                    return 0;
                bytes += amem_size(entry_bytes);
            }
        } else {
            bytes = image_part_bytes(object, field);
        }
        if (bytes == 0 && field.part != image_part::array && field.part != image_part::pointer_array)
            return 0;
        size += bytes;
    }
    return size;
}

}  // namespace mcat_image
