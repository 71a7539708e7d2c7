// qvpopen: a detached program (double fork) connected through close-on-exec pipes, and a
// private status pipe that tells the caller whether the program replaced itself.
#include "qvstd/child_process.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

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

int qvpopen_a_with_environment_and_pwd(FILE **in, FILE **out, FILE **err, char *const *argv,
                                       char *const *environment, const char *directory)
{
    if (argv == nullptr || argv[0] == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Didn't pass any filename to execute");
        return 0;
    }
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

int qvpopen_a(FILE **in, FILE **out, FILE **err, char *const *argv)
{
    return qvpopen_a_with_environment_and_pwd(in, out, err, argv, nullptr, nullptr);
}

int qvpopen_v(FILE **in, FILE **out, FILE **err, const char *program, va_list arguments)
{
    // The vector grows by one slot per argument; the copies go after the start.
    char **argv = nullptr;
    uint64_t n = 0;
    bool complete = true;
    for (const char *argument = program;; argument = va_arg(arguments, const char *)) {
        auto **grown = static_cast<char **>(qv_realloc(argv, (n + 1) * sizeof(char *)));
        if (grown == nullptr) {
            complete = false;
            break;
        }
        argv = grown;
        if (argument == nullptr) {
            argv[n] = nullptr;
            break;
        }
        argv[n] = qv_strdup(argument);
        if (argv[n] == nullptr) {
            complete = false;
            break;
        }
        n++;
    }
    int pid = complete ? qvpopen_a(in, out, err, argv) : 0;
    for (uint64_t i = 0; i < n; i++)
        qv_free(argv[i]);
    qv_free(argv);
    return pid;
}

int qvpopen(FILE **in, FILE **out, FILE **err, const char *program, ...)
{
    va_list arguments;
    va_start(arguments, program);
    int pid = qvpopen_v(in, out, err, program, arguments);
    va_end(arguments);
    return pid;
}

// A null-terminated vector over the strings of v (borrowed); null when memory ran out.
static char **vector_of_d_strings(const d_strings *v)
{
    const uint32_t n = get_nb_strings_d_strings(v);
    auto **vector = static_cast<char **>(qv_alloc((static_cast<uint64_t>(n) + 1) * sizeof(char *)));
    if (vector == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++)
        vector[i] = get_at_d_strings(nullptr, v, i);
    vector[n] = nullptr;
    return vector;
}

int qvpopen_dss_with_environment_and_pwd(FILE **in, FILE **out, FILE **err, const d_strings *arguments,
                                         const d_strings *environment, const char *directory)
{
    if (arguments == nullptr)
        return 0;
    char **argv = vector_of_d_strings(arguments);
    if (argv == nullptr)
        return 0;
    char **env = nullptr;
    if (environment != nullptr && get_nb_strings_d_strings(environment) > 0) {
        env = vector_of_d_strings(environment);
        if (env == nullptr) {
            qv_free(argv);
            return 0;
        }
    }
    int pid = qvpopen_a_with_environment_and_pwd(in, out, err, argv, env, directory);
    qv_free(env);
    qv_free(argv);
    return pid;
}

int qvpopen_dss(FILE **in, FILE **out, FILE **err, const d_strings *arguments)
{
    return qvpopen_dss_with_environment_and_pwd(in, out, err, arguments, nullptr, nullptr);
}

int qvpopen_cl_with_pwd(FILE **in, FILE **out, FILE **err, const char *command_line, const char *directory)
{
    if (command_line == nullptr)
        return 0;
    d_strings *words = split_command_line_qvpopen(command_line);
    if (words == nullptr)
        return 0;
    int pid = qvpopen_dss_with_environment_and_pwd(in, out, err, words, nullptr, directory);
    rm_d_strings(words, 0);
    return pid;
}

int qvpopen_cl(FILE **in, FILE **out, FILE **err, const char *command_line)
{
    return qvpopen_cl_with_pwd(in, out, err, command_line, nullptr);
}

void qvpopen_close_pid(int)
{
}

static bool is_word_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

d_strings *split_command_line_qvpopen(const char *command_line)
{
    if (command_line == nullptr)
        return nullptr;
    const size_t n = strlen(command_line);
    d_strings *words = init_d_strings(16);
    d_string *word = init_d_string(n);
    if (words == nullptr || word == nullptr) {
        rm_d_strings(words, 0);
        free_d_string(word);
        return nullptr;
    }
    size_t i = 0;
    bool ok = true;
    while (ok) {
        while (i < n && is_word_separator(command_line[i]))
            i++;
        if (i >= n)
            break;
        clear_d_string(word);
        const bool quoted = command_line[i] == '"';
        bool closed = false;
        if (quoted)
            i++;
        while (i < n) {
            char c = command_line[i];
            if (c == '\\' && i + 1 < n) {
                c = command_line[i + 1];   // the escaped byte alone
                i += 2;
            } else if (quoted && c == '"') {
                closed = true;
                i++;
                break;
            } else if (!quoted && is_word_separator(c)) {
                break;
            } else {
                i++;
            }
            ok = d_string_add_char(word, c) != 0;
            if (!ok)
                break;
        }
        // A closed quoted word is kept even when empty; any other word only when it has bytes.
        if (ok && (closed || last_c_d_string(word) > 0))
            ok = d_strings_add_str_with_length(words, get_buff_d_string(word),
                                               static_cast<uint32_t>(last_c_d_string(word))) != 0;
    }
    free_d_string(word);
    if (!ok) {
        rm_d_strings(words, 0);
        return nullptr;
    }
    return words;
}
