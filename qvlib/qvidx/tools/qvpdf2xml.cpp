// qvpdf2xml: the PDF converter of the general document. "qvpdf2xml <file.pdf> -" runs
// pdftotext (QV_PDFTOTEXT, else /usr/bin/pdftotext) without a shell on the file, asking for
// UTF-8 text on its standard output, and prints that text as one "<body>" element with "&",
// "<" and ">" written as entities. Exit status 0; 2 for a wrong command line; 1, with the
// reason on standard error, when pdftotext cannot be run or fails.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvstd/qv_diag.h"

extern char **environ;

static const char default_pdftotext[] = "/usr/bin/pdftotext";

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
    const char *configured = getenv("QV_PDFTOTEXT");
    std::string program = configured != nullptr && *configured != '\0' ? configured : default_pdftotext;
    if (program[0] != '/') {
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: QV_PDFTOTEXT must be an absolute path: %s\n", program.c_str());
        return 1;
    }
    // A name beginning with "-" must reach pdftotext as a file, never as an option.
    std::string file = argv[1][0] == '/' ? std::string(argv[1]) : "./" + std::string(argv[1]);

    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: cannot make a pipe: %s\n", strerror(errno));
        return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    char *child_argv[] = {program.data(), const_cast<char *>("-enc"),
                          const_cast<char *>("UTF-8"), file.data(), const_cast<char *>("-"), nullptr};
    pid_t pid = 0;
    int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, child_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (started != 0) {
        close(pipe_ends[0]);
        qv_diag(QV_DIAG_ERROR, "qvpdf2xml: cannot run %s: %s\n", program.c_str(), strerror(started));
        return 1;
    }
    std::string text;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(pipe_ends[0], chunk, sizeof chunk);
        if (n > 0)
            text.append(chunk, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipe_ends[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
