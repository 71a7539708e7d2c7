// admin_pages: the administration site's page table and handlers. Handlers run on the
// administration thread beside the spiders, so every value is read and changed through
// the owning object's locked operations, never from a field left unguarded.
#include "qvcrawler/admin_pages.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "qvcrawler/content_plugins.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvhttp/cgi.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvstd/d_string.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

namespace {

constexpr const char kCookieLink[] =
    "<a href=\"https://curl.se/rfc/cookie_spec.html\">Netscape Cookie Specification</a>";
constexpr const char kRfc2617Link[] = "<a href=\"https://www.rfc-editor.org/rfc/rfc2617\">IETF RFC 2617</a>";

d_string *content(response_http *response)
{
    return get_content_response_http(response);
}

void put(response_http *response, const char *text)
{
    fast_strcat_d_string(content(response), text);
}

void put_escaped(response_http *response, const char *text)
{
    append_html_escaped(content(response), text);
}

// A p element of the class around a text already made safe.
void line(response_http *response, const char *klass, const char *text)
{
    append_sprintf_d_string(content(response), "<p class=\"%s\">%s</p>\n", klass, text);
}

// "<p class=Result>" + before + the escaped value + after.
void result_with(response_http *response, const char *before, const char *value, const char *after)
{
    append_sprintf_d_string(content(response), "<p class=\"Result\">%s", before);
    put_escaped(response, value);
    put(response, after);
    put(response, "</p>\n");
}

void click_here(response_http *response, const char *path, const char *after)
{
    append_sprintf_d_string(content(response), "<p class=\"Help\">Click <a href=\"%s\">here</a>%s</p>\n", path, after);
}

void form_start(response_http *response, const char *path)
{
    append_sprintf_d_string(content(response), "<form method=\"get\" action=\"%s\">\n", path);
}

void form_end(response_http *response, const char *submit)
{
    append_sprintf_d_string(content(response), "<input type=\"submit\" value=\"%s\">\n</form>\n", submit);
}

void text_field(response_http *response, const char *label, const char *name, const char *type, const char *value)
{
    append_sprintf_d_string(content(response), "%s<input type=\"%s\" name=\"%s\" value=\"", label, type, name);
    put_escaped(response, value);
    put(response, "\">\n");
}

void checkbox(response_http *response, const char *label, const char *name, bool on)
{
    append_sprintf_d_string(content(response), "%s<input type=\"checkbox\" name=\"%s\"%s>\n", label, name,
                            on ? " checked" : "");
}

void hidden_submitted(response_http *response)
{
    put(response, "<input type=\"hidden\" name=\"submitted\" value=\"true\">\n");
}

bool is_on(const char *value)
{
    return value != nullptr && strcasecmp(value, "on") == 0;
}

// Decimal value of a parameter, 0 when absent or not a number, clamped to int32_t.
int64_t decimal(const char *value)
{
    if (value == nullptr)
        return 0;
    errno = 0;
    const long long n = strtoll(value, nullptr, 10);
    if (errno == ERANGE)
        return n < 0 ? INT32_MIN : INT32_MAX;
    return n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n);
}

uint32_t unsigned_decimal(const char *value)
{
    const int64_t n = decimal(value);
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

double percent(int32_t count, int32_t limit)
{
    return limit == 0 ? 0.0 : 100.0 * count / limit;
}

void url_form(response_http *response, const char *path, const char *label, const char *name)
{
    form_start(response, path);
    text_field(response, label, name, "text", "");
    form_end(response, "Add");
}

// The filter pages share one shape: a form, the addition, its Result line.
using filter_adder = uint32_t (*)(const char *const *list, uint32_t count, url_filters *set, int excluded);

void filter_page(crawler *c, admin_request *request, response_http *response, const char *path,
                 const char *label, const char *name, filter_adder add, int excluded, const char *done_before,
                 const char *done_after, const char *failed_before, const char *failed_after)
{
    url_form(response, path, label, name);
    const char *value = get_param_admin_request(request, name);
    if (value == nullptr)
        return;
    const char *list[] = {value};
    const bool added = add(list, 1, c->filters, excluded) == 1;
    if (added)
        result_with(response, done_before, value, done_after);
    else
        result_with(response, failed_before, value, failed_after);
}

void add_param(const char *name, const char *value, void *data)
{
    if (name != nullptr && name[0] != '\0')
        static_cast<admin_request *>(data)->params.emplace_back(name, value != nullptr ? value : "");
}

// The checkpoint directory resolved, or empty when it cannot be: an existing directory
// through realpath, a new one as its resolved parent plus a plain last name.
std::string resolve_directory(const char *path)
{
    char resolved[PATH_MAX];
    if (realpath(path, resolved) != nullptr)
        return resolved;
    std::string text(path);
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const size_t slash = text.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || realpath(parent.c_str(), resolved) == nullptr)
        return std::string();
    std::string out(resolved);
    if (out != "/")
        out.push_back('/');
    return out + name;
}

