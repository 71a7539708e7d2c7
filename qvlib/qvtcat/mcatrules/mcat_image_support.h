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
// made) leaves its holder without one.
template <typename T, size_t N> uint64_t mem_if_imageable(const T *object, const image_field<T> (&fields)[N])
{
    if (object == nullptr)
        return 0;
    for (const image_field<T> &field : fields) {
        const void *value = image_field_value(object, field);
        if (value == nullptr)
            continue;
        if (field.part == image_part::nested && field.ops->mem(value) == 0)
            return 0;
        if (field.part == image_part::custom && field.custom->mem(object) == 0)
            return 0;
        if (field.part == image_part::pointer_array && field.ops != nullptr)
            for (uint64_t i = 0, n = field.count(object); i < n; i++)
                if (const void *entry = image_entry(object, field, i); entry != nullptr && field.ops->mem(entry) == 0)
                    return 0;
    }
    return mem_image_fields(object, fields);
}

}  // namespace mcat_image
