// A stable merge sort of small values (pointers, offsets) under a caller's less(a, b), with
// the comparison inlined. Used by hsort over its pointer table and by t_sort over its
// chunks. Every loop is bounded by positions, never by what less answers, so a compare
// that is no consistent order leaves the values permuted, never read out of bounds.
#pragma once

#include <cstddef>
#include <cstring>
#include <utility>

namespace merge_sort_detail {

constexpr size_t FIRST_RUN = 16;   // runs sorted by insertion before the merges

template <class T, class Less>
void insertion_sort(T *items, size_t count, Less &less)
{
    for (size_t i = 1; i < count; i++) {
        T moving = items[i];
        size_t j = i;
        for (; j > 0 && less(moving, items[j - 1]); j--)
            items[j] = items[j - 1];
        items[j] = moving;
    }
}

// Merges the sorted runs [from, from + middle) and [from + middle, from + end) into to;
// on ties the left run goes first.
template <class T, class Less>
void merge_runs(const T *from, T *to, size_t middle, size_t end, Less &less)
{
    const T *left = from, *left_end = from + middle;
    const T *right = left_end, *right_end = from + end;
    if (middle == end || !less(*right, left_end[-1])) {   // already in order: one copy
        memcpy(static_cast<void *>(to), from, end * sizeof(T));
        return;
    }
    while (left < left_end && right < right_end) {
        if (less(*right, *left))
            *to++ = *right++;
        else
            *to++ = *left++;
    }
    while (left < left_end)
        *to++ = *left++;
    while (right < right_end)
        *to++ = *right++;
}

}  // namespace merge_sort_detail

// Sorts count values ascending under less, equal values in their first order; buffer holds
// room for count values and is scratch.
template <class T, class Less>
void merge_sort(T *items, T *buffer, size_t count, Less less)
{
    using namespace merge_sort_detail;
    for (size_t first = 0; first < count; first += FIRST_RUN)
        insertion_sort(items + first, count - first < FIRST_RUN ? count - first : FIRST_RUN, less);
    T *from = items, *to = buffer;
    for (size_t width = FIRST_RUN; width < count; width *= 2) {
        for (size_t first = 0; first < count; first += 2 * width) {
            const size_t end = count - first < 2 * width ? count - first : 2 * width;
            const size_t middle = width < end ? width : end;
            merge_runs(from + first, to + first, middle, end, less);
        }
        std::swap(from, to);
    }
    if (from != items)
        memcpy(static_cast<void *>(items), from, count * sizeof(T));
}
