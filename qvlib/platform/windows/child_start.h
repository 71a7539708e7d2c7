// The Windows start of a program with pipes, behind qvpopen_a_with_environment_and_pwd
// (qvstd/child_process.h), which checks the argument vector first. The pipes and the
// working directory are handed to the new process itself, so the caller's own standard
// descriptors and current directory never change and starts may run on several threads.
#pragma once

#include <cstdio>

// Starts argv[0] (looked up as written, in directory for a relative name when one is given,
// then along PATH for a bare name, with ".exe" added when the name has no extension) with
// the quoted arguments, the environment block of environment when not null, and in
// directory when not null or empty. Each of in, out and err that is not null gets a new
// pipe stream ("wb" to the program's input, "rb" from its output and error); the other
// standard handles are the caller's own, inherited. The program's process handle (release
// it with qvpopen_close_pid), or 0 when it could not be started; nothing is stored then.
int _qvpopen_impl(FILE **in, FILE **out, FILE **err, char *const *argv, char *const *environment,
                  const char *directory);
