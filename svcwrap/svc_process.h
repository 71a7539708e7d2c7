// svc_process: the wrapper's view of the programs it starts — waiting for them, their exit
// codes, asking them to close and ending them. One row of operations per platform: Win32
// handles on Windows, process ids with pidfds on Linux (where the stand-in serves the tests).
// The closing sequence itself is written once here, over the row.
#pragma once

#include <cstdint>

// A process handle as the program start hands it back; no process.
constexpr intptr_t SVC_NO_PROCESS = -1;
// A wait without a deadline.
constexpr int32_t SVC_WAIT_FOREVER = -1;
// SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX: no error dialogs in a service's children.
constexpr uint32_t SVC_START_ERROR_MODE = 3;

// Results of close_process_by_id.
constexpr int SVC_CLOSE_FAILED = 0;       // cannot be opened or terminated
constexpr int SVC_CLOSE_ENDED = 1;        // ended by itself within the time
constexpr int SVC_CLOSE_TERMINATED = 2;   // terminated

struct svc_process_slots {
    uint32_t (*begin_start)() = nullptr;                             // before a program start; the mode to restore
    void (*end_start)(uint32_t previous) = nullptr;                  // after it
    int (*wait)(intptr_t process, int32_t milliseconds) = nullptr;   // 1 ended, 0 not within the time
    int (*get_exit_code)(intptr_t process, int32_t *code) = nullptr; // 1 stored (0 after a termination), 0 unknown
    uint32_t (*get_id)(intptr_t process) = nullptr;                  // its id, 0 when unknown
    void (*close)(intptr_t process) = nullptr;                       // releases a started program's handle
    intptr_t (*open_by_id)(uint32_t id) = nullptr;                   // a handle to wait on and end, SVC_NO_PROCESS
    void (*ask_to_close)(uint32_t id) = nullptr;                     // close messages to its windows (POSIX: SIGTERM)
    void (*send_break)(uint32_t id) = nullptr;                       // a console break (POSIX: SIGINT)
    int (*wait_opened)(intptr_t opened, int32_t milliseconds) = nullptr; // as wait, on an open_by_id handle
    int (*terminate)(intptr_t opened) = nullptr;                     // 1 done; exit code 0
    void (*close_opened)(intptr_t opened) = nullptr;                 // releases an open_by_id handle
};

// The row of the platform built; never null.
const svc_process_slots *svc_process_platform();

// Asks the process to close (close messages, then a console break), gives it up to
// milliseconds to end, then terminates it. SVC_CLOSE_*.
int close_process_by_id(uint32_t id, int32_t milliseconds);
// The id of a started program's handle; 0 when it cannot be found.
uint32_t get_process_id_by_handle(intptr_t process);
