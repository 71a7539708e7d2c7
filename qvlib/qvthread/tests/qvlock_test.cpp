// The mutex and the condition lock from one thread: probing, bounded waits that nobody
// ends, and constructors that run out of memory.
#include "qvthread/qvlock.h"

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

TEST(QvLock, TakesAndReleases)
{
    qvlock *l = init_qvlock();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(lock_qvlock(l), 0);
    EXPECT_EQ(unlock_qvlock(l), 0);
    EXPECT_EQ(lock_qvlock(l), 0);
    EXPECT_EQ(unlock_qvlock(l), 0);
    EXPECT_EQ(rm_qvlock(l), 0);
}

// A probe that kept the mutex it took would make the second probe answer 1.
TEST(QvNlock, IsLockedLeavesAFreeMutexFree)
{
    qvnlock *n = init_qvnlock();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(is_locked_qvnlock(n), 0);
    EXPECT_EQ(is_locked_qvnlock(n), 0);

    ASSERT_EQ(lock_qvnlock(n), 0);
    EXPECT_EQ(is_locked_qvnlock(n), 1);
    EXPECT_EQ(is_locked_qvnlock(n), 1);
    ASSERT_EQ(unlock_qvnlock(n), 0);
    EXPECT_EQ(is_locked_qvnlock(n), 0);
    free_qvnlock(n);
}

TEST(QvNlock, BoundedWaitWithoutNotifyTimesOutHoldingTheMutex)
{
    qvnlock *n = init_qvnlock();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(lock_qvnlock(n), 0);
    for (uint32_t ms : {0u, 1u, 30u}) {
        SCOPED_TRACE(ms);
        // A wake-up without notify is allowed; a deadline that is never reached is not.
        int woken = wait_with_timeout_qvnlock(n, ms);
        while (woken == 1)
            woken = wait_with_timeout_qvnlock(n, ms);
        EXPECT_EQ(woken, 0);
        EXPECT_EQ(is_locked_qvnlock(n), 1);
    }
    EXPECT_EQ(notify_qvnlock(n), 0);        // nobody waits: nothing happens
    EXPECT_EQ(notify_all_qvnlock(n), 0);
    ASSERT_EQ(unlock_qvnlock(n), 0);
    free_qvnlock(n);
}

TEST(QvLock, ConstructorsGiveNullWhenMemoryRunsOut)
{
    qv_test::run_fault_loop([] { return init_qvlock(); }, [](qvlock *l) { rm_qvlock(l); });
    qv_test::run_fault_loop([] { return init_qvnlock(); }, [](qvnlock *n) { free_qvnlock(n); });
}
