// Helpers of the tests of the lock between processes: second processes (fork) that step
// through their parts over pipes, so that no ordering depends on a sleep, and looks at a
// lock file from outside. The test process only reads a lock file itself while it has no
// entry for it: closing any descriptor of the file would drop its record locks.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "qvstd/flock.h"
#include "qvtest/qv_test_support.h"
#include "qvthread/file_rwlock.h"

namespace file_rwlock_test {

inline constexpr int kHangBoundMs = 20000;   // only a hang reaches it

// A second process running body(from_parent, to_parent); its result is the exit status.
struct Child {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
};

inline Child start_child(const std::function<int(int, int)> &body)
{
    signal(SIGPIPE, SIG_IGN);   // a child that failed early must fail the test, not end it
    int down[2];
    int up[2];
    Child child;
    if (pipe(down) != 0 || pipe(up) != 0) {
        ADD_FAILURE() << "pipe";
        return child;
    }
    child.pid = fork();
    if (child.pid == 0) {
        close(down[1]);
        close(up[0]);
        _exit(body(down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    child.to_child = down[1];
    child.from_child = up[0];
    return child;
}

inline void send(int fd, char c)
{
    EXPECT_EQ(write(fd, &c, 1), 1);
}

// The next byte from the pipe, or 0 at end of file or after the hang bound.
inline char receive(int fd)
{
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, kHangBoundMs) != 1)
        return 0;
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
}

// Waits for the child; its exit status, or -1 when it did not exit normally.
inline int finish(Child &child)
{
    close(child.to_child);
    close(child.from_child);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Child bodies: take a hold, report 'L', wait for any byte, release (or not), exit 0.
inline int hold_write_until_told(const std::string &path, int in, int out)
{
    file_rwlock *entry = acquire_file_write_lock(path.c_str());
    if (entry == nullptr)
        return 2;
    send(out, 'L');
    receive(in);
    release_file_write_lock(entry);
    return 0;
}

inline int hold_read_until_told(const std::string &path, int in, int out)
{
    file_rwlock *entry = acquire_file_read_lock(path.c_str());
    if (entry == nullptr)
        return 2;
    send(out, 'L');
    receive(in);
    release_file_read_lock(entry);
    return 0;
}

// From another process: 0 when the exclusive record lock is free, 1 when someone holds the file.
inline int probe_exclusive(const std::string &path)
{
    Child probe = start_child([&](int, int) {
        int fd = open(path.c_str(), O_RDWR);
        return fd >= 0 && qv_lock_fd(fd, QV_LOCK_EXCLUSIVE_NOWAIT) == 0 ? 0 : 1;
    });
    return finish(probe);
}

// Whether this process has a descriptor open on the file.
inline bool descriptor_open_on(const std::string &path)
{
    bool found = false;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return false;
    while (dirent *e = readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            found = true;
    }
    closedir(dir);
    return found;
}

inline char first_byte(const std::string &path)
{
    std::string content = qv_test::bytes_of_file(path);
    return content.empty() ? '\0' : content[0];
}

inline std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}


// Ends the child as a crash would (SIGKILL) and reaps it.
inline void kill_child(Child &child)
{
    if (child.pid <= 0)
        return;   // never a process group or every process
    kill(child.pid, SIGKILL);
    finish(child);
}

// Whether the file's first byte becomes c before the hang bound (read only while this
// process has no entry for the file).
inline bool first_byte_becomes(const std::string &path, char c)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (first_byte(path) != c) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the process or thread becomes blocked in a sleep (between two polls of a record
// lock), as the kernel reports the system call a task is blocked in.
inline bool falls_asleep(pid_t task)
{
    const std::string where = "/proc/" + std::to_string(task) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    for (;;) {
        std::string call = qv_test::bytes_of_file(where);
        if (!call.empty()) {
            const long number = std::strtol(call.c_str(), nullptr, 10);
            if (number == SYS_clock_nanosleep || number == SYS_nanosleep)
                return true;
        } else {
            // Where the system call is not shown, a sleeping task is the best sign left.
            const std::string stat = qv_test::bytes_of_file("/proc/" + std::to_string(task) + "/stat");
            const size_t end_of_name = stat.rfind(')');
            if (end_of_name != std::string::npos && stat.compare(end_of_name, 3, ") S") == 0)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Time-out checks allow this much beyond the time-out: many times any scheduling delay of a
// loaded machine under a sanitizer, yet well short of the hang bound a hold that waited
// for its holder would reach. Answers within the limit, not speed.
inline constexpr std::chrono::milliseconds kSlack{8000};

}  // namespace file_rwlock_test
