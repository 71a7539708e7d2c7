// The second reader/writer lock from one thread: holds, refused removal, and the report
// of a release that has nothing to release.
#include "qvthread/qvpthread_lock.h"

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

TEST(QvPthreadLock, NewLockIsFreeAndHoldsCount)
{
    qvpthread_lock *l = init_qvpthread_lock();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->rw_refcount, 0);
    EXPECT_EQ(l->waiting_readers, 0);
    EXPECT_EQ(l->waiting_writers, 0);

    EXPECT_EQ(qvpthread_lock_rdlock(l), 0);
    EXPECT_EQ(qvpthread_lock_rdlock(l), 0);
    EXPECT_EQ(l->rw_refcount, 2);
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(qvpthread_lock_wrlock(l), 0);
    EXPECT_EQ(l->rw_refcount, -1);
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(l->rw_refcount, 0);
    EXPECT_EQ(free_qvpthread_lock(l), 0);
}

// A held lock is neither destroyed nor freed: its holder still uses it afterwards.
TEST(QvPthreadLock, RemovalOfAHeldLockIsRefused)
{
    qvpthread_lock *l = init_qvpthread_lock();
    ASSERT_NE(l, nullptr);
    for (bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "write hold" : "read hold");
        ASSERT_EQ(writer ? qvpthread_lock_wrlock(l) : qvpthread_lock_rdlock(l), 0);
        EXPECT_EQ(qvpthread_lock_rm(l), -1);
        EXPECT_EQ(free_qvpthread_lock(l), -1);
        EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    }
    EXPECT_EQ(qvpthread_lock_rm(l), 0);
    qv_free(l);   // removed above: only the record is left
}

TEST(QvPthreadLock, ReleasingAFreeLockReportsAndKeepsItFree)
{
    qvpthread_lock *l = init_qvpthread_lock();
    ASSERT_NE(l, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PTHREAD_RW_ERROR: rw_refcount = 0\n");
    EXPECT_EQ(l->rw_refcount, 0);
    EXPECT_EQ(qvpthread_lock_wrlock(l), 0);   // still usable
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(free_qvpthread_lock(l), 0);
}

TEST(QvPthreadLock, ConstructorGivesNullWhenMemoryRunsOut)
{
    qv_test::run_fault_loop([] { return init_qvpthread_lock(); },
                                [](qvpthread_lock *l) { EXPECT_EQ(free_qvpthread_lock(l), 0); });
}
