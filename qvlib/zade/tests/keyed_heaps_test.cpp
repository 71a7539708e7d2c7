// Tests of the keyed heaps: the exact order of equal keys each tree shape gives, unsigned
// key order, the empty answers, decrease-key, the sorts built on them, the record heap's
// index and lent arrays, and growth under failing allocations.
#include "zade/keyed_heaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using key_info = std::pair<uint32_t, int32_t>;

// Empties the heap by popping until it reports itself empty, and keeps the pairs in the order they
// left, so that tests can compare the order of equal keys too. The heap itself is not released;
// the caller still has to do that.
std::vector<key_info> drain(long_info_heap *h)
{
    std::vector<key_info> out;
    int32_t info = 0;
    while (!eo_long_info_heap(h)) {
        const uint32_t key = pop_long_info_heap(h, &info);
        out.emplace_back(key, info);
    }
    return out;
}

TEST(LongInfoHeap, EqualKeysLeaveInTheOrderOfItsRootOverOneShape)
{
    // Root 0 has the single child 1: (3, c) climbs past both 5s, and after it leaves, the
    // last entry (5, b) becomes the root and stays, as (5, a) is not strictly smaller.
    long_info_heap *h = init_min_long_info_heap(1);
    push_long_info_heap(h, 5, 'a');
    push_long_info_heap(h, 5, 'b');
    push_long_info_heap(h, 3, 'c');
    EXPECT_EQ(drain(h), (std::vector<key_info>{{3, 'c'}, {5, 'b'}, {5, 'a'}}));
    rm_long_info_heap(h, 0);
}

TEST(LongInfoHeap, EqualKeyPushedLaterStaysBelow)
{
    // The push returns the number of entries now held, 1 and then 2. Zero is therefore left free
    // to signal a refused push, which is how the allocation test at the end reads it.
    long_info_heap *h = init_max_long_info_heap(4);
    EXPECT_EQ(push_long_info_heap(h, 7, 1), 1u);
    EXPECT_EQ(push_long_info_heap(h, 7, 2), 2u);
    int32_t info = 0;
    // Looking at the top must not remove it: the drain below still finds both entries.
    EXPECT_EQ(top_long_info_heap(h, &info), 7u);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(drain(h), (std::vector<key_info>{{7, 1}, {7, 2}}));
    rm_long_info_heap(h, 0);
}

TEST(LongInfoHeap, EmptyHeapAnswersNoneAndLeavesTheOutValue)
{
    // A starting size of 0 is accepted, and the push further down has to make room for its entry.
    long_info_heap *h = init_min_long_info_heap(0);
    int32_t info = 42;
    // QV_NONE is an ordinary value of the key type and could also be pushed as a key, so
    // eo_long_info_heap is the unambiguous test for emptiness. The 42 shows that a caller's info
    // variable keeps its old content when there is nothing to pop.
    EXPECT_EQ(pop_long_info_heap(h, &info), QV_NONE);
    EXPECT_EQ(top_long_info_heap(h, &info), QV_NONE);
    EXPECT_EQ(info, 42);
    EXPECT_EQ(eo_long_info_heap(h), 1);
    push_long_info_heap(h, 1, 1);
    clear_long_info_heap(h);
    EXPECT_EQ(eo_long_info_heap(h), 1);
    rm_long_info_heap(h, 0);
}

