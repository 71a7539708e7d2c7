// The lock between processes seen from the threads of one process: readers share the one
// record lock, a writer excludes the other threads, and holds taken and given back from
// many threads keep their exclusion. Orderings come from the lock's own counts.
#include "qvthread/file_rwlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "qvthread/tests/file_rwlock_test_support.h"
#include "qvthread/tests/thread_test_support.h"

using namespace file_rwlock_test;

namespace {

// A thread's own id, for falls_asleep.
pid_t own_task_id()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Runs body on its own thread and tells whether it ends within ms; the thread is joined in
// any case (after unblock, which must end whatever keeps it waiting).
template <class Body, class Unblock>
bool ends_within(std::chrono::milliseconds ms, Body body, Unblock unblock)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        body();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + ms;
    while (!done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool ended = done.load();
    unblock();
    t.join();
    return ended;
}

}  // namespace

TEST(FileRwLockThreads, WriterWaitsForAReaderOfItsOwnProcess)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    file_rwlock *reader = acquire_file_read_lock(path.c_str());
    ASSERT_NE(reader, nullptr);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        file_rwlock *entry = acquire_file_write_lock(path.c_str());
        written = true;
        if (entry != nullptr)
            release_file_write_lock(entry);
    });
    EXPECT_TRUE(thread_test::eventually([&] { return get_counts_qvrwlock(reader->rwlock).waiting_writers == 1; }));
    EXPECT_FALSE(written.load());
    release_file_read_lock(reader);
    writer.join();
    EXPECT_TRUE(written.load());
}

TEST(FileRwLockThreads, ReadersOfManyThreadsShareOneRecordLock)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    constexpr int kThreads = 4;
    std::barrier all_hold(kThreads + 1);
    std::barrier may_release(kThreads + 1);
    std::vector<file_rwlock *> entries(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            entries[t] = acquire_file_read_lock(path.c_str());
            all_hold.arrive_and_wait();
            may_release.arrive_and_wait();
            if (entries[t] != nullptr)
                release_file_read_lock(entries[t]);
        });
    all_hold.arrive_and_wait();
    for (int t = 0; t < kThreads; t++)
        ASSERT_EQ(entries[t], entries[0]);
    ASSERT_NE(entries[0], nullptr);
    lock_qvnlock(entries[0]->nlock);
    EXPECT_EQ(entries[0]->readers, kThreads);
    EXPECT_EQ(entries[0]->os_lock, FILE_RWLOCK_SHARED);
    unlock_qvnlock(entries[0]->nlock);
    may_release.arrive_and_wait();
    for (std::thread &t : threads)
        t.join();
    // Every registration was given back: a new hold starts from a fresh entry.
    file_rwlock *again = acquire_file_write_lock(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->readers, 0);
    release_file_write_lock(again);
}

// Threads take read and write holds on two files in turns; a writer must never overlap
// another holder of its file, and every registration comes back.
TEST(FileRwLockThreads, ManyThreadsKeepExclusionAcrossHoldsAndReleases)
{
    qv_test::ScratchDir dir;
    const std::string paths[2] = {dir.at("a.lock"), dir.at("b.lock")};
    std::atomic<int> readers[2] = {0, 0};
    std::atomic<int> writers[2] = {0, 0};
    std::atomic<int> violations{0};
    constexpr int kThreads = 6;
    constexpr int kRounds = 60;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; round++) {
                const int f = (t + round) % 2;
                if ((t + round) % 3 == 0) {
                    file_rwlock *entry = round % 2 == 0 ? acquire_file_write_lock(paths[f].c_str())
                                                        : acquire_file_write_lock_with_timeout(paths[f].c_str(), 20000);
                    if (entry == nullptr) {
                        violations++;
                        continue;
                    }
                    if (writers[f]++ != 0 || readers[f].load() != 0)
                        violations++;
                    writers[f]--;
                    release_file_write_lock(entry);
                } else {
                    file_rwlock *entry = round % 2 == 0 ? acquire_file_read_lock(paths[f].c_str())
                                                        : acquire_file_read_lock_with_timeout(paths[f].c_str(), 20000);
                    if (entry == nullptr) {
                        violations++;
                        continue;
                    }
                    readers[f]++;
                    if (writers[f].load() != 0)
                        violations++;
                    readers[f]--;
                    release_file_read_lock(entry);
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(violations.load(), 0);
    for (const std::string &p : paths) {
        file_rwlock *entry = acquire_file_write_lock_with_timeout(p.c_str(), 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->readers, 0);
        release_file_write_lock(entry);
    }
}

// Another process holds the file exclusively and one thread of ours waits for the shared
// record lock. A bounded reader of ours must answer within its time-out, not wait for
// that thread's turn.
TEST(FileRwLockThreads, BoundedReaderAnswersWhileAnotherReaderOfItsProcessPolls)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    Child writer = start_child([&](int in, int out) { return hold_write_until_told(path, in, out); });
    ASSERT_EQ(receive(writer.from_child), 'L');
    std::atomic<pid_t> polling{0};
    std::thread first([&] {
        polling = own_task_id();
        file_rwlock *entry = acquire_file_read_lock(path.c_str());
        if (entry != nullptr)
            release_file_read_lock(entry);
    });
    ASSERT_TRUE(thread_test::eventually([&] { return polling.load() != 0; }));
    ASSERT_TRUE(falls_asleep(polling.load()));

    std::chrono::milliseconds took[2] = {};
    file_rwlock *got[2] = {};
    const uint32_t limits[2] = {0, 100};
    const bool answered = ends_within(
        std::chrono::milliseconds(100) + 2 * kSlack,
        [&] {
            for (int i = 0; i < 2; i++) {
                const auto start = std::chrono::steady_clock::now();
                got[i] = acquire_file_read_lock_with_timeout(path.c_str(), limits[i]);
                took[i] = elapsed_since(start);
            }
        },
        [&] { send(writer.to_child, 'R'); });
    EXPECT_TRUE(answered);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(got[i], nullptr) << limits[i];
        EXPECT_LT(took[i], std::chrono::milliseconds(limits[i]) + kSlack) << limits[i];
        if (got[i] != nullptr)
            release_file_read_lock(got[i]);
    }
    first.join();
    EXPECT_EQ(finish(writer), 0);
}

