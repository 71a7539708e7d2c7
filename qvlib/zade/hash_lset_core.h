// Internals shared by the two interning sets, lset (sequences) and slp (pairs): the
// filtered open-addressing record hash2 with the used lists that make clearing cheap, the
// writer that lays a memory image into a buffer or onto a stream, and the life-cycle and
// relocation steps the two take alike. Only lset.cpp and slp.cpp include it; the sets'
// own layouts, hashes and growth stay in their modules.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "zade/lset.h"

struct plmr;

namespace hash_lset_core {

constexpr uint32_t LOW_FILTER_BITS = 0xFFFFu;   // the filter bits of a word that a clear resets

uint32_t hash_size_for(uint32_t maximum);   // slots for maximum ids: maximum × 1.4, truncated

inline bool filter_bit(const hash2 *hash, uint32_t r)
{
    return ((hash->filter[r >> 4] >> (r & 15)) & 1u) != 0;
}

// Appends to a used list, keeping its QV_END_OF_LIST after the last value.
void push_used(uint32_t *&end, uint32_t value);

// The part of a set's index that both kinds rebuild on growth.
struct hash_index {
    hash2 *hash = nullptr;
    uint32_t *used_slots = nullptr;   // slot numbers written since the last clear
    uint32_t *used_words = nullptr;   // filter words touched since the last clear
};

// A hash record of size slots (each empty_slot) and filter_words clear filter words, and
// used lists of the given lengths, both started empty. False, with nothing left
// allocated, when memory ran out.
bool make_hash_index(hash_index &index, uint32_t size, uint32_t filter_words, uint32_t empty_slot,
                     uint64_t used_slot_count, uint64_t used_word_count);
void free_hash_index(hash_index &index);   // every part; the index is empty afterwards

template <class Set>
hash_index hash_index_of(const Set *set)
{
    return {set->hash, set->used_slots, set->used_words};
}

// Installs the index in the set, the used lists ending where given.
template <class Set>
void adopt_hash_index(Set *set, const hash_index &index, uint32_t *used_slots_end, uint32_t *used_words_end)
{
    set->hash = index.hash;
    set->used_slots = index.used_slots;
    set->used_slots_end = used_slots_end;
    set->used_words = index.used_words;
    set->used_words_end = used_words_end;
}

// Steps 1 to 4 of an insertion for a key known to be absent: its two filter bits, the
// first empty slot on its probe path (stepped by next_slot), and both used lists, which
// have room by the count invariant. Keys gives probe, first and second.
template <class Keys, class NextSlot>
void place_new_key(hash2 *hash, uint32_t *&used_slots_end, uint32_t *&used_words_end, const Keys &k, uint32_t id,
                   uint32_t empty_slot, NextSlot next_slot)
{
    const uint32_t size = hash->size;
    const uint32_t r2 = k.first % size;
    const uint32_t r3 = k.second % size;
    if (!filter_bit(hash, r2)) {
        hash->filter[r2 >> 4] |= 1u << (r2 & 15);
        hash->filter[r3 >> 4] |= 1u << (r3 & 15);
        push_used(used_words_end, r2 >> 4);
        push_used(used_words_end, r3 >> 4);
    } else if (!filter_bit(hash, r3)) {
        hash->filter[r3 >> 4] |= 1u << (r3 & 15);
        push_used(used_words_end, r3 >> 4);
    }
    uint32_t i = k.probe % size;
    while (hash->slots[i] != empty_slot)
        i = next_slot(i, size);
    hash->slots[i] = id;
    push_used(used_slots_end, i);
}

// Empties what the used lists name, and the lists: the cost of the insertions since the
// last clear, whatever the capacity.
template <class Set>
void clear_used(Set *set, uint32_t empty_slot)
{
    for (const uint32_t *p = set->used_slots; p < set->used_slots_end; ++p)
        set->hash->slots[*p] = empty_slot;
    for (const uint32_t *p = set->used_words; p < set->used_words_end; ++p)
        set->hash->filter[*p] &= ~LOW_FILTER_BITS;
    set->used_slots_end = set->used_slots;
    *set->used_slots_end = QV_END_OF_LIST;
    set->used_words_end = set->used_words;
    *set->used_words_end = QV_END_OF_LIST;
}

// Count first: frees at a count below 2 whatever the owner, else lowers the count for the
// matching owner.
template <class Set, void (*Free)(Set *)>
void rm_count_first(Set *set, int32_t owner)
{
    if (set == nullptr)
        return;
    if (set->count < 2) {
        Free(set);
        return;
    }
    if (set->owner == owner)
        set->count--;
}

// ---------------------------------------------------------------------------------------
// Memory images

void *alloc_from(plmr *region, uint64_t size);   // from the region, or the heap without one

template <typename T>
T *relocate(T *place, uint64_t offset, int direction)
{
    return static_cast<T *>(offset_pointer(place, offset, direction));
}

// The start of an image appended to a stream: its position, which must be a multiple of 8
// (else a warning and false).
bool aligned_stream(FILE *file, uint64_t *start);

// Appends an image with serialize_to_file at the stream's position; the bytes written, or
// 0 on a write error or a misaligned position.
template <class Write>
uint64_t serialize_to_aligned_stream(FILE *file, Write serialize_to_file)
{
    uint64_t start = 0;
    if (!aligned_stream(file, &start))
        return 0;
    return serialize_to_file(file);
}

// The hash record's image: the record, its size slots, its FilterWords(size) filter words.
template <uint32_t (*FilterWords)(uint32_t)> struct hash2_image {
    static uint64_t slot_bytes(const hash2 *hash) { return sizeof(uint32_t) * static_cast<uint64_t>(hash->size); }
    static uint64_t filter_bytes(const hash2 *hash)
    {
        return sizeof(uint32_t) * static_cast<uint64_t>(FilterWords(hash->size));
    }
    static constexpr image_field<hash2> fields[] = {
        image_array<hash2>(offsetof(hash2, slots), slot_bytes),
        image_array<hash2>(offsetof(hash2, filter), filter_bytes),
    };

    static void fill(hash2 *record, const hash2 *hash)
    {
        *record = *hash;
        record->rebuilt_in_region = 0;
    }
    static uint64_t mem(const hash2 *hash) { return mem_image_fields(hash, fields); }
    static uint64_t serialize(void *buffer, const hash2 *hash)
    {
        return serialize_image_fields(buffer, hash, fields, {fill});
    }
    static uint64_t serialize_to_file(FILE *file, const hash2 *hash)
    {
        return serialize_to_aligned_stream(
            file, [hash](FILE *f) { return serialize_to_file_image_fields(f, hash, fields, {fill}); });
    }
    // A header over the record image (from region, or the heap when null; marked as rebuilt
    // in a region then), its arrays in the mapping: the record and both arrays must lie in
    // the extent, with a size above 0. Null when no memory, or after the corruption error.
    static hash2 *relocate(const hash2 *image, const image_extent *extent, plmr *region)
    {
        if (!image_holds(extent, image, sizeof(hash2), 8))
            return nullptr;
        hash2 copy = *image;
        // Look-ups take positions modulo the size and read slots and filter words unchecked.
        if (!relocate_image_fields(extent, image, &copy, region, fields))
            return nullptr;
        if (copy.size == 0 || copy.slots == nullptr || copy.filter == nullptr) {
            image_corrupt(extent);
            return nullptr;
        }
        hash2 *hash = static_cast<hash2 *>(alloc_from(region, sizeof(hash2)));
        if (hash == nullptr)
            return nullptr;
        *hash = copy;
        hash->rebuilt_in_region = region != nullptr ? 1 : 0;
        return hash;
    }
    static constexpr const image_nested_ops &ops = nested_image_ops<hash2, mem, serialize, serialize_to_file, relocate>;
};

// Drops a header whose relocation failed part way: its heap records are freed; those of
// a region stay with the region.
template <class Set>
void discard_image_header(Set *set, plmr *region)
{
    if (region != nullptr)
        return;
    qv_free(set->hash);
    qv_free(set);
}

// The start of a read-only header over a set image: the record copied with owner -1, from
// region (the heap when null), its pointer fields still those of the image. The record
// must lie in the extent and hold no more elements than its maximum. Null when no memory,
// or after the corruption error.
template <class Set>
Set *start_image_header(const Set *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(Set), 8))
        return nullptr;
    if (image->nb_elts > image->maximum) {
        image_corrupt(extent);
        return nullptr;
    }
    Set *set = static_cast<Set *>(alloc_from(region, sizeof(Set)));
    if (set == nullptr)
        return nullptr;
    *set = *image;
    set->owner = -1;
    return set;
}

// An image record: the set's, its pointer fields to be placed.
template <class Set>
void fill_image_record(Set *record, const Set *set)
{
    *record = *set;
}

// The used lists' ends in an image record whose list places are in: each as far from its
// start as in the set.
template <class Set>
void place_used_list_ends(Set *record, const Set *set)
{
    const auto at = [](const uint32_t *start, ptrdiff_t entries) {
        return reinterpret_cast<uint32_t *>(reinterpret_cast<uintptr_t>(start) + sizeof(uint32_t) * entries);
    };
    record->used_slots_end = at(record->used_slots, set->used_slots_end - set->used_slots);
    record->used_words_end = at(record->used_words, set->used_words_end - set->used_words);
}

}  // namespace hash_lset_core