TEST(LongInfoHeap, KeysCompareAsUnsignedAndBothDirectionsSort)
{
    // The fixed seed repeats the same keys on each run. One key in three has the top bit set;
    // compared as signed numbers, these would be negative and leave a min heap first instead of
    // last. The other 200 keys fall in 0 to 49, so duplicates are certain.
    std::mt19937 random(7);
    std::vector<uint32_t> keys;
    for (int i = 0; i < 300; i++)
        keys.push_back(i % 3 == 0 ? 0x80000000u + random() % 1000 : random() % 50);
    keys.push_back(0xFFFFFFFFu);
    for (int max = 0; max <= 1; max++) {
        SCOPED_TRACE(max);
        long_info_heap *h = max ? init_max_long_info_heap(2) : init_min_long_info_heap(2);
        for (size_t i = 0; i < keys.size(); i++)
            push_long_info_heap(h, keys[i], static_cast<int32_t>(i));
        std::vector<uint32_t> want = keys;
        std::sort(want.begin(), want.end());
        if (max)
            std::reverse(want.begin(), want.end());
        std::vector<uint32_t> got;
        for (const key_info &e : drain(h)) {
            got.push_back(e.first);
            // Equal keys may leave in either order, so no fixed sequence of infos is expected.
            // Each info is the position its key was pushed from, and looking that position up must
            // give the same key.
            EXPECT_EQ(keys[e.second], e.first);   // infos travel with their keys
        }
        EXPECT_EQ(got, want);
        rm_long_info_heap(h, 0);
    }
}

TEST(LongInfoHeap, DecreaseKeyNeedsKeyAndInfoAndLiftsTheEntry)
{
    // The arguments are the old key, the info and then the new key. Both of the first two must
    // match one entry, otherwise the answer is 0 and nothing changes. Turning (40, 4) into (5, 4)
    // makes it smaller than the root 10, so it has to climb to the top and leaves first.
    long_info_heap *h = init_min_long_info_heap(4);
    for (uint32_t k : {10u, 20u, 30u, 40u, 50u})
        push_long_info_heap(h, k, static_cast<int32_t>(k / 10));
    EXPECT_EQ(decrease_key_min_long_info_heap(h, 40, 9, 1), 0);   // key present, other info
    EXPECT_EQ(decrease_key_min_long_info_heap(h, 99, 1, 1), 0);
    EXPECT_EQ(decrease_key_min_long_info_heap(h, 40, 4, 5), 1);
    EXPECT_EQ(drain(h), (std::vector<key_info>{{5, 4}, {10, 1}, {20, 2}, {30, 3}, {50, 5}}));
    rm_long_info_heap(h, 0);
}

TEST(LongInfoHeap, ReleaseFollowsOwnerThenCount)
{
    // Owner and count are set by hand to stand for a heap held twice by owner 3. The count goes
    // from 2 to 1 on the first matching release; the second one frees the heap, so h must not be
    // read after it.
    long_info_heap *h = init_min_long_info_heap(1);
    h->owner = 3;
    h->count = 2;
    rm_long_info_heap(h, 4);   // not the owner: nothing
    EXPECT_EQ(h->count, 2u);
    rm_long_info_heap(h, 3);   // lowers
    EXPECT_EQ(h->count, 1u);
    rm_long_info_heap(h, 3);   // frees (the sanitizer sees a leak otherwise)
}

TEST(HeapSort, WritesSortedKeysOrderAndRanks)
{
    // The three outputs are tied together: sorted[i] is keys[order[i]], and rank_of[order[i]] is
    // i. For example, order[3] is 0 because 30 stood at position 0, hence rank_of[0] is 3.
    const uint32_t keys[] = {30, 10, 20, 10};
    uint32_t sorted[4];
    int32_t order[4], rank_of[4];
    long_info_heap *h = init_min_long_info_heap(4);
    // The output arrays start uninitialised, so the test has to stop here if the sort reports
    // failure. The heap is only lent to the sort and is still released by the caller.
    ASSERT_EQ(heap_sort(rank_of, order, sorted, keys, 4, h), 1);
    EXPECT_EQ(std::vector<uint32_t>(sorted, sorted + 4), (std::vector<uint32_t>{10, 10, 20, 30}));
    // The later 10 (position 3) sits below the earlier one at the root's child and wins
    // the tie only after the earlier one has left.
    EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_EQ(std::vector<int32_t>(rank_of, rank_of + 4), (std::vector<int32_t>{3, 0, 2, 1}));
    rm_long_info_heap(h, 0);
}

