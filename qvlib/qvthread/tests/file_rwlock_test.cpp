// The lock between processes, tested against real second processes (fork). Processes step
// through their parts over pipes, so no ordering depends on a sleep. The test process only
// reads a lock file itself while it has no entry for it: closing any descriptor of the file
// would drop its record locks.
#include "qvthread/file_rwlock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "qvstd/flock.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/tests/file_rwlock_test_support.h"

using namespace file_rwlock_test;

TEST(FileRwLock, BoundedHoldsTimeOutAgainstAnotherProcessAndGiveTheEntryBack)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    Child writer = start_child([&](int in, int out) { return hold_write_until_told(path, in, out); });
    ASSERT_EQ(receive(writer.from_child), 'L');

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(acquire_file_read_lock_with_timeout(path.c_str(), 200), nullptr);
    EXPECT_GE(elapsed_since(start).count(), 200);
    EXPECT_EQ(acquire_file_write_lock_with_timeout(path.c_str(), 30), nullptr);
    EXPECT_EQ(acquire_file_read_lock_with_timeout(path.c_str(), 0), nullptr);
    // Nothing else uses the file here: the failed attempts closed it again.
    EXPECT_FALSE(descriptor_open_on(path));

    send(writer.to_child, 'R');
    EXPECT_EQ(finish(writer), 0);
    // A free lock is taken even without time to wait.
    file_rwlock *entry = acquire_file_read_lock_with_timeout(path.c_str(), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->os_lock, FILE_RWLOCK_SHARED);
    EXPECT_EQ(probe_exclusive(path), 1);
    release_file_read_lock(entry);
    entry = acquire_file_write_lock_with_timeout(path.c_str(), 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->os_lock, FILE_RWLOCK_EXCLUSIVE);
    release_file_write_lock(entry);
    EXPECT_EQ(probe_exclusive(path), 0);
}

TEST(FileRwLock, TimedOutWriterLeavesNoPendingFlag)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    Child reader = start_child([&](int in, int out) { return hold_read_until_told(path, in, out); });
    ASSERT_EQ(receive(reader.from_child), 'L');
    EXPECT_EQ(acquire_file_write_lock_with_timeout(path.c_str(), 50), nullptr);
    EXPECT_EQ(first_byte(path), '0');
    // A reader of this process shares the other process's shared lock.
    file_rwlock *entry = acquire_file_read_lock_with_timeout(path.c_str(), 0);
    EXPECT_NE(entry, nullptr);
    if (entry != nullptr)
        release_file_read_lock(entry);
    send(reader.to_child, 'R');
    EXPECT_EQ(finish(reader), 0);
}

TEST(FileRwLock, HoldsOfAProcessEndWithTheProcess)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    Child writer = start_child([&](int in, int out) {
        if (acquire_file_write_lock(path.c_str()) == nullptr)
            return 2;
        send(out, 'L');
        receive(in);
        return 0;   // ends without releasing
    });
    ASSERT_EQ(receive(writer.from_child), 'L');
    EXPECT_EQ(acquire_file_write_lock_with_timeout(path.c_str(), 0), nullptr);
    send(writer.to_child, 'R');
    EXPECT_EQ(finish(writer), 0);
    file_rwlock *entry = acquire_file_write_lock_with_timeout(path.c_str(), 0);
    ASSERT_NE(entry, nullptr);
    release_file_write_lock(entry);
}

