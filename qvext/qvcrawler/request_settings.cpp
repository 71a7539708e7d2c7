// request_settings: the shared record, its lock discipline, the origin rule of credentials
// and the cookie-free host test.
#include "qvcrawler/request_settings.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "qvcrawler/crawler.h"
#include "qvcrawler/url_text.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvhttp/http_cookies.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvstd/text_codecs.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

namespace {

// Keeps the request settings that threads share and answers, for a URL, which credential and
// cookies go with it. The record's lock is taken through read_hold or write_hold, and getters copy
// results out. Matching works on origins: origin_of_url reduces a URL to scheme, lower-case host
// and port, then site_matches tests it against a credential's site and is_cookie_free tests its
// host against the cookie-free names. A URL that yields no origin gets neither credential nor
// cookie. write_request_settings dumps the record without cookie values or authorizations.
constexpr int32_t kDumpVersion = 1;

// Holds the reader lock for a scope, so early returns release it too. Copying is deleted because a
// second destructor would unlock again.
struct read_hold {
    explicit read_hold(qvrwlock *lock) : lock_(lock) { lock_reader_qvrwlock(lock_); }
    ~read_hold() { unlock_reader_qvrwlock(lock_); }
    read_hold(const read_hold &) = delete;
    read_hold &operator=(const read_hold &) = delete;
    qvrwlock *lock_;
};

struct write_hold {
    explicit write_hold(qvrwlock *lock) : lock_(lock) { lock_writer_qvrwlock(lock_); }
    ~write_hold() { unlock_writer_qvrwlock(lock_); }
    write_hold(const write_hold &) = delete;
    write_hold &operator=(const write_hold &) = delete;
    qvrwlock *lock_;
};

// The cast to unsigned char is needed: tolower is undefined for negative values, which bytes above
// 127 are where char is signed.
std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Scheme, host (as written, within the text parsed) and port of an origin.
struct origin_view {
    // The defaults serve a site given without a scheme: "example.com" means http on port 80.
    const char *scheme = "http";
    // Points into the parsed text, so it is valid only while that buffer lives unchanged.
    std::string_view host;
    uint32_t port = 80;
};

// "[scheme://][user@]host[:port][/...]" read as an origin; false for an unknown scheme, an
// empty host or a port that is not a number up to 65535.
bool parse_origin(std::string_view text, bool scheme_required, origin_view *out)
{
    // The scheme pointers are these lower-case literals whatever the URL's case, so site_matches
    // can compare them with strcmp.
    static constexpr struct {
        const char *prefix;
        const char *scheme;
        uint32_t port;
    } kSchemes[] = {{"http://", "http", 80}, {"https://", "https", 443}, {"ftp://", "ftp", 21}};
    bool found = false;
    for (const auto &s : kSchemes)
        if (starts_with_nocase(text, s.prefix)) {
            text.remove_prefix(strlen(s.prefix));
            out->scheme = s.scheme;
            out->port = s.port;
            found = true;
            break;
        }
    if (!found && (scheme_required || text.find("://") != std::string_view::npos))
        return false;
    text = text.substr(0, text.find_first_of("/?#"));
    const size_t at = text.rfind('@');
    if (at != std::string_view::npos)
        text.remove_prefix(at + 1);
    const size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        // Five digits at most keep the sum below 100000, so it cannot wrap before the test against
        // 65535. "host:" with nothing after the colon is refused.
        if (digits.empty() || digits.size() > 5)
            return false;
        uint32_t port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            port = port * 10 + static_cast<uint32_t>(c - '0');
        }
        if (port > 65535)
            return false;
        out->port = port;
        text = text.substr(0, colon);
    }
    out->host = text;
    return !text.empty();
}

// The origin of a URL, its host lower-cased.
struct origin {
    const char *scheme = "http";
    std::string host;
    uint32_t port = 80;
};

// The URL's site root ("http://host:port"), or false when get_site_root_url_text refuses it.
bool site_root_of(const char *url, d_string *root)
{
    url_text *box = init_url_text(url);
    if (box == nullptr)
        return false;
    const bool ok = get_site_root_url_text(root, box) == 0;
    free_url_text(box);
    return ok;
}

