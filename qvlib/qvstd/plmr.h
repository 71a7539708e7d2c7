// Memory regions. plmr: bump allocation from a chain of doubling blocks, released all at
// once (tracked mode with block size 0: one heap block per allocation). fbmr: fixed-size
// elements from chunks of 10,000 with a free list. fsmr: one arena carved into size
// classes, each block behind an 8-byte header naming its class. None of them locks.
#pragma once

#include <cstdint>
#include <cstdio>

struct dp_tab;

struct plmr_block {
    uint32_t size;       // bytes of memory
    char *memory;
    plmr_block *next;    // null at the end of the chain
};

struct plmr {
    uint32_t tracked;         // 1 when made with block size 0
    uint32_t tracked_count;   // tracked allocations
    dp_tab *tracked_blocks;   // the tracked allocations; null inside a parent region
    uint32_t total;           // block sizes plus the record itself
    plmr_block *first;        // null in tracked mode
    plmr_block *current;      // the block allocations come from
    uint32_t free_in_block;
    uint32_t used_in_block;
    char *block_memory;       // the current block's memory
    plmr *parent;             // where this region's own memory comes from, or null
};

constexpr uint32_t PLMR_MAX_BLOCK = 20000000;   // blocks double up to this size

plmr *init_plmr(uint32_t block_size);                   // null when a memory handler returned
plmr *plmr_init_plmr(uint32_t block_size, plmr *parent);
void *plmr_alloc(plmr *region, uint64_t size);          // 8-aligned, not zeroed; null after "Unable to allocate plmr memory."
uint32_t plmr_new_bloc_size(uint32_t size);
void clear_plmr(plmr *region);
void free_plmr(plmr *region);                           // regions from init_plmr only
uint32_t mem_plmr(const plmr *region);
int assert_struct_plmr(const plmr *region);

struct fbmr {
    uint32_t count;          // reference count, 0 at creation
    int32_t owner;           // owner tag
    uint32_t element_size;
    uint32_t chunk_size;     // element_size × 10,000
    uint32_t free_count;
    dp_tab *free_list;
    uint32_t chunk_count;
    dp_tab *chunks;
    char *current_chunk;
    uint32_t used_in_chunk;
};

fbmr *init_fbmr(uint32_t ignored, uint32_t element_size);
void *fbmr_alloc(fbmr *region, uint32_t size);          // null with an error when size differs
void fbmr_free(fbmr *region, void *element);
void rm_fbmr(fbmr *region, int32_t owner);

struct fsmr {
    int32_t owner;           // owner tag first: this record keeps the reverse order
    uint32_t count;          // reference count
    uint32_t arena_size;
    char *arena;
    uint32_t arena_used;     // offset of the untouched tail
    uint32_t bytes_free;
    uint32_t class_count;
    uint32_t *class_sizes;
    uint32_t *free_counts;
    dp_tab **free_lists;
};

fsmr *init_fsmr(uint32_t arena_size, const uint32_t *class_sizes);  // sizes end with QV_END_OF_LIST
void *fsmr_alloc(fsmr *region, uint32_t length);         // null when no class fits or the arena is spent
void fsmr_free(fsmr *region, void *block);
void display_fsmr(FILE *file, const fsmr *region);
void rm_fsmr(fsmr *region, int32_t owner);
