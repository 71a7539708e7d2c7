// general_cache: an index from key to slot, the blocks in their slots, and the policy's queue
// of nodes that names the next victim. A put makes room by evicting at most one block.
#include "zade/general_cache.h"

#include <climits>
#include <cstring>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/dynamic_queue.h"
#include "zade/hash_string.h"
#include "zade/priority_queue.h"

namespace {

// Whole seconds cut to 32 bits; the default clock of a new cache and the starting info of a timed
// node.
uint32_t seconds_now() { return static_cast<uint32_t>(time(nullptr)); }

bool known_policy(int32_t policy) { return policy >= GENERAL_CACHE_FIFO && policy <= GENERAL_CACHE_LFU; }

// A NUL-ended private copy of size bytes (an empty copy for none).
char *copy_bytes(const void *bytes, uint32_t size)
{
    // The size is widened before the 1 is added: at 4294967295 a 32-bit sum would wrap to 0,
    // leaving no room for the bytes or the closing NUL.
    char *copy = static_cast<char *>(qv_alloc(uint64_t{size} + 1));
    if (copy == nullptr)
        return nullptr;
    if (size != 0)
        memcpy(copy, bytes, size);
    copy[size] = 0;
    return copy;
}

void release_node(void *node) { free_container_node(static_cast<container_node *>(node)); }

// Takes the block out of its slot: out of the index and the counts, its slot free again.
// The block's node is left to the queue that holds it.
void drop_block(general_cache *cache, uint32_t slot)
{
    general_cache_block *block = cache->slots[slot];
    // The key bytes and both lengths belong to the block, so the index entry is removed and the
    // byte count lowered before the block is freed.
    rm_key_ws_hash_string(cache->index, block->key, block->key_length);
    cache->entries--;
    cache->used_bytes -= static_cast<int32_t>(block->key_length + block->data_size);
    free_general_cache_block(block);
    cache->slots[slot] = nullptr;
    // The queue was made with room for every slot, so giving one back cannot fail for room;
    // only its node allocation can, and then the slot is lost to reuse, not corrupted.
    enqueue_dynamic_queue(cache->free_slots, &slot, sizeof slot);
}

// Evicts the policy's victim; false when no live block is queued.
bool evict_one(general_cache *cache)
{
    // FIFO nodes need no look at valid: a put on a present key edits the block in place and queues
    // no second node, so each queued node stands for one stored block. The queue's records are
    // node addresses, which is why the dequeue writes into the pointer itself.
    if (cache->policy == GENERAL_CACHE_FIFO) {
        container_node *node = nullptr;
        uint32_t size = 0;
        if (dequeue_dynamic_queue(cache->policy_queue.fifo, &node, &size) != 0)
            return false;
        const uint32_t slot = node->slot;
        free_container_node(node);
        drop_block(cache, slot);
        return true;
    }
    // Dead nodes are popped and freed until a live one turns up. Under LFU a block stored and then
    // read twice has queued infos 0, 1 and 2, of which only 2 is live: popping 0 and 1 frees just
    // the nodes, and popping 2 drops the block.
    for (;;) {
        container_node *node = static_cast<container_node *>(remove_priority_queue(cache->policy_queue.heap));
        if (node == nullptr)
            return false;
        // Both fields are read out before the node is freed. The block still points at that node
        // for a moment, but drop_block does not follow the pointer.
        const bool live = node->valid != 0;
        const uint32_t slot = node->slot;
        free_container_node(node);
        if (live) {
            drop_block(cache, slot);
            return true;
        }
    }
}

// Queues the node of a block just stored; false when the queue could not take it.
bool queue_node(general_cache *cache, container_node *node)
{
    // The FIFO takes the node's address as a record, the heap takes the pointer itself; both
    // answer 0 on success. From then on the queue owns the node and frees it when it is popped or
    // cleared.
    if (cache->policy == GENERAL_CACHE_FIFO)
        return enqueue_dynamic_queue(cache->policy_queue.fifo, &node, sizeof node) == 0;
    return insert_priority_queue(cache->policy_queue.heap, node, 0) == 0;
}

}  // namespace

general_cache_block_info *init_general_cache_block_info(int32_t policy, uint32_t value)
{
    general_cache_block_info *info =
        static_cast<general_cache_block_info *>(qv_alloc(sizeof(general_cache_block_info)));
    // Under an unknown policy the value passed is replaced by 0, and reading it back gives
    // GENERAL_CACHE_NO_INFO rather than that 0.
    if (info != nullptr)
        info->value = known_policy(policy) ? value : 0;
    return info;
}

