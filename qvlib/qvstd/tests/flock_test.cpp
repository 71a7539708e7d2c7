// Whole-file record locks, seen from a second process.
#include "qvstd/flock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

namespace {

// A pipe whose ends close with the guard.
struct Pipe {
    // -1 marks an end that is not open, so the destructor skips both if pipe failed.
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe()
    {
        for (int end : ends)
            if (end >= 0)
                close(end);
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    void send(char byte) { EXPECT_EQ(write(ends[1], &byte, 1), 1); }
    // Blocks until a byte comes. 0 stands for end of file or a read error, so it cannot serve as a
    // message byte.
    char receive()
    {
        char byte = 0;
        return read(ends[0], &byte, 1) == 1 ? byte : 0;
    }
    // True when a byte is waiting. Only used to show that something has not happened yet,
    // so a slow machine can miss a fault but never invent one.
    bool ready(int milliseconds)
    {
        pollfd watched{ends[0], POLLIN, 0};
        return poll(&watched, 1, milliseconds) == 1;
    }
};

// Runs body in a child process and gives its exit status (the body's result), or -1.
template <typename Body>
int run_in_child(Body body)
{
    // The child works on a copy of the parent's memory, so its result can return only through the
    // exit status, which carries 0 to 255.
    const pid_t child = fork();
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent, and keeps it from returning into the test runner.
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(Flock, OtherProcessSeesExclusiveLockAndGetsItAfterRelease)
{
    ScratchDir dir;
    const std::string file = dir.write("lock", "");
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Locked before the fork. Record locks are not inherited, so the child competes for the lock
    // like an unrelated process.
    ASSERT_EQ(qv_lock_fd(fd, QV_LOCK_EXCLUSIVE), 0);

    // Made before the fork so that both processes hold the same two pipes.
    Pipe tried, acquired;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int own = open(file.c_str(), O_RDWR);
        // Each failed step sets its own bit: 5, for example, means that the exclusive attempt
        // succeeded and the waiting lock failed.
        int failures = 0;
        if (qv_lock_fd(own, QV_LOCK_EXCLUSIVE_NOWAIT) != -1)
            failures |= 1;
        if (qv_lock_fd(own, QV_LOCK_SHARED_NOWAIT) != -1)
            failures |= 2;
        tried.send('t');
        if (qv_lock_fd(own, QV_LOCK_EXCLUSIVE) != 0)   // waits for the parent
            failures |= 4;
        acquired.send('a');
        _exit(failures);
    }
    // Once this byte arrives, both no-wait attempts have been made while the parent still held the
    // lock.
    EXPECT_EQ(tried.receive(), 't');
    EXPECT_FALSE(acquired.ready(200)) << "the child took a lock the parent holds";
    EXPECT_EQ(qv_unlock_fd(fd), 0);
    // Only the release above lets the child's waiting call return and send this byte.
    EXPECT_EQ(acquired.receive(), 'a');
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failure bits of the child";
    close(fd);
}

TEST(Flock, SharedLocksCoexistAndExcludeWriters)
{
    ScratchDir dir;
    const std::string file = dir.write("lock", "");
    FILE *stream = fopen(file.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(qv_lock_file(stream, QV_LOCK_SHARED), 0);

    const int other = run_in_child([&file] {
        // Opened for writing too, so that the refused exclusive lock is due to the parent's shared
        // lock and not to the descriptor's mode.
        const int own = open(file.c_str(), O_RDWR);
        if (qv_lock_fd(own, QV_LOCK_SHARED_NOWAIT) != 0)
            return 1;
        // The child gives up its own shared lock first, leaving the parent's as the only one in
        // the way.
        if (qv_unlock_fd(own) != 0)
            return 2;
        if (qv_lock_fd(own, QV_LOCK_EXCLUSIVE_NOWAIT) != -1)
            return 3;
        return 0;
    });
    EXPECT_EQ(other, 0);

    EXPECT_EQ(qv_unlock_file(stream), 0);
    // The same exclusive request now succeeds. The lock needs no release, since it ends with the
    // child.
    const int after = run_in_child([&file] {
        const int own = open(file.c_str(), O_RDWR);
        return qv_lock_fd(own, QV_LOCK_EXCLUSIVE_NOWAIT) == 0 ? 0 : 1;
    });
    EXPECT_EQ(after, 0);
    fclose(stream);
}

TEST(Flock, OwnProcessNeverConflictsWithItself)
{
    ScratchDir dir;
    const std::string file = dir.write("lock", "");
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Record locks belong to the process and not to a call, so a repeated request meets no
    // conflict.
    EXPECT_EQ(qv_lock_fd(fd, QV_LOCK_EXCLUSIVE_NOWAIT), 0);
    EXPECT_EQ(qv_lock_fd(fd, QV_LOCK_EXCLUSIVE_NOWAIT), 0);
    EXPECT_EQ(qv_lock_fd(fd, QV_LOCK_SHARED_NOWAIT), 0);   // converts the lock
    EXPECT_EQ(qv_unlock_fd(fd), 0);
    close(fd);
}

TEST(Flock, FailuresGiveMinusOneWithoutRaising)
{
    ScratchDir dir;
    const std::string file = dir.write("lock", "");
    const int read_only = open(file.c_str(), O_RDONLY);
    ASSERT_GE(read_only, 0);
    // Installed after the setup, so that it covers just the failing calls.
    ErrorRecorder recorder;
    EXPECT_EQ(qv_lock_fd(read_only, QV_LOCK_EXCLUSIVE), -1);   // a write lock needs a writable descriptor
    EXPECT_EQ(qv_lock_fd(-1, QV_LOCK_SHARED), -1);
    EXPECT_EQ(qv_unlock_fd(-1), -1);
    EXPECT_EQ(qv_lock_file(nullptr, QV_LOCK_SHARED), -1);
    EXPECT_EQ(qv_unlock_file(nullptr), -1);
    EXPECT_TRUE(ErrorRecorder::raised().empty());
    close(read_only);
}