bool origin_of_url(const char *url, origin *out)
{
    d_string *root = init_d_string(64);
    if (root == nullptr)
        return false;
    origin_view view;
    // Parsers disagree on the host of "http://a:80@b/" (the client connects to a): a URL
    // with user information has no origin a credential or cookie could be matched on.
    const bool ok = site_root_of(url, root) && strchr(get_buff_d_string(root), '@') == nullptr &&
                    parse_origin(get_buff_d_string(root), true, &view);
    if (ok) {
        // view points into root's buffer, so the host must be copied before root is freed. *out is
        // written only on success.
        out->scheme = view.scheme;
        out->host = lower_ascii(view.host);
        out->port = view.port;
    }
    free_d_string(root);
    return ok;
}

bool site_matches(const char *site, const origin &url)
{
    origin_view wanted;
    if (!parse_origin(site, false, &wanted))
        return false;
    if (strcmp(wanted.scheme, url.scheme) != 0 || wanted.port != url.port)
        return false;
    const std::string_view host = url.host;
    if (wanted.host[0] == '.')
        return wanted.host.size() > 1 && host.size() > wanted.host.size() &&
               equals_nocase(host.substr(host.size() - wanted.host.size()), wanted.host);
    return equals_nocase(wanted.host, host);
}

bool is_cookie_free(const request_settings *settings, const std::string &host)
{
    alp_dic_d143 *names = settings->cookie_free_names;
    if (names->nb_strings <= 1 || host.empty())
        return false;
    // The whole host is tried first, then each parent: for "a.b.example.com" that is
    // "b.example.com", "example.com" and "com". A suffix of c_str() is itself NUL-terminated, so
    // nothing is copied. Both sides are lower case: the host through origin_of_url, the names
    // through add_cookie_free_name_request_settings.
    if (in_alp_dic_d143(nullptr, host.c_str(), names, nullptr) != QV_NONE)
        return true;
    for (size_t dot = host.find('.'); dot != std::string::npos; dot = host.find('.', dot + 1))
        if (dot + 1 < host.size() && in_alp_dic_d143(nullptr, host.c_str() + dot + 1, names, nullptr) != QV_NONE)
            return true;
    return false;
}

// The caller must hold the settings' lock. Doubt counts as disabled: a URL without an origin could
// not be checked against the cookie-free names.
bool cookies_disabled_locked(const request_settings *settings, const char *url)
{
    if (settings->disable_all_cookies != 0)
        return true;
    origin where;
    if (!origin_of_url(url, &where))
        return true;
    return is_cookie_free(settings, where.host);
}

// Writes an empty string record: what the dump carries in place of a secret.
int write_empty_string(FILE *stream)
{
    return qv_write_int32_t(stream, 1) && qv_write_int32_t(stream, 0) && fputc('\0', stream) != EOF;
}

// The cookie jar with every value written empty: a dump never carries what a cookie holds.
int write_masked_cookies(const http_cookies *cookies, FILE *stream)
{
    d_strings *empty = init_d_strings(cookies->count + 1);
    int ok = empty != nullptr;
    // One empty text per cookie keeps the values in step with the jar's count.
    for (uint32_t i = 0; ok && i < cookies->count; i++)
        ok = d_strings_add_str(empty, "");
    if (ok) {
        // A shallow copy: it shares its other pointers with the real jar, so only values may be
        // changed and it must never be freed as a jar.
        http_cookies masked = *cookies;
        masked.values = empty;
        ok = write_http_cookies(&masked, stream);
    }
    if (empty != nullptr)
        rm_d_strings(empty, empty->owner);
    return ok;
}

}   // namespace

