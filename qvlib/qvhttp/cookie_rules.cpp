// Domain, path and date rules shared by the cookie stores, and the public suffix list.
#include "qvhttp/cookie_rules.h"

#include <arpa/inet.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_set>

#include "qvstd/pcre_matcher.h"
#include "qvstd/qv_diag.h"
#include "qvstd/str_services.h"

namespace {

struct suffix_list {
    std::unordered_set<std::string> rules;       // "co.uk"
    std::unordered_set<std::string> wildcards;   // "ck" for "*.ck"
    std::unordered_set<std::string> exceptions;  // "www.ck" for "!www.ck"
};

std::string lowered(const char *text)
{
    std::string s = text == nullptr ? "" : text;
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Read once; a missing list leaves only the single-label rule, which still refuses "com".
const suffix_list &public_suffixes()
{
    static suffix_list list;
    static std::once_flag once;
    std::call_once(once, [] {
        FILE *in = fopen(COOKIE_PUBLIC_SUFFIX_FILE, "r");
        if (in == nullptr) {
            qv_diag(QV_DIAG_WARNING, "Cannot read the public suffix list %s\n", COOKIE_PUBLIC_SUFFIX_FILE);
            return;
        }
        char line[512];
        while (fgets(line, sizeof line, in) != nullptr) {
            const size_t n = strcspn(line, " \t\r\n");
            if (n == 0 || strncmp(line, "//", 2) == 0)
                continue;
            std::string rule = lowered(std::string(line, n).c_str());
            if (rule[0] == '!')
                list.exceptions.insert(rule.substr(1));
            else if (rule.rfind("*.", 0) == 0)
                list.wildcards.insert(rule.substr(2));
            else
                list.rules.insert(rule);
        }
        fclose(in);
    });
    return list;
}

const char *without_dot(const char *domain)
{
    return domain != nullptr && domain[0] == '.' ? domain + 1 : domain;
}

std::atomic<cookie_clock> installed_clock{nullptr};

// The Expires layouts and their time formats, in the order they are tried.
struct date_layout {
    const char *pattern;
    const char *format;
};
constexpr date_layout kDateLayouts[] = {
    {"^[a-zA-Z]{3,5}, \\d+-[a-zA-Z]+-\\d{2} \\d{2}:\\d{2}:\\d{2} GMT", "%a, %d-%b-%y %T GMT"},
    {"^[a-zA-Z]{3,5} [a-zA-Z]+ \\d\\d \\d{2}:\\d{2}:\\d{2} \\d{4} GMT", "%a %b %d %T %Y GMT"},
    {"^[a-zA-Z]{3,5}, \\d+-[a-zA-Z]+-\\d{4} \\d{2}:\\d{2}:\\d{2} GMT", "%a, %d-%b-%Y %T GMT"},
    {"^[a-zA-Z]{3,5}, \\d+ [a-zA-Z]+ \\d{4} \\d{2}:\\d{2}:\\d{2} GMT", "%a, %d %b %Y %T GMT"},
};

// The layouts' patterns, plain and anchored, compiled once per thread: a date is read per
// Expires attribute, under a store's write lock. One memory refused is made again next time.
struct date_matchers {
    static constexpr size_t kLayouts = sizeof kDateLayouts / sizeof kDateLayouts[0];
    pcre_matcher *layouts[2][kLayouts] = {};
    pcre_matcher *get(int anchored, size_t i)
    {
        pcre_matcher *&m = layouts[anchored ? 1 : 0][i];
        if (m == nullptr)
            m = init_pcre_matcher((std::string(kDateLayouts[i].pattern) + (anchored ? "$" : "")).c_str());
        return m;
    }
    date_matchers() = default;
    ~date_matchers()
    {
        for (auto &row : layouts)
            for (pcre_matcher *m : row)
                free_pcre_matcher(m);
    }
    date_matchers(const date_matchers &) = delete;
    date_matchers &operator=(const date_matchers &) = delete;
};

}  // namespace

int is_ip_address_cookie_rules(const char *host)
{
    if (host == nullptr || host[0] == '\0')
        return 0;
    std::string h = host;
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    unsigned char address[16];
    return inet_pton(AF_INET, h.c_str(), address) == 1 || inet_pton(AF_INET6, h.c_str(), address) == 1 ? 1 : 0;
}

int is_public_suffix_cookie_rules(const char *domain)
{
    const std::string d = lowered(without_dot(domain));
    if (d.empty())
        return 1;
    const suffix_list &list = public_suffixes();
    if (list.exceptions.count(d) != 0)
        return 0;
    if (list.rules.count(d) != 0)
        return 1;
    const size_t dot = d.find('.');
    if (dot == std::string::npos)
        return 1;   // the default rule "*": every top-level label
    return list.wildcards.count(d.substr(dot + 1)) != 0 ? 1 : 0;
}

int domain_match_cookie_rules(const char *host, const char *domain)
{
    // Runs per stored cookie per request: the suffix is compared in place, and the IP test
    // (two parses) only runs once the suffix fits.
    domain = without_dot(domain);
    if (host == nullptr || domain == nullptr)
        return 0;
    const size_t h = strlen(host), d = strlen(domain);
    if (h == 0 || d == 0 || h < d || qv_strcasecmp(host + (h - d), domain) != 0)
        return 0;
    if (h == d)
        return 1;
    return host[h - d - 1] == '.' && !is_ip_address_cookie_rules(host) ? 1 : 0;
}

int stored_domain_match_cookie_rules(const char *host, const char *stored_domain)
{
    if (stored_domain != nullptr && stored_domain[0] == '.')
        return domain_match_cookie_rules(host, stored_domain);
    return host != nullptr && stored_domain != nullptr && stored_domain[0] != '\0' &&
                   qv_strcasecmp(host, stored_domain) == 0
               ? 1
               : 0;
}

int is_domain_allowed_cookie_rules(const char *host, const char *domain)
{
    if (!domain_match_cookie_rules(host, domain))
        return 0;
    if (qv_strcasecmp(without_dot(domain), host) == 0)
        return 1;
    return is_ip_address_cookie_rules(without_dot(domain)) || is_public_suffix_cookie_rules(domain) ? 0 : 1;
}

int path_match_cookie_rules(const char *request_path, const char *cookie_path)
{
    const char *path = request_path == nullptr || request_path[0] == '\0' ? "/" : request_path;
    const char *cookie = cookie_path == nullptr || cookie_path[0] == '\0' ? "/" : cookie_path;
    const size_t n = strlen(cookie);
    if (strncmp(path, cookie, n) != 0)
        return 0;
    return path[n] == '\0' || cookie[n - 1] == '/' || path[n] == '/' ? 1 : 0;
}

int parse_date_cookie_rules(const char *text, int anchored, int64_t *seconds)
{
    *seconds = 0;
    if (text == nullptr)
        return 0;
    thread_local date_matchers matchers;
    int parsed = 0;
    for (size_t i = 0; i < date_matchers::kLayouts; i++) {
        const date_layout &layout = kDateLayouts[i];
        pcre_matcher *matcher = matchers.get(anchored, i);
        if (matcher == nullptr || match_pcre_matcher(matcher, nullptr, text, 0) == 0)
            continue;
        // The first layout whose pattern fits decides, whether or not its format parses.
        struct tm parts {};
        const char *end = qv_strptime(text, layout.format, &parts);
        if (end != nullptr) {
            *seconds = static_cast<int64_t>(timegm(&parts));
            parsed = 1;
        }
        break;
    }
    return parsed;
}

void set_clock_cookie_rules(cookie_clock clock)
{
    installed_clock.store(clock);
}

int64_t now_cookie_rules()
{
    const cookie_clock clock = installed_clock.load();
    return clock != nullptr ? clock() : static_cast<int64_t>(time(nullptr));
}
