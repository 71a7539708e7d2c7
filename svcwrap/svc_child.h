// service_child: the run record of one program the service wrapper starts (the child, or the
// shutdown helper): its command line, its pipes and their readers, the monitor thread that
// restarts it under the watchdog, and the stop sequence. Every start in the process goes
// through one lock, because a program start swaps the process's standard descriptors.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

#include "pipe_reader.h"

// The limit of the stop sequence's wait after the shutdown callback: none.
constexpr int32_t SVC_NO_TIME_LIMIT = -1;
// What a program gets between the close request and its termination.
constexpr int32_t SVC_DEFAULT_CLOSE_GRACE_MS = 3000;

using svc_notice_callback = void (*)(void *data);
// The stop sequence's callback: 1 when the program was asked to end (worth waiting for), 0
// when that failed and the program is closed at once.
using svc_shutdown_callback = int (*)(void *data);

struct service_child {
    char **arguments;                         // owned texts ended by a null entry; 0 is the executable
    int32_t argument_count;
    int32_t argument_capacity;                // entries allocated, the null one included
    bool watchdog;                            // restart the program when it exits
    const char *working_directory;            // borrowed; null for the wrapper's own
    svc_line_callback output_line_callback;   // each piece of standard output
    svc_line_callback error_line_callback;    // each piece of standard error
    svc_notice_callback restart_notice;       // before each restart
    svc_shutdown_callback shutdown_callback;  // by the stop sequence, before the program is closed
    int32_t shutdown_timeout;                 // wait after the shutdown callback; SVC_NO_TIME_LIMIT
    int32_t close_grace;                      // ms between the close request and termination
    int32_t terminal_exit_code_count;
    int32_t *terminal_exit_codes;             // exit codes after which the watchdog does not restart
    void *callback_data;                      // passed to every callback
    std::atomic<intptr_t> process_handle;     // SVC_NO_PROCESS when none
    std::atomic<uint32_t> process_id;         // 0 when none
    std::atomic<int32_t> exit_code;           // of the program's last run, 0 before
    std::atomic<uint32_t> run_count;          // starts so far; tells the stop sequence of a restart
    FILE *output_stream;
    pipe_reader *output_reader;
    FILE *error_stream;
    pipe_reader *error_reader;
    std::thread monitor;                      // not joinable when none
    std::atomic<bool> stop_requested;         // set by the stop sequence
    // Guards the handle against the monitor's restart while the stop sequence waits on it,
    // and the monitor's end for wait_service_child.
    std::mutex lock;
    std::condition_variable monitor_ended_signal;
    bool monitor_running;
};

// Life cycle. free_ waits for a monitor still running, so stop the program first.
service_child *init_service_child();   // null when memory ran out
void free_service_child(service_child *child);

// Settings, before the start.
int add_arg_service_child(service_child *child, const char *argument);   // 1, or 0 when memory ran out
int add_terminal_exit_code_service_child(service_child *child, int32_t code);   // 1, or 0
void set_watchdog_service_child(service_child *child, bool on);
void set_working_directory_service_child(service_child *child, const char *directory);
void set_output_line_callback_service_child(service_child *child, svc_line_callback callback);
void set_error_line_callback_service_child(service_child *child, svc_line_callback callback);
void set_restart_notice_service_child(service_child *child, svc_notice_callback notice);
void set_shutdown_callback_service_child(service_child *child, svc_shutdown_callback callback);
void set_shutdown_timeout_service_child(service_child *child, int32_t milliseconds);
void set_close_grace_service_child(service_child *child, int32_t milliseconds);
void set_callback_data_service_child(service_child *child, void *data);

// Running. start_ gives 1 when the program started (readers and monitor running), else 0.
int start_service_child(service_child *child);
// The stop sequence: stop requested, the shutdown callback and its wait, then the closing.
void stop_service_child(service_child *child);
// The end of a lifespan: the stop sequence without stop requested, so the watchdog restarts.
void restart_service_child(service_child *child);
// 1 when the monitor ended within the time (SVC_NO_TIME_LIMIT: none); its readers are then
// joined and streams closed. 1 also when none was started. 0 otherwise.
int wait_service_child(service_child *child, int32_t milliseconds);
