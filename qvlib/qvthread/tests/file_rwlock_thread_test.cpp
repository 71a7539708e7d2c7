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
#include "qvthread/tests/thread_test_support.h"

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