request_settings *init_request_settings(crawler *owner)
{
    // Zeroed, so a part whose making failed is null, and the counts and the cookie switch start at
    // 0. owner is only borrowed: free_request_settings leaves it alone.
    auto *s = static_cast<request_settings *>(qv_alloc0(sizeof(request_settings)));
    if (s == nullptr)
        return nullptr;
    s->retries = REQUEST_SETTINGS_RETRIES;
    s->wait = REQUEST_SETTINGS_WAIT;
    s->timeout = REQUEST_SETTINGS_TIMEOUT;
    s->owner = owner;
    s->cookies = init_http_cookies();
    s->credential_sites = init_d_strings(16);
    s->authorizations = init_d_strings(16);
    s->substitution_sources = init_d_strings(16);
    s->substitution_targets = init_d_strings(16);
    s->proxy = init_d_string(16);
    s->scratch1 = init_d_string(64);
    s->scratch2 = init_d_string(64);
    s->cookie_free_names = init_alp_dic_d143(REQUEST_SETTINGS_COOKIE_FREE_SIZE);
    s->lock = init_qvrwlock();
    if (s->cookies == nullptr || s->credential_sites == nullptr || s->authorizations == nullptr ||
        s->substitution_sources == nullptr || s->substitution_targets == nullptr || s->proxy == nullptr ||
        s->scratch1 == nullptr || s->scratch2 == nullptr || s->cookie_free_names == nullptr || s->lock == nullptr) {
        free_request_settings(s);
        return nullptr;
    }
    return s;
}

// No lock is taken, so no other thread may still use the record.
void free_request_settings(request_settings *settings)
{
    if (settings == nullptr)
        return;
    free_http_cookies(settings->cookies);
    for (d_strings *v : {settings->credential_sites, settings->authorizations, settings->substitution_sources,
                         settings->substitution_targets})
        if (v != nullptr)
            rm_d_strings(v, v->owner);
    free_d_string(settings->proxy);
    // The working strings held a password: leave nothing of it in freed memory.
    for (d_string *s : {settings->scratch1, settings->scratch2})
        if (s != nullptr) {
            clean_d_string(s);
            free_d_string(s);
        }
    if (settings->cookie_free_names != nullptr)
        rm_alp_dic_d143(settings->cookie_free_names, settings->cookie_free_names->owner);
    if (settings->lock != nullptr)
        free_qvrwlock(settings->lock);
    qv_free(settings);
}

void set_retries_request_settings(request_settings *settings, uint32_t retries)
{
    write_hold hold(settings->lock);
    settings->retries = retries;
}

uint32_t get_retries_request_settings(request_settings *settings)
{
    read_hold hold(settings->lock);
    return settings->retries;
}

void set_wait_request_settings(request_settings *settings, uint32_t milliseconds)
{
    write_hold hold(settings->lock);
    settings->wait = milliseconds;
}

uint32_t get_wait_request_settings(request_settings *settings)
{
    read_hold hold(settings->lock);
    return settings->wait;
}

void set_timeout_request_settings(request_settings *settings, uint32_t timeout)
{
    write_hold hold(settings->lock);
    settings->timeout = timeout;
}

uint32_t get_timeout_request_settings(request_settings *settings)
{
    read_hold hold(settings->lock);
    return settings->timeout;
}

void set_proxy_request_settings(request_settings *settings, const char *proxy)
{
    write_hold hold(settings->lock);
    // A failed copy is treated like null and clears the proxy, so a partial address is never used.
    if (proxy == nullptr || !strcpy_d_string(settings->proxy, proxy))
        clear_d_string(settings->proxy);
}

void get_proxy_request_settings(request_settings *settings, d_string *out)
{
    read_hold hold(settings->lock);
    if (!strcpy_d_string(out, get_buff_d_string(settings->proxy)))
        clear_d_string(out);
}

int add_substitution_request_settings(request_settings *settings, const char *source, const char *target)
{
    if (source == nullptr || target == nullptr)
        return 0;
    write_hold hold(settings->lock);
    // The next free slot is the count, which is raised only after both halves are stored. If the
    // target fails, the pair is not counted and the next add writes over slot n.
    const uint32_t n = static_cast<uint32_t>(settings->nb_substitutions);
    if (!set_at_d_strings(settings->substitution_sources, n, source) ||
        !set_at_d_strings(settings->substitution_targets, n, target))
        return 0;
    settings->nb_substitutions++;
    return 1;
}

