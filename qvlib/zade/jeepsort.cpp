// jeepsort and its quicksort and heap-sort parts, and lheapsort. The quicksort recurses on
// the smaller side of each partition and loops on the larger, so the stack stays
// logarithmic even when equal elements make every partition lopsided; the ranges are
// disjoint, so the order of work does not change the result.
#include "zade/jeepsort.h"

#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "zade/heap_core.h"

namespace {

struct jeep_callbacks {
    jeepsort_compare compare;
    jeepsort_swap swap;
    void *user_data;
    int cmp(uint32_t i, uint32_t j) const { return compare(i, j, user_data); }
    void swp(uint32_t i, uint32_t j) const { swap(i, j, user_data); }
};

// Partitions (first, end) around the pivot at first: elements not greater than it go left.
// The split point: [first + 1, split) not greater, [split, end) greater.
uint32_t partition_jeepsort(const jeep_callbacks &c, uint32_t first, uint32_t end)
{
    uint32_t i = first + 1, j = end;
    while (i < j) {
        if (c.cmp(i, first) <= 0) {
            i++;
        } else {
            j--;
            if (i != j)
                c.swp(i, j);
        }
    }
    return i;
}

// Moves the pivot from first to its place before split; its place.
uint32_t place_pivot_jeepsort(const jeep_callbacks &c, uint32_t first, uint32_t split)
{
    if (split - 1 != first)
        c.swp(first, split - 1);
    return split - 1;
}

void quicksort_range(const jeep_callbacks &c, uint32_t first, uint32_t end)
{
    while (end - first >= 2) {
        const uint32_t middle = first + (end - first) / 2;
        if (middle != first)
            c.swp(middle, first);
        const uint32_t split = partition_jeepsort(c, first, end);
        const uint32_t pivot = place_pivot_jeepsort(c, first, split);
        if (pivot - first < end - split) {
            quicksort_range(c, first, pivot);
            first = split;
        } else {
            quicksort_range(c, split, end);
            end = pivot;
        }
    }
}

// One more partition of [first, end) around its middle element, then both sides quicksorted.
void partition_then_quicksort(const jeep_callbacks &c, uint32_t first, uint32_t end)
{
    const uint32_t middle = first + (end - first) / 2;
    if (middle != first)
        c.swp(middle, first);
    const uint32_t split = partition_jeepsort(c, first, end);
    const uint32_t pivot = place_pivot_jeepsort(c, first, split);
    quicksort_range(c, first, pivot);
    quicksort_range(c, split, end);
}

// An even share of equal neighbours sends the whole array to the heap sort.
constexpr float JEEPSORT_EQUAL_SHARE = 0.5f;

}  // namespace

void jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data)
{
    if (count < 2)
        return;
    const jeep_callbacks c{compare, swap, user_data};
    // First pass around element 0, counting equal neighbours on both sides.
    uint32_t i = 1, high = count, equal_neighbours = 0;
    while (i < high) {
        if (c.cmp(i, 0) <= 0) {
            if (i + 1 < count && c.cmp(i, i + 1) == 0)
                equal_neighbours++;
            i++;
        } else {
            if (high < count && c.cmp(high, high - 1) == 0)
                equal_neighbours++;
            high--;
            if (i != high)
                c.swp(i, high);
        }
    }
    const uint32_t pivot = i - 1;
    if (pivot > 0)
        c.swp(0, pivot);
    if (static_cast<float>(equal_neighbours) / static_cast<float>(count) >= JEEPSORT_EQUAL_SHARE) {
        heapsort_jeepsort(count, compare, swap, user_data);
        return;
    }
    if (pivot > 1)
        partition_then_quicksort(c, 0, pivot);
    if (high + 1 < count)
        partition_then_quicksort(c, high, count);
}

void hicksort_jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data)
{
    jeepsort(count, compare, swap, user_data);
}

void quicksort_jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data)
{
    quicksort_range({compare, swap, user_data}, 0, count);
}

void _quicksort_jeepsort(uint32_t first, uint32_t end, jeepsort_compare compare, jeepsort_swap swap,
                         void *user_data)
{
    if (first < end)
        quicksort_range({compare, swap, user_data}, first, end);
}

void heapsort_jeepsort(uint32_t count, jeepsort_compare compare, jeepsort_swap swap, void *user_data)
{
    if (count < 2)
        return;
    const jeep_callbacks c{compare, swap, user_data};
    auto above = [&c](uint32_t a, uint32_t b) { return c.cmp(a, b) > 0; };   // greatest first
    auto swapper = [&c](uint32_t a, uint32_t b) { c.swp(a, b); };
    uint32_t last = count - 1;
    for (int64_t n = last / 2; n >= 0; n--) {
        if (2 * static_cast<uint64_t>(n) + 1 <= last)
            sift_down_heap_core(static_cast<uint32_t>(n), last + 1, HEAP_SHAPE_ZERO_BASED, above, swapper);
    }
    while (last > 0) {
        c.swp(last, 0);
        last--;
        if (last >= 1)
            sift_down_heap_core(0, last + 1, HEAP_SHAPE_ZERO_BASED, above, swapper);
    }
}

// ---- lheapsort ----

lheapsort *init_lheapsort(uint32_t capacity)
{
    auto *sorter = static_cast<lheapsort *>(qv_alloc0(sizeof(lheapsort)));
    if (sorter == nullptr)
        return nullptr;
    sorter->heap = init_aflheap(capacity, nullptr, nullptr, nullptr);
    if (sorter->heap == nullptr) {
        qv_free(sorter);
        return nullptr;
    }
    return sorter;
}

int32_t sort_lheapsort(lheapsort *sorter, int32_t *values, uint32_t count, aflheap_compare compare,
                       void *user_data)
{
    const auto none = static_cast<int32_t>(QV_NONE);
    if (count == 0 || reinit_aflheap(sorter->heap, count, compare, nullptr, user_data) == 0)
        return none;
    for (uint32_t i = 0; i < count; i++)
        push_aflheap(sorter->heap, values[i]);
    int32_t last = none;
    for (uint32_t i = 0; i < count; i++) {
        last = pop_aflheap(sorter->heap);
        values[i] = last;
    }
    return last;
}

void free_lheapsort(lheapsort *sorter)
{
    if (sorter == nullptr)
        return;
    free_aflheap(sorter->heap);
    qv_free(sorter);
}
