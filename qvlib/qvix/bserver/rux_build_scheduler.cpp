// rux_build_scheduler: the configuration reader, the child steps and the turns of the build scheduler.
#include "qvix/bserver/rux_build_scheduler.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "qvix/bserver/rux_builder_server_files.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

// ---- configuration ----

enum class value_kind { number, text };

// One row of the key table. Exactly one of number, text and pair is set, and it says which member
// of the configuration the value goes to: the PORT2= row has pair = port and which = 1, so its
// value lands in config.port[1].
struct config_key {
    const char *key;
    value_kind kind;
    int32_t low, high;   // the range of a number
    int32_t rux_scheduler_config::*number;
    std::string rux_scheduler_config::*text;
    int32_t (rux_scheduler_config::*pair)[2];   // a per-server number: the array, slot which
    int which;
};

// Seconds in a day. The largest DAILY_CYCLE_TIME is therefore 86399, one second before midnight.
constexpr int32_t kDay = 86400;
constexpr int32_t kMaxInt = 2147483647;

// In the order lines are matched: the first key a line begins with takes it.
const config_key kConfigKeys[] = {
    {"DAILY_CYCLE_TIME=", value_kind::number, 0, kDay - 1, &rux_scheduler_config::daily_cycle_time, nullptr,
     nullptr, 0},
    {"CYCLE_INTERVAL=", value_kind::number, 0, kMaxInt, &rux_scheduler_config::cycle_interval, nullptr, nullptr, 0},
    {"HOMEDIR=", value_kind::text, 0, 0, nullptr, &rux_scheduler_config::home_dir, nullptr, 0},
    {"PREFIX=", value_kind::text, 0, 0, nullptr, &rux_scheduler_config::prefix, nullptr, 0},
    {"DOC_TYPE=", value_kind::text, 0, 0, nullptr, &rux_scheduler_config::doc_type, nullptr, 0},
    {"DATE_FIELD=", value_kind::text, 0, 0, nullptr, &rux_scheduler_config::date_field, nullptr, 0},
    {"TO_DATE_FIELD=", value_kind::text, 0, 0, nullptr, &rux_scheduler_config::to_date_field, nullptr, 0},
    {"PORT1=", value_kind::number, 0, 65535, nullptr, nullptr, &rux_scheduler_config::port, 0},
    {"PORT2=", value_kind::number, 0, 65535, nullptr, nullptr, &rux_scheduler_config::port, 1},
    {"NB_THREADS1=", value_kind::number, 0, 4096, nullptr, nullptr, &rux_scheduler_config::nb_threads, 0},
    {"NB_THREADS2=", value_kind::number, 0, 4096, nullptr, nullptr, &rux_scheduler_config::nb_threads, 1},
    {"TIMEOUT1=", value_kind::number, 0, kMaxInt, nullptr, nullptr, &rux_scheduler_config::timeout, 0},
    {"TIMEOUT2=", value_kind::number, 0, kMaxInt, nullptr, nullptr, &rux_scheduler_config::timeout, 1},
    {"SERVER_START_INTERVAL=", value_kind::number, 0, kMaxInt,
     &rux_scheduler_config::server_start_interval, nullptr, nullptr, 0},
    {"STEP_TIME_LIMIT=", value_kind::number, 1, kMaxInt, &rux_scheduler_config::step_time_limit, nullptr, nullptr, 0},
    {"LOCK_WAIT=", value_kind::number, 0, kMaxInt, &rux_scheduler_config::lock_wait, nullptr, nullptr, 0},
};

// For number rows only: a text row has neither number nor pair, and would make this follow a null
// member pointer.
int32_t *number_slot_rux_scheduler(rux_scheduler_config *config, const config_key &key)
{
    return key.number != nullptr ? &(config->*key.number) : &(config->*key.pair)[key.which];
}

// Takes plain decimal digits: "007" reads as 7, while "-1", "+5" and " 5" are refused. On a
// refusal *out keeps its value, so the setting stays as it was.
bool parse_number_rux_scheduler(const std::string &value, int32_t low, int32_t high, int32_t *out)
{
    // Ten digits give at most 9999999999, which fits the 64-bit sum, so the range test below sees
    // the true number and not an overflowed one.
    if (value.empty() || value.size() > 10)
        return false;
    int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    if (n < low || n > high)
        return false;
    *out = static_cast<int32_t>(n);
    return true;
}

// ---- clock ----

rux_scheduler_time now_real_clock(void *)
{
    // Two clocks are read for two uses. The wall clock gives the day and the time of day that
    // decide when the daily cycle is due; the monotonic reading measures waits, which a change of
    // the wall clock must not disturb.
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    const time_t seconds = ts.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    timespec mono {};
    clock_gettime(CLOCK_MONOTONIC, &mono);
    // The time of day is in seconds, the unit of DAILY_CYCLE_TIME: 14:30:05 gives 14 * 3600 + 30 *
    // 60 + 5 = 52205. Both clock readings are in microseconds.
    return {static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000, local.tm_mday,
            local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec,
            static_cast<int64_t>(mono.tv_sec) * 1000000 + mono.tv_nsec / 1000};
}

