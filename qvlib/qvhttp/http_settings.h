// http_settings: the tunable limits of the HTTP manager (retries, time-out, retry delay,
// largest announced body, user agent, redirect switch), with the binary form the crawler's
// checkpoints keep and a text form for people. Plain values: no lock, set before fetching.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

constexpr uint64_t HTTP_SETTINGS_DEFAULT_TIMEOUT = 15;               // seconds
constexpr uint64_t HTTP_SETTINGS_DEFAULT_MAX_CONTENT = 10000000;     // bytes; 0 = no limit
constexpr uint64_t HTTP_SETTINGS_USER_AGENT_CAPACITY = 32;

struct http_settings {
    uint64_t num_retries;          // further attempts after the first
    uint64_t timeout;              // seconds, given to every prepared request
    uint64_t retry_delay;          // seconds before a further attempt
    uint64_t max_content_length;   // largest announced body accepted; 0 = no limit
    d_string *user_agent;          // User-Agent value; empty = no field
    int32_t disallow_redirect;     // non-zero: redirects are not followed
};

// Life cycle.
http_settings *init_http_settings();                // the defaults; null when memory ran out
void free_http_settings(http_settings *settings);   // null passes

// Access.
uint64_t get_num_retries_http_settings(const http_settings *settings);
void set_num_retries_http_settings(http_settings *settings, uint64_t n);
uint64_t get_timeout_http_settings(const http_settings *settings);          // seconds
void set_timeout_http_settings(http_settings *settings, uint64_t seconds);
uint64_t get_retry_delay_http_settings(const http_settings *settings);      // seconds
void set_retry_delay_http_settings(http_settings *settings, uint64_t seconds);
uint64_t get_max_content_length_http_settings(const http_settings *settings);
void set_max_content_length_http_settings(http_settings *settings, uint64_t bytes);
const char *get_user_agent_http_settings(const http_settings *settings);    // borrowed; null when empty
int set_user_agent_http_settings(http_settings *settings, const char *agent);  // copies (null empties); 1, 0 out of memory
void set_disallow_redirect_http_settings(http_settings *settings, int32_t flag);
int is_redirect_allowed_http_settings(const http_settings *settings);       // 1 when the flag is 0

// Files.
// 1 when every byte reached the stream (flushed), 0 on a write error.
int write_http_settings(const http_settings *settings, FILE *file);
// New settings, or null after "Truncated HTTP settings" (code 0) or when memory ran out.
http_settings *read_http_settings(FILE *file);
void print_http_settings(const http_settings *settings, FILE *out);