uint32_t get_intkey_general_cache_block_info(const general_cache_block_info *info, int32_t policy)
{
    return known_policy(policy) && info != nullptr ? info->value : GENERAL_CACHE_NO_INFO;
}

void set_intkey_general_cache_block_info(general_cache_block_info *info, int32_t policy, uint32_t value)
{
    if (known_policy(policy) && info != nullptr)
        info->value = value;
}

void free_general_cache_block_info(general_cache_block_info *info) { qv_free(info); }

container_node *init_container_node(int32_t policy, uint32_t slot)
{
    container_node *node = static_cast<container_node *>(qv_alloc(sizeof(container_node)));
    if (node == nullptr)
        return nullptr;
    // A starting value only: put_block_general_cache writes its own number over it, taken from the
    // cache's clock, before the node is queued.
    const bool timed = policy == GENERAL_CACHE_LRU || policy == GENERAL_CACHE_LRU_2;
    node->info = init_general_cache_block_info(policy, timed ? seconds_now() : 0);
    if (node->info == nullptr) {
        qv_free(node);
        return nullptr;
    }
    node->valid = 1;
    node->slot = slot;
    node->policy = policy;
    return node;
}

container_node *copy_container_node(const container_node *node)
{
    // The copy gets an info record of its own, so raising its value later leaves the key of the
    // node already in the heap, and with it the heap's order, untouched.
    container_node *copy = init_container_node(node->policy, node->slot);
    if (copy != nullptr)
        copy->info->value = node->info->value;
    return copy;
}

void free_container_node(container_node *node)
{
    if (node == nullptr)
        return;
    free_general_cache_block_info(node->info);
    qv_free(node);
}

int compare_nodes_container_node(const void *a, const void *b)
{
    // Compared, not subtracted: for 0 and 4294967295 the unsigned difference is 1, which would put
    // the smaller value last.
    const uint32_t x = static_cast<const container_node *>(a)->info->value;
    const uint32_t y = static_cast<const container_node *>(b)->info->value;
    return x < y ? -1 : x > y ? 1 : 0;
}

general_cache_block *init_general_cache_block(const void *key, uint32_t key_length, const void *data, uint32_t size)
{
    // Zero-filled, so a block whose key or data copy failed can go through
    // free_general_cache_block with null pointers in it, and node stays null until the block is
    // stored.
    general_cache_block *block = static_cast<general_cache_block *>(qv_alloc0(sizeof(general_cache_block)));
    if (block == nullptr)
        return nullptr;
    block->key = copy_bytes(key, key_length);
    block->data = block->key == nullptr ? nullptr : copy_bytes(data, size);
    if (block->data == nullptr) {
        free_general_cache_block(block);
        return nullptr;
    }
    block->key_length = key_length;
    block->data_size = size;
    return block;
}

void free_general_cache_block(general_cache_block *block)
{
    if (block == nullptr)
        return;
    qv_free(block->key);
    qv_free(block->data);
    qv_free(block);
}

general_cache *init_general_cache(int32_t max_entries, int32_t max_bytes, int32_t policy)
{
    if (!known_policy(policy)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown cache policy (%d)", policy);
        return nullptr;
    }
    if (max_entries < 0 || max_bytes < 0) {
        QV_RAISE(QV_ERR_ERROR, "Negative cache limit (%d entries, %d bytes)", max_entries, max_bytes);
        return nullptr;
    }
    general_cache *cache = static_cast<general_cache *>(qv_alloc0(sizeof(general_cache)));
    if (cache == nullptr)
        return nullptr;
    // Set before anything that can fail, because free_general_cache reads the policy to tell which
    // member of the union it has to release.
    cache->policy = policy;
    cache->max_entries = max_entries;
    cache->max_bytes = max_bytes;
    cache->clock = seconds_now;
    const uint32_t slots = static_cast<uint32_t>(max_entries);
    cache->index = init_hash_string(slots, 0);
    // A limit of 0 entries still asks for one pointer, which keeps the request above zero bytes.
    cache->slots = static_cast<general_cache_block **>(qv_alloc0(uint64_t{slots == 0 ? 1 : slots} * sizeof(void *)));
    cache->free_slots = init_dynamic_queue(slots);
    if (policy == GENERAL_CACHE_FIFO)
        cache->policy_queue.fifo = init_dynamic_queue(slots);
    else
        cache->policy_queue.heap = init_priority_queue(compare_nodes_container_node);
    // fifo and heap share the same storage, so this one null test serves whichever queue was made.
    bool made = cache->index != nullptr && cache->slots != nullptr && cache->free_slots != nullptr &&
                cache->policy_queue.fifo != nullptr;
    // Slot numbers go in ascending, so a new cache hands out 0, 1, 2 and so on. The loop ends at
    // the first failed enqueue and the whole cache is then given up.
    for (uint32_t slot = 0; made && slot < slots; slot++)
        made = enqueue_dynamic_queue(cache->free_slots, &slot, sizeof slot) == 0;
    if (!made) {
        free_general_cache(cache);
        return nullptr;
    }
    return cache;
}

