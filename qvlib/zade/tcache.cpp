// tcache: blocks in a segmented region, a key table in a region of its own, and a min heap of
// (priority, slot) that names the least recently used block.
#include "zade/tcache.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/spaced_primes.h"
#include "zade/hash_string.h"
#include "zade/keyed_heaps.h"

namespace {

// The last priority handed out, shared by every cache; atomic so that caches of different
// threads never race on it (one cache still belongs to one thread at a time).
std::atomic<uint32_t> next_value{0};
std::atomic<int> trace_tcache{0};

// Block in the region (native int32 fields; the region is private memory, never a file):
//   int32 key length, int32 data length, int32 priority, key bytes, data bytes
struct block_header {
    int32_t key_length;
    int32_t data_length;
    int32_t priority;
};
static_assert(sizeof(block_header) == TCACHE_BLOCK_HEADER);

block_header header_of(const char *block)
{
    block_header header;
    memcpy(&header, block, sizeof header);
    return header;
}

void set_priority(char *block, uint32_t priority)
{
    const int32_t value = static_cast<int32_t>(priority);
    memcpy(block + offsetof(block_header, priority), &value, sizeof value);
}

const char *key_of(const char *block) { return block + TCACHE_BLOCK_HEADER; }
const char *data_of(const char *block) { return block + TCACHE_BLOCK_HEADER + header_of(block).key_length; }

void trace(const tcache *cache)
{
    if (trace_tcache.load(std::memory_order_relaxed) == 0)
        return;
    for (uint32_t slot = 0; slot < cache->slot_count; slot++) {
        if (cache->used[slot] != 1)
            continue;
        const char *block = cache->slots[slot];
        const block_header h = header_of(block);
        qv_diag(QV_DIAG_OUTPUT, "key_len: %d\tdata_len: %d\tpriority: %d\tkey:%.*s\tdata: %.*s\n", h.key_length,
                h.data_length,
               h.priority, h.key_length, key_of(block), h.data_length, data_of(block));
    }
}

// Evicts the least recently used block; false when no block is held.
bool evict_lru(tcache *cache)
{
    int32_t slot = 0;
    if (pop_long_info_heap(cache->lru, &slot) == QV_NONE)
        return false;
    char *block = cache->slots[slot];
    rm_key_ws_hash_string(cache->keys, key_of(block), static_cast<uint32_t>(header_of(block).key_length));
    fsmr_free(cache->region, block);
    cache->slots[slot] = nullptr;
    cache->used[slot] = 0;
    cache->next_free = static_cast<uint32_t>(slot);
    return true;
}

// The first free slot after the one just used, cyclically; QV_NONE when all are used.
uint32_t find_next_free(const tcache *cache, uint32_t after)
{
    for (uint32_t step = 1; step <= cache->slot_count; step++) {
        const uint32_t slot = (after + step) % cache->slot_count;
        if (cache->used[slot] != 1)
            return slot;
    }
    return QV_NONE;
}

void free_parts(tcache *cache)
{
    free_hash_string(cache->keys);
    if (cache->lru != nullptr)
        rm_long_info_heap(cache->lru, cache->lru->owner);
    if (cache->region != nullptr)
        rm_fsmr(cache->region, cache->region->owner);
    qv_free(cache->slots);
    qv_free(cache->used);
    qv_free(cache);
}

}  // namespace

void set_trace_tcache(int flag) { trace_tcache.store(flag, std::memory_order_relaxed); }

tcache *init_tcache(uint32_t slot_count, uint32_t region_size, const uint32_t *block_sizes, uint32_t key_room)
{
    if (slot_count == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Cache without slots");
        return nullptr;
    }
    if (QV_FAILED(block_sizes != nullptr))
        return nullptr;
    tcache *cache = static_cast<tcache *>(qv_alloc0(sizeof(tcache)));
    if (cache == nullptr)
        return nullptr;
    cache->slot_count = slot_count;
    cache->next_free = 0;
    cache->slots = static_cast<char **>(qv_alloc0(uint64_t{slot_count} * sizeof(char *)));
    cache->used = static_cast<int32_t *>(qv_alloc0(uint64_t{slot_count} * sizeof(int32_t)));
    // The key table gives each bucket an equal share: round up so the slots get key_room each.
    const uint64_t buckets = qv_spaced_primes_closest(slot_count);
    const uint64_t key_bytes = (uint64_t{key_room} * slot_count + buckets - 1) / buckets;
    if (cache->slots != nullptr && cache->used != nullptr && key_bytes <= UINT32_MAX)
        cache->keys = init_with_fsmr_hash_string(slot_count, 0, block_sizes, static_cast<uint32_t>(key_bytes));
    if (cache->keys != nullptr)
        cache->lru = init_min_long_info_heap(slot_count + TCACHE_LRU_EXTRA);
    if (cache->lru != nullptr)
        cache->region = init_fsmr(region_size, block_sizes);
    if (cache->region == nullptr) {
        free_parts(cache);
        return nullptr;
    }
    return cache;
}