// Strictly under: a checkpoint replaces its directory whole, so the parent itself (the
// working directory by default) is never one.
bool is_under(const std::string &dir, const std::string &parent)
{
    if (dir.empty() || parent.empty() || dir == parent)
        return false;
    if (parent == "/")
        return dir[0] == '/';
    return dir.size() > parent.size() + 1 && dir.compare(0, parent.size(), parent) == 0 && dir[parent.size()] == '/';
}

}  // namespace

const admin_page admin_page_table[ADMIN_PAGE_COUNT] = {
    {"/webadmin/Shutdown", "Shut Down the Crawler", "The Crawler is Exiting...", shutdown_admin_page},
    {"/webadmin/Pause", "Pause the Crawler", "Pausing the Crawler...", pause_admin_page},
    {"/webadmin/Resume", "Resume a Paused Crawler", "Resuming a Paused Crawler...", resume_admin_page},
    {"/webadmin/GetStats", "Crawler Statistics", nullptr, get_stats_admin_page},
    {"/webadmin/AddUrl", "Add a URL to the Horizon", nullptr, add_url_admin_page},
    {"/webadmin/AddRestrictedUrl", "Restrict Crawling to URLs Like...(This function is depreciated)",
     "Restrict Crawling to URLs Like", add_restricted_url_admin_page},
    {"/webadmin/AddExcludedUrl", "Exclude Crawling URLs Like...(This function is depreciated)",
     "Exclude Crawling URLs Like", add_excluded_url_admin_page},
    {"/webadmin/AddRestrictedExt",
     "Restrict Crawling to URLs With These Extensions(This function is depreciated)",
     "Crawl URLs With This Extension", add_restricted_ext_admin_page},
    {"/webadmin/AddExcludedExt", "Exclude Crawling URLs With These Extensions(This function is depreciated)",
     "Don't Crawl URLs with This Extension", add_excluded_ext_admin_page},
    {"/webadmin/AddRestrictedRegex",
     "Restrict Crawling to URLs Matching These Regexes(This function is depreciated)", nullptr,
     add_restricted_regex_admin_page},
    {"/webadmin/AddExcludedRegex", "Exclude Crawling URLs Matching These Regexes(This function is depreciated)",
     nullptr, add_excluded_regex_admin_page},
    {"/webadmin/SetDepthFirst", "Depth-first or Breadth-first Crawling (This function is depreciated)", nullptr,
     set_depth_first_admin_page},
    {"/webadmin/AddCookie", "Add a Cookie", nullptr, add_cookie_admin_page},
    {"/webadmin/GetCookies", "Display Your Cookies", nullptr, get_cookies_admin_page},
    {"/webadmin/AddAuth", "Add an Authorization Token(This function is depreciated)", nullptr,
     add_auth_admin_page},
    {"/webadmin/GetAuths", "Display Your Authorization Credentials(This function is depreciated)", nullptr,
     get_auths_admin_page},
    {"/webadmin/SetHonorRobots", "Honor robots.txt", nullptr, set_honor_robots_admin_page},
    {"/webadmin/SetQuota", "Set the Crawler's Quota", nullptr, set_quota_admin_page},
    {"/webadmin/GetQuota", "Display the Crawler's Quota", nullptr, get_quota_admin_page},
    {"/webadmin/SetUserAgent", "Set the Crawler's HTTP User-Agent", nullptr, set_user_agent_admin_page},
    {"/webadmin/SetContentCertainty", "Set the Crawler's Content Certainty Threshold", nullptr,
     set_content_certainty_admin_page},
    {"/webadmin/ConfigureSpiders", "Configure how the Crawler's Downloading Behaves", nullptr,
     configure_spiders_admin_page},
    {"/webadmin/Checkpoint", "Checkpoint the crawler", nullptr, checkpoint_admin_page},
    {"/webadmin/", "Crawler Main Index", nullptr, index_admin_page},
};