TEST(DoubleInfoHeap, UsualShapeGivesItsOwnTieOrder)
{
    // Same pushes as the long_info_heap case: the usual shape lets (1.0, a) back to the top.
    double_info_heap *h = init_min_double_info_heap(1);
    // Here the info comes before the key, the reverse of push_long_info_heap. With children 1 and
    // 2 under root 0, c lands in slot 2 and swaps with a. When c leaves, a is the last entry and
    // moves back to the root, where b, being equal, does not displace it.
    push_double_info_heap(h, 'a', 1.0);
    push_double_info_heap(h, 'b', 1.0);
    push_double_info_heap(h, 'c', 0.5);
    std::string infos;
    int32_t info = 0;
    while (!eo_double_info_heap(h)) {
        pop_double_info_heap(h, &info);
        infos += static_cast<char>(info);
    }
    EXPECT_EQ(infos, "cab");
    // An empty heap answers with 100000000.0, which is also a possible key, so the loop above asks
    // eo_double_info_heap rather than looking at the returned key.
    EXPECT_EQ(pop_double_info_heap(h, &info), 100000000.0);
    EXPECT_EQ(top_double_info_heap(h, &info), 100000000.0);
    rm_double_info_heap(h, 0);
}

TEST(DoubleInfoHeap, MaxFlagChoosesTheTop)
{
    double_info_heap *h = init_min_double_info_heap(2);
    // The direction is switched while the heap is still empty, so no entry has been placed under
    // the min order.
    set_max_heap_double_info_heap(h, 1);
    for (double k : {0.25, -3.5, 8.0, 2.0})
        push_double_info_heap(h, static_cast<int32_t>(k * 4), k);
    std::vector<double> got;
    // The info pointer may be null when only the keys are wanted.
    while (!eo_double_info_heap(h))
        got.push_back(pop_double_info_heap(h, nullptr));
    EXPECT_EQ(got, (std::vector<double>{8.0, 2.0, 0.25, -3.5}));
    rm_double_info_heap(h, 0);
}

