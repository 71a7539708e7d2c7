// The PDF-to-text program run: spawn, read under a deadline, reap.
#include "qvtcat/doc_text/pdf_converter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "qvstd/d_string.h"

extern char **environ;

namespace {

int64_t now_ms()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Reads the pipe to its end; false when the deadline passed or the cap was exceeded first.
bool read_all(int fd, std::string &text, const pdf_converter_limits &limits, int64_t deadline)
{
    char chunk[65536];
    for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0)
            return false;
        pollfd p {fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (text.size() + static_cast<uint64_t>(n) > limits.max_output)
            return false;
        text.append(chunk, static_cast<size_t>(n));
    }
}

// Reaps the program; one still running at the deadline (it may have closed its output
// early) is killed first. False unless it exited by itself with status 0.
bool reap(pid_t pid, int64_t deadline, bool kill_now)
{
    int status = 0;
    pid_t got = 0;
    while (!kill_now && (got = waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < deadline) {
        const timespec pause {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    if (got != pid) {
        kill(-pid, SIGKILL);   // the whole group: helpers it started hold the pipe too
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int run_pdf_converter(d_string *out, const char *program, const char *path, int utf8,
                      const pdf_converter_limits &limits)
{
    if (out == nullptr || program == nullptr || program[0] == '\0' || path == nullptr || path[0] == '\0')
        return 0;
    const std::string document = path[0] == '/' ? std::string(path) : std::string("./") + path;
    std::vector<const char *> argv {program};
    if (utf8 != 0) {
        argv.push_back("-enc");
        argv.push_back("UTF-8");
    }
    argv.insert(argv.end(), {"-q", document.c_str(), "-", nullptr});

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so that a time-out ends whatever the program started as well.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program, &actions, &attributes, const_cast<char *const *>(argv.data()), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return 0;
    }
    const int64_t deadline = now_ms() + limits.timeout_ms;
    std::string text;
    const bool complete = read_all(pipe_fds[0], text, limits, deadline);
    close(pipe_fds[0]);
    const bool succeeded = reap(pid, deadline, !complete);
    if (!complete || !succeeded || text.empty())
        return 0;
    return memcpy_d_string(out, text.data(), text.size()) == 1 ? 1 : 0;
}
