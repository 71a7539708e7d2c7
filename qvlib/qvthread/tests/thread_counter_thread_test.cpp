// The thread counter between threads: workers count themselves down once the controller
// has closed the counter, and the controller's waits return when all have.
#include "qvthread/thread_counter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvthread/qvthread.h"

namespace {

// A worker can count itself down only once the counter is closed.
void count_down_when_closed(thread_counter *c)
{
    while (decrease_thread_counter(c) == 0)
        sleep_qvthread(1);
}

}  // namespace

TEST(ThreadCounterThreads, ControllerWaitsForEveryWorker)
{
    for (bool bounded : {false, true}) {
        SCOPED_TRACE(bounded ? "bounded wait" : "unbounded wait");
        thread_counter *c = init_thread_counter(60000);
        ASSERT_NE(c, nullptr);
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; w++) {
            ASSERT_EQ(add_thread_counter(c), 1);
            workers.emplace_back(count_down_when_closed, c);
        }
        if (bounded)
            EXPECT_EQ(lock_wait_until_timeout_thread_counter(c), 1);
        else
            lock_wait_thread_counter(c);
        EXPECT_EQ(add_thread_counter(c), 0);
        for (std::thread &w : workers)
            w.join();
        rm_thread_counter(c);
    }
}
