// Tests of jeepsort and its parts over a virtual array seen through callbacks, and of
// lheapsort: sortedness over tables of sizes and repeat densities, the callbacks left
// alone for tiny arrays, the heap-sort fallback for arrays rich in equal elements, and
// sub-range sorting.
#include "zade/jeepsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "qvstd/qv_defs.h"

namespace {

// The virtual array: values plus counters of the callbacks' calls.
struct counted_array {
    std::vector<int> values;
    uint64_t compares = 0;
    uint64_t swaps = 0;
};

int compare_at(uint32_t i, uint32_t j, void *user_data)
{
    auto *a = static_cast<counted_array *>(user_data);
    a->compares++;
    const int x = a->values.at(i), y = a->values.at(j);   // at(): an index out of range throws
    return x < y ? -1 : (x > y ? 1 : 0);
}

void swap_at(uint32_t i, uint32_t j, void *user_data)
{
    auto *a = static_cast<counted_array *>(user_data);
    a->swaps++;
    EXPECT_NE(i, j);
    std::swap(a->values.at(i), a->values.at(j));
}

using whole_sort = void (*)(uint32_t, jeepsort_compare, jeepsort_swap, void *);

struct sort_kind {
    const char *name;
    whole_sort sort;
};

const sort_kind kSorts[] = {
    {"jeepsort", jeepsort},
    {"hicksort", hicksort_jeepsort},
    {"quicksort", quicksort_jeepsort},
    {"heapsort", heapsort_jeepsort},
};

TEST(Jeepsort, TinyArraysCallNeitherCallback)
{
    for (const sort_kind &kind : kSorts) {
        SCOPED_TRACE(kind.name);
        for (int n = 0; n <= 1; n++) {
            counted_array a;
            a.values.assign(n, 5);
            kind.sort(n, compare_at, swap_at, &a);
            EXPECT_EQ(a.compares, 0u);
            EXPECT_EQ(a.swaps, 0u);
        }
    }
}

TEST(Jeepsort, EveryPartSortsAcrossSizesAndRepeatDensities)
{
    std::mt19937 random(17);
    const uint32_t sizes[] = {2, 3, 5, 10, 31, 100, 1000};
    const int ranges[] = {1, 2, 10, 1000000};   // 1: all equal
    for (const sort_kind &kind : kSorts) {
        for (uint32_t n : sizes) {
            for (int range : ranges) {
                SCOPED_TRACE(std::string(kind.name) + " n=" + std::to_string(n) + " range=" + std::to_string(range));
                counted_array a;
                for (uint32_t i = 0; i < n; i++)
                    a.values.push_back(static_cast<int>(random() % range));
                std::vector<int> want = a.values;
                std::sort(want.begin(), want.end());
                kind.sort(n, compare_at, swap_at, &a);
                EXPECT_EQ(a.values, want);
            }
            // Already sorted and reversed inputs.
            counted_array up, down;
            for (uint32_t i = 0; i < n; i++) {
                up.values.push_back(static_cast<int>(i));
                down.values.push_back(static_cast<int>(n - i));
            }
            std::vector<int> want_up = up.values, want_down = down.values;
            std::sort(want_down.begin(), want_down.end());
            kind.sort(n, compare_at, swap_at, &up);
            kind.sort(n, compare_at, swap_at, &down);
            EXPECT_EQ(up.values, want_up);
            EXPECT_EQ(down.values, want_down);
        }
    }
}

TEST(Jeepsort, ManyEqualNeighboursHandTheArrayToTheHeapSort)
{
    // Ten equal elements: 8 equal neighbours in the first pass (0.8 >= 0.5). After the
    // pivot moves from 0 to 9, the heap sort builds without swapping and then swaps the
    // root away nine times: ten swaps in all; the quicksort would swap far more.
    counted_array a;
    a.values.assign(10, 4);
    jeepsort(10, compare_at, swap_at, &a);
    EXPECT_EQ(a.swaps, 10u);

    counted_array quick;
    quick.values.assign(10, 4);
    quicksort_jeepsort(10, compare_at, swap_at, &quick);
    EXPECT_GT(quick.swaps, 10u);
}

TEST(Jeepsort, HeapsortOfThreeValues)
{
    counted_array a;
    a.values = {3, 1, 2};
    heapsort_jeepsort(3, compare_at, swap_at, &a);
    EXPECT_EQ(a.values, (std::vector<int>{1, 2, 3}));
}

TEST(Jeepsort, RangeSortLeavesTheRestAlone)
{
    counted_array a;
    a.values = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    _quicksort_jeepsort(2, 7, compare_at, swap_at, &a);
    EXPECT_EQ(a.values, (std::vector<int>{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
    _quicksort_jeepsort(5, 5, compare_at, swap_at, &a);   // empty range
    _quicksort_jeepsort(6, 5, compare_at, swap_at, &a);   // reversed bounds: nothing
    EXPECT_EQ(a.values, (std::vector<int>{9, 8, 3, 4, 5, 6, 7, 2, 1, 0}));
}

int compare_descending(int32_t a, int32_t b, void *)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}

int compare_by_table(int32_t a, int32_t b, void *user_data)
{
    const int *rank = static_cast<const int *>(user_data);
    return rank[a] < rank[b] ? -1 : (rank[a] > rank[b] ? 1 : 0);
}

TEST(Lheapsort, SortsUnderTheCompareAndReturnsTheLastValueOut)
{
    lheapsort *sorter = init_lheapsort(2);
    std::vector<int32_t> values = {4, -7, 100000000, 0, 4, 13};   // the none value sorts like any other
    EXPECT_EQ(sort_lheapsort(sorter, values.data(), 6, compare_descending, nullptr), -7);
    EXPECT_EQ(values, (std::vector<int32_t>{100000000, 13, 4, 4, 0, -7}));

    int rank[] = {2, 0, 1};
    std::vector<int32_t> ids = {0, 1, 2};
    EXPECT_EQ(sort_lheapsort(sorter, ids.data(), 3, compare_by_table, rank), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 0}));

    EXPECT_EQ(sort_lheapsort(sorter, ids.data(), 0, compare_by_table, rank), static_cast<int32_t>(QV_NONE));
    free_lheapsort(sorter);
}

}  // namespace
