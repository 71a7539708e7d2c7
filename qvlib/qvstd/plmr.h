// Memory regions. plmr: bump allocation from a chain of doubling blocks, released all at
// once (tracked mode with block size 0: one heap block per allocation). fbmr: fixed-size
// elements from chunks of 10,000 with a free list. fsmr: one arena carved into size
// classes, each block behind an 8-byte header naming its class. None of them locks: each
// belongs to one thread at a time.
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
    uint32_t total;           // block sizes plus the record itself (saturates at 4 GiB - 1)
    plmr_block *first;        // null in tracked mode
    plmr_block *current;      // the block allocations come from
    uint32_t free_in_block;
    uint32_t used_in_block;
    char *block_memory;       // the current block's memory
    plmr *parent;             // where this region's own memory comes from, or null
};

constexpr uint32_t PLMR_MAX_BLOCK = 20000000;   // blocks double up to this size
constexpr uint32_t PLMR_TRACKED_TABLE = 256;    // first size of a tracked region's table

// Life cycle. Constructors give null only when a memory handler returned.
// Block size 0: tracked mode. Otherwise a first block of exactly block_size bytes.
plmr *init_plmr(uint32_t block_size);
// A region whose record, descriptors and blocks come from parent (init_plmr when parent is
// null); it goes with the parent and is never freed on its own. Block size 0: every
// allocation is made from the parent.
plmr *plmr_init_plmr(uint32_t block_size, plmr *parent);
// Drops every allocation: blocks are kept for reuse (the first becomes current again),
// tracked heap allocations are freed; a tracked region inside a parent is left alone.
void clear_plmr(plmr *region);
// Releases a region made by init_plmr and everything allocated from it; null passes, a
// region inside a parent is left alone.
void free_plmr(plmr *region);

// Allocation. At least size bytes (exactly size in tracked mode), 8-aligned in block mode,
// not zeroed; valid until the region is cleared or freed. Null after "Unable to allocate
// plmr memory." when no block could be had.
void *plmr_alloc(plmr *region, uint64_t size);
uint32_t plmr_new_bloc_size(uint32_t size);       // the block after one of size: 2 × size, at most PLMR_MAX_BLOCK
uint32_t mem_plmr(const plmr *region);             // the total
int assert_struct_plmr(const plmr *region);        // 1

struct fbmr {
    uint32_t count;          // reference count, 0 at creation
    int32_t owner;           // owner tag, 0 at creation
    uint32_t element_size;
    uint32_t chunk_size;     // element_size × 10,000
    uint32_t free_count;
    dp_tab *free_list;       // freed elements, reused last in first out
    uint32_t chunk_count;
    dp_tab *chunks;
    char *current_chunk;
    uint32_t used_in_chunk;  // bytes
};

constexpr uint32_t FBMR_CHUNK_ELEMENTS = 10000;

// New region with its first chunk; ignored is unused. Null when a memory handler returned
// or element_size is 0 or too large for a 32-bit chunk.
fbmr *init_fbmr(uint32_t ignored, uint32_t element_size);
// One element; null after "Incorrect block size: %d compared to predefined %d" when size
// differs from the element size, or when no chunk could be had.
void *fbmr_alloc(fbmr *region, uint32_t size);
void fbmr_free(fbmr *region, void *element);      // only elements this region handed out, once
// Owner first: nothing unless owner matches; then frees at a count below 2, else lowers it.
void rm_fbmr(fbmr *region, int32_t owner);

struct fsmr {
    int32_t owner;           // owner tag first: this record keeps the reverse order
    uint32_t count;          // reference count
    uint32_t arena_size;
    char *arena;
    uint32_t arena_used;     // offset of the untouched tail
    uint32_t bytes_free;     // arena size minus blocks and headers handed out
    uint32_t class_count;
    uint32_t *class_sizes;
    uint32_t *free_counts;
    dp_tab **free_lists;
};

constexpr uint32_t FSMR_HEADER = 8;   // bytes before each block; the first 4 hold its class index

// New region over one arena; class_sizes ends with QV_END_OF_LIST and gives the order in
// which classes are tried. Null when a memory handler returned.
fsmr *init_fsmr(uint32_t arena_size, const uint32_t *class_sizes);
// A block of the first class holding length (raised to 8); null, silently, when no class
// fits or the arena's tail is spent.
void *fsmr_alloc(fsmr *region, uint32_t length);
void fsmr_free(fsmr *region, void *block);        // only blocks this region handed out, once
// "%d SEGMENTS.\n", then "SEGMENT %d: BLOCK_SIZE=%d FIRST_FREE_POS%d\n" per class.
void display_fsmr(FILE *file, const fsmr *region);
void rm_fsmr(fsmr *region, int32_t owner);        // owner first, as rm_fbmr
