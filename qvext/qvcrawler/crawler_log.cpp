// crawler_log: the file and null kinds of the crawl log.
#include "qvcrawler/crawler_log.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/viosink.h"
#include "qvthread/qvrwlock.h"

namespace {

const char kHeader[] = "#Version: 1.0\n#Software: Corvane Webcrawler\n";
const char kFieldsStart[] = "#Fields: date time ";
const char kNoFields[] = "x-comment";

bool put(vio_handle *file, const char *bytes, uint64_t n) { return n == 0 || write_vio_handle(file, bytes, n) == n; }

int write_entry_file_crawler_log(crawler_log *log, const char *fields, const char *message, uint64_t length)
{
    vio_handle *file = static_cast<file_crawler_log *>(log->object)->file;
    if (fields == nullptr || fields[0] == '\0')
        fields = kNoFields;
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    const size_t stamp_length = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &utc);
    const bool ok = put(file, kFieldsStart, sizeof kFieldsStart - 1) && put(file, fields, strlen(fields)) &&
                    put(file, "\n", 1) && put(file, stamp, stamp_length) && put(file, message, length) &&
                    put(file, "\n", 1);
    return ok ? 1 : 0;
}

int flush_file_crawler_log(crawler_log *log)
{
    return flush_vio_handle(static_cast<file_crawler_log *>(log->object)->file);
}

void close_file_crawler_log(crawler_log *log)
{
    file_crawler_log *state = static_cast<file_crawler_log *>(log->object);
    close_vio_handle(state->file);
    free_d_string(state->name);
    qv_free(state);
    log->object = nullptr;
}

const crawler_log_slots file_crawler_log_slots = {
    .write_entry = write_entry_file_crawler_log,
    .flush = flush_file_crawler_log,
    .close = close_file_crawler_log,
};

crawler_log *init_crawler_log(int32_t obj_type)
{
    crawler_log *log = static_cast<crawler_log *>(qv_alloc0(sizeof(crawler_log)));
    if (log == nullptr)
        return nullptr;
    log->lock = init_qvrwlock();
    if (log->lock == nullptr) {
        qv_free(log);
        return nullptr;
    }
    log->obj_type = obj_type;
    log->mask = CRAWLER_LOG_DEFAULT_MASK;
    return log;
}

}  // namespace

crawler_log *init_file_crawler_log(const char *path, int32_t append)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    vio_handle *file = init_stdio_vio_handle(path, append ? "ab" : "wb");
    if (file == nullptr)
        return nullptr;
    file_crawler_log *state = static_cast<file_crawler_log *>(qv_alloc0(sizeof(file_crawler_log)));
    d_string *name = strdup_d_string(path);
    crawler_log *log = state != nullptr && name != nullptr ? init_crawler_log(T_FILE_CRAWLER_LOG) : nullptr;
    if (log == nullptr) {
        free_d_string(name);
        qv_free(state);
        close_vio_handle(file);
        return nullptr;
    }
    state->file = file;
    state->name = name;
    state->append = append ? 1 : 0;
    log->object = state;
    log->slots = file_crawler_log_slots;
    put(file, kHeader, sizeof kHeader - 1);
    return log;
}

crawler_log *init_null_crawler_log() { return init_crawler_log(T_NULL_CRAWLER_LOG); }

void free_crawler_log(crawler_log *log)
{
    if (log == nullptr)
        return;
    if (log->slots.flush != nullptr)
        log->slots.flush(log);
    if (log->slots.close != nullptr)
        log->slots.close(log);
    free_qvrwlock(log->lock);
    qv_free(log);
}

void set_mask_crawler_log(crawler_log *log, int32_t mask)
{
    if (QV_FAILED(log != nullptr))
        return;
    write_hold_qvrwlock hold(log->lock);
    log->mask = mask;
}

int log_text_crawler_log(crawler_log *log, int32_t level, const char *fields, const char *message, int64_t length)
{
    if (QV_FAILED(log != nullptr))
        return 0;
    if (message == nullptr || log->slots.write_entry == nullptr)
        return 0;
    const uint64_t n = length < 0 ? strlen(message) : static_cast<uint64_t>(length);
    write_hold_qvrwlock hold(log->lock);
    if ((log->mask & level) == 0)
        return 0;
    return log->slots.write_entry(log, fields, message, n);
}

int log_format_crawler_log(crawler_log *log, int32_t level, const char *fields, const char *format, ...)
{
    if (QV_FAILED(log != nullptr))
        return 0;
    if (format == nullptr || log->slots.write_entry == nullptr)
        return 0;
    {
        // The mask is read first so a masked entry costs no formatting.
        read_hold_qvrwlock hold(log->lock);
        if ((log->mask & level) == 0)
            return 0;
    }
    d_string *message = init_d_string(256);
    if (message == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    vsprintf_d_string(message, format, args);
    va_end(args);
    const int written = log_text_crawler_log(log, level, fields, get_buff_d_string(message),
                                             static_cast<int64_t>(last_c_d_string(message)));
    free_d_string(message);
    return written;
}

void flush_crawler_log(crawler_log *log)
{
    if (QV_FAILED(log != nullptr))
        return;
    if (log->slots.flush == nullptr)
        return;
    write_hold_qvrwlock hold(log->lock);
    log->slots.flush(log);
}

int write_crawler_log(crawler_log *log, FILE *stream)
{
    if (QV_FAILED(log != nullptr && stream != nullptr))
        return 0;
    write_hold_qvrwlock hold(log->lock);
    if (qv_write_int32_t(stream, log->obj_type) != 1)
        return 0;
    if (log->obj_type != T_FILE_CRAWLER_LOG)
        return 1;
    const file_crawler_log *state = static_cast<const file_crawler_log *>(log->object);
    return qv_write_int32_t(stream, 1) == 1 && write_d_string(stream, state->name) == 1 &&
                   qv_write_int32_t(stream, state->append) == 1
               ? 1
               : 0;
}
