// flatsite_store: numbered record files, their per-file quota, and the store-exchange record.
#include "qvcrawler/flatsite_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/dir_walk.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/url_escape.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/viosink.h"
#include "qvthread/qvrwlock.h"

namespace {

const char kOpenError[] = "Error opening document store file: '%s'\n";
const char kRecordEnd[] = "\nFLATSITE_END\n";

// Pages that refresh to another are written but not counted toward the per-file limit.
const char *const kRefreshMarks[] = {"HTTP-EQUIV=\"refresh\"", "HTTP-EQUIV=\"Refresh\"", "http-equiv=\"Refresh\"",
                                     "http-equiv=\"refresh\""};

flatsite_store *state_of(url_hold *store) { return static_cast<flatsite_store *>(store->object); }

bool put(vio_handle *file, const void *bytes, uint64_t n) { return n == 0 || write_vio_handle(file, bytes, n) == n; }
bool put(vio_handle *file, const d_string *s) { return put(file, get_buff_d_string(s), last_c_d_string(s)); }

bool has_refresh(const char *content, int32_t length)
{
    for (const char *mark : kRefreshMarks)
        if (memmem(content, static_cast<size_t>(length), mark, strlen(mark)) != nullptr)
            return true;
    return false;
}

// Opens path only when no file of that name exists: -1 with errno otherwise.
vio_handle *open_new_file(const char *path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr) {
        close(fd);
        return nullptr;
    }
    vio_handle *handle = init_with_file_stdio_vio_handle(fp);
    if (handle == nullptr) {
        fclose(fp);
        return nullptr;
    }
    static_cast<stdio_vio_state *>(handle->object)->owns = 1;   // closed with the handle
    return handle;
}

// Closes the current file and opens the next number, past names that exist already.
void open_next_file(flatsite_store *fs)
{
    if (fs->file != nullptr) {
        close_vio_handle(fs->file);
        fs->file = nullptr;
    }
    for (int32_t skipped = 0; skipped <= FLATSITE_STORE_MAX_SKIPPED; skipped++) {
        fs->file_number++;
        sprintf_d_string(fs->scratch, "%s/flatsite-%u", get_buff_d_string(fs->directory),
                         static_cast<uint32_t>(fs->file_number));
        fs->file = open_new_file(get_buff_d_string(fs->scratch));
        if (fs->file != nullptr || errno != EEXIST)
            break;
    }
    reset_quota_counter(fs->quota);
    if (fs->file != nullptr)
        return;
    if (fs->log != nullptr)
        log_format_crawler_log(fs->log, CRAWLER_LOG_ERROR, "s-status s-comment", "500 Error opening document store file: '%s'\n",
                               get_buff_d_string(fs->scratch));
    else
        QV_RAISE(QV_ERR_ERROR, kOpenError, get_buff_d_string(fs->scratch));
}

// A file is open and has room, opening the next one when needed: false when none could be.
bool ensure_file(flatsite_store *fs)
{
    if (fs->file == nullptr || is_reached_quota_counter(fs->quota))
        open_next_file(fs);
    return fs->file != nullptr;
}

// The record's lines before the content, into the scratch string.
bool format_record_head(flatsite_store *fs, const char *url, const char *type_name, const char *title, int64_t date,
                        int32_t length)
{
    d_string *s = fs->scratch;
    clear_d_string(s);
    bool ok = append_sprintf_d_string(s, "FLATSITE_START\nDB_DOC_URL=") > 0;
    if (url != nullptr)
        ok = ok && escape_url_control_bytes(fs->escaped, url, strlen(url)) == 1 &&
             memcat_d_string(s, get_buff_d_string(fs->escaped), last_c_d_string(fs->escaped)) == 1;
    ok = ok && d_string_add_char(s, '\n') == 1;
    if (date > 0) {
        const time_t when = static_cast<time_t>(date);
        struct tm day {};
        gmtime_r(&when, &day);
        ok = ok && append_sprintf_d_string(s, "DB_DOC_DATE=%04u%02u%02u\n", static_cast<unsigned>(day.tm_year + 1900),
                                           static_cast<unsigned>(day.tm_mon + 1),
                                           static_cast<unsigned>(day.tm_mday)) > 0;
        ok = ok && append_sprintf_d_string(s, "QV_CRAWLER_DATE=%u\n", static_cast<unsigned>(time(nullptr))) > 0;
    }
    if (title != nullptr && title[0] != '\0')
        ok = ok && append_sprintf_d_string(s, "DB_DOC_TITLE=%s\n", title) > 0;
    if (type_name != nullptr && type_name[0] != '\0')
        ok = ok && append_sprintf_d_string(s, "DB_DOC_TYPE=%s\n", type_name) > 0;
    ok = ok && append_sprintf_d_string(s, "DB_DOC_LEN=%d\n", length) > 0;
    return ok;
}

