// http_cookies: the flat cookie table offered to embedding hosts. Entries are (site, key,
// value, expiry) in four parallel columns, the site being the cookie's domain followed by its
// path unless that is "/". Filled from Set-Cookie values and Netscape cookies files; asked
// for the Cookie value of a URL, matched on the URL's parsed host and path by the rules of
// cookie_rules.h; saved and restored. Log lines name cookies by key, never by value. No
// lock: a host uses one table from one thread at a time. The HTTP client's own store is
// cookie_jar.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;

// Told, after an expired entry left the table, its site, an empty text, its expiry, key
// and value, and the handler's data.
using http_cookies_notify = void (*)(const char *site, const char *empty, uint32_t expiry, const char *key,
                                     const char *value, void *data);

struct http_cookies {
    d_strings *sites;              // domain, then the path unless it is "/"
    d_strings *keys;               // cookie names
    d_strings *values;
    dl_tab *expiry;                // uint32 seconds since the epoch; 0 = no expiry (1 = expired)
    uint32_t count;                // entry i is slot i of the four columns
    http_cookies_notify notify;    // null when none
    void *notify_data;
};

// Life cycle. init gives null only when memory ran out.
http_cookies *init_http_cookies();
void free_http_cookies(http_cookies *table);    // null passes
void clear_http_cookies(http_cookies *table);   // count 0
void set_notify_handler_http_cookies(http_cookies *table, http_cookies_notify handler, void *data);

// Adding. An expiry that is not 0 and lies before now refuses the cookie (logged, not
// stored); an entry of equal site and key (byte for byte) takes the new value and expiry;
// otherwise the entry is appended. 1 when stored, 0 when refused or out of memory.
int add_cookie_http_cookies(http_cookies *table, const char *domain, const char *path, uint32_t expiry,
                            const char *key, const char *value);
// One Set-Cookie value (length bytes, -1: up to the NUL) from the host default_site with
// default_path: 0 when it holds no "=", when its Domain attribute is refused
// (is_domain_allowed_cookie_rules) or when the cookie was not stored; else 1.
int parse_http_header_http_cookies(http_cookies *table, const char *default_site, const char *default_path,
                                   const char *header, int64_t length);
// Netscape cookies.txt lines: the number of lines turned into cookies, those refused as
// outdated included. The file form gives 0 when the file cannot be read.
uint32_t parse_ns_file_http_cookies(http_cookies *table, const char *path);
uint32_t parse_ns_stream_http_cookies(http_cookies *table, const char *text, uint64_t length);

// Asking. The Cookie value for the URL into out ("a=1; b=2; ", table order): entries whose
// domain the URL's host domain-matches and whose path covers the URL's path. Expired
// matching entries are removed instead (logged, then the handler told). 1 when not empty.
int cookies_for_url_http_cookies(http_cookies *table, const char *url, d_string *out);
uint32_t nb_cookies_http_cookies(const http_cookies *table);
// Borrowed texts, null (expiry 0) past the count.
const char *get_nth_site_http_cookies(const http_cookies *table, uint32_t index);
const char *get_nth_key_http_cookies(const http_cookies *table, uint32_t index);
const char *get_nth_value_http_cookies(const http_cookies *table, uint32_t index);
uint32_t get_nth_expiry_date_http_cookies(const http_cookies *table, uint32_t index);

// Files. Layout (little-endian): int32 version 1, int32 count, count × int32 expiry, then
// sites, keys and values as write_d_strings records. The writer gives 1 when every write was
// taken (flushed), else 0. The reader fills table (a new one when null) and gives it, or
// null after "Unknown version (%u)" or a damaged or truncated stream (code 0), a given table
// then left untouched.
int write_http_cookies(const http_cookies *table, FILE *file);
http_cookies *read_http_cookies(http_cookies *table, FILE *file);
