// Internal: what the freezable tables (g_hash_long, g_hash_string) do alike — release,
// freezing, and the memory image of the record with its frozen table. Each table passes
// a small traits struct naming its record, its two inner tables and their operations.
#pragma once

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

template <typename T>
uint64_t mem(typename T::record *table)
{
    if (freeze<T>(table) == 0)
        return 0;
    uint64_t size = amem_size(sizeof(typename T::record));
    if (table->frozen != nullptr)
        size += T::mem_frozen(table->frozen);
    return size;
}

template <typename T>
typename T::record image_record(const typename T::record *table, uint64_t frozen_place)
{
    typename T::record record;
    memset(&record, 0, sizeof record);
    record.count = table->count;
    record.owner = table->owner;
    if (table->frozen != nullptr)
        record.frozen = reinterpret_cast<typename T::frozen *>(frozen_place);
    return record;
}

template <typename T>
uint64_t serialize(void *buffer, typename T::record *table)
{
    if (freeze<T>(table) == 0)
        return 0;
    auto *base = static_cast<char *>(buffer);
    const uint64_t position = amem_size(sizeof(typename T::record));
    typename T::record record = image_record<T>(table, reinterpret_cast<uint64_t>(base + position));
    memcpy(base, &record, sizeof record);
    if (table->frozen == nullptr)
        return position;
    return position + T::serialize_frozen(base + position, table->frozen);
}

template <typename T>
uint64_t serialize_to_file(FILE *file, typename T::record *table)
{
    if (freeze<T>(table) == 0)
        return 0;
    long start = ftell(file);
    if (start < 0 || QV_FAILED(start % 8 == 0))
        return 0;
    const uint64_t position = amem_size(sizeof(typename T::record));
    typename T::record record = image_record<T>(table, static_cast<uint64_t>(start) + position);
    if (fwrite(&record, 1, sizeof record, file) != sizeof record)
        return 0;
    if (table->frozen == nullptr)
        return position;
    uint64_t frozen_bytes = T::serialize_frozen_to_file(file, table->frozen);
    return frozen_bytes == 0 ? 0 : position + frozen_bytes;
}

template <typename T>
typename T::record *offset_pointers_with_plmr(const typename T::record *image, const image_extent *extent,
                                              plmr *region)
{
    using record_t = typename T::record;
    using frozen_t = typename T::frozen;
    if (!image_holds(extent, image, sizeof(record_t), 8))
        return nullptr;
    // The frozen table's own relocator checks its record and arrays.
    const frozen_t *frozen_image =
        static_cast<const frozen_t *>(offset_pointer(image->frozen, extent->offset, extent->direction));
    auto *table = static_cast<record_t *>(region != nullptr ? plmr_alloc(region, sizeof(record_t))
                                                            : qv_alloc(sizeof(record_t)));
    if (table == nullptr)
        return nullptr;
    memcpy(table, image, sizeof(record_t));
    table->owner = T::mapped_owner;
    table->editable = nullptr;
    if (image->frozen != nullptr) {
        table->frozen = T::relocate_frozen(frozen_image, extent, region);
    } else {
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
