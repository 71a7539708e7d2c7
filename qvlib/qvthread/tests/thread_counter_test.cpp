// The thread counter from one thread: opening and closing, counting, the bounded wait and
// the log file.
#include "qvthread/thread_counter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Drives the thread counter from a single thread, so the expected values follow from the order of
// the calls alone. The counting tests take a counter through its open and closed states, and
// count_of reads the count under the counter's own lock. The wait tests show by a refused add that
// a wait leaves the counter closed. The log tests work on a process-wide stream, which outlives a
// test and so has to be reset after use.
uint32_t count_of(thread_counter *c)
{
    lock_qvlock(c->lock);
    uint32_t count = c->count;
    unlock_qvlock(c->lock);
    return count;
}

}  // namespace

TEST(ThreadCounter, CountsUpOnlyWhileOpenAndDownOnlyWhileClosed)
{
    thread_counter *c = init_thread_counter(5);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->timeout, 5u);
    EXPECT_EQ(c->closed, 0u);

    EXPECT_EQ(decrease_thread_counter(c), 0);   // open: no change
    EXPECT_EQ(count_of(c), 0u);
    EXPECT_EQ(add_thread_counter(c), 1);
    EXPECT_EQ(add_thread_counter(c), 1);
    EXPECT_EQ(decrease_thread_counter(c), 0);
    EXPECT_EQ(count_of(c), 2u);

    // Closing keeps the count of 2 and only swaps which of the two calls takes effect, so the next
    // two decreases bring it to 0.
    lock_thread_counter(c);
    EXPECT_EQ(add_thread_counter(c), 0);        // closed: no change
    EXPECT_EQ(count_of(c), 2u);
    EXPECT_EQ(decrease_thread_counter(c), 1);
    EXPECT_EQ(decrease_thread_counter(c), 1);
    EXPECT_EQ(decrease_thread_counter(c), 1);   // already 0: stays 0
    EXPECT_EQ(count_of(c), 0u);

    unlock_thread_counter(c);
    EXPECT_EQ(add_thread_counter(c), 1);
    EXPECT_EQ(count_of(c), 1u);
    rm_thread_counter(c);
}

struct BoundedWaitCase {
    uint32_t timeout;
    uint32_t registered;
    int want;
};

// A timeout of 0 makes no poll at all, so it answers 0 even for an empty counter.
const BoundedWaitCase kBoundedWait[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1}, {5, 0, 1}, {3, 1, 0}};

TEST(ThreadCounter, BoundedWaitClosesAndPollsAtMostTimeoutTimes)
{
    // Case {3, 1, 0} polls three times, finds 1 registered each time and gives up; {5, 0, 1}
    // answers on its first poll.
    for (const BoundedWaitCase &w : kBoundedWait) {
        SCOPED_TRACE(testing::Message() << "timeout " << w.timeout << ", registered " << w.registered);
        thread_counter *c = init_thread_counter(w.timeout);
        ASSERT_NE(c, nullptr);
        for (uint32_t i = 0; i < w.registered; i++)
            add_thread_counter(c);
        EXPECT_EQ(lock_wait_until_timeout_thread_counter(c), w.want);
        EXPECT_EQ(add_thread_counter(c), 0);    // closed by the wait
        EXPECT_EQ(count_of(c), w.registered);
        rm_thread_counter(c);
    }
}

TEST(ThreadCounter, UnboundedWaitOnAnEmptyCounterReturnsClosed)
{
    // The unbounded wait does not read the timeout, so 0 is no shortcut here: it returns because
    // the count is already 0. With a thread registered it would poll forever, since nothing in
    // this test counts down.
    thread_counter *c = init_thread_counter(0);
    ASSERT_NE(c, nullptr);
    lock_wait_thread_counter(c);
    EXPECT_EQ(add_thread_counter(c), 0);
    rm_thread_counter(c);
}

TEST(ThreadCounter, ConstructorGivesNullWhenMemoryRunsOut)
{
    qv_test::run_fault_loop([] { return init_thread_counter(1); }, [](thread_counter *c) { rm_thread_counter(c); });
}

TEST(ThreadCounter, LogFileIsCreatedOrTruncated)
{
    // The process id keeps test runs that share a temporary directory from using the same file.
    std::string path = testing::TempDir() + "thread_counter_log_" + std::to_string(getpid());
    FILE *old = fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    fputs("old content", old);
    fclose(old);

    FILE *log = start_log_thread_counter(path.c_str());
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log, thread_counter_file);
    log_thcounter();
    fclose(log);
    // The stream is closed, so the global must not go on pointing to it.
    thread_counter_file = nullptr;

    FILE *check = fopen(path.c_str(), "rb");
    ASSERT_NE(check, nullptr);
    // End of file at the first byte shows both that the old content went and that log_thcounter
    // wrote nothing.
    EXPECT_EQ(fgetc(check), EOF);
    fclose(check);
    unlink(path.c_str());
}

TEST(ThreadCounterDeathTest, LogFileThatCannotBeOpenedEndsTheProcess)
{
    // Mode "wb" creates a file but not its directory, so this open fails. EXPECT_EXIT runs the
    // call in a child process, which lets the test outlive the exit.
    std::string path = testing::TempDir() + "no_such_directory_" + std::to_string(getpid()) + "/log";
    EXPECT_EXIT(start_log_thread_counter(path.c_str()), testing::ExitedWithCode(1),
                "Unable to open " + path + " in start_log_thread_counter\n");
}