// A process registering the file for the first time waits while another process's writer
// is pending, although the file is only held shared.
TEST(FileRwLock, PendingWriterHoldsBackNewProcessesUntilItHasWritten)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    Child reader = start_child([&](int in, int out) { return hold_read_until_told(path, in, out); });
    ASSERT_EQ(receive(reader.from_child), 'L');
    Child writer = start_child([&](int in, int out) { return hold_write_until_told(path, in, out); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (first_byte(path) != '1' && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(first_byte(path), '1');

    EXPECT_EQ(acquire_file_read_lock_with_timeout(path.c_str(), 100), nullptr);
    EXPECT_FALSE(descriptor_open_on(path));

    send(reader.to_child, 'R');
    EXPECT_EQ(finish(reader), 0);
    ASSERT_EQ(receive(writer.from_child), 'L');
    EXPECT_EQ(first_byte(path), '0');   // cleared once the writer holds the file
    EXPECT_EQ(acquire_file_read_lock_with_timeout(path.c_str(), 0), nullptr);
    send(writer.to_child, 'R');
    EXPECT_EQ(finish(writer), 0);

    file_rwlock *entry = acquire_file_read_lock(path.c_str());
    ASSERT_NE(entry, nullptr);
    release_file_read_lock(entry);
}

// Two writers of other processes pend while a third process reads. The first writer gets
// the file, writes and leaves while the second sleeps between its polls: the file is free,
// yet a new process must still wait for the second writer, and the flag must still say
// so. Once the second writer dies (SIGKILL) the flag no longer holds anybody back, although
// another process still holds the file.
TEST(FileRwLock, PendingFlagHoldsForEveryPendingWriterAndDiesWithIt)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    // Keeps a registration, so that its later holds are not first registrations.
    Child reader = start_child([&](int in, int out) {
        if (get_lock_file_rwlock_manager(path.c_str()) == nullptr)
            return 2;
        file_rwlock *entry = acquire_file_read_lock(path.c_str());
        send(out, 'L');
        receive(in);
        release_file_read_lock(entry);
        send(out, 'U');
        receive(in);
        entry = acquire_file_read_lock(path.c_str());
        send(out, 'L');
        receive(in);
        release_file_read_lock(entry);
        return 0;
    });
    ASSERT_EQ(receive(reader.from_child), 'L');
    Child first = start_child([&](int in, int out) {
        if (get_lock_file_rwlock_manager(path.c_str()) == nullptr)
            return 2;
        send(out, 'G');
        receive(in);
        return hold_write_until_told(path, in, out);
    });
    ASSERT_EQ(receive(first.from_child), 'G');
    Child second = start_child([&](int, int) {
        set_poll_interval_file_rwlock(600000);   // pending, but asleep after its first attempt
        acquire_file_write_lock(path.c_str());
        return 3;                                // killed before it gets here
    });
    ASSERT_TRUE(first_byte_becomes(path, '1'));
    ASSERT_TRUE(falls_asleep(second.pid));   // its first attempt failed

    send(first.to_child, 'W');
    send(reader.to_child, 'R');
    ASSERT_EQ(receive(reader.from_child), 'U');
    ASSERT_EQ(receive(first.from_child), 'L');
    send(first.to_child, 'R');
    EXPECT_EQ(finish(first), 0);

    auto start = std::chrono::steady_clock::now();
    file_rwlock *entry = acquire_file_read_lock_with_timeout(path.c_str(), 200);
    EXPECT_EQ(entry, nullptr);
    EXPECT_LT(elapsed_since(start), std::chrono::milliseconds(200) + kSlack);
    if (entry != nullptr)
        release_file_read_lock(entry);
    EXPECT_EQ(first_byte(path), '1');

    send(reader.to_child, 'A');
    ASSERT_EQ(receive(reader.from_child), 'L');
    kill_child(second);
    Child late = start_child([&](int, int) {
        free_file_rwlock();   // a new process: forget the entries this one had
        const auto start = std::chrono::steady_clock::now();
        file_rwlock *entry = acquire_file_read_lock_with_timeout(path.c_str(), kHangBoundMs);
        if (entry == nullptr)
            return 2;
        release_file_read_lock(entry);
        return elapsed_since(start) < std::chrono::milliseconds(kHangBoundMs) ? 0 : 3;
    });
    EXPECT_EQ(finish(late), 0);
    EXPECT_EQ(first_byte(path), '0');
    send(reader.to_child, 'R');
    EXPECT_EQ(finish(reader), 0);
}

TEST(FileRwLock, LeftoverPendingFlagIsResetByTheFirstRegistration)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("index.lock", "1rest");
    file_rwlock *entry = acquire_file_read_lock(path.c_str());
    ASSERT_NE(entry, nullptr);
    release_file_read_lock(entry);
    EXPECT_EQ(qv_test::bytes_of_file(path), "0rest");
    // A new lock file is created private to its owner.
    const std::string fresh = dir.at("fresh.lock");
    entry = acquire_file_write_lock(fresh.c_str());
    ASSERT_NE(entry, nullptr);
    release_file_write_lock(entry);
    EXPECT_EQ(qv_test::permission_bits(fresh), 0600);
    EXPECT_EQ(qv_test::bytes_of_file(fresh), "0");
}

