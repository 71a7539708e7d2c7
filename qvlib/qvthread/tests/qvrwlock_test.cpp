// The reader/writer lock from one thread. Holds are not tied to threads, so one thread
// can play several readers; what needs a second thread waiting is in the thread tests.
#include "qvthread/qvrwlock.h"

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

// Checks grants, refusals and conversions of the lock by comparing its return values and its three
// counts with expected ones. A table drives the bounded forms: each row gets a new lock, is put
// into a starting state by take, makes one call and has its result and counts compared. The
// unbounded forms run as one sequence on a single lock, where each step depends on the holds left
// by the one before. No other thread can release anything here, so an unbounded call may only be
// made when the lock can grant or refuse it at once.
void expect_counts(qvrwlock *rw, uint32_t readers, uint32_t writers, uint32_t waiting_writers)
{
    // The three counts come from one call, and the non-fatal checks let a failure show every count
    // that differs.
    qvrwlock_counts counts = get_counts_qvrwlock(rw);
    EXPECT_EQ(counts.readers, readers);
    EXPECT_EQ(counts.writers, writers);
    EXPECT_EQ(counts.waiting_writers, waiting_writers);
}

enum class Held { nothing, one_reader, two_readers, writer };

// Expects a lock without holds, since the unbounded calls here would otherwise risk blocking the
// only thread.
void take(qvrwlock *rw, Held held)
{
    switch (held) {
    case Held::nothing:
        break;
    case Held::two_readers:
        lock_reader_qvrwlock(rw);
        // The second hold comes from the next case, so two_readers ends with readers at 2.
        [[fallthrough]];
    case Held::one_reader:
        lock_reader_qvrwlock(rw);
        break;
    case Held::writer:
        lock_writer_qvrwlock(rw);
        break;
    }
}

using BoundedAcquire = int (*)(qvrwlock *, uint32_t);

struct BoundedCase {
    const char *name;
    Held held;
    BoundedAcquire acquire;
    uint32_t ms;
    // 1 means the hold was granted, 0 that it was refused.
    int want;
    qvrwlock_counts after;   // readers, writers, waiting_writers once the call returned
};

// Busy locks refuse at once with 0 ms and after one bounded wait otherwise, leaving the
// counts as they were; free enough locks grant the hold.
const BoundedCase kBounded[] = {
    {"reader on free", Held::nothing, lock_reader_with_timeout_qvrwlock, 0, 1, {1, 0, 0}},
    {"reader beside reader", Held::one_reader, lock_reader_with_timeout_qvrwlock, 0, 1, {2, 0, 0}},
    {"reader on writer, 0 ms", Held::writer, lock_reader_with_timeout_qvrwlock, 0, 0, {0, 1, 0}},
    {"reader on writer, 20 ms", Held::writer, lock_reader_with_timeout_qvrwlock, 20, 0, {0, 1, 0}},
    {"writer on free", Held::nothing, lock_writer_with_timeout_qvrwlock, 0, 1, {0, 1, 0}},
    {"writer on reader, 0 ms", Held::one_reader, lock_writer_with_timeout_qvrwlock, 0, 0, {1, 0, 0}},
    {"writer on reader, 20 ms", Held::one_reader, lock_writer_with_timeout_qvrwlock, 20, 0, {1, 0, 0}},
    {"writer on writer, 20 ms", Held::writer, lock_writer_with_timeout_qvrwlock, 20, 0, {0, 1, 0}},
    {"single writer on free", Held::nothing, lock_single_writer_with_timeout_qvrwlock, 0, 1, {0, 1, 0}},
    {"single writer on reader, 0 ms", Held::one_reader, lock_single_writer_with_timeout_qvrwlock, 0, 0, {1, 0, 0}},
    {"single writer on reader, 20 ms", Held::one_reader, lock_single_writer_with_timeout_qvrwlock, 20, 0, {1, 0, 0}},
    {"single writer on writer", Held::writer, lock_single_writer_with_timeout_qvrwlock, 20, 0, {0, 1, 0}},
    {"sole reader into writer", Held::one_reader, change_reader_into_writer_with_timeout_qvrwlock, 0, 1, {0, 1, 0}},
    {"reader into writer beside reader, 0 ms", Held::two_readers, change_reader_into_writer_with_timeout_qvrwlock,
     0, 0, {2, 0, 0}},
    {"reader into writer beside reader, 20 ms", Held::two_readers, change_reader_into_writer_with_timeout_qvrwlock,
     20, 0, {2, 0, 0}},
    {"writer into reader", Held::writer, change_writer_into_reader_with_timeout_qvrwlock, 0, 1, {1, 0, 0}},
};

}  // namespace

TEST(QvRwLock, BoundedAcquisitionsGrantOrRefuseLeavingCountsClean)
{
    for (const BoundedCase &c : kBounded) {
        SCOPED_TRACE(c.name);
        // A new lock per row keeps the holds of one case out of the counts of the next.
        qvrwlock *rw = init_qvrwlock();
        ASSERT_NE(rw, nullptr);
        take(rw, c.held);
        EXPECT_EQ(c.acquire(rw, c.ms), c.want);
        expect_counts(rw, c.after.readers, c.after.writers, c.after.waiting_writers);
        free_qvrwlock(rw);
    }
}

TEST(QvRwLock, UnboundedHoldsAndConversionsKeepTheCounts)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    expect_counts(rw, 0, 0, 0);

    lock_reader_qvrwlock(rw);
    lock_reader_qvrwlock(rw);
    expect_counts(rw, 2, 0, 0);
    // The extra read hold must go first: the unbounded conversion would wait for it, and only this
    // thread could release it. Readers go 2, 1, then 0 as the last hold becomes the writer's.
    unlock_reader_qvrwlock(rw);
    change_reader_into_writer_qvrwlock(rw);
    expect_counts(rw, 0, 1, 0);
    change_writer_into_reader_qvrwlock(rw);
    expect_counts(rw, 1, 0, 0);
    // After the conversion back the hold is a read hold, so it is released as one.
    unlock_reader_qvrwlock(rw);

    lock_writer_qvrwlock(rw);
    expect_counts(rw, 0, 1, 0);
    EXPECT_EQ(lock_single_writer_qvrwlock(rw), 0);   // a writer holds: refused at once
    unlock_writer_qvrwlock(rw);

    EXPECT_EQ(lock_single_writer_qvrwlock(rw), 1);   // no reader: taken at once
    expect_counts(rw, 0, 1, 0);
    unlock_writer_qvrwlock(rw);
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

TEST(QvRwLock, ConstructorGivesNullWhenMemoryRunsOut)
{
    // The second lambda releases a lock that the first one managed to build.
    qv_test::run_fault_loop([] { return init_qvrwlock(); }, [](qvrwlock *rw) { free_qvrwlock(rw); });
}
