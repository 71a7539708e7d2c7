// qvlogging: a levelled log channel. Each of the six levels (TRACE to FATAL) has its own
// write function or none; the default writer fills a pattern ("[%t][%l][%m]%s") with the
// GMT time, the level name, the module and the message and writes it to the channel's file
// without a flush. Every operation runs under the channel's lock, the write function
// included, so a write function must not call back into its channel.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvthread/qvlock.h"
#include "qvzp/qv_time.h"
#include "zade/dt_engine.h"

// Levels: the index of a level's write function.
constexpr int32_t QVLOGGING_TRACE = 0;
constexpr int32_t QVLOGGING_DEBUG = 1;
constexpr int32_t QVLOGGING_INFO = 2;
constexpr int32_t QVLOGGING_WARN = 3;
constexpr int32_t QVLOGGING_ERROR = 4;
constexpr int32_t QVLOGGING_FATAL = 5;
constexpr int32_t QVLOGGING_LEVELS = 6;

// A level's write function: (level, time text, module, message text, user data).
using qvlogging_write_function = void (*)(int32_t level, const char *time_text, const char *module,
                                          const char *text, void *user_data);

struct qvlogging {
    qv_time_engine *time_engine;                          // owned
    dt_engine *pool;                                      // lends scratch strings; owned
    d_string *msg_format;                                 // the default writer's pattern
    FILE *file;                                           // the open file, or null
    qvnlock *nlock;                                       // guards the channel
    qvlogging_write_function callbacks[QVLOGGING_LEVELS]; // per level, or null
    void *callback_data[QVLOGGING_LEVELS];                // per level, the write function's user data
};

// Life cycle. init_ gives a channel with the pattern "[%t][%l][%m]%s" and the default
// writer on FATAL only (user data: the channel); null when memory ran out.
qvlogging *init_qvlogging();
// Closes the file and frees everything; null passes. No other thread may use the channel.
void free_qvlogging(qvlogging *channel);

// Files, under the lock. open_ closes an open file first, then opens path "wb+" when
// truncate is non-zero and "ab+" otherwise: 1 when opened, 0 otherwise.
int open_qvlogging(qvlogging *channel, const char *path, int truncate);
void close_qvlogging(qvlogging *channel);

// Settings, under the lock.
void set_msg_format_qvlogging(qvlogging *channel, const char *pattern);
// Installs (or with null removes) a level's write function: 1, or 0 for a level outside 0 to 5.
int set_callback_qvlogging(qvlogging *channel, int32_t level, qvlogging_write_function function, void *user_data);
// The level's write function (null when none or the level is outside 0 to 5); its user data
// goes to *user_data when user_data is not null.
qvlogging_write_function get_callback_qvlogging(void **user_data, qvlogging *channel, int32_t level);

// Formats the message and hands it with the time ("%c", GMT) and the module to the level's
// write function; nothing for a null channel, a level without write function or one outside
// 0 to 5.
void write_message_qvlogging(qvlogging *channel, int32_t level, const char *module, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void vwrite_message_qvlogging(qvlogging *channel, int32_t level, const char *module, const char *format,
                              va_list args);

// The default writer; user_data is the channel. Pattern: %t time, %l level name
// ("UNKNOWN" outside 0 to 5), %m module, %s text, %% one "%", "%" before another
// character copied with it, a final lone "%" dropped. Nothing without an open file.
void qvlogging_write_func(int32_t level, const char *time_text, const char *module, const char *text,
                          void *user_data);
// The level's name, "UNKNOWN" outside 0 to 5.
const char *level_name_qvlogging(int32_t level);
