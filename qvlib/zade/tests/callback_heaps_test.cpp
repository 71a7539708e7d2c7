// Tests of the callback heaps: which entries a bounded heap keeps, evicts and hands to the
// free callback (an entry equal to the top replaces it), unbounded growth, the sheap's
// tags and deletion, pheap in both directions, and hsort with a fresh or reused heap.
#include "zade/callback_heaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Entries are items: compared by key, told apart by id.
struct item {
    int key;
    int id;
};

// Works by comparison, not subtraction, so far-apart keys can't overflow int. Ids are left out:
// items with the same key compare equal, which lets a test see which of two equal entries
// survived.
int compare_items(const void *a, const void *b)
{
    const int x = static_cast<const item *>(a)->key, y = static_cast<const item *>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The afpheap compare takes a third user-data argument; nothing here needs it, so the plain
// compare does the work.
int compare_items_ext(const void *a, const void *b, void *)
{
    return compare_items(a, b);
}

// The free callback records which ids it was handed.
void record_freed(void *entry, void *user_data)
{
    static_cast<std::vector<int> *>(user_data)->push_back(static_cast<item *>(entry)->id);
}

// Drains the heap from its top, relying on a null pop to end the loop. The ids come out lowest key
// first, since the top of a bounded heap is the next entry to fall out.
std::vector<int> pop_ids(afpheap *h)
{
    std::vector<int> ids;
    while (void *e = pop_afpheap(h))
        ids.push_back(static_cast<item *>(e)->id);
    return ids;
}

TEST(Afpheap, KeepsTheGreatestAndFreesWhatFallsOut)
{
    // The first three pushes fill the heap with 5, 1 and 7, leaving 1 on top. Then 3 beats the
    // top, so 1 goes to the free callback and 3, 5, 7 stay.
    item items[] = {{5, 5}, {1, 1}, {7, 7}, {3, 3}};
    std::vector<int> freed;
    afpheap *h = init_afpheap(3, compare_items_ext, record_freed, &freed);
    for (item &i : items)
        push_afpheap(h, &i);
    EXPECT_EQ(freed, std::vector<int>{1});   // evicted when 3 arrived
    EXPECT_EQ(get_size_afpheap(h), 3u);
    EXPECT_EQ(pop_ids(h), (std::vector<int>{3, 5, 7}));
    EXPECT_EQ(pop_afpheap(h), nullptr);
    free_afpheap(h);
}

TEST(Afpheap, EntryEqualToTheTopOfAFullHeapReplacesIt)
{
    // Keys 5 and 6 fill the heap, with older on top. newer also has key 5, so it takes that place
    // and id 1 is freed. lower has key 4 and is turned down, yet it still reaches the callback, so
    // a push that returns 0 here has given the entry away.
    item older{5, 1}, other{6, 2}, newer{5, 3}, lower{4, 4};
    std::vector<int> freed;
    afpheap *h = init_afpheap(2, compare_items_ext, record_freed, &freed);
    push_afpheap(h, &older);
    push_afpheap(h, &other);
    EXPECT_EQ(push_afpheap(h, &newer), 1);
    EXPECT_EQ(push_afpheap(h, &lower), 0);   // below the top: refused
    EXPECT_EQ(freed, (std::vector<int>{1, 4}));
    EXPECT_EQ(pop_ids(h), (std::vector<int>{3, 2}));
    free_afpheap(h);
}

TEST(Afpheap, ZeroMaximumIgnoresPushesEvenWhenUnbounded)
{
    // With a maximum of zero, ownership differs from an ordinary refusal: push returns 0 and the
    // callback does not run, so the entry stays with the caller.
    item x{1, 1};
    std::vector<int> freed;
    afpheap *h = init_afpheap(0, compare_items_ext, record_freed, &freed);
    EXPECT_EQ(push_afpheap(h, &x), 0);
    set_max_size_afpheap(h, BOUNDED_HEAP_UNBOUNDED);
    EXPECT_EQ(push_afpheap(h, &x), 0);
    EXPECT_EQ(get_size_afpheap(h), 0u);
    EXPECT_TRUE(freed.empty());   // neither stored nor freed
    free_afpheap(h);
}

TEST(Afpheap, UnboundedGrowsToTwiceTheCountPlusOneAndClearEndsIt)
{
    std::vector<item> items;
    // 7 and 20 share no factor, so the twenty keys are a permutation of 0 to 19 and no push is
    // decided by a tie.
    for (int i = 0; i < 20; i++)
        items.push_back({(i * 7) % 20, i});
    std::vector<int> freed;
    afpheap *h = init_afpheap(1, compare_items_ext, record_freed, &freed);
    ASSERT_EQ(set_max_size_afpheap(h, BOUNDED_HEAP_UNBOUNDED), 1);
    EXPECT_EQ(h->max_size, 1u);   // nothing else changes
    // The first entry fills the single place. The second finds the heap full and makes it grow to
    // 2 * 1 + 1 = 3 instead of evicting.
    push_afpheap(h, &items[0]);
    push_afpheap(h, &items[1]);
    EXPECT_EQ(h->max_size, 3u);
    for (size_t i = 2; i < items.size(); i++)
        push_afpheap(h, &items[i]);
    EXPECT_EQ(get_size_afpheap(h), 20u);
    EXPECT_TRUE(freed.empty());

    clear_afpheap(h);
    EXPECT_EQ(freed.size(), 20u);   // every held entry handed over
    EXPECT_EQ(h->unbounded, 0);
    // Emptied so that the counts below cover just the pushes made after the clear.
    freed.clear();
    const uint32_t max = h->max_size;
    for (size_t i = 0; i <= max; i++)
        push_afpheap(h, &items[i]);
    EXPECT_EQ(get_size_afpheap(h), max);   // bounded again: one fell out
    EXPECT_EQ(freed.size(), 1u);
    free_afpheap(h);
    EXPECT_EQ(freed.size(), 1u + max);   // freeing hands over what was held
}

TEST(Afpheap, ReinitClearsWithTheOldCallbacksAndResizes)
{
    // a and b can be pushed again after the heap has freed them, because record_freed just notes
    // an id and the items live in this function.
    item a{1, 1}, b{2, 2}, c{3, 3};
    std::vector<int> old_freed, new_freed;
    afpheap *h = init_afpheap(2, compare_items_ext, record_freed, &old_freed);
    push_afpheap(h, &a);
    push_afpheap(h, &b);
    // The two held entries must go to old_freed, since they were pushed under the old callback and
    // its user data. Were the callbacks swapped before the clearing, they would land in new_freed.
    ASSERT_EQ(reinit_afpheap(h, 5, compare_items_ext, record_freed, &new_freed), 1);
    EXPECT_EQ(old_freed.size(), 2u);
    EXPECT_EQ(h->max_size, 5u);
    for (item *e : {&c, &a, &b})
        push_afpheap(h, e);
    EXPECT_EQ(pop_ids(h), (std::vector<int>{1, 2, 3}));
    // Popping hands an entry to the caller without running the free callback, so three pops leave
    // this empty.
    EXPECT_TRUE(new_freed.empty());
    free_afpheap(h);
}

int compare_values(int32_t a, int32_t b, void *)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

void record_value(int32_t value, void *user_data)
{
    static_cast<std::vector<int32_t> *>(user_data)->push_back(value);
}

TEST(Aflheap, KeepsTheGreatestValuesAndAnswersNoneWhenEmpty)
{
    std::vector<int32_t> freed;
    aflheap *h = init_aflheap(3, compare_values, record_value, &freed);
    // 5, 1 and 7 fill the heap; 3 evicts 1; the second 3 equals the top and replaces it; -2 is
    // below the top and is handed straight back. That gives 1, 3, -2 in the order freed.
    for (int32_t v : {5, 1, 7, 3, 3, -2})
        push_aflheap(h, v);
    EXPECT_EQ(freed, (std::vector<int32_t>{1, 3, -2}));   // the equal 3 replaced the older 3
    std::vector<int32_t> out;
    // The loop tests the size, not the popped value: the answer for an empty heap is itself an
    // int32_t, so it can't be told from a stored value of the same number.
    while (get_size_aflheap(h) > 0)
        out.push_back(pop_aflheap(h));
    EXPECT_EQ(out, (std::vector<int32_t>{3, 5, 7}));
    EXPECT_EQ(pop_aflheap(h), static_cast<int32_t>(QV_NONE));
    free_aflheap(h);
}

TEST(Sheap, TagsMoveWithPointersAndPopWorksWithoutOutArguments)
{
    // Keys 4 and 2 fill the two places. Key 9 pushes out b, leaving a on top with 4, so key 1 is
    // refused. The pops then give a and c, and c must still carry tag 30.
    item a{4, 1}, b{2, 2}, c{9, 3};
    sheap *h = init_sheap(2, compare_items);
    EXPECT_EQ(push_sheap(h, 10, &a), 1);
    EXPECT_EQ(push_sheap(h, 20, &b), 1);
    EXPECT_EQ(push_sheap(h, 30, &c), 1);   // evicts b silently
    item lower{1, 4};
    EXPECT_EQ(push_sheap(h, 40, &lower), 0);
    EXPECT_EQ(pop_sheap(nullptr, nullptr, h), 1);   // a goes, unseen
    int32_t tag = 0;
    void *pointer = nullptr;
    ASSERT_EQ(pop_sheap(&tag, &pointer, h), 1);
    EXPECT_EQ(tag, 30);
    EXPECT_EQ(pointer, &c);
    EXPECT_EQ(pop_sheap(&tag, &pointer, h), 0);
    rm_sheap(h, 12345);   // at once, whatever the owner
}

TEST(Sheap, DeleteRemovesFromAnyPositionAndKeepsTheOrder)
{
    // A fixed seed keeps the run repeatable. Drawing 64 keys from 30 values guarantees duplicates,
    // so deletion has to find its entry among equal keys.
    std::mt19937 random(11);
    std::vector<item> items;
    for (int i = 0; i < 64; i++)
        items.push_back({static_cast<int>(random() % 30), i});
    sheap *h = init_sheap(4, compare_items);
    ASSERT_EQ(resize_sheap(h, BOUNDED_HEAP_UNBOUNDED), 1);
    // The id doubles as the tag, so each later pop can check that tag and pointer stayed together
    // while entries moved.
    for (item &i : items)
        push_sheap(h, i.id, &i);
    EXPECT_EQ(h->nb_elts, 64u);
    // Tag and pointer must both match for an entry to be deleted; a mismatch returns 0 and leaves
    // the heap as it was.
    EXPECT_EQ(delete_sheap(h, 999, &items[0]), 0);   // right pointer, wrong tag
    std::vector<int> kept;
    for (item &i : items) {
        // Ids 0, 3, up to 63 are deleted, 22 in all, which leaves 42 keys for the drain to return
        // in ascending order.
        if (i.id % 3 == 0)
            EXPECT_EQ(delete_sheap(h, i.id, &i), 1);
        else
            kept.push_back(i.key);
    }
    // Keys are compared rather than ids, because the order in which equal keys leave the heap is
    // not part of this check.
    std::sort(kept.begin(), kept.end());
    std::vector<int> out;
    int32_t tag = 0;
    void *pointer = nullptr;
    while (pop_sheap(&tag, &pointer, h) == 1) {
        out.push_back(static_cast<item *>(pointer)->key);
        EXPECT_EQ(static_cast<item *>(pointer)->id, tag);
    }
    EXPECT_EQ(out, kept);
    clear_sheap(h);
    EXPECT_EQ(h->unbounded, 0);
    rm_sheap(h, 0);
}

TEST(Sheap, ZeroMaximumRefusesEveryEntry)
{
    item a{1, 1};
    sheap *h = init_sheap(0, compare_items);
    EXPECT_EQ(push_sheap(h, 1, &a), 0);
    rm_sheap(h, 0);
}

TEST(Pheap, MinAndMaxHeapsPopInOrder)
{
    std::vector<item> items;
    std::mt19937 random(5);
    for (int i = 0; i < 100; i++)
        items.push_back({static_cast<int>(random() % 50), i});
    for (int max = 0; max <= 1; max++) {
        SCOPED_TRACE(max);
        // Starting with room for one entry makes the hundred pushes exercise growth. Each push
        // returns the new count, hence i + 1 below.
        pheap *h = max ? init_max_pheap(1, compare_items) : init_min_pheap(1, compare_items);
        for (size_t i = 0; i < items.size(); i++)
            EXPECT_EQ(push_pheap(h, &items[i]), i + 1);
        std::vector<int> out;
        while (!eo_pheap(h)) {
            void *top = top_pheap(h);
            void *popped = pop_pheap(h);
            EXPECT_EQ(top, popped);
            out.push_back(static_cast<item *>(popped)->key);
        }
        // The max heap pops in descending order; reversing its output lets one ascending check
        // serve both directions.
        if (max)
            std::reverse(out.begin(), out.end());
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
        EXPECT_EQ(out.size(), items.size());
        EXPECT_EQ(pop_pheap(h), nullptr);
        EXPECT_EQ(top_pheap(h), nullptr);
        rm_pheap(h, 0);
    }
}

TEST(Pheap, ReleaseFollowsOwnerThenCount)
{
    pheap *h = init_min_pheap(1, compare_items);
    // With owner 2, a release by owner 1 leaves the count alone. The first release by owner 2
    // lowers it from 2 to 1, and the next takes the last reference, so h must not be read after
    // that.
    h->owner = 2;
    h->count = 2;
    rm_pheap(h, 1);
    EXPECT_EQ(h->count, 2u);
    rm_pheap(h, 2);
    EXPECT_EQ(h->count, 1u);
    rm_pheap(h, 2);
}

TEST(Hsort, SortsThreeValuesWithTheDefaultCompare)
{
    uint32_t values[] = {3, 1, 2};
    ASSERT_EQ(hsort(values, 3, sizeof(uint32_t), default_long_comp_hsort, nullptr), 1);
    EXPECT_EQ(std::vector<uint32_t>(values, values + 3), (std::vector<uint32_t>{1, 2, 3}));
    // Read as signed, 0x80000000 would be negative and come first; as unsigned it is 2147483648
    // and belongs after 1.
    uint32_t big[] = {0x80000000u, 1};   // unsigned order
    hsort(big, 2, sizeof(uint32_t), default_long_comp_hsort, nullptr);
    EXPECT_EQ(big[0], 1u);
}

// Unaligned, odd-sized elements: a 32-bit key followed by three bytes.
struct __attribute__((packed)) odd_element {
    // Packing makes the element 7 bytes long, so in an array the second key starts at byte 7,
    // where a direct 32-bit load would be unaligned.
    uint32_t key;
    char tail[3];
};

TEST(Hsort, ReusedHeapIsEmptiedFirstAndSortsElementsOfAnySize)
{
    pheap *reused = init_max_pheap(2, compare_items);
    // If hsort did not empty the heap first, this pointer would take part in the sort although it
    // lies outside the array.
    item stale{99, 99};
    push_pheap(reused, &stale);   // left over from an earlier use
    std::mt19937 random(9);
    // Zero is included because data() of an empty vector may be null, and the sort must still
    // report success.
    for (uint32_t count : {0u, 1u, 2u, 17u, 500u}) {
        SCOPED_TRACE(count);
        std::vector<odd_element> elements(count);
        for (uint32_t i = 0; i < count; i++) {
            elements[i].key = random() % 100;
            // On a little-endian machine these three bytes are the low 24 bits of i, ample for
            // indexes up to 499. Each tail is then unique, and a lost, doubled or torn element
            // shows up below.
            memcpy(elements[i].tail, &i, 3);
        }
        std::vector<odd_element> want = elements;
        std::stable_sort(want.begin(), want.end(),
                         [](const odd_element &a, const odd_element &b) { return a.key < b.key; });
        ASSERT_EQ(hsort(elements.data(), count, sizeof(odd_element), default_long_comp_hsort, reused), 1);
        for (uint32_t i = 0; i < count; i++)
            EXPECT_EQ(elements[i].key, want[i].key);
        std::vector<uint32_t> tails_got, tails_want;   // every element is still there, whole
        for (uint32_t i = 0; i < count; i++) {
            // Zeroed first because the copies fill three of the four bytes.
            uint32_t t = 0, u = 0;
            memcpy(&t, elements[i].tail, 3);
            memcpy(&u, want[i].tail, 3);
            tails_got.push_back(t);
            tails_want.push_back(u);
        }
        std::sort(tails_got.begin(), tails_got.end());
        std::sort(tails_want.begin(), tails_want.end());
        EXPECT_EQ(tails_got, tails_want);
    }
    rm_pheap(reused, 0);
}

// Copies the operands out, so it makes no demand on alignment. The difference of two 64-bit values
// may not fit the int result, so it compares instead of subtracting.
int compare_wide(const void *a, const void *b)
{
    uint64_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(Hsort, AWarmLentHeapSortsWithoutAllocating)
{
    pheap *lent = init_max_pheap(2, default_long_comp_hsort);
    std::vector<uint64_t> values(300);
    for (uint32_t i = 0; i < values.size(); i++)
        values[i] = (i * 7919u) % 1000u;
    // This first sort does the warming: whatever room 300 elements of this size need is left in
    // the lent heap for the second sort.
    ASSERT_EQ(hsort(values.data(), 300, sizeof(uint64_t), compare_wide, lent), 1);
    std::mt19937 random(3);
    // Puts the values out of order again, so the measured sort has real work to do.
    std::shuffle(values.begin(), values.end(), random);
    int sorted;
    {
        // The inner scope ends the counting before the assertions run, so allocations made by the
        // test framework stay out of the total.
        const qv_test::FailNthAllocation counting(0);   // fails none, counts every call
        sorted = hsort(values.data(), 300, sizeof(uint64_t), compare_wide, lent);
    }
    ASSERT_EQ(sorted, 1);
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    rm_pheap(lent, 0);
}

int compare_by_table(const void *a, const void *b, void *user_data)
{
    const int *rank = static_cast<const int *>(user_data);
    const int x = rank[*static_cast<const int *>(a)], y = rank[*static_cast<const int *>(b)];
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(Hsort, ExtendedCompareGetsTheUserData)
{
    const int rank[] = {3, 0, 2, 1};   // element i sorts at rank[i]
    int values[] = {0, 1, 2, 3};
    // Ranked through the table, 1 has rank 0, 3 has rank 1, 2 has rank 2 and 0 has rank 3, giving
    // 1, 3, 2, 0. The const_cast is there for the void pointer parameter; the compare just reads
    // the table.
    ASSERT_EQ(hsort_ext(values, 4, sizeof(int), compare_by_table, const_cast<int *>(rank), nullptr), 1);
    EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{1, 3, 2, 0}));
}

// Elements that know where they stood: the compare checks it sees each one there, so a sort
// that moved elements while comparing would be caught.
struct placed {
    int key;
    // Index of the element before the sort. It serves the position check in the compare and,
    // afterwards, shows whether ties kept their order.
    uint32_t at;
};
// hsort passes no user data to its compare, so the array's start is kept here. It must be set
// before each sort, as the vector is a new one on each pass of the loop.
const placed *placed_base = nullptr;

int compare_placed_in_place(const void *a, const void *b)
{
    const auto *x = static_cast<const placed *>(a), *y = static_cast<const placed *>(b);
    EXPECT_EQ(static_cast<uint32_t>(x - placed_base), x->at);
    EXPECT_EQ(static_cast<uint32_t>(y - placed_base), y->at);
    return x->key < y->key ? -1 : (x->key > y->key ? 1 : 0);
}

TEST(Hsort, ComparesElementsWhereTheyStoodAndKeepsTiesInArrayOrder)
{
    std::mt19937 random(5);
    for (int max_heap : {1, 0}) {
        SCOPED_TRACE(max_heap);
        // 3000 elements share 40 keys, so ties are plentiful.
        std::vector<placed> elements(3000);
        for (uint32_t i = 0; i < elements.size(); i++)
            elements[i] = {static_cast<int>(random() % 40), i};
        std::vector<placed> want = elements;
        std::stable_sort(want.begin(), want.end(), [&](const placed &a, const placed &b) {
            // The heap's direction decides the result: a max heap sorts ascending, a min heap
            // descending. Ties keep array order both ways, so the descending result is not simply
            // the ascending one reversed.
            return max_heap != 0 ? a.key < b.key : a.key > b.key;
        });
        // The heap is created without a compare, so the sort has to use the one passed to hsort.
        pheap *reused = max_heap != 0 ? init_max_pheap(1, nullptr) : init_min_pheap(1, nullptr);
        placed_base = elements.data();
        ASSERT_EQ(hsort(elements.data(), static_cast<uint32_t>(elements.size()), sizeof(placed),
                        compare_placed_in_place, reused),
                  1);
        for (size_t i = 0; i < elements.size(); i++) {
            ASSERT_EQ(elements[i].key, want[i].key) << i;
            ASSERT_EQ(elements[i].at, want[i].at) << i;
        }
        rm_pheap(reused, 0);
    }
}

// 32-bit values under the default compare, aligned or not, ascending or (min heap) descending.
TEST(Hsort, DefaultCompareSortsValuesAlignedOrNotInEitherDirection)
{
    std::mt19937 random(11);
    std::vector<uint32_t> values(5000);
    for (uint32_t &v : values)
        v = random() % 3000 + (random() % 2 != 0 ? 0x80000000u : 0);   // unsigned order matters
    std::vector<uint32_t> ascending = values, descending = values;
    std::sort(ascending.begin(), ascending.end());
    // Sorting ascending through reverse iterators leaves the vector descending when read forwards.
    std::sort(descending.rbegin(), descending.rend());
    const uint32_t count = static_cast<uint32_t>(values.size());
    // Offset 1 shifts each value off its 4-byte boundary; the buffer is made one byte longer so
    // that the last value still fits.
    for (size_t offset : {0, 1}) {
        for (int max_heap : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " max " << max_heap);
            std::vector<char> bytes(values.size() * sizeof(uint32_t) + offset);
            memcpy(bytes.data() + offset, values.data(), values.size() * sizeof(uint32_t));
            pheap *reused = max_heap != 0 ? init_max_pheap(1, nullptr) : init_min_pheap(1, nullptr);
            ASSERT_EQ(hsort(bytes.data() + offset, count, sizeof(uint32_t), default_long_comp_hsort, reused), 1);
            std::vector<uint32_t> got(values.size());
            memcpy(got.data(), bytes.data() + offset, got.size() * sizeof(uint32_t));
            EXPECT_EQ(got, max_heap != 0 ? ascending : descending);
            rm_pheap(reused, 0);
        }
    }
}

