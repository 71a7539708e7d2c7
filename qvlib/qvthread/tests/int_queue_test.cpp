// The integer queue within one thread: fixed and growable capacity, ring order across the
// wrap and across growth, refusals, owner checks and time-outs on an empty queue.
#include "qvthread/int_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

// Takes everything without waiting.
std::vector<int32_t> drain(int_queue *q)
{
    std::vector<int32_t> out;
    int32_t v;
    while (de_int_queue(q, &v) == 1)
        out.push_back(v);
    return out;
}

}  // namespace

TEST(IntQueue, FixedQueueRefusesWhenFullAndKeepsOrderAcrossTheWrap)
{
    int_queue *q = init_int_queue(2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->head, QV_NONE);
    EXPECT_EQ(en_int_queue(q, 1), 1);
    EXPECT_EQ(en_int_queue(q, 2), 1);
    EXPECT_EQ(en_int_queue(q, 3), 0);
    int32_t v = 0;
    EXPECT_EQ(de_int_queue(q, &v), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(en_int_queue(q, 3), 1);   // lands in slot 0: the ring has wrapped
    EXPECT_EQ(en_int_queue(q, 4), 0);
    EXPECT_EQ(q->capacity, 2u);
    EXPECT_EQ(nb_elements_int_queue(q), 2u);
    EXPECT_EQ(drain(q), (std::vector<int32_t>{2, 3}));
    rm_int_queue(q, 0);
}

// Growth must keep the order in which numbers are taken, also when the ring has wrapped
// (head in the middle of the slots) at the moment it grows.
struct GrowthCase {
    uint32_t capacity;
    int32_t max;
    uint32_t taken_first;          // numbers taken before refilling, so that the ring wraps
    uint32_t want_capacity;        // after the queue is filled as far as it goes
    uint32_t want_accepted;        // numbers the queue holds at the end
};

static const GrowthCase kGrowth[] = {
    {8, 0, 0, 16, 9},     // a ninth number doubles the slots
    {8, 0, 5, 16, 9},     // the same with head at slot 5
    {8, 12, 0, 12, 12},   // doubling cut to the maximum, then refusals
    {8, 12, 3, 12, 12},
    {8, 12, 7, 12, 12},
    {4, 2, 0, 4, 4},      // a maximum below the capacity becomes the capacity: no growth
    {1, 0, 0, 16, 9},     // 1 -> 2 -> 4 -> 8 -> 16
};

TEST(IntQueue, GrowthKeepsRingOrderAndHonoursTheMaximum)
{
    for (const GrowthCase &c : kGrowth) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " max " << c.max << " taken "
                                        << c.taken_first);
        int_queue *q = init_growable_int_queue(c.capacity, 1, c.max);
        ASSERT_NE(q, nullptr);
        int32_t next = 0;
        for (uint32_t i = 0; i < c.taken_first; i++)
            ASSERT_EQ(en_int_queue(q, next++), 1);
        int32_t v;
        for (uint32_t i = 0; i < c.taken_first; i++)
            ASSERT_EQ(de_int_queue(q, &v), 1);
        const int32_t first_kept = next;
        uint32_t accepted = 0;
        // Offer more than every case can hold; count what goes in.
        for (uint32_t i = 0; i < c.want_accepted + 3; i++) {
            if (en_int_queue(q, next) == 1) {
                next++;
                accepted++;
            }
            if (c.max <= 0 && accepted == c.want_accepted)
                break;
        }
        EXPECT_EQ(accepted, c.want_accepted);
        EXPECT_EQ(q->capacity, c.want_capacity);
        std::vector<int32_t> want;
        for (int32_t x = first_kept; x < next; x++)
            want.push_back(x);
        EXPECT_EQ(drain(q), want);
        // Still a working ring afterwards.
        EXPECT_EQ(en_int_queue(q, 100), 1);
        EXPECT_EQ(drain(q), std::vector<int32_t>{100});
        rm_int_queue(q, 0);
    }
}

TEST(IntQueue, ZeroCapacityRefusesEveryNumber)
{
    for (int32_t growable : {0, 1}) {
        int_queue *q = init_growable_int_queue(0, growable, 0);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(en_int_queue(q, 7), 0);
        EXPECT_EQ(en_int_queue(q, 8), 0);
        int32_t v;
        EXPECT_EQ(de_int_queue(q, &v), 0);
        rm_int_queue(q, 0);
    }
}

TEST(IntQueue, FailedGrowthAnswersZeroAndKeepsTheQueue)
{
    int_queue *q = init_growable_int_queue(2, 1, 0);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(en_int_queue(q, 1), 1);
    ASSERT_EQ(en_int_queue(q, 2), 1);
    {
        qv_test::FailNthAllocation failing(1);
        EXPECT_EQ(en_int_queue(q, 3), 0);
        EXPECT_TRUE(failing.failed());
    }
    EXPECT_EQ(q->capacity, 2u);
    EXPECT_EQ(en_int_queue(q, 3), 1);   // memory is back: it grows now
    EXPECT_EQ(drain(q), (std::vector<int32_t>{1, 2, 3}));
    rm_int_queue(q, 0);
}

TEST(IntQueue, ConstructorFailuresGiveNullWithoutLeaks)
{
    qv_test::run_fault_loop([] { return init_growable_int_queue(8, 1, 0); },
                            [](int_queue *q) { rm_int_queue(q, 0); });
}

TEST(IntQueue, TakersThatMustNotWaitAnswerZeroOnAnEmptyQueue)
{
    int_queue *q = init_int_queue(4);
    ASSERT_NE(q, nullptr);
    int32_t v = 42;
    EXPECT_EQ(de_int_queue(q, &v), 0);
    EXPECT_EQ(de_int_queue_with_timeout(q, &v, 0), 0);
    EXPECT_EQ(de_int_queue_with_timeout(q, &v, -5), 0);
    EXPECT_EQ(v, 42);   // untouched
    ASSERT_EQ(en_int_queue(q, 5), 1);
    EXPECT_EQ(de_int_queue_with_timeout(q, &v, -1), 1);   // a number is there: no wait
    EXPECT_EQ(v, 5);
    rm_int_queue(q, 0);
}

TEST(IntQueue, BoundedWaitOnAnEmptyQueueLastsAtLeastItsTimeOut)
{
    int_queue *q = init_int_queue(4);
    ASSERT_NE(q, nullptr);
    int32_t v;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(de_int_queue_with_timeout(q, &v, 60), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    rm_int_queue(q, 0);
}

TEST(IntQueue, RemovalHonoursOwnerAndUseCount)
{
    int_queue *q = init_int_queue(2);
    ASSERT_NE(q, nullptr);
    q->owner = 7;
    q->use_count = 2;
    rm_int_queue(q, 3);            // another owner: nothing
    EXPECT_EQ(q->use_count, 2u);
    rm_int_queue(q, 7);            // lowers the count
    EXPECT_EQ(q->use_count, 1u);
    EXPECT_EQ(en_int_queue(q, 1), 1);
    rm_int_queue(q, 7);            // frees (the sanitizer checks nothing leaks)
}