TEST(NLongInfoHeap, HeapSortNupleOrdersRowsLexicographically)
{
    // The input is given by columns, one array per component, so the rows are (2,1), (1,9) and
    // (2,0). Ascending, they become (1,9), (2,0), (2,1), which are the original rows 1, 2 and 0.
    const uint32_t first[] = {2, 1, 2}, second[] = {1, 9, 0};
    const uint32_t *in[] = {first, second};
    uint32_t out_first[3], out_second[3];
    uint32_t *out[] = {out_first, out_second};
    int32_t order[3], rank_of[3];

    ASSERT_EQ(heap_sort_nuple(rank_of, order, out, in, 2, 3, 1), 1);
    EXPECT_EQ(std::vector<uint32_t>(out_first, out_first + 3), (std::vector<uint32_t>{1, 2, 2}));
    EXPECT_EQ(std::vector<uint32_t>(out_second, out_second + 3), (std::vector<uint32_t>{9, 0, 1}));
    EXPECT_EQ(std::vector<int32_t>(order, order + 3), (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(std::vector<int32_t>(rank_of, rank_of + 3), (std::vector<int32_t>{2, 0, 1}));

    // A last argument of 0 sorts in descending order, and a null rank_of skips that output. The
    // input columns are used a second time, so the first sort must have left them unchanged.
    ASSERT_EQ(heap_sort_nuple(nullptr, order, out, in, 2, 3, 0), 1);
    EXPECT_EQ(std::vector<uint32_t>(out_first, out_first + 3), (std::vector<uint32_t>{2, 2, 1}));
    EXPECT_EQ(std::vector<uint32_t>(out_second, out_second + 3), (std::vector<uint32_t>{1, 0, 9}));
}

TEST(NLongInfoHeap, ComparesTuplesAsUnsignedAndEqualIsNeitherLargerNorSmaller)
{
    n_long_info_heap *h = init_min_n_long_info_heap(1, 2);
    // The first component decides before the second is looked at: 1 is below 0x90000000 even
    // though small has the larger second component. A signed comparison would make 0x90000000
    // negative and put big on top.
    const uint32_t big[] = {0x90000000u, 0}, small[] = {1, 0xFFFFFFFFu};
    push_n_long_info_heap(h, big, 1);
    push_n_long_info_heap(h, small, 2);
    EXPECT_EQ(is_smaller_nlih(h, 0, big), 1);   // small is on top
    EXPECT_EQ(is_larger_nlih(h, 0, small), 0);
    EXPECT_EQ(is_smaller_nlih(h, 0, small), 0);
    EXPECT_EQ(is_larger_indices_nlih(h, 1, 0), 1);
    EXPECT_EQ(is_smaller_indices_nlih(h, 1, 0), 0);
    EXPECT_EQ(is_larger_indices_nlih(h, 0, 0), 0);

    uint32_t tuple[2];
    int32_t info = 0;
    // The tuple goes out through a parameter, so the return value is only a success flag: 1 for an
    // entry, 0 for an empty heap. No tuple has to be reserved to mean "none".
    ASSERT_EQ(pop_n_long_info_heap(tuple, h, &info), 1);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(tuple[1], 0xFFFFFFFFu);
    ASSERT_EQ(pop_n_long_info_heap(tuple, h, &info), 1);
    EXPECT_EQ(info, 1);
    EXPECT_EQ(pop_n_long_info_heap(tuple, h, &info), 0);
    rm_n_long_info_heap(h, 0);
}

TEST(NLongInfoHeap, DisplayListsEntriesInStorageOrder)
{
    // In a max heap (3,4) climbs past (1,9) to slot 0, so the listing differs from the order of
    // the pushes. The number after the second colon is the info.
    n_long_info_heap *h = init_max_n_long_info_heap(2, 2);
    const uint32_t a[] = {1, 9}, b[] = {3, 4};
    push_n_long_info_heap(h, a, 7);
    push_n_long_info_heap(h, b, 8);
    testing::internal::CaptureStdout();
    display_n_long_info_heap_std(h);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "N_LONG_INFO_HEAP 2 elements, dimension=2\n[0]: 3,4: 8\n[1]: 1,9: 7\n");
    rm_n_long_info_heap(h, 0);
}

TEST(NLongInfoHeap, ZeroDimensionIsRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_min_n_long_info_heap(4, 0), nullptr);
    EXPECT_EQ(init_long_heap(4, 0), nullptr);
    EXPECT_EQ(qv_test::ErrorRecorder::raised().size(), 2u);
}

std::vector<int32_t> values_of(const dl_tab *table, uint32_t n)
{
    // Copies n values without checking the table's length, so n may not exceed what was written.
    // Callers count the end value in: three values need n = 4.
    return std::vector<int32_t>(table->values, table->values + n);
}

TEST(LongHeap, DrainsAscendingWithoutRepeatsAndEndsTheList)
{
    // Both the heap and the table start at size 1, so each has to grow. The 3 was added twice but
    // is delivered once, and the returned count is that of the distinct values, without the end
    // value.
    long_heap *h = init_long_heap(1, 1);
    for (uint32_t v : {3u, 1u, 3u, 2u})
        add_elt_lh(h, &v);
    dl_tab *table = init_dl_tab(1);
    EXPECT_EQ(long_heap_yy(table, h), 3u);
    EXPECT_EQ(values_of(table, 4), (std::vector<int32_t>{1, 2, 3, static_cast<int32_t>(QV_END_OF_LIST)}));
    EXPECT_EQ(h->nb_elts, 0u);
    EXPECT_EQ(long_heap_yy(table, h), 0u);   // empty: the end value alone
    EXPECT_EQ(table->values[0], static_cast<int32_t>(QV_END_OF_LIST));
    free_dl_tab(table);
    free_long_heap(h);
}