// A compare that is no order at all (as lines without a comma are under the classifier
// compare) must leave a permutation of the elements and never read outside them.
int compare_at_random(const void *, const void *, void *user_data)
{
    // The cast to int comes before the subtraction, so a remainder of 0 becomes -1 and does not
    // wrap around as unsigned.
    return static_cast<int>((*static_cast<std::mt19937 *>(user_data))() % 3) - 1;
}

TEST(Hsort, ACompareWithoutConsistentOrderLeavesAPermutation)
{
    std::mt19937 random(3);
    std::vector<uint64_t> values(1000);
    // Distinct multiples of 7, already ascending, so a copy taken now is the expected result once
    // the shuffled values are sorted properly.
    for (uint64_t i = 0; i < values.size(); i++)
        values[i] = i * 7;
    std::vector<uint64_t> sorted = values;
    ASSERT_EQ(hsort_ext(values.data(), static_cast<uint32_t>(values.size()), sizeof(uint64_t), compare_at_random,
                        &random, nullptr),
              1);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, sorted);
}

TEST(Hsort, FailingAllocationsLeaveTheArrayUnchanged)
{
    const std::vector<item> original = {{5, 0}, {1, 1}, {4, 2}, {1, 3}, {3, 4}};
    // Fails the first allocation, then the second, and so on, until a run finishes without
    // reaching the failing one; that run must succeed and ends the loop.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        // Copied before the failing scope opens, so the vector's own allocation can't be the one
        // that fails.
        std::vector<item> items = original;
        int sorted = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            sorted = hsort(items.data(), static_cast<uint32_t>(items.size()), sizeof(item), compare_items, nullptr);
            if (!failing.failed()) {
                EXPECT_EQ(sorted, 1);
                break;
            }
        }
        // A failed allocation need not make the sort fail, so the array is checked only when 0
        // came back. Ids are compared because two items share key 1.
        if (sorted == 0) {
            for (size_t i = 0; i < items.size(); i++)
                EXPECT_EQ(items[i].id, original[i].id);
        }
    }
}

