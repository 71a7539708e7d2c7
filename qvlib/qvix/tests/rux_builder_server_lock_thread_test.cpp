// The lock directory and the lock file between threads of one process.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "qvix/index/rux_builder_server_lock.h"
#include "qvtest/qv_test_support.h"

namespace {

// The second creator returns only after the first has removed the directory.
TEST(RuxLockThreads, LockDirectorySerialisesCommands)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("idx.lockdir");
    ASSERT_EQ(lock_dir_rux_builder_server_lock(path.c_str()), 0);
    std::atomic<bool> released{false};
    std::atomic<bool> entered{false};
    bool released_when_taken = false;
    std::thread second([&] {
        entered = true;
        EXPECT_EQ(lock_dir_rux_builder_server_lock(path.c_str()), 0);
        released_when_taken = released.load();
        EXPECT_EQ(unlock_dir_rux_builder_server_lock(path.c_str()), 0);
    });
    while (!entered.load())
        std::this_thread::yield();
    released = true;
    EXPECT_EQ(unlock_dir_rux_builder_server_lock(path.c_str()), 0);
    second.join();
    EXPECT_TRUE(released_when_taken);
}

// Readers of several threads share the lock file; a writer waits until the last has gone.
TEST(RuxLockThreads, WriterWaitsForEveryReaderThread)
{
    qv_test::ScratchDir dir;
    const std::string name = dir.at("idx.lock");
    file_rwlock *first = read_lock_rux_builder_server_lock(name.c_str(), -1);
    ASSERT_NE(first, nullptr);
    file_rwlock *second = nullptr;
    std::thread reader([&] { second = read_lock_rux_builder_server_lock(name.c_str(), 0); });
    reader.join();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(write_lock_rux_builder_server_lock(name.c_str(), 0), nullptr);

    std::atomic<bool> readers_gone{false};
    bool gone_when_written = false;
    std::thread writer([&] {
        file_rwlock *w = write_lock_rux_builder_server_lock(name.c_str(), -1);
        gone_when_written = readers_gone.load();
        unlock_write_lock_rux_builder_server_lock(w);
    });
    unlock_read_lock_rux_builder_server_lock(first);
    readers_gone = true;
    unlock_read_lock_rux_builder_server_lock(second);
    writer.join();
    EXPECT_TRUE(gone_when_written);
}

}  // namespace