int reset_block_flags_general_cache(general_cache *cache)
{
    // free_general_cache also comes through here for the heap policies, at times with a cache that
    // is only half built; hence the null tests on the queues, the slots and the index below.
    if (cache->policy == GENERAL_CACHE_FIFO)
        return -1;
    if (cache->policy_queue.heap != nullptr)
        clear_priority_queue(cache->policy_queue.heap, release_node);
    // The nodes are gone: the blocks go too, so no block is left pointing at a freed node.
    for (int32_t slot = 0; cache->slots != nullptr && slot < cache->max_entries; slot++) {
        free_general_cache_block(cache->slots[slot]);
        cache->slots[slot] = nullptr;
    }
    if (cache->index != nullptr)
        clear_hash_string(cache->index);
    if (cache->free_slots != nullptr) {
        // The numbers still queued are drained before the full set goes back in; otherwise a slot
        // that was free already would be listed twice and handed to two blocks.
        uint32_t slot = 0, size = 0;
        while (dequeue_dynamic_queue(cache->free_slots, &slot, &size) == 0) {
        }
        for (slot = 0; slot < static_cast<uint32_t>(cache->max_entries); slot++)
            enqueue_dynamic_queue(cache->free_slots, &slot, sizeof slot);
    }
    cache->entries = 0;
    cache->used_bytes = 0;
    return 0;
}

void free_general_cache(general_cache *cache)
{
    if (cache == nullptr)
        return;
    // For the heap policies the reset has freed the blocks and nulled their slots, so the loop
    // over the slots further down finds blocks only under FIFO.
    if (cache->policy != GENERAL_CACHE_FIFO) {
        reset_block_flags_general_cache(cache);
        free_priority_queue(cache->policy_queue.heap);
    } else if (cache->policy_queue.fifo != nullptr) {
        container_node *node = nullptr;
        uint32_t size = 0;
        while (dequeue_dynamic_queue(cache->policy_queue.fifo, &node, &size) == 0)
            free_container_node(node);
        free_dynamic_queue(cache->policy_queue.fifo);
    }
    for (int32_t slot = 0; cache->slots != nullptr && slot < cache->max_entries; slot++)
        free_general_cache_block(cache->slots[slot]);
    qv_free(cache->slots);
    free_dynamic_queue(cache->free_slots);
    free_hash_string(cache->index);
    qv_free(cache);
}

