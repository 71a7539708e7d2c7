// unilog: the process-wide log file under its lock, and the unlocked error log. The four
// variables of the log file change only in open_unilog and close_unilog, which the program
// calls while no other thread writes; every write holds unilock.
#include "qvlog/unilog.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvthread/qvlock.h"
#include "qvzp/qv_time.h"

namespace {

// Writes plain, formatted and GMT-stamped text and HTTP headers to one log file shared by the
// process, and messages to a separate error log. A write to the log file creates a unilog_writer,
// which holds unilock until the function returns, and flushes before leaving; while the log is
// closed it does nothing. open_unilog builds the lock, time engine and stamp string along with the
// stream, and close_unilog releases them together. Values of secret headers are replaced by their
// length. Opening the error log also makes it the hook of the lower libraries, until close_errlog.
FILE *unilog = nullptr;                 // the open log file, or null
qvnlock *unilock = nullptr;             // guards every write; null while closed
qv_time_engine *time_engine = nullptr;  // GMT stamps
d_string *time_str = nullptr;           // the formatted stamp
FILE *elog = nullptr;                   // the error log, or null

const char *const kSecretHeaders[] = {"Cookie", "Set-Cookie", "Authorization", "Proxy-Authorization"};

// fopen's mode as open(2) flags, so that a new file can be created owner-only. False for a
// mode fopen would refuse too.
bool open_flags_of_mode(const char *mode, int *flags, char *stream_mode)
{
    if (mode == nullptr)
        return false;
    const bool update = strchr(mode, '+') != nullptr;
    const int access = update ? O_RDWR : 0;
    switch (mode[0]) {
    case 'r': *flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': *flags = (update ? access : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': *flags = (update ? access : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
    }
    if (strchr(mode, 'x') != nullptr && mode[0] != 'r')
        *flags |= O_EXCL;
    if (strchr(mode, 'e') != nullptr)
        *flags |= O_CLOEXEC;
    // Only the letter and the plus go on to fdopen; x and e have already become open flags. So
    // "wx+" gives O_RDWR, O_CREAT, O_TRUNC and O_EXCL with the stream mode "w+". The caller's
    // buffer needs 3 characters.
    stream_mode[0] = mode[0];
    stream_mode[1] = update ? '+' : '\0';
    stream_mode[2] = '\0';
    return true;
}

FILE *open_owner_only(const char *path, const char *mode)
{
    int flags = 0;
    char stream_mode[3];
    if (path == nullptr || !open_flags_of_mode(mode, &flags, stream_mode))
        return nullptr;
    // 0600 counts only when the file is created, and the umask can only take bits away from it.
    const int descriptor = open(path, flags, 0600);
    if (descriptor < 0)
        return nullptr;
    FILE *stream = fdopen(descriptor, stream_mode);
    // When fdopen fails, the descriptor still belongs to this function.
    if (stream == nullptr)
        close(descriptor);
    return stream;
}

// Holds unilock for one write; open() is false while no log file is open.
class unilog_writer {
  public:
    // Keeps its own copy of the pointer, so that the destructor unlocks the very lock taken here.
    unilog_writer() : lock_(unilock)
    {
        if (lock_ != nullptr)
            lock_qvnlock(lock_);
    }
    ~unilog_writer()
    {
        if (lock_ != nullptr)
            unlock_qvnlock(lock_);
    }
    unilog_writer(const unilog_writer &) = delete;
    unilog_writer &operator=(const unilog_writer &) = delete;
    bool open() const { return lock_ != nullptr && unilog != nullptr; }

  private:
    qvnlock *lock_;
};

// Call only while holding unilock: the engine and time_str are shared. Without a time the stamp is
// left out and the caller still writes its text.
void write_gmt_stamp()
{
    qv_time *now = get_current_time_qv_time_engine(time_engine, "GMT");
    if (now == nullptr)
        return;
    strftime_qv_time(now, "%c", time_str);
    fprintf(unilog, "[%s]", get_buff_d_string(time_str));
    release_time_qv_time_engine(time_engine, now);
}

// A secret header: its name and the length of its value, never the value.
void write_hidden_header(const char *name, size_t name_length, size_t value_length)
{
    // In a header block the name is not followed by a null character, so it is written by length.
    fwrite(name, 1, name_length, unilog);
    fprintf(unilog, ": <%zu bytes>", value_length);
}

bool secret_name(const char *name, size_t length)
{
    // The lengths are compared first, so that a mere prefix does not match and name need not end
    // in a null character.
    for (const char *secret : kSecretHeaders)
        if (strlen(secret) == length && strncasecmp(secret, name, length) == 0)
            return true;
    return false;
}

}   // namespace

int open_unilog(const char *path, const char *mode)
{
    if (unilog != nullptr)
        return 1;
    FILE *stream = open_owner_only(path, mode);
    if (stream == nullptr)
        return 0;
    unilock = init_qvnlock();
    time_engine = init_qv_time_engine();
    time_str = init_d_string(64);
    // Set before the check so that close_unilog also closes the stream when one of the three could
    // not be made.
    unilog = stream;
    if (unilock == nullptr || time_engine == nullptr || time_str == nullptr) {
        close_unilog();
        return 0;
    }
    return 1;
}

void close_unilog()
{
    // Kept locally because unilock is cleared while the lock is still held, and the lock can be
    // freed only after it is unlocked. It is null when open_unilog could not make it.
    qvnlock *lock = unilock;
    if (lock != nullptr)
        lock_qvnlock(lock);
    if (unilog != nullptr)
        fclose(unilog);
    unilog = nullptr;
    free_d_string(time_str);
    time_str = nullptr;
    free_qv_time_engine(time_engine);
    time_engine = nullptr;
    unilock = nullptr;
    if (lock != nullptr) {
        unlock_qvnlock(lock);
        free_qvnlock(lock);
    }
}

void write_unilog(const char *text)
{
    unilog_writer writer;
    if (!writer.open() || text == nullptr)
        return;
    fputs(text, unilog);
    fflush(unilog);
}

void write_format_unilog(const char *format, ...)
{
    unilog_writer writer;
    if (!writer.open())
        return;
    va_list args;
    va_start(args, format);
    vfprintf(unilog, format, args);
    va_end(args);
    fflush(unilog);
}

void write_with_gmttime_unilog(const char *text)
{
    unilog_writer writer;
    if (!writer.open())
        return;
    write_gmt_stamp();
    // A null text still leaves its stamp in the log, unlike write_unilog, which then writes
    // nothing.
    if (text != nullptr)
        fputs(text, unilog);
    fflush(unilog);
}

void write_format_with_gmttime_unilog(const char *format, ...)
{
    unilog_writer writer;
    if (!writer.open())
        return;
    write_gmt_stamp();
    va_list args;
    va_start(args, format);
    vfprintf(unilog, format, args);
    va_end(args);
    fflush(unilog);
}

int is_secret_header_unilog(const char *name)
{
    return name != nullptr && secret_name(name, strlen(name)) ? 1 : 0;
}

void write_header_unilog(const char *name, const char *value)
{
    unilog_writer writer;
    if (!writer.open() || name == nullptr)
        return;
    if (value == nullptr)
        value = "";
    // Takes no lock, so it can be called while the writer holds unilock.
    if (is_secret_header_unilog(name)) {
        write_hidden_header(name, strlen(name), strlen(value));
        fputc('\n', unilog);
    } else {
        fprintf(unilog, "%s: %s\n", name, value);
    }
    fflush(unilog);
}

void write_http_head_unilog(const char *head)
{
    unilog_writer writer;
    if (!writer.open() || head == nullptr)
        return;
    const char *line = head;
    while (*line != '\0') {
        const char *end = strchr(line, '\n');
        const char *next = end != nullptr ? end + 1 : line + strlen(line);
        const char *content_end = end != nullptr ? end : next;
        // The first test keeps an empty line from reading before its start.
        if (content_end > line && content_end[-1] == '\r')
            content_end--;
        // The search stops at the end of this line, so a colon in a later line is not taken for
        // this one.
        const char *colon = static_cast<const char *>(memchr(line, ':', static_cast<size_t>(content_end - line)));
        if (colon != nullptr && secret_name(line, static_cast<size_t>(colon - line))) {
            const char *value = colon + 1;
            while (value < content_end && (*value == ' ' || *value == '\t'))
                value++;
            write_hidden_header(line, static_cast<size_t>(colon - line), static_cast<size_t>(content_end - value));
            fwrite(content_end, 1, static_cast<size_t>(next - content_end), unilog);   // the line end as it was
        } else {
            fwrite(line, 1, static_cast<size_t>(next - line), unilog);
        }
        // next lies beyond line even when the line is empty, so the loop always advances.
        line = next;
    }
    fflush(unilog);
}

int open_errlog(const char *path)
{
    if (elog != nullptr)
        return 1;
    elog = path != nullptr ? fopen(path, "ab") : nullptr;
    if (elog == nullptr)
        return 0;
    // The lower libraries log through the hook, so they need not link this one.
    set_qv_errlog_hook(write_errlog);
    return 1;
}

void write_errlog(const char *text)
{
    if (elog == nullptr)
        return;
    // A null text gives an empty line.
    fprintf(elog, "%s\n", text != nullptr ? text : "");
    fflush(elog);
}

void write_format_errlog(const char *format, ...)
{
    if (elog == nullptr)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(elog, format, args);
    va_end(args);
    fflush(elog);
}

void close_errlog()
{
    if (elog != nullptr)
        fclose(elog);
    elog = nullptr;
    // Another hook set in the meantime is left in place.
    if (get_qv_errlog_hook() == write_errlog)
        set_qv_errlog_hook(nullptr);
}
