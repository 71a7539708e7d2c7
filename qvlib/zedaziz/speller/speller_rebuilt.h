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