void append_html_escaped(d_string *out, const char *text)
{
    if (text == nullptr)
        return;
    const char *run = text;
    for (const char *p = text; *p != '\0'; p++) {
        const char *ref = nullptr;
        switch (*p) {
        case '&': ref = "&amp;"; break;
        case '<': ref = "&lt;"; break;
        case '>': ref = "&gt;"; break;
        case '"': ref = "&quot;"; break;
        case '\'': ref = "&#39;"; break;
        default: continue;
        }
        fast_strncat_d_string(out, run, static_cast<uint64_t>(p - run));
        fast_strcat_d_string(out, ref);
        run = p + 1;
    }
    fast_strcat_d_string(out, run);
}

void set_uri_admin_request(admin_request *request, const char *uri)
{
    request->uri = uri != nullptr ? uri : "";
    request->params.clear();
    parse_cgi_arguments(request->uri.c_str(), add_param, request);
}

const char *get_param_admin_request(const admin_request *request, const char *name)
{
    for (const auto &pair : request->params)
        if (pair.first == name)
            return pair.second.c_str();
    return nullptr;
}

int32_t find_admin_page(const char *uri)
{
    for (uint32_t i = 0; i < ADMIN_PAGE_COUNT; i++)
        if (strncmp(uri, admin_page_table[i].path, strlen(admin_page_table[i].path)) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

void write_admin_page_head(response_http *response, const char *heading)
{
    set_code_response_http(response, 200);
    add_headers_http(get_headers_response_http(response), "Content-Type", "text/html");
    put(response,
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\n"
        "\t\"http://www.w3.org/TR/html4/loose.dtd\">\n"
        "<html>\n<head>\n<title>");
    put(response, heading);
    put(response,
        " - Corvane Crawler Administrator</title>\n"
        "<style type=\"text/css\">\n<!--\n"
        "body { margin: 24pt; font-family: arial, helvetica, sans-serif; font-size: 10pt }\n"
        "table { border-collapse: collapse; width:100% }\n"
        "td, th { font-size: 8pt; border-style: solid; border-color: #999999; border-width: 1px; padding: 2px }\n"
        "p.Help { font-size: 8pt; }\n"
        "p.Result { font-size: 10pt; font-weight: bold }\n"
        "p { margin: 0; margin-bottom: 10pt }\n"
        "-->\n</style>\n"
        "</head>\n<body>\n");
    append_sprintf_d_string(content(response), "<h2>%s</h2>\n", heading);
}

void write_admin_page_foot(response_http *response)
{
    put(response, "<p><a href=\"/webadmin/\">Index</a></p>\n</body>\n</html>\n");
}

int serve_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const int32_t i = find_admin_page(request->uri.c_str());
    if (i < 0) {
        write_admin_page_head(response, "Not Found");
        set_code_response_http(response, 404);
        // The site's own wording; qvhttp's long text of 404 says "Request-URI".
        line(response, "Help", "The server has not found anything matching the requested URI.");
        write_admin_page_foot(response);
        return 0;
    }
    const admin_page &page = admin_page_table[i];
    write_admin_page_head(response, page.heading != nullptr ? page.heading : page.menu_title);
    page.handler(c, request, response);
    write_admin_page_foot(response);
    return 1;
}

void shutdown_admin_page(crawler *c, admin_request *, response_http *)
{
    shutdown_crawler(c);
}

void pause_admin_page(crawler *c, admin_request *, response_http *response)
{
    pause_crawler(c);
    line(response, "Help",
         "The Crawler is currently paused. Click <a href=\"/webadmin/Resume\">here</a> to resume the crawler.");
}

void resume_admin_page(crawler *c, admin_request *, response_http *response)
{
    resume_crawler(c);
    line(response, "Help",
         "The crawler is currently running. Click <a href=\"/webadmin/Pause\">here</a> to pause the crawler.");
}

void get_stats_admin_page(crawler *c, admin_request *, response_http *response)
{
    d_string *out = content(response);
    if (is_files_enabled_quota_counter(c->quota)) {
        const int32_t count = get_files_count_quota_counter(c->quota);
        const int32_t limit = get_files_limit_quota_counter(c->quota);
        append_sprintf_d_string(out, "<p>Page Quota: <em>%d</em> of <em>%d</em> pages (<em>%g%%</em>).</p>\n", count,
                                limit, percent(count, limit));
    }
    if (is_mb_enabled_quota_counter(c->quota)) {
        const int32_t count = get_mb_count_quota_counter(c->quota);
        const int32_t limit = get_mb_limit_quota_counter(c->quota);
        append_sprintf_d_string(out,
                                "<p>MegaByte Quota: <em>%d</em> of <em>%d</em> MegaBytes (<em>%g%%</em>).</p>\n",
                                count, limit, percent(count, limit));
    }
    int32_t robots = 0;
    if (c->robots != nullptr) {
        lock_reader_qvrwlock(c->robots->lock);
        robots = c->robots->next_entry - 2;
        unlock_reader_qvrwlock(c->robots->lock);
    }
    append_sprintf_d_string(out, "<p>Downloaded <em>%d</em> robots.txt files.</p>\n", robots < 0 ? 0 : robots);
    const uint32_t horizon = c->frontier != nullptr ? size_frontier_handle(c->frontier) : 0;
    append_sprintf_d_string(out, "<p><em>%u</em> URLs in the URL Horizon.</p>\n", horizon);
    const int32_t stored = c->store != nullptr ? get_stored_count_url_hold(c->store) : 0;
    append_sprintf_d_string(out, "<p><em>%d</em> URLs written to disk.</p>\n", stored);
    add_headers_http(get_headers_response_http(response), "Refresh", "5; URL=/webadmin/GetStats");
}

void add_url_admin_page(crawler *c, admin_request *request, response_http *response)
{
    url_form(response, "/webadmin/AddUrl", "URL: ", "url");
    const char *url = get_param_admin_request(request, "url");
    if (url != nullptr) {
        // The frontier encodes control bytes itself before they could reach stores and logs.
        if (c->frontier != nullptr && add_frontier_handle(c->frontier, url, nullptr))
            result_with(response, "Added ", url, " to the URL Horizon.");
        else
            result_with(response, "Failed to add ", url, " to the URL Horizon.");
    }
    line(response, "Help",
         "This will add another 'seed URL' to the URL horizon. This URL and the ones it references will be crawled, "
         "subject to your filtering preferences.");
}

void add_restricted_url_admin_page(crawler *c, admin_request *request, response_http *response)
{
    filter_page(c, request, response, "/webadmin/AddRestrictedUrl", "URL: ", "url", add_prefix_list_url_filters, 0,
                "Now restricting crawling to URLs like '", "'", "Failed to restrict crawling to URLs like '", "'");
    line(response, "Help",
         "The 'restricted URL set' is the set of sites that you wish to visit. Only URLs in this set will be "
         "visited. Links to sites that aren't contained in this set won't be visited.");
}

void add_excluded_url_admin_page(crawler *c, admin_request *request, response_http *response)
{
    filter_page(c, request, response, "/webadmin/AddExcludedUrl", "URL: ", "url", add_prefix_list_url_filters, 1,
                "Now excluding URLs like '", "'.", "Failed to exclude URLs like '", "'.");
    line(response, "Help",
         "The 'excluded URL set' is the set of sites that you do not wish to visit. Links to sites that are "
         "contained in this set won't be visited.");
}

void add_restricted_ext_admin_page(crawler *c, admin_request *request, response_http *response)
{
    filter_page(c, request, response, "/webadmin/AddRestrictedExt", "Extension: ", "ext",
                add_extension_list_url_filters, 0, "Now restricting crawling to URLs with '.", "' extensions.",
                "Failed to restrict crawling to URLs with '.", "' extensions.");
    line(response, "Help",
         "The 'restricted extension set' is the set of file extensions that you wish to crawl. Once it holds an "
         "extension, only URLs ending with an extension in this set will be visited.");
    line(response, "Help", "Do not use a preceding period. Example: html");
}

void add_excluded_ext_admin_page(crawler *c, admin_request *request, response_http *response)
{
    filter_page(c, request, response, "/webadmin/AddExcludedExt", "Extension: ", "ext",
                add_extension_list_url_filters, 1, "Now excluding URLs with '.", "' extensions.",
                "Failed to exclude URLs with '.", "' extensions.");
    line(response, "Help",
         "The 'excluded extension set' is the set of file extensions that you do not wish to crawl. URLs ending "
         "with an extension in this set will not be visited.");
    line(response, "Help", "Do not use a preceding period. Example: doc");
}

void add_restricted_regex_admin_page(crawler *c, admin_request *request, response_http *response)
{
    filter_page(c, request, response, "/webadmin/AddRestrictedRegex", "Regular Expression: ", "regex",
                add_regex_list_url_filters, 0, "Now restricting crawling to URLs matching '",
                "' regular expressions.", "Could not add the regular expression '",
                "': the restricting filter was not added.");
    line(response, "Help",
         "The 'restricted regular expression set' is the set of regular expressions that wish to crawl. Only URLs "
         "matching these regular expressions will be crawled.");
}

void add_excluded_regex_admin_page(crawler *c, admin_request *request, response_http *response)
{
    filter_page(c, request, response, "/webadmin/AddExcludedRegex", "Regular Expression: ", "regex",
                add_regex_list_url_filters, 1, "Now excluding URLs matching '", "' regular expressions.",
                "Could not add the regular expression '", "': the excluding filter was not added.");
    line(response, "Help",
         "The 'excluded regular expression set' is the set of regular expressions that do not wish to crawl. URLs "
         "matching these regular expressions will not be crawled.");
}

void set_depth_first_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const bool submitted = get_param_admin_request(request, "submitted") != nullptr;
    // The only frontier kind keeps one order (breadth-first) and ignores the setting.
    bool on = false;
    if (submitted) {
        on = is_on(get_param_admin_request(request, "depth_first"));
        if (c->frontier != nullptr)
            set_search_order_frontier_handle(c->frontier, on ? 1 : 0);
    }
    form_start(response, "/webadmin/SetDepthFirst");
    checkbox(response, "Depth First: ", "depth_first", on);
    hidden_submitted(response);
    form_end(response, "Submit");
    if (submitted)
        append_sprintf_d_string(content(response), "<p class=\"Result\">Enabled %s crawling.</p>\n",
                                on ? "depth-first" : "breadth-first");
    line(response, "Help",
         "If checked, we will perform 'depth-first' crawling. If unchecked, we will perform 'breadth-first' "
         "crawling.");
}

