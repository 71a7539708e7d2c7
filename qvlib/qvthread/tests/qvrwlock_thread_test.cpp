// The reader/writer lock between threads. Orderings are set up through the lock's own
// counts (a thread is known to wait once waiting_writers says so), never through sleeps.
#include "qvthread/qvrwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "qvthread/qvthread.h"
#include "qvthread/tests/thread_test_support.h"

namespace {

bool waiting_writers_reach(qvrwlock *rw, uint32_t n)
{
    return thread_test::eventually([&] { return get_counts_qvrwlock(rw).waiting_writers == n; });
}

void expect_counts(qvrwlock *rw, uint32_t readers, uint32_t writers, uint32_t waiting_writers)
{
    qvrwlock_counts counts = get_counts_qvrwlock(rw);
    EXPECT_EQ(counts.readers, readers);
    EXPECT_EQ(counts.writers, writers);
    EXPECT_EQ(counts.waiting_writers, waiting_writers);
}

}  // namespace

// A reader holds and a writer waits: a new reader must not slip in before the writer.
TEST(QvRwLockThreads, WaitingWriterHoldsBackNewReaders)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    std::atomic<int> sequence{0};
    int writer_turn = -1;
    int reader_turn = -1;

    lock_reader_qvrwlock(rw);
    std::thread writer([&] {
        lock_writer_qvrwlock(rw);
        writer_turn = sequence++;
        unlock_writer_qvrwlock(rw);
    });
    EXPECT_TRUE(waiting_writers_reach(rw, 1));

    EXPECT_EQ(lock_reader_with_timeout_qvrwlock(rw, 0), 0);
    EXPECT_EQ(lock_reader_with_timeout_qvrwlock(rw, 20), 0);
    expect_counts(rw, 1, 0, 1);

    std::thread reader([&] {
        lock_reader_qvrwlock(rw);
        reader_turn = sequence++;
        unlock_reader_qvrwlock(rw);
    });
    unlock_reader_qvrwlock(rw);
    writer.join();
    reader.join();
    EXPECT_EQ(writer_turn, 0);
    EXPECT_EQ(reader_turn, 1);
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

TEST(QvRwLockThreads, SingleWriterIsRefusedAtOnceWhileAWriterWaits)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    lock_reader_qvrwlock(rw);
    std::thread writer([&] {
        lock_writer_qvrwlock(rw);
        unlock_writer_qvrwlock(rw);
    });
    EXPECT_TRUE(waiting_writers_reach(rw, 1));
    // Neither form may wait: the reader hold is given up only after both have answered,
    // or after the hang bound.
    std::atomic<int> unbounded{-1};
    std::atomic<int> bounded{-1};
    std::thread single([&] {
        unbounded.store(lock_single_writer_qvrwlock(rw));
        bounded.store(lock_single_writer_with_timeout_qvrwlock(rw, 60000));
    });
    EXPECT_TRUE(thread_test::eventually([&] { return bounded.load() != -1; }));
    expect_counts(rw, 1, 0, 1);
    unlock_reader_qvrwlock(rw);
    single.join();
    writer.join();
    EXPECT_EQ(unbounded.load(), 0);
    EXPECT_EQ(bounded.load(), 0);
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

TEST(QvRwLockThreads, SingleWriterGivesUpWhenAnotherWriterArrives)
{
    using SingleWriter = int (*)(qvrwlock *);
    const SingleWriter forms[] = {
        lock_single_writer_qvrwlock,
        [](qvrwlock *rw) { return lock_single_writer_with_timeout_qvrwlock(rw, 60000); },
    };
    for (SingleWriter single_writer : forms) {
        qvrwlock *rw = init_qvrwlock();
        ASSERT_NE(rw, nullptr);
        lock_reader_qvrwlock(rw);
        std::atomic<int> single_result{-1};
        std::thread single([&] {
            single_result.store(single_writer(rw));
            if (single_result.load() == 1)
                unlock_writer_qvrwlock(rw);
        });
        EXPECT_TRUE(waiting_writers_reach(rw, 1));
        // The rival keeps its hold until the single writer has answered: one that came and
        // went before the single writer looked again would rightly not count.
        std::thread writer([&] {
            lock_writer_qvrwlock(rw);
            EXPECT_TRUE(thread_test::eventually([&] { return single_result.load() != -1; }));
            unlock_writer_qvrwlock(rw);
        });
        EXPECT_TRUE(waiting_writers_reach(rw, 2));
        unlock_reader_qvrwlock(rw);   // the wake-up after which the single writer sees its rival
        single.join();
        writer.join();
        EXPECT_EQ(single_result.load(), 0);
        expect_counts(rw, 0, 0, 0);
        free_qvrwlock(rw);
    }
}

