// Steps the rule set's image and the images of the records it owns share: the size of an
// image whose every part has one, and a relocated header checked by its type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"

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

// The writers over a sink of their own: nothing unless expected (the type's mem_) is known,
// and a laid size other than expected is a failure, never a short image reported whole.
template <typename T, size_t N>
uint64_t serialize_checked(void *block, const T *object, uint64_t expected, const image_field<T> (&fields)[N],
                           void (*fill)(T *, const T *))
{
    if (block == nullptr || expected == 0)
        return 0;
    const uint64_t n = serialize_image_fields(block, object, fields, image_record_fill<T>{fill});
    return n == expected ? n : 0;
}
template <typename T, size_t N>
uint64_t serialize_to_file_checked(FILE *file, const T *object, uint64_t expected, const image_field<T> (&fields)[N],
                                   void (*fill)(T *, const T *))
{
    if (file == nullptr || expected == 0)
        return 0;
    const uint64_t n = serialize_to_file_image_fields(file, object, fields, image_record_fill<T>{fill});
    return n == expected ? n : 0;
}

// A relocated record that keeps the region it stands in: a new header from pool (without
// one, from a region of its own, recorded in image_pool), fields relocated, owner -1; after,
// when given, mends the words relocation copied but must not keep; then the type's check.
// On any refusal what was made is given back.
template <typename T, size_t N>
T *relocate_in_region(const T *image, const image_extent *extent, plmr *pool, const image_field<T> (&fields)[N],
                      bool (*complete)(const std::type_identity_t<T> *), void (*release)(std::type_identity_t<T> *),
                      void (*after)(std::type_identity_t<T> *) = nullptr)
{
    if (image == nullptr || extent == nullptr)
        return nullptr;
    plmr *own = pool == nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
    plmr *region = pool != nullptr ? pool : own;
    if (region == nullptr)
        return nullptr;
    auto *copy = static_cast<T *>(image_copy_alloc(region, 1, sizeof(T)));
    if (copy == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    int ok = relocate_image_record(extent, image, copy, region, fields);
    copy->owner = -1;
    copy->image_pool = own;
    if (after != nullptr)
        after(copy);
    if (ok && complete != nullptr && !complete(copy))
        ok = image_corrupt(extent);
    if (!ok) {
        release(copy);
        free_plmr(own);
        return nullptr;
    }
    return copy;
}

// Ends a record from relocate_in_region: its parts' release, then the region it made (which
// may hold the record). Null and a record not over an image pass.
template <typename T> void rm_relocated_in_region(T *record, void (*release)(T *))
{
    if (record == nullptr || record->owner != -1)
        return;
    plmr *own = record->image_pool;   // may hold the record itself: read it first
    release(record);
    free_plmr(own);
}

}  // namespace mcat_image
