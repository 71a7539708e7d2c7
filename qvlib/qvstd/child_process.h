// qvpopen: starts an external program directly (never through a shell), detached from the
// caller, with any of its standard input, output and error connected through pipes given
// back as stdio streams. The converters and plug-ins of the system are run this way. A
// program that cannot be started is detected before the call returns. Every pipe is
// close-on-exec, so programs started at the same time by other threads inherit none of them.
#pragma once

#include <cstdarg>
#include <cstdio>
#ifndef _WIN32
#include <csignal>
#endif

#include "qvstd/d_strings.h"

// Streams: each of in, out and err is the address of a stream pointer, or null to leave
// that standard descriptor closed in the program (on Windows: the caller's own, inherited).
// in is opened "wb" (the program reads it as its standard input), out and err "rb". On
// failure nothing is stored through them.
// Results: the program's process id (nonzero) on success, 0 when it could not be started.
// The program is not the caller's child: it leaves no zombie and cannot be waited for. On
// Windows the result is the program's process handle instead, which can be waited for and
// is released with qvpopen_close_pid; the executable is searched there with or without an
// environment.

// Starting from a vector. argv is null-terminated and argv[0] names the program. With an
// environment (null-terminated "name=value" entries) argv[0] is used exactly as written;
// without one the executable path is searched and the caller's environment is inherited.
// A directory that is not null or empty is entered first; failing that is a failure to start.
// No program raises "Didn't pass any filename to execute" (code 0).
int qvpopen_a_with_environment_and_pwd(FILE **in, FILE **out, FILE **err, char *const *argv,
                                       char *const *environment, const char *directory);
int qvpopen_a(FILE **in, FILE **out, FILE **err, char *const *argv);
// The platform's part of the above, argv already checked (child_process_posix.cpp, and the
// Windows form in platform/windows).
int _qvpopen_impl(FILE **in, FILE **out, FILE **err, char *const *argv, char *const *environment,
                  const char *directory);

// The program and its arguments as separate C strings ended by a null.
int qvpopen(FILE **in, FILE **out, FILE **err, const char *program, ...);
int qvpopen_v(FILE **in, FILE **out, FILE **err, const char *program, va_list arguments);

// From string vectors; an environment without strings counts as none. 0 for a null argument vector.
int qvpopen_dss_with_environment_and_pwd(FILE **in, FILE **out, FILE **err, const d_strings *arguments,
                                         const d_strings *environment, const char *directory);
int qvpopen_dss(FILE **in, FILE **out, FILE **err, const d_strings *arguments);

// From a command line split into words by split_command_line_qvpopen; 0 for a null line.
int qvpopen_cl_with_pwd(FILE **in, FILE **out, FILE **err, const char *command_line, const char *directory);
int qvpopen_cl(FILE **in, FILE **out, FILE **err, const char *command_line);

// Releases what the platform keeps for a started program (its process handle on Windows,
// nothing on POSIX platforms); 0 is accepted and does nothing. Call it once per start.
void qvpopen_close_pid(int pid);

// Splits a command line into words without any shell interpretation: tab, line feed,
// carriage return and space separate words; a word that begins with a double quote runs
// to the next unescaped double quote (the quotes dropped, an empty "" still a word);
// elsewhere a double quote is an ordinary byte; a backslash stands for the byte after it
// (a final backslash stays); an unterminated last word is kept when not empty. No globbing,
// variables or redirection. A new vector (rm_d_strings(v, 0)), or null for a null line or
// when memory ran out.
d_strings *split_command_line_qvpopen(const char *command_line);

#ifndef _WIN32
// While one is alive, a write to a pipe whose reader died fails with EPIPE on this thread
// instead of ending the process with SIGPIPE; a SIGPIPE its writes raised is taken away at
// the end, one already pending before is left for its owner. Hold one around every write
// to a started program.
class qv_pipe_signal_hold {
  public:
    qv_pipe_signal_hold();
    ~qv_pipe_signal_hold();
    qv_pipe_signal_hold(const qv_pipe_signal_hold &) = delete;
    qv_pipe_signal_hold &operator=(const qv_pipe_signal_hold &) = delete;

  private:
    sigset_t set_;
    sigset_t old_;
    bool was_pending_ = false;
};
#endif
