// Block allocators beside the pooled region: fbmr hands out elements of one size from
// chunks of 10,000 and recycles them through a free list; fsmr carves one arena into
// blocks of a few size classes, each block behind a header that names its class.
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

// Provides two allocators that recycle blocks through stacks of free pointers, so the block freed
// last is handed out first. Both try the free stack before taking fresh memory: fbmr cuts elements
// from its current chunk and adds chunks as needed, while fsmr cuts from one arena that never
// grows. Blocks are not merged or split, and memory returns to the heap only when the region is
// removed. Removal needs the matching owner and gives up one use at a time while the count is 2 or
// more.
constexpr uint32_t FBMR_FREE_LIST_SIZE = 1000;
constexpr uint32_t FBMR_CHUNK_TABLE_SIZE = 100;
constexpr uint32_t FSMR_FREE_LIST_SIZE = 100;

// fbmr

static void free_fbmr(fbmr *region)
{
    for (uint32_t i = 0; i < region->chunk_count; i++)
        qv_free(get_at_dp_tab(region->chunks, i));
    free_dp_tab(region->chunks);
    free_dp_tab(region->free_list);
    qv_free(region);
}

// The first parameter is ignored; the chunk size follows from the element size alone.
fbmr *init_fbmr(uint32_t, uint32_t element_size)
{
    // The upper bound keeps the chunk size within 32 bits: with 10,000 elements to a chunk, the
    // largest element size accepted is 429496.
    if (QV_FAILED(element_size > 0 && element_size <= UINT32_MAX / FBMR_CHUNK_ELEMENTS))
        return nullptr;
    fbmr *region = static_cast<fbmr *>(qv_alloc0(sizeof(fbmr)));
    if (region == nullptr)
        return nullptr;
    region->element_size = element_size;
    region->chunk_size = element_size * FBMR_CHUNK_ELEMENTS;
    region->free_list = init_dp_tab(FBMR_FREE_LIST_SIZE);
    region->chunks = init_dp_tab(FBMR_CHUNK_TABLE_SIZE);
    if (region->free_list == nullptr || region->chunks == nullptr) {
        free_fbmr(region);
        return nullptr;
    }
    region->current_chunk = static_cast<char *>(qv_alloc(region->chunk_size));
    if (region->current_chunk == nullptr || call_set_at_dp_tab(region->chunks, 0, region->current_chunk) == nullptr) {
        // The chunk count is still 0 here, so free_fbmr would not reach this chunk and it must be
        // freed first.
        qv_free(region->current_chunk);
        free_fbmr(region);
        return nullptr;
    }
    region->chunk_count = 1;
    return region;
}

void *fbmr_alloc(fbmr *region, uint32_t size)
{
    // Only the exact element size is served; a smaller request is refused too, not rounded up.
    if (size != region->element_size) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect block size: %d compared to predefined %d", static_cast<int>(size),
                 static_cast<int>(region->element_size));
        return nullptr;
    }
    // The count drops first because it is the index of the next empty slot: with 3 idle elements,
    // slot 2 is taken. The element's old bytes are not cleared.
    if (region->free_count > 0) {
        region->free_count--;
        return get_at_dp_tab(region->free_list, region->free_count);
    }
    // Both values are multiples of the element size, so a chunk fills exactly. With elements of 24
    // bytes a chunk has 240,000, and request 10,001 goes on to a new chunk.
    if (region->chunk_size - region->used_in_chunk >= size) {
        void *element = region->current_chunk + region->used_in_chunk;
        region->used_in_chunk += size;
        return element;
    }
    char *chunk = static_cast<char *>(qv_alloc(region->chunk_size));
    if (chunk == nullptr)
        return nullptr;
    if (call_set_at_dp_tab(region->chunks, region->chunk_count, chunk) == nullptr) {
        qv_free(chunk);   // a chunk the table cannot hold would never be freed
        return nullptr;
    }
    region->chunk_count++;
    region->current_chunk = chunk;
    // The new chunk's first element is the one being returned, so it already counts as used.
    region->used_in_chunk = size;
    return chunk;
}

void fbmr_free(fbmr *region, void *element)
{
    // When the list cannot grow the element stays idle in its chunk until the region goes.
    if (call_set_at_dp_tab(region->free_list, region->free_count, element) != nullptr)
        region->free_count++;
}

void rm_fbmr(fbmr *region, int32_t owner)
{
    if (region == nullptr || region->owner != owner)
        return;
    // A count of 0 or 1 means the last use. From a count of 3, two calls lower it to 1 and the
    // third frees the region.
    if (region->count >= 2) {
        region->count--;
        return;
    }
    free_fbmr(region);
}

// fsmr