int store_document_flatsite(url_hold *store, const char *url, const char *type_name, const char *title, int64_t date,
                            const char *content, int32_t length)
{
    flatsite_store *fs = state_of(store);
    // Nothing to keep: no file is started and nothing counted for it.
    if (content == nullptr || length <= 0)
        return 0;
    if (!ensure_file(fs))
        return 0;
    if (!has_refresh(content, length))
        count_quota_counter(fs->quota, length);
    bool ok;
    if (fs->bare_content)
        ok = put(fs->file, content, static_cast<uint64_t>(length));
    else
        ok = format_record_head(fs, url, type_name, title, date, length) && put(fs->file, fs->scratch) &&
             put(fs->file, content, static_cast<uint64_t>(length)) && put(fs->file, kRecordEnd, sizeof kRecordEnd - 1);
    // Flushed per record, so a full disk is told to the caller of the document it refused.
    return ok && flush_vio_handle(fs->file) == 0 ? 1 : 0;
}

int store_exchange_flatsite(url_hold *store, const request_http *request, const response_http *response)
{
    flatsite_store *fs = state_of(store);
    if (request == nullptr || response == nullptr || response->content == nullptr)
        return 0;
    d_string *value = init_d_string(32);
    if (value == nullptr)
        return 0;
    const int has_length = get_headers_http(response->headers, "Content-Length", value);
    // The stated length never reaches past the body actually held.
    const long long stated = has_length ? atoll(get_buff_d_string(value)) : 0;
    const uint64_t held = last_c_d_string(response->content);
    const uint64_t body_length = stated <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(stated), held);
    int result = 0;
    if (has_length && held > 0 && ensure_file(fs)) {
        bool ok = true;
        if (!fs->bare_content) {
            d_string *s = fs->scratch;
            clear_d_string(s);
            to_string_url_http(value, request->url);
            ok = escape_url_control_bytes(fs->escaped, get_buff_d_string(value), last_c_d_string(value)) == 1;
            ok = ok && append_sprintf_d_string(s, "QVVER: 1.0\nQVURL: %s\nQVDATE: %u\n\n",
                                               get_buff_d_string(fs->escaped), static_cast<unsigned>(time(nullptr))) > 0;
            print_headers_http(request->headers, s);
            ok = ok && d_string_add_char(s, '\n') == 1;
            print_headers_http(response->headers, s);
            ok = ok && append_sprintf_d_string(s, "\nQVLEN: %lld\n\n", stated) > 0;
            ok = ok && put(fs->file, s);
        }
        ok = ok && put(fs->file, get_buff_d_string(response->content), body_length) && put(fs->file, "\n\n", 2);
        ok = ok && flush_vio_handle(fs->file) == 0;
        result = ok ? 1 : 0;
    }
    free_d_string(value);
    return result;
}

int write_flatsite(url_hold *store, FILE *stream)
{
    flatsite_store *fs = state_of(store);
    return qv_write_int32_t(stream, 1) == 1 && write_quota_counter(fs->quota, stream) == 1 &&
                   qv_write_int32_t(stream, fs->file_number) == 1 && write_d_string(stream, fs->directory) == 1
               ? 1
               : 0;
}

void free_flatsite(url_hold *store)
{
    flatsite_store *fs = state_of(store);
    if (fs == nullptr)
        return;
    if (fs->file != nullptr)
        close_vio_handle(fs->file);
    free_quota_counter(fs->quota);
    free_d_string(fs->directory);
    free_d_string(fs->scratch);
    free_d_string(fs->escaped);
    qv_free(fs);
}

const url_hold_slots flatsite_slots = {
    .free = free_flatsite,
    .store_document = store_document_flatsite,
    .store_exchange = store_exchange_flatsite,
    .write = write_flatsite,
};

// The store's record when it is a flatsite store, else null after the kind-tag warning.
flatsite_store *checked_flatsite(url_hold *hold)
{
    if (QV_FAILED(hold != nullptr))
        return nullptr;
    if (QV_FAILED(hold->obj_type == T_FLATSITE_URL_HOLD_OBJ))
        return nullptr;
    return state_of(hold);
}

}  // namespace