TEST(FileRwLock, ReadersOfOneProcessShareOneRecordLockReleasedByTheLast)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    file_rwlock *first = acquire_file_read_lock(path.c_str());
    file_rwlock *second = acquire_file_read_lock(path.c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(second, first);
    EXPECT_EQ(first->readers, 2);
    EXPECT_EQ(first->os_lock, FILE_RWLOCK_SHARED);
    EXPECT_EQ(probe_exclusive(path), 1);
    release_file_read_lock(first);
    EXPECT_EQ(probe_exclusive(path), 1);   // the second reader still holds it
    release_file_read_lock(second);
    EXPECT_EQ(probe_exclusive(path), 0);
    EXPECT_FALSE(descriptor_open_on(path));
}

TEST(FileRwLock, SpellingsOfOnePathNameOneEntry)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0700), 0);
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const char *spellings[] = {"sub\\index.lock", "./sub/index.lock", "other/../sub/index.lock",
                               "sub/index.lock"};
    file_rwlock *entries[4] = {};
    for (int i = 0; i < 4; i++)
        entries[i] = acquire_file_read_lock(spellings[i]);
    EXPECT_EQ(chdir(saved), 0);
    file_rwlock *absolute = acquire_file_read_lock(dir.at("sub/index.lock").c_str());
    ASSERT_NE(entries[0], nullptr);
    for (int i = 1; i < 4; i++)
        EXPECT_EQ(entries[i], entries[0]) << spellings[i];
    EXPECT_EQ(absolute, entries[0]);
    EXPECT_STREQ(get_buff_d_string(entries[0]->path), dir.at("sub/index.lock").c_str());
    EXPECT_EQ(entries[0]->readers, 5);
    for (file_rwlock *e : entries)
        if (e != nullptr)
            release_file_read_lock(e);
    release_file_read_lock(absolute);
    EXPECT_FALSE(descriptor_open_on(dir.at("sub/index.lock")));
}

TEST(FileRwLock, FileThatCannotBeOpenedGivesNullFromEveryAcquisition)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("missing/index.lock");
    EXPECT_EQ(get_lock_file_rwlock_manager(path.c_str()), nullptr);
    EXPECT_EQ(acquire_file_read_lock(path.c_str()), nullptr);
    EXPECT_EQ(acquire_file_read_lock_with_timeout(path.c_str(), 10), nullptr);
    EXPECT_EQ(acquire_file_write_lock(path.c_str()), nullptr);
    EXPECT_EQ(acquire_file_write_lock_with_timeout(path.c_str(), 10), nullptr);
}

TEST(FileRwLock, ManagerCanBeFreedAndMadeAgain)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("index.lock");
    free_file_rwlock();
    init_file_rwlock();
    init_file_rwlock();   // a second call keeps the manager
    set_poll_interval_file_rwlock(1);
    file_rwlock *entry = acquire_file_write_lock(path.c_str());
    ASSERT_NE(entry, nullptr);
    release_file_write_lock(entry);
    free_file_rwlock();
    entry = acquire_file_read_lock(path.c_str());   // made again on first use
    ASSERT_NE(entry, nullptr);
    release_file_read_lock(entry);
    set_poll_interval_file_rwlock(FILE_RWLOCK_POLL_INTERVAL);
}
