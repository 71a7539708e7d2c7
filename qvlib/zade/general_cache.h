// general_cache: an in-memory cache from byte-string keys to copied blocks of bytes, bounded
// by a number of entries and of bytes, evicting one block per put by one of four policies:
// first in first out, least recently used (two codes) and least frequently used. Blocks
// replaced or used stay in the priority queue as dead nodes until they are popped. Times are
// whole seconds. No locks: one thread uses a cache at a time.
#pragma once

#include <cstdint>

struct d_string;
struct dynamic_queue;
struct hash_string;
struct priority_queue;

// Replacement policies.
constexpr int32_t GENERAL_CACHE_FIFO = 0;
constexpr int32_t GENERAL_CACHE_LRU = 1;
constexpr int32_t GENERAL_CACHE_LRU_2 = 2;   // behaves exactly as GENERAL_CACHE_LRU
constexpr int32_t GENERAL_CACHE_LFU = 3;
// What an info record of a policy outside 0 to 3 reads as.
constexpr uint32_t GENERAL_CACHE_NO_INFO = 4294967295u;

// Answers of put_block_general_cache.
constexpr int GENERAL_CACHE_STORED = 0;     // also: nothing stored, no room could be made
constexpr int GENERAL_CACHE_REPLACED = 1;   // the key was present; its block was replaced
constexpr int GENERAL_CACHE_EVICTED = 2;    // another block was evicted to make room

// The policy's number for a block: its time in seconds (policies 0 to 2) or use count (3).
struct general_cache_block_info {
    uint32_t value;
};

struct container_node {
    uint32_t valid;                        // 1 live, 0 dead (replaced; freed when popped)
    uint32_t slot;                         // the block's slot
    general_cache_block_info *info;        // what the queue orders by
    int32_t policy;
};

struct general_cache_block {
    char *key;               // own copy (NUL after the key_length bytes)
    uint32_t key_length;
    char *data;              // own copy (NUL after the data_size bytes)
    uint32_t data_size;
    container_node *node;    // the block's live node
};

using general_cache_clock = uint32_t (*)();   // the current time in whole seconds

struct general_cache {
    hash_string *index;                   // key -> slot
    union {
        dynamic_queue *fifo;              // policy 0: node addresses, oldest first
        priority_queue *heap;             // policies 1 to 3: nodes, smallest info first
    } policy_queue;
    int32_t policy;
    general_cache_block **slots;          // max_entries block pointers, null when free
    dynamic_queue *free_slots;            // free slot numbers (4-byte records), first taken first
    int32_t max_entries;
    int32_t entries;
    int32_t max_bytes;
    int32_t used_bytes;                   // key lengths plus data sizes of the blocks held
    general_cache_clock clock;            // time(), unless a caller sets another
};

// Life cycle. Null when memory ran out, or after "Unknown cache policy (%d)" or a negative
// limit (code 0).
general_cache *init_general_cache(int32_t max_entries, int32_t max_bytes, int32_t policy);
// Drops every block, the queues, the index and the record; null passes.
void free_general_cache(general_cache *cache);
// Policies 1 to 3: drops every block and node, leaving an empty cache; 0. Policy 0: -1,
// nothing changes.
int reset_block_flags_general_cache(general_cache *cache);

// Stores copies of key and data. GENERAL_CACHE_REPLACED, GENERAL_CACHE_EVICTED or
// GENERAL_CACHE_STORED; also GENERAL_CACHE_STORED with nothing stored when no live block
// could be evicted, when memory ran out, or for a block past 2^31 - 1 bytes. Only one block
// is evicted per put, so used_bytes may pass max_bytes.
int put_block_general_cache(general_cache *cache, const void *key, uint32_t key_length, const void *data,
                            uint32_t data_size);
// Copies the key's data into out and gives its size; 0 when absent (out unchanged).
uint32_t get_block_general_cache(d_string *out, const void *key, uint32_t key_length, general_cache *cache);

// Blocks, nodes and infos. Constructors give null when memory ran out.
general_cache_block *init_general_cache_block(const void *key, uint32_t key_length, const void *data,
                                              uint32_t size);
void free_general_cache_block(general_cache_block *block);   // the copies and the block, not its node
// A live node: info the current time for policies 1 and 2, else 0.
container_node *init_container_node(int32_t policy, uint32_t slot);
container_node *copy_container_node(const container_node *node);   // live, with an equal info value
void free_container_node(container_node *node);                    // with its info; null passes
// -1, 0 or 1 as a's info is below, equal to or above b's (unsigned); takes container_node pointers.
int compare_nodes_container_node(const void *a, const void *b);

general_cache_block_info *init_general_cache_block_info(int32_t policy, uint32_t value);
uint32_t get_intkey_general_cache_block_info(const general_cache_block_info *info, int32_t policy);
void set_intkey_general_cache_block_info(general_cache_block_info *info, int32_t policy, uint32_t value);
void free_general_cache_block_info(general_cache_block_info *info);