// The only reader converts, writes and leaves while the single writer waits: nothing woke
// the single writer before that writer's release, yet a writer did arrive.
TEST(QvRwLockThreads, SingleWriterGivesUpAfterAWriterThatCameAndWent)
{
    using SingleWriter = int (*)(qvrwlock *);
    const SingleWriter forms[] = {
        lock_single_writer_qvrwlock,
        [](qvrwlock *rw) { return lock_single_writer_with_timeout_qvrwlock(rw, 60000); },
    };
    for (SingleWriter single_writer : forms) {
        qvrwlock *rw = init_qvrwlock();
        ASSERT_NE(rw, nullptr);
        lock_reader_qvrwlock(rw);
        std::atomic<int> single_result{-1};
        std::thread single([&] {
            single_result.store(single_writer(rw));
            if (single_result.load() == 1)
                unlock_writer_qvrwlock(rw);
        });
        EXPECT_TRUE(waiting_writers_reach(rw, 1));
        ASSERT_EQ(change_reader_into_writer_with_timeout_qvrwlock(rw, 0), 1);
        unlock_writer_qvrwlock(rw);
        single.join();
        EXPECT_EQ(single_result.load(), 0);
        expect_counts(rw, 0, 0, 0);
        free_qvrwlock(rw);
    }
}

TEST(QvRwLockThreads, SingleWriterTakesTheHoldOnceReadersLeave)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    lock_reader_qvrwlock(rw);
    lock_reader_qvrwlock(rw);
    int single_result = -1;
    std::thread single([&] { single_result = lock_single_writer_with_timeout_qvrwlock(rw, 60000); });
    EXPECT_TRUE(waiting_writers_reach(rw, 1));
    unlock_reader_qvrwlock(rw);   // one reader left: keeps waiting
    unlock_reader_qvrwlock(rw);
    single.join();
    EXPECT_EQ(single_result, 1);
    expect_counts(rw, 0, 1, 0);
    unlock_writer_qvrwlock(rw);
    free_qvrwlock(rw);
}

TEST(QvRwLockThreads, TwoReadersConvertingAtOnceBothBecomeWriters)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    std::barrier both_read(2);
    int writes = 0;
    auto converter = [&] {
        lock_reader_qvrwlock(rw);
        both_read.arrive_and_wait();
        change_reader_into_writer_qvrwlock(rw);
        writes++;
        unlock_writer_qvrwlock(rw);
    };
    std::thread first(converter);
    std::thread second(converter);
    first.join();
    second.join();
    EXPECT_EQ(writes, 2);
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

TEST(QvRwLockThreads, BoundedConversionWaitsForTheOtherReadersToLeave)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    lock_reader_qvrwlock(rw);   // the converter's hold
    lock_reader_qvrwlock(rw);   // another reader's
    int converted = -1;
    std::thread converter([&] { converted = change_reader_into_writer_with_timeout_qvrwlock(rw, 60000); });
    EXPECT_TRUE(waiting_writers_reach(rw, 1));
    expect_counts(rw, 2, 0, 1);   // still a reader while it waits
    unlock_reader_qvrwlock(rw);
    converter.join();
    EXPECT_EQ(converted, 1);
    expect_counts(rw, 0, 1, 0);
    unlock_writer_qvrwlock(rw);
    free_qvrwlock(rw);
}