TEST(CallbackHeaps, GrowthUnderFailingAllocationsEndsInSuccessOrACleanRefusal)
{
    std::vector<item> items;
    // Keys fall from 40 to 1, so each new entry is below all those held. If growth fails, the
    // newcomer is the one handed back, and no entry counted in stored is evicted later. With
    // rising keys, stored could exceed the heap's size.
    for (int i = 0; i < 40; i++)
        items.push_back({40 - i, i});
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        std::vector<int> freed;
        afpheap *a = init_afpheap(1, compare_items_ext, record_freed, &freed);
        pheap *p = init_min_pheap(1, compare_items);
        int stored = 0;
        if (a != nullptr && p != nullptr) {
            set_max_size_afpheap(a, BOUNDED_HEAP_UNBOUNDED);
            for (item &i : items) {
                stored += push_afpheap(a, &i);
                push_pheap(p, &i);
            }
            // Every entry is either held or was handed back: none is lost.
            EXPECT_EQ(static_cast<size_t>(stored), get_size_afpheap(a));
            // Held plus freed must come to 40 whichever allocation failed.
            EXPECT_EQ(get_size_afpheap(a) + freed.size(), items.size());
        }
        free_afpheap(a);
        if (p != nullptr)
            rm_pheap(p, 0);
        if (!failing.failed()) {
            EXPECT_EQ(stored, 40);
            break;
        }
    }
}

}  // namespace
