// itab and vtab: doubling buckets and chunks that are allocated once and never moved.
#include "qvstd/bucket_tables.h"

#include <bit>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

// Index i (or position p) lives in bucket floor(log2(i + 1)), at slot i + 1 - 2^bucket.
static uint32_t bucket_of(uint64_t index)
{
    // Index 0 gives bucket 0, indexes 1 and 2 bucket 1, and index 6 bucket 2, since 7 has three
    // bits.
    return static_cast<uint32_t>(std::bit_width(index + 1) - 1);
}

static uint64_t slot_of(uint64_t index, uint32_t bucket)
{
    // Index 6 in bucket 2 gives slot 7 - 4 = 3, the last of that bucket.
    return index + 1 - (uint64_t{1} << bucket);
}

itab *init_itab()
{
    return static_cast<itab *>(qv_alloc0(sizeof(itab)));
}

void free_itab(itab *table)
{
    if (table == nullptr)
        return;
    for (void **bucket : table->buckets)
        qv_free(bucket);
    qv_free(table);
}

int set_itab(itab *table, uint32_t index, void *pointer)
{
    if (QV_FAILED(index < ITAB_INDEX_LIMIT))
        return 0;
    const uint32_t bucket = bucket_of(index);
    if (table->buckets[bucket] == nullptr) {
        // Zero filling makes slots not yet written read as null. After a failure the bucket stays
        // null, so a later call can try again.
        table->buckets[bucket] = static_cast<void **>(qv_alloc0((uint64_t{1} << bucket) * sizeof(void *)));
        if (table->buckets[bucket] == nullptr)
            return 0;
    }
    table->buckets[bucket][slot_of(index, bucket)] = pointer;
    return 1;
}

void *get_itab(const itab *table, uint32_t index)
{
    if (index >= ITAB_INDEX_LIMIT)
        return nullptr;
    const uint32_t bucket = bucket_of(index);
    void **slots = table->buckets[bucket];
    // A stored null and an index never set look the same to the caller.
    return slots != nullptr ? slots[slot_of(index, bucket)] : nullptr;
}

vtab *init_vtab()
{
    return static_cast<vtab *>(qv_alloc0(sizeof(vtab)));
}

void free_vtab(vtab *table)
{
    if (table == nullptr)
        return;
    for (char *chunk : table->chunks)
        qv_free(chunk);
    qv_free(table);
}

uint64_t append_vtab(vtab *table, const void *data, uint64_t length)
{
    // Chunks passed over are not tried again once current moves on. In a new table, 5 bytes skip
    // the chunks of 1, 2 and 4 and land in the chunk of 8.
    uint64_t chunk = table->current;
    // used + length must stay below the chunk's size; the largest chunks can never be had.
    while (chunk < VTAB_CHUNKS && (length >= (uint64_t{1} << chunk) ||
                                   table->used[chunk] + length >= (uint64_t{1} << chunk)))
        ++chunk;
    if (chunk >= VTAB_CHUNKS)
        return VTAB_FAILED;
    if (table->chunks[chunk] == nullptr) {
        table->chunks[chunk] = static_cast<char *>(qv_alloc0(uint64_t{1} << chunk));
        if (table->chunks[chunk] == nullptr)
            return VTAB_FAILED;
    }
    // Moved only once the chunk exists, so a failed append changes nothing.
    table->current = chunk;
    const uint64_t start = table->used[chunk];
    if (length != 0)
        memcpy(table->chunks[chunk] + start, data, length);
    table->used[chunk] = start + length;
    // Chunk 3 starts at position 7, so 2 bytes appended after 5 in it get position 12.
    return (uint64_t{1} << chunk) - 1 + start;
}

char *get_vtab(const vtab *table, uint64_t position)
{
    // This also turns away VTAB_FAILED, for which the index + 1 in bucket_of would wrap to 0.
    if (position >= (uint64_t{1} << VTAB_CHUNKS) - 1)
        return nullptr;
    const uint32_t chunk = bucket_of(position);
    char *memory = table->chunks[chunk];
    return memory != nullptr ? memory + slot_of(position, chunk) : nullptr;
}
