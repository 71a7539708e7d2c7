// Cookie records, the cookie jar with its lock and binary form, Set-Cookie values and
// Netscape cookies files.
#include "qvhttp/cookie_jar.h"

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvhttp/cookie_rules.h"
#include "qvhttp/uri.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/str_services.h"
#include "qvthread/qvrwlock.h"

namespace {

const char kJarBanner[] = "************ COOKIE JAR ************\n";
const char kTruncatedCookie[] = "Truncated cookie record";
const char kTruncatedJar[] = "Truncated cookie jar";
constexpr int64_t kJarVersion = 1;
constexpr uint32_t kJarSlots = 10;
// Smallest cookie record: four empty string records (8 bytes each), secure and expires.
constexpr uint64_t kSmallestCookieRecord = 4 * 8 + 4 + 8;

const char *text_of(const d_string *s)
{
    return get_buff_d_string(s);
}

const char *without_dot(const char *domain)
{
    return domain[0] == '.' ? domain + 1 : domain;
}

network_cookie *cookie_at(const cookie_jar *jar, uint64_t i)
{
    return static_cast<network_cookie *>(get_at_dp_tab(jar->cookies, static_cast<uint32_t>(i)));
}

// Copies every field of source into destination: 1, or 0 when memory ran out.
int copy_fields(network_cookie *destination, const network_cookie *source)
{
    if (!strcpy_d_string(destination->domain, text_of(source->domain)) ||
        !strcpy_d_string(destination->path, text_of(source->path)) ||
        !strcpy_d_string(destination->name, text_of(source->name)) ||
        !strcpy_d_string(destination->value, text_of(source->value)))
        return 0;
    destination->expires = source->expires;
    destination->secure = source->secure;
    return 1;
}

// Drops the cookie at index i; later cookies move up one place.
void remove_at(cookie_jar *jar, uint64_t i)
{
    free_network_cookie(cookie_at(jar, i));
    for (uint64_t j = i + 1; j < jar->count; j++)
        call_set_at_dp_tab(jar->cookies, static_cast<uint32_t>(j - 1), cookie_at(jar, j));
    call_set_at_dp_tab(jar->cookies, static_cast<uint32_t>(jar->count - 1), nullptr);
    jar->count--;
}

void free_cookies(cookie_jar *jar)
{
    for (uint64_t i = 0; i < jar->count; i++)
        free_network_cookie(cookie_at(jar, i));
    clear_dp_tab(jar->cookies);
    jar->count = 0;
}

// An expiry from a moment: a moment at or before the epoch still means "expired", never
// "no expiry" (0), so a cookie deleted with a past date goes at once.
uint64_t expiry_of(int64_t moment)
{
    return moment <= 0 ? 1 : static_cast<uint64_t>(moment);
}

int64_t saturating_add(int64_t a, int64_t b)
{
    if (b > 0 && a > INT64_MAX - b)
        return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b)
        return INT64_MIN;
    return a + b;
}

// A Max-Age value: optional "-", then digits; 1 with the number (saturated), else 0.
int parse_max_age(const std::string &text, int64_t *seconds)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i >= text.size())
        return 0;
    int64_t n = 0;
    for (; i < text.size(); i++) {
        if (!isdigit(static_cast<unsigned char>(text[i])))
            return 0;
        n = n > (INT64_MAX - 9) / 10 ? INT64_MAX : n * 10 + (text[i] - '0');
    }
    *seconds = negative ? -n : n;
    return 1;
}

bool ends_token(char c)
{
    return c == '=' || c == ';' || c == '\r' || c == '\n';
}
bool ends_value(char c)
{
    return c == ';' || c == '\r' || c == '\n';
}

}  // namespace

network_cookie *init_network_cookie()
{
    network_cookie *cookie = static_cast<network_cookie *>(qv_alloc0(sizeof(network_cookie)));
    if (cookie == nullptr)
        return nullptr;
    cookie->domain = init_d_string(16);
    cookie->path = init_d_string(8);
    cookie->name = init_d_string(8);
    cookie->value = init_d_string(16);
    if (cookie->domain == nullptr || cookie->path == nullptr || cookie->name == nullptr || cookie->value == nullptr) {
        free_network_cookie(cookie);
        return nullptr;
    }
    return cookie;
}

