// Lock-file names, the lock directory's failures, and the lock file held across processes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qvix/index/rux_builder_server_lock.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

struct LockNameCase {
    const char *prefix;
    const char *lock_dir;   // null: QV_LOCK_DIR unset
    const char *expected;
};

class RuxLockName : public testing::TestWithParam<LockNameCase> {};

TEST_P(RuxLockName, FollowsTheLockDirectoryAndThePrefix)
{
    const LockNameCase &c = GetParam();
    d_string *out = init_d_string(4);   // small: the name has to grow it
    ASSERT_EQ(make_rux_lock_filename(out, c.prefix, c.lock_dir), 1);
    EXPECT_STREQ(get_buff_d_string(out), c.expected);
    free_d_string(out);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuxLockName,
                         testing::Values(LockNameCase{"idx/main", nullptr, "./idx/main.lock"},
                                         LockNameCase{"/data/idx", nullptr, "/data/idx.lock"},
                                         LockNameCase{"c:idx", nullptr, "c:idx.lock"},
                                         LockNameCase{"idx/main", "/var/lock", "/var/lock/idx/main.lock"},
                                         // the prefix is appended unchanged, doubled slash and all
                                         LockNameCase{"/data/idx", "/var/lock", "/var/lock//data/idx.lock"}));

// The setting is read once per process, so it is checked in a child started with it.
TEST(RuxLock, LockDirectoryComesFromTheEnvironment)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QV_LOCK_DIR", "/var/lock", 1);
        d_string *out = init_d_string(16);
        int ok = get_rux_lock_filename(out, "idx/main") == 1 &&
                 std::string(get_buff_d_string(out)) == "/var/lock/idx/main.lock";
        unsetenv("QV_LOCK_DIR");   // later changes are not seen
        ok = ok && get_rux_lock_filename(out, "idx/main") == 1 &&
             std::string(get_buff_d_string(out)) == "/var/lock/idx/main.lock";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(RuxLock, LockDirectoryIsCreatedPrivateAndRemoved)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("idx.lockdir");
    ASSERT_EQ(lock_dir_rux_builder_server_lock(path.c_str()), 0);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(unlock_dir_rux_builder_server_lock(path.c_str()), 0);
    EXPECT_NE(stat(path.c_str(), &status), 0);
}

// A holder killed without unlocking leaves its directory behind; the next command on the
// index takes it over instead of waiting for ever. A live holder's directory names it.
TEST(RuxLock, LockDirectoryOfAKilledHolderIsTakenOver)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("idx.lockdir");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (lock_dir_rux_builder_server_lock(path.c_str()) == 0)
            raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    struct stat left {};
    ASSERT_EQ(stat(path.c_str(), &left), 0);
    ASSERT_EQ(lock_dir_rux_builder_server_lock(path.c_str()), 0);
    FILE *owner = fopen((path + "/owner").c_str(), "r");
    ASSERT_NE(owner, nullptr);
    long pid = 0;
    EXPECT_EQ(fscanf(owner, "%ld", &pid), 1);
    fclose(owner);
    EXPECT_EQ(pid, static_cast<long>(getpid()));
    EXPECT_EQ(unlock_dir_rux_builder_server_lock(path.c_str()), 0);
    EXPECT_NE(stat(path.c_str(), &left), 0);

    // A creator killed before its directory was in place leaves its staging directory, and a
    // holder killed while removing its directory a retired one; the next holder removes
    // them, and leaves a live process's alone.
    for (const char *kind : {".new.", ".old."}) {
        SCOPED_TRACE(kind);
        const std::string dead = path + kind + std::to_string(child) + ".0";
        const std::string live = path + kind + std::to_string(getppid()) + ".0";
        ASSERT_EQ(mkdir(dead.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(live.c_str(), 0700), 0);
        ASSERT_EQ(lock_dir_rux_builder_server_lock(path.c_str()), 0);
        EXPECT_NE(stat(dead.c_str(), &left), 0);
        EXPECT_EQ(stat(live.c_str(), &left), 0);
        EXPECT_EQ(unlock_dir_rux_builder_server_lock(path.c_str()), 0);
        rmdir(live.c_str());
    }
}

// Only "already exists" means another command holds the index; these would otherwise be
// waited on for ever.
TEST(RuxLock, LockDirectoryFailuresOtherThanAHolderAreReportedAtOnce)
{
    qv_test::ScratchDir dir;
    const std::string missing_parent = dir.at("no/such/idx.lockdir");
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(lock_dir_rux_builder_server_lock(missing_parent.c_str()), -1);
        EXPECT_EQ(errors.last(), "cannot create the lock directory " + missing_parent + ": No such file or directory");
    }
    if (geteuid() != 0) {   // root may write anywhere
        const std::string closed = dir.at("closed");
        ASSERT_EQ(mkdir(closed.c_str(), 0500), 0);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(lock_dir_rux_builder_server_lock((closed + "/idx.lockdir").c_str()), -1);
        EXPECT_TRUE(errors.any_contains("Permission denied"));
    }
    EXPECT_EQ(lock_dir_rux_builder_server_lock(nullptr), -1);
}

// A builder-server process holds the write lock; this process, as a query server, cannot
// read until it lets go, and then can.
TEST(RuxLock, WriteHoldOfAnotherProcessKeepsReadersOut)
{
    qv_test::ScratchDir dir;
    const std::string name = dir.at("idx.lock");
    int to_parent[2];
    int to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        file_rwlock *writer = write_lock_rux_builder_server_lock(name.c_str(), -1);
        char byte = writer != nullptr ? 'w' : 'x';
        if (write(to_parent[1], &byte, 1) != 1 || read(to_child[0], &byte, 1) != 1)
            _exit(2);
        unlock_write_lock_rux_builder_server_lock(writer);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(to_parent[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'w');
    EXPECT_EQ(read_lock_rux_builder_server_lock(name.c_str(), 0), nullptr);
    EXPECT_EQ(read_lock_rux_builder_server_lock(name.c_str(), 20), nullptr);
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    file_rwlock *reader = read_lock_rux_builder_server_lock(name.c_str(), -1);   // waits for the release
    EXPECT_NE(reader, nullptr);
    unlock_read_lock_rux_builder_server_lock(reader);
    unlock_read_lock_rux_builder_server_lock(nullptr);
    unlock_write_lock_rux_builder_server_lock(nullptr);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]})
        close(fd);
}

}  // namespace
