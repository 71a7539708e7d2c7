// The host cookie table: adding, Set-Cookie values, cookies files, Cookie values for URLs
// and the file form.
#include "qvhttp/http_cookies.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "qvhttp/cookie_rules.h"
#include "qvhttp/uri.h"
#include "qvlog/unilog.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr uint32_t kColumnSlots = 1024;
constexpr int32_t kFileVersion = 1;
const char kTruncated[] = "Truncated host cookie table";

uint32_t expiry_at(const http_cookies *table, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(table->expiry, i));
}

const char *column_at(const d_strings *column, uint32_t i)
{
    return get_at_d_strings(nullptr, column, i);
}

// A moment as a stored expiry: before the epoch still "expired" (1), never "none" (0);
// past 2106 the largest value.
uint32_t expiry_of(int64_t moment)
{
    if (moment <= 0)
        return 1;
    return moment >= static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(moment);
}

bool starts_with_nocase(const std::string &text, const char *prefix)
{
    const size_t n = strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// The site's domain (up to its first "/") and path (from it on, "/" when none).
void split_site(const char *site, std::string *domain, std::string *path)
{
    const char *slash = strchr(site, '/');
    *domain = slash == nullptr ? std::string(site) : std::string(site, static_cast<size_t>(slash - site));
    *path = slash == nullptr ? std::string("/") : std::string(slash);
}

void remove_entry(http_cookies *table, uint32_t i)
{
    compact_remove_string_d_strings(table->sites, i);
    compact_remove_string_d_strings(table->keys, i);
    compact_remove_string_d_strings(table->values, i);
    for (uint32_t j = i + 1; j < table->count; j++)
        set_at_dl_tab(table->expiry, j - 1, get_at_dl_tab(table->expiry, j));
    set_at_dl_tab(table->expiry, table->count - 1, 0);
    table->count--;
}

}  // namespace

http_cookies *init_http_cookies()
{
    http_cookies *table = static_cast<http_cookies *>(qv_alloc0(sizeof(http_cookies)));
    if (table == nullptr)
        return nullptr;
    table->sites = init_d_strings(kColumnSlots);
    table->keys = init_d_strings(kColumnSlots);
    table->values = init_d_strings(kColumnSlots);
    table->expiry = init_dl_tab(kColumnSlots);
    if (table->sites == nullptr || table->keys == nullptr || table->values == nullptr || table->expiry == nullptr) {
        free_http_cookies(table);
        return nullptr;
    }
    return table;
}

void free_http_cookies(http_cookies *table)
{
    if (table == nullptr)
        return;
    if (table->sites != nullptr)
        rm_d_strings(table->sites, 0);
    if (table->keys != nullptr)
        rm_d_strings(table->keys, 0);
    if (table->values != nullptr)
        rm_d_strings(table->values, 0);
    free_dl_tab(table->expiry);
    qv_free(table);
}

void clear_http_cookies(http_cookies *table)
{
    clear_d_strings(table->sites);
    clear_d_strings(table->keys);
    clear_d_strings(table->values);
    clear_dl_tab(table->expiry);
    table->count = 0;
}

void set_notify_handler_http_cookies(http_cookies *table, http_cookies_notify handler, void *data)
{
    table->notify = handler;
    table->notify_data = data;
}