void free_network_cookie(network_cookie *cookie)
{
    if (cookie == nullptr)
        return;
    free_d_string(cookie->domain);
    free_d_string(cookie->path);
    free_d_string(cookie->name);
    free_d_string(cookie->value);
    qv_free(cookie);
}

network_cookie *copy_network_cookie(const network_cookie *cookie)
{
    network_cookie *copy = init_network_cookie();
    if (copy != nullptr && !copy_fields(copy, cookie)) {
        free_network_cookie(copy);
        return nullptr;
    }
    return copy;
}

int set_domain_network_cookie(network_cookie *cookie, const char *text) { return strcpy_d_string(cookie->domain, text == nullptr ? "" : text); }
const char *get_domain_network_cookie(const network_cookie *cookie) { return text_of(cookie->domain); }
int set_path_network_cookie(network_cookie *cookie, const char *text) { return strcpy_d_string(cookie->path, text == nullptr ? "" : text); }
const char *get_path_network_cookie(const network_cookie *cookie) { return text_of(cookie->path); }
int set_name_network_cookie(network_cookie *cookie, const char *text) { return strcpy_d_string(cookie->name, text == nullptr ? "" : text); }
const char *get_name_network_cookie(const network_cookie *cookie) { return text_of(cookie->name); }
int set_value_network_cookie(network_cookie *cookie, const char *text) { return strcpy_d_string(cookie->value, text == nullptr ? "" : text); }
const char *get_value_network_cookie(const network_cookie *cookie) { return text_of(cookie->value); }
void set_secure_network_cookie(network_cookie *cookie, int32_t secure) { cookie->secure = secure; }
int32_t get_secure_network_cookie(const network_cookie *cookie) { return cookie->secure; }
void set_expires_network_cookie(network_cookie *cookie, uint64_t expires) { cookie->expires = expires; }
uint64_t get_expires_network_cookie(const network_cookie *cookie) { return cookie->expires; }

// Record layout (little-endian):
//   d_string record  domain
//   d_string record  path
//   d_string record  name
//   d_string record  value
//   int32   secure
//   int64   expires
int write_network_cookie(const network_cookie *cookie, FILE *file)
{
    return write_d_string(file, cookie->domain) && write_d_string(file, cookie->path) &&
                   write_d_string(file, cookie->name) && write_d_string(file, cookie->value) &&
                   qv_write_int32_t(file, cookie->secure) &&
                   qv_write_int64_t(file, static_cast<int64_t>(cookie->expires))
               ? 1
               : 0;
}

network_cookie *read_network_cookie(FILE *file)
{
    network_cookie *cookie = init_network_cookie();
    if (cookie == nullptr)
        return nullptr;
    d_string **fields[] = {&cookie->domain, &cookie->path, &cookie->name, &cookie->value};
    for (d_string **field : fields) {
        d_string *read = read_d_string(file);   // raises its own corruption message
        if (read == nullptr) {
            free_network_cookie(cookie);
            return nullptr;
        }
        // Keep only the text: a record may carry a NUL inside its length.
        const int copied = strncpy_d_string(*field, get_buff_d_string(read),
                                            strnlen(get_buff_d_string(read), last_c_d_string(read)));
        free_d_string(read);
        if (!copied) {
            free_network_cookie(cookie);
            return nullptr;
        }
    }
    int64_t expires = 0;
    if (!qv_try_read_int32_t(file, &cookie->secure) || !qv_try_read_int64_t(file, &expires)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncatedCookie);
        free_network_cookie(cookie);
        return nullptr;
    }
    cookie->expires = static_cast<uint64_t>(expires);
    return cookie;
}

void print_network_cookie(const network_cookie *cookie, FILE *out)
{
    fprintf(out, "%s TRUE %s ", text_of(cookie->domain), text_of(cookie->path));
    fputs(cookie->secure ? "TRUE " : "FALSE ", out);
    fprintf(out, "%" PRIu64 " %s\n", cookie->expires, text_of(cookie->name));
}

cookie_jar *init_cookie_jar()
{
    cookie_jar *jar = static_cast<cookie_jar *>(qv_alloc0(sizeof(cookie_jar)));
    if (jar == nullptr)
        return nullptr;
    jar->cookies = init_dp_tab(kJarSlots);
    jar->lock = jar->cookies == nullptr ? nullptr : init_qvrwlock();
    if (jar->lock == nullptr) {
        free_dp_tab(jar->cookies);
        qv_free(jar);
        return nullptr;
    }
    return jar;
}

