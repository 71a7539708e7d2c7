// robots_rules: the Disallow prefixes of one site's robots.txt that apply to the crawler's
// agent, as absolute URL prefixes "http://" host path, and the check of a URL against
// them. The spiders' robots manager keeps one record per host and locks on its own; a
// record never changes once parsed, so any number of threads may check against it.
// "Allow" lines are not read: a rule only ever forbids.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dt_engine;

constexpr uint32_t ROBOTS_RULES_SLOTS = 256;   // rules a new record has room for

struct robots_rules {
    uint32_t count;      // rules
    d_strings *rules;    // disallowed URL prefixes, in file order
};

// The fetcher's GET with its retries and redirects: the final HTTP status, with the body
// copied into content (the fetcher belongs to the calling spider).
using robots_get_robots_rules = int (*)(void *fetcher, const char *url, d_string *content);

// Fetches "http://" host "/robots.txt" (host as in a URL, port included) through get and
// parses a 2xx body: a new record, or null when the site has no rules for the agent, the
// fetch failed or memory ran out. Temporary strings come from the spider's pool.
robots_rules *fetch_robots_rules(const char *host, const char *agent, void *fetcher, robots_get_robots_rules get,
                                 dt_engine *pool);

// The rules of a robots.txt text of length bytes for the agent: a new record, or null when
// none apply (no section for the agent or for "*", a section without Disallow paths, or a
// Disallow line without a path in it, which opens the whole site). Field names and the
// agent are compared without regard to ASCII case; paths keep their case. The text is
// changed in place: CR, LF and NUL bytes become line ends (NUL). pool may be null.
robots_rules *parse_robots_rules(char *text, uint64_t length, const char *host, const char *agent, dt_engine *pool);

// 0 when the URL begins with a rule (byte for byte), else 1; null rules allow everything.
int is_allowed_robots_rules(const robots_rules *rules, const char *url);

void free_robots_rules(robots_rules *rules);   // null passes