void add_cookie_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const char *site = get_param_admin_request(request, "site");
    const char *path = get_param_admin_request(request, "path");
    const char *key = get_param_admin_request(request, "key");
    const char *data = get_param_admin_request(request, "data");
    form_start(response, "/webadmin/AddCookie");
    put(response, "<p>");
    text_field(response, "Site: ", "site", "text", "");
    put(response, "</p>\n<p>");
    text_field(response, "Path: ", "path", "text", "");
    put(response, "</p>\n<p>");
    text_field(response, "Key: &nbsp;", "key", "text", "");
    put(response, "</p>\n<p>");
    text_field(response, "Data: ", "data", "text", "");
    put(response, "</p>\n");
    form_end(response, "Submit");
    if (site != nullptr && path != nullptr && key != nullptr && data != nullptr) {
        const std::string where = std::string(site) + path;
        if (add_cookie_request_settings(c->settings, site, path, key, data))
            result_with(response, "Added a cookie for '", where.c_str(), "'.");
        else
            result_with(response, "Failed to add a cookie for '", where.c_str(), "'.");
    }
    append_sprintf_d_string(content(response),
                            "<p class=\"Help\">This form adds a cookie. For more information on cookies, please see "
                            "the %s.</p>\n",
                            kCookieLink);
    click_here(response, "/webadmin/GetCookies", " to view your cookies.");
}