// A bounded conversion that waits for one reader to leave must notice when that reader
// leaves by converting too, not only when it unlocks.
TEST(QvRwLockThreads, BoundedConversionNoticesAReaderThatConvertsAway)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    lock_reader_qvrwlock(rw);   // the bounded converter's hold
    lock_reader_qvrwlock(rw);   // the unbounded converter's hold
    int bounded_result = -1;
    std::thread bounded([&] {
        bounded_result = change_reader_into_writer_with_timeout_qvrwlock(rw, 20000);
        if (bounded_result == 1)
            unlock_writer_qvrwlock(rw);
        else
            unlock_reader_qvrwlock(rw);   // still a reader: let the other converter finish
    });
    EXPECT_TRUE(waiting_writers_reach(rw, 1));
    std::thread unbounded([&] {
        change_reader_into_writer_qvrwlock(rw);
        unlock_writer_qvrwlock(rw);
    });
    bounded.join();
    unbounded.join();
    EXPECT_EQ(bounded_result, 1);
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

// A writer that times out must let in the readers that only it held back. The reader
// that came after it must get in while the first reader still holds.
TEST(QvRwLockThreads, WriterThatTimesOutLetsWaitingReadersIn)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    lock_reader_qvrwlock(rw);
    int writer_result = -1;
    std::thread writer([&] { writer_result = lock_writer_with_timeout_qvrwlock(rw, 300); });
    EXPECT_TRUE(waiting_writers_reach(rw, 1));
    std::atomic<int> reader_in{0};
    std::thread reader([&] {
        lock_reader_qvrwlock(rw);
        reader_in.store(1);
        unlock_reader_qvrwlock(rw);
    });
    writer.join();
    EXPECT_EQ(writer_result, 0);
    EXPECT_TRUE(thread_test::eventually([&] { return reader_in.load() == 1; }));
    unlock_reader_qvrwlock(rw);
    reader.join();
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

