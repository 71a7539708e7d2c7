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

// Where an image goes: a zero-filled buffer (places are its addresses) or a stream (places
// are file offsets). Positions count from the image start.
class image_sink {
  public:
    explicit image_sink(void *buffer);
    image_sink(FILE *file, uint64_t start);

    template <typename T>
    T *place(uint64_t position) const
    {
        return reinterpret_cast<T *>(base_ + position);
    }
    uint64_t position() const { return position_; }
    bool ok() const { return ok_; }   // false once a stream write failed

    void put(const void *bytes, uint64_t n);
    void zeros(uint64_t n);   // the buffer is zero-filled already: only a stream is written
    void align();             // zeros up to the next multiple of 8

  private:
    unsigned char *buffer_ = nullptr;
    FILE *file_ = nullptr;
    uint64_t base_ = 0;
    uint64_t position_ = 0;
    bool ok_ = true;
};

// The start of an image appended to a stream: its position, which must be a multiple of 8
// (else a warning and false).
bool aligned_stream(FILE *file, uint64_t *start);

// Lays an image out with emit(sink) in a zero-filled buffer; the bytes used.
template <class Emit>
uint64_t serialize_to_buffer(void *buffer, Emit emit)
{
    image_sink sink(buffer);
    emit(sink);
    return sink.position();
}

// Appends an image laid out with emit(sink) at the stream's position; the bytes written,
// or 0 on a write error or a misaligned position.
template <class Emit>
uint64_t serialize_to_stream(FILE *file, Emit emit)
{
    uint64_t start = 0;
    if (!aligned_stream(file, &start))
        return 0;
    image_sink sink(file, start);
    emit(sink);
    return sink.ok() ? sink.position() : 0;
}

// The image of a hash record: the record, its slots, its filter_words filter words, each
// part 8-aligned.
uint64_t hash2_image_bytes(const hash2 *hash, uint32_t filter_words);
void emit_hash2(image_sink &sink, const hash2 *hash, uint32_t filter_words);
// A header over a hash record image (from region, or the heap when null; marked as
// rebuilt in a region then), its arrays relocated: the record, its size slots and its
// filter_words(size) filter words must lie in the extent, with a size above 0. Null when
// no memory, or after the corruption error.
hash2 *relocate_hash2(const hash2 *image, const image_extent *extent, uint32_t (*filter_words)(uint32_t),
                      plmr *region);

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

// The start of a read-only header over a set image: the record copied with owner -1 and
// its hash record relocated, both from region (the heap when null). The record must lie in
// the extent and hold no more elements than its maximum. Null when no memory, or after the
// corruption error.
template <class Set>
Set *start_image_header(const Set *image, const image_extent *extent, uint32_t (*filter_words)(uint32_t),
                        plmr *region)
{
    if (!image_holds(extent, image, sizeof(Set), 8))
        return nullptr;
    if (image->nb_elts > image->maximum) {
        image_corrupt(extent);
        return nullptr;
    }
    const hash2 *hash_image = nullptr;
    if (!image_place(extent, image->hash, 1, &hash_image))
        return nullptr;
    if (hash_image == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    Set *set = static_cast<Set *>(alloc_from(region, sizeof(Set)));
    if (set == nullptr)
        return nullptr;
    *set = *image;
    set->owner = -1;
    set->hash = relocate_hash2(hash_image, extent, filter_words, region);
    if (set->hash == nullptr) {
        discard_image_header(set, region);
        return nullptr;
    }
    return set;
}

// In an image record: the used lists at their image places, each end as far from its
// start as in the set.
template <class Set>
void place_used_lists(Set &record, const Set *set, const image_sink &sink, uint64_t used_slots_at,
                      uint64_t used_words_at)
{
    record.used_slots = sink.place<uint32_t>(used_slots_at);
    record.used_slots_end = record.used_slots + (set->used_slots_end - set->used_slots);
    record.used_words = sink.place<uint32_t>(used_words_at);
    record.used_words_end = record.used_words + (set->used_words_end - set->used_words);
}

// In a header over an image: the used lists relocated (slots and words entries, checked
// against the extent), each end at its start. false after the corruption error.
template <class Set>
bool relocate_used_lists(Set *set, const Set *image, const image_extent *extent, uint64_t slots, uint64_t words)
{
    const uint32_t *used_slots = nullptr;
    const uint32_t *used_words = nullptr;
    if (!image_place(extent, image->used_slots, slots, &used_slots) ||
        !image_place(extent, image->used_words, words, &used_words))
        return false;
    set->used_slots = set->used_slots_end = const_cast<uint32_t *>(used_slots);
    set->used_words = set->used_words_end = const_cast<uint32_t *>(used_words);
    return true;
}

}  // namespace hash_lset_core