void get_cookies_admin_page(crawler *c, admin_request *, response_http *response)
{
    d_string *out = content(response);
    put(response, "<table>\n<tr><th>Site:</th><th>Key:</th><th>Value</th></tr>\n");
    d_string *site = init_d_string(64);
    d_string *key = init_d_string(32);
    d_string *value = init_d_string(64);
    if (site != nullptr && key != nullptr && value != nullptr) {
        const uint32_t n = get_cookie_count_request_settings(c->settings);
        for (uint32_t i = 0; i < n; i++) {
            if (!get_cookie_request_settings(c->settings, i, site, key, value))
                break;
            // A cookie's value is a credential of its site: only its length is shown.
            put(response, "<tr><td>");
            append_html_escaped(out, get_buff_d_string(site));
            put(response, "</td><td>");
            append_html_escaped(out, get_buff_d_string(key));
            append_sprintf_d_string(out, "</td><td>(%llu bytes)</td></tr>\n",
                                    static_cast<unsigned long long>(value->length));
        }
    }
    free_d_string(site);
    free_d_string(key);
    free_d_string(value);
    put(response, "</table>\n");
    append_sprintf_d_string(out,
                            "<p class=\"Help\">This page displays your cookies. For more information on cookies, "
                            "please see the %s.</p>\n",
                            kCookieLink);
    click_here(response, "/webadmin/AddCookie", " to add a cookie.");
}

