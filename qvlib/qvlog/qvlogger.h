// qvlogger: a log written into numbered volumes ("%s-vol-%d%s", 1 the newest) that rotate
// after a number of entries, a size or an age, keeping at most max_files of them. A message
// is built in pieces between start_message_ and finish_message_ under the logger's lock, so
// entries of different threads never mix. The library's logs: see also qvlogging.h (levelled
// channels) and unilog.h (the process-wide log file and the error log).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvthread/qvlock.h"

constexpr uint32_t QVLOGGER_STAMP_ROOM = 32;        // first room for the formatted time stamp
constexpr uint64_t QVLOGGER_MESSAGE_ROOM = 1024;    // first room of the message being built

// Called with the retired volume's name instead of moving any volume.
using qvlogger_rotation_callback = void (*)(const char *file_name, uint64_t user_data);
// Seconds since the epoch; null in a logger means the system clock.
using qvlogger_clock = int64_t (*)();

struct qvlogger {
    qvnlock *lock;                          // serialises every operation but close_qvlogger
    d_string *prefix;                       // volume names: prefix, "-vol-N", suffix
    d_string *suffix;
    d_string *time_format;                  // "%Y-%m-%d %H:%M:%S "; stamps only while not empty
    uint32_t max_files;                     // 0: one file, prefix followed by suffix
    uint32_t max_entries;                   // 0: no limit
    uint32_t max_size;                      // bytes; 0: no limit
    int64_t max_time;                       // seconds; 0 or less: no limit
    qvlogger_rotation_callback rotation_callback;   // or null
    uint64_t user_data;                     // handed to the callback
    uint32_t stamp_size;                    // room for the stamp, doubled while it does not fit
    d_string *stamp;                        // the formatted time stamp
    d_string *volume_name;                  // the current volume's file name
    d_string *message;                      // the message being built
    d_string *thread_text;                  // "%d " of getThreadId
    d_string *scratch_name;                 // a second file name while renaming
    FILE *file;                             // the open volume, or null
    uint32_t keep_buffered;                 // set: the next entry is not flushed
    uint32_t entries;                       // entries in the current volume
    uint32_t bytes;                         // bytes in the current volume, counted while max_size != 0
    uint32_t resume;                        // 1: keep an earlier run's volumes; 0: remove them at start
    uint32_t level;                         // acceptance level; 0 logs nothing through the log_ calls
    uint32_t flags;                         // category mask of the log_ calls
    uint32_t started;                       // set by the first start_qvlogger
    int64_t volume_deadline;                // opening time of the volume plus max_time
    int64_t now;                            // time of the entry being written
    qvlogger_clock clock;                   // null: the system clock
};

// Life cycle. open_ gives a new logger (null prefix or suffix: ""), volume_name prefix
// followed by suffix, resume 1 and every limit 0; null when memory ran out. Nothing is
// opened until the first entry.
qvlogger *open_qvlogger(const char *prefix, const char *suffix);
// Retires the open volume as a rotation does, then frees everything; takes no lock, so no
// other thread may use the logger meanwhile. Null passes.
void close_qvlogger(qvlogger *logger);

// Settings, each under the lock.
void set_max_number_of_entries_qvlogger(qvlogger *logger, uint32_t max_entries);
void set_max_number_of_files_qvlogger(qvlogger *logger, uint32_t max_files);
void set_max_size_qvlogger(qvlogger *logger, uint32_t max_size);
void set_max_time_qvlogger(qvlogger *logger, uint32_t seconds);
void set_resume_qvlogger(qvlogger *logger, uint32_t resume);
void set_level_qvlogger(qvlogger *logger, uint32_t level);
void set_flags_qvlogger(qvlogger *logger, uint32_t flags);
void set_rotation_callback_qvlogger(qvlogger *logger, qvlogger_rotation_callback callback, uint64_t user_data);
void set_filename_prefix_qvlogger(qvlogger *logger, const char *prefix);
void set_filename_suffix_qvlogger(qvlogger *logger, const char *suffix);
// The clock of the entries' times and of the age limit (null: the system clock); for tests
// and replays.
void set_clock_qvlogger(qvlogger *logger, qvlogger_clock clock);

// The first call prepares the volumes: resume 0 removes prefix+suffix and volumes 1 to
// max_files; resume 1 hands the current name to the callback, or without one shifts the
// volumes up by one. Later calls do nothing.
void start_qvlogger(qvlogger *logger);

// Messages. start_ takes the lock (not re-entrant); the same thread must end the message
// with finish_, which writes it as one entry ("%s%s\t%s": stamp, "0 ", message, no line
// end added), rotates when a limit was passed and releases the lock. A volume that cannot
// be opened sends the entry to standard error and is tried again by the next entry.
void start_message_qvlogger(qvlogger *logger);
void add_to_message_qvlogger(qvlogger *logger, const char *text);
void printf_add_to_message_qvlogger(qvlogger *logger, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void vprintf_add_to_message_qvlogger(qvlogger *logger, const char *format, va_list args);
void finish_message_qvlogger(qvlogger *logger);
// One whole entry, no acceptance test.
void write_message_qvlogger(qvlogger *logger, const char *text);
void printf_message_qvlogger(qvlogger *logger, const char *format, ...) __attribute__((format(printf, 2, 3)));
void vprintf_message_qvlogger(qvlogger *logger, const char *format, va_list args);
// vprintf_message_qvlogger when logger is not null.
void log_error_qvlogger(qvlogger *logger, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Acceptance: 1 when logger is not null, its level is not 0 and at least level, and flags
// shares a bit with its non-zero mask; otherwise 0.
int can_log_qvlogger(const qvlogger *logger, uint32_t level, uint32_t flags);
// One entry when can_log_qvlogger (logger, 1, flags) holds; keep_buffered skips its flush.
void va_log_message_qvlogger(qvlogger *logger, uint32_t keep_buffered, uint32_t flags, const char *format,
                             va_list args);
void log_message_flag_qvlogger(qvlogger *logger, uint32_t flags, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// An entry without category: written whenever logger is not null and its level is not 0,
// whatever the mask.
void log_message_qvlogger(qvlogger *logger, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Under the lock, retires the open volume now (to the callback, or shifting the volumes)
// and resets the counters. Nothing is moved or handed over while no volume is open.
void rotate_qvlogger(qvlogger *logger);

// The thread number written into entries: always 0.
int getThreadId();
int threadID(int64_t value);   // 0 whatever the value
