// Robots rules: fetching robots.txt, reading its groups and Disallow lines, checking URLs.
#include "qvhttp/robot_http.h"

#include <cctype>
#include <cstring>
#include <string>

#include "qvhttp/request.h"
#include "qvhttp/transfer.h"
#include "qvhttp/url.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/str_services.h"

namespace {

constexpr uint32_t kRuleSlots = 256;
constexpr uint64_t kAgentCapacity = 100;

std::string lowered(const char *text)
{
    std::string s = text == nullptr ? "" : text;
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// "http://" lower-cased host, ":port" unless 80: the prefix of every rule of the site.
std::string site_of(const url_http *url)
{
    std::string site = "http://" + lowered(get_remote_host_url_http(url));
    if (get_port_url_http(url) != 80)
        site += ":" + std::to_string(get_port_url_http(url));
    return site;
}

// The URL as rules are written: its site prefix and path; the text itself when it does not
// parse as an http URL.
std::string comparable_url(const char *text)
{
    url_http *url = init_url_http();
    std::string form = text;
    if (url != nullptr && parse_url_http(url, text) && get_protocol_url_http(url) == URL_HTTP)
        form = site_of(url) + get_uri_url_http(url);
    free_url_http(url);
    return form;
}

}  // namespace

robot_http *init_robot_http()
{
    robot_http *robots = static_cast<robot_http *>(qv_alloc0(sizeof(robot_http)));
    if (robots == nullptr)
        return nullptr;
    robots->rules = init_d_strings(kRuleSlots);
    robots->user_agent = robots->rules == nullptr ? nullptr : init_d_string(kAgentCapacity);
    if (robots->user_agent == nullptr) {
        free_robot_http(robots);
        return nullptr;
    }
    return robots;
}

void free_robot_http(robot_http *robots)
{
    if (robots == nullptr)
        return;
    if (robots->rules != nullptr)
        rm_d_strings(robots->rules, 0);
    free_d_string(robots->user_agent);
    qv_free(robots);
}

void clear_robot_http(robot_http *robots)
{
    clear_d_strings(robots->rules);
    clear_d_string(robots->user_agent);
    robots->count = 0;
}

int set_user_agent_robot_http(robot_http *robots, const char *agent)
{
    return strcpy_d_string(robots->user_agent, agent == nullptr ? "" : agent);
}

const char *get_user_agent_robot_http(const robot_http *robots)
{
    return last_c_d_string(robots->user_agent) == 0 ? nullptr : get_buff_d_string(robots->user_agent);
}

uint32_t parse_robot_http(robot_http *robots, const char *site, const char *body, uint64_t length)
{
    const char *agent = get_buff_d_string(robots->user_agent);
    const bool has_agent = last_c_d_string(robots->user_agent) > 0;
    bool applies = false;
    uint32_t added = 0;
    uint64_t i = 0;
    while (i < length) {
        // A line ends at LF, CR LF or a lone CR.
        const uint64_t start = i;
        while (i < length && body[i] != '\n' && body[i] != '\r')
            i++;
        const std::string line(body + start, static_cast<size_t>(i - start));
        if (i < length && body[i] == '\r') {
            i++;
            if (i < length && body[i] == '\n')
                i++;
        } else if (i < length) {
            i++;   // the LF
        }
        if (line.size() >= 11 && qv_strncasecmp(line.c_str(), "USER-AGENT:", 11) == 0) {
            applies = line.find('*') != std::string::npos || (has_agent && line.find(agent, 11) != std::string::npos);
            continue;
        }
        if (!applies || line.size() < 9 || qv_strncasecmp(line.c_str(), "DISALLOW:", 9) != 0)
            continue;
        const size_t slash = line.find('/', 9);
        if (slash == std::string::npos)
            continue;
        const size_t end = line.find_first_of(" \t", slash);
        const std::string path = line.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
        if (path.empty())
            continue;
        if (!d_strings_add_str(robots->rules, (std::string(site) + path).c_str()))
            break;
        robots->count++;
        added++;
    }
    return added;
}

void get_url_robot_http(robot_http *robots, const url_http *url)
{
    if (url == nullptr || get_protocol_url_http(url) != URL_HTTP)
        return;
    url_http *copy = init_url_http();
    d_string *text = init_d_string(64);
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    if (copy != nullptr && text != nullptr && request != nullptr && response != nullptr) {
        copy_url_url_http(copy, url);
        if (set_uri_url_http(copy, "/robots.txt") && to_string_url_http(text, copy) &&
            set_url_request_http(request, get_buff_d_string(text))) {
            set_method_request_http(request, HTTP_GET);
            set_max_body_request_http(request, ROBOT_HTTP_MAX_BODY);
            const int status = http_http(request, response);
            if (status >= 200 && status <= 299) {
                const d_string *body = get_content_response_http(response);
                parse_robot_http(robots, site_of(url).c_str(), get_buff_d_string(body), last_c_d_string(body));
            }
        }
    }
    free_response_http(response);
    free_request_http(request);
    free_d_string(text);
    free_url_http(copy);
}

void get_robot_http(robot_http *robots, const char *url)
{
    url_http *parsed = init_url_http();
    if (parsed != nullptr && url != nullptr && parse_url_http(parsed, url))
        get_url_robot_http(robots, parsed);
    free_url_http(parsed);
}

robot_http *load_url_robot_http(const url_http *url, const char *agent)
{
    robot_http *robots = init_robot_http();
    if (robots == nullptr)
        return nullptr;
    if (set_user_agent_robot_http(robots, agent))
        get_url_robot_http(robots, url);
    if (robots->count == 0) {
        free_robot_http(robots);
        return nullptr;
    }
    return robots;
}

robot_http *load_robot_http(const char *url, const char *agent)
{
    url_http *parsed = init_url_http();
    robot_http *robots = nullptr;
    if (parsed != nullptr && url != nullptr && parse_url_http(parsed, url))
        robots = load_url_robot_http(parsed, agent);
    free_url_http(parsed);
    return robots;
}

int is_crawlable_robot_http(const robot_http *robots, const char *url)
{
    if (url == nullptr || robots->count == 0)
        return 1;
    const std::string form = comparable_url(url);
    for (uint32_t i = 0; i < robots->count; i++) {
        const char *rule = get_at_d_strings(nullptr, robots->rules, i);
        if (strncmp(form.c_str(), rule, strlen(rule)) == 0)
            return 0;
    }
    return 1;
}
