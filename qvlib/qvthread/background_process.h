// Background processes: a command run on its own joinable thread, which a caller waits for
// with or without a time limit. The command is split into words and the program started
// directly (never through a shell): quotes group words, and nothing is globbed, expanded
// or redirected. Time-outs are milliseconds; BACKGROUND_PROCESS_NO_LIMIT waits until the end.
#pragma once

#include <cstdint>

#include "qvthread/qvlock.h"
#include "qvthread/qvthread.h"

constexpr uint32_t BACKGROUND_PROCESS_NO_LIMIT = 100000000;   // QV_NONE: no time limit

struct background_process {
    qvthread *thread;   // runs the command and waits for it
    qvnlock *nlock;     // guards done and status
    uint32_t done;      // 1 once the command has ended
    char *command;      // the caller's command (qv_strdup copy)
    int32_t status;     // wait status of the program as system() gives it; -1 when none was started
};

// Copies the command and starts it on a new thread: the record at once, or null when
// memory ran out or the thread could not be started. The words are split as qvpopen_cl
// splits them (child_process.h); a program that cannot be started ends with status 127
// (as a shell reports it), an empty command with -1.
background_process *launch_background_process(const char *command);
// Waits at most ms milliseconds (BACKGROUND_PROCESS_NO_LIMIT: without a limit) for the
// command to end. -1 when it has not: the record stays valid and may be waited for again.
// Otherwise stores the status (when status is not null), joins the thread, frees the
// record and returns 0.
int wait_for_background_process(background_process *process, uint32_t ms, int32_t *status);
