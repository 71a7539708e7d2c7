// Header fields of one HTTP message, with the three cached numeric fields.
#include "qvhttp/headers_http.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvstd/str_services.h"

namespace {

constexpr uint32_t kInitialSlots = 100;
constexpr uint64_t kScratchSize = 100;

const char *name_at(const headers_http *list, uint32_t i)
{
    return get_at_d_strings(nullptr, list->fields, 2 * i);
}

const char *value_at(const headers_http *list, uint32_t i)
{
    return get_at_d_strings(nullptr, list->fields, 2 * i + 1);
}

// The first field of that name, or QV_NONE.
uint32_t find_field(const headers_http *list, const char *name)
{
    if (name == nullptr)
        return QV_NONE;
    for (uint32_t i = 0; i < list->field_count; i++)
        if (qv_strcasecmp(name_at(list, i), name) == 0)
            return i;
    return QV_NONE;
}

bool is_one_line(const char *text)
{
    return text != nullptr && strpbrk(text, "\r\n") == nullptr;
}

int store_field(headers_http *list, uint32_t i, const char *name, const char *value)
{
    return set_at_d_strings(list->fields, 2 * i, name) && set_at_d_strings(list->fields, 2 * i + 1, value);
}

// Field text as GMT "Sun, 06 Nov 1994 08:49:37 GMT". The names are written from our own
// tables so the text does not follow the process locale.
int set_time_field(headers_http *list, const char *name, int64_t seconds)
{
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    if (gmtime_r(&t, &parts) == nullptr)
        return 0;
    char text[80];
    snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", kDays[parts.tm_wday % 7], parts.tm_mday,
             kMonths[parts.tm_mon % 12], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return add_headers_http(list, name, text);
}

int64_t read_time_field(headers_http *list, const char *name, int64_t *cache)
{
    if (*cache != 0)
        return *cache;
    if (!get_headers_http(list, name, list->scratch))
        return 0;
    struct tm parts {};
    if (qv_strptime(get_buff_d_string(list->scratch), "%a, %e %b %Y %T", &parts) == nullptr)
        return 0;
    *cache = static_cast<int64_t>(timegm(&parts));
    return *cache;
}

}  // namespace

headers_http *init_headers_http()
{
    auto *list = static_cast<headers_http *>(qv_alloc(sizeof(headers_http)));
    if (list == nullptr)
        return nullptr;
    memset(list, 0, sizeof *list);
    list->fields = init_d_strings(kInitialSlots);
    list->scratch = init_d_string(kScratchSize);
    if (list->fields == nullptr || list->scratch == nullptr) {
        free_headers_http(list);
        return nullptr;
    }
    return list;
}

void free_headers_http(headers_http *list)
{
    if (list == nullptr)
        return;
    if (list->fields != nullptr)
        rm_d_strings(list->fields, 0);
    free_d_string(list->scratch);
    qv_free(list);
}

void clear_headers_http(headers_http *list)
{
    list->field_count = 0;
    list->date = 0;
    list->last_modified = 0;
    list->content_length = 0;
    clear_d_strings(list->fields);
    clear_d_string(list->scratch);
}

int is_field_text_headers_http(const char *name, const char *value)
{
    return is_one_line(name) && name[0] != '\0' && is_one_line(value) ? 1 : 0;
}

int add_headers_http(headers_http *list, const char *name, const char *value)
{
    if (!is_field_text_headers_http(name, value))
        return 0;
    const uint32_t i = find_field(list, name);
    if (i == QV_NONE)
        return append_headers_http(list, name, value);
    return store_field(list, i, name, value);
}

int append_headers_http(headers_http *list, const char *name, const char *value)
{
    if (!is_field_text_headers_http(name, value))
        return 0;
    if (!store_field(list, list->field_count, name, value))
        return 0;
    list->field_count++;
    return 1;
}

uint32_t rm_headers_http(headers_http *list, const char *name)
{
    if (list == nullptr || name == nullptr)
        return 0;
    // One pass: each kept field swaps down to the write index, so the kept ones keep their
    // order and the removed ones end past the count; offsets move, text is never copied.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list->field_count; i++) {
        if (qv_strcasecmp(name_at(list, i), name) == 0)
            continue;
        if (kept != i) {
            exchange_d_strings(list->fields, 2 * kept, 2 * i);
            exchange_d_strings(list->fields, 2 * kept + 1, 2 * i + 1);
        }
        kept++;
    }
    const uint32_t removed = list->field_count - kept;
    list->field_count = kept;
    if (removed > 0) {
        if (qv_strcasecmp(name, "Content-Length") == 0)
            list->content_length = 0;
        if (qv_strcasecmp(name, "Date") == 0)
            list->date = 0;
        if (qv_strcasecmp(name, "Last-Modified") == 0)
            list->last_modified = 0;
    }
    return removed;
}

