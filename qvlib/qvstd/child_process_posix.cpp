// The POSIX form of starting a child: a detached program (double fork) connected through
// close-on-exec pipes, and a private status pipe that tells the caller whether the program
// replaced itself.
#include "qvstd/child_process.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStreams = 3;                 // input, output, error, in that order
constexpr int kStartFailedStatus = 255;     // exit status of a program image that never started

// One stream's pipe: the caller's end and the program's end, -1 when not made.
struct stream_pipe {
    bool wanted;
    int caller_end;
    int child_end;
};

void close_if_open(int &descriptor)
{
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
}

// Reads up to n bytes, resuming after signals; the count read (less at end of file or error).
size_t read_fully(int descriptor, void *buffer, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t got = read(descriptor, static_cast<char *>(buffer) + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Only async-signal-safe calls from here to exec: the caller may have other threads.
void write_fully(int descriptor, const void *buffer, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t put = write(descriptor, static_cast<const char *>(buffer) + done, n - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += static_cast<size_t>(put);
    }
}

// A copy of descriptor at 3 or above (close-on-exec), the original closed; -1 on failure.
int move_above_standard(int descriptor)
{
    int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    close(descriptor);
    return moved;
}

[[noreturn]] void fail_start(int status_fd)
{
    const unsigned char failed = 0;
    write_fully(status_fd, &failed, 1);
    close(status_fd);
    _exit(kStartFailedStatus);
}

// The program's side. Descriptors are first moved above 2 so that putting one on a
// standard descriptor never overwrites another still needed (the caller may have had 0,
// 1 or 2 closed, so a pipe can arrive there).
[[noreturn]] void become_program(int status_read, int status_write, stream_pipe *pipes, char *const *argv,
                                 char *const *environment, const char *directory)
{
    close(status_read);
    for (int s = 0; s < kStreams; s++)
        if (pipes[s].wanted)
            close(pipes[s].caller_end);
    status_write = move_above_standard(status_write);
    if (status_write < 0)
        _exit(kStartFailedStatus);
    for (int s = 0; s < kStreams; s++) {
        if (!pipes[s].wanted)
            continue;
        pipes[s].child_end = move_above_standard(pipes[s].child_end);
        if (pipes[s].child_end < 0)
            fail_start(status_write);
    }
    for (int s = 0; s < kStreams; s++) {
        if (!pipes[s].wanted) {
            close(s);
            continue;
        }
        int result;
        do
            result = dup2(pipes[s].child_end, s);   // the copy on s is inheritable
        while (result < 0 && errno == EINTR);
        if (result < 0)
            fail_start(status_write);
        close(pipes[s].child_end);
    }
    const int32_t pid = static_cast<int32_t>(getpid());
    write_fully(status_write, &pid, sizeof pid);
    if (directory != nullptr && directory[0] != '\0' && chdir(directory) != 0)
        fail_start(status_write);
    // The status pipe is close-on-exec: a program that starts closes it without a byte.
    if (environment != nullptr)
        execve(argv[0], argv, environment);
    else
        execvp(argv[0], argv);
    fail_start(status_write);
}

}  // namespace

int _qvpopen_impl(FILE **in, FILE **out, FILE **err, char *const *argv, char *const *environment,
                  const char *directory)
{
    FILE **streams[kStreams] = {in, out, err};
    stream_pipe pipes[kStreams];
    int status[2] = {-1, -1};
    auto close_all = [&] {
        close_if_open(status[0]);
        close_if_open(status[1]);
        for (stream_pipe &p : pipes) {
            close_if_open(p.caller_end);
            close_if_open(p.child_end);
        }
    };
    for (int s = 0; s < kStreams; s++)
        pipes[s] = {streams[s] != nullptr, -1, -1};
    if (pipe2(status, O_CLOEXEC) != 0)
        return 0;
    for (int s = 0; s < kStreams; s++) {
        if (!pipes[s].wanted)
            continue;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
            close_all();
            return 0;
        }
        // The program reads its input from the read end and writes the other two.
        pipes[s].caller_end = s == 0 ? ends[1] : ends[0];
        pipes[s].child_end = s == 0 ? ends[0] : ends[1];
    }

    pid_t first = fork();
    if (first < 0) {
        close_all();
        return 0;
    }
    if (first == 0) {
        // The intermediate child ends at once, so the program is re-parented and never
        // becomes a zombie of the caller. A failed fork here reads as a failed start.
        pid_t program = fork();
        if (program == 0)
            become_program(status[0], status[1], pipes, argv, environment, directory);
        _exit(program < 0 ? kStartFailedStatus : 0);
    }

    close_if_open(status[1]);
    for (stream_pipe &p : pipes)
        close_if_open(p.child_end);
    int first_status;
    while (waitpid(first, &first_status, 0) < 0 && errno == EINTR) {
    }
    int32_t pid = 0;
    unsigned char failure;
    // Four bytes of process id and then end of file: the program replaced itself. Anything
    // else (no process id, or the failure byte after it) is a failed start.
    const bool started = read_fully(status[0], &pid, sizeof pid) == sizeof pid && pid != 0 &&
                         read_fully(status[0], &failure, 1) == 0;
    if (!started) {
        close_all();
        return 0;
    }
    FILE *opened[kStreams] = {nullptr, nullptr, nullptr};
    static const char *const modes[kStreams] = {"wb", "rb", "rb"};
    for (int s = 0; s < kStreams; s++) {
        if (!pipes[s].wanted)
            continue;
        opened[s] = fdopen(pipes[s].caller_end, modes[s]);
        if (opened[s] == nullptr) {
            for (FILE *&stream : opened)
                if (stream != nullptr) {
                    fclose(stream);
                    stream = nullptr;
                }
            for (int t = 0; t < s; t++)
                pipes[t].caller_end = -1;   // closed with their streams
            close_all();
            return 0;
        }
    }
    for (int s = 0; s < kStreams; s++)
        if (pipes[s].wanted)
            *streams[s] = opened[s];
    close_if_open(status[0]);
    return pid;
}

// A started program is no child of ours on POSIX platforms: nothing is kept for it.
void qvpopen_close_pid(int)
{
}

qv_pipe_signal_hold::qv_pipe_signal_hold()
{
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
}

qv_pipe_signal_hold::~qv_pipe_signal_hold()
{
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{};
        sigtimedwait(&set_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}
