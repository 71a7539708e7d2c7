// The integer queue between threads: a producer feeding worker threads the way an accept
// loop feeds a server's workers, and takers that wait. Nothing here depends on sleeps:
// orderings come from the queue itself and the test's own atomics.
#include "qvthread/int_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "qvthread/tests/thread_test_support.h"

namespace {

constexpr int32_t kStop = -1;   // tells a worker to end

// One producer, `workers` takers with the servers' long bounded wait; every number must be
// taken exactly once. A full queue makes the producer try again, as an accept loop would
// close the socket and accept the next.
void run_producer_and_workers(int_queue *q, int workers, int32_t numbers)
{
    std::vector<std::vector<int32_t>> taken(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++) {
        threads.emplace_back([&, w] {
            for (;;) {
                int32_t v;
                if (de_int_queue_with_timeout(q, &v, 1000000) == 0)
                    continue;
                if (v == kStop)
                    return;
                taken[w].push_back(v);
            }
        });
    }
    for (int32_t i = 0; i < numbers; i++)
        while (en_int_queue(q, i) == 0)
            std::this_thread::yield();
    for (int w = 0; w < workers; w++)
        while (en_int_queue(q, kStop) == 0)
            std::this_thread::yield();
    for (std::thread &t : threads)
        t.join();

    std::vector<int32_t> all;
    for (const std::vector<int32_t> &mine : taken) {
        // One taker sees the numbers it got in the order they were put in.
        EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
        all.insert(all.end(), mine.begin(), mine.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(numbers));
    for (int32_t i = 0; i < numbers; i++)
        ASSERT_EQ(all[i], i);
    EXPECT_EQ(nb_elements_int_queue(q), 0u);
}

}  // namespace

TEST(IntQueueThreads, WorkersTakeEveryNumberOnceFromASmallFixedQueue)
{
    int_queue *q = init_int_queue(4);
    ASSERT_NE(q, nullptr);
    run_producer_and_workers(q, 4, 20000);
    rm_int_queue(q, 0);
}

TEST(IntQueueThreads, WorkersTakeEveryNumberOnceWhileTheQueueGrows)
{
    int_queue *q = init_growable_int_queue(2, 1, 0);
    ASSERT_NE(q, nullptr);
    run_producer_and_workers(q, 3, 20000);
    rm_int_queue(q, 0);
}

TEST(IntQueueThreads, NumberPutDuringABoundedWaitIsTaken)
{
    int_queue *q = init_int_queue(2);
    ASSERT_NE(q, nullptr);
    std::atomic<int> result{-1};
    int32_t value = 0;
    std::thread taker([&] { result = de_int_queue_with_timeout(q, &value, 20000); });
    ASSERT_EQ(en_int_queue(q, 77), 1);
    taker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(value, 77);
    rm_int_queue(q, 0);
}

// Two takers without a time limit and one number: one gets it, the other goes on waiting
// (it never answers 0) until the next number.
TEST(IntQueueThreads, UnboundedTakerWithoutANumberWaitsForTheNext)
{
    int_queue *q = init_int_queue(2);
    ASSERT_NE(q, nullptr);
    std::atomic<int> finished{0};
    int32_t got[2] = {0, 0};
    int results[2] = {-1, -1};
    std::vector<std::thread> takers;
    for (int t = 0; t < 2; t++)
        takers.emplace_back([&, t] {
            results[t] = de_int_queue_with_infinite_timeout(q, &got[t]);
            finished++;
        });
    ASSERT_EQ(en_int_queue(q, 10), 1);
    EXPECT_TRUE(thread_test::eventually([&] { return finished.load() == 1; }));
    EXPECT_EQ(finished.load(), 1);
    ASSERT_EQ(en_int_queue(q, 20), 1);
    for (std::thread &t : takers)
        t.join();
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(std::min(got[0], got[1]), 10);
    EXPECT_EQ(std::max(got[0], got[1]), 20);
    rm_int_queue(q, 0);
}