// While this process waits to register a file behind another process's pending writer,
// its other files are taken and given back at once, and the waiting file's bounded holds
// answer within their time-out.
TEST(FileRwLockThreads, WaitForAPendingWriterKeepsNoLockOfTheProcess)
{
    qv_test::ScratchDir dir;
    const std::string busy = dir.at("busy.lock");
    const std::string other = dir.at("other.lock");
    Child reader = start_child([&](int in, int out) { return hold_read_until_told(busy, in, out); });
    ASSERT_EQ(receive(reader.from_child), 'L');
    Child writer = start_child([&](int in, int out) { return hold_write_until_told(busy, in, out); });
    ASSERT_TRUE(first_byte_becomes(busy, '1'));
    std::atomic<pid_t> registering{0};
    std::thread waiting([&] {
        registering = own_task_id();
        file_rwlock *entry = acquire_file_read_lock(busy.c_str());
        if (entry != nullptr)
            release_file_read_lock(entry);
    });
    ASSERT_TRUE(thread_test::eventually([&] { return registering.load() != 0; }));
    ASSERT_TRUE(falls_asleep(registering.load()));

    std::chrono::milliseconds took_other{0};
    std::chrono::milliseconds took_busy{0};
    file_rwlock *busy_entry = nullptr;
    const bool answered = ends_within(
        std::chrono::milliseconds(200) + 2 * kSlack,
        [&] {
            auto start = std::chrono::steady_clock::now();
            file_rwlock *entry = acquire_file_write_lock_with_timeout(other.c_str(), 100);
            if (entry != nullptr)
                release_file_write_lock(entry);
            took_other = elapsed_since(start);
            EXPECT_NE(entry, nullptr);
            start = std::chrono::steady_clock::now();
            busy_entry = acquire_file_read_lock_with_timeout(busy.c_str(), 100);
            took_busy = elapsed_since(start);
        },
        [&] { send(reader.to_child, 'R'); });
    EXPECT_TRUE(answered);
    EXPECT_LT(took_other, std::chrono::milliseconds(100) + kSlack);
    EXPECT_EQ(busy_entry, nullptr);
    EXPECT_LT(took_busy, std::chrono::milliseconds(100) + kSlack);
    if (busy_entry != nullptr)
        release_file_read_lock(busy_entry);

    EXPECT_EQ(finish(reader), 0);
    ASSERT_EQ(receive(writer.from_child), 'L');
    send(writer.to_child, 'R');
    EXPECT_EQ(finish(writer), 0);
    waiting.join();
}

// A writer of this process holds the file; bounded writers keep arriving and timing out,
// each waking the waiting reader. The reader still answers within its own time-out.
TEST(FileRwLockThreads, BoundedReaderWokenOverAndOverAnswersWithinItsTimeOut)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    file_rwlock *held = acquire_file_write_lock(path.c_str());
    ASSERT_NE(held, nullptr);
    std::atomic<bool> stop{false};
    std::thread noise([&] {
        // Past the reader's time-out and slack: a reader that restarted its wait on every
        // wake-up would still be waiting when the noise ends.
        const auto give_up = std::chrono::steady_clock::now() + 2 * kSlack;
        while (!stop.load() && std::chrono::steady_clock::now() < give_up) {
            file_rwlock *entry = acquire_file_write_lock_with_timeout(path.c_str(), 20);
            if (entry != nullptr)
                release_file_write_lock(entry);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    file_rwlock *entry = acquire_file_read_lock_with_timeout(path.c_str(), 200);
    const auto took = elapsed_since(start);
    stop = true;
    noise.join();
    EXPECT_EQ(entry, nullptr);
    EXPECT_LT(took, std::chrono::milliseconds(200) + kSlack);
    if (entry != nullptr)
        release_file_read_lock(entry);
    release_file_write_lock(held);
}