TEST(LongHeap, TuplesOrderLexicographicallyAsUnsigned)
{
    long_heap *h = init_long_heap(2, 2);
    const uint32_t tuples[][2] = {{5, 1}, {0x80000000u, 0}, {5, 0}, {5, 1}, {0, 0xFFFFFFFFu}};
    for (const auto &t : tuples)
        add_elt_lh(h, t);
    // There is always room for one element beyond those stored.
    EXPECT_GE(h->capacity, h->nb_elts + 1);
    dl_tab *table = init_dl_tab(1);
    // The count is in tuples, not values: four distinct tuples of two components and the end value
    // fill nine places. The table holds signed values, so 0xFFFFFFFF reads as -1 and 0x80000000 as
    // INT32_MIN, yet the latter still comes last because the order is unsigned.
    ASSERT_EQ(long_heap_yy(table, h), 4u);
    EXPECT_EQ(values_of(table, 9), (std::vector<int32_t>{0, -1, 5, 0, 5, 1, INT32_MIN, 0,
                                                         static_cast<int32_t>(QV_END_OF_LIST)}));
    free_dl_tab(table);
    EXPECT_EQ(adjust_lh(h, 100), 1);
    EXPECT_EQ(h->capacity, 100u);
    clear_lh(h);
    EXPECT_EQ(h->nb_elts, 0u);
    free_long_heap(h);
}

// Records of the record heap: ordered by key; id tells equal keys apart.
struct keyed_record {
    int32_t key;
    int32_t id;
    // Lets a test see when a slot has been overwritten by another record.
    char payload[24];
};

