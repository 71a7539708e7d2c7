// qvlogger: numbered log volumes rotated by entries, size or age. Every entry is written
// and flushed under the logger's lock; the volume is opened lazily by the first entry after
// a rotation, so a volume that cannot be opened costs only that entry's trip to stderr.
#include "qvlog/qvlogger.h"

#include <cstdio>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/qv_diag.h"

namespace {

const char kTimeFormat[] = "%Y-%m-%d %H:%M:%S ";
const char kVolumeFormat[] = "%s-vol-%d%s";
constexpr uint32_t kLongestStamp = 1 << 16;   // a format that never fits stops growing here

int64_t system_clock()
{
    return static_cast<int64_t>(time(nullptr));
}

void lock_logger(qvlogger *logger)
{
    lock_qvnlock(logger->lock);
}

void unlock_logger(qvlogger *logger)
{
    unlock_qvnlock(logger->lock);
}

// Prefix followed by suffix: the one file of an unnumbered logger.
void form_single_name(const qvlogger *logger, d_string *out)
{
    clear_d_string(out);
    fast_strcat_d_string(out, get_buff_d_string(logger->prefix));
    fast_strcat_d_string(out, get_buff_d_string(logger->suffix));
}

// Volume number of a numbered logger, or the single file.
void form_volume_name(const qvlogger *logger, d_string *out, uint32_t number)
{
    if (logger->max_files > 0)
        sprintf_d_string(out, kVolumeFormat, get_buff_d_string(logger->prefix), static_cast<int>(number),
                         get_buff_d_string(logger->suffix));
    else
        form_single_name(logger, out);
}

// Removes the oldest volume and moves every other one a number up; volume 1 is then free.
// Missing volumes are simply skipped.
void shift_volumes(qvlogger *logger)
{
    const uint32_t n = logger->max_files;
    form_volume_name(logger, logger->scratch_name, n);
    remove(get_buff_d_string(logger->scratch_name));
    for (uint32_t k = n; k >= 2; k--) {
        form_volume_name(logger, logger->volume_name, k - 1);
        form_volume_name(logger, logger->scratch_name, k);
        rename(get_buff_d_string(logger->volume_name), get_buff_d_string(logger->scratch_name));
    }
}

// Closes the open volume and hands it to the callback or moves the volumes. Without an open
// volume there is nothing to retire: moving would only push the oldest volume out.
void retire_volume(qvlogger *logger)
{
    if (logger->file != nullptr) {
        fclose(logger->file);
        logger->file = nullptr;
        if (logger->rotation_callback != nullptr)
            logger->rotation_callback(get_buff_d_string(logger->volume_name), logger->user_data);
        else if (logger->max_files > 0)
            shift_volumes(logger);
    }
    clear_d_string(logger->volume_name);
    logger->entries = 0;
    logger->bytes = 0;
    logger->volume_deadline = 0;
}

// The local time of now with the logger's format; empty when the format is.
void format_stamp(qvlogger *logger)
{
    clear_d_string(logger->stamp);
    if (logger->time_format->length == 0)
        return;
    const auto seconds = static_cast<time_t>(logger->now);
    struct tm local {};
    if (localtime_r(&seconds, &local) == nullptr)
        return;
    const char *format = get_buff_d_string(logger->time_format);
    while (logger->stamp_size <= kLongestStamp) {
        if (d_string_adjust_size(logger->stamp, logger->stamp_size) == 0)
            return;
        const size_t n = strftime(get_buff_d_string(logger->stamp), logger->stamp_size, format, &local);
        if (n > 0) {
            set_last_char_pos_d_string(logger->stamp, n);
            return;
        }
        logger->stamp_size *= 2;
    }
    clear_d_string(logger->stamp);
}

bool limit_passed(const qvlogger *logger)
{
    return (logger->max_entries > 0 && logger->entries > logger->max_entries) ||
           (logger->max_size > 0 && logger->bytes > logger->max_size) ||
           (logger->max_time > 0 && logger->now > logger->volume_deadline);
}

}   // namespace

int threadID(int64_t)
{
    return 0;
}

int getThreadId()
{
    return threadID(0);
}

