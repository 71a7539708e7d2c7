// tcache: a cache from byte-string keys to blocks of bytes held in a fixed segmented region
// (fsmr), bounded by a number of slots and by the region, evicting the least recently used
// block. Priorities come from one process-wide counter, so blocks of different caches order
// among themselves too. A trace switch prints the whole content after every operation. No
// locks around a cache: one thread uses it at a time.
#pragma once

#include <cstdint>

struct d_string;
struct fsmr;
struct hash_string;
struct long_info_heap;

constexpr uint32_t TCACHE_BLOCK_HEADER = 12;   // key length, data length, priority (int32 each)
constexpr uint32_t TCACHE_SPARE_BYTES = 100;   // free region bytes a put wants beyond its block
constexpr uint32_t TCACHE_LRU_EXTRA = 10;      // heap room beyond the slot count

struct tcache {
    int32_t owner;            // owner tag first; -1 lets any holder release
    uint32_t use_count;       // reference count
    uint32_t slot_count;
    char **slots;             // slot_count blocks in the region, null when free
    uint32_t next_free;       // a free slot, or QV_NONE when every slot is used
    int32_t *used;            // slot_count flags, 1 used
    hash_string *keys;        // key -> slot; the keys in a region of their own
    long_info_heap *lru;      // (priority, slot), smallest priority on top
    fsmr *region;             // the blocks: header, key bytes, data bytes
};

// Life cycle. block_sizes (ended by QV_END_OF_LIST) cuts the region_size bytes of blocks and
// the key_room × slot_count bytes of keys. Null (after releasing what was made) when any part
// cannot be made, or after "Cache without slots" for slot_count 0.
tcache *init_tcache(uint32_t slot_count, uint32_t region_size, const uint32_t *block_sizes, uint32_t key_room);
// Owner first: nothing unless owner matches the tag or the tag is -1; lowers a use count of 2
// or more; otherwise frees everything.
void rm_tcache(tcache *cache, int32_t owner);

// Stores the block and gives its slot; -1 when the key is present (nothing changes) or the
// block cannot be stored (the key is then absent).
int32_t put_block_tcache(tcache *cache, const void *key, uint32_t key_length, const void *data,
                         uint32_t data_length);
// Makes the block the most recently used, copies its data and a NUL into out, its length into
// *out_length; 1, or 0 when the key is absent.
int get_block_tcache(d_string *out, uint32_t *out_length, const void *key, uint32_t key_length, tcache *cache);

// Process-wide switch: when set, every put and get prints each used slot's block,
// "key_len: %d\tdata_len: %d\tpriority: %d\tkey:%s\tdata: %s\n", on standard output.
void set_trace_tcache(int flag);