url_hold *init_flatsite_url_hold(const char *directory, crawler_log *log)
{
    if (QV_FAILED(directory != nullptr))
        return nullptr;
    flatsite_store *fs = static_cast<flatsite_store *>(qv_alloc0(sizeof(flatsite_store)));
    if (fs == nullptr)
        return nullptr;
    fs->log = log;
    fs->quota = init_quota_counter();
    fs->directory = strdup_d_string(directory);
    fs->scratch = init_d_string(1024);
    fs->escaped = init_d_string(256);
    url_hold *store = nullptr;
    if (fs->quota != nullptr && fs->directory != nullptr && fs->scratch != nullptr && fs->escaped != nullptr)
        store = init_url_hold(T_FLATSITE_URL_HOLD_OBJ, fs, &flatsite_slots);
    if (store == nullptr) {
        url_hold shell{};
        shell.object = fs;
        free_flatsite(&shell);
    }
    return store;
}

void set_mb_quota_flatsite_url_hold(url_hold *hold, int32_t megabytes)
{
    flatsite_store *fs = checked_flatsite(hold);
    if (fs == nullptr)
        return;
    write_hold_qvrwlock lock(hold->lock);
    set_mb_limit_quota_counter(fs->quota, megabytes);
}

void set_files_quota_flatsite_url_hold(url_hold *hold, int32_t documents)
{
    flatsite_store *fs = checked_flatsite(hold);
    if (fs == nullptr)
        return;
    write_hold_qvrwlock lock(hold->lock);
    set_files_limit_quota_counter(fs->quota, documents);
    fs->bare_content = documents == 1 ? 1 : 0;
}

const char *get_directory_url_hold(url_hold *store)
{
    if (QV_FAILED(store != nullptr))
        return nullptr;
    if (store->obj_type != T_FLATSITE_URL_HOLD_OBJ)
        return nullptr;
    return get_buff_d_string(state_of(store)->directory);
}

namespace {

// The number of a file named "flatsite-<digits>" directly in the directory, else -1.
int64_t number_of_store_file(const char *path, size_t prefix_length)
{
    const char *digits = path + prefix_length;
    if (*digits == '\0')
        return -1;
    int64_t n = 0;
    for (const char *p = digits; *p != '\0'; p++) {
        if (*p < '0' || *p > '9' || n > INT32_MAX)
            return -1;
        n = n * 10 + (*p - '0');
    }
    return n <= INT32_MAX ? n : -1;
}

}  // namespace

int recount_files_url_hold(url_hold *store)
{
    if (QV_FAILED(store != nullptr))
        return 0;
    if (store->obj_type != T_FLATSITE_URL_HOLD_OBJ)
        return 1;
    write_hold_qvrwlock hold(store->lock);
    flatsite_store *fs = state_of(store);
    dir_walk *walk = init_dir_walk();
    d_string *path = init_d_string(256);
    d_string *prefix = init_sprintf_d_string("%s/flatsite-", get_buff_d_string(fs->directory));
    int result = 0;
    if (walk != nullptr && path != nullptr && prefix != nullptr && start_dir_walk(walk, get_buff_d_string(fs->directory))) {
        // The highest number, not the count: after a gap the count would name a file that exists.
        int64_t highest = 0;
        const size_t prefix_length = last_c_d_string(prefix);
        while (next_file_dir_walk(walk) && get_file_dir_walk(path, walk)) {
            if (strncmp(get_buff_d_string(path), get_buff_d_string(prefix), prefix_length) != 0)
                continue;
            highest = std::max(highest, number_of_store_file(get_buff_d_string(path), prefix_length));
        }
        fs->file_number = static_cast<int32_t>(highest);
        result = 1;
    }
    free_d_string(prefix);
    free_d_string(path);
    free_dir_walk(walk);
    return result;
}

int clear_flatsite_store(crawler *crawler)
{
    if (QV_FAILED(crawler != nullptr))
        return 0;
    url_hold *store = crawler->store;
    if (store == nullptr || store->obj_type != T_FLATSITE_URL_HOLD_OBJ)
        return 1;
    write_hold_qvrwlock hold(store->lock);
    const char *directory = get_buff_d_string(state_of(store)->directory);
    struct stat st {};
    if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The store directory for flatsite is not a valid directory. \n");
        return 0;
    }
    dir_walk *walk = init_dir_walk();
    d_string *path = init_d_string(256);
    int result = 0;
    if (walk != nullptr && path != nullptr && start_dir_walk(walk, directory)) {
        result = 1;
        while (next_file_dir_walk(walk) && get_file_dir_walk(path, walk))
            if (unlink(get_buff_d_string(path)) != 0)
                result = 0;
    }
    free_d_string(path);
    free_dir_walk(walk);
    return result;
}
