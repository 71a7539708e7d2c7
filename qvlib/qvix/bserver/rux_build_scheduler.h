// rux_build_scheduler: keeps one index fresh from a feed of database updates by running the
// programs' own modes as child processes in a fixed layout under a home directory H, and
// restarts the two query servers that serve it in turn. Every child is started from an
// argument vector (never a shell) and its exit status checked; a new index set is switched
// in under P.lock through a commit marker, so a failed or killed step leaves the old set;
// only the query servers it started itself are stopped, by their process ids, which it
// records in H/rux/live/P.<n>.pid so that a later run stops what an earlier one left serving.
// The clock and the pause are injectable, and turns can be run a bounded number at a time.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The configuration file's values (KEY=value lines). Names follow the keys.
struct rux_scheduler_config {
    int32_t daily_cycle_time = 0;          // DAILY_CYCLE_TIME=: seconds after local midnight
    int32_t cycle_interval = 0;            // CYCLE_INTERVAL=: seconds between two turns' starts
    std::string home_dir;                  // HOMEDIR=: H
    std::string prefix;                    // PREFIX=: P, a name inside H/rux/build and H/rux/live
    std::string doc_type;                  // DOC_TYPE=: -ext of the feed's documents
    std::string date_field;                // DATE_FIELD=
    std::string to_date_field;             // TO_DATE_FIELD=
    int32_t port[2] = {0, 0};              // PORT1=, PORT2=
    int32_t nb_threads[2] = {0, 0};        // NB_THREADS1=, NB_THREADS2=
    int32_t timeout[2] = {0, 0};           // TIMEOUT1=, TIMEOUT2=
    int32_t server_start_interval = 10;    // SERVER_START_INTERVAL=: microseconds
    int32_t step_time_limit = 86400;       // STEP_TIME_LIMIT=: seconds a build step may run
    int32_t lock_wait = 600;               // LOCK_WAIT=: seconds to wait for the updater or P.lock
};

// The time as the scheduler sees it.
struct rux_scheduler_time {
    int64_t now_us;            // microseconds since the epoch
    int32_t day_of_month;      // local date, 1..31
    int32_t seconds_of_day;    // local time, seconds after midnight
    int64_t monotonic_us;      // a steady reading (never set back): intervals are measured on it
};

// The clock: the real one unless a caller installs its own (tests move time by hand).
struct rux_scheduler_clock {
    rux_scheduler_time (*now)(void *context);   // the current time
    void (*pause)(void *context, int64_t us);   // waits us microseconds (us > 0)
    void *context;
};

struct rux_scheduler {
    rux_scheduler_config config;   // as read
    FILE *log;                     // H/log/scheduler.log, null when it could not be made
    rux_scheduler_clock clock;     // the real clock unless replaced
    int32_t last_day;              // the day of the month of the last turn, -1 before the first
    bool done_today;               // the daily cycle ran on last_day
    uint32_t backup_count;         // n of the next H/backup/P.<n>.db
    pid_t server[2];               // the query servers this scheduler started, 0 when none runs
    uint64_t errors_logged;        // error lines written so far (a turn that wrote one pauses)
};

// Configuration. Reads text (lines KEY=value; unknown lines ignored) over the defaults: 1,
// or 0 after raising when a value is malformed (not a decimal number in its range, a NUL, a
// PREFIX that is not a plain file name).
int read_config_rux_scheduler(rux_scheduler_config *config, const char *text, size_t size);
// Reads the file at path over the defaults (a missing file leaves them): 1, or 0 after raising.
int load_config_rux_scheduler(rux_scheduler_config *config, const char *path);

// Life cycle. A new record from the configuration file, with H/log/scheduler.log rewritten
// (no H, or a log that cannot be made, leaves it without one), and the query servers an
// earlier run recorded stopped when they still run that program; null after raising on a bad file.
rux_scheduler *init_rux_scheduler(const char *config_path);
// Stops the query servers it started, then frees the record and closes the log; null passes.
void free_rux_scheduler(rux_scheduler *scheduler);
void set_clock_rux_scheduler(rux_scheduler *scheduler, const rux_scheduler_clock &clock);

// Running. Runs turns at most turns turns: 1, or 0 after raising when H or P is empty. A
// failed step is logged and ends its turn; errors raised inside a turn never end the process.
// A turn that logged an error lasts at least a second, whatever CYCLE_INTERVAL says.
int run_turns_rux_scheduler(rux_scheduler *scheduler, uint64_t turns);
// Runs turns forever (returns only when the layout is unusable).
void start_server_rux_scheduler(rux_scheduler *scheduler);