int add_cookie_http_cookies(http_cookies *table, const char *domain, const char *path, uint32_t expiry,
                            const char *key, const char *value)
{
    domain = domain == nullptr ? "" : domain;
    path = path == nullptr ? "" : path;
    key = key == nullptr ? "" : key;
    value = value == nullptr ? "" : value;
    const std::string site = strcmp(path, "/") == 0 ? std::string(domain) : std::string(domain) + path;
    if (expiry != 0 && static_cast<int64_t>(expiry) < now_cookie_rules()) {
        // An outdated cookie is how a server deletes one: the entry it names goes.
        for (uint32_t i = 0; i < table->count; i++)
            if (strcmp(column_at(table->sites, i), site.c_str()) == 0 && strcmp(column_at(table->keys, i), key) == 0) {
                remove_entry(table, i);
                break;
            }
        write_format_unilog("fail to add a cookie, it is already outdated: %s %s %u %s\n", domain, path, expiry, key);
        return 0;
    }
    if (strlen(key) + strlen(value) > COOKIE_MAX_NAME_VALUE) {
        write_format_unilog("fail to add a cookie, its name and value are too long: %s %s %s\n", domain, path, key);
        return 0;
    }
    for (uint32_t i = 0; i < table->count; i++)
        if (strcmp(column_at(table->sites, i), site.c_str()) == 0 && strcmp(column_at(table->keys, i), key) == 0) {
            if (!compact_set_at_d_strings(table->values, i, value))
                return 0;
            set_at_dl_tab(table->expiry, i, static_cast<int32_t>(expiry));
            return 1;
        }
    if (table->count >= COOKIE_JAR_MAX_COOKIES)
        remove_entry(table, 0);   // the oldest goes for the new one
    const uint32_t i = table->count;
    if (!compact_set_at_d_strings(table->sites, i, site.c_str()) || !compact_set_at_d_strings(table->keys, i, key) ||
        !compact_set_at_d_strings(table->values, i, value) ||
        set_at_dl_tab(table->expiry, i, static_cast<int32_t>(expiry)) == nullptr) {
        // Leave the columns in step: drop whatever of the new entry was stored.
        for (d_strings *column : {table->sites, table->keys, table->values})
            if (get_nb_strings_d_strings(column) > i)
                compact_remove_string_d_strings(column, i);
        return 0;
    }
    table->count++;
    return 1;
}

int parse_http_header_http_cookies(http_cookies *table, const char *default_site, const char *default_path,
                                   const char *header, int64_t length)
{
    if (header == nullptr)
        return 0;
    // A copy of the given bytes stands for the caller's text cut at length.
    const std::string text = length < 0 ? std::string(header) : std::string(header, strnlen(header, static_cast<size_t>(length)));
    const size_t equals = text.find('=');
    if (equals == std::string::npos)
        return 0;
    const std::string host = default_site == nullptr ? "" : default_site;
    const std::string key = text.substr(0, equals);
    size_t end = text.find(';', equals + 1);
    const std::string value = text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
    std::string path, domain, expires, max_age;
    bool has_path = false, has_domain = false, has_expires = false, has_max_age = false;
    while (end != std::string::npos) {
        size_t i = end + 1;
        while (i < text.size() && text[i] == ' ')
            i++;
        size_t name_end = i;
        while (name_end < text.size() && text[name_end] != '=' && text[name_end] != ';')
            name_end++;
        const std::string name = text.substr(i, name_end - i);
        end = text.find(';', name_end);
        if (name_end >= text.size() || text[name_end] != '=')
            continue;
        const std::string attribute =
            text.substr(name_end + 1, end == std::string::npos ? std::string::npos : end - name_end - 1);
        if (starts_with_nocase(name, "path")) {
            path = attribute;
            has_path = true;
        } else if (starts_with_nocase(name, "domain")) {
            domain = attribute;
            has_domain = true;
        } else if (starts_with_nocase(name, "expires")) {
            expires = attribute;
            has_expires = true;
        } else if (starts_with_nocase(name, "max-age")) {
            max_age = attribute;
            has_max_age = true;
        }
    }
    if (!has_path)
        path = default_path != nullptr && default_path[0] != '\0' ? default_path : "/";
    if (has_domain) {
        if (!is_domain_allowed_cookie_rules(host.c_str(), domain.c_str()))
            return 0;
        // cookies.txt convention: a leading "." marks a Domain cookie; the bare host a host-only one.
        // (An address only ever matches itself, so it stays bare.)
        domain = domain.substr(domain.size() > 0 && domain[0] == '.' ? 1 : 0);
        if (!is_ip_address_cookie_rules(domain.c_str()))
            domain = "." + domain;
    } else {
        domain = host;
    }
    uint32_t expiry = 0;
    int64_t moment = 0;
    if (has_max_age) {
        // Counted in signed 64 bits, so Max-Age=0 or below expires the cookie at once.
        const long long seconds = strtoll(max_age.c_str(), nullptr, 10);
        const int64_t now = now_cookie_rules();
        moment = seconds > 0 && now > INT64_MAX - seconds ? INT64_MAX : now + seconds;
        expiry = expiry_of(moment);
    } else if (has_expires && parse_date_cookie_rules(expires.c_str(), 1, &moment)) {
        expiry = expiry_of(moment);
    }
    return add_cookie_http_cookies(table, domain.c_str(), path.c_str(), expiry, key.c_str(), value.c_str());
}

