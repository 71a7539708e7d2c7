// admin_pages: the pages of the crawler's administration site under "/webadmin/". Each page
// reads or changes one setting of a running crawler through its locked operations and
// appends HTML to the response. Every value a page echoes is HTML-escaped; cookie values
// and credentials are never shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct crawler;
struct d_string;
struct response_http;

// One request as the pages see it: the target (path and query) and its query parameters
// in order. checkpoint_parent confines the Checkpoint page's directory (null or empty:
// the working directory).
struct admin_request {
    std::string uri;
    std::vector<std::pair<std::string, std::string>> params;
    const char *checkpoint_parent;
};

using admin_page_handler = void (*)(crawler *crawler, admin_request *request, response_http *response);

struct admin_page {
    const char *path;
    const char *menu_title;
    const char *heading;   // null: the menu title is the heading
    admin_page_handler handler;
};

constexpr uint32_t ADMIN_PAGE_COUNT = 24;
extern const admin_page admin_page_table[ADMIN_PAGE_COUNT];

// The target into request->uri and its query parameters (text after "?", "+" a blank,
// pairs split at "&" or ";", "%XX" decoded) into request->params.
void set_uri_admin_request(admin_request *request, const char *uri);
// The first value of a parameter, or null when its name does not occur.
const char *get_param_admin_request(const admin_request *request, const char *name);

// The first entry whose path is a prefix of uri, or -1.
int32_t find_admin_page(const char *uri);
// The whole page of a request: head, handler and foot of the matching entry, or the 404
// page. 1 when a page matched, 0 for the 404 page.
int serve_admin_page(crawler *crawler, admin_request *request, response_http *response);

void write_admin_page_head(response_http *response, const char *heading);
void write_admin_page_foot(response_http *response);
// text with & < > " ' written as character references, appended to out.
void append_html_escaped(d_string *out, const char *text);

void shutdown_admin_page(crawler *crawler, admin_request *request, response_http *response);
void pause_admin_page(crawler *crawler, admin_request *request, response_http *response);
void resume_admin_page(crawler *crawler, admin_request *request, response_http *response);
void get_stats_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_url_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_restricted_url_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_excluded_url_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_restricted_ext_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_excluded_ext_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_restricted_regex_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_excluded_regex_admin_page(crawler *crawler, admin_request *request, response_http *response);
void set_depth_first_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_cookie_admin_page(crawler *crawler, admin_request *request, response_http *response);
void get_cookies_admin_page(crawler *crawler, admin_request *request, response_http *response);
void add_auth_admin_page(crawler *crawler, admin_request *request, response_http *response);
void get_auths_admin_page(crawler *crawler, admin_request *request, response_http *response);
void set_honor_robots_admin_page(crawler *crawler, admin_request *request, response_http *response);
void set_quota_admin_page(crawler *crawler, admin_request *request, response_http *response);
void get_quota_admin_page(crawler *crawler, admin_request *request, response_http *response);
void set_user_agent_admin_page(crawler *crawler, admin_request *request, response_http *response);
void set_content_certainty_admin_page(crawler *crawler, admin_request *request, response_http *response);
void configure_spiders_admin_page(crawler *crawler, admin_request *request, response_http *response);
void checkpoint_admin_page(crawler *crawler, admin_request *request, response_http *response);
void index_admin_page(crawler *crawler, admin_request *request, response_http *response);