qvlogger *open_qvlogger(const char *prefix, const char *suffix)
{
    auto *logger = static_cast<qvlogger *>(qv_alloc0(sizeof(qvlogger)));
    if (logger == nullptr)
        return nullptr;
    logger->lock = init_qvnlock();
    logger->prefix = strdup_d_string(prefix != nullptr ? prefix : "");
    logger->suffix = strdup_d_string(suffix != nullptr ? suffix : "");
    logger->time_format = strdup_d_string(kTimeFormat);
    logger->stamp = init_d_string(QVLOGGER_STAMP_ROOM);
    logger->volume_name = init_d_string(64);
    logger->message = init_d_string(QVLOGGER_MESSAGE_ROOM);
    logger->thread_text = init_d_string(16);
    logger->scratch_name = init_d_string(64);
    if (logger->lock == nullptr || logger->prefix == nullptr || logger->suffix == nullptr ||
        logger->time_format == nullptr || logger->stamp == nullptr || logger->volume_name == nullptr ||
        logger->message == nullptr || logger->thread_text == nullptr || logger->scratch_name == nullptr) {
        close_qvlogger(logger);
        return nullptr;
    }
    form_single_name(logger, logger->volume_name);
    logger->stamp_size = QVLOGGER_STAMP_ROOM;
    logger->resume = 1;
    return logger;
}

void close_qvlogger(qvlogger *logger)
{
    if (logger == nullptr)
        return;
    if (logger->volume_name != nullptr && logger->scratch_name != nullptr)
        retire_volume(logger);
    free_d_string(logger->prefix);
    free_d_string(logger->suffix);
    free_d_string(logger->time_format);
    free_d_string(logger->stamp);
    free_d_string(logger->volume_name);
    free_d_string(logger->message);
    free_d_string(logger->thread_text);
    free_d_string(logger->scratch_name);
    if (logger->lock != nullptr)
        free_qvnlock(logger->lock);
    qv_free(logger);
}

void set_max_number_of_entries_qvlogger(qvlogger *logger, uint32_t max_entries)
{
    lock_logger(logger);
    logger->max_entries = max_entries;
    unlock_logger(logger);
}

void set_max_number_of_files_qvlogger(qvlogger *logger, uint32_t max_files)
{
    lock_logger(logger);
    logger->max_files = max_files;
    unlock_logger(logger);
}

void set_max_size_qvlogger(qvlogger *logger, uint32_t max_size)
{
    lock_logger(logger);
    logger->max_size = max_size;
    unlock_logger(logger);
}

void set_max_time_qvlogger(qvlogger *logger, uint32_t seconds)
{
    lock_logger(logger);
    logger->max_time = seconds;
    unlock_logger(logger);
}

void set_resume_qvlogger(qvlogger *logger, uint32_t resume)
{
    lock_logger(logger);
    logger->resume = resume;
    unlock_logger(logger);
}

void set_level_qvlogger(qvlogger *logger, uint32_t level)
{
    lock_logger(logger);
    logger->level = level;
    unlock_logger(logger);
}

void set_flags_qvlogger(qvlogger *logger, uint32_t flags)
{
    lock_logger(logger);
    logger->flags = flags;
    unlock_logger(logger);
}

void set_rotation_callback_qvlogger(qvlogger *logger, qvlogger_rotation_callback callback, uint64_t user_data)
{
    lock_logger(logger);
    logger->rotation_callback = callback;
    logger->user_data = user_data;
    unlock_logger(logger);
}

void set_filename_prefix_qvlogger(qvlogger *logger, const char *prefix)
{
    lock_logger(logger);
    strcpy_d_string(logger->prefix, prefix != nullptr ? prefix : "");
    unlock_logger(logger);
}

void set_filename_suffix_qvlogger(qvlogger *logger, const char *suffix)
{
    lock_logger(logger);
    strcpy_d_string(logger->suffix, suffix != nullptr ? suffix : "");
    unlock_logger(logger);
}

void set_clock_qvlogger(qvlogger *logger, qvlogger_clock clock)
{
    lock_logger(logger);
    logger->clock = clock;
    unlock_logger(logger);
}

void start_qvlogger(qvlogger *logger)
{
    lock_logger(logger);
    if (logger->started != 0) {
        unlock_logger(logger);
        return;
    }
    logger->started = 1;
    // A volume opened by entries before the start is closed, so that nothing below removes
    // or moves a file that is still being written.
    if (logger->file != nullptr) {
        fclose(logger->file);
        logger->file = nullptr;
    }
    if (logger->resume == 0) {
        form_single_name(logger, logger->scratch_name);
        remove(get_buff_d_string(logger->scratch_name));
        for (uint32_t k = 1; k <= logger->max_files && k != 0; k++) {
            form_volume_name(logger, logger->scratch_name, k);
            remove(get_buff_d_string(logger->scratch_name));
        }
    } else if (logger->rotation_callback != nullptr) {
        logger->rotation_callback(get_buff_d_string(logger->volume_name), logger->user_data);
    } else if (logger->max_files > 0) {
        shift_volumes(logger);
    }
    form_volume_name(logger, logger->volume_name, 1);
    unlock_logger(logger);
}

