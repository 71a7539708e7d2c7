// fetcher: one spider's downloader. It fetches one URL at a time over the crawler's HTTP
// client, with the crawler's user agent, the shared cookies and Basic credentials, a
// bounded number of attempts and redirects followed. The record is private to its spider;
// everything shared is reached through the request settings, which lock themselves.
//
// Credentials and cookies follow the origin: an Authorization header leaves the request
// when a redirect moves to another scheme, host or port (it comes back only when that
// origin answers 401 and has credentials of its own), and the Cookie header is recomputed
// for every URL the fetch moves to.
#pragma once

#include <cstdint>

struct d_string;
struct request_http;
struct request_settings;
struct response_http;

// Status classes the attempts loop reads.
constexpr int32_t FETCHER_UNAUTHORIZED = 401;
constexpr int32_t FETCHER_NOT_MODIFIED = 304;

// The lookups a fetcher asks, installed by init_fetcher over its settings; a caller may
// swap them. Each answers 1 with the header value in out, else 0.
using fetcher_lookup = int (*)(void *data, const char *url, d_string *out);

struct fetcher {
    d_string *url;                      // the URL fetched, moved along by resolved redirects
    d_string *scratch;                  // header values while a request is prepared
    d_string *target;                   // a redirect's resolved URL
    request_http *request;
    response_http *response;            // its Set-Cookie values go into the settings' jar
    request_settings *settings;         // shared; not owned
    fetcher_lookup credentials_lookup;  // the Authorization value for a URL
    void *credentials_data;
    fetcher_lookup cookie_lookup;       // the Cookie value for a URL (cookie-free hosts get none)
    void *cookie_data;
    d_string *proxy;                    // the settings' proxy when the fetcher was made; "" for none
};

// Life cycle. init gives a fetcher over the shared settings (which must outlive it), or null
// when memory ran out; free takes null.
fetcher *init_fetcher(request_settings *settings);
void free_fetcher(fetcher *f);

// Fetches the URL: 1 when a 2xx answer came, with *elapsed (may be null) the whole seconds
// of that attempt, at least 1; else 0. At most retries + 2 attempts, with the settings' wait
// before each after the first; a 4xx other than 401, a 502 or a 505 ends the fetch, a 304
// ends it at once. 300, 301, 302, 303 and 307 move to their Location (resolved against the
// URL asked, control bytes percent-encoded); a 401 is retried once with the credentials of
// the URL's origin when it has some. referrer (null or "" for none) becomes a Referer field.
int fetch_url_fetcher(fetcher *f, const char *url, const char *referrer, uint32_t *elapsed);

// The last answer. get_url is the URL fetched after the redirects taken (borrowed).
const char *get_url_fetcher(const fetcher *f);
int32_t get_code_fetcher(const fetcher *f);
// The body (borrowed; NUL-terminated after its bytes) and its byte count, NUL bytes inside
// counted: binary bodies keep their length.
const char *get_content_fetcher(const fetcher *f, uint64_t *length);
// 1 with the Content-Type value copied into out, or 0 (out untouched) when there was none.
int get_content_type_fetcher(const fetcher *f, d_string *out);

// The fetch in the form robots_rules wants (robots_get_robots_rules): fetches the URL with
// the fetcher given as data and copies the body into content (emptied when no 2xx came).
// The last status.
int get_text_fetcher(void *f, const char *url, d_string *content);