void free_cookie_jar(cookie_jar *jar)
{
    if (jar == nullptr)
        return;
    {
        write_hold_qvrwlock hold(jar->lock);
        free_cookies(jar);
        free_dp_tab(jar->cookies);
    }
    free_qvrwlock(jar->lock);
    qv_free(jar);
}

void clear_cookie_jar(cookie_jar *jar)
{
    if (jar == nullptr)
        return;
    write_hold_qvrwlock hold(jar->lock);
    free_cookies(jar);
}

void set_pass_expiration_handler_cookie_jar(cookie_jar *jar, cookie_expiration_handler handler, void *data)
{
    write_hold_qvrwlock hold(jar->lock);
    jar->handler = handler;
    jar->handler_data = data;
}

int set_cookie_cookie_jar(cookie_jar *jar, const network_cookie *cookie)
{
    network_cookie *copy = copy_network_cookie(cookie);
    if (copy == nullptr)
        return 0;
    write_hold_qvrwlock hold(jar->lock);
    const char *domain = without_dot(text_of(cookie->domain));
    for (uint64_t i = 0; i < jar->count; i++) {
        network_cookie *stored = cookie_at(jar, i);
        if (strcmp(without_dot(text_of(stored->domain)), domain) == 0 &&
            strcmp(text_of(stored->path), text_of(cookie->path)) == 0 &&
            strcmp(text_of(stored->name), text_of(cookie->name)) == 0) {
            free_network_cookie(stored);
            call_set_at_dp_tab(jar->cookies, static_cast<uint32_t>(i), copy);
            return 1;
        }
    }
    if (jar->count >= COOKIE_JAR_MAX_COOKIES)
        remove_at(jar, 0);
    if (call_set_at_dp_tab(jar->cookies, static_cast<uint32_t>(jar->count), copy) == nullptr) {
        free_network_cookie(copy);
        return 0;
    }
    jar->count++;
    return 1;
}

uint64_t get_nb_cookies_cookie_jar(cookie_jar *jar)
{
    read_hold_qvrwlock hold(jar->lock);
    return jar->count;
}

int get_nth_cookie_cookie_jar(network_cookie *out, cookie_jar *jar, uint64_t index)
{
    read_hold_qvrwlock hold(jar->lock);
    if (index >= jar->count)
        return 0;
    return copy_fields(out, cookie_at(jar, index));
}

int cookies_for_url_cookie_jar(d_string *out, cookie_jar *jar, const char *url)
{
    strcpy_d_string(out, "");
    qvuri *uri = init_from_string_qvuri(url);
    if (uri == nullptr)
        return 0;
    const bool https = get_scheme_qvuri(uri) == QVURI_HTTPS;
    const int64_t now = now_cookie_rules();
    {
        write_hold_qvrwlock hold(jar->lock);
        uint64_t i = 0;
        while (i < jar->count) {
            const network_cookie *cookie = cookie_at(jar, i);
            const bool sent = last_c_d_string(cookie->domain) > 0 &&
                              stored_domain_match_cookie_rules(get_host_qvuri(uri), text_of(cookie->domain)) &&
                              path_match_cookie_rules(get_path_qvuri(uri), text_of(cookie->path)) &&
                              (!cookie->secure || https);
            if (!sent) {
                i++;
                continue;
            }
            if (cookie->expires != 0 && cookie->expires <= static_cast<uint64_t>(now < 0 ? 0 : now)) {
                remove_at(jar, i);   // the next cookie moved into place i
                continue;
            }
            if (last_c_d_string(out) > 0)
                fast_strcat_d_string(out, "; ");
            fast_strcat_d_string(out, text_of(cookie->name));
            fast_strcat_d_string(out, "=");
            fast_strcat_d_string(out, text_of(cookie->value));
            i++;
        }
    }
    free_qvuri(uri);
    return last_c_d_string(out) > 0 ? 1 : 0;
}

// Layout (little-endian):
//   int64   version            1
//   int64   count
//   count × cookie record      (write_network_cookie)
int write_cookie_jar(cookie_jar *jar, FILE *file)
{
    read_hold_qvrwlock hold(jar->lock);
    bool ok = qv_write_int64_t(file, kJarVersion) && qv_write_int64_t(file, static_cast<int64_t>(jar->count));
    for (uint64_t i = 0; ok && i < jar->count; i++)
        ok = write_network_cookie(cookie_at(jar, i), file);
    return ok && fflush(file) == 0 && ferror(file) == 0 ? 1 : 0;
}

