// Tests of dynamic_queue: both ends against a deque model with records of many sizes, the
// maximum, the answers of an empty queue and of missing outputs, and failed node
// allocation.
#include "zade/dynamic_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Exercises a bounded double-ended queue of byte records through its calls and its count, first
// and last fields. A long pseudo-random run compares it with a std::deque fed by record_of, and
// shorter cases pin down the results: 0 for done, 1 for a full or empty queue, -1 for a missing
// output or a failed allocation. Each case builds its own queue and frees it at the end, so none
// depends on another.
std::string record_of(int i)
{
    // For 40 this gives three letters and the number, "ooo40"; multiples of 37 give the number
    // alone. Over 5000 steps the longest record is 36 letters plus 4 digits, 40 bytes, which fits
    // the 128-byte out buffer of the model test.
    return std::string(static_cast<size_t>(i % 37), static_cast<char>('a' + i % 26)) + std::to_string(i);
}

TEST(DynamicQueue, BothEndsAgreeWithADequeModel)
{
    dynamic_queue *queue = init_dynamic_queue(1000);
    std::deque<std::string> model;
    // The fixed seed repeats the same actions on every run, so the step printed on a mismatch can
    // be reached again.
    std::mt19937 random(7);
    char out[128];
    for (int step = 0; step < 5000; step++) {
        const uint32_t action = random() % 4;
        // Actions 0 and 1 add, 2 and 3 remove. With an empty model a drawn removal becomes an
        // enqueue at the back, because back excludes only action 1, so the removal branch never
        // meets an empty queue.
        if (action < 2 || model.empty()) {
            const std::string r = record_of(step);
            const bool back = action != 1;
            int result = back ? enqueue_dynamic_queue(queue, r.data(), static_cast<uint32_t>(r.size()))
                              : insert_head_dynamic_queue(queue, r.data(), static_cast<uint32_t>(r.size()));
            ASSERT_EQ(result, 0);
            if (back)
                model.push_back(r);
            else
                model.push_front(r);
        } else {
            uint32_t size = 0;
            const bool front = action == 2;
            int result = front ? dequeue_dynamic_queue(queue, out, &size) : remove_tail_dynamic_queue(queue, out, &size);
            ASSERT_EQ(result, 0);
            const std::string want = front ? model.front() : model.back();
            ASSERT_EQ(std::string(out, size), want) << step;
            if (front)
                model.pop_front();
            else
                model.pop_back();
        }
        ASSERT_EQ(queue->count, model.size());
        ASSERT_EQ(is_empty_dynamic_queue(queue), model.empty() ? 1 : 0);
    }
    free_dynamic_queue(queue);   // records still held: the sanitizers check they go too
}

TEST(DynamicQueue, FullQueueRefusesAtEitherEnd)
{
    dynamic_queue *queue = init_dynamic_queue(2);
    EXPECT_EQ(enqueue_dynamic_queue(queue, "a", 1), 0);
    EXPECT_EQ(insert_head_dynamic_queue(queue, "b", 1), 0);
    EXPECT_EQ(is_full_dynamic_queue(queue), 1);
    EXPECT_EQ(enqueue_dynamic_queue(queue, "c", 1), 1);
    EXPECT_EQ(insert_head_dynamic_queue(queue, "c", 1), 1);
    EXPECT_EQ(queue->count, 2u);
    char out[4];
    uint32_t size = 0;
    ASSERT_EQ(dequeue_dynamic_queue(queue, out, &size), 0);
    // The head insert put "b" before "a", so "b" leaves first, and its place lets the next enqueue
    // succeed.
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(enqueue_dynamic_queue(queue, "c", 1), 0);
    free_dynamic_queue(queue);
}

TEST(DynamicQueue, EmptyQueueAndMissingOutputs)
{
    dynamic_queue *queue = init_dynamic_queue(4);
    char out[8];
    // A marker value: an empty queue must answer 1 without writing the size.
    uint32_t size = 99;
    EXPECT_EQ(dequeue_dynamic_queue(queue, out, &size), 1);
    EXPECT_EQ(remove_tail_dynamic_queue(queue, out, &size), 1);
    EXPECT_EQ(size, 99u);
    ASSERT_EQ(enqueue_dynamic_queue(queue, "xy", 2), 0);
    EXPECT_EQ(dequeue_dynamic_queue(queue, nullptr, &size), -1);
    EXPECT_EQ(remove_tail_dynamic_queue(queue, out, nullptr), -1);
    EXPECT_EQ(queue->count, 1u);   // nothing was removed
    ASSERT_EQ(remove_tail_dynamic_queue(queue, out, &size), 0);
    EXPECT_EQ(std::string(out, size), "xy");
    EXPECT_EQ(queue->first, nullptr);   // the last node removed empties both ends
    EXPECT_EQ(queue->last, nullptr);
    ASSERT_EQ(enqueue_dynamic_queue(queue, nullptr, 0), 0);   // an empty record
    ASSERT_EQ(dequeue_dynamic_queue(queue, out, &size), 0);
    EXPECT_EQ(size, 0u);
    free_dynamic_queue(queue);
}

TEST(DynamicQueue, FailedNodeLeavesTheQueueAsItWas)
{
    dynamic_queue *queue = init_dynamic_queue(10);
    ASSERT_EQ(enqueue_dynamic_queue(queue, "keep", 4), 0);
    for (uint64_t nth = 1; nth <= 2; nth++) {   // the node, then its copy
        {
            // The failure object lives only in its block, so the dequeue after the loop runs with
            // normal allocation.
            qv_test::FailNthAllocation failing(nth);
            EXPECT_EQ(enqueue_dynamic_queue(queue, "lost", 4), -1);
        }
        {
            qv_test::FailNthAllocation failing(nth);
            EXPECT_EQ(insert_head_dynamic_queue(queue, "lost", 4), -1);
        }
    }
    EXPECT_EQ(queue->count, 1u);
    char out[8];
    uint32_t size = 0;
    ASSERT_EQ(dequeue_dynamic_queue(queue, out, &size), 0);
    EXPECT_EQ(std::string(out, size), "keep");
    free_dynamic_queue(queue);
}

}  // namespace
