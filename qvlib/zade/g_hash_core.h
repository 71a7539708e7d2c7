// Internal: what the freezable tables (g_hash_long, g_hash_string) do alike — release,
// freezing, and the memory image of the record with its frozen table. Each table passes
// a small traits struct naming its record, its two inner tables and their operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Traits T provide: types record, editable, frozen; constant mapped_owner; and static
// functions to_frozen, free_editable, rm_frozen, mem_frozen, serialize_frozen,
// serialize_frozen_to_file, relocate_frozen (the inner tables' own operations).
namespace g_hash_core {

// Frees what the record holds and the record; a relocated record lives where its frozen
// table was relocated to, a region or the heap.
template <typename T>
void release(typename T::record *table)
{
    const bool in_region =
        table->owner == T::mapped_owner && table->frozen != nullptr && table->frozen->in_region != 0;
    T::free_editable(table->editable);
    // This record's reference is released whatever owner tag the frozen table carries.
    if (table->frozen != nullptr)
        T::rm_frozen(table->frozen, table->frozen->owner);
    if (!in_region)
        qv_free(table);
}

// 1 once the record holds only its frozen table (or nothing), 0 on failure.
template <typename T>
int freeze(typename T::record *table)
{
    if (QV_FAILED(table != nullptr))
        return 0;
    if (table->editable == nullptr)
        return 1;
    // A record read with both parts already answers from its frozen one.
    if (table->frozen == nullptr) {
        table->frozen = T::to_frozen(table->editable);
        if (table->frozen == nullptr)
            return 0;
    }
    T::free_editable(table->editable);
    table->editable = nullptr;
    return 1;
}

// Memory image, each part at a multiple of 8:
//   the record (count, owner, editable place always 0, frozen place or 0 without one)
//   then the frozen table's image

// The one nested image of the record: its frozen table.
template <typename T>
inline const image_field<typename T::record> frozen_fields[] = {
    image_nested<typename T::record>(offsetof(typename T::record, frozen),
                                     nested_image_ops<typename T::frozen, T::mem_frozen, T::serialize_frozen,
                                                      T::serialize_frozen_to_file, T::relocate_frozen>),
};

// The count and owner; the editable place is always 0.
template <typename T> void fill_image_record(typename T::record *record, const typename T::record *table)
{
    record->count = table->count;
    record->owner = table->owner;
}

template <typename T>
uint64_t mem(typename T::record *table)
{
    if (freeze<T>(table) == 0)
        return 0;
    return mem_image_fields(table, frozen_fields<T>);
}

template <typename T>
uint64_t serialize(void *buffer, typename T::record *table)
{
    if (freeze<T>(table) == 0)
        return 0;
    return serialize_image_fields(buffer, table, frozen_fields<T>, {fill_image_record<T>});
}

template <typename T>
uint64_t serialize_to_file(FILE *file, typename T::record *table)
{
    if (freeze<T>(table) == 0)
        return 0;
    long start = ftell(file);
    if (start < 0 || QV_FAILED(start % 8 == 0))
        return 0;
    return serialize_to_file_image_fields(file, table, frozen_fields<T>, {fill_image_record<T>});
}

template <typename T>
typename T::record *offset_pointers_with_plmr(const typename T::record *image, const image_extent *extent,
                                              plmr *region)
{
    using record_t = typename T::record;
    using frozen_t = typename T::frozen;
    if (!image_holds(extent, image, sizeof(record_t), 8))
        return nullptr;
    auto *table = static_cast<record_t *>(region != nullptr ? plmr_alloc(region, sizeof(record_t))
                                                            : qv_alloc(sizeof(record_t)));
    if (table == nullptr)
        return nullptr;
    memcpy(table, image, sizeof(record_t));
    table->owner = T::mapped_owner;
    table->editable = nullptr;
    // The frozen table's own relocator checks its record and arrays; its one field leaves
    // nothing behind when it fails.
    if (relocate_image_fields(extent, image, table, region, frozen_fields<T>) && image->frozen == nullptr) {
        // An image without a table still gets an empty frozen one, which also tells the
        // release whether this record sits in a region.
        table->frozen = static_cast<frozen_t *>(region != nullptr ? plmr_alloc(region, sizeof(frozen_t))
                                                                  : qv_alloc(sizeof(frozen_t)));
        if (table->frozen != nullptr) {
            memset(table->frozen, 0, sizeof(frozen_t));
            table->frozen->owner = T::mapped_owner;
            table->frozen->in_region = region != nullptr ? 1 : 0;
        }
    }
    if (table->frozen == nullptr) {
        if (region == nullptr)
            qv_free(table);
        return nullptr;
    }
    return table;
}

}  // namespace g_hash_core
