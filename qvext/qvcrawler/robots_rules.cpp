// robots_rules: choosing the agent's section of a robots.txt and keeping its Disallow paths.
#include "qvcrawler/robots_rules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zade/dt_engine.h"

namespace {

// Turns the robots.txt section that fits the agent into a list of forbidden URL prefixes and tests
// URLs against it. fetch_robots_rules downloads the text and hands it to parse_robots_rules, which
// cuts it into NUL-ended lines, has choose_section pick one agent line and gathers the Disallow
// paths below it. The line helpers work on views into the one text buffer, so that buffer must
// stay put while they run. A null record means that nothing is forbidden, and a failed fetch or a
// lack of memory gives that same answer.
constexpr std::string_view kAgentField = "user-agent";   // ":" not required, as robots files vary
constexpr std::string_view kDisallowField = "disallow:";

bool same_letter(char a, char b)
{
    // tolower wants an unsigned char value: a byte above 127 passed as a negative char would be
    // undefined behaviour.
    return tolower(static_cast<unsigned char>(a)) == tolower(static_cast<unsigned char>(b));
}

bool begins_with_field(std::string_view line, std::string_view field)
{
    // The size test must come first, since std::equal reads field.size() bytes of line without a
    // check of its own.
    return line.size() >= field.size() && std::equal(field.begin(), field.end(), line.begin(), same_letter);
}

bool contains_agent(std::string_view text, std::string_view agent)
{
    // An empty agent is refused because std::search finds an empty pattern at the start of any
    // non-empty text. Part of the value is enough for a match: agent "bot" fits ": MyBot/2".
    return !agent.empty() && std::search(text.begin(), text.end(), agent.begin(), agent.end(), same_letter) != text.end();
}

// The line starting at offset, up to its NUL (the text ends in one or at length).
std::string_view line_at(const char *text, uint64_t length, uint64_t offset)
{
    // Needs offset below length. In "ab\0cd" with length 5, offset 0 gives "ab"; offset 3 finds no
    // NUL, so stop is 5 and the line is "cd".
    const void *end = memchr(text + offset, '\0', length - offset);
    const uint64_t stop = end == nullptr ? length : static_cast<uint64_t>(static_cast<const char *>(end) - text);
    return {text + offset, stop - offset};
}

// Offset of the line chosen for the agent, or length when there is none.
uint64_t choose_section(const char *text, uint64_t length, std::string_view agent)
{
    uint64_t wildcard = length;
    for (uint64_t offset = 0; offset < length;) {
        const std::string_view line = line_at(text, length, offset);
        if (begins_with_field(line, kAgentField)) {
            // The agent is looked for in the value alone: the field name would match "agent".
            if (contains_agent(line.substr(kAgentField.size()), agent))
                return offset;
            // Only remembered, as a later line that names the agent still takes precedence. Of
            // several "*" lines the last one stays.
            if (line.find('*') != std::string_view::npos)
                wildcard = offset;
        }
        // The extra 1 steps over the NUL. A CR LF pair leaves an empty line between its two NULs,
        // and the walk still moves on by one.
        offset += line.size() + 1;
    }
    return wildcard;
}

robots_rules *new_robots_rules()
{
    auto *rules = static_cast<robots_rules *>(qv_alloc0(sizeof(robots_rules)));
    if (rules == nullptr)
        return nullptr;
    rules->rules = init_d_strings(ROBOTS_RULES_SLOTS);
    if (rules->rules == nullptr) {
        qv_free(rules);
        return nullptr;
    }
    return rules;
}

}   // namespace

