// The pooled memory region: a bump allocator over a chain of blocks that double in size,
// or, in tracked mode, one heap block per allocation remembered in a pointer table. A
// region may take all its own memory from a parent region.
#include "qvstd/plmr.h"

#include <algorithm>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"

static const char kNoPlmrMemory[] = "Unable to allocate plmr memory.";

// The total is an estimate for memory accounting: saturate rather than wrap.
static uint32_t add_to_total(uint32_t total, uint64_t bytes)
{
    uint64_t sum = static_cast<uint64_t>(total) + bytes;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// Memory for the region's own use: from the parent when there is one.
static void *region_memory(plmr *parent, uint64_t size)
{
    return parent != nullptr ? plmr_alloc(parent, size) : qv_alloc(size);
}

// A descriptor and its block; with a parent both stay behind in it on failure.
static plmr_block *new_block(plmr *parent, uint32_t size)
{
    plmr_block *block = static_cast<plmr_block *>(region_memory(parent, sizeof(plmr_block)));
    if (block == nullptr)
        return nullptr;
    block->memory = static_cast<char *>(region_memory(parent, size));
    if (block->memory == nullptr) {
        if (parent == nullptr)
            qv_free(block);
        return nullptr;
    }
    block->size = size;
    block->next = nullptr;
    return block;
}

static void make_current(plmr *region, plmr_block *block, uint32_t used)
{
    region->current = block;
    region->block_memory = block->memory;
    region->used_in_block = used;
    region->free_in_block = block->size - used;
}

static plmr *make_plmr(uint32_t block_size, plmr *parent)
{
    plmr *region = static_cast<plmr *>(region_memory(parent, sizeof(plmr)));
    if (region == nullptr)
        return nullptr;
    *region = plmr{};
    region->parent = parent;
    region->total = sizeof(plmr);
    if (block_size == 0) {
        region->tracked = 1;
        if (parent == nullptr) {
            region->tracked_blocks = init_dp_tab(PLMR_TRACKED_TABLE);
            if (region->tracked_blocks == nullptr) {
                qv_free(region);
                return nullptr;
            }
        }
        return region;
    }
    plmr_block *block = new_block(parent, block_size);
    if (block == nullptr) {
        if (parent == nullptr)
            qv_free(region);
        return nullptr;
    }
    region->first = block;
    make_current(region, block, 0);
    region->total = add_to_total(region->total, block_size);
    return region;
}

plmr *init_plmr(uint32_t block_size)
{
    return make_plmr(block_size, nullptr);
}

plmr *plmr_init_plmr(uint32_t block_size, plmr *parent)
{
    return make_plmr(block_size, parent);
}

uint32_t plmr_new_bloc_size(uint32_t size)
{
    return static_cast<uint32_t>(std::min<uint64_t>(2 * static_cast<uint64_t>(size), PLMR_MAX_BLOCK));
}

static void *tracked_alloc(plmr *region, uint64_t size)
{
    void *memory = qv_alloc(size);
    if (memory == nullptr) {
        if (size == 0)
            return nullptr;   // nothing asked, nothing to track
        QV_RAISE(QV_ERR_ERROR, kNoPlmrMemory);
        return nullptr;
    }
    if (call_set_at_dp_tab(region->tracked_blocks, region->tracked_count, memory) == nullptr) {
        qv_free(memory);      // untracked memory would outlive the region
        QV_RAISE(QV_ERR_ERROR, kNoPlmrMemory);
        return nullptr;
    }
    region->tracked_count++;
    return memory;
}

void *plmr_alloc(plmr *region, uint64_t size)
{
    if (QV_FAILED(region != nullptr))
        return nullptr;
    while (region->tracked) {
        if (region->parent == nullptr)
            return tracked_alloc(region, size);
        region = region->parent;
    }
    // Block sizes are 32-bit: a larger request can never be met.
    if (size > UINT32_MAX - 7) {
        QV_RAISE(QV_ERR_ERROR, kNoPlmrMemory);
        return nullptr;
    }
    uint32_t aligned = static_cast<uint32_t>(amem_size(size));
    if (region->free_in_block >= aligned) {
        void *memory = region->block_memory + region->used_in_block;
        region->used_in_block += aligned;
        region->free_in_block -= aligned;
        return memory;
    }
    // Blocks after the current one exist only after a clear; passed-over ones idle until the next.
    plmr_block *last = region->current;
    for (plmr_block *block = region->current->next; block != nullptr; block = block->next) {
        if (block->size >= aligned) {
            make_current(region, block, aligned);
            return block->memory;
        }
        last = block;
    }
    uint32_t block_size = std::max(plmr_new_bloc_size(last->size), aligned);
    plmr_block *block = new_block(region->parent, block_size);
    if (block == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kNoPlmrMemory);
        return nullptr;
    }
    last->next = block;
    region->total = add_to_total(region->total, block_size);
    make_current(region, block, aligned);
    return block->memory;
}

void clear_plmr(plmr *region)
{
    if (region == nullptr)
        return;
    if (region->tracked) {
        if (region->parent != nullptr)
            return;   // its allocations belong to the parent
        for (uint32_t i = 0; i < region->tracked_count; i++)
            qv_free(get_at_dp_tab(region->tracked_blocks, i));
        clear_dp_tab(region->tracked_blocks);
        region->tracked_count = 0;
        return;
    }
    make_current(region, region->first, 0);
}

void free_plmr(plmr *region)
{
    if (region == nullptr || region->parent != nullptr)
        return;
    if (region->tracked) {
        for (uint32_t i = 0; i < region->tracked_count; i++)
            qv_free(get_at_dp_tab(region->tracked_blocks, i));
        free_dp_tab(region->tracked_blocks);
    } else {
        plmr_block *block = region->first;
        while (block != nullptr) {
            plmr_block *next = block->next;
            qv_free(block->memory);
            qv_free(block);
            block = next;
        }
    }
    qv_free(region);
}

uint32_t mem_plmr(const plmr *region)
{
    return region->total;
}

int assert_struct_plmr(const plmr *)
{
    return 1;
}
