// The parts of lset and slp that do not depend on the kind of key: the hash record's
// arrays, the image writer and the hash record's image.
#include "zade/hash_lset_core.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

namespace hash_lset_core {

uint32_t hash_size_for(uint32_t maximum)
{
    return static_cast<uint32_t>(static_cast<double>(maximum) * 1.4);
}

void push_used(uint32_t *&end, uint32_t value)
{
    *end++ = value;
    *end = QV_END_OF_LIST;
}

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

bool make_hash_index(hash_index &index, uint32_t size, uint32_t filter_words, uint32_t empty_slot,
                     uint64_t used_slot_count, uint64_t used_word_count)
{
    index.hash = static_cast<hash2 *>(qv_alloc0(sizeof(hash2)));
    index.used_slots = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * used_slot_count));
    index.used_words = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * used_word_count));
    if (index.hash == nullptr || index.used_slots == nullptr || index.used_words == nullptr) {
        free_hash_index(index);
        return false;
    }
    index.hash->size = size;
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
    return region != nullptr ? plmr_alloc(region, size) : qv_alloc(size);
}

image_sink::image_sink(void *buffer)
    : buffer_(static_cast<unsigned char *>(buffer)), base_(reinterpret_cast<uint64_t>(buffer))
{
}

image_sink::image_sink(FILE *file, uint64_t start) : file_(file), base_(start) {}

void image_sink::put(const void *bytes, uint64_t n)
{
    if (n == 0 || !ok_)
        return;
    if (buffer_ != nullptr)
        memcpy(buffer_ + position_, bytes, n);
    else if (fwrite(bytes, 1, n, file_) != n)
        ok_ = false;
    position_ += n;
}

void image_sink::zeros(uint64_t n)
{
    if (buffer_ == nullptr) {
        static const unsigned char zero_block[512] = {};
        for (uint64_t left = n; ok_ && left > 0;) {
            const uint64_t chunk = std::min<uint64_t>(left, sizeof zero_block);
            if (fwrite(zero_block, 1, chunk, file_) != chunk)
                ok_ = false;
            left -= chunk;
        }
    }
    position_ += n;
}

void image_sink::align()
{
    zeros(amem_size(position_) - position_);
}

bool aligned_stream(FILE *file, uint64_t *start)
{
    const long position = ftell(file);
    if (position < 0 || position % 8 != 0) {
        QV_RAISE(QV_ERR_WARNING, "Image position %ld is not a multiple of 8", position);
        return false;
    }
    *start = static_cast<uint64_t>(position);
    return true;
}

uint64_t hash2_image_bytes(const hash2 *hash, uint32_t filter_words)
{
    return amem_size(sizeof(hash2)) + amem_size(sizeof(uint32_t) * static_cast<uint64_t>(hash->size)) +
           amem_size(sizeof(uint32_t) * static_cast<uint64_t>(filter_words));
}

void emit_hash2(image_sink &sink, const hash2 *hash, uint32_t filter_words)
{
    const uint64_t slots_at = sink.position() + amem_size(sizeof(hash2));
    const uint64_t filter_at = slots_at + amem_size(sizeof(uint32_t) * static_cast<uint64_t>(hash->size));
    hash2 record = *hash;
    record.rebuilt_in_region = 0;
    record.slots = sink.place<uint32_t>(slots_at);
    record.filter = sink.place<uint32_t>(filter_at);
    sink.put(&record, sizeof record);
    sink.align();
    sink.put(hash->slots, sizeof(uint32_t) * static_cast<uint64_t>(hash->size));
    sink.align();
    sink.put(hash->filter, sizeof(uint32_t) * static_cast<uint64_t>(filter_words));
    sink.align();
}

hash2 *relocate_hash2(const hash2 *image, const image_extent *extent, uint32_t (*filter_words)(uint32_t),
                      plmr *region)
{
    if (!image_holds(extent, image, sizeof(hash2), 8))
        return nullptr;
    // Look-ups take positions modulo the size and read slots and filter words unchecked.
    const uint32_t *slots = nullptr;
    const uint32_t *filter = nullptr;
    if (!image_place(extent, image->slots, image->size, &slots) ||
        !image_place(extent, image->filter, filter_words(image->size), &filter))
        return nullptr;
    if (image->size == 0 || slots == nullptr || filter == nullptr) {
        image_corrupt(extent);
        return nullptr;
    }
    hash2 *hash = static_cast<hash2 *>(alloc_from(region, sizeof(hash2)));
    if (hash == nullptr)
        return nullptr;
    *hash = *image;
    hash->rebuilt_in_region = region != nullptr ? 1 : 0;
    hash->slots = const_cast<uint32_t *>(slots);
    hash->filter = const_cast<uint32_t *>(filter);
    return hash;
}

}  // namespace hash_lset_core
