// admin_server: the administration thread of a running crawler: a small HTTP/1.0 server,
// one connection at a time and one request per connection, serving the pages of
// admin_pages on the crawler's admin port until the stop flag is set. Every page changes
// or reveals the crawl, so the server listens on loopback unless told otherwise, answers
// allow-listed peers only, and bounds each request in time and size: whatever a client
// sends ends in that client's reply, never in the server stopping or stalling.
#pragma once

#include <cstddef>
#include <cstdint>

struct crawler;
struct request_http;

constexpr uint32_t ADMIN_SERVER_DEFAULT_TIMEOUT_MS = 5000;    // a request's reading, and its reply
constexpr uint32_t ADMIN_SERVER_MAX_TIMEOUT_MS = 600000;       // longer time-outs are cut to this
constexpr uint32_t ADMIN_SERVER_DEFAULT_MAX_REQUEST = 65536;  // head and body bytes of one request
constexpr uint32_t ADMIN_SERVER_POLL_US = 1000;               // the longest wait before the stop flag is seen

// Called once the server listens, with the port it listens on (the chosen one for port 0).
using admin_server_listening = void (*)(void *data, int port);

struct crawler_admin_options {
    const char *bind_address;       // null or empty: loopback only
    const char *allow_list;         // peers allowed (addresses and CIDR blocks); null or empty: loopback
    const char *checkpoint_parent;  // the Checkpoint page's directories stay under it; null: the working directory
    uint32_t timeout_ms;            // 0: ADMIN_SERVER_DEFAULT_TIMEOUT_MS; at most ADMIN_SERVER_MAX_TIMEOUT_MS
    uint32_t max_request_bytes;     // 0: ADMIN_SERVER_DEFAULT_MAX_REQUEST
    admin_server_listening listening;   // null: nobody is told
    void *listening_data;
};

// The options crawler_admin_server_main uses from now on (copied; null restores the
// defaults). For the program, before run_crawler; guarded, so any thread may call it.
void set_crawler_admin_options(const crawler_admin_options *options);

// The administration thread body (a crawler_admin_main): serves with the options set
// above until the stop flag is set; returns at once when the admin port is -1. Returns null.
void *crawler_admin_server_main(void *crawler);
// The same with the given options (null: the defaults). 1 after serving, 0 when the port
// is -1 or no socket could be opened (logged).
int run_crawler_admin_server(crawler *crawler, const crawler_admin_options *options);

// How much of one request n received bytes hold: 1 when the head (to its empty line) and
// the body its Content-Length announces are all there (*head and *total set), 0 when more
// must come, -1 when the request would pass cap bytes.
int measure_admin_request(const char *bytes, size_t n, uint32_t cap, size_t *head, size_t *total);
// The measured bytes parsed by qvhttp's request reader: 1, or 0 when they hold no request line.
int parse_admin_request(request_http *request, const char *bytes, size_t head, size_t total);