cookie_jar *read_cookie_jar(FILE *file)
{
    int64_t version = 0, count = 0;
    if (!qv_try_read_int64_t(file, &version) || !qv_try_read_int64_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncatedJar);
        return nullptr;
    }
    // The count comes from the file: weigh it against the bytes left before reading on.
    if (count < 0 || static_cast<uint64_t>(count) >= UINT32_MAX / kSmallestCookieRecord) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt cookie jar: %" PRId64 " cookies", count);
        return nullptr;
    }
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(count) * kSmallestCookieRecord, "cookie jar"))
        return nullptr;
    cookie_jar *jar = init_cookie_jar();
    if (jar == nullptr)
        return nullptr;
    for (int64_t i = 0; i < count; i++) {
        network_cookie *cookie = read_network_cookie(file);
        if (cookie == nullptr || call_set_at_dp_tab(jar->cookies, static_cast<uint32_t>(i), cookie) == nullptr) {
            free_network_cookie(cookie);
            free_cookie_jar(jar);
            return nullptr;
        }
        jar->count++;
    }
    return jar;
}

void print_cookie_jar(cookie_jar *jar, FILE *out)
{
    read_hold_qvrwlock hold(jar->lock);
    fputs(kJarBanner, out);
    fprintf(out, "version=%d\n", static_cast<int>(kJarVersion));
    fprintf(out, "cookie pass expiration callback = %d\n", jar->handler != nullptr ? 1 : 0);
    fprintf(out, "number of cookies=%" PRIu64 "\n", jar->count);
    for (uint64_t i = 0; i < jar->count; i++)
        print_network_cookie(cookie_at(jar, i), out);
    fputs(kJarBanner, out);
}

network_cookie *parse_set_cookie_header(const char *url, const char *header)
{
    if (url == nullptr || header == nullptr)
        return nullptr;
    qvuri *uri = init_from_string_qvuri(url);
    network_cookie *cookie = uri == nullptr ? nullptr : init_network_cookie();
    if (cookie == nullptr) {
        free_qvuri(uri);
        return nullptr;
    }
    const std::string host = get_host_qvuri(uri);
    std::string path = get_path_qvuri(uri), domain_attribute, name, value;
    bool named = false, has_domain = false, has_max_age = false;
    int64_t max_age = 0, date = 0;
    bool has_date = false;
    free_qvuri(uri);

    const char *h = header;
    while (*h != '\0' && *h != '\r' && *h != '\n') {
        while (*h == ' ' || *h == '\t')
            h++;
        const char *token = h;
        while (*h != '\0' && !ends_token(*h))
            h++;
        const std::string word(token, static_cast<size_t>(h - token));
        if (*h == '=') {
            const char *start = ++h;
            while (*h != '\0' && !ends_value(*h))
                h++;
            const std::string text(start, static_cast<size_t>(h - start));
            if (qv_strcasecmp(word.c_str(), "path") == 0) {
                // A path that does not start with "/" keeps the request's path.
                if (!text.empty() && text[0] == '/')
                    path = text;
            } else if (qv_strcasecmp(word.c_str(), "domain") == 0) {
                if (!text.empty()) {
                    domain_attribute = text;
                    has_domain = true;
                }
            } else if (qv_strcasecmp(word.c_str(), "max-age") == 0) {
                if (parse_max_age(text, &max_age))
                    has_max_age = true;
            } else if (qv_strcasecmp(word.c_str(), "expires") == 0) {
                has_date = parse_date_cookie_rules(start, 0, &date) == 1;
            } else if (qv_strcasecmp(word.c_str(), "port") == 0 || qv_strcasecmp(word.c_str(), "version") == 0 ||
                       qv_strcasecmp(word.c_str(), "comment") == 0 || qv_strcasecmp(word.c_str(), "commenturl") == 0 ||
                       qv_strcasecmp(word.c_str(), "httponly") == 0) {
                // passed over
            } else {
                name = word;
                value = text;
                named = true;
            }
        } else if (qv_strcasecmp(word.c_str(), "secure") == 0) {
            cookie->secure = 1;
        }
        if (*h == ';')
            h++;
    }

    // cookies.txt convention: a leading "." marks a Domain cookie; the bare host a host-only one.
    // (An address only ever matches itself, so it stays bare.)
    const char *bare = without_dot(domain_attribute.c_str());
    const std::string domain = !has_domain ? host : is_ip_address_cookie_rules(bare) ? std::string(bare) : "." + std::string(bare);
    bool accepted = named && !name.empty() && name.size() + value.size() <= COOKIE_MAX_NAME_VALUE &&
                    (has_domain ? is_domain_allowed_cookie_rules(host.c_str(), domain.c_str()) == 1
                                : domain_match_cookie_rules(host.c_str(), domain.c_str()) == 1);
    // Max-Age decides over Expires; either counts in signed 64 bits from now.
    if (has_max_age)
        cookie->expires = expiry_of(saturating_add(now_cookie_rules(), max_age));
    else if (has_date)
        cookie->expires = expiry_of(date);
    if (accepted)
        accepted = set_domain_network_cookie(cookie, domain.c_str()) && set_path_network_cookie(cookie, path.c_str()) &&
                   set_name_network_cookie(cookie, name.c_str()) && set_value_network_cookie(cookie, value.c_str());
    if (!accepted) {
        free_network_cookie(cookie);
        return nullptr;
    }
    return cookie;
}

