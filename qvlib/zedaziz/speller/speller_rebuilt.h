// Records of the speller family rebuilt over a memory image: each is followed by the region
// its parts were rebuilt from (null: the heap), so that its release knows what it may free
// whoever asks for it. Shared by the image modules only.
#pragma once

#include <cstdint>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/mem_image.h"

struct fso;

template <typename T> struct speller_rebuilt_record {
    T record;       // first: the record's address is the block's
    plmr *region;   // where the record and its parts were made, or null
};

// The region a rebuilt record (owner -1) was made in.
template <typename T> plmr *region_of_rebuilt(const T *record)
{
    return reinterpret_cast<const speller_rebuilt_record<T> *>(record)->region;
}

// A zeroed block for a rebuilt record, from region or the heap; null when no memory.
template <typename T> T *alloc_rebuilt(plmr *region)
{
    auto *block =
        static_cast<speller_rebuilt_record<T> *>(image_copy_alloc(region, 1, sizeof(speller_rebuilt_record<T>)));
    if (block == nullptr)
        return nullptr;
    block->region = region;
    return &block->record;
}

// A rebuilt record's own block goes back to the heap; from a region it goes with the region.
template <typename T> void free_rebuilt(T *record)
{
    if (record != nullptr && region_of_rebuilt(record) == nullptr)
        qv_free(record);
}

// What relocation made for an automaton: all of it from the heap; from a region only the
// band alphabets its first walks made on the heap.
void release_rebuilt_fso(fso *f, plmr *region);

// Whether every present part of object, and every present entry of its pointer arrays, has an
// image (the part's own error is raised otherwise): a part laid as zero bytes would leave a
// place naming the next part.
template <typename T, size_t N> bool parts_have_images(const T *object, const image_field<T> (&fields)[N])
{
    for (const image_field<T> &field : fields) {
        const void *part = image_field_value(object, field);
        if (part == nullptr || field.ops == nullptr)
            continue;
        if (field.part == image_part::nested && field.ops->mem(part) == 0)
            return false;
        if (field.part == image_part::pointer_array)
            for (uint64_t i = 0; i < field.count(object); i++)
                if (const void *entry = image_entry(object, field, i); entry != nullptr && field.ops->mem(entry) == 0)
                    return false;
    }
    return true;
}

// Image operations of other types the family's records hold.
extern const image_nested_ops tokenizer_o_nested_image_ops;
extern const image_nested_ops classifier_nested_image_ops;
extern const image_nested_ops hash_string_nested_image_ops;

// The top record rebuilt over length bytes at image, from the address its top words name;
// null after the corruption error when the bytes cannot hold the record.
template <typename T>
T *deserialize_rebuilt_top(const void *image, uint64_t length, plmr *region,
                           T *(*rebuild)(const T *, const image_extent *, plmr *))
{
    if (image == nullptr || length < sizeof(T)) {
        const image_extent whole = image_extent_of(image, length, 0, nullptr);
        image_corrupt(&whole);
        return nullptr;
    }
    const uint64_t built_at = static_cast<const mmap_top_words *>(image)->self_address;
    const image_extent extent = image_extent_of(image, length, built_at, nullptr);
    return rebuild(static_cast<const T *>(image), &extent, region);
}

// Releases a rebuilt top record with rm_offset (its parts' heap pieces while the image they
// may look at is still there, and the record when it is on the heap), then its mapping or
// segment with release_top, from a copy of its top words: the region may hold the record.
template <typename T> void release_rebuilt_top(T *record, void (*rm_offset)(T *), void (*release_top)(void *))
{
    mmap_top_words top;
    std::memcpy(static_cast<void *>(&top), record, sizeof top);
    rm_offset(record);
    release_top(&top);
}
