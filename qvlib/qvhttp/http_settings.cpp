// The HTTP manager's settings: defaults, access, binary form and text form.
#include "qvhttp/http_settings.h"

#include <cinttypes>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kTruncated[] = "Truncated HTTP settings";
const char kBanner[] = "************ HTTP_SETTINGS ************\n";

}  // namespace

http_settings *init_http_settings()
{
    http_settings *settings = static_cast<http_settings *>(qv_alloc0(sizeof(http_settings)));
    if (settings == nullptr)
        return nullptr;
    settings->user_agent = init_d_string(HTTP_SETTINGS_USER_AGENT_CAPACITY);
    if (settings->user_agent == nullptr) {
        qv_free(settings);
        return nullptr;
    }
    settings->timeout = HTTP_SETTINGS_DEFAULT_TIMEOUT;
    settings->max_content_length = HTTP_SETTINGS_DEFAULT_MAX_CONTENT;
    return settings;
}

void free_http_settings(http_settings *settings)
{
    if (settings == nullptr)
        return;
    free_d_string(settings->user_agent);
    qv_free(settings);
}

uint64_t get_num_retries_http_settings(const http_settings *settings) { return settings->num_retries; }
void set_num_retries_http_settings(http_settings *settings, uint64_t n) { settings->num_retries = n; }
uint64_t get_timeout_http_settings(const http_settings *settings) { return settings->timeout; }
void set_timeout_http_settings(http_settings *settings, uint64_t seconds) { settings->timeout = seconds; }
uint64_t get_retry_delay_http_settings(const http_settings *settings) { return settings->retry_delay; }
void set_retry_delay_http_settings(http_settings *settings, uint64_t seconds) { settings->retry_delay = seconds; }
uint64_t get_max_content_length_http_settings(const http_settings *settings) { return settings->max_content_length; }
void set_max_content_length_http_settings(http_settings *settings, uint64_t bytes)
{
    settings->max_content_length = bytes;
}

const char *get_user_agent_http_settings(const http_settings *settings)
{
    return last_c_d_string(settings->user_agent) == 0 ? nullptr : get_buff_d_string(settings->user_agent);
}

int set_user_agent_http_settings(http_settings *settings, const char *agent)
{
    return strcpy_d_string(settings->user_agent, agent == nullptr ? "" : agent);
}

void set_disallow_redirect_http_settings(http_settings *settings, int32_t flag) { settings->disallow_redirect = flag; }
int is_redirect_allowed_http_settings(const http_settings *settings) { return settings->disallow_redirect == 0 ? 1 : 0; }

// Layout (little-endian):
//   int64   number of retries
//   int64   time-out in seconds
//   int64   retry delay in seconds
//   int64   maximum content length
//   d_string record  user agent (write_d_string)
//   int32   disallow redirect
int write_http_settings(const http_settings *settings, FILE *file)
{
    const bool ok = qv_write_int64_t(file, static_cast<int64_t>(settings->num_retries)) &&
                    qv_write_int64_t(file, static_cast<int64_t>(settings->timeout)) &&
                    qv_write_int64_t(file, static_cast<int64_t>(settings->retry_delay)) &&
                    qv_write_int64_t(file, static_cast<int64_t>(settings->max_content_length)) &&
                    write_d_string(file, settings->user_agent) &&
                    qv_write_int32_t(file, settings->disallow_redirect);
    return ok && fflush(file) == 0 && ferror(file) == 0 ? 1 : 0;
}

http_settings *read_http_settings(FILE *file)
{
    int64_t numbers[4] = {};
    for (int64_t &n : numbers)
        if (!qv_try_read_int64_t(file, &n)) {
            QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
            return nullptr;
        }
    d_string *agent = read_d_string(file);   // raises its own corruption message
    if (agent == nullptr)
        return nullptr;
    int32_t disallow = 0;
    if (!qv_try_read_int32_t(file, &disallow)) {
        free_d_string(agent);
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    http_settings *settings = init_http_settings();
    if (settings == nullptr) {
        free_d_string(agent);
        return nullptr;
    }
    settings->num_retries = static_cast<uint64_t>(numbers[0]);
    settings->timeout = static_cast<uint64_t>(numbers[1]);
    settings->retry_delay = static_cast<uint64_t>(numbers[2]);
    settings->max_content_length = static_cast<uint64_t>(numbers[3]);
    // The record may carry bytes past its length, or a NUL inside it: keep only the
    // text, so getters and prints see one value.
    const int copied = strncpy_d_string(settings->user_agent, get_buff_d_string(agent),
                                         strnlen(get_buff_d_string(agent), last_c_d_string(agent)));
    free_d_string(agent);
    if (!copied) {
        free_http_settings(settings);
        return nullptr;
    }
    settings->disallow_redirect = disallow;
    return settings;
}

void print_http_settings(const http_settings *settings, FILE *out)
{
    fputs(kBanner, out);
    fprintf(out, "number of retries = %" PRIu64 "\n", settings->num_retries);
    fprintf(out, "timeout = %" PRIu64 " seconds\n", settings->timeout);
    fprintf(out, "retry delay = %" PRIu64 " seconds\n", settings->retry_delay);
    fprintf(out, "max data size = %" PRIu64 " bytes\n", settings->max_content_length);
    fprintf(out, "user agent = '%s'\n", get_buff_d_string(settings->user_agent));
    fprintf(out, "disallow redirect = %d\n", settings->disallow_redirect);
    fputs(kBanner, out);
}