int get_headers_http(const headers_http *list, const char *name, d_string *out)
{
    const uint32_t i = find_field(list, name);
    if (i == QV_NONE)
        return 0;
    return strcpy_d_string(out, value_at(list, i)) ? 1 : 0;
}

uint32_t get_all_headers_http(const headers_http *list, const char *name, d_strings *out)
{
    uint32_t n = 0;
    if (name == nullptr)
        return 0;
    for (uint32_t i = 0; i < list->field_count; i++)
        if (qv_strcasecmp(name_at(list, i), name) == 0)
            set_at_d_strings(out, n++, value_at(list, i));
    return n;
}

int header_exists_headers_http(const headers_http *list, const char *name)
{
    return find_field(list, name) != QV_NONE ? 1 : 0;
}

uint32_t get_nb_fields_headers_http(const headers_http *list)
{
    return list->field_count;
}

const char *get_nth_name_headers_http(const headers_http *list, uint32_t i)
{
    return i < list->field_count ? name_at(list, i) : nullptr;
}

const char *get_nth_value_headers_http(const headers_http *list, uint32_t i)
{
    return i < list->field_count ? value_at(list, i) : nullptr;
}

void print_headers_http(const headers_http *list, d_string *out)
{
    for (uint32_t i = 0; i < list->field_count; i++) {
        fast_strcat_d_string(out, name_at(list, i));
        fast_strcat_d_string(out, ": ");
        fast_strcat_d_string(out, value_at(list, i));
        fast_strcat_d_string(out, "\r\n");
    }
}

int64_t get_date_headers_http(headers_http *list)
{
    return read_time_field(list, "Date", &list->date);
}

int set_date_headers_http(headers_http *list, int64_t seconds)
{
    list->date = seconds;
    return set_time_field(list, "Date", seconds);
}

int64_t get_last_modified_headers_http(headers_http *list)
{
    return read_time_field(list, "Last-Modified", &list->last_modified);
}

int set_last_modified_headers_http(headers_http *list, int64_t seconds)
{
    list->last_modified = seconds;
    return set_time_field(list, "Last-Modified", seconds);
}

uint32_t get_content_length_headers_http(headers_http *list)
{
    if (list->content_length != 0)
        return list->content_length;
    if (!get_headers_http(list, "Content-Length", list->scratch))
        return 0;
    list->content_length = static_cast<uint32_t>(atol(get_buff_d_string(list->scratch)));
    return list->content_length;
}

int64_t get_content_length_64_headers_http(const headers_http *list)
{
    const uint32_t i = find_field(list, "Content-Length");
    if (i == QV_NONE)
        return -1;
    const char *p = value_at(list, i);
    p += strspn(p, " \t");
    if (*p < '0' || *p > '9')
        return -1;
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (n > (INT64_MAX - (*p - '0')) / 10)
            return -1;
        n = n * 10 + (*p - '0');
    }
    p += strspn(p, " \t");
    return *p == '\0' ? n : -1;
}

int set_content_length_headers_http(headers_http *list, int32_t n)
{
    if (n < 0)
        return 0;
    char text[16];
    snprintf(text, sizeof text, "%d", n);
    if (!add_headers_http(list, "Content-Length", text))
        return 0;
    list->content_length = static_cast<uint32_t>(n);
    return 1;
}

#define QV_HEADER_SHORTCUT(field, name)                                                                              \
    int get_##field##_headers_http(const headers_http *list, d_string *out)                                         \
    {                                                                                                                \
        return get_headers_http(list, name, out);                                                                    \
    }                                                                                                                \
    int set_##field##_headers_http(headers_http *list, const char *value)                                           \
    {                                                                                                                \
        return add_headers_http(list, name, value);                                                                  \
    }

QV_HEADER_SHORTCUT(content_type, "Content-Type")
QV_HEADER_SHORTCUT(host, "Host")
QV_HEADER_SHORTCUT(user_agent, "User-Agent")
QV_HEADER_SHORTCUT(server, "Server")
QV_HEADER_SHORTCUT(referer, "Referer")
