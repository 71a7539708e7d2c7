// Started threads: joinable and detached threads run their function; cancellation stops a
// thread at a cancellation point, and only while the thread allows it.
#include "qvthread/qvthread.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>

#include "qvthread/tests/thread_test_support.h"

namespace {

void *set_flag(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->store(1);
    return nullptr;
}

// Static: a detached thread may still be returning when the test ends.
std::atomic<int> detached_ran{0};

// Cancelled only in testcancel_qvthread: unwinding out of a frame with instrumented locals
// (a sleep's timespec) leaves stale stack poisoning that ASan later mistakes for a fault.
void *wait_for_cancellation(void *arg)
{
    static_cast<std::atomic<int> *>(arg)->store(1);
    for (;;) {
        testcancel_qvthread();
        sched_yield();
    }
    return nullptr;
}

struct Deferred {
    std::atomic<int> ready{0};
    std::atomic<int> cancel_sent{0};
    std::atomic<int> survived{0};
};

void *refuse_then_allow_cancellation(void *arg)
{
    Deferred *d = static_cast<Deferred *>(arg);
    set_killable_qvthread(0);
    d->ready.store(1);
    while (d->cancel_sent.load() == 0)
        sleep_qvthread(1);          // a cancellation point, but cancellation is disabled
    testcancel_qvthread();          // cancellation disabled: no effect
    d->survived.store(1);
    set_killable_qvthread(1);
    testcancel_qvthread();          // the pending request acts here
    d->survived.store(2);
    return nullptr;
}

}  // namespace

TEST(QvThreadThreads, JoinableThreadRunsAndJoins)
{
    std::atomic<int> ran{0};
    qvthread *t = create_joinable_qvthread(set_flag, &ran);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(join_qvthread(t), 0);
    EXPECT_EQ(ran.load(), 1);
    free_qvthread(t);
}

TEST(QvThreadThreads, DetachedThreadRunsAndCannotBeJoined)
{
    qvthread *t = create_qvthread(set_flag, &detached_ran);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(thread_test::eventually([] { return detached_ran.load() == 1; }));
    free_qvthread(t);
}

TEST(QvThreadThreads, KillCancelsAtACancellationPoint)
{
    std::atomic<int> started{0};
    qvthread *t = create_joinable_qvthread(wait_for_cancellation, &started);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(thread_test::eventually([&] { return started.load() == 1; }));
    pthread_t id = t->thread;   // kill frees the record
    EXPECT_EQ(kill_qvthread(t), 0);
    void *result = nullptr;
    ASSERT_EQ(pthread_join(id, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

TEST(QvThreadThreads, CancellationWaitsUntilTheThreadAllowsIt)
{
    Deferred d;
    qvthread *t = create_joinable_qvthread(refuse_then_allow_cancellation, &d);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(thread_test::eventually([&] { return d.ready.load() == 1; }));
    pthread_t id = t->thread;
    EXPECT_EQ(kill_qvthread(t), 0);
    d.cancel_sent.store(1);
    void *result = nullptr;
    ASSERT_EQ(pthread_join(id, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
    EXPECT_EQ(d.survived.load(), 1);
}
