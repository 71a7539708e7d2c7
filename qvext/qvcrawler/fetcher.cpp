// fetcher: request preparation, the attempts loop with its status rules, and the origin
// checks that keep credentials and cookies with the site they belong to.
#include "qvcrawler/fetcher.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "qvcrawler/http_client.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/url_escape.h"
#include "qvcrawler/url_resolve.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

namespace {

constexpr char kAuthorization[] = "Authorization";
constexpr char kCookie[] = "Cookie";

int settings_credentials(void *data, const char *url, d_string *out)
{
    return find_credential_request_settings(static_cast<request_settings *>(data), url, out);
}

int settings_cookies(void *data, const char *url, d_string *out)
{
    return cookies_for_url_request_settings(static_cast<request_settings *>(data), url, out);
}

// Every Set-Cookie value goes into the shared jar for the request's host and path (the
// query left out: a cookie's path never holds one).
int store_cookie(url_http *url, const char *value, void *data)
{
    if (url == nullptr)
        return 0;
    const char *path = get_uri_url_http(url);
    const std::string bare(path, strcspn(path, "?#"));
    return set_cookie_request_settings(static_cast<request_settings *>(data), get_remote_host_url_http(url),
                                       bare.c_str(), value);
}

bool is_redirect(int32_t status)
{
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307;
}

// A status after which another attempt cannot help.
bool ends_attempts(int32_t status)
{
    return (status >= 400 && status <= 499 && status != FETCHER_UNAUTHORIZED) || status == 502 || status == 505;
}

// The Cookie field for the URL, or none.
void set_cookie_field(fetcher *f, const char *url)
{
    headers_http *headers = get_headers_request_http(f->request);
    rm_headers_http(headers, kCookie);
    if (f->cookie_lookup != nullptr && f->cookie_lookup(f->cookie_data, url, f->scratch))
        add_headers_http(headers, kCookie, get_buff_d_string(f->scratch));
}

// A fresh GET of the URL with the user agent, time-out, referrer and cookies: false when the
// URL does not parse.
bool prepare_request(fetcher *f, const char *url, const char *referrer)
{
    request_http *request = f->request;
    clear_request_http(request);
    set_method_request_http(request, HTTP_GET);
    if (!set_url_request_http(request, url))
        return false;
    headers_http *headers = get_headers_request_http(request);
    get_user_agent_request_settings(f->settings, f->scratch);
    if (last_c_d_string(f->scratch) > 0)
        set_user_agent_headers_http(headers, get_buff_d_string(f->scratch));
    set_timeout_request_http(request, static_cast<int32_t>(get_timeout_request_settings(f->settings)));
    if (referrer != nullptr && *referrer != '\0')
        set_referer_headers_http(headers, referrer);
    set_cookie_field(f, url);
    return true;
}

// Moves the request to the redirect's target: false (request unchanged) when the location
// gives no URL or the URL does not parse. The Authorization field stays only within the
// origin it was given for.
bool follow_redirect(fetcher *f)
{
    if (!get_headers_http(get_headers_response_http(f->response), "Location", f->scratch))
        return false;
    if (!resolve_redirect(get_buff_d_string(f->url), get_buff_d_string(f->scratch), f->target))
        return false;
    if (!escape_url_control_bytes_in_place(f->target))
        return false;
    url_http *before = init_url_http();
    if (before == nullptr)
        return false;
    copy_url_url_http(before, get_url_request_http(f->request));
    if (!set_url_request_http(f->request, get_buff_d_string(f->target))) {
        set_url_request_http(f->request, get_buff_d_string(f->url));
        free_url_http(before);
        return false;
    }
    const url_http *after = get_url_request_http(f->request);
    const bool same_origin = get_protocol_url_http(before) == get_protocol_url_http(after) &&
                             get_port_url_http(before) == get_port_url_http(after) &&
                             strcasecmp(get_remote_host_url_http(before), get_remote_host_url_http(after)) == 0;
    free_url_http(before);
    if (!same_origin)
        rm_headers_http(get_headers_request_http(f->request), kAuthorization);
    if (!strcpy_d_string(f->url, get_buff_d_string(f->target)))
        return false;
    set_cookie_field(f, get_buff_d_string(f->url));
    return true;
}

}   // namespace