robots_rules *parse_robots_rules(char *text, uint64_t length, const char *host, const char *agent, dt_engine *pool)
{
    if (text == nullptr || length == 0 || host == nullptr)
        return nullptr;
    for (uint64_t i = 0; i < length; i++)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = '\0';
    const uint64_t chosen = choose_section(text, length, agent == nullptr ? "" : agent);
    if (chosen >= length)
        return nullptr;
    d_string *rule = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(256);
    if (rule == nullptr)
        return nullptr;
    robots_rules *rules = nullptr;
    bool open_site = false;
    uint64_t offset = chosen + line_at(text, length, chosen).size() + 1;
    while (offset < length) {
        const std::string_view line = line_at(text, length, offset);
        // Moved on before the tests, so that the continue below cannot read the same line again.
        offset += line.size() + 1;
        if (begins_with_field(line, kAgentField))
            break;
        if (!begins_with_field(line, kDisallowField))
            continue;
        const size_t slash = line.find('/', kDisallowField.size());
        if (slash == std::string_view::npos) {
            open_site = true;
            break;
        }
        // With no blank after the path, find_first_of gives npos and min falls back to the line's
        // end. "Disallow: /a/b # x" has its slash at 10 and end at 14, so the path is "/a/b".
        const size_t end = std::min(line.find_first_of(" \t", slash), line.size());
        // The record is made at the first path found, which is why a section without paths ends in
        // null and not in an empty record.
        if (rules == nullptr && (rules = new_robots_rules()) == nullptr)
            break;
        strcpy_d_string(rule, "http://");
        fast_strcat_d_string(rule, host);
        const std::string_view path = line.substr(slash, end - slash);
        memcat_d_string(rule, path.data(), path.size());
        if (!d_strings_add_str_with_length(rules->rules, get_buff_d_string(rule),
                                           static_cast<uint32_t>(last_c_d_string(rule)))) {
            open_site = true;   // a partial list would forbid less than the site asks: keep none
            break;
        }
        // Raised only after the string is stored, so count never runs ahead of the list that
        // is_allowed_robots_rules walks.
        rules->count++;
    }
    // The string must go back the way it came: to the pool, or to the heap when there was none.
    if (pool != nullptr)
        release_ds_dt_engine(pool, rule);
    else
        free_d_string(rule);
    // Reached by a path-less Disallow line and by a failed append alike; prefixes gathered before
    // either are dropped.
    if (open_site) {
        free_robots_rules(rules);
        return nullptr;
    }
    return rules;
}

robots_rules *fetch_robots_rules(const char *host, const char *agent, void *fetcher, robots_get_robots_rules get,
                                 dt_engine *pool)
{
    if (host == nullptr || get == nullptr)
        return nullptr;
    d_string *url = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(64);
    d_string *content = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(1024);
    robots_rules *rules = nullptr;
    if (url != nullptr && content != nullptr) {
        // Always plain http: the crawler speaks no TLS.
        strcpy_d_string(url, "http://");
        fast_strcat_d_string(url, host);
        fast_strcat_d_string(url, "/robots.txt");
        // Emptied first, so that a get which writes nothing leaves length 0, which the parser
        // answers with null.
        clear_d_string(content);
        const int status = get(fetcher, get_buff_d_string(url), content);
        if (status >= 200 && status <= 299)
            rules = parse_robots_rules(get_buff_d_string(content), last_c_d_string(content), host, agent, pool);
    }
    if (pool != nullptr) {
        release_ds_dt_engine(pool, url);
        release_ds_dt_engine(pool, content);
    } else {
        free_d_string(url);
        free_d_string(content);
    }
    return rules;
}

int is_allowed_robots_rules(const robots_rules *rules, const char *url)
{
    if (rules == nullptr || url == nullptr)
        return 1;
    for (uint32_t i = 0; i < rules->count; i++) {
        const char *rule = get_at_d_strings(nullptr, rules->rules, i);
        // A rule covers whatever continues it: one ending in "/a" also forbids "/ab" and "/a/b".
        if (strncmp(url, rule, strlen(rule)) == 0)
            return 0;
    }
    return 1;
}

void free_robots_rules(robots_rules *rules)
{
    if (rules == nullptr)
        return;
    // The list goes first, as the record holds the pointer to it.
    rm_d_strings(rules->rules, 0);
    qv_free(rules);
}
