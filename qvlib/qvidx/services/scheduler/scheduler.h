// The index update scheduler: a long-running loop that takes the updater's event database
// under a pair of lock files, has it turned into change files, keeps an aux index of new
// documents and a patch of the main index, merges both into the main index once a day, and
// restarts the two query servers one after the other so that one always answers.
//
// All index work is done by the installation's programs under <home>/bin (_gindex,
// _feedconv, _gi1, _gi2). They are started directly with an argument array (never through
// a shell), in the directory they work in; a command whose exit status is not 0 stops the
// step that ran it, so nothing built on its output is linked into place. The query servers
// are the scheduler's own children and are stopped by their kept process ids only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

struct scheduler;

// The waits of the scheduler go through these, so that callers (and tests) can drive the
// retries by a condition instead of the clock. wait gets whole seconds; now gives the time.
using scheduler_wait_fn = void (*)(scheduler *s, int seconds);
using scheduler_now_fn = time_t (*)(scheduler *s);

struct scheduler {
    int daily_cycle_time = 0;        // second of the local day from which the daily merge may run
    int cycle_interval = 0;          // seconds from the start of one pass to the next
    std::string home_dir;            // canonical absolute root of the installation
    std::string prefix;              // index file stem, [A-Za-z0-9._-]+
    std::string doc_type;            // value after -ext in the build commands, same characters
    int port1 = 0, nb_threads1 = 0, timeout1 = 0;
    int port2 = 0, nb_threads2 = 0, timeout2 = 0;
    int server_start_interval = 10;  // seconds between starting the first server and stopping the second
    int command_timeout = 86400;     // seconds a command may run before it is killed and failed
    int lock_timeout = 3600;         // seconds the lock of the event database is tried for
    FILE *log = nullptr;             // <home>/log/scheduler.log, null when it could not be created

    // State of the loop.
    int backup_counter = -1;         // next backup number; -1 until the backup folder was looked at
    int last_day = 0;                // day of the month last seen
    int done_today = 0;              // the daily merge ran on last_day
    int alph_known = 0;              // the shared word table exists (stays set)
    pid_t servers[2] = {0, 0};       // the running query servers this scheduler started
    int slock_fd = -1;               // the held scheduler lock file, kept open and locked

    scheduler_wait_fn wait = nullptr;   // null: sleeps
    scheduler_now_fn now = nullptr;     // null: time(nullptr)
    void *context = nullptr;            // for the two hooks
};

// Reads the configuration file (KEY=value lines; a missing file leaves the defaults) and
// opens the log. Raises and gives null when PREFIX or DOC_TYPE hold other characters than
// [A-Za-z0-9._-] or are empty, HOMEDIR is not a canonical absolute path of a directory, or
// a numeric setting is not a number ("scheduler: COMMAND_TIMEOUT=abc is not a number\n").
scheduler *init_scheduler(const char *path);
// Stops the servers it started, drops a held lock, closes the log; null passes.
void free_scheduler(scheduler *s);

// One pass of the main loop (daily merge, updates or idle restart, then the wait for the
// rest of the cycle interval). 1 when the pass did its work, 0 when a step failed (the
// failure is in the log and raised).
int pass_scheduler(scheduler *s);
// The main loop: passes for ever.
[[noreturn]] void start_server_scheduler(scheduler *s);

int do_init_cycle_scheduler(scheduler *s);
int do_first_cycle_scheduler(scheduler *s);
int do_regular_cycle_scheduler(scheduler *s);
int daily_merge_scheduler(scheduler *s);   // one daily merge; 1 also when there was nothing to merge

// The scheduler's side of the lock of <home>/updater/P.db: 1 once held, 0 when the updater
// kept its lock for lock_timeout seconds (retried every 2 seconds) or the file could not be
// made. A lock file whose holder has died (it is no longer locked open) is taken over.
int lock_db_scheduler(scheduler *s);
int unlock_db_scheduler(scheduler *s);

// Runs <home>/bin/<program> with the arguments in directory dir (relative to home), logging
// the command line. 1 when it ended with status 0 within command_timeout seconds; else
// logged, raised and 0.
int system_scheduler(scheduler *s, const char *dir, const char *program, const std::vector<std::string> &args);
// Makes to a second name of from, through a temporary name renamed over to, so that to is
// never missing: when from is absent to is left as it is. 1 when linked.
int copy_scheduler(const char *from, const char *to, scheduler *s);
// copy_scheduler, then removes from; a missing from changes nothing. 1 when moved.
int move_scheduler(const char *from, const char *to, scheduler *s);
void remove_scheduler(const char *path);

// The query servers (index 0 and 1) started and stopped by this scheduler.
int start_query_server_scheduler(scheduler *s, int which, int with_aux);
void stop_query_server_scheduler(scheduler *s, int which);

// A file counts as present when it can be examined and is not empty.
int file_present_scheduler(const char *path);
// Whether a setting may reach file names and argument lists: [A-Za-z0-9._-]+, so no
// separators, spaces or quotes (the configuration refuses other prefixes and document types).
bool is_safe_name_scheduler(const std::string &value);

// The hooks' defaults, the log and the backup numbering, for the cycles.
void wait_scheduler(scheduler *s, int seconds);
time_t now_scheduler(scheduler *s);
void log_scheduler(scheduler *s, const std::string &text);
int next_backup_scheduler(scheduler *s);
