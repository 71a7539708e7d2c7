// qvpdf2xml: the PDF converter of the general document. "qvpdf2xml <file.pdf> -" runs
// pdftotext (QV_PDFTOTEXT, else /usr/bin/pdftotext) without a shell on the file, asking for
// UTF-8 text on its standard output, and prints that text as one "<body>" element with "&",
// "<" and ">" written as entities. pdftotext gets at most QV_PDFTOTEXT_TIMEOUT_MS (default
// 100000, below the 120 s its caller waits) and QV_PDFTOTEXT_MAX_BYTES of text (default
// 256 MiB); past either, or when qvpdf2xml is asked to stop (SIGTERM), it is killed. Exit
// status 0; 2 for a wrong command line; 1, with the reason on standard error, when pdftotext
// cannot be run, fails or is killed.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvstd/bounded_read.h"
#include "qvstd/qv_diag.h"

extern char **environ;

static const char default_pdftotext[] = "/usr/bin/pdftotext";
static constexpr uint64_t default_timeout_ms = 100000;
static constexpr uint64_t default_max_bytes = 256ull << 20;

// A stop asked for by SIGTERM wakes the read loop through this pipe.
static int stop_pipe[2] = {-1, -1};

static void on_stop(int)
{
    const char byte = 0;
    ssize_t ignored = write(stop_pipe[1], &byte, 1);
    (void)ignored;
}

// A positive decimal setting from the environment, or fallback when unset; 0 when malformed.
static uint64_t setting(const char *name, uint64_t fallback)
{
    const char *text = getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    char *end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && text[0] != '-' ? value : 0;
}

static std::string escaped_body(const std::string &text)
{
    std::string body = "<body>";
    body.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
        case '&': body += "&amp;"; break;
        case '<': body += "&lt;"; break;
        case '>': body += "&gt;"; break;
        default: body += c;
        }
    }
    return body + "</body>";
}

int main(int argc, char **argv)
{
    if (argc != 3 || strcmp(argv[2], "-") != 0 || argv[1][0] == '\0') {
        qv_diag(QV_DIAG_ERROR, "usage: qvpdf2xml <file.pdf> -\n");
        return 2;
    }
    // Started with standard descriptors closed (its caller keeps only the output), the pipes
    // below could land on them and receive the messages meant for standard error.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
            return 1;
    const char *configured = getenv("QV_PDFTOTEXT");
    std::string program = configured != nullptr && *configured != '\0' ? configured : default_pdftotext;
    if (program[0] != '/') {
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: QV_PDFTOTEXT must be an absolute path: %s\n", program.c_str());
        return 1;
    }
    uint64_t timeout_ms = setting("QV_PDFTOTEXT_TIMEOUT_MS", default_timeout_ms);
    uint64_t max_bytes = setting("QV_PDFTOTEXT_MAX_BYTES", default_max_bytes);
    if (timeout_ms == 0 || max_bytes == 0) {
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: QV_PDFTOTEXT_TIMEOUT_MS and QV_PDFTOTEXT_MAX_BYTES must be positive numbers\n");
        return 1;
    }
    // A name beginning with "-" must reach pdftotext as a file, never as an option.
    std::string file = argv[1][0] == '/' ? std::string(argv[1]) : "./" + std::string(argv[1]);

    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0 || pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: cannot make a pipe: %s\n", strerror(errno));
        return 1;
    }
    struct sigaction stop = {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    // SIGTERM goes back to its default in pdftotext.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char *child_argv[] = {program.data(), const_cast<char *>("-enc"),
                          const_cast<char *>("UTF-8"), file.data(), const_cast<char *>("-"), nullptr};
    pid_t pid = 0;
    int started = posix_spawn(&pid, program.c_str(), &actions, &attributes, child_argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (started != 0) {
        close(pipe_ends[0]);
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: cannot run %s: %s\n", program.c_str(), strerror(started));
        return 1;
    }
    std::string text;
    int64_t deadline = monotonic_ms() + static_cast<int64_t>(timeout_ms < INT64_MAX / 2 ? timeout_ms : INT64_MAX / 2);
    bounded_read_end end = bounded_read(pipe_ends[0], stop_pipe[0], max_bytes, deadline,
                                        [&text](const char *chunk, size_t n) {
                                            text.append(chunk, n);
                                            return true;
                                        });
    int read_errno = errno;
    if (end != bounded_read_end::whole)
        kill(pid, SIGKILL);   // our own child, not yet waited for: the id is still its own
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    switch (end) {
    case bounded_read_end::whole:
        break;
    case bounded_read_end::late:
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: %s did not finish within %llu ms on %s\n", program.c_str(),
                static_cast<unsigned long long>(timeout_ms), argv[1]);
        return 1;
    case bounded_read_end::too_long:
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: %s wrote more than %llu bytes on %s\n", program.c_str(),
                static_cast<unsigned long long>(max_bytes), argv[1]);
        return 1;
    case bounded_read_end::stopped:
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: stopped while %s ran on %s\n", program.c_str(), argv[1]);
        return 1;
    case bounded_read_end::failed:
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: cannot read the text of %s: %s\n", program.c_str(), strerror(read_errno));
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: %s failed on %s (status %d)\n", program.c_str(), argv[1],
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return 1;
    }
    // One text to the output sink, whatever bytes it holds.
    std::string body = escaped_body(text);
    get_qv_diag_sink()(QV_DIAG_OUTPUT, body.data(), body.size());
    qv_diag_flush();
    return 0;
}