void add_auth_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const char *site = get_param_admin_request(request, "site");
    const char *user = get_param_admin_request(request, "user");
    const char *pass = get_param_admin_request(request, "pass");
    form_start(response, "/webadmin/AddAuth");
    text_field(response, "Site: ", "site", "text", "");
    text_field(response, "User: ", "user", "text", "");
    text_field(response, "Pass: ", "pass", "password", "");
    form_end(response, "Submit");
    if (site != nullptr && user != nullptr && pass != nullptr) {
        if (add_credential_request_settings(c->settings, site, user, pass))
            result_with(response, "Added an authorization credential for '", site, "'.");
        else
            result_with(response, "Failed to add an authorization credential for '", site, "'.");
    }
    append_sprintf_d_string(content(response),
                            "<p class=\"Help\">This form adds an HTTP 401 authentication token. Please see %s for "
                            "more information.</p>\n",
                            kRfc2617Link);
    click_here(response, "/webadmin/GetAuths", " to view your authorization credentials.");
}

void get_auths_admin_page(crawler *c, admin_request *, response_http *response)
{
    d_string *out = content(response);
    put(response, "<table>\n<tr><th>Site:</th><th>Authorization:</th></tr>\n");
    d_string *site = init_d_string(64);
    d_string *scheme = init_d_string(16);
    if (site != nullptr && scheme != nullptr) {
        const uint32_t n = get_credential_count_request_settings(c->settings);
        for (uint32_t i = 0; i < n; i++) {
            if (!get_credential_request_settings(c->settings, i, site, scheme))
                break;
            put(response, "<tr><td>");
            append_html_escaped(out, get_buff_d_string(site));
            put(response, "</td><td>");
            append_html_escaped(out, get_buff_d_string(scheme));
            put(response, "</td></tr>\n");
        }
    }
    free_d_string(site);
    free_d_string(scheme);
    put(response, "</table>\n");
    append_sprintf_d_string(out,
                            "<p class=\"Help\">This page displays HTTP 401 authentication tokens. Please see %s for "
                            "more information.</p>\n",
                            kRfc2617Link);
    click_here(response, "/webadmin/AddAuth", " to add authorization credentials.");
}

void set_honor_robots_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const bool submitted = get_param_admin_request(request, "submitted") != nullptr;
    bool on = false;
    if (submitted) {
        on = is_on(get_param_admin_request(request, "honor"));
        set_honor_robots_manager(c->robots, on ? 1 : 0);
    } else {
        lock_reader_qvrwlock(c->robots->lock);
        on = c->robots->honor != 0;
        unlock_reader_qvrwlock(c->robots->lock);
    }
    form_start(response, "/webadmin/SetHonorRobots");
    checkbox(response, "Honor robots: ", "honor", on);
    hidden_submitted(response);
    form_end(response, "Submit");
    if (submitted)
        append_sprintf_d_string(content(response), "<p class=\"Result\">Set honor robots.txt to %s.</p>\n",
                                on ? "true" : "false");
    line(response, "Help",
         "If checked, we will honor the robots.txt standard. If left unchecked, we will not honor the standard. "
         "Please see <a href=\"https://www.robotstxt.org/robotstxt.html\">the robots exclusion standard</a> for "
         "more information.");
}