int add_credential_request_settings(request_settings *settings, const char *site, const char *user,
                                    const char *password)
{
    if (site == nullptr || user == nullptr || password == nullptr)
        return 0;
    write_hold hold(settings->lock);
    const uint32_t n = static_cast<uint32_t>(settings->nb_credentials);
    // User "a" with password "b" becomes "a:b", then "YTpi" in scratch2, then "Basic YTpi" in
    // scratch1. ok carries a failure along instead of returning, so the cleaning below runs either
    // way. The scratch strings are shared, which is one more reason for the write hold.
    int ok = sprintf_d_string(settings->scratch1, "%s:%s", user, password) > 0;
    ok = ok && qv_base64_encode(get_buff_d_string(settings->scratch1), last_c_d_string(settings->scratch1),
                                settings->scratch2) != nullptr;
    // Growing for "Basic ..." would free the buffer that holds the password as it is.
    clean_d_string(settings->scratch1);
    ok = ok && sprintf_d_string(settings->scratch1, "Basic %s", get_buff_d_string(settings->scratch2)) > 0;
    ok = ok && set_at_d_strings(settings->credential_sites, n, site) &&
         set_at_d_strings(settings->authorizations, n, get_buff_d_string(settings->scratch1));
    clean_d_string(settings->scratch1);
    clear_d_string(settings->scratch1);
    clean_d_string(settings->scratch2);
    clear_d_string(settings->scratch2);
    if (!ok)
        return 0;
    settings->nb_credentials++;
    return 1;
}

int add_cookie_request_settings(request_settings *settings, const char *domain, const char *path, const char *name,
                                const char *value)
{
    if (domain == nullptr || path == nullptr || name == nullptr || value == nullptr)
        return 0;
    write_hold hold(settings->lock);
    return add_cookie_http_cookies(settings->cookies, domain, path, 0, name, value);
}

int add_cookie_free_name_request_settings(request_settings *settings, const char *name)
{
    if (name == nullptr || *name == '\0')
        return 0;
    // Lowered before storing, because is_cookie_free looks up lower-case hosts: "Example.COM" is
    // kept as "example.com".
    const std::string lower = lower_ascii(name);
    write_hold hold(settings->lock);
    return in_add_alp_dic_d143(nullptr, lower.c_str(), settings->cookie_free_names) != QV_NONE;
}

void set_disable_all_cookies_request_settings(request_settings *settings, int32_t mode)
{
    write_hold hold(settings->lock);
    // Any value but 0 disables. The jar is left as it is, so its cookies come back into use when 0
    // is set.
    settings->disable_all_cookies = mode;
}

uint32_t get_cookie_count_request_settings(request_settings *settings)
{
    read_hold hold(settings->lock);
    return nb_cookies_http_cookies(settings->cookies);
}

int get_cookie_request_settings(request_settings *settings, uint32_t i, d_string *site, d_string *key,
                                d_string *value)
{
    read_hold hold(settings->lock);
    // Index test and reads share one hold, so the cookie cannot vanish between them. Between calls
    // the count may change, so a loop over i must be ready for 0.
    if (i >= nb_cookies_http_cookies(settings->cookies))
        return 0;
    const char *texts[] = {get_nth_site_http_cookies(settings->cookies, i), get_nth_key_http_cookies(settings->cookies, i),
                           get_nth_value_http_cookies(settings->cookies, i)};
    d_string *outs[] = {site, key, value};
    // Each output may be null and is then skipped. A missing text or a failed copy gives an empty
    // string, and the answer is still 1.
    for (int k = 0; k < 3; k++)
        if (outs[k] != nullptr && !strcpy_d_string(outs[k], texts[k] != nullptr ? texts[k] : ""))
            clear_d_string(outs[k]);
    return 1;
}

uint32_t get_credential_count_request_settings(request_settings *settings)
{
    read_hold hold(settings->lock);
    return static_cast<uint32_t>(settings->nb_credentials);
}

int get_credential_request_settings(request_settings *settings, uint32_t i, d_string *site, d_string *scheme)
{
    read_hold hold(settings->lock);
    if (i >= static_cast<uint32_t>(settings->nb_credentials))
        return 0;
    if (site != nullptr && !strcpy_d_string(site, get_at_d_strings(nullptr, settings->credential_sites, i)))
        clear_d_string(site);
    if (scheme != nullptr) {
        const char *value = get_at_d_strings(nullptr, settings->authorizations, i);
        // Copies up to the first space: "Basic YTpi" yields "Basic", so the encoded user and
        // password stay inside.
        if (!strncpy_d_string(scheme, value, strcspn(value, " ")))
            clear_d_string(scheme);
    }
    return 1;
}

