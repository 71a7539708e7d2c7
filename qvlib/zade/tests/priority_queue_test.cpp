// Tests of the priority queue: removal order, the count, owned copies, reordering under a
// new compare, the dump text, and insertion under failing allocations.
#include "zade/priority_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

namespace {

// Orders two ints by comparing them. Subtracting would be shorter but can overflow, for example
// with INT_MIN and 1, and give the wrong sign.
int compare_ints(const void *a, const void *b)
{
    const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Empties the queue in removal order; null marks the end. It reads the entries without freeing
// them, so it suits entries inserted with size 0, which stay the caller's.
std::vector<int> drain(priority_queue *queue)
{
    std::vector<int> out;
    while (void *e = remove_priority_queue(queue))
        out.push_back(*static_cast<int *>(e));
    return out;
}

TEST(PriorityQueue, RemovesLeastFirstAndCountsItsEntries)
{
    int values[] = {5, 3, 4, 1, 2};
    priority_queue *queue = init_priority_queue(compare_ints);
    EXPECT_EQ(is_empty_priority_queue(queue), 1);
    // With size 0 the queue keeps the pointer it is given. The loop variable must be a reference,
    // or each entry would point at a loop copy that is gone by the time of removal.
    for (int &v : values)
        ASSERT_EQ(insert_priority_queue(queue, &v, 0), 0);
    EXPECT_EQ(size_priority_queue(queue), 5u);
    EXPECT_EQ(is_empty_priority_queue(queue), 0);
    EXPECT_EQ(drain(queue), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(size_priority_queue(queue), 0u);
    EXPECT_EQ(remove_priority_queue(queue), nullptr);
    free_priority_queue(queue);
}

TEST(PriorityQueue, OwnsCopiesWhenGivenASize)
{
    priority_queue *queue = init_priority_queue(compare_ints);
    int value = 7;
    ASSERT_EQ(insert_priority_queue(queue, &value, sizeof value), 0);
    value = 1;   // the queue holds its own copy
    ASSERT_EQ(insert_priority_queue(queue, &value, sizeof value), 0);
    // 1 comes out before 7 although both were inserted from the same variable. A removed copy
    // belongs to the caller, who frees it with qv_free.
    void *first = remove_priority_queue(queue);
    EXPECT_NE(first, &value);
    EXPECT_EQ(*static_cast<int *>(first), 1);
    qv_free(first);
    value = 3;
    insert_priority_queue(queue, &value, sizeof value);
    // 7 and 3 are still held as copies, so the queue needs the free function to release them.
    clear_priority_queue(queue, qv_free);   // frees the copies still held
    EXPECT_EQ(is_empty_priority_queue(queue), 1);
    free_priority_queue(queue);
}

TEST(PriorityQueue, NewCompareRestoresTheOrder)
{
    std::vector<int> values = {8, 2, 9, 4, 4, 7, 1, 6, 3};
    priority_queue *queue = init_priority_queue(nullptr);   // always_same: storage order
    for (int &v : values)
        insert_priority_queue(queue, &v, 0);
    testing::internal::CaptureStdout();
    dump_priority_queue(queue);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "priority queue: 8 2 9 4 4 7 1 6 3\n");
    // The entries were stored with no order among them, 8 first and 1 in seventh place. Setting
    // the compare must rearrange what is already there, not just govern later insertions. The two
    // 4s must both survive.
    set_compare_priority_queue(queue, compare_ints);
    EXPECT_EQ(drain(queue), (std::vector<int>{1, 2, 3, 4, 4, 6, 7, 8, 9}));
    free_priority_queue(queue);
}

TEST(PriorityQueue, FailedInsertionLeavesTheQueueAsItWas)
{
    int values[40];
    // Values fall from 40 to 1, so each insertion brings a new least entry and has to displace
    // those before it.
    for (int i = 0; i < 40; i++)
        values[i] = 40 - i;
    // Each round makes a later allocation fail, until a round completes without reaching the
    // failure.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        priority_queue *queue = init_priority_queue(compare_ints);
        uint64_t inserted = 0;
        if (queue != nullptr) {
            for (int i = 0; i < 40; i++) {
                const int copy = i % 2;   // every other entry is a copy the queue owns
                if (insert_priority_queue(queue, &values[i], copy ? sizeof(int) : 0) == 0) {
                    inserted++;
                } else {
                    // A refused entry must not be counted: the size stays equal to the number of
                    // insertions that succeeded.
                    EXPECT_EQ(size_priority_queue(queue), inserted);
                }
            }
            std::vector<int> out;
            while (void *e = remove_priority_queue(queue)) {
                out.push_back(*static_cast<int *>(e));
                // Entries pointing into values were stored by pointer and must not be freed. Those
                // outside it are copies made for odd i, and the test frees them after removal.
                if (e < static_cast<void *>(values) || e >= static_cast<void *>(values + 40))
                    qv_free(e);
            }
            EXPECT_EQ(out.size(), inserted);
            EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
            free_priority_queue(queue);
        }
        // No allocation failed, so the loop has covered them all and this last round must have
        // inserted all 40 entries.
        if (!failing.failed()) {
            EXPECT_EQ(inserted, 40u);
            break;
        }
    }
}

}  // namespace
