// crawler_log: the one log every part of the crawler reports to. The file kind writes a
// W3C extended-log style text file (a two-line header, then per entry a "#Fields:" line
// and a line with the UTC date, time and message); the null kind takes every call and
// writes nothing. Callers escape the URLs they put into messages: the log writes bytes as given.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct qvrwlock;
struct vio_handle;

// Kind tags.
constexpr int32_t T_FILE_CRAWLER_LOG = 2948567;
constexpr int32_t T_NULL_CRAWLER_LOG = 918123483;

// Levels: an entry is written when its level shares a bit with the mask.
constexpr int32_t CRAWLER_LOG_STATUS = 1;
constexpr int32_t CRAWLER_LOG_WARNING = 2;
constexpr int32_t CRAWLER_LOG_ERROR = 4;
constexpr int32_t CRAWLER_LOG_DEFAULT_MASK = 7;

// A length meaning "up to the terminating NUL".
constexpr int64_t CRAWLER_LOG_TEXT = -1;

struct crawler_log;

// The kind's operations, in slot order; the null kind has none.
struct crawler_log_slots {
    // Writes one entry: the fields line, the time stamp and the message; 1, or 0 on a write error.
    int (*write_entry)(crawler_log *log, const char *fields, const char *message, uint64_t length) = nullptr;
    int (*flush)(crawler_log *log) = nullptr;   // 0, or -1
    void (*close)(crawler_log *log) = nullptr;  // closes the file and frees the kind's record
};

// State of the file kind.
struct file_crawler_log {
    vio_handle *file;    // the log file
    d_string *name;      // its path
    int32_t append;      // 1: opened for appending
};

struct crawler_log {
    int32_t obj_type;          // kind tag
    void *object;              // the kind's record (file_crawler_log), null for the null kind
    int32_t mask;              // levels written
    qvrwlock *lock;            // makes each entry, both its lines, atomic
    crawler_log_slots slots;   // the kind's operations
};

// Life cycle. Both give null when memory ran out (reported).
// Opens path ("ab" with append, else "wb") and writes the two header lines; null when the
// file does not open.
crawler_log *init_file_crawler_log(const char *path, int32_t append);
crawler_log *init_null_crawler_log();
void free_crawler_log(crawler_log *log);   // flushes and closes; null passes

// Settings and writing. Everything is done under the log's write lock.
void set_mask_crawler_log(crawler_log *log, int32_t mask);
// Writes one entry with the message's length bytes (CRAWLER_LOG_TEXT: up to its NUL); a null
// fields writes "x-comment". Nothing for a null message, a kind that writes nothing or a
// masked level. 1 when an entry was written, else 0.
int log_text_crawler_log(crawler_log *log, int32_t level, const char *fields, const char *message, int64_t length);
// The same with a message formatted printf-style.
int log_format_crawler_log(crawler_log *log, int32_t level, const char *fields, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void flush_crawler_log(crawler_log *log);

// State dump (little-endian):
//   int32   kind tag
//   file kind only:
//     int32     version     1
//     record    file name   the binary string record (write_d_string)
//     int32     append flag
// 1 when every byte was written, else 0.
int write_crawler_log(crawler_log *log, FILE *stream);
