// http_manager: the HTTP client of the crawler. One manager keeps the client's state across
// fetches (cookie jar, authorization jar, proxy, settings, log channel, callbacks); one call
// per method performs a whole fetch over the full transfer (transfer.h) with cookies,
// authentication, redirects and retries. It may be shared by threads once configured: only
// its two jars change during a fetch, and each carries its own lock.
//
// Credentials stay with their origin: stored values are keyed by scheme, host, port and
// realm, and a redirect to another origin (or from https to anything else) drops the
// Authorization and Proxy-Authorization fields the request carried. The saved state never
// holds credentials, and logs show URLs with their passwords hidden.
#pragma once

#include <cstdint>
#include <cstdio>

struct authenticator;
struct authorization_jar;
struct cookie_jar;
struct d_string;
struct dt_engine;
struct http_idle_connections;
struct http_settings;
struct qvlogging;
struct request_http;
struct response_http;
struct url_http;

constexpr int32_t HTTP_MANAGER_LOG_LEVEL = 2;                 // the level of every message
extern const char HTTP_MANAGER_LOG_MODULE[];                  // "HTTP_MANAGER"
constexpr uint64_t HTTP_MANAGER_PROXY_CAPACITY = 100;
constexpr uint64_t HTTP_MANAGER_IDLE_CAPACITY = 16;          // idle connections kept at most

// Callbacks. The authentication ones fill the authenticator's credentials for the origin
// (set_credential_authenticator); leaving them empty declines. The body one returns 0 to
// refuse the body after the head came.
using http_manager_auth_callback = void (*)(request_http *request, authenticator *fresh, void *data);
using http_manager_body_callback = int (*)(request_http *request, response_http *response, void *data);
using http_manager_start_callback = void (*)(request_http *request, void *data);
using http_manager_end_callback = void (*)(request_http *request, response_http *response, void *data);
// The pause before a further attempt; sleep_qvthread unless replaced (tests drive it).
using http_manager_sleep_function = void (*)(uint32_t milliseconds, void *data);

struct http_manager {
    cookie_jar *cookies;                               // owned
    authorization_jar *authorizations;                 // owned; origin key -> Authorization value
    d_string *proxy_host;                              // empty: no proxy
    int32_t proxy_port;
    http_settings *settings;                           // owned
    qvlogging *log;                                    // not owned; null: nothing logged
    http_manager_auth_callback require_auth;           // each callback null when unset
    void *require_auth_data;
    http_manager_auth_callback require_proxy_auth;
    void *require_proxy_auth_data;
    http_manager_body_callback body_allowed;
    void *body_allowed_data;
    http_manager_start_callback request_start;
    void *request_start_data;
    http_manager_end_callback response_end;
    void *response_end_data;
    http_manager_sleep_function sleep;                 // never null
    void *sleep_data;
    http_idle_connections *idle;                       // owned; kept-alive connections between fetches
    int32_t keep_connections;                          // 1: connections outlive their fetch
};

// Life cycle. init: empty jars, no proxy (port 0), default settings, no channel, no
// callbacks; null when memory ran out. free takes null and closes the idle connections.
//
// Each fetch closes its connection at its end unless keep_connections is set: then,
// between fetches, the manager keeps one idle plain-http connection per origin (scheme,
// host, port and proxy), at most HTTP_MANAGER_IDLE_CAPACITY of them, under its own lock:
// only one whose last response said Connection: keep-alive and was read to its end. A fetch
// takes its origin's connection when the peer has not closed it; a kept connection that
// fails before any byte of the response came is given up and the request sent once more on
// a fresh connection, which is not a retry.
http_manager *init_http_manager();
void free_http_manager(http_manager *manager);

// Configuration, before fetching starts (not synchronised). Getters are borrowed; the jar
// and settings setters free what was there and take ownership of what they are given.
cookie_jar *get_cookie_jar_http_manager(const http_manager *manager);
void set_cookie_jar_http_manager(http_manager *manager, cookie_jar *jar);
authorization_jar *get_authorization_jar_http_manager(const http_manager *manager);
http_settings *get_http_settings_http_manager(const http_manager *manager);
void set_http_settings_http_manager(http_manager *manager, http_settings *settings);
void set_logging_http_manager(http_manager *manager, qvlogging *channel);
void set_proxy_http_manager(http_manager *manager, const char *host, int32_t port);   // host copied; null empties
const char *get_proxy_host_http_manager(const http_manager *manager);                  // null when none
int32_t get_proxy_port_http_manager(const http_manager *manager);
void set_require_authentication_callback_http_manager(http_manager *manager, http_manager_auth_callback f, void *data);
void set_require_proxy_authentication_callback_http_manager(http_manager *manager, http_manager_auth_callback f,
                                                            void *data);
void set_is_read_response_body_allowed_callback_http_manager(http_manager *manager, http_manager_body_callback f,
                                                             void *data);
void set_request_start_callback_http_manager(http_manager *manager, http_manager_start_callback f, void *data);
void set_response_end_callback_http_manager(http_manager *manager, http_manager_end_callback f, void *data);
void set_keep_connections_http_manager(http_manager *manager, int on);   // off at init; off closes the idle ones
int get_keep_connections_http_manager(const http_manager *manager);
void set_sleep_function_http_manager(http_manager *manager, http_manager_sleep_function f, void *data);  // null: the default

// Fetching. generate clears the request, sets its URL and adds Accept, Proxy-Connection,
// Connection, User-Agent, Cookie, Authorization and Proxy-Authorization as the manager
// holds them; 1, or 0 when the URL is not taken. The fetches give 1 on success (2xx, 304)
// and 0 on failure; the response then holds the last code: the server's, 400 when no socket
// could be opened or the head was refused, 504 when the connection or transfer failed.
// The pool may be null.
int generate_request_http_manager(request_http *request, http_manager *manager, const char *url, dt_engine *pool);
int get_uri_http_manager(http_manager *manager, request_http *request, response_http *response, dt_engine *pool);
int head_uri_http_manager(http_manager *manager, request_http *request, response_http *response, dt_engine *pool);
int delete_uri_http_manager(http_manager *manager, request_http *request, response_http *response, dt_engine *pool);
int post_uri_http_manager(http_manager *manager, request_http *request, response_http *response, const void *body,
                          uint32_t length, dt_engine *pool);
int put_uri_http_manager(http_manager *manager, request_http *request, response_http *response, const void *body,
                         uint32_t length, dt_engine *pool);
// The response's cookie handler: stores the cookie a Set-Cookie value sets in the manager's
// jar (data is the manager). 1 when a cookie was stored.
int deal_with_set_cookie_header_cookie_http_manager(url_http *url, const char *value, void *data);

// Files. Layout: cookie jar (write_cookie_jar), proxy host (write_d_string), int32 proxy
// port (little-endian), settings (write_http_settings), authorization jar
// (write_authorization_jar), always written empty so no credential reaches a checkpoint.
// write: 1 when all was written. read: a new manager without channel or callbacks and with
// an empty authorization jar whatever the stream holds, or null after raising (the parts'
// own errors, or "Truncated HTTP manager") or out of memory.
int write_http_manager(http_manager *manager, FILE *file);
http_manager *read_http_manager(FILE *file);
// The banner, "proxy=%s:%d", the jars' and settings' print forms (cookies by name,
// authorizations by scheme only), the four callback lines, the banner.
void print_http_manager(http_manager *manager, FILE *out);
