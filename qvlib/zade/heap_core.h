// The sift-up and sift-down walks shared by every heap of the library (keyed heaps, callback
// heaps, the priority queue, the heap sort of jeepsort). A heap is seen only through two
// callables over positions: above(a, b), true when a must sit strictly nearer the top than
// b, and swap(a, b). Ties never move an entry, which fixes the order of equal keys.
#pragma once

#include <cstdint>

// Where a heap's tree lives in its array: the root's position, and the first child of
// position i at 2i + child_offset (the second right after it, the parent at
// (i - child_offset) / 2).
struct heap_shape {
    uint32_t root;
    uint32_t child_offset;
};

constexpr heap_shape HEAP_SHAPE_ZERO_BASED = {0, 1};   // root 0, children 2i + 1 and 2i + 2
constexpr heap_shape HEAP_SHAPE_ONE_BASED = {1, 0};    // root 1, children 2p and 2p + 1
// Root 0 whose only child is 1; below it the one-based tree (children 2i, 2i + 1). The
// root's "first child" is itself and never wins.
constexpr heap_shape HEAP_SHAPE_ROOT_OVER_ONE = {0, 0};

// Moves the entry at i up while it ranks strictly above its parent; its final position.
template <class Above, class Swap>
uint32_t sift_up_heap_core(uint32_t i, heap_shape shape, Above &&above, Swap &&swap)
{
    while (i > shape.root) {
        const uint32_t parent = (i - shape.child_offset) / 2;
        if (!above(i, parent))
            break;
        swap(parent, i);
        i = parent;
    }
    return i;
}

// Moves the entry at i down among positions below end: the candidate is the entry itself,
// replaced by the first child when that ranks strictly above it, then by the second child
// when that ranks strictly above the candidate; the walk stops when the candidate stays.
// Its final position.
template <class Above, class Swap>
uint32_t sift_down_heap_core(uint32_t i, uint32_t end, heap_shape shape, Above &&above, Swap &&swap)
{
    for (;;) {
        const uint64_t first = 2 * static_cast<uint64_t>(i) + shape.child_offset;
        uint32_t best = i;
        if (first < end && first != i && above(static_cast<uint32_t>(first), best))
            best = static_cast<uint32_t>(first);
        if (first + 1 < end && above(static_cast<uint32_t>(first + 1), best))
            best = static_cast<uint32_t>(first + 1);
        if (best == i)
            return i;
        swap(i, best);
        i = best;
    }
}
