// The scheduler record, its configuration, its file operations, the lock of the event
// database and the programs it runs.
#include "qvidx/services/scheduler/scheduler.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "qvidx/services/lock_file/lock_file.h"
#include "qvidx/services/settings/number_setting.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

namespace {

bool is_canonical_directory(const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return false;
    // realpath resolves symbolic links, "." and "..", and doubled slashes. A path that differs
    // from its result is refused, so "/srv/q/" fails because the result is "/srv/q". The string it
    // returns is freed here once compared.
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return false;
    const bool same = path == real;
    free(real);
    struct stat st;
    return same && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// false when a numeric setting is not a number (raised).
bool read_config(scheduler *s, FILE *in)
{
    // Ties a key to the member it sets. The "=" belongs to the key, so "PORT1=" does not match a
    // line starting "PORT10=". A new numeric setting needs only a row in the table.
    struct int_key {
        const char *key;
        int scheduler::*field;
    };
    static const int_key int_keys[] = {
        {"DAILY_CYCLE_TIME=", &scheduler::daily_cycle_time},
        {"CYCLE_INTERVAL=", &scheduler::cycle_interval},
        {"PORT1=", &scheduler::port1},
        {"NB_THREADS1=", &scheduler::nb_threads1},
        {"TIMEOUT1=", &scheduler::timeout1},
        {"PORT2=", &scheduler::port2},
        {"NB_THREADS2=", &scheduler::nb_threads2},
        {"TIMEOUT2=", &scheduler::timeout2},
        {"SERVER_START_INTERVAL=", &scheduler::server_start_interval},
        {"COMMAND_TIMEOUT=", &scheduler::command_timeout},
        {"LOCK_TIMEOUT=", &scheduler::lock_timeout},
    };
    struct text_key {
        const char *key;
        std::string scheduler::*field;
    };
    static const text_key text_keys[] = {
        {"HOMEDIR=", &scheduler::home_dir},
        {"PREFIX=", &scheduler::prefix},
        {"DOC_TYPE=", &scheduler::doc_type},
    };
    // A line that matches no key is passed over, and when a key is repeated the last line counts.
    line_reader lines(in);
    while (lines.next()) {
        const char *line = lines.text();
        for (const int_key &k : int_keys) {
            int32_t value = 0;
            if (strncmp(line, k.key, strlen(k.key)) != 0)
                continue;
            if (!read_number_setting("scheduler", k.key, line + strlen(k.key), &value))
                return false;
            s->*k.field = value;
        }
        // The value is the rest of the line as it stands, blanks included. init_scheduler checks
        // these three once the whole file is read.
        for (const text_key &k : text_keys)
            if (strncmp(line, k.key, strlen(k.key)) == 0)
                s->*k.field = line + strlen(k.key);
    }
    return true;
}

void log_line(scheduler *s, const std::string &text)
{
    if (s->log == nullptr)
        return;
    fputs(text.c_str(), s->log);
    fputc('\n', s->log);
    // Flushed at once, so the log shows a command while its program still runs.
    fflush(s->log);
}

double monotonic_seconds()
{
    // This clock does not jump when the system time is set, so deadlines made from it hold. Only
    // differences between two readings mean anything.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Waits for a child at most seconds; 1 with its status stored, 0 when it is still running.
int wait_child(pid_t pid, double seconds, int *status)
{
    const double deadline = monotonic_seconds() + seconds;
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        // An error other than an interruption, such as a child that no longer exists, also ends
        // the wait. The status is then -1, which does not read as a normal exit, so
        // system_scheduler reports a failure.
        if (done == pid || (done < 0 && errno != EINTR))
            return done == pid ? 1 : (*status = -1, 1);
        // Tested after waitpid, so even a wait of 0 seconds looks at the child once.
        if (monotonic_seconds() >= deadline)
            return 0;
        const struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Starts home/bin/program in home/dir with stdin from /dev/null; the pid, or 0.
pid_t spawn(scheduler *s, const char *dir, const char *program, const std::vector<std::string> &args)
{
    const std::string path = s->home_dir + "/bin/" + program;
    const std::string where = s->home_dir + "/" + dir;
    // Built before the fork, since the child must not allocate memory. The pointers borrow from
    // path and args, which have to live until execv, and the null pointer ends the list.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after fork from here on.
        const int null_in = open("/dev/null", O_RDONLY);
        // When descriptor 0 was closed before, open returns 0 itself; closing it then would take
        // stdin away again.
        if (null_in >= 0) {
            dup2(null_in, 0);
            if (null_in != 0)
                close(null_in);
        }
        if (chdir(where.c_str()) == 0)
            execv(path.c_str(), argv.data());
        // Reached when the directory or the program could not be used. The parent already has a
        // pid by then, so such a failure shows only as exit status 127 to whoever waits for the
        // child.
        _exit(127);
    }
    return pid > 0 ? pid : 0;
}

// Serves the log text only. Programs get their arguments through execv without a shell, so these
// quotes do not reach them.
std::string quoted(const std::string &arg)
{
    bool plain = !arg.empty();
    for (const char c : arg)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || strchr("._-/", c)))
            plain = false;
    return plain ? arg : "\"" + arg + "\"";
}

// Repeats by hand the paths that spawn builds; a change there has to be made here too, or the log
// shows a command that was not run.
std::string command_text(scheduler *s, const char *dir, const char *program, const std::vector<std::string> &args)
{
    std::string text = "cd " + s->home_dir + "/" + dir + ";" + s->home_dir + "/bin/" + program;
    for (const std::string &a : args)
        text += " " + quoted(a);
    return text;
}

const char *server_program(int which) { return which == 0 ? "_gi1" : "_gi2"; }

std::string lock_path(const scheduler *s, const char *suffix)
{
    return s->home_dir + "/updater/" + s->prefix + suffix;
}

void pause_for(scheduler *s, int seconds)
{
    if (seconds <= 0)
        return;
    // When a wait function is set it replaces sleeping altogether.
    if (s->wait != nullptr) {
        s->wait(s, seconds);
        return;
    }
    struct timespec rest = {seconds, 0};
    // nanosleep stores the time left in rest, so a signal does not make the pause start over.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}   // namespace

void wait_scheduler(scheduler *s, int seconds) { pause_for(s, seconds); }

time_t now_scheduler(scheduler *s) { return s->now != nullptr ? s->now(s) : time(nullptr); }

void log_scheduler(scheduler *s, const std::string &text) { log_line(s, text); }

scheduler *init_scheduler(const char *path)
{
    scheduler *s = new scheduler;
    if (path != nullptr) {
        // A file that cannot be opened is no error by itself: the defaults stay and go through the
        // same checks as configured values.
        file_ptr in(fopen(path, "r"));
        if (in && !read_config(s, in.get())) {
            delete s;
            return nullptr;
        }
    }
    if (!is_canonical_directory(s->home_dir)) {
        QV_RAISE(QV_ERR_ERROR, "scheduler: HOMEDIR must be the canonical absolute path of a directory: \"%s\"\n",
                 s->home_dir.c_str());
        delete s;
        return nullptr;
    }
    // PREFIX becomes part of file names under updater and backup, so a slash in it would lead to
    // another folder.
    if (!is_safe_name_scheduler(s->prefix) || !is_safe_name_scheduler(s->doc_type)) {
        QV_RAISE(QV_ERR_ERROR, "scheduler: PREFIX and DOC_TYPE must be made of A-Z a-z 0-9 . _ - only\n");
        delete s;
        return nullptr;
    }
    // "w" empties the log of the run before, and "e" keeps the descriptor from the programs
    // started. When the log cannot be opened, log is null and log_line drops its text.
    s->log = fopen((s->home_dir + "/log/scheduler.log").c_str(), "we");
    return s;
}

void free_scheduler(scheduler *s)
{
    if (s == nullptr)
        return;
    // The servers are stopped while the log is still open, because stopping them writes to it.
    stop_query_server_scheduler(s, 0);
    stop_query_server_scheduler(s, 1);
    if (s->slock_fd >= 0)
        unlock_db_scheduler(s);
    if (s->log != nullptr)
        fclose(s->log);
    delete s;
}

bool is_safe_name_scheduler(const std::string &value)
{
    if (value.empty())
        return false;
    for (const char c : value)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// An empty file counts as absent, so a step that created its output but wrote nothing is treated
// as one that gave no result.
int file_present_scheduler(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && st.st_size > 0 ? 1 : 0;
}

int system_scheduler(scheduler *s, const char *dir, const char *program, const std::vector<std::string> &args)
{
    const std::string text = command_text(s, dir, program, args);
    log_line(s, text);
    const pid_t pid = spawn(s, dir, program, args);
    if (pid == 0) {
        log_line(s, "failed to start: " + text);
        QV_RAISE(QV_ERR_ERROR, "scheduler: cannot start %s\n", program);
        return 0;
    }
    int status = 0;
    if (!wait_child(pid, s->command_timeout, &status)) {
        kill(pid, SIGKILL);
        // Waiting again after the kill collects the child, which would otherwise stay as a zombie.
        wait_child(pid, 10, &status);
        log_line(s, "timed out: " + text);
        QV_RAISE(QV_ERR_ERROR, "scheduler: %s ran longer than %d seconds\n", program, s->command_timeout);
        return 0;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A program ended by a signal has no exit status and is reported as -1.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        log_line(s, "failed (status " + std::to_string(code) + "): " + text);
        QV_RAISE(QV_ERR_ERROR, "scheduler: %s failed with status %d\n", program, code);
        return 0;
    }
    return 1;
}

// Makes a hard link, not a copy of the bytes: afterwards both names are one file, and writing into
// it in place changes both. The link gets a temporary name and is then renamed over the target, so
// a reader of the target finds the old file or the whole new one. Both paths must be on one file
// system.
int copy_scheduler(const char *from, const char *to, scheduler *s)
{
    log_line(s, std::string("cp ") + from + " " + to);
    // A missing or empty source is a step that produced nothing: what stands at to stays.
    if (!file_present_scheduler(from))
        return 0;
    const std::string temp = std::string(to) + ".link-" + std::to_string(getpid());
    // A leftover of this name would make link fail.
    unlink(temp.c_str());
    if (link(from, temp.c_str()) != 0) {
        const int err = errno;
        // The loop of the service traps what is raised: the log is where an operator sees it.
        log_line(s, std::string("cannot link: ") + from + " " + to);
        QV_RAISE(QV_ERR_ERROR, "scheduler: cannot link %s as %s: %s\n", from, to, strerror(err));
        return 0;
    }
    const int renamed = rename(temp.c_str(), to);
    // Saved here because the unlink that follows may change errno.
    const int err = errno;
    unlink(temp.c_str());   // left behind when from and to already were one file
    if (renamed != 0) {
        log_line(s, std::string("cannot link: ") + from + " " + to);
        QV_RAISE(QV_ERR_ERROR, "scheduler: cannot link %s as %s: %s\n", from, to, strerror(err));
        return 0;
    }
    return 1;
}

int move_scheduler(const char *from, const char *to, scheduler *s)
{
    // The source is removed only after the target stands. The two must be different names, since
    // the last step deletes the first.
    if (!copy_scheduler(from, to, s))
        return 0;
    log_line(s, std::string("rm ") + from);
    remove_scheduler(from);
    return 1;
}

void remove_scheduler(const char *path) { unlink(path); }

int lock_db_scheduler(scheduler *s)
{
    // The lock is not counted: taking it twice succeeds, and one unlock releases it.
    if (s->slock_fd >= 0)
        return 1;
    const std::string ulock = lock_path(s, ".ulock");
    const std::string slock = lock_path(s, ".slock");
    // The first attempt does not wait and the later ones wait 2 seconds before trying. A timeout
    // of 10 gives 10 / 2 + 1 = 6 attempts with 5 pauses, 10 seconds in all.
    const int attempts = s->lock_timeout / 2 + 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            pause_for(s, 2);
        if (held_lock_file(ulock))
            continue;
        // The own file is made before the other side's is looked at a second time. Both sides may
        // have passed the first look together, and only a look taken after the own file exists can
        // show that.
        const int fd = create_lock_file(slock, "locked by scheduler\n");
        if (held_lock_file(ulock)) {
            // Both sides took their lock at once: this side gives way.
            if (fd >= 0) {
                unlink(slock.c_str());
                close(fd);
            }
            continue;
        }
        // A negative result, whether the file is held or could not be made, leads to another
        // attempt.
        if (fd >= 0) {
            s->slock_fd = fd;
            return 1;
        }
    }
    log_line(s, "lock not taken: " + ulock);
    QV_RAISE(QV_ERR_ERROR, "scheduler: the lock of %s/updater/%s.db was not free for %d seconds\n",
             s->home_dir.c_str(), s->prefix.c_str(), s->lock_timeout);
    return 0;
}

// To be called while the lock is held, because the file is removed by its name without looking at
// slock_fd. Closing the descriptor then drops the record lock.
int unlock_db_scheduler(scheduler *s)
{
    // Removed before it is closed, so that nobody finds it unlocked with its text.
    const int removed = unlink(lock_path(s, ".slock").c_str()) == 0 ? 1 : 0;
    if (s->slock_fd >= 0)
        close(s->slock_fd);
    s->slock_fd = -1;
    return removed;
}

int start_query_server_scheduler(scheduler *s, int which, int with_aux)
{
    // The old server of this slot has to go first: it holds the port the new one is given, and its
    // pid would be overwritten below.
    stop_query_server_scheduler(s, which);
    const int port = which == 0 ? s->port1 : s->port2;
    const int threads = which == 0 ? s->nb_threads1 : s->nb_threads2;
    const int timeout = which == 0 ? s->timeout1 : s->timeout2;
    // Slot 1 gives "2", so with prefix "p" its extra prefix is "p.aux2" and its log prefix "p.2".
    const std::string n = std::to_string(which + 1);
    std::vector<std::string> args = {"-query", "-port", std::to_string(port), "-thread", std::to_string(threads),
                                     "-close_socket", "1", "-timeout", std::to_string(timeout), "-mmap", "2",
                                     "-prefix", s->prefix};
    if (with_aux) {
        args.push_back("-aux_prefix");
        args.push_back(s->prefix + ".aux" + n);
    }
    for (const std::string &a : {std::string("-config"), s->home_dir + "/config/field.txt", std::string("-log"),
                                 std::string("2"), std::string("-log_prefix"), s->prefix + "." + n})
        args.push_back(a);
    log_line(s, command_text(s, "gindex/live", server_program(which), args) + " &");
    const pid_t pid = spawn(s, "gindex/live", server_program(which), args);
    if (pid == 0) {
        QV_RAISE(QV_ERR_ERROR, "scheduler: cannot start %s\n", server_program(which));
        return 0;
    }
    // Success means that the process was started, not that it already answers. The pid is kept so
    // that the stop function can end and collect it.
    s->servers[which] = pid;
    return 1;
}

void stop_query_server_scheduler(scheduler *s, int which)
{
    const pid_t pid = s->servers[which];
    // Besides an empty slot this keeps kill from being called with 0, which would signal the
    // scheduler's own process group.
    if (pid <= 0)
        return;
    log_line(s, std::string("kill ") + server_program(which) + " " + std::to_string(pid));
    int status = 0;
    kill(pid, SIGTERM);
    // The server gets 10 seconds to end by itself before it is killed, so a call can take about 20
    // seconds.
    if (!wait_child(pid, 10, &status)) {
        kill(pid, SIGKILL);
        wait_child(pid, 10, &status);
    }
    // Cleared so that a later stop does not signal another process that was given the same pid.
    s->servers[which] = 0;
}

// The backup number after the highest P.N.db already in the backup folder, so that a
// restarted scheduler never overwrites the backups of an earlier run.
int next_backup_scheduler(scheduler *s)
{
    // The folder is read once. The number is not advanced here, so calls return the same one until
    // backup_counter is changed elsewhere.
    if (s->backup_counter >= 0)
        return s->backup_counter;
    int next = 0;
    DIR *dir = opendir((s->home_dir + "/backup").c_str());
    if (dir != nullptr) {
        const std::string stem = s->prefix + ".";
        while (const struct dirent *e = readdir(dir)) {
            const char *name = e->d_name;
            if (strncmp(name, stem.c_str(), stem.size()) != 0)
                continue;
            const char *digits = name + stem.size();
            char *end = nullptr;
            // strtol sets errno on overflow but does not clear it, so an old value would spoil the
            // test.
            errno = 0;
            const long n = strtol(digits, &end, 10);
            // strtol would accept blanks and signs, so the first character must be a digit, and
            // ".db" must follow the number directly. With prefix "p", the names p.3.db, p.12.db
            // and p.12.db.old give 13: the first two raise next to 4 and 13, the third is skipped.
            // The INT_MAX test keeps n + 1 within an int.
            if (end != digits && *digits >= '0' && *digits <= '9' && strcmp(end, ".db") == 0 && errno == 0 &&
                n < INT_MAX && n + 1 > next)
                next = static_cast<int>(n + 1);
        }
        closedir(dir);
    }
    // Without a backup folder or a matching name the numbering starts at 0.
    s->backup_counter = next;
    return next;
}