// Mixed traffic: writers are alone, readers never see a half-made change, and every
// count is back to 0 at the end.
TEST(QvRwLockThreads, MixedTrafficKeepsWritersExclusive)
{
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    long first = 0;    // writers keep the two equal
    long second = 0;
    std::atomic<int> inside_readers{0};
    std::atomic<int> inside_writers{0};
    std::atomic<int> violations{0};
    std::atomic<long> writes{0};

    auto write_section = [&] {
        if (inside_writers.fetch_add(1) != 0 || inside_readers.load() != 0)
            violations++;
        first++;
        second++;
        writes++;
        inside_writers.fetch_sub(1);
    };
    auto read_section = [&] {
        inside_readers.fetch_add(1);
        if (inside_writers.load() != 0 || first != second)
            violations++;
        inside_readers.fetch_sub(1);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 400; i++) {
                switch ((t + i) % 6) {
                case 0:
                    lock_writer_qvrwlock(rw);
                    write_section();
                    unlock_writer_qvrwlock(rw);
                    break;
                case 1:
                    if (lock_writer_with_timeout_qvrwlock(rw, 5) == 1) {
                        write_section();
                        change_writer_into_reader_qvrwlock(rw);
                        read_section();
                        unlock_reader_qvrwlock(rw);
                    }
                    break;
                case 2:
                    if (lock_single_writer_qvrwlock(rw) == 1) {
                        write_section();
                        unlock_writer_qvrwlock(rw);
                    }
                    break;
                case 3:
                    lock_reader_qvrwlock(rw);
                    read_section();
                    change_reader_into_writer_qvrwlock(rw);
                    write_section();
                    unlock_writer_qvrwlock(rw);
                    break;
                case 4:
                    lock_reader_qvrwlock(rw);
                    read_section();
                    if (change_reader_into_writer_with_timeout_qvrwlock(rw, 5) == 1) {
                        write_section();
                        unlock_writer_qvrwlock(rw);
                    } else {
                        read_section();
                        unlock_reader_qvrwlock(rw);
                    }
                    break;
                default:
                    if (lock_reader_with_timeout_qvrwlock(rw, 5) == 1) {
                        read_section();
                        unlock_reader_qvrwlock(rw);
                    }
                    break;
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(first, writes.load());
    EXPECT_EQ(second, writes.load());
    expect_counts(rw, 0, 0, 0);
    free_qvrwlock(rw);
}

// A writer holds; bounded writers keep arriving and timing out, each waking every waiter.
// A bounded form still answers within its own time-out, with slack many times any
// scheduling delay of a loaded machine; the noise lasts past both, so that a form that
// restarted its wait on every wake-up would still be waiting when it ends.
TEST(QvRwLockThreads, BoundedFormsAnswerWithinTheirTimeOutHoweverOftenWoken)
{
    using Bounded = int (*)(qvrwlock *, uint32_t);
    const Bounded forms[] = {lock_reader_with_timeout_qvrwlock, lock_writer_with_timeout_qvrwlock};
    constexpr auto kSlack = std::chrono::seconds(10);
    for (Bounded bounded : forms) {
        qvrwlock *rw = init_qvrwlock();
        ASSERT_NE(rw, nullptr);
        lock_writer_qvrwlock(rw);
        std::atomic<bool> stop{false};
        std::thread noise([&] {
            const auto give_up = std::chrono::steady_clock::now() + 3 * kSlack;
            while (!stop.load() && std::chrono::steady_clock::now() < give_up)
                EXPECT_EQ(lock_writer_with_timeout_qvrwlock(rw, 5), 0);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(bounded(rw, 200), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200) + kSlack);
        stop = true;
        noise.join();
        expect_counts(rw, 0, 1, 0);
        unlock_writer_qvrwlock(rw);
        free_qvrwlock(rw);
    }
}

namespace {

struct CancelCase {
    const char *name;
    bool waiter_reads_first;   // the waiter holds a read hold before it waits (conversions)
    void (*wait)(qvrwlock *);
};

struct Waiter {
    qvrwlock *rw;
    const CancelCase *form;
};

void *wait_on_lock(void *arg)
{
    auto *w = static_cast<Waiter *>(arg);
    if (w->form->waiter_reads_first)
        lock_reader_qvrwlock(w->rw);
    w->form->wait(w->rw);
    return nullptr;   // not reached: cancelled while it waits
}

const CancelCase kCancelCases[] = {
    {"writer", false, [](qvrwlock *rw) { lock_writer_qvrwlock(rw); }},
    {"bounded_writer", false, [](qvrwlock *rw) { lock_writer_with_timeout_qvrwlock(rw, 60000); }},
    {"single_writer", false, [](qvrwlock *rw) { lock_single_writer_qvrwlock(rw); }},
    {"bounded_single_writer", false, [](qvrwlock *rw) { lock_single_writer_with_timeout_qvrwlock(rw, 60000); }},
    {"conversion", true, [](qvrwlock *rw) { change_reader_into_writer_qvrwlock(rw); }},
    {"bounded_conversion", true, [](qvrwlock *rw) { change_reader_into_writer_with_timeout_qvrwlock(rw, 60000); }},
};

class QvRwLockCancel : public ::testing::TestWithParam<CancelCase> {};

}  // namespace

// A writer cancelled while it waits must not stay counted: readers would wait behind it
// forever.
TEST_P(QvRwLockCancel, CancelledWaiterLeavesTheCountsAsTheyWere)
{
    const CancelCase &form = GetParam();
    qvrwlock *rw = init_qvrwlock();
    ASSERT_NE(rw, nullptr);
    lock_reader_qvrwlock(rw);
    Waiter w = {rw, &form};
    qvthread *t = create_joinable_qvthread(wait_on_lock, &w);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(waiting_writers_reach(rw, 1));
    pthread_t id = t->thread;
    ASSERT_EQ(kill_qvthread(t), 0);
    void *result = nullptr;
    ASSERT_EQ(pthread_join(id, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    // An unbounded conversion had given its read hold up; a bounded one keeps it.
    const uint32_t readers = 1 + (form.waiter_reads_first && form.wait != kCancelCases[4].wait ? 1 : 0);
    expect_counts(rw, readers, 0, 0);
    EXPECT_EQ(lock_reader_with_timeout_qvrwlock(rw, 0), 1);
    for (uint32_t i = 0; i <= readers; i++)
        unlock_reader_qvrwlock(rw);
    EXPECT_EQ(lock_writer_with_timeout_qvrwlock(rw, 0), 1);
    unlock_writer_qvrwlock(rw);
    free_qvrwlock(rw);
}

INSTANTIATE_TEST_SUITE_P(Forms, QvRwLockCancel, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.name); });
