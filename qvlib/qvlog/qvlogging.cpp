// qvlogging: levelled log channels. A message is formatted into a scratch string borrowed
// from the channel's pool and handed to the level's write function under the channel's
// lock; the default writer expands the channel's pattern into the file.
#include "qvlog/qvlogging.h"

#include "qvmemd/mem.h"

namespace {

const char kDefaultPattern[] = "[%t][%l][%m]%s";
const char kTimeZone[] = "GMT";
const char kTimeFormat[] = "%c";

bool valid_level(int32_t level)
{
    return level >= 0 && level < QVLOGGING_LEVELS;
}

void close_file(qvlogging *channel)
{
    if (channel->file != nullptr)
        fclose(channel->file);
    channel->file = nullptr;
}

}   // namespace

const char *level_name_qvlogging(int32_t level)
{
    static const char *const names[QVLOGGING_LEVELS] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
    return valid_level(level) ? names[level] : "UNKNOWN";
}

qvlogging *init_qvlogging()
{
    auto *channel = static_cast<qvlogging *>(qv_alloc0(sizeof(qvlogging)));
    if (channel == nullptr)
        return nullptr;
    channel->time_engine = init_qv_time_engine();
    channel->pool = init_dt_engine();
    channel->msg_format = strdup_d_string(kDefaultPattern);
    channel->nlock = init_qvnlock();
    if (channel->time_engine == nullptr || channel->pool == nullptr || channel->msg_format == nullptr ||
        channel->nlock == nullptr) {
        free_qvlogging(channel);
        return nullptr;
    }
    channel->callbacks[QVLOGGING_FATAL] = qvlogging_write_func;
    channel->callback_data[QVLOGGING_FATAL] = channel;
    return channel;
}

void free_qvlogging(qvlogging *channel)
{
    if (channel == nullptr)
        return;
    if (channel->nlock != nullptr)
        lock_qvnlock(channel->nlock);
    close_file(channel);
    free_d_string(channel->msg_format);
    channel->msg_format = nullptr;
    free_qv_time_engine(channel->time_engine);
    channel->time_engine = nullptr;
    rm_dt_engine(channel->pool, 0);
    channel->pool = nullptr;
    if (channel->nlock != nullptr) {
        unlock_qvnlock(channel->nlock);
        free_qvnlock(channel->nlock);
    }
    qv_free(channel);
}

int open_qvlogging(qvlogging *channel, const char *path, int truncate)
{
    lock_qvnlock(channel->nlock);
    close_file(channel);
    channel->file = path != nullptr ? fopen(path, truncate != 0 ? "wb+" : "ab+") : nullptr;
    const int opened = channel->file != nullptr ? 1 : 0;
    unlock_qvnlock(channel->nlock);
    return opened;
}

void close_qvlogging(qvlogging *channel)
{
    lock_qvnlock(channel->nlock);
    close_file(channel);
    unlock_qvnlock(channel->nlock);
}

void set_msg_format_qvlogging(qvlogging *channel, const char *pattern)
{
    lock_qvnlock(channel->nlock);
    strcpy_d_string(channel->msg_format, pattern != nullptr ? pattern : "");
    unlock_qvnlock(channel->nlock);
}

int set_callback_qvlogging(qvlogging *channel, int32_t level, qvlogging_write_function function, void *user_data)
{
    if (!valid_level(level))
        return 0;
    lock_qvnlock(channel->nlock);
    channel->callbacks[level] = function;
    channel->callback_data[level] = function != nullptr ? user_data : nullptr;
    unlock_qvnlock(channel->nlock);
    return 1;
}

qvlogging_write_function get_callback_qvlogging(void **user_data, qvlogging *channel, int32_t level)
{
    qvlogging_write_function function = nullptr;
    void *data = nullptr;
    if (valid_level(level)) {
        lock_qvnlock(channel->nlock);
        function = channel->callbacks[level];
        data = channel->callback_data[level];
        unlock_qvnlock(channel->nlock);
    }
    if (user_data != nullptr)
        *user_data = data;
    return function;
}

void write_message_qvlogging(qvlogging *channel, int32_t level, const char *module, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vwrite_message_qvlogging(channel, level, module, format, args);
    va_end(args);
}

void vwrite_message_qvlogging(qvlogging *channel, int32_t level, const char *module, const char *format,
                              va_list args)
{
    // A level is an index into the two arrays: anything outside them has no write function.
    if (channel == nullptr || !valid_level(level))
        return;
    lock_qvnlock(channel->nlock);
    qvlogging_write_function function = channel->callbacks[level];
    if (function == nullptr) {
        unlock_qvnlock(channel->nlock);
        return;
    }
    d_string *time_text = get_ds_dt_engine(channel->pool);
    d_string *text = get_ds_dt_engine(channel->pool);
    qv_time *now = get_current_time_qv_time_engine(channel->time_engine, kTimeZone);
    if (time_text != nullptr && text != nullptr) {
        if (now != nullptr)
            strftime_qv_time(now, kTimeFormat, time_text);
        vsprintf_d_string(text, format, args);
        function(level, get_buff_d_string(time_text), module != nullptr ? module : "", get_buff_d_string(text),
                 channel->callback_data[level]);
    }
    if (now != nullptr)
        release_time_qv_time_engine(channel->time_engine, now);
    if (text != nullptr)
        release_ds_dt_engine(channel->pool, text);
    if (time_text != nullptr)
        release_ds_dt_engine(channel->pool, time_text);
    unlock_qvnlock(channel->nlock);
}

void qvlogging_write_func(int32_t level, const char *time_text, const char *module, const char *text,
                          void *user_data)
{
    auto *channel = static_cast<qvlogging *>(user_data);
    if (channel == nullptr || channel->file == nullptr)
        return;
    d_string *line = get_ds_dt_engine(channel->pool);
    if (line == nullptr)
        return;
    const char *pattern = get_buff_d_string(channel->msg_format);
    for (const char *p = pattern; *p != '\0'; p++) {
        if (*p != '%') {
            d_string_add_char(line, *p);
            continue;
        }
        const char c = p[1];
        if (c == '\0')
            break;   // a lone "%" at the end is dropped
        p++;
        switch (c) {
        case 't': fast_strcat_d_string(line, time_text != nullptr ? time_text : ""); break;
        case 'l': fast_strcat_d_string(line, level_name_qvlogging(level)); break;
        case 'm': fast_strcat_d_string(line, module != nullptr ? module : ""); break;
        case 's': fast_strcat_d_string(line, text != nullptr ? text : ""); break;
        case '%': d_string_add_char(line, '%'); break;
        default:
            d_string_add_char(line, '%');
            d_string_add_char(line, c);
            break;
        }
    }
    fwrite(get_buff_d_string(line), 1, line->length, channel->file);
    release_ds_dt_engine(channel->pool, line);
}