int put_block_general_cache(general_cache *cache, const void *key, uint32_t key_length, const void *data,
                            uint32_t data_size)
{
    if (QV_FAILED(cache != nullptr && (key != nullptr || key_length == 0) && (data != nullptr || data_size == 0)))
        return GENERAL_CACHE_STORED;
    // Summed in 64 bits, since two 32-bit lengths can pass 4294967295 together and would look
    // small after wrapping.
    const int64_t size = int64_t{key_length} + data_size;
    if (size > INT32_MAX)
        return GENERAL_CACHE_STORED;   // the byte counts are 32-bit
    bool replaced = false, evicted = false;
    uint32_t remembered_uses = 0;
    uint32_t slot = get_info_ws_hash_string(key, key_length, cache->index);
    if (slot != QV_NONE) {
        general_cache_block *block = cache->slots[slot];
        if (cache->policy == GENERAL_CACHE_FIFO) {
            // In place: the block keeps its place in the FIFO.
            char *copy = copy_bytes(data, data_size);
            // The new copy exists before the old data is touched, so running out of memory leaves
            // the block as it was. The size change is taken in signed 64 bits: going from 30 bytes
            // to 10 adds -20.
            if (copy == nullptr)
                return GENERAL_CACHE_STORED;
            cache->used_bytes += static_cast<int32_t>(int64_t{data_size} - block->data_size);
            qv_free(block->data);
            block->data = copy;
            block->data_size = data_size;
            return GENERAL_CACHE_REPLACED;
        }
        // The heap still holds this node, and the block is the only way to reach it from here, so
        // it is marked dead, and its use count read, before drop_block frees the block.
        block->node->valid = 0;   // popped and freed later
        if (cache->policy == GENERAL_CACHE_LFU)
            remembered_uses = block->node->info->value + 1;
        drop_block(cache, slot);
        replaced = true;
    }
    // A replaced block has already left both counts, so rewriting a key in a cache full by entries
    // evicts nothing for that reason. With max_bytes 100, 90 used and a new block of 30, one
    // victim of 10 goes and the cache ends at 110.
    if (cache->used_bytes + size > cache->max_bytes || cache->entries >= cache->max_entries) {
        if (!evict_one(cache))
            return GENERAL_CACHE_STORED;
        evicted = true;
    }
    // One eviction may leave the total above max_bytes, so the 32-bit counter needs its own guard.
    // It stands before a slot is taken, so there is nothing to hand back here.
    if (cache->used_bytes + size > INT32_MAX)
        return GENERAL_CACHE_STORED;
    uint32_t slot_size = 0;
    if (dequeue_dynamic_queue(cache->free_slots, &slot, &slot_size) != 0)
        return GENERAL_CACHE_STORED;
    general_cache_block *block = init_general_cache_block(key, key_length, data, data_size);
    container_node *node = block == nullptr ? nullptr : init_container_node(cache->policy, slot);
    bool stored = node != nullptr;
    if (stored) {
        uint32_t info = cache->clock();
        if (cache->policy == GENERAL_CACHE_LFU)
            info = replaced ? remembered_uses + 1 : 0;
        // Written before queue_node, because the heap places a node by this value at insertion.
        node->info->value = info;
        stored = add_elt_ws_hash_string(cache->index, key, key_length, slot) != HASH_STRING_ADD_FAILED;
        // The index entry was added just above; left in place, it would lead later lookups to a
        // slot without a block.
        if (stored && !queue_node(cache, node)) {
            rm_key_ws_hash_string(cache->index, key, key_length);
            stored = false;
        }
    }
    if (!stored) {
        free_container_node(node);
        free_general_cache_block(block);
        // Back at the head, so the next put takes this same slot again.
        insert_head_dynamic_queue(cache->free_slots, &slot, sizeof slot);
        return GENERAL_CACHE_STORED;
    }
    // Every step that can fail is behind us; only now do the slot and the counts change, which
    // keeps a failed put from leaving a half-stored block.
    block->node = node;
    cache->slots[slot] = block;
    cache->used_bytes += static_cast<int32_t>(size);
    cache->entries++;
    // A put that both replaced its key and evicted another block answers GENERAL_CACHE_REPLACED.
    return replaced ? GENERAL_CACHE_REPLACED : evicted ? GENERAL_CACHE_EVICTED : GENERAL_CACHE_STORED;
}

uint32_t get_block_general_cache(d_string *out, const void *key, uint32_t key_length, general_cache *cache)
{
    if (QV_FAILED(cache != nullptr && out != nullptr))
        return 0;
    const uint32_t slot = get_info_ws_hash_string(key, key_length, cache->index);
    if (slot == QV_NONE)
        return 0;
    general_cache_block *block = cache->slots[slot];
    // The data is handed out before the use is recorded, so a failed copy changes neither the
    // block's time nor its count.
    if (memcpy_d_string(out, block->data, block->data_size) == 0)
        return 0;
    if (cache->policy == GENERAL_CACHE_FIFO)
        return block->data_size;
    // A use queues a fresh node; the old one dies in the queue. Without memory for the copy
    // the block keeps its old node, which is still a sound answer.
    container_node *copy = copy_container_node(block->node);
    if (copy == nullptr)
        return block->data_size;
    copy->info->value = cache->policy == GENERAL_CACHE_LFU ? block->node->info->value + 1 : cache->clock();
    if (insert_priority_queue(cache->policy_queue.heap, copy, 0) != 0) {
        free_container_node(copy);
        return block->data_size;
    }
    // The old node dies only once the new one is queued, so the block has a live node in the heap
    // at each point where this function can return.
    block->node->valid = 0;
    block->node = copy;
    return block->data_size;
}