// nanosleep writes the time left back into ts when a signal breaks it off, so the loop sleeps the
// rest and not the whole span again. 1500000 us becomes 1 s and 500000000 ns.
void pause_real_clock(void *, int64_t us)
{
    timespec ts {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The time base for child deadlines. It reads the system clock directly, so a clock set by
// set_clock_rux_scheduler does not change how long a child may run.
int64_t monotonic_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- files ----

using arguments = std::vector<std::string>;

// The directories and file stems derived from HOMEDIR and PREFIX. build is where index sets are
// made and live is where the query servers read; file names are formed by adding a suffix to
// build_p or live_p.
struct layout {
    std::string home, build, live, bin, updater, backup;
    std::string build_p;   // H/rux/build/P
    std::string live_p;    // H/rux/live/P
};

// Computed afresh from the configuration on each call, so there is no stored copy to keep in step.
// With prefix "main", build_p ends in /rux/build/main and the main index file is build_p + ".idx".
layout layout_of(const rux_scheduler_config &config)
{
    layout l;
    l.home = config.home_dir;
    l.build = l.home + "/rux/build";
    l.live = l.home + "/rux/live";
    l.bin = l.home + "/bin";
    l.updater = l.home + "/updater";
    l.backup = l.home + "/backup";
    l.build_p = l.build + "/" + config.prefix;
    l.live_p = l.live + "/" + config.prefix;
    return l;
}

// The "Error: " prefix has an effect beyond the text: it raises errors_logged, which run_turn
// compares to decide on a minimum pause. The count rises even without an open log.
void log_line(rux_scheduler *s, const std::string &line)
{
    if (line.rfind("Error: ", 0) == 0)
        s->errors_logged++;
    if (s->log == nullptr)
        return;
    std::fputs(line.c_str(), s->log);
    std::fputc('\n', s->log);
    // Children write to the same descriptor, so flushing each line keeps their output after the
    // command line that started them. It also leaves no buffered text to be duplicated by fork.
    std::fflush(s->log);
}

// The test for a usable file throughout the cycles: an empty file counts as missing, as does a
// directory or anything else that is not a regular file.
bool non_empty(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The removal is logged before it is tried and its result is not looked at, so a file that is
// already gone is no error.
void remove_file(rux_scheduler *s, const std::string &path)
{
    log_line(s, "rm " + path);
    unlink(path.c_str());
}

// A copy is a hard link of the source under the target's name (a byte copy where links are refused).
bool copy_file(rux_scheduler *s, const std::string &from, const std::string &to)
{
    log_line(s, "cp " + from + " " + to);
    // A link cannot be made over an existing name. Removing the name first also leaves the old
    // data alone: a process that has the old file open or mapped, or another name linked to it,
    // keeps its content.
    unlink(to.c_str());
    return link_or_copy_rux_bs(from, to);
}

// The source goes only after the copy succeeded, so a failure leaves it in place for another try.
// The comma makes the result true once the copy is there.
bool move_file(rux_scheduler *s, const std::string &from, const std::string &to)
{
    return copy_file(s, from, to) && (remove_file(s, from), true);
}

// The lines of first then second (an absent file has none), each ended by a line feed, into
// to through a private name, so a reader never sees half of it.
bool join_files(rux_scheduler *s, const std::string &first, const std::string &second, const std::string &to)
{
    log_line(s, "cat " + first + " > " + to);
    log_line(s, "cat " + second + " >> " + to);
    const std::string temporary = to + ".tmp";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
        return false;
    // Each later line does its work first and then joins ok, so one failure sticks while the
    // reading and closing still go on.
    bool ok = true;
    for (const std::string *name : {&first, &second}) {
        FILE *in = std::fopen(name->c_str(), "rb");
        if (in == nullptr)
            continue;
        std::vector<char> buffer(65536);
        // Starting at a line feed means an empty file adds no blank line. A file holding "a"
        // without a line end, followed by one holding "b\n", gives "a\nb\n".
        char last = '\n';
        for (size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
            ok = std::fwrite(buffer.data(), 1, got, out) == got && ok;
            last = buffer[got - 1];
        }
        ok = std::ferror(in) == 0 && ok;
        if (last != '\n')
            ok = std::fputc('\n', out) != EOF && ok;
        std::fclose(in);
    }
    // Buffered bytes may reach the disk only at the close, so its result counts as much as that of
    // the writes. Only a complete file is then renamed over the target.
    ok = std::fclose(out) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), to.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

// ---- child programs ----

// Starts program in directory with the arguments as separate values, its standard input
// from /dev/null and its output into the log: the pid, or 0 when it could not be forked or
// the program could not be run (a close-on-exec pipe carries the child's errno back; a
// program that starts closes it without a byte).
pid_t start_child(rux_scheduler *s, const std::string &directory, const arguments &argv)
{
    std::string line;
    for (const std::string &a : argv)
        line += (line.empty() ? "" : " ") + a;
    log_line(s, line);
    // The argument pointers are built before the fork because the child must not allocate memory.
    // They point into argv, which outlives the exec.
    std::vector<char *> vector;
    for (const std::string &a : argv)
        vector.push_back(const_cast<char *>(a.c_str()));
    // execv finds the end of the arguments by this null.
    vector.push_back(nullptr);
    int status_pipe[2] = {-1, -1};
    if (pipe2(status_pipe, O_CLOEXEC) != 0)
        return 0;
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    // Without a log the child's output goes to /dev/null as well.
    const int out_fd = s->log != nullptr ? fileno(s->log) : null_fd;
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        close(status_pipe[0]);
        if (chdir(directory.c_str()) == 0) {
            if (null_fd >= 0)
                dup2(null_fd, 0);
            // The duplicates at 1 and 2 do not carry the close-on-exec mark, so they stay open in
            // the new program while the original descriptors close.
            if (out_fd >= 0) {
                dup2(out_fd, 1);
                dup2(out_fd, 2);
            }
            // execv returns only when it failed. The code below it is thus reached after a failed
            // chdir or a failed exec, with errno telling which error it was.
            execv(vector[0], vector.data());
        }
        const int error = errno;
        ssize_t ignored = write(status_pipe[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    // The parent must close its own write end before reading: while it is open, the read would
    // never see the end of the pipe after a successful exec.
    close(status_pipe[1]);
    if (null_fd >= 0)
        close(null_fd);
    if (pid < 0) {
        close(status_pipe[0]);
        return 0;
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = read(status_pipe[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(status_pipe[0]);
    // No byte means that exec closed the pipe: the program is running. Otherwise the child is
    // about to exit with 127, and the wait below reaps it so that no zombie stays.
    if (got == 0)
        return pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    log_line(s, "Error: " + argv[0] + ": " + std::strerror(error));
    return 0;
}

// Waits at most ms for the child: its wait status, or -1 when it is still running. A pidfd
// wakes the wait when the child ends; without one it looks again each millisecond.
int wait_child(pid_t pid, int64_t ms)
{
    // At least one look at the child happens before the deadline is tested, so even a wait of 0 ms
    // notices a child that has already ended.
    const int64_t deadline = monotonic_ms() + ms;
    // The result is negative where the kernel lacks the call; the loop then falls back to short
    // sleeps.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int result = -1;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            result = status;
            break;
        }
        if (got < 0 && errno != EINTR) {
            // This is the wait status of a child that exited with 127 (127 * 256 = 32512). It is
            // not negative, so callers do not take it for a child still running.
            result = 0x7f00;   // not ours to wait for any more: read as a failure
            break;
        }
        const int64_t left = deadline - monotonic_ms();
        if (left <= 0)
            break;
        if (pidfd >= 0) {
            pollfd p {pidfd, POLLIN, 0};
            // The wait is cut into pieces of at most one second, which keeps the value within an
            // int for any time limit; the loop then looks at the child again.
            poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
        } else {
            pause_real_clock(nullptr, 1000);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return result;
}

// Ends a child of ours: a polite signal, then a kill after a deadline; always reaped.
void stop_child(pid_t pid)
{
    kill(pid, SIGTERM);
    // A result of 0 or more means the child was already reaped, so no further signal goes to a
    // number that may be given to another process.
    if (wait_child(pid, 10000) >= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Runs a step to its end (within the step time limit): true when it exited with status 0.
bool run_step(rux_scheduler *s, const std::string &directory, const arguments &argv)
{
    // argv needs at least two entries, the program and its first argument, because the messages
    // below name both.
    const pid_t pid = start_child(s, directory, argv);
    if (pid == 0) {
        log_line(s, "Error: can't start " + argv[0]);
        return false;
    }
    // The limit is in seconds and the wait in milliseconds. It is widened before the
    // multiplication, since a limit above 2147483 s would overflow 32 bits.
    int status = wait_child(pid, static_cast<int64_t>(s->config.step_time_limit) * 1000);
    if (status < 0) {
        log_line(s, "Error: " + argv[0] + " " + argv[1] + " ran past its time limit: stopped");
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // The status is split by how the child ended: an exit gives its code, a signal its number.
    // Callers get false for both and do not use what the step left behind.
    log_line(s, "Error: " + argv[0] + " " + argv[1] + " failed (" +
                    (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0)) +
                    "): its result is not used");
    return false;
}

// ---- switching a new set in ----

enum class op_kind { move, copy, remove };

// One file operation of a switch. Both names are suffixes: with prefix "main", a move from
// ".uni.idx" to ".idx" puts main.uni.idx in place of main.idx. A removal leaves to empty.
struct switch_op {
    op_kind kind;
    const char *from;   // suffix after P
    const char *to;
};

// A set made under a staging name and switched in through <staging>.commit. Replaying the
// operations is idempotent (each move's source is gone once done), so a marker left by a
// killed scheduler is finished by the next turn.
struct switch_plan {
    // This suffix also names the commit marker and the files that remove_staged clears, so it must
    // match the -new_prefix given to the step.
    const char *staged;                 // suffix after P
    std::vector<const char *> results;  // files the step must have made, non-empty
    std::vector<switch_op> ops;
};

const std::vector<switch_plan> &switch_plans()
{
    // The order inside each list matters. In ".aux.bln" the alphabet is copied to ".alph" before
    // the move takes its source away; in ".aux2" it is moved first, and the copy then reads it
    // under its new name ".aux.alph". The leftover files are removed last.
    static const std::vector<switch_plan> plans = {
        {".app_patch", {".app_patch.toc", ".app_patch.idx"},
         {{op_kind::move, ".app_patch.toc", ".toc"}, {op_kind::move, ".app_patch.idx", ".idx"},
          {op_kind::remove, ".app_patch.alph", ""}, {op_kind::remove, ".pch", ""}}},
        {".uni", {".uni.idx", ".uni.toc"},
         {{op_kind::move, ".uni.idx", ".idx"}, {op_kind::move, ".uni.toc", ".toc"},
          {op_kind::remove, ".uni.alph", ""}, {op_kind::remove, ".aux.idx", ""},
          {op_kind::remove, ".aux.toc", ""}, {op_kind::remove, ".aux.alph", ""}}},
        {".aux.bln", {".aux.bln.idx", ".aux.bln.toc", ".aux.bln.alph"},
         {{op_kind::move, ".aux.bln.idx", ".aux.idx"}, {op_kind::move, ".aux.bln.toc", ".aux.toc"},
          {op_kind::copy, ".aux.bln.alph", ".alph"}, {op_kind::move, ".aux.bln.alph", ".aux.alph"}}},
        {".aux.del", {".aux.del.idx", ".aux.del.toc"},
         {{op_kind::move, ".aux.del.idx", ".aux.idx"}, {op_kind::move, ".aux.del.toc", ".aux.toc"},
          {op_kind::remove, ".aux.del.alph", ""}}},
        {".aux2", {".aux2.alph", ".aux2.idx", ".aux2.toc"},
         {{op_kind::move, ".aux2.alph", ".aux.alph"}, {op_kind::move, ".aux2.idx", ".aux.idx"},
          {op_kind::move, ".aux2.toc", ".aux.toc"}, {op_kind::copy, ".aux.alph", ".alph"},
          {op_kind::remove, ".aux1.toc", ""}, {op_kind::remove, ".aux1.idx", ""},
          {op_kind::remove, ".aux1.alph", ""}}},
    };
    return plans;
}

// staged must be one of the names in the table; the first plan is returned when nothing matches.
const switch_plan &plan_of(const char *staged)
{
    for (const switch_plan &plan : switch_plans())
        if (std::strcmp(plan.staged, staged) == 0)
            return plan;
    return switch_plans().front();
}

// Clears what a step may have left under the staging name, and touches neither the files in use
// nor the commit marker.
void remove_staged(rux_scheduler *s, const switch_plan &plan)
{
    const std::string p = layout_of(s->config).build_p;
    for (const char *ext : {".idx", ".toc", ".alph", ".sidx"})
        if (access((p + plan.staged + ext).c_str(), F_OK) == 0)
            remove_file(s, p + plan.staged + ext);
}

// An absent source is skipped, which is what lets a half-done switch be replayed: if ".uni.idx"
// was already moved, only ".uni.toc" and the removals remain. After a failed operation the rest
// still run, and the false result keeps the marker for a later try.
bool replay_ops(rux_scheduler *s, const switch_plan &plan)
{
    const std::string p = layout_of(s->config).build_p;
    bool ok = true;
    for (const switch_op &op : plan.ops) {
        const std::string from = p + op.from;
        if (access(from.c_str(), F_OK) != 0)
            continue;
        if (op.kind == op_kind::remove)
            remove_file(s, from);
        else if (op.kind == op_kind::copy)
            ok = copy_file(s, from, p + op.to) && ok;
        else
            ok = move_file(s, from, p + op.to) && ok;
    }
    return ok;
}

// Holds P.lock (the lock file builder servers swap an index's files under) with a deadline.
struct index_write_lock {
    file_rwlock *lock = nullptr;
    // The lock is held for the life of the object. The constructor cannot return a failure, so
    // whoever creates one must test lock for null before touching the index files.
    explicit index_write_lock(rux_scheduler *s)
    {
        d_string *name = init_d_string(256);
        // The wait is configured in seconds and passed on multiplied by 1000: 30 becomes 30000.
        // Above 2000000 the product is held at 2000000000, which still fits 32 bits.
        if (name != nullptr && get_rux_lock_filename(name, layout_of(s->config).build_p.c_str()) != 0)
            lock = write_lock_rux_builder_server_lock(get_buff_d_string(name),
                                                      s->config.lock_wait > 2000000 ? 2000000000
                                                                                   : s->config.lock_wait * 1000);
        free_d_string(name);
        if (lock == nullptr)
            log_line(s, "Error: can't take the write lock of " + layout_of(s->config).build_p);
    }
    ~index_write_lock() { unlock_write_lock_rux_builder_server_lock(lock); }
    // A copy would release the same lock a second time when it is destroyed.
    index_write_lock(const index_write_lock &) = delete;
    index_write_lock &operator=(const index_write_lock &) = delete;
};

// Switches a staged set in once the step that made it succeeded and made every result:
// the marker first, then the operations, then the marker's removal.
bool switch_in(rux_scheduler *s, const char *staged, bool step_ok)
{
    const switch_plan &plan = plan_of(staged);
    const std::string p = layout_of(s->config).build_p;
    // Once one result is found missing the others are not tested, so a bad step logs one line here
    // and not one per file.
    bool complete = step_ok;
    for (const char *result : plan.results)
        if (complete && !non_empty(p + result)) {
            log_line(s, "Error: " + p + result + " is missing or empty: the step's result is not used");
            complete = false;
        }
    // Nothing has been switched yet, so dropping the staged files leaves the index in use as it
    // was.
    if (!complete) {
        remove_staged(s, plan);
        return false;
    }
    // Held until the function returns, so the marker, the operations and the marker's removal all
    // happen under one lock.
    index_write_lock lock(s);
    if (lock.lock == nullptr)
        return false;
    // The marker is the turning point: before it the staged set can be thrown away, after it the
    // switch has to be finished, because some files in use may already be replaced.
    if (!write_commit_marker_rux_bs(p + plan.staged)) {
        log_line(s, "Error: can't write the commit marker of " + p + plan.staged);
        return false;
    }
    const bool ok = replay_ops(s, plan);
    // The marker goes only when every operation succeeded. Left in place, it makes
    // recover_switches replay the plan at the start of the next turn.
    if (ok)
        remove_commit_marker_rux_bs(p + plan.staged);
    else
        log_line(s, "Error: the switch of " + p + plan.staged + " is left to finish on the next turn");
    return ok;
}

// Finishes the switches a killed scheduler left marked, and clears unmarked staging sets.
bool recover_switches(rux_scheduler *s)
{
    const std::string p = layout_of(s->config).build_p;
    bool ok = true;
    for (const switch_plan &plan : switch_plans()) {
        if (!has_commit_marker_rux_bs(p + plan.staged))
            continue;
        log_line(s, "finishing the switch of " + p + plan.staged);
        index_write_lock lock(s);
        // The order of the tests is the order of the work: no replay without the lock, and no
        // removal of the marker after a failed replay. One plan failing does not keep the others
        // from being tried.
        if (lock.lock == nullptr || !replay_ops(s, plan) || !remove_commit_marker_rux_bs(p + plan.staged))
            ok = false;
    }
    return ok;
}

// ---- steps ----

arguments rux_args(rux_scheduler *s, arguments rest)
{
    // The program path goes first, as start_child expects. rest is a copy, so the caller's list is
    // not changed.
    rest.insert(rest.begin(), layout_of(s->config).bin + "/_rux");
    return rest;
}

bool run_rux(rux_scheduler *s, const arguments &rest)
{
    // The steps run inside the build directory, so index prefixes can be given as bare names and
    // "../../config/field.txt" means H/config/field.txt.
    return run_step(s, layout_of(s->config).build, rux_args(s, rest));
}

// prefix names the index to make, while the documents come from the configured prefix's
// ".doc.add". with_alph adds the main index's alphabet; the initial build leaves it out because
// that index does not exist yet.
arguments build_args(rux_scheduler *s, const std::string &prefix, bool with_alph)
{
    const rux_scheduler_config &c = s->config;
    const std::string &p = c.prefix;
    arguments a = {"-build", "-prefix", prefix};
    if (with_alph)
        a.insert(a.end(), {"-alph", p + ".alph"});
    // The empty values after -url_end and -type_end are real arguments: no shell splits the line,
    // so they reach the program as empty strings.
    a.insert(a.end(), {"-flatsite", p + ".doc.add", "-doc_start", "FLATSITE_START", "-doc_end", "FLATSITE_END",
                       "-url_start", "DB_DOC_URL=", "-url_end", "", "-type_start", "DB_DOC_TYPE=", "-type_end", "",
                       "-date_field", c.date_field, "-to_date_field", c.to_date_field, "-ext", c.doc_type,
                       "-fields", "../../config/field.txt", "-notrace", "-op", "-tkzo", "../../data/tkzo.bin",
                       "-sent_tkzo", "../../data/english.stkzo"});
    return a;
}

// Runs a step whose result is made under staged and switches it in when sound.
bool run_staged(rux_scheduler *s, const char *staged, const arguments &rest)
{
    remove_staged(s, plan_of(staged));   // a stale result of an earlier run never counts
    // switch_in is called even after a failed step, because it is also what clears the staged
    // files then.
    return switch_in(s, staged, run_rux(s, rest));
}

// H/rux/live/P.<n>.pid: the pid of the query server n this scheduler started, so a scheduler
// started again can stop what an earlier run left serving.
std::string pid_record(const rux_scheduler *s, int which)
{
    // Servers are counted from 0 in the code and from 1 in names: with prefix "main", server 0 has
    // main.1.pid.
    return layout_of(s->config).live_p + "." + std::to_string(which + 1) + ".pid";
}

void write_pid_record(rux_scheduler *s, int which)
{
    // Written under a temporary name and renamed, so a scheduler that is started later reads a
    // whole number or finds no new record.
    const std::string path = pid_record(s, which), temporary = path + ".tmp";
    FILE *out = std::fopen(temporary.c_str(), "wb");
    bool ok = out != nullptr && std::fprintf(out, "%ld\n", static_cast<long>(s->server[which])) > 0;
    // The close comes before ok in the condition, so an opened file is closed even when the write
    // failed.
    ok = out != nullptr && std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        log_line(s, "Error: can't write " + path);
    }
}

// True when pid runs the query server program n (its command name), not another that took
// the number since.
bool runs_server_program(pid_t pid, int which)
{
    // The kernel gives the command name followed by a line feed, which is why the comparison has
    // one too. For server 0 the expected text is "_ru1\n".
    FILE *in = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "rb");
    if (in == nullptr)
        return false;
    char name[64] = {};
    const bool got = std::fgets(name, sizeof name, in) != nullptr;
    std::fclose(in);
    return got && std::string(name) == "_ru" + std::to_string(which + 1) + "\n";
}

// Stops a server an earlier run recorded, when that pid still runs the server program; it
// may be no child of ours, so its end is seen by signal 0 (or reaped when it is one).
void stop_recorded_server(rux_scheduler *s, int which)
{
    const std::string path = pid_record(s, which);
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return;
    long number = 0;
    const bool got = std::fscanf(in, "%ld", &number) == 1;
    std::fclose(in);
    const pid_t pid = static_cast<pid_t>(number);
    // Three guards before a signal is sent: kill with 0 or a negative number would reach process
    // groups, a number that changes when narrowed to pid_t is not the recorded one, and the pid
    // may belong to another program by now.
    if (got && number > 0 && number == pid && runs_server_program(pid, which)) {
        log_line(s, "kill " + std::to_string(pid));
        kill(pid, SIGTERM);
        const int64_t deadline = monotonic_ms() + 10000;
        int status = 0;
        // For a process that is no child, waitpid fails and signal 0 tells whether it still
        // exists. For a child, signal 0 would go on succeeding after its end until it is reaped,
        // so waitpid has to be asked as well.
        while (waitpid(pid, &status, WNOHANG) != pid && kill(pid, 0) == 0) {
            if (monotonic_ms() >= deadline) {
                kill(pid, SIGKILL);
                break;
            }
            pause_real_clock(nullptr, 1000);
        }
    }
    // The record goes in every case once it was read: either its server was stopped or it named
    // none.
    unlink(path.c_str());
}

// A pid of 0 means no server is running, so a second call does nothing. The record is removed
// after the stop: if the scheduler dies in between, its next start still finds the server.
void stop_server(rux_scheduler *s, int which)
{
    if (s->server[which] == 0)
        return;
    log_line(s, "kill " + std::to_string(s->server[which]));
    stop_child(s->server[which]);
    s->server[which] = 0;
    unlink(pid_record(s, which).c_str());
}

// The pid slot is overwritten here, so a server that is still running must be stopped first or its
// pid is lost; both callers do that. The server runs in the live directory, where bare prefixes
// are enough.
void start_server(rux_scheduler *s, int which, bool with_aux)
{
    const rux_scheduler_config &c = s->config;
    const std::string n = std::to_string(which + 1);
    arguments a = {layout_of(c).bin + "/_ru" + n, "-query", "-port", std::to_string(c.port[which]), "-thread",
                   std::to_string(c.nb_threads[which]), "-close_socket", "1", "-timeout",
                   std::to_string(c.timeout[which]), "-mmap", "2"};
    // With an auxiliary index the server reads two indexes together and uses the auxiliary one's
    // alphabet: server 0 opens P and P.aux1, server 1 opens P and P.aux2.
    if (with_aux)
        a.insert(a.end(), {"-multi_prefix", "2", c.prefix, c.prefix + ".aux" + n, "-alph",
                           c.prefix + ".aux" + n + ".alph"});
    else
        a.insert(a.end(), {"-prefix", c.prefix});
    a.insert(a.end(), {"-log_level", "2", "-log_prefix", c.prefix + "." + n, "-op"});
    s->server[which] = start_child(s, layout_of(c).live, a);
    // A failed start leaves 0 in the slot, so later stops skip it, and the next restart tries
    // again.
    if (s->server[which] == 0)
        log_line(s, "Error: can't start " + a[0]);
    else
        write_pid_record(s, which);
}

// Goes through the scheduler's clock, so a replaced clock controls these waits. Zero and negative
// times return at once.
void pause_us(rux_scheduler *s, int64_t us)
{
    if (us > 0)
        s->clock.pause(s->clock.context, us);
}

// Stops both servers, removes the stale live files (suffixes after P) once they are stopped,
// copies the main index's serving files to live and starts both on it.
bool serve_main_index(rux_scheduler *s, const std::vector<std::string> &stale = {})
{
    const layout l = layout_of(s->config);
    // Both servers go down together, because the main index's live files and the stale ones below
    // are shared or replaced for both. restart_servers, in contrast, takes them one after the
    // other.
    stop_server(s, 0);
    stop_server(s, 1);
    for (const std::string &name : stale)
        remove_file(s, l.live_p + name);
    bool ok = true;
    for (const char *ext : {".alph", ".sidx", ".toc"})
        ok = copy_file(s, l.build_p + ext, l.live_p + ext) && ok;
    // Both start without an auxiliary index, even when a copy failed: the result reports the
    // failure, but serving is still attempted.
    start_server(s, 0, false);
    start_server(s, 1, false);
    return ok;
}

void restart_servers(rux_scheduler *s)
{
    const layout l = layout_of(s->config);
    if (non_empty(l.build_p + ".pch"))
        copy_file(s, l.build_p + ".pch", l.live_p + ".pch");
    // One server at a time: while the first is stopped and started, the second goes on serving.
    // The pause after the first gives it time before the second goes down.
    for (int which = 0; which < 2; which++) {
        stop_server(s, which);
        // In the live directory ".aux1" and ".aux2" are the private copies of server 1 and server
        // 2, both taken from the build directory's ".aux". They are not the build directory's
        // ".aux1" and ".aux2", which are steps of regular_cycle.
        const std::string aux = l.live_p + ".aux" + std::to_string(which + 1);
        bool alph_copied = false;
        for (const char *ext : {".alph", ".toc", ".idx"})
            if (non_empty(l.build_p + ".aux" + ext)) {
                const bool copied = copy_file(s, l.build_p + ".aux" + ext, aux + ext);
                if (std::strcmp(ext, ".alph") == 0)
                    alph_copied = copied;
            }
        // The auxiliary index is used only when its alphabet was copied in this round, since the
        // server is given that file by name.
        start_server(s, which, alph_copied);
        if (which == 0)
            pause_us(s, s->config.server_start_interval);
    }
}

// Folds the day's changes into the main index. The patch is applied and switched in first, so the
// union then reads the patched index. Either part may be absent or fail without stopping the
// other.
void daily_cycle(rux_scheduler *s)
{
    const layout l = layout_of(s->config);
    const std::string &p = s->config.prefix;
    bool patched = false, merged = false;
    if (non_empty(l.build_p + ".pch"))
        patched = run_staged(s, ".app_patch", {"-apply_patch", "-prefix", p, "-new_prefix", p + ".app_patch", "-op"});
    if (non_empty(l.build_p + ".aux.idx"))
        merged = run_staged(s, ".uni",
                            {"-union", "-prefix", p, "-prefix2", p + ".aux", "-new_prefix", p + ".uni", "-op"});
    // Nothing changed in the main index, so the servers need no restart.
    if (!patched && !merged)
        return;
    if (!run_rux(s, {"-create_mmap", "-prefix", p, "-op"}))
        return;   // the servers keep what they serve
    std::vector<std::string> stale;
    // What was folded in must no longer be served beside the main index: the live patch if it was
    // applied, the servers' auxiliary copies if they were merged.
    if (patched)
        stale.push_back(".pch");
    if (merged)
        stale.insert(stale.end(), {".aux1.idx", ".aux1.toc", ".aux1.alph", ".aux2.idx", ".aux2.toc", ".aux2.alph"});
    serve_main_index(s, stale);
}

bool initial_cycle(rux_scheduler *s)
{
    const std::string &p = s->config.prefix;
    const std::string build_p = layout_of(s->config).build_p;
    // Built straight under the main prefix without staging, because there is no index in use to
    // protect. The tests stop at the first failure, so the mapping step does not run on a missing
    // index.
    if (!run_rux(s, build_args(s, p, false)) || !non_empty(build_p + ".idx") ||
        !run_rux(s, {"-create_mmap", "-prefix", p, "-op"})) {
        // A half-made main index would pass for a built one next turn.
        for (const char *ext : {".idx", ".toc", ".alph", ".sidx"})
            unlink((build_p + ext).c_str());
        return false;
    }
    return serve_main_index(s);
}

void first_cycle(rux_scheduler *s)
{
    const std::string &p = s->config.prefix;
    const std::string build_p = layout_of(s->config).build_p;
    // Makes the first auxiliary index, directly under its final name since none exists yet. Both
    // the index and its alphabet must be there, as the alphabet is copied and served.
    if (!run_rux(s, build_args(s, p + ".aux", true)) || !non_empty(build_p + ".aux.idx") ||
        !non_empty(build_p + ".aux.alph")) {
        // update_steps picks between this cycle and regular_cycle by a non-empty ".aux.idx", so a
        // partial one must not stay.
        for (const char *ext : {".idx", ".toc", ".alph"})
            unlink((build_p + ".aux" + ext).c_str());
        return;
    }
    // The main prefix takes the new alphabet because build_args passes P.alph to the next build.
    copy_file(s, build_p + ".aux.alph", build_p + ".alph");
    restart_servers(s);
}

void regular_cycle(rux_scheduler *s)
{
    const std::string &p = s->config.prefix;
    const std::string build_p = layout_of(s->config).build_p;
    // A leftover ".aux1" of an earlier run must not be taken for the result of this build.
    for (const char *ext : {".idx", ".toc", ".alph"})
        unlink((build_p + ".aux1" + ext).c_str());
    const bool built = run_rux(s, build_args(s, p + ".aux1", true));
    // The new documents are built as ".aux1" and united with ".aux" into the staged ".aux2", which
    // is then switched in as the new ".aux". Until that switch the old auxiliary index stays
    // whole, so a failure loses nothing already indexed.
    if (!built || !run_staged(s, ".aux2",
                              {"-union", "-prefix", p + ".aux", "-prefix2", p + ".aux1", "-new_prefix", p + ".aux2",
                               "-op"})) {
        for (const char *ext : {".idx", ".toc", ".alph"})
            unlink((build_p + ".aux1" + ext).c_str());
        return;
    }
    restart_servers(s);
}

// Takes the updater's files: P.slock while P.ulock is absent; false past the lock wait.
bool lock_updater(rux_scheduler *s)
{
    const layout l = layout_of(s->config);
    const std::string ulock = l.updater + "/" + s->config.prefix + ".ulock";
    const std::string slock = l.updater + "/" + s->config.prefix + ".slock";
    // Taken from the scheduler's clock, the same one that pause_us uses, so both move together
    // under a replaced clock. A wait of 30 s is 30000000 us.
    const int64_t deadline =
        s->clock.now(s->clock.context).monotonic_us + static_cast<int64_t>(s->config.lock_wait) * 1000000;
    for (;;) {
        if (access(ulock.c_str(), F_OK) != 0) {
            FILE *out = std::fopen(slock.c_str(), "wb");
            if (out != nullptr) {
                const bool written = std::fputs("locked by scheduler\n", out) >= 0;
                // The updater's lock is looked for a second time after ours exists. If it appeared
                // between the first look and our file, ours is given up below and the attempt
                // starts again.
                if (std::fclose(out) == 0 && written && access(ulock.c_str(), F_OK) != 0)
                    return true;
            }
            // Withdrawn before waiting, so the updater does not find our lock while we wait for
            // it.
            unlink(slock.c_str());
        }
        // Tested after an attempt, so a lock wait of 0 still gives one try.
        if (s->clock.now(s->clock.context).monotonic_us >= deadline) {
            log_line(s, "Error: the updater keeps " + ulock + ": no update this turn");
            return false;
        }
        pause_us(s, 1000);   // the updater holds its lock for a while: no busy loop
    }
}

// The update steps: false when the turn is to end at once, without its wait.
bool update_steps(rux_scheduler *s)
{
    const layout l = layout_of(s->config);
    const std::string &p = s->config.prefix;
    const std::string db = l.updater + "/" + p + ".db";
    // An updater that keeps its lock is no reason to skip the wait, so the turn ends with its
    // normal interval and the feed stays for a later turn.
    if (!lock_updater(s))
        return true;
    const std::string backup = l.backup + "/" + p + "." + std::to_string(s->backup_count++) + ".db";
    // The backup is made first: if it fails, the feed stays with the updater. Only after both
    // parts succeed has the build directory the feed.
    const bool taken = copy_file(s, db, backup) && move_file(s, db, l.build_p + ".db");
    // Released on success and on failure alike, and before the long index steps, so the updater is
    // held up only for the copying.
    remove_file(s, l.updater + "/" + p + ".slock");
    if (!taken) {
        log_line(s, "Error: can't take " + db);
        return true;
    }
    // What the feed program leaves is this update's alone.
    for (const char *name : {".doc.add", ".doc.del", ".bln.add", ".bln.del", ".bln"})
        unlink((l.build_p + name).c_str());
    if (!run_step(s, l.build, {l.bin + "/_feedconv", "-db_prefix", p})) {
        log_line(s, "Error: the update is kept in " + backup);
        return true;
    }
    // Without a main index there is nothing to patch or add to. With new documents the first full
    // build is made; without them the turn ends here.
    if (!non_empty(l.build_p + ".idx")) {
        if (!non_empty(l.build_p + ".doc.add"))
            return false;
        if (!initial_cycle(s)) {
            log_line(s, "Error: the update is kept in " + backup);
            return true;
        }
        // These documents are now in the main index. Left in place, the file would send them
        // through first_cycle below and index them a second time.
        remove_file(s, l.build_p + ".doc.add");
    }
    if (non_empty(l.build_p + ".bln.del") || non_empty(l.build_p + ".bln.add")) {
        // The deletions come before the additions in the joined list. One file serves both index
        // updates below.
        if (!join_files(s, l.build_p + ".bln.del", l.build_p + ".bln.add", l.build_p + ".bln")) {
            log_line(s, "Error: can't write " + l.build_p + ".bln");
            return true;
        }
        // The small auxiliary index is rewritten as a new set and switched in, while the main
        // index just gets a patch. The costly rewrite of the main index is left to daily_cycle.
        if (non_empty(l.build_p + ".aux.idx"))
            run_staged(s, ".aux.bln",
                       {"-update_bool", "-prefix", p + ".aux", "-new_prefix", p + ".aux.bln", "-bool", p + ".bln", "-op"});
        if (non_empty(l.build_p + ".idx"))
            run_rux(s, {"-build_patch", "-prefix", p, "-bool", p + ".bln", "-op"});
    }
    // Deletions run before this update's new documents join the auxiliary index, so in that index
    // they reach the older documents only.
    if (non_empty(l.build_p + ".doc.del")) {
        if (non_empty(l.build_p + ".aux.idx"))
            run_staged(s, ".aux.del",
                       {"-delete_doc", "-prefix", p + ".aux", "-new_prefix", p + ".aux.del", "-list", p + ".doc.del",
                        "-op"});
        if (non_empty(l.build_p + ".idx"))
            run_rux(s, {"-build_patch", "-prefix", p, "-list", p + ".doc.del", "-op"});
    }
    if (non_empty(l.build_p + ".doc.add")) {
        if (non_empty(l.build_p + ".aux.idx"))
            regular_cycle(s);
        else
            first_cycle(s);
    } else {
        // Even without new documents the servers are restarted, so that they pick up a new patch
        // or a changed auxiliary index.
        restart_servers(s);
    }
    return true;
}

// One turn: false when it ends without waiting.
constexpr int64_t kErrorPauseUs = 1000000;

bool run_turn(rux_scheduler *s)
{
    const rux_scheduler_time start = s->clock.now(s->clock.context);
    const uint64_t errors_before = s->errors_logged;
    bool wait = true;
    // Comes before all other work, since the cycles read the files that an unfinished switch may
    // have left half replaced.
    recover_switches(s);
    bool update = true;
    // last_day starts at -1, which is no day of a month, so the first turn counts as a new day.
    if (start.day_of_month != s->last_day) {
        s->last_day = start.day_of_month;
        s->done_today = false;
    }
    if (!s->done_today && start.seconds_of_day >= s->config.daily_cycle_time) {
        // Set before the cycle runs, so a failed daily cycle is not repeated each turn but waits
        // for the next day. A scheduler started after the daily time runs the cycle in its first
        // turn.
        s->done_today = true;
        daily_cycle(s);
        // The daily cycle takes the whole turn; a waiting feed is left where it is for the next
        // one.
        update = false;
    }
    if (update && non_empty(layout_of(s->config).updater + "/" + s->config.prefix + ".db"))
        wait = update_steps(s);
    // The interval is counted from the start of the turn: with 60 s and 20 s of work, 40 s of
    // pause remain, and a turn that worked longer than 60 s goes on at once.
    int64_t interval = wait ? static_cast<int64_t>(s->config.cycle_interval) * 1000000 : 0;
    // A fault that holds (an update that cannot be taken) would otherwise be retried and
    // logged back to back with no interval: the log would fill the disk.
    if (s->errors_logged != errors_before && interval < kErrorPauseUs)
        interval = kErrorPauseUs;
    // Measured on the monotonic reading: setting the wall clock back never stretches a turn.
    const int64_t end = start.monotonic_us + interval;
    // The clock is read again after each pause, so one that ends early is followed by another for
    // the rest.
    for (int64_t now = s->clock.now(s->clock.context).monotonic_us; now < end;
         now = s->clock.now(s->clock.context).monotonic_us)
        pause_us(s, end - now);
    return wait;
}

// The prefix is joined to directory names all over this code; a "/" in it would lead the files out
// of their directories.
bool plain_name(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// Lines that match no key are ignored, and a key given twice keeps the later value. Values are
// stored as they are read, so after a failure config may hold the settings of the lines before the
// bad one.
int read_config_rux_scheduler(rux_scheduler_config *config, const char *text, size_t size)
{
    size_t at = 0;
    while (at < size) {
        const char *end = static_cast<const char *>(std::memchr(text + at, '\n', size - at));
        const size_t stop = end == nullptr ? size : static_cast<size_t>(end - text);
        std::string line(text + at, stop - at);
        // At a last line without a line feed this goes one past size, which ends the loop as well.
        at = stop + 1;
        // Takes away the CR of a CR LF line end, which would otherwise become part of a text value
        // or make a number invalid.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        for (const config_key &key : kConfigKeys) {
            const size_t length = std::strlen(key.key);
            // The key has to start the line: leading blanks make it no match, and a line shorter
            // than the key does not match either.
            if (line.compare(0, length, key.key) != 0)
                continue;
            const std::string value = line.substr(length);
            // Values are later passed on as C strings, where a NUL would silently cut them short.
            if (value.find('\0') != std::string::npos) {
                QV_RAISE(QV_ERR_ERROR, "Bad scheduler configuration: a NUL in the value of %s", key.key);
                return 0;
            }
            if (key.kind == value_kind::text) {
                config->*key.text = value;
            } else if (!parse_number_rux_scheduler(value, key.low, key.high, number_slot_rux_scheduler(config, key))) {
                QV_RAISE(QV_ERR_ERROR, "Bad scheduler configuration: %s%s is not a number from %d to %d", key.key,
                         value.substr(0, 40).c_str(), key.low, key.high);
                return 0;
            }
            break;
        }
    }
    // An empty prefix passes here, because a configuration may be read before it is complete;
    // run_turns_rux_scheduler refuses to run with it.
    if (!config->prefix.empty() && !plain_name(config->prefix)) {
        QV_RAISE(QV_ERR_ERROR, "Bad scheduler configuration: PREFIX=%s is not a plain file name",
                 config->prefix.substr(0, 80).c_str());
        return 0;
    }
    return 1;
}

int load_config_rux_scheduler(rux_scheduler_config *config, const char *path)
{
    FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        // A file that does not exist leaves config as it was and counts as success. Any other
        // failure to open it is an error.
        if (errno == ENOENT)
            return 1;
        QV_RAISE(QV_ERR_ERROR, "can't read the scheduler configuration %s", path);
        return 0;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, got);
    // Asked before the close, since the stream cannot be queried afterwards. Without it a read
    // that broke off would pass as a shorter configuration.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        QV_RAISE(QV_ERR_ERROR, "can't read the scheduler configuration %s", path);
        return 0;
    }
    return read_config_rux_scheduler(config, text.data(), text.size());
}

rux_scheduler *init_rux_scheduler(const char *config_path)
{
    // Read into a local record first, so a bad configuration returns before anything has been
    // allocated or any log emptied.
    rux_scheduler_config config;
    if (config_path == nullptr || load_config_rux_scheduler(&config, config_path) == 0)
        return nullptr;
    rux_scheduler *s = new rux_scheduler {};
    s->config = config;
    s->clock = {now_real_clock, pause_real_clock, nullptr};
    s->last_day = -1;
    s->done_today = false;
    s->backup_count = 0;
    s->server[0] = s->server[1] = 0;
    s->log = nullptr;
    s->errors_logged = 0;
    if (config.home_dir.empty())
        return s;   // without H there is no log to rewrite (never one at the root)
    const std::string log = config.home_dir + "/log/scheduler.log";
    // Each start empties the log. Close-on-exec keeps this descriptor out of the children; they
    // get the log through the duplicates that start_child makes.
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    s->log = fd >= 0 ? fdopen(fd, "w") : nullptr;
    // fdopen did not take the descriptor over, so it is closed here. The scheduler then works
    // without a log.
    if (s->log == nullptr && fd >= 0)
        close(fd);
    // Servers left by an earlier run are stopped before this one starts its own on the same
    // configured ports.
    if (!config.prefix.empty())
        for (int which = 0; which < 2; which++)
            stop_recorded_server(s, which);
    return s;
}

// The servers are stopped first because stop_server still writes to the log. Afterwards no server
// started by this scheduler is left running.
void free_rux_scheduler(rux_scheduler *scheduler)
{
    if (scheduler == nullptr)
        return;
    stop_server(scheduler, 0);
    stop_server(scheduler, 1);
    if (scheduler->log != nullptr)
        std::fclose(scheduler->log);
    delete scheduler;
}

// Replaces the clock behind turn intervals, the updater wait and the time of day. The context must
// stay valid as long as the scheduler uses it.
void set_clock_rux_scheduler(rux_scheduler *scheduler, const rux_scheduler_clock &clock)
{
    scheduler->clock = clock;
}

int run_turns_rux_scheduler(rux_scheduler *scheduler, uint64_t turns)
{
    // Every path is built from these two settings, so no turn starts without them.
    if (scheduler->config.home_dir.empty() || scheduler->config.prefix.empty()) {
        QV_RAISE(QV_ERR_ERROR, "The scheduler needs HOMEDIR= and PREFIX=");
        return 0;
    }
    for (uint64_t n = 0; n < turns; n++) {
        // A fault inside one turn is that turn's: logged, and the next turn runs.
        qv_error_trap trap {};
        set_qv_error_trap(&trap);
        // The result is not needed here: run_turn has already done its waiting.
        run_turn(scheduler);
        // The trap is a local of this pass, so it has to be unset before the pass ends.
        unset_qv_error_trap(&trap);
        if (trap.nb_errors > 0) {
            // Errors caught by the trap are logged after run_turn has compared its error count, so
            // its minimum pause does not cover them. The pause below fills that gap.
            log_line(scheduler, std::string("Error: ") + trap.first);
            pause_us(scheduler, kErrorPauseUs);
        }
    }
    return 1;
}

// Starts with a fresh day and backup count, then runs turns without end; the loop is left only
// when run_turns_rux_scheduler refuses the configuration.
void start_server_rux_scheduler(rux_scheduler *scheduler)
{
    scheduler->last_day = -1;
    scheduler->done_today = false;
    scheduler->backup_count = 0;
    while (run_turns_rux_scheduler(scheduler, UINT64_MAX) != 0) {
    }
}