void set_quota_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const bool submitted = get_param_admin_request(request, "submitted") != nullptr;
    bool pages_on = false;
    bool mb_on = false;
    int32_t pages = 0;
    int32_t mb = 0;
    if (submitted) {
        pages_on = is_on(get_param_admin_request(request, "has_page_quota"));
        if (pages_on) {
            pages = static_cast<int32_t>(decimal(get_param_admin_request(request, "page_quota")));
            set_files_limit_quota_counter(c->quota, pages);
        }
        set_files_enabled_quota_counter(c->quota, pages_on ? 1 : 0);
        mb_on = is_on(get_param_admin_request(request, "has_mb_quota"));
        if (mb_on) {
            mb = static_cast<int32_t>(decimal(get_param_admin_request(request, "mb_quota")));
            set_mb_limit_quota_counter(c->quota, mb);
        }
        set_mb_enabled_quota_counter(c->quota, mb_on ? 1 : 0);
    } else {
        pages_on = is_files_enabled_quota_counter(c->quota) != 0;
        pages = get_files_limit_quota_counter(c->quota);
        mb_on = is_mb_enabled_quota_counter(c->quota) != 0;
        mb = get_mb_limit_quota_counter(c->quota);
    }
    char number[16];
    form_start(response, "/webadmin/SetQuota");
    hidden_submitted(response);
    snprintf(number, sizeof number, "%d", pages);
    text_field(response, "Limit on how many pages the crawler can download: ", "page_quota", "text", number);
    checkbox(response, "Has a page quota limit: ", "has_page_quota", pages_on);
    snprintf(number, sizeof number, "%d", mb);
    text_field(response, "Limit on how many megabytes the crawler can download: ", "mb_quota", "text", number);
    checkbox(response, "Has a megabyte quota limit: ", "has_mb_quota", mb_on);
    form_end(response, "Submit");
    if (submitted)
        line(response, "Result", "Set quota.");
    click_here(response, "/webadmin/GetQuota", " to view your quota.");
}

void get_quota_admin_page(crawler *c, admin_request *, response_http *response)
{
    d_string *out = content(response);
    put(response, "<h2>Page Quota:</h2>\n");
    if (is_files_enabled_quota_counter(c->quota)) {
        const int32_t count = get_files_count_quota_counter(c->quota);
        const int32_t limit = get_files_limit_quota_counter(c->quota);
        append_sprintf_d_string(out, "<p>%d of %d pages (%g%%).</p>\n", count, limit, percent(count, limit));
    } else {
        put(response, "<p>The crawler does not have a page-quota.</p>\n");
    }
    put(response, "<h2>MegaByte Quota:</h2>\n");
    if (is_mb_enabled_quota_counter(c->quota)) {
        const int32_t count = get_mb_count_quota_counter(c->quota);
        const int32_t limit = get_mb_limit_quota_counter(c->quota);
        append_sprintf_d_string(out, "<p>%d of %d MegaBytes (%g%%).</p>\n", count, limit, percent(count, limit));
    } else {
        put(response, "<p>The crawler does not have a byte-quota.</p>\n");
    }
    click_here(response, "/webadmin/SetQuota", " to change the crawler's quota.");
}

void set_user_agent_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const char *agent = get_param_admin_request(request, "user_agent");
    d_string *current = init_d_string(64);
    if (current == nullptr)
        return;
    if (agent != nullptr) {
        set_user_agent_crawler(c, agent);
        strcpy_d_string(current, agent);
    } else {
        get_user_agent_crawler(c, current);
    }
    form_start(response, "/webadmin/SetUserAgent");
    text_field(response, "User-Agent: ", "user_agent", "text", get_buff_d_string(current));
    form_end(response, "Submit");
    if (agent != nullptr)
        result_with(response, "Set HTTP User-Agent to ", agent, ".");
    free_d_string(current);
    line(response, "Help",
         "This page allows you to set the crawler's HTTP User-Agent header. Please see "
         "<a href=\"https://www.rfc-editor.org/rfc/rfc9110\">the HTTP protocol documents</a> for more information.");
}

void set_content_certainty_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const char *certainty = get_param_admin_request(request, "certainty");
    auto *plugins = static_cast<content_plugin_set *>(get_content_plugins_crawler(c));
    int64_t value = 0;
    if (certainty != nullptr) {
        value = decimal(certainty);
        value = value < 0 ? 0 : (value > 255 ? 255 : value);
        if (plugins != nullptr)
            set_certainty_threshold_content_plugin_set(plugins, static_cast<int32_t>(value));
    } else if (plugins != nullptr) {
        value = get_certainty_threshold_content_plugin_set(plugins);
    }
    char number[8];
    snprintf(number, sizeof number, "%d", static_cast<int>(value));
    form_start(response, "/webadmin/SetContentCertainty");
    text_field(response, "Certainty Threshold [0-255]: ", "certainty", "text", number);
    form_end(response, "Set");
    if (certainty != nullptr)
        append_sprintf_d_string(content(response), "<p class=\"Result\">Set content certainty to %d</p>\n",
                                static_cast<int>(value));
    line(response, "Help",
         "The 'content certainty theshold' is a number between 0 and 255. For any page found in the wild, we "
         "attempt to determine its content type (for indexing purposes), and score our certainty on the scale of "
         "[0-255]. Pages exceeding this threshold will be converted and indexed.");
}

