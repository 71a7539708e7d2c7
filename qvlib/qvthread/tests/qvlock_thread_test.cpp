// The mutex and the condition lock between threads: exclusion, wake-ups of one and of
// all waiters, and the busy probe.
#include "qvthread/qvlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qvthread/tests/thread_test_support.h"

TEST(QvLockThreads, ExcludesOtherThreads)
{
    qvlock *l = init_qvlock();
    ASSERT_NE(l, nullptr);
    long total = 0;   // plain on purpose: the lock alone keeps it consistent
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; i++) {
                lock_qvlock(l);
                total++;
                unlock_qvlock(l);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(total, 40000);
    rm_qvlock(l);
}

// Each waiter waits for the flag with a bound only a lost wake-up reaches, and counts
// the bounded waits that timed out.
TEST(QvNlockThreads, NotifyAllWakesEveryWaiterAndNotifyWakesOne)
{
    qvnlock *n = init_qvnlock();
    ASSERT_NE(n, nullptr);
    int waiting = 0;
    int go = 0;
    int timed_out = 0;
    int woken = 0;
    auto waiter = [&] {
        lock_qvnlock(n);
        waiting++;
        notify_all_qvnlock(n);
        while (go == 0) {
            if (wait_with_timeout_qvnlock(n, 20000) == 0) {
                timed_out++;
                break;
            }
        }
        woken++;
        unlock_qvnlock(n);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; t++)
        threads.emplace_back(waiter);
    lock_qvnlock(n);
    while (waiting < 3)
        wait_qvnlock(n);
    go = 1;
    notify_all_qvnlock(n);
    unlock_qvnlock(n);
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_EQ(timed_out, 0);

    // One waiter, one notify: the bounded wait answers 1.
    go = 0;
    waiting = 0;
    int answer = -1;
    std::thread single([&] {
        lock_qvnlock(n);
        waiting = 1;
        notify_all_qvnlock(n);
        while (go == 0)
            answer = wait_with_timeout_qvnlock(n, 20000);
        unlock_qvnlock(n);
    });
    lock_qvnlock(n);
    while (waiting == 0)
        wait_qvnlock(n);
    go = 1;
    notify_qvnlock(n);
    unlock_qvnlock(n);
    single.join();
    EXPECT_EQ(answer, 1);
    free_qvnlock(n);
}

TEST(QvNlockThreads, IsLockedSeesAnotherThreadsHold)
{
    qvnlock *n = init_qvnlock();
    ASSERT_NE(n, nullptr);
    std::atomic<int> holding{0};
    std::atomic<int> release{0};
    std::thread holder([&] {
        lock_qvnlock(n);
        holding.store(1);
        while (release.load() == 0)
            std::this_thread::yield();
        unlock_qvnlock(n);
    });
    EXPECT_TRUE(thread_test::eventually([&] { return holding.load() == 1; }));
    EXPECT_EQ(is_locked_qvnlock(n), 1);
    release.store(1);
    holder.join();
    EXPECT_EQ(is_locked_qvnlock(n), 0);
    EXPECT_EQ(is_locked_qvnlock(n), 0);
    free_qvnlock(n);
}
