// The second reader/writer lock between threads: writers first, then the readers they
// held back; writers alone under mixed traffic.
#include "qvthread/qvpthread_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "qvthread/qvthread.h"
#include "qvthread/tests/thread_test_support.h"

namespace {

struct Waiting {
    int32_t readers;
    int32_t writers;
};

// Takes the lock's own mutex, so both counts belong to one moment and the read does not race with
// the waiters that change them. The answer can be old once the mutex is released, so callers poll
// it.
Waiting waiting_of(qvpthread_lock *l)
{
    pthread_mutex_lock(&l->mutex);
    Waiting w = {l->waiting_readers, l->waiting_writers};
    pthread_mutex_unlock(&l->mutex);
    return w;
}

}  // namespace

TEST(QvPthreadLockThreads, WaitingWriterGoesBeforeNewReaders)
{
    qvpthread_lock *l = init_qvpthread_lock();
    ASSERT_NE(l, nullptr);
    std::atomic<int> sequence{0};
    int writer_turn = -1;
    int reader_turn = -1;

    // This read hold keeps the writer waiting until the main thread releases it.
    ASSERT_EQ(qvpthread_lock_rdlock(l), 0);
    std::thread writer([&] {
        EXPECT_EQ(qvpthread_lock_wrlock(l), 0);
        // The turn is drawn while the hold is still owned, so the numbers follow the order of the
        // holds.
        writer_turn = sequence++;
        EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    });
    // The reader may start only once the writer is counted as waiting; started earlier, it could
    // share the read hold and draw turn 0.
    EXPECT_TRUE(thread_test::eventually([&] { return waiting_of(l).writers == 1; }));
    std::thread reader([&] {
        EXPECT_EQ(qvpthread_lock_rdlock(l), 0);
        reader_turn = sequence++;
        EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    });
    EXPECT_TRUE(thread_test::eventually([&] { return waiting_of(l).readers == 1; }));
    EXPECT_EQ(qvpthread_lock_rm(l), -1);   // awaited: not removed
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    writer.join();
    reader.join();
    EXPECT_EQ(writer_turn, 0);
    EXPECT_EQ(reader_turn, 1);
    EXPECT_EQ(l->rw_refcount, 0);
    EXPECT_EQ(free_qvpthread_lock(l), 0);
}

TEST(QvPthreadLockThreads, MixedTrafficKeepsWritersExclusive)
{
    qvpthread_lock *l = init_qvpthread_lock();
    ASSERT_NE(l, nullptr);
    long first = 0;    // writers keep the two equal
    long second = 0;
    std::atomic<int> inside_readers{0};
    std::atomic<int> inside_writers{0};
    std::atomic<int> violations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; i++) {
                if ((t + i) % 3 == 0) {
                    qvpthread_lock_wrlock(l);
                    if (inside_writers.fetch_add(1) != 0 || inside_readers.load() != 0)
                        violations++;
                    first++;
                    second++;
                    // Taken back before the unlock, or the next holder could still see this writer
                    // and count a false violation.
                    inside_writers.fetch_sub(1);
                } else {
                    qvpthread_lock_rdlock(l);
                    inside_readers.fetch_add(1);
                    // The two are plain longs, guarded by the lock alone: a reader let in between
                    // the writer's increments could see 5 and 4.
                    if (inside_writers.load() != 0 || first != second)
                        violations++;
                    inside_readers.fetch_sub(1);
                }
                qvpthread_lock_unlock(l);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(violations.load(), 0);
    // Threads 0, 2, 3 and 5 write 167 times and threads 1 and 4 write 166 times: 668 + 332 = 1000.
    EXPECT_EQ(first, 1000);
    EXPECT_EQ(second, 1000);
    EXPECT_EQ(free_qvpthread_lock(l), 0);
}

namespace {

void *take_write_hold(void *arg)
{
    qvpthread_lock_wrlock(static_cast<qvpthread_lock *>(arg));
    return nullptr;   // not reached: cancelled while it waits
}

void *take_read_hold(void *arg)
{
    qvpthread_lock_rdlock(static_cast<qvpthread_lock *>(arg));
    return nullptr;
}

void cancel_and_join(qvthread *t)
{
    // Copied first, so that the join needs nothing from t after kill_qvthread.
    pthread_t id = t->thread;
    ASSERT_EQ(kill_qvthread(t), 0);
    void *result = nullptr;
    ASSERT_EQ(pthread_join(id, &result), 0);
    // A thread that got its hold would return null instead, so this shows that it ended while
    // waiting.
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

}  // namespace

// Waiters cancelled inside the lock must give its mutex and their counts back.
TEST(QvPthreadLockThreads, CancelledWaitersLeaveTheLockUsable)
{
    qvpthread_lock *l = init_qvpthread_lock();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(qvpthread_lock_rdlock(l), 0);
    qvthread *writer = create_joinable_qvthread(take_write_hold, l);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(thread_test::eventually([&] { return waiting_of(l).writers == 1; }));
    qvthread *reader = create_joinable_qvthread(take_read_hold, l);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(thread_test::eventually([&] { return waiting_of(l).readers == 1; }));
    // The reader goes first: with the writer gone, nothing but a read hold would stand in its way,
    // and it could get in before being cancelled.
    cancel_and_join(reader);
    cancel_and_join(writer);
    Waiting w = waiting_of(l);
    EXPECT_EQ(w.readers, 0);
    EXPECT_EQ(w.writers, 0);
    // The writer is gone: a new reader goes straight in, and the lock frees cleanly.
    ASSERT_EQ(qvpthread_lock_rdlock(l), 0);
    // Two read holds are out, the one from before the cancellations and the new one; both must go
    // back before the write hold below, or this thread would wait for itself.
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(qvpthread_lock_wrlock(l), 0);
    EXPECT_EQ(qvpthread_lock_unlock(l), 0);
    EXPECT_EQ(free_qvpthread_lock(l), 0);
}