fetcher *init_fetcher(request_settings *settings)
{
    if (settings == nullptr)
        return nullptr;
    auto *f = static_cast<fetcher *>(qv_alloc0(sizeof(fetcher)));
    if (f == nullptr)
        return nullptr;
    f->settings = settings;
    f->url = init_d_string(256);
    f->scratch = init_d_string(256);
    f->target = init_d_string(256);
    f->proxy = init_d_string(32);
    f->request = init_request_http();
    f->response = init_response_http();
    if (f->url == nullptr || f->scratch == nullptr || f->target == nullptr || f->proxy == nullptr ||
        f->request == nullptr || f->response == nullptr) {
        free_fetcher(f);
        return nullptr;
    }
    get_proxy_request_settings(settings, f->proxy);
    f->credentials_lookup = settings_credentials;
    f->credentials_data = settings;
    f->cookie_lookup = settings_cookies;
    f->cookie_data = settings;
    set_cookie_handler_response_http(f->response, store_cookie, settings);
    return f;
}

void free_fetcher(fetcher *f)
{
    if (f == nullptr)
        return;
    free_request_http(f->request);
    free_response_http(f->response);
    for (d_string *s : {f->url, f->scratch, f->target, f->proxy})
        free_d_string(s);
    qv_free(f);
}

int fetch_url_fetcher(fetcher *f, const char *url, const char *referrer, uint32_t *elapsed)
{
    if (f == nullptr || url == nullptr)
        return 0;
    clear_response_http(f->response);
    if (!strcpy_d_string(f->url, url) || !prepare_request(f, url, referrer)) {
        set_code_response_http(f->response, HTTP_CLIENT_BAD_REQUEST);
        return 0;
    }
    const uint64_t attempts = static_cast<uint64_t>(get_retries_request_settings(f->settings)) + 2;
    const uint32_t wait = get_wait_request_settings(f->settings);
    const char *proxy = last_c_d_string(f->proxy) > 0 ? get_buff_d_string(f->proxy) : nullptr;
    int32_t previous = 0;
    for (uint64_t attempt = 0; attempt < attempts; attempt++) {
        if (attempt > 0) {
            if (ends_attempts(previous))
                return 0;
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
        const auto start = std::chrono::steady_clock::now();
        int32_t status = perform_request_http_client(f->request, f->response, proxy);
        if (status >= 200 && status <= 299) {
            if (elapsed != nullptr) {
                const auto seconds =
                    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
                *elapsed = seconds < 1 ? 1 : static_cast<uint32_t>(seconds);
            }
            return 1;
        }
        if (is_redirect(status)) {
            follow_redirect(f);
        } else if (status == FETCHER_NOT_MODIFIED) {
            return 0;
        } else if (status == FETCHER_UNAUTHORIZED) {
            if (previous == FETCHER_UNAUTHORIZED)
                return 0;
            if (f->credentials_lookup != nullptr &&
                f->credentials_lookup(f->credentials_data, get_buff_d_string(f->url), f->scratch))
                add_headers_http(get_headers_request_http(f->request), kAuthorization, get_buff_d_string(f->scratch));
            else
                status = HTTP_CLIENT_BAD_REQUEST;   // nothing to offer: the next round stops
        }
        previous = status;
    }
    return 0;
}

const char *get_url_fetcher(const fetcher *f)
{
    return get_buff_d_string(f->url);
}

int32_t get_code_fetcher(const fetcher *f)
{
    return get_code_response_http(f->response);
}

const char *get_content_fetcher(const fetcher *f, uint64_t *length)
{
    uint64_t n = 0;
    const char *bytes = get_content_and_length_response_http(f->response, &n);
    if (length != nullptr)
        *length = bytes == nullptr ? 0 : n;
    return bytes;
}

int get_content_type_fetcher(const fetcher *f, d_string *out)
{
    return get_content_type_headers_http(get_headers_response_http(f->response), out);
}

int get_text_fetcher(void *f, const char *url, d_string *content)
{
    auto *self = static_cast<fetcher *>(f);
    clear_d_string(content);
    if (fetch_url_fetcher(self, url, nullptr, nullptr)) {
        uint64_t length = 0;
        const char *bytes = get_content_fetcher(self, &length);
        if (bytes != nullptr && !memcpy_d_string(content, bytes, length))
            clear_d_string(content);
    }
    return get_code_fetcher(self);
}