uint32_t parse_ns_stream_http_cookies(http_cookies *table, const char *text, uint64_t length)
{
    uint32_t counted = 0;
    uint64_t i = 0;
    auto at_end = [&] { return i >= length || text[i] == '\0'; };
    auto is_space = [&] { return !at_end() && isspace(static_cast<unsigned char>(text[i])); };
    auto field = [&] {
        while (is_space())
            i++;
        const uint64_t start = i;
        while (!at_end() && !is_space())
            i++;
        return std::string(text + start, static_cast<size_t>(i - start));
    };
    while (!at_end()) {
        if (text[i] == '#') {
            while (!at_end() && text[i] != '\n')
                i++;
            continue;
        }
        if (is_space()) {
            i++;
            continue;
        }
        const std::string domain = field();
        (void)field();   // the subdomain flag
        const std::string path = field();
        (void)field();   // the secure flag: this table does not keep it
        const std::string expires = field();
        const std::string name = field();
        while (!at_end() && (text[i] == ' ' || text[i] == '\t'))
            i++;
        const uint64_t value_start = i;
        while (!at_end() && text[i] != '\n')
            i++;
        std::string value(text + value_start, static_cast<size_t>(i - value_start));
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        if (name.empty())
            continue;   // a line cut short names no cookie
        const unsigned long long seconds = strtoull(expires.c_str(), nullptr, 10);
        const uint32_t expiry = seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
        add_cookie_http_cookies(table, domain.c_str(), path.c_str(), expiry, name.c_str(), value.c_str());
        counted++;
    }
    return counted;
}

uint32_t parse_ns_file_http_cookies(http_cookies *table, const char *path)
{
    FILE *in = path == nullptr ? nullptr : fopen(path, "rb");
    if (in == nullptr)
        return 0;
    d_string *text = init_d_string(1024);
    uint32_t counted = 0;
    if (text != nullptr) {
        const uint64_t length = load_binary_file_pointer_d_string(text, in);
        if (ferror(in) == 0)
            counted = parse_ns_stream_http_cookies(table, get_buff_d_string(text), length);
        free_d_string(text);
    }
    fclose(in);
    return counted;
}

int cookies_for_url_http_cookies(http_cookies *table, const char *url, d_string *out)
{
    strcpy_d_string(out, "");
    qvuri *uri = init_from_string_qvuri(url);
    if (uri == nullptr)
        return 0;
    const int64_t now = now_cookie_rules();
    std::string domain, path;
    uint32_t i = 0;
    while (i < table->count) {
        split_site(column_at(table->sites, i), &domain, &path);
        if (!stored_domain_match_cookie_rules(get_host_qvuri(uri), domain.c_str()) ||
            !path_match_cookie_rules(get_path_qvuri(uri), path.c_str())) {
            i++;
            continue;
        }
        const uint32_t expiry = expiry_at(table, i);
        if (expiry != 0 && static_cast<int64_t>(expiry) <= now) {
            const std::string site = column_at(table->sites, i), key = column_at(table->keys, i),
                              value = column_at(table->values, i);
            write_format_unilog("delete a outdated cookie: %s %u %s\n", site.c_str(), expiry, key.c_str());
            remove_entry(table, i);
            if (table->notify != nullptr)
                table->notify(site.c_str(), "", expiry, key.c_str(), value.c_str(), table->notify_data);
            continue;
        }
        fast_strcat_d_string(out, column_at(table->keys, i));
        fast_strcat_d_string(out, "=");
        fast_strcat_d_string(out, column_at(table->values, i));
        fast_strcat_d_string(out, "; ");
        i++;
    }
    free_qvuri(uri);
    return last_c_d_string(out) > 0 ? 1 : 0;
}

