// Tests of static_queue: the spare slot, arrival order across the wrap of the slots for
// several capacities, the refused capacity 0, and releasing records still held.
#include "zade/static_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Two records fill 3 slots, so the third enqueue is turned away with 1, and one dequeue makes room
// for exactly one more.
TEST(StaticQueue, HoldsOneRecordFewerThanItsSlots)
{
    static_queue *queue = init_static_queue(3);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(is_empty_static_queue(queue), 1);
    EXPECT_EQ(enqueue_static_queue(queue, "a", 1), 0);
    EXPECT_EQ(enqueue_static_queue(queue, "b", 1), 0);
    EXPECT_EQ(is_full_static_queue(queue), 1);
    // The refusal must leave the queue untouched: the dequeue that follows still yields a, and c
    // is offered again afterwards.
    EXPECT_EQ(enqueue_static_queue(queue, "c", 1), 1);
    char out[4];
    uint32_t size = 0;
    ASSERT_EQ(dequeue_static_queue(queue, out, &size), 0);
    EXPECT_EQ(std::string(out, size), "a");
    EXPECT_EQ(enqueue_static_queue(queue, "c", 1), 0);
    EXPECT_EQ(enqueue_static_queue(queue, "d", 1), 1);
    free_static_queue(queue);   // b and c are still held
}

// Enqueues and dequeues in uneven bursts so that head and tail wrap many times.
TEST(StaticQueue, KeepsArrivalOrderAcrossTheWrap)
{
    for (uint32_t capacity : {2u, 3u, 5u, 8u, 17u}) {
        SCOPED_TRACE(capacity);
        static_queue *queue = init_static_queue(capacity);
        // The deque mirrors what the queue should hold, and results, contents and count are
        // compared with it.
        std::deque<std::string> model;
        int next = 0;
        char out[64];
        for (int round = 0; round < 200; round++) {
            // Bursts run from 1 to capacity + 1 and then start over. With capacity 3 they are 1,
            // 2, 3, 4, and the last two exceed the 2 records that fit, so refusals are exercised
            // too.
            const int burst = 1 + round % static_cast<int>(capacity + 1);
            for (int k = 0; k < burst; k++) {
                // The number keeps records distinct and the 0 to 8 marks vary their length: record
                // 10 is "10#". With under 3,600 numbers a record takes at most 12 bytes, which
                // fits out.
                const std::string r = std::to_string(next) + std::string(static_cast<size_t>(next % 9), '#');
                const int result = enqueue_static_queue(queue, r.data(), static_cast<uint32_t>(r.size()));
                // The model's size is the one before this enqueue. A refused record is not pushed
                // and next stays put, so the same text is offered again.
                if (model.size() == capacity - 1) {
                    ASSERT_EQ(result, 1);
                } else {
                    ASSERT_EQ(result, 0);
                    model.push_back(r);
                    next++;
                }
            }
            // A large burst brings in more than leaves, so at capacity 17 records stay over into
            // the next round; the empty check ends the loop early when little is held.
            for (int k = 0; k < burst / 2 + 1 && !model.empty(); k++) {
                uint32_t size = 0;
                ASSERT_EQ(dequeue_static_queue(queue, out, &size), 0);
                ASSERT_EQ(std::string(out, size), model.front());
                model.pop_front();
            }
            ASSERT_EQ(queue->count, model.size());
        }
        while (!model.empty()) {
            uint32_t size = 0;
            ASSERT_EQ(dequeue_static_queue(queue, out, &size), 0);
            ASSERT_EQ(std::string(out, size), model.front());
            model.pop_front();
        }
        uint32_t size = 0;
        EXPECT_EQ(dequeue_static_queue(queue, out, &size), 1);
        free_static_queue(queue);
    }
}

TEST(StaticQueue, FreeReleasesRecordsHeldAcrossTheWrap)
{
    static_queue *queue = init_static_queue(4);
    char out[8];
    uint32_t size = 0;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(enqueue_static_queue(queue, "abc", 3), 0);
    // Two of the three leave and two more arrive, so the held records lie on both sides of the end
    // of the slots.
    ASSERT_EQ(dequeue_static_queue(queue, out, &size), 0);
    ASSERT_EQ(dequeue_static_queue(queue, out, &size), 0);
    ASSERT_EQ(enqueue_static_queue(queue, "def", 3), 0);   // into slot 0 after the wrap
    ASSERT_EQ(enqueue_static_queue(queue, "ghi", 3), 0);
    EXPECT_EQ(queue->count, 3u);
    free_static_queue(queue);   // the sanitizers check that all three go
}

TEST(StaticQueue, ZeroCapacityIsRefusedAndOneSlotHoldsNothing)
{
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_static_queue(0), nullptr);
        ASSERT_EQ(qv_test::ErrorRecorder::raised().size(), 1u);
        EXPECT_EQ(qv_test::ErrorRecorder::raised()[0].text, "Invalid static_queue capacity (0)");
    }
    // The single slot is the spare one, so 1 - 1 = 0 records fit and a new queue already counts as
    // full.
    static_queue *queue = init_static_queue(1);
    EXPECT_EQ(is_full_static_queue(queue), 1);
    EXPECT_EQ(enqueue_static_queue(queue, "x", 1), 1);
    free_static_queue(queue);
}

TEST(StaticQueue, FailedNodeLeavesTheQueueAsItWas)
{
    static_queue *queue = init_static_queue(4);
    ASSERT_EQ(enqueue_static_queue(queue, "keep", 4), 0);
    for (uint64_t nth = 1; nth <= 2; nth++) {   // the node, then its copy
        qv_test::FailNthAllocation failing(nth);
        // A failed allocation gives -1, which keeps it apart from the 1 of a full queue.
        EXPECT_EQ(enqueue_static_queue(queue, "lost", 4), -1);
    }
    // Count and tail must still be those left by "keep"; a tail moved before the failure would
    // leave a slot without a record.
    EXPECT_EQ(queue->count, 1u);
    EXPECT_EQ(queue->tail, 1u);
    char out[8];
    uint32_t size = 0;
    ASSERT_EQ(dequeue_static_queue(queue, out, &size), 0);
    EXPECT_EQ(std::string(out, size), "keep");
    free_static_queue(queue);
}

}  // namespace
