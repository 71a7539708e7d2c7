// request_settings: what every fetcher of a crawl shares: attempts, waits, the cookie jar,
// Basic credentials per site, URL substitutions (kept and dumped, never applied), the
// cookie-free host names and the proxy. One record per crawler, changed by the configuration
// and the administration pages while spiders read it: every access goes through its
// reader/writer lock, so callers never lock. The fetchers' lookups live here for that reason.
#pragma once

#include <cstdint>
#include <cstdio>

struct alp_dic_d143;
struct crawler;
struct d_string;
struct d_strings;
struct http_cookies;
struct qvrwlock;

constexpr uint32_t REQUEST_SETTINGS_RETRIES = 3;          // attempts after the first two
constexpr uint32_t REQUEST_SETTINGS_WAIT = 100;           // milliseconds between attempts
constexpr uint32_t REQUEST_SETTINGS_TIMEOUT = 300;        // kept in each request; the exchange has its own
constexpr uint32_t REQUEST_SETTINGS_COOKIE_FREE_SIZE = 1024;

struct request_settings {
    uint32_t retries;                 // extra attempts
    uint32_t wait;                    // milliseconds slept before each attempt after the first
    uint32_t timeout;
    http_cookies *cookies;            // the jar of every fetcher
    int32_t nb_credentials;
    d_strings *credential_sites;      // site texts, in the order they were added
    d_strings *authorizations;        // "Basic " and the Base64 of "user:password"
    int32_t nb_substitutions;
    d_strings *substitution_sources;
    d_strings *substitution_targets;
    d_string *proxy;                  // "" = none
    d_string *scratch1;               // "user:password" while a credential is built
    d_string *scratch2;               // its Base64 form
    crawler *owner;                   // gives the current user agent; null: none
    alp_dic_d143 *cookie_free_names;  // host suffixes that never get cookies
    int32_t disable_all_cookies;      // non-zero: no Cookie header at all
    qvrwlock *lock;
};

// Life cycle. init gives the defaults above for the crawler (null: no user agent), or null
// when memory ran out or the lock could not be made; free takes null.
request_settings *init_request_settings(crawler *owner);
void free_request_settings(request_settings *settings);

// Numbers, each under the lock.
void set_retries_request_settings(request_settings *settings, uint32_t retries);
uint32_t get_retries_request_settings(request_settings *settings);
void set_wait_request_settings(request_settings *settings, uint32_t milliseconds);
uint32_t get_wait_request_settings(request_settings *settings);
void set_timeout_request_settings(request_settings *settings, uint32_t timeout);
uint32_t get_timeout_request_settings(request_settings *settings);

// The proxy ("host:port" or an http URL; null or "" for none), and a copy of it into out.
void set_proxy_request_settings(request_settings *settings, const char *proxy);
void get_proxy_request_settings(request_settings *settings, d_string *out);

// Additions: 1, or 0 for a null text or when memory ran out (nothing half added).
int add_substitution_request_settings(request_settings *settings, const char *source, const char *target);
// Site texts are matched as origins, never as substrings (see find_credential_request_settings).
int add_credential_request_settings(request_settings *settings, const char *site, const char *user,
                                    const char *password);
// A cookie without expiry, as qvhttp's jar keeps it (its refusals give 0).
int add_cookie_request_settings(request_settings *settings, const char *domain, const char *path, const char *name,
                                const char *value);
// A host suffix ("b", "a.b"; compared without regard to ASCII case) whose hosts get no cookies.
int add_cookie_free_name_request_settings(request_settings *settings, const char *name);
void set_disable_all_cookies_request_settings(request_settings *settings, int32_t mode);

// Cookies and credentials for the administration pages. get_cookie copies entry i of the
// jar: 1, or 0 (outs untouched) past the count. get_credential gives the site of credential
// i and the scheme word of its value ("Basic"), never the secret: 1, or 0 past the count.
uint32_t get_cookie_count_request_settings(request_settings *settings);
int get_cookie_request_settings(request_settings *settings, uint32_t i, d_string *site, d_string *key,
                                d_string *value);
uint32_t get_credential_count_request_settings(request_settings *settings);
int get_credential_request_settings(request_settings *settings, uint32_t i, d_string *site, d_string *scheme);

// The fetchers' lookups.
// The crawler's current user agent into out ("" when none), read under the crawler lock:
// never called with that lock held (fetchers run outside it).
void get_user_agent_request_settings(request_settings *settings, d_string *out);
// 1 when no cookie may go with the URL: the disable-all mode is on, the URL has no site root
// (get_site_root_url_text) or has user information, or its host (port left out) is a
// cookie-free name or ends in "." and one of them. Else 0.
int are_cookies_disabled_request_settings(request_settings *settings, const char *url);
// The Cookie value for the URL into out ("k=v; " per cookie): 1 when cookies are allowed and
// one matched, else 0 (out emptied). The jar drops expired entries while it answers, so this
// takes the write lock.
int cookies_for_url_request_settings(request_settings *settings, const char *url, d_string *out);
// Stores one Set-Cookie value received from host for a request of path.
int set_cookie_request_settings(request_settings *settings, const char *host, const char *path, const char *value);
// The authorization value of the first credential whose site is the URL's origin, into out:
// 1, or 0 (out emptied) when none is. A site text is "[scheme://]host[:port][/...]": the
// scheme defaults to http, the port to the scheme's (80, 443, 21), the host is compared
// without regard to ASCII case and anything from the first "/" after it is ignored. It
// matches a URL of the same scheme, host and port only; a host text beginning with "."
// matches hosts that end in it (so at a dot boundary), with the same scheme and port.
// Credentials therefore never reach a host that merely contains the site's text, nor a URL
// with user information (whose host its readers do not agree on).
int find_credential_request_settings(request_settings *settings, const char *url, d_string *out);

// The settings' part of the crawler's state dump (little-endian, under the read lock):
//   int32 1, int32 retries, int32 wait, int32 time-out,
//   the cookie jar (write_http_cookies, every value written empty),
//   int32 credential count, d_strings sites, d_strings authorization values (written empty),
//   int32 substitution count, d_strings sources, d_strings targets,
//   d_string proxy, two d_string working strings (written empty),
//   the cookie-free names (write_alp_dic_d143), int32 disable-all-cookies mode.
// Strings go out as their text and NUL (write_d_string_2 without the whole buffer), so no
// stale bytes of a reused buffer reach the dump. 1 when every write was taken, else 0.
// The dictionary uses the stream's file cookies: close the stream with p_fclose.
int write_request_settings(request_settings *settings, FILE *stream);