void start_message_qvlogger(qvlogger *logger)
{
    lock_logger(logger);
}

void add_to_message_qvlogger(qvlogger *logger, const char *text)
{
    if (text != nullptr)
        fast_strcat_d_string(logger->message, text);
}

void printf_add_to_message_qvlogger(qvlogger *logger, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf_add_to_message_qvlogger(logger, format, args);
    va_end(args);
}

void vprintf_add_to_message_qvlogger(qvlogger *logger, const char *format, va_list args)
{
    append_vsprintf_d_string(logger->message, format, args);
}

void finish_message_qvlogger(qvlogger *logger)
{
    logger->now = logger->clock != nullptr ? logger->clock() : system_clock();
    if (logger->file == nullptr) {
        form_volume_name(logger, logger->volume_name, 1);
        logger->file = fopen(get_buff_d_string(logger->volume_name), "a");
        if (logger->file != nullptr)
            logger->volume_deadline = logger->now + logger->max_time;
    }
    format_stamp(logger);
    sprintf_d_string(logger->thread_text, "%d ", getThreadId());

    // Without a volume the entry still goes somewhere; the next entry tries the volume again.
    FILE *out = logger->file != nullptr ? logger->file : qv_diag_stream(QV_DIAG_PROGRESS);
    fprintf(out, "%s%s\t%s", get_buff_d_string(logger->stamp), get_buff_d_string(logger->thread_text),
            get_buff_d_string(logger->message));
    if (logger->file != nullptr) {
        logger->entries++;
        if (logger->max_size != 0) {
            const uint64_t bytes = static_cast<uint64_t>(logger->bytes) + logger->stamp->length +
                                   logger->thread_text->length + logger->message->length + 1;
            logger->bytes = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
        }
    }
    clear_d_string(logger->message);
    if (logger->keep_buffered != 0)
        logger->keep_buffered = 0;
    else
        fflush(out);
    if (logger->file != nullptr && limit_passed(logger))
        retire_volume(logger);
    unlock_logger(logger);
}

void write_message_qvlogger(qvlogger *logger, const char *text)
{
    start_message_qvlogger(logger);
    add_to_message_qvlogger(logger, text);
    finish_message_qvlogger(logger);
}

void printf_message_qvlogger(qvlogger *logger, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf_message_qvlogger(logger, format, args);
    va_end(args);
}

void vprintf_message_qvlogger(qvlogger *logger, const char *format, va_list args)
{
    start_message_qvlogger(logger);
    vprintf_add_to_message_qvlogger(logger, format, args);
    finish_message_qvlogger(logger);
}

void log_error_qvlogger(qvlogger *logger, const char *format, ...)
{
    if (logger == nullptr)
        return;
    va_list args;
    va_start(args, format);
    vprintf_message_qvlogger(logger, format, args);
    va_end(args);
}

int can_log_qvlogger(const qvlogger *logger, uint32_t level, uint32_t flags)
{
    return logger != nullptr && logger->level != 0 && logger->level >= level && logger->flags != 0 && flags != 0 &&
                   (logger->flags & flags) != 0
               ? 1
               : 0;
}

void va_log_message_qvlogger(qvlogger *logger, uint32_t keep_buffered, uint32_t flags, const char *format,
                             va_list args)
{
    if (can_log_qvlogger(logger, 1, flags) == 0)
        return;
    start_message_qvlogger(logger);
    logger->keep_buffered = keep_buffered;
    vprintf_add_to_message_qvlogger(logger, format, args);
    finish_message_qvlogger(logger);
}

void log_message_flag_qvlogger(qvlogger *logger, uint32_t flags, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_log_message_qvlogger(logger, 0, flags, format, args);
    va_end(args);
}

void log_message_qvlogger(qvlogger *logger, const char *format, ...)
{
    // No category to test against the mask: the level alone says whether the logger logs.
    if (logger == nullptr || logger->level == 0)
        return;
    va_list args;
    va_start(args, format);
    start_message_qvlogger(logger);
    vprintf_add_to_message_qvlogger(logger, format, args);
    finish_message_qvlogger(logger);
    va_end(args);
}

void rotate_qvlogger(qvlogger *logger)
{
    lock_logger(logger);
    retire_volume(logger);
    unlock_logger(logger);
}
