// cookie_jar: the HTTP client's cookies. network_cookie records come from Set-Cookie values
// (parse_set_cookie_header) or Netscape cookies.txt files (parse_cookies_file); the jar keeps
// them in arrival order, builds the Cookie value of each request (dropping expired ones on the
// way), and has the binary form the HTTP manager's saved state carries. Domains, paths and
// Domain attributes follow the rules of cookie_rules.h. Prints and messages show a cookie's
// name, never its value. The jar is shared by threads under a writer-preferring lock; cookie
// records handed in or out are the caller's.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvhttp/cookie_rules.h"

struct d_string;
struct dp_tab;
struct qvrwlock;

// Bounds on what servers can make a client keep (COOKIE_MAX_NAME_VALUE, COOKIE_JAR_MAX_COOKIES,
// the least RFC 6265 asks clients to hold): a longer name and value is refused; a full jar
// lets its oldest cookie go for a new one.

struct network_cookie {
    d_string *domain;   // ".domain" from a Domain attribute, or the bare host of a host-only cookie
    d_string *path;
    d_string *name;
    d_string *value;
    uint64_t expires;   // seconds since the epoch; 0 = no expiry (1 = already expired)
    int32_t secure;     // 1: sent over https only
};

struct cookie_jar;
// Stored and reported only; nothing here calls it.
using cookie_expiration_handler = void (*)(const network_cookie *cookie, void *data);

struct cookie_jar {
    dp_tab *cookies;                      // network_cookie *, owned, slots 0 .. count - 1
    uint64_t count;
    cookie_expiration_handler handler;    // null when none
    void *handler_data;
    qvrwlock *lock;                       // over the whole jar
};

// Cookies. Constructors give null only when memory ran out; setters copy (null empties)
// and give 1, or 0 when memory ran out; getters return borrowed texts.
network_cookie *init_network_cookie();
void free_network_cookie(network_cookie *cookie);          // null passes
network_cookie *copy_network_cookie(const network_cookie *cookie);
int set_domain_network_cookie(network_cookie *cookie, const char *text);
const char *get_domain_network_cookie(const network_cookie *cookie);
int set_path_network_cookie(network_cookie *cookie, const char *text);
const char *get_path_network_cookie(const network_cookie *cookie);
int set_name_network_cookie(network_cookie *cookie, const char *text);
const char *get_name_network_cookie(const network_cookie *cookie);
int set_value_network_cookie(network_cookie *cookie, const char *text);
const char *get_value_network_cookie(const network_cookie *cookie);
void set_secure_network_cookie(network_cookie *cookie, int32_t secure);
int32_t get_secure_network_cookie(const network_cookie *cookie);
void set_expires_network_cookie(network_cookie *cookie, uint64_t expires);
uint64_t get_expires_network_cookie(const network_cookie *cookie);
// Record layout (little-endian): domain, path, name, value as write_d_string records,
// int32 secure, int64 expires. The writer gives 1 when every write was taken, else 0.
int write_network_cookie(const network_cookie *cookie, FILE *file);
// A new cookie, or null after a damaged or truncated record (code 0) or out of memory.
network_cookie *read_network_cookie(FILE *file);
// "domain TRUE path TRUE|FALSE expires name\n": the value is never printed.
void print_network_cookie(const network_cookie *cookie, FILE *out);

// The jar's life cycle.
cookie_jar *init_cookie_jar();                 // empty, with its lock; null when memory ran out
void free_cookie_jar(cookie_jar *jar);         // null passes; nobody may hold the lock
void clear_cookie_jar(cookie_jar *jar);        // null passes; count 0
void set_pass_expiration_handler_cookie_jar(cookie_jar *jar, cookie_expiration_handler handler, void *data);

// Contents. set_ stores a copy, replacing the first cookie of equal domain (one leading
// "." ignored), path and name (byte for byte), else appending it (the first cookie leaves
// a jar of COOKIE_JAR_MAX_COOKIES); 1, or 0 when memory ran out.
int set_cookie_cookie_jar(cookie_jar *jar, const network_cookie *cookie);
uint64_t get_nb_cookies_cookie_jar(cookie_jar *jar);
// Copies the cookie at index into out: 1, or 0 past the count (out unchanged).
int get_nth_cookie_cookie_jar(network_cookie *out, cookie_jar *jar, uint64_t index);
// The Cookie value for the URL ("a=1; b=2", jar order) into out: cookies whose domain the
// URL's host domain-matches, whose path covers the URL's path and, when secure, only for
// https. Expired matching cookies are removed instead. 1 when the value is not empty.
int cookies_for_url_cookie_jar(d_string *out, cookie_jar *jar, const char *url);

// Files. Layout: int64 version 1, int64 count, count cookie records. The writer gives 1
// when every write was taken (flushed), else 0. The reader ignores the version and gives a
// new jar, or null after a damaged or truncated stream (code 0) or out of memory.
int write_cookie_jar(cookie_jar *jar, FILE *file);
cookie_jar *read_cookie_jar(FILE *file);
void print_cookie_jar(cookie_jar *jar, FILE *out);

// Outside texts.
// The cookie a Set-Cookie value sets for a request to url, new; null when it names no
// cookie (no name=value pair, an empty name, or name and value longer than
// COOKIE_MAX_NAME_VALUE), when its Domain attribute is refused by
// is_domain_allowed_cookie_rules, or out of memory.
network_cookie *parse_set_cookie_header(const char *url, const char *header);
// Reads a Netscape cookies.txt file into slots 0, 1, ... of table (new cookies, the
// caller's): the number stored. A file that cannot be read gives 0 after the warning
// "Fail to read cookies file %s\n" through the diagnostics sink.
uint32_t parse_cookies_file(dp_tab *table, const char *path);
// The same over text in memory (length bytes, NULs included).
uint32_t parse_cookies_text(dp_tab *table, const char *text, uint64_t length);