void rm_tcache(tcache *cache, int32_t owner)
{
    if (cache == nullptr || (cache->owner != owner && cache->owner != -1))
        return;
    if (cache->use_count >= 2) {
        cache->use_count--;
        return;
    }
    free_parts(cache);
}

int32_t put_block_tcache(tcache *cache, const void *key, uint32_t key_length, const void *data, uint32_t data_length)
{
    if (QV_FAILED(cache != nullptr && (key != nullptr || key_length == 0) && (data != nullptr || data_length == 0)))
        return -1;
    const uint32_t priority = next_value.fetch_add(1, std::memory_order_relaxed) + 1;
    if (get_info_ws_hash_string(key, key_length, cache->keys) != QV_NONE)
        return -1;
    const uint64_t block_size = uint64_t{TCACHE_BLOCK_HEADER} + key_length + data_length;
    // The header stores the lengths as int32 and the region hands out 32-bit blocks.
    if (block_size > INT32_MAX)
        return -1;
    for (;;) {
        if (cache->next_free != QV_NONE &&
            (uint64_t{cache->region->bytes_free} >= uint64_t{key_length} + data_length + TCACHE_SPARE_BYTES ||
             eo_long_info_heap(cache->lru) != 0))
            break;
        if (!evict_lru(cache))
            return -1;   // every slot taken yet nothing to evict: the heap lost an entry
    }
    const uint32_t slot = cache->next_free;
    if (add_elt_ws_hash_string(cache->keys, key, key_length, slot) == HASH_STRING_ADD_FAILED)
        return -1;
    char *block = static_cast<char *>(fsmr_alloc(cache->region, static_cast<uint32_t>(block_size)));
    if (block == nullptr) {
        rm_key_ws_hash_string(cache->keys, key, key_length);
        return -1;
    }
    const block_header header = {static_cast<int32_t>(key_length), static_cast<int32_t>(data_length),
                                 static_cast<int32_t>(priority)};
    memcpy(block, &header, sizeof header);
    if (key_length != 0)
        memcpy(block + TCACHE_BLOCK_HEADER, key, key_length);
    if (data_length != 0)
        memcpy(block + TCACHE_BLOCK_HEADER + key_length, data, data_length);
    if (push_long_info_heap(cache->lru, priority, static_cast<int32_t>(slot)) == 0) {
        rm_key_ws_hash_string(cache->keys, key, key_length);
        fsmr_free(cache->region, block);
        return -1;
    }
    cache->slots[slot] = block;
    cache->used[slot] = 1;
    cache->next_free = find_next_free(cache, slot);
    trace(cache);
    return static_cast<int32_t>(slot);
}

int get_block_tcache(d_string *out, uint32_t *out_length, const void *key, uint32_t key_length, tcache *cache)
{
    if (QV_FAILED(cache != nullptr && out != nullptr && out_length != nullptr))
        return 0;
    const uint32_t slot = get_info_ws_hash_string(key, key_length, cache->keys);
    if (slot == QV_NONE)
        return 0;
    char *block = cache->slots[slot];
    const block_header h = header_of(block);
    const uint32_t length = static_cast<uint32_t>(h.data_length);
    if (d_string_adapt_size(out, uint64_t{length} + 10) == 0 || memcpy_d_string(out, data_of(block), length) == 0)
        return 0;
    const uint32_t priority = next_value.fetch_add(1, std::memory_order_relaxed) + 1;
    set_priority(block, priority);
    // The new priority is the largest yet: the entry sinks from where it was.
    decrease_key_min_long_info_heap(cache->lru, static_cast<uint32_t>(h.priority), static_cast<int32_t>(slot),
                                    priority);
    *out_length = length;
    trace(cache);
    return 1;
}
