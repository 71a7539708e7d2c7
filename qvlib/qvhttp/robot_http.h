// robot_http: the Disallow rules of one site's robots.txt that apply to one user agent, kept
// as absolute URL prefixes "http://" host [":" port when not 80] path, and the check of a URL
// against them. The file is fetched over plain http with the simple exchange (transfer.h).
// URLs are compared on their parsed origin, so a rule of a site on port 8080 applies to its
// URLs written with ":8080" and never to the same host on another port. One thread at a time.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct url_http;

// Largest robots.txt body read: a longer one is refused and gives no rules.
constexpr uint64_t ROBOT_HTTP_MAX_BODY = 512 * 1024;

struct robot_http {
    uint32_t count;         // rules
    d_strings *rules;       // absolute URL prefixes
    d_string *user_agent;   // empty: only the groups for "*" apply
};

// Life cycle. init gives null only when memory ran out.
robot_http *init_robot_http();
void free_robot_http(robot_http *robots);     // null passes
void clear_robot_http(robot_http *robots);    // no agent, no rules
int set_user_agent_robot_http(robot_http *robots, const char *agent);   // copies (null empties); 1, 0 out of memory
const char *get_user_agent_robot_http(const robot_http *robots);        // borrowed; null when empty

// Fetching. The robots.txt of the URL's site (plain http only): a 2xx body is parsed into
// rules added to the set; any other status or a failed exchange adds none.
void get_url_robot_http(robot_http *robots, const url_http *url);
void get_robot_http(robot_http *robots, const char *url);   // parses the text first; nothing when it does not parse
// A new set with the agent filled from the URL's site; null (nothing kept) when no rule was found.
robot_http *load_url_robot_http(const url_http *url, const char *agent);
robot_http *load_robot_http(const char *url, const char *agent);

// The rules of a robots.txt body (length bytes) for the site whose URL prefix is given
// ("http://host" or "http://host:port"): the number of rules added.
uint32_t parse_robot_http(robot_http *robots, const char *site, const char *body, uint64_t length);

// 0 when the URL (compared on its lower-cased host, its port and its path) begins with a
// rule, else 1.
int is_crawlable_robot_http(const robot_http *robots, const char *url);