static void free_fsmr(fsmr *region)
{
    // The loop reads the list array, which is missing when its allocation failed during init_fsmr.
    if (region->free_lists != nullptr)
        for (uint32_t i = 0; i < region->class_count; i++)
            free_dp_tab(region->free_lists[i]);
    qv_free(region->free_lists);
    qv_free(region->free_counts);
    qv_free(region->class_sizes);
    qv_free(region->arena);
    qv_free(region);
}

fsmr *init_fsmr(uint32_t arena_size, const uint32_t *class_sizes)
{
    // The caller's array must end with QV_END_OF_LIST, which is not counted as a class.
    uint32_t classes = 0;
    while (class_sizes[classes] != QV_END_OF_LIST)
        classes++;
    fsmr *region = static_cast<fsmr *>(qv_alloc0(sizeof(fsmr)));
    if (region == nullptr)
        return nullptr;
    region->arena_size = arena_size;
    region->bytes_free = arena_size;
    region->class_count = classes;
    region->arena = static_cast<char *>(qv_alloc(arena_size));
    region->class_sizes = static_cast<uint32_t *>(qv_alloc(sizeof(uint32_t) * classes));
    region->free_counts = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * classes));
    region->free_lists = static_cast<dp_tab **>(qv_alloc0(sizeof(dp_tab *) * classes));
    // An allocation of 0 bytes may give null without being a failure, so null is accepted for an
    // empty arena or an empty class list.
    bool complete = (region->arena != nullptr || arena_size == 0) &&
                    ((region->class_sizes != nullptr && region->free_counts != nullptr &&
                      region->free_lists != nullptr) ||
                     classes == 0);
    for (uint32_t i = 0; complete && i < classes; i++) {
        region->class_sizes[i] = class_sizes[i];
        region->free_lists[i] = init_dp_tab(FSMR_FREE_LIST_SIZE);
        complete = region->free_lists[i] != nullptr;
    }
    if (!complete) {
        free_fsmr(region);
        return nullptr;
    }
    return region;
}

void *fsmr_alloc(fsmr *region, uint32_t length)
{
    uint64_t wanted = amem_size(length);
    // Takes the first class that is large enough, so the sizes should ascend for the tightest fit.
    // With classes 16, 64 and 256, a wanted size of 40 gets a block of 64.
    uint32_t index = 0;
    while (index < region->class_count && region->class_sizes[index] < wanted)
        index++;
    if (index == region->class_count)
        return nullptr;
    uint32_t block_size = region->class_sizes[index];
    // Added in 64 bits, since a class size near the 32-bit limit plus the header would wrap and
    // pass the room test below.
    uint64_t with_header = static_cast<uint64_t>(block_size) + FSMR_HEADER;
    void *block;
    if (region->free_counts[index] > 0) {
        region->free_counts[index]--;
        // The header written when the block was first cut still names its class, so it needs no
        // rewriting.
        block = get_at_dp_tab(region->free_lists[index], region->free_counts[index]);
    } else {
        // Free blocks of other classes are not tried, so this can give null while bytes_free is
        // still large.
        if (region->arena_size - region->arena_used < with_header)
            return nullptr;
        char *header = region->arena + region->arena_used;
        int32_t tag = static_cast<int32_t>(index);
        memcpy(header, &tag, sizeof tag);   // headers need not be aligned when class sizes are not
        block = header + FSMR_HEADER;
        region->arena_used += static_cast<uint32_t>(with_header);
    }
    // bytes_free counts idle blocks as well as the uncut arena, whereas arena_used never goes
    // down.
    region->bytes_free -= static_cast<uint32_t>(with_header);
    return block;
}

// The block must come from fsmr_alloc on this same region, because the tag just before it selects
// the free list.
void fsmr_free(fsmr *region, void *block)
{
    int32_t tag;
    memcpy(&tag, static_cast<char *>(block) - FSMR_HEADER, sizeof tag);
    uint32_t index = static_cast<uint32_t>(tag);
    if (call_set_at_dp_tab(region->free_lists[index], region->free_counts[index], block) == nullptr)
        return;   // the block idles in the arena until the region goes
    region->free_counts[index]++;
    // Gives back exactly what fsmr_alloc took, the full class size and header, not the length
    // asked for.
    region->bytes_free += region->class_sizes[index] + FSMR_HEADER;
}

void display_fsmr(FILE *file, const fsmr *region)
{
    fprintf(file, "%d SEGMENTS.\n", static_cast<int>(region->class_count));
    // The last number printed is the count of idle blocks in the class, which is also the list
    // slot the next freed block will take.
    for (uint32_t i = 0; i < region->class_count; i++)
        fprintf(file, "SEGMENT %d: BLOCK_SIZE=%d FIRST_FREE_POS%d\n", static_cast<int>(i),
                static_cast<int>(region->class_sizes[i]), static_cast<int>(region->free_counts[i]));
}

void rm_fsmr(fsmr *region, int32_t owner)
{
    if (region == nullptr || region->owner != owner)
        return;
    if (region->count >= 2) {
        region->count--;
        return;
    }
    free_fsmr(region);
}