int compare_records(const void *a, const void *b)
{
    // Compares instead of subtracting, since the difference of two int32_t keys can overflow. The
    // id is left out on purpose of the result: equal keys give 0, and their order is then the
    // heap's own.
    const int32_t x = static_cast<const keyed_record *>(a)->key, y = static_cast<const keyed_record *>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int insert_record(heap *h, keyed_record record)
{
    // The address is that of a parameter that ends with this call, so the helper relies on
    // insert_heap copying the record.
    return insert_heap(h, &record);
}

std::vector<int32_t> extract_ids(heap *h)
{
    std::vector<int32_t> ids;
    // Each pointer leads into the heap's own storage. Its id is read at once, and no insertion
    // happens in between that could reuse the slot.
    while (void *r = extract_heap(h))
        ids.push_back(static_cast<keyed_record *>(r)->id);
    return ids;
}

TEST(RecordHeap, ExtractsGreatestFirstWithItsTieOrderAndRefusesWhenFull)
{
    heap h;
    ASSERT_EQ(init_heap(&h, 3, compare_records, sizeof(keyed_record)), 1);
    EXPECT_EQ(insert_record(&h, {5, 1, {}}), 1);
    EXPECT_EQ(insert_record(&h, {5, 2, {}}), 1);
    EXPECT_EQ(insert_record(&h, {7, 3, {}}), 1);
    EXPECT_EQ(insert_record(&h, {9, 4, {}}), 0);   // full: nothing changes
    EXPECT_EQ(h.nb_elts, 3u);
    EXPECT_EQ(extract_ids(&h), (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(extract_heap(&h), nullptr);
    // The size follows the capacity, not the content: the heap is empty here and still counts
    // three slots, each a record plus 8 bytes.
    EXPECT_EQ(mem_heap(&h), (sizeof(keyed_record) + 8) * 3);
    free_data_heap(&h);
}

TEST(RecordHeap, ExtractedRecordStaysValidUntilTheNextInsertion)
{
    heap h;
    ASSERT_EQ(init_heap(&h, 2, compare_records, sizeof(keyed_record)), 1);
    insert_record(&h, {1, 1, "one"});
    insert_record(&h, {2, 2, "two"});
    // The result points into the heap's data block and is not a copy. Both slots are taken before
    // this call, so the next insertion must use the one just freed, and first then shows the new
    // record. A caller who needs the old one longer has to copy it.
    auto *first = static_cast<keyed_record *>(extract_heap(&h));
    EXPECT_STREQ(first->payload, "two");
    insert_record(&h, {0, 3, "zero"});   // reuses the freed slot
    EXPECT_STREQ(first->payload, "zero");
    EXPECT_EQ(extract_ids(&h), (std::vector<int32_t>{1, 3}));
    free_data_heap(&h);
}

TEST(RecordHeap, SortsCallerArraysThroughTheIndexWithoutMovingRecords)
{
    std::vector<keyed_record> records;
    std::mt19937 random(3);
    // Two hundred records share 40 possible keys, from -20 to 19, so there are many ties and
    // negative keys.
    for (int32_t i = 0; i < 200; i++)
        records.push_back({static_cast<int32_t>(random() % 40) - 20, i, {}});
    const std::vector<keyed_record> before = records;
    std::vector<void *> index(records.size());
    heap h;
    init_heap_without_data(&h, compare_records, sizeof(keyed_record));
    // The heap works directly on these two arrays, so neither vector may be resized until they are
    // released. After the sort the index runs from the smallest key to the greatest, although
    // extraction takes the greatest first.
    update_heap_with_data_and_index(&h, static_cast<uint32_t>(records.size()), records.data(), index.data());
    sort_heap(&h);
    EXPECT_EQ(h.nb_elts, records.size());
    for (size_t i = 0; i + 1 < index.size(); i++)
        EXPECT_LE(static_cast<keyed_record *>(index[i])->key, static_cast<keyed_record *>(index[i + 1])->key);
    for (size_t i = 0; i < records.size(); i++)
        EXPECT_EQ(records[i].id, before[i].id);   // the data block is untouched
    release_data_and_index(&h);
    EXPECT_EQ(h.capacity, 0u);
    free_data_heap(&h);   // frees nothing: the arrays are the caller's
}

TEST(RecordHeap, LentDataIsNeverFreedAndGrowthEmptiesTheHeap)
{
    keyed_record lent[2] = {};
    heap h;
    ASSERT_EQ(init_data_heap(&h, 2, compare_records, lent, sizeof(keyed_record)), 1);
    insert_record(&h, {4, 1, {}});
    EXPECT_EQ(lent[0].key, 4);   // records land in the lent block
    // Growing replaces the lent block with arrays of the heap's own and drops the stored record,
    // so a caller has to insert its records again afterwards.
    ASSERT_EQ(ensure_heap_size(&h, 8), 1);
    EXPECT_EQ(h.capacity, 8u);
    EXPECT_EQ(h.nb_elts, 0u);
    for (int32_t k = 0; k < 8; k++)
        insert_record(&h, {k, k, {}});
    build_heap(&h);
    EXPECT_EQ(extract_ids(&h), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
    // free_heap also frees the heap record itself, so it cannot be given the local h. The copy
    // takes over the array pointers, and h must not be freed or used after it.
    auto *owned = static_cast<heap *>(qv_alloc(sizeof(heap)));
    *owned = h;
    free_heap(owned);   // the grown arrays and the record
}

TEST(KeyedHeaps, GrowthUnderFailingAllocationsEndsInSuccessOrACleanRefusal)
{
    // Each round makes a later allocation fail, starting with the first. The loop ends with the
    // first round that finishes before reaching its failing allocation; that round met no failure,
    // so all 64 pushes must have succeeded.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        long_info_heap *h = init_min_long_info_heap(1);
        bool complete = false;
        if (h != nullptr) {
            uint32_t pushed = 0;
            for (uint32_t k = 0; k < 64; k++) {
                // The keys fall from 64 to 1, so each new entry has to climb to the root. A
                // refused push ends the filling, and the entries already stored must still drain
                // completely and in order.
                if (push_long_info_heap(h, 64 - k, static_cast<int32_t>(k)) == 0)
                    break;
                pushed++;
            }
            complete = pushed == 64;
            std::vector<key_info> out = drain(h);   // whatever went in comes out sorted
            EXPECT_EQ(out.size(), pushed);
            EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
            rm_long_info_heap(h, 0);
        }
        if (!failing.failed()) {
            EXPECT_TRUE(complete);
            break;
        }
    }
}

}  // namespace
