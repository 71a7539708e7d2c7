// The parts of lset and slp that do not depend on the kind of key: the hash record's
// arrays, the image writer and the hash record's image.
#include "zade/hash_lset_core.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

namespace hash_lset_core {

// The spare slots let the probe loop of place_new_key end at an empty one: 10 ids give 14 slots, 3
// give 4, but 1 gives just 1.
uint32_t hash_size_for(uint32_t maximum)
{
    return static_cast<uint32_t>(static_cast<double>(maximum) * 1.4);
}

// Overwrites the old end mark and leaves end on the new one. Nothing checks the room, so a list
// needs one entry more than the values it will hold.
void push_used(uint32_t *&end, uint32_t value)
{
    *end++ = value;
    *end = QV_END_OF_LIST;
}

// Also takes the partly built index of a failed make_hash_index, whose record may be null.
void free_hash_index(hash_index &index)
{
    if (index.hash != nullptr) {
        qv_free(index.hash->slots);
        qv_free(index.hash->filter);
        qv_free(index.hash);
    }
    qv_free(index.used_slots);
    qv_free(index.used_words);
    index = hash_index{};
}

// Both used counts must be at least 1, since an empty list still stores its end mark.
bool make_hash_index(hash_index &index, uint32_t size, uint32_t filter_words, uint32_t empty_slot,
                     uint64_t used_slot_count, uint64_t used_word_count)
{
    // Zeroed, so that a failure before the arrays are allocated leaves null pointers for
    // free_hash_index to read.
    index.hash = static_cast<hash2 *>(qv_alloc0(sizeof(hash2)));
    index.used_slots = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * used_slot_count));
    index.used_words = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * used_word_count));
    if (index.hash == nullptr || index.used_slots == nullptr || index.used_words == nullptr) {
        free_hash_index(index);
        return false;
    }
    index.hash->size = size;
    // Left unzeroed because the fill below writes every slot.
    index.hash->slots = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * static_cast<uint64_t>(size)));
    index.hash->filter = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * static_cast<uint64_t>(filter_words)));
    if (index.hash->slots == nullptr || index.hash->filter == nullptr) {
        free_hash_index(index);
        return false;
    }
    std::fill_n(index.hash->slots, size, empty_slot);
    index.used_slots[0] = QV_END_OF_LIST;
    index.used_words[0] = QV_END_OF_LIST;
    return true;
}

// ---------------------------------------------------------------------------------------
// Memory images

void *alloc_from(plmr *region, uint64_t size)
{
    // Region blocks are not freed singly; discard_image_header frees heap ones only.
    return region != nullptr ? plmr_alloc(region, size) : qv_alloc(size);
}

bool aligned_stream(FILE *file, uint64_t *start)
{
    // A failed ftell gives -1 and takes the same warning path as a position such as 20; 24 passes.
    const long position = ftell(file);
    if (position < 0 || position % 8 != 0) {
        QV_RAISE(QV_ERR_WARNING, "Image position %ld is not a multiple of 8", position);
        return false;
    }
    *start = static_cast<uint64_t>(position);
    return true;
}

}  // namespace hash_lset_core