uint32_t parse_cookies_text(dp_tab *table, const char *text, uint64_t length)
{
    uint32_t stored = 0;
    uint64_t i = 0;
    auto at_end = [&] { return i >= length; };
    auto is_separator = [&] { return !at_end() && (text[i] == ' ' || text[i] == '\t'); };
    auto is_line_end = [&] { return at_end() || text[i] == '\r' || text[i] == '\n'; };
    auto field = [&] {
        const uint64_t start = i;
        while (!is_line_end() && !is_separator())
            i++;
        return std::string(text + start, static_cast<size_t>(i - start));
    };
    auto skip_separators = [&] {
        while (is_separator())
            i++;
    };
    while (!at_end()) {
        if (text[i] == '\r' || text[i] == '\n') {
            i++;
            continue;
        }
        if (text[i] == '#') {
            while (!at_end() && text[i] != '\n')
                i++;
            continue;
        }
        const std::string domain = field();
        skip_separators();
        (void)field();   // the subdomain flag is read over
        if (is_separator())
            i++;          // exactly one separator before the path
        const std::string path = field();
        skip_separators();
        const std::string secure = field();
        skip_separators();
        const std::string expires = field();
        skip_separators();
        const std::string name = field();
        skip_separators();
        const uint64_t value_start = i;
        while (!is_line_end())
            i++;
        const std::string value(text + value_start, static_cast<size_t>(i - value_start));
        if (domain.empty() || name.empty())
            continue;
        network_cookie *cookie = init_network_cookie();
        if (cookie == nullptr)
            break;
        cookie->secure = qv_strncasecmp(secure.c_str(), "TRUE", 4) == 0 ? 1 : 0;
        cookie->expires = strtoull(expires.c_str(), nullptr, 10);
        if (!set_domain_network_cookie(cookie, domain.c_str()) || !set_path_network_cookie(cookie, path.c_str()) ||
            !set_name_network_cookie(cookie, name.c_str()) || !set_value_network_cookie(cookie, value.c_str()) ||
            call_set_at_dp_tab(table, stored, cookie) == nullptr) {
            free_network_cookie(cookie);
            break;
        }
        stored++;
    }
    return stored;
}

uint32_t parse_cookies_file(dp_tab *table, const char *path)
{
    FILE *in = path == nullptr ? nullptr : fopen(path, "rb");
    d_string *text = in == nullptr ? nullptr : init_d_string(1024);
    if (text == nullptr) {
        if (in != nullptr)
            fclose(in);
        qv_diag(QV_DIAG_WARNING, "Fail to read cookies file %s\n", path == nullptr ? "(null)" : path);
        return 0;
    }
    const uint64_t length = load_binary_file_pointer_d_string(text, in);
    const bool failed = ferror(in) != 0;
    fclose(in);
    uint32_t stored = 0;
    if (failed)
        qv_diag(QV_DIAG_WARNING, "Fail to read cookies file %s\n", path);
    else
        stored = parse_cookies_text(table, get_buff_d_string(text), length);
    free_d_string(text);
    return stored;
}