void get_user_agent_request_settings(request_settings *settings, d_string *out)
{
    clear_d_string(out);
    crawler *owner = settings->owner;
    if (owner == nullptr)
        return;
    // The administration pages change the agent under the crawler lock; the settings' own
    // lock is not held here, so the two never nest.
    lock_qvnlock(owner->lock);
    if (owner->user_agent != nullptr && !strcpy_d_string(out, get_buff_d_string(owner->user_agent)))
        clear_d_string(out);
    unlock_qvnlock(owner->lock);
}

int are_cookies_disabled_request_settings(request_settings *settings, const char *url)
{
    if (url == nullptr)
        return 1;
    read_hold hold(settings->lock);
    return cookies_disabled_locked(settings, url) ? 1 : 0;
}

int cookies_for_url_request_settings(request_settings *settings, const char *url, d_string *out)
{
    clear_d_string(out);
    if (url == nullptr)
        return 0;
    write_hold hold(settings->lock);
    // The test and the lookup share one hold, so cookies cannot be switched off between them.
    // Every answer of 0 leaves out empty.
    if (cookies_disabled_locked(settings, url))
        return 0;
    if (cookies_for_url_http_cookies(settings->cookies, url, out) == 0) {
        clear_d_string(out);
        return 0;
    }
    return 1;
}

int set_cookie_request_settings(request_settings *settings, const char *host, const char *path, const char *value)
{
    if (host == nullptr || value == nullptr)
        return 0;
    write_hold hold(settings->lock);
    // Stored whatever disable_all_cookies says: that switch and the cookie-free names are applied
    // when cookies are asked for. A null path is passed on.
    return parse_http_header_http_cookies(settings->cookies, host, path, value, -1);
}

int find_credential_request_settings(request_settings *settings, const char *url, d_string *out)
{
    clear_d_string(out);
    origin where;
    if (url == nullptr || !origin_of_url(url, &where))
        return 0;
    read_hold hold(settings->lock);
    // The first matching site wins, so a narrow site must be added before a ".example.com" that
    // also covers it. A failed copy ends the search instead of trying a later match.
    for (uint32_t i = 0; i < static_cast<uint32_t>(settings->nb_credentials); i++) {
        if (!site_matches(get_at_d_strings(nullptr, settings->credential_sites, i), where))
            continue;
        if (!strcpy_d_string(out, get_at_d_strings(nullptr, settings->authorizations, i))) {
            clear_d_string(out);
            return 0;
        }
        return 1;
    }
    return 0;
}

int write_request_settings(request_settings *settings, FILE *stream)
{
    read_hold hold(settings->lock);
    d_strings *no_values = init_d_strings(1);
    if (no_values == nullptr)
        return 0;
    // The order is the dump's format. no_values takes the place of the authorizations, although
    // nb_credentials still gives the real count. The hold lasts over the writing, so setters wait
    // until the stream is done.
    int ok = qv_write_int32_t(stream, kDumpVersion) && qv_write_int32_t(stream, static_cast<int32_t>(settings->retries)) &&
             qv_write_int32_t(stream, static_cast<int32_t>(settings->wait)) &&
             qv_write_int32_t(stream, static_cast<int32_t>(settings->timeout)) &&
             write_masked_cookies(settings->cookies, stream) && qv_write_int32_t(stream, settings->nb_credentials) &&
             write_d_strings(stream, settings->credential_sites) && write_d_strings(stream, no_values) &&
             qv_write_int32_t(stream, settings->nb_substitutions) &&
             write_d_strings(stream, settings->substitution_sources) &&
             write_d_strings(stream, settings->substitution_targets) && write_d_string_2(stream, settings->proxy, 0) &&
             write_empty_string(stream) && write_empty_string(stream) &&
             write_alp_dic_d143(stream, settings->cookie_free_names) &&
             qv_write_int32_t(stream, settings->disable_all_cookies);
    rm_d_strings(no_values, no_values->owner);
    // Buffered output can fail late, so 1 is given only once fflush succeeded.
    return ok && fflush(stream) == 0 ? 1 : 0;
}