uint32_t nb_cookies_http_cookies(const http_cookies *table) { return table->count; }

const char *get_nth_site_http_cookies(const http_cookies *table, uint32_t index)
{
    return index < table->count ? column_at(table->sites, index) : nullptr;
}
const char *get_nth_key_http_cookies(const http_cookies *table, uint32_t index)
{
    return index < table->count ? column_at(table->keys, index) : nullptr;
}
const char *get_nth_value_http_cookies(const http_cookies *table, uint32_t index)
{
    return index < table->count ? column_at(table->values, index) : nullptr;
}
uint32_t get_nth_expiry_date_http_cookies(const http_cookies *table, uint32_t index)
{
    return index < table->count ? expiry_at(table, index) : 0;
}

// Layout (little-endian):
//   int32   version            1
//   int32   count
//   count × int32 expiry
//   d_strings record  sites
//   d_strings record  keys
//   d_strings record  values
int write_http_cookies(const http_cookies *table, FILE *file)
{
    bool ok = qv_write_int32_t(file, kFileVersion) && qv_write_int32_t(file, static_cast<int32_t>(table->count));
    for (uint32_t i = 0; ok && i < table->count; i++)
        ok = qv_write_int32_t(file, get_at_dl_tab(table->expiry, i));
    ok = ok && write_d_strings(file, table->sites) && write_d_strings(file, table->keys) &&
         write_d_strings(file, table->values);
    return ok && fflush(file) == 0 && ferror(file) == 0 ? 1 : 0;
}

http_cookies *read_http_cookies(http_cookies *table, FILE *file)
{
    int32_t version = 0, count = 0;
    if (!qv_try_read_int32_t(file, &version) || !qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        return nullptr;
    }
    if (version != kFileVersion) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)", static_cast<uint32_t>(version));
        return nullptr;
    }
    // Counts come from the file: weigh them against what is left before allocating.
    if (count < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt host cookie table: %d entries", count);
        return nullptr;
    }
    if (!qv_check_remaining_bytes(file, 4ULL * static_cast<uint64_t>(count), "host cookie table"))
        return nullptr;
    // Everything is read into a new table first, so a damaged stream leaves the given one as it was.
    http_cookies *read = init_http_cookies();
    if (read == nullptr)
        return nullptr;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; i++) {
        int32_t expiry = 0;
        ok = qv_try_read_int32_t(file, &expiry) && set_at_dl_tab(read->expiry, static_cast<uint32_t>(i), expiry) != nullptr;
        if (!ok)
            QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
    }
    ok = ok && read_d_strings(read->sites, file) != nullptr && read_d_strings(read->keys, file) != nullptr &&
         read_d_strings(read->values, file) != nullptr;
    const uint32_t n = static_cast<uint32_t>(count);
    if (ok && (get_nb_strings_d_strings(read->sites) != n || get_nb_strings_d_strings(read->keys) != n ||
               get_nb_strings_d_strings(read->values) != n)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt host cookie table: columns of unequal length");
        ok = false;
    }
    if (!ok) {
        free_http_cookies(read);
        return nullptr;
    }
    read->count = n;
    if (table == nullptr)
        return read;
    std::swap(table->sites, read->sites);
    std::swap(table->keys, read->keys);
    std::swap(table->values, read->values);
    std::swap(table->expiry, read->expiry);
    table->count = read->count;
    free_http_cookies(read);
    return table;
}