void configure_spiders_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const char *retries_text = get_param_admin_request(request, "nb_retries");
    const char *timeout_text = get_param_admin_request(request, "timeout");
    const char *wait_text = get_param_admin_request(request, "retry_wait");
    const bool set = retries_text != nullptr && timeout_text != nullptr && wait_text != nullptr;
    uint32_t retries = 0;
    uint32_t timeout = 0;
    uint32_t wait = 0;
    if (set) {
        retries = unsigned_decimal(retries_text);
        timeout = unsigned_decimal(timeout_text);
        wait = unsigned_decimal(wait_text);
        set_retries_request_settings(c->settings, retries);
        set_timeout_request_settings(c->settings, timeout);
        set_wait_request_settings(c->settings, wait);
    } else {
        retries = get_retries_request_settings(c->settings);
        timeout = get_timeout_request_settings(c->settings);
        wait = get_wait_request_settings(c->settings);
    }
    char number[16];
    form_start(response, "/webadmin/ConfigureSpiders");
    put(response, "<p>");
    snprintf(number, sizeof number, "%u", retries);
    text_field(response, "Allowed # of retries: ", "nb_retries", "text", number);
    put(response, "</p>\n<p>");
    snprintf(number, sizeof number, "%u", timeout);
    text_field(response, "Give up after (# milliseconds): ", "timeout", "text", number);
    put(response, "</p>\n<p>");
    snprintf(number, sizeof number, "%u", wait);
    text_field(response, "Wait (# milliseconds) between retries: ", "retry_wait", "text", number);
    put(response, "</p>\n");
    form_end(response, "Submit");
    if (set)
        line(response, "Result", "Configured web spiders.");
    line(response, "Help", "This page configures how 'nice' the crawler will be to the sites it visits.");
}

void checkpoint_admin_page(crawler *c, admin_request *request, response_http *response)
{
    const char *filename = get_param_admin_request(request, "filename");
    const bool given = filename != nullptr && *filename != '\0';
    d_string *current = init_d_string(64);
    if (current == nullptr)
        return;
    int32_t interval = 0;
    bool refused = false;
    bool taken = false;
    std::string parent;
    if (given) {
        // The directory comes from whoever reaches the port: it may only name a place
        // under the configured parent, never an arbitrary path of the host.
        const char *configured = request->checkpoint_parent;
        parent = resolve_directory(configured != nullptr && *configured != '\0' ? configured : ".");
        refused = !is_under(resolve_directory(filename), parent);
        if (!refused) {
            lock_qvnlock(c->lock);
            if (c->checkpoint_dir == nullptr)
                c->checkpoint_dir = strdup_d_string(filename);
            else
                strcpy_d_string(c->checkpoint_dir, filename);
            unlock_qvnlock(c->lock);
            get_checkpoint_settings_crawler(c, current, &interval);
            taken = interval != 0 && checkpoint_now_crawler(c) != 0;
        }
        strcpy_d_string(current, filename);
    } else {
        get_checkpoint_settings_crawler(c, current, &interval);
    }
    form_start(response, "/webadmin/Checkpoint");
    text_field(response, "Directory name: ", "filename", "text", get_buff_d_string(current));
    form_end(response, "Submit");
    if (given) {
        if (refused) {
            put(response, "<p class=\"Result\">Refused to checkpoint into '");
            put_escaped(response, filename);
            put(response, "': the directory is not under the allowed parent '");
            put_escaped(response, parent.c_str());
            put(response, "'.</p>\n");
        } else if (taken || interval == 0) {
            line(response, "Result", "Checkpointed the crawler.");
        } else {
            line(response, "Result", "The checkpoint failed.");
        }
    }
    free_d_string(current);
    line(response, "Help", "This page saves the crawler's active state to disk. ");
}

void index_admin_page(crawler *, admin_request *, response_http *response)
{
    put(response, "<ul>\n");
    for (const admin_page &page : admin_page_table)
        append_sprintf_d_string(content(response), "<li><a href=\"%s\">%s</a></li>\n", page.path, page.menu_title);
    put(response, "</ul>\n");
}
