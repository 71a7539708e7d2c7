// http_manager.cpp — the crawler's HTTP client: state, the fetch loop, the saved form.
#include "qvhttp/http_manager.h"

#include <cctype>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <string>
#include <vector>

#include "qvhttp/authentication.h"
#include "qvhttp/cookie_jar.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/http_settings.h"
#include "qvhttp/qvssl.h"
#include "qvhttp/request.h"
#include "qvhttp/transfer.h"
#include "qvhttp/transfer_read.h"
#include "qvhttp/uri.h"
#include "qvhttp/url.h"
#include "qvlog/qvlogging.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/str_services.h"
#include "qvthread/qvthread.h"

const char HTTP_MANAGER_LOG_MODULE[] = "HTTP_MANAGER";

// One kept connection: its origin key, its socket and its (empty) read buffer.
struct idle_connection {
    std::string key;
    int socket;
    std::unique_ptr<http_socket_source> source;
};

struct http_idle_connections {
    std::mutex lock;
    std::vector<idle_connection> kept;   // oldest first, one per key
};

namespace {

constexpr char kTruncatedManager[] = "Truncated HTTP manager";
constexpr uint64_t kMicrosecondsPerSecond = 1000000;

void sleep_default(uint32_t milliseconds, void *)
{
    sleep_qvthread(milliseconds);
}

#define LOG_HTTP_MANAGER(manager, ...)                                                                               \
    write_message_qvlogging((manager)->log, HTTP_MANAGER_LOG_LEVEL, HTTP_MANAGER_LOG_MODULE, __VA_ARGS__)

// The request's time-out in the socket layer's microseconds; the all-ones value (no limit)
// is kept out of reach so a large setting still bounds every wait.
uint32_t socket_timeout(const request_http *request)
{
    const uint64_t us = static_cast<uint64_t>(get_timeout_request_http(request)) * kMicrosecondsPerSecond;
    return us >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(us);
}

// A URI for the proxy's origin, so its credentials are keyed like a server's.
qvuri *proxy_origin(const http_manager *manager)
{
    d_string *text = init_d_string(128);
    if (text == nullptr)
        return nullptr;
    qvuri *uri = nullptr;
    char port[16];
    snprintf(port, sizeof port, ":%d/", manager->proxy_port);
    if (strcpy_d_string(text, "http://") && strcat_d_string(text, get_buff_d_string(manager->proxy_host)) &&
        strcat_d_string(text, port))
        uri = init_from_string_qvuri(get_buff_d_string(text));
    free_d_string(text);
    return uri;
}

int get_proxy_authorization(d_string *out, const http_manager *manager)
{
    if (last_c_d_string(manager->proxy_host) == 0)
        return 0;
    qvuri *proxy = proxy_origin(manager);
    const int found = proxy != nullptr && get_origin_authorization_jar(out, manager->authorizations, proxy, nullptr);
    free_qvuri(proxy);
    return found;
}

bool same_origin(const qvuri *a, const qvuri *b)
{
    return get_scheme_qvuri(a) == get_scheme_qvuri(b) && get_port_qvuri(a) == get_port_qvuri(b) &&
           qv_strcasecmp(get_host_qvuri(a), get_host_qvuri(b)) == 0;
}

bool is_keep_alive(const response_http *response, d_string *scratch)
{
    if (!get_headers_http(get_headers_response_http(response), "Connection", scratch))
        return false;
    return qv_strcasecmp(get_buff_d_string(scratch), "keep-alive") == 0;
}

// One fetch's working state; everything here is the calling thread's.
struct fetch_state {
    http_manager *manager;
    request_http *request;
    response_http *response;
    dt_engine *pool;
    qvssl_client *tls;
    qvuri *working;             // the current target, parsed in full
    d_string *scratch;
    d_string *old_url;
    d_strings *challenges;
    authenticator *origin_auth;
    authenticator *proxy_auth;
    int socket;                 // -1: no connection
    http_connection handle;
    std::unique_ptr<http_socket_source> source;   // the plain connection's read buffer
    std::string key;            // the open connection's origin; empty: never kept
    bool reused;                // the open connection was an idle one
    bool may_reuse;             // an idle connection may still be taken: the fetch's first one
    bool clean;                 // the last response was read to its end and the peer keeps the connection
};

// Scheme, host, port and proxy of a plain-http target; empty for anything else, which is
// never kept (a TLS session belongs to its fetch).
std::string origin_key(const fetch_state *f)
{
    if (get_protocol_url_http(get_url_request_http(f->request)) != URL_HTTP)
        return std::string();
    std::string key = "http://";
    for (const char *c = get_host_qvuri(f->working); *c != '\0'; c++)
        key += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    key += ":" + std::to_string(get_port_qvuri(f->working)) + " via " + get_buff_d_string(f->manager->proxy_host) +
           ":" + std::to_string(f->manager->proxy_port);
    return key;
}

// Readable while idle: the peer closed, or sent what no request asked for.
bool peer_spoke(int socket)
{
    uint32_t budget = 0;
    return skt_wait(socket, POLLIN, &budget) != 0;
}

// Takes the origin's idle connection into the fetch: false when there is none or the
// peer has closed it.
bool take_idle(fetch_state *f, const std::string &key)
{
    http_idle_connections *idle = f->manager->idle;
    idle_connection taken{std::string(), -1, nullptr};
    {
        std::lock_guard<std::mutex> hold(idle->lock);
        for (auto it = idle->kept.begin(); it != idle->kept.end(); ++it)
            if (it->key == key) {
                taken = std::move(*it);
                idle->kept.erase(it);
                break;
            }
    }
    if (taken.socket < 0)
        return false;
    if (peer_spoke(taken.socket) || skt_is_connected(taken.socket) == 0) {
        skt_close(taken.socket);
        return false;
    }
    f->socket = taken.socket;
    f->handle = static_cast<http_connection>(taken.socket);
    f->source = std::move(taken.source);
    f->key = key;
    f->reused = true;
    return true;
}

void close_connection(fetch_state *f)
{
    if (f->handle != 0)
        http_close(f->request, f->response, f->handle);
    if (f->socket >= 0)
        skt_close(f->socket);
    f->handle = 0;
    f->socket = -1;
    f->key.clear();
    f->reused = false;
}

void close_idle(http_idle_connections *idle)
{
    std::vector<idle_connection> closing;
    {
        std::lock_guard<std::mutex> hold(idle->lock);
        closing.swap(idle->kept);
    }
    for (const idle_connection &kept : closing)
        skt_close(kept.socket);
}

// At the end of a fetch: the connection joins the idle ones when it is whole, the oldest
// making room; otherwise it is closed.
void park_connection(fetch_state *f)
{
    if (f->socket < 0 || !f->clean || f->key.empty() || f->manager->keep_connections == 0 || f->source == nullptr ||
        held_http_socket_source(f->source.get()) != 0 || peer_spoke(f->socket)) {
        close_connection(f);
        return;
    }
    idle_connection kept{f->key, f->socket, std::move(f->source)};
    f->socket = -1;
    f->handle = 0;
    std::vector<int> closing;
    {
        std::lock_guard<std::mutex> hold(f->manager->idle->lock);
        std::vector<idle_connection> &all = f->manager->idle->kept;
        for (auto it = all.begin(); it != all.end();) {
            if (it->key == kept.key) {
                closing.push_back(it->socket);
                it = all.erase(it);
            } else {
                ++it;
            }
        }
        if (all.size() >= HTTP_MANAGER_IDLE_CAPACITY) {
            closing.push_back(all.front().socket);
            all.erase(all.begin());
        }
        all.push_back(std::move(kept));
    }
    for (const int socket : closing)
        skt_close(socket);
}

// Opens a connection when none is left: 0 after setting the failure code.
int ensure_connection(fetch_state *f)
{
    const std::string key = origin_key(f);
    if (f->socket >= 0 && f->key == key && skt_is_connected(f->socket) != 0)
        return 1;
    close_connection(f);
    const bool may_reuse = f->may_reuse;
    f->may_reuse = false;
    if (may_reuse && !key.empty() && take_idle(f, key))
        return 1;
    http_manager *m = f->manager;
    const bool through_proxy = last_c_d_string(m->proxy_host) > 0;
    const char *host = through_proxy ? get_buff_d_string(m->proxy_host) : get_host_qvuri(f->working);
    const int32_t port = through_proxy ? m->proxy_port : get_port_qvuri(f->working);
    f->socket = skt_open_with_timeout(host, port, socket_timeout(f->request));
    if (f->socket < 0) {
        f->socket = -1;
        LOG_HTTP_MANAGER(m, "Fail to connect server %s:%d", host, port);
        set_code_response_http(f->response, 400);
        return 0;
    }
    reset_http_socket_source(f->source.get(), f->socket);
    f->key = key;
    f->handle = http_connect(f->request, f->response, f->tls, through_proxy ? 1 : 0, f->socket);
    if (f->handle == 0) {
        LOG_HTTP_MANAGER(m, "Fail to connect server %s:%d", get_host_qvuri(f->working), get_port_qvuri(f->working));
        set_code_response_http(f->response, 504);
        return 0;
    }
    return 1;
}

// stale: a kept connection failed before any response byte came; it is closed.
enum class attempt_end { decide, fail, stale };

// Steps connect to response end of one attempt.
attempt_end run_attempt_once(fetch_state *f)
{
    http_manager *m = f->manager;
    clear_response_http(f->response);
    f->clean = false;
    if (!ensure_connection(f))
        return attempt_end::fail;
    if (m->request_start != nullptr)
        m->request_start(f->request, m->request_start_data);
    const char *host = get_host_qvuri(f->working);
    const int32_t port = get_port_qvuri(f->working);
    const uint64_t received = f->source->received;
    http_socket_source *source = f->key.empty() ? nullptr : f->source.get();
    const bool sent = http_send_request(f->request, f->response, f->handle) != 0;
    const bool head = sent && http_read_response_header_buffered(f->request, f->response, f->handle, source) != 0;
    if (!head && f->reused && f->source->received == received) {
        close_connection(f);
        return attempt_end::stale;
    }
    if (!sent) {
        LOG_HTTP_MANAGER(m, "Fail to send request to server %s:%d", host, port);
        set_code_response_http(f->response, 504);
        close_connection(f);
    } else if (!head) {
        LOG_HTTP_MANAGER(m, "Fail to read response from server %s:%d", host, port);
        set_code_response_http(f->response, 504);
        close_connection(f);
    } else {
        const uint64_t limit = get_max_content_length_http_settings(m->settings);
        const int64_t announced = get_content_length_64_headers_http(get_headers_response_http(f->response));
        if (limit != 0 && announced > 0 && static_cast<uint64_t>(announced) > limit) {
            LOG_HTTP_MANAGER(m, "The size of file is too large: %" PRIu64, static_cast<uint64_t>(announced));
            set_code_response_http(f->response, 400);
            return attempt_end::fail;
        }
        if (m->body_allowed != nullptr && m->body_allowed(f->request, f->response, m->body_allowed_data) == 0) {
            LOG_HTTP_MANAGER(m, "response body is skipped due to filtering rules");
            set_code_response_http(f->response, 400);
            return attempt_end::fail;
        }
        if (!http_read_response_body_buffered(f->request, f->response, f->handle, source)) {
            // A body above the limit is refused, not retried: it would only come again.
            if (get_code_response_http(f->response) == 400) {
                if (m->response_end != nullptr)
                    m->response_end(f->request, f->response, m->response_end_data);
                return attempt_end::fail;
            }
            LOG_HTTP_MANAGER(m, "Fail to read response from server %s:%d", host, port);
            set_code_response_http(f->response, 504);
            close_connection(f);
        } else {
            // The connection is reused only when the peer promised to keep it.
            if (!is_keep_alive(f->response, f->scratch))
                close_connection(f);
            else
                f->clean = true;
        }
    }
    if (m->response_end != nullptr)
        m->response_end(f->request, f->response, m->response_end_data);
    return attempt_end::decide;
}

// One attempt; a kept connection the peer had given up costs a second send on a fresh
// one, not a retry.
attempt_end run_attempt(fetch_state *f)
{
    const attempt_end end = run_attempt_once(f);
    return end == attempt_end::stale ? run_attempt_once(f) : end;
}

bool is_exchange_complete(const authenticator *a)
{
    if (a->kind == AUTH_KIND_NTLM)
        return a->stage == AUTH_STAGE_AUTHENTICATED;
    return (a->kind == AUTH_KIND_BASIC || a->kind == AUTH_KIND_DIGEST) && a->stage == AUTH_STAGE_ANSWERED;
}

// A 401 or 407: 1 when the request now carries a new value to send, 0 to fail.
int answer_challenge(fetch_state *f, bool proxy)
{
    http_manager *m = f->manager;
    authenticator **slot = proxy ? &f->proxy_auth : &f->origin_auth;
    http_manager_auth_callback ask = proxy ? m->require_proxy_auth : m->require_auth;
    void *ask_data = proxy ? m->require_proxy_auth_data : m->require_auth_data;
    if (*slot == nullptr && ask == nullptr)
        return 0;
    // Without a proxy a 407 comes from the server itself: the proxy's credentials are not its.
    if (proxy && last_c_d_string(m->proxy_host) == 0)
        return 0;
    const uint32_t n = get_all_headers_http(get_headers_response_http(f->response),
                                            proxy ? "Proxy-Authenticate" : "WWW-Authenticate", f->challenges);
    for (uint32_t i = 0; i < n; i++) {
        const char *challenge = get_at_d_strings(nullptr, f->challenges, i);
        if (*slot == nullptr || is_in_first_stage_authenticator(*slot)) {
            free_authenticator(*slot);
            *slot = init_from_WWWAuth_header_authenticator(challenge);
            if (*slot == nullptr)
                return 0;
            set_method_authenticator(*slot, get_method_request_http(f->request));
            if (ask != nullptr)
                ask(f->request, *slot, ask_data);
        }
        authenticator *a = *slot;
        if (get_user_authenticator(a) == nullptr ||
            !get_authorization_value_authenticator(f->scratch, a, f->working, challenge, f->pool))
            continue;
        const char *value = get_buff_d_string(f->scratch);
        if (!add_headers_http(get_headers_request_http(f->request), proxy ? "Proxy-Authorization" : "Authorization",
                              value))
            return 0;
        if (!proxy && is_exchange_complete(a))
            add_origin_authorization_jar(m->authorizations, f->working, get_realm_authenticator(a), value);
        return 1;
    }
    return 0;
}

// A Location naming a scheme must name http or https, ftp only through a proxy; a
// reference without one (a path, "//host/p", "?q") is resolved against the request.
bool is_followable_scheme(const char *location, bool through_proxy)
{
    if (isalpha(static_cast<unsigned char>(location[0])) == 0)
        return true;
    size_t n = 0;
    while (isalnum(static_cast<unsigned char>(location[n])) != 0 || location[n] == '+' || location[n] == '-' ||
           location[n] == '.')
        n++;
    if (location[n] != ':')
        return true;
    auto is = [&](const char *name) { return n == strlen(name) && qv_strncasecmp(location, name, n) == 0; };
    return is("http") || is("https") || (through_proxy && is("ftp"));
}

// A 3xx: 1 with the request aimed at the Location, 0 to fail.
int follow_redirect(fetch_state *f)
{
    http_manager *m = f->manager;
    if (!is_redirect_allowed_http_settings(m->settings))
        return 0;
    close_connection(f);
    get_current_qvuri(f->old_url, f->working);
    if (!get_headers_http(get_headers_response_http(f->response), "Location", f->scratch))
        return 0;
    d_string *target = init_d_string(256);
    if (target == nullptr)
        return 0;
    const char *location = get_buff_d_string(f->scratch);
    if (!is_followable_scheme(location, last_c_d_string(m->proxy_host) > 0) ||
        resolve_qvuri(target, f->working, location) == nullptr) {
        free_d_string(target);
        return 0;
    }
    qvuri *next = init_from_string_qvuri(get_buff_d_string(target));
    int ok = next != nullptr && set_url_request_http(f->request, get_buff_d_string(target));
    if (ok) {
        const int32_t protocol = get_protocol_url_http(get_url_request_http(f->request));
        ok = protocol == URL_HTTP || protocol == URL_HTTPS ||
             (protocol == URL_FTP && last_c_d_string(m->proxy_host) > 0);
    }
    if (ok) {
        headers_http *headers = get_headers_request_http(f->request);
        // Credentials never follow the request to another origin, nor from https down.
        if (!same_origin(f->working, next)) {
            rm_headers_http(headers, "Authorization");
            rm_headers_http(headers, "Proxy-Authorization");
            free_authenticator(f->origin_auth);
            f->origin_auth = nullptr;
            // The header is gone, so the exchange starts again and the callback is asked anew.
            free_authenticator(f->proxy_auth);
            f->proxy_auth = nullptr;
        }
        if (!cookies_for_url_cookie_jar(f->scratch, m->cookies, get_buff_d_string(target)))
            clear_d_string(f->scratch);
        add_headers_http(headers, "Cookie", get_buff_d_string(f->scratch));
        if (get_origin_authorization_jar(f->scratch, m->authorizations, next, nullptr))
            add_headers_http(headers, "Authorization", get_buff_d_string(f->scratch));
        if (get_proxy_authorization(f->scratch, m))
            add_headers_http(headers, "Proxy-Authorization", get_buff_d_string(f->scratch));
        copy_qvuri(next, f->working);
        d_string *shown_new = init_d_string(256);
        d_string *shown_old = init_d_string(256);
        if (shown_new != nullptr && shown_old != nullptr)
            LOG_HTTP_MANAGER(m, "Redirect to %s from %s", get_display_qvuri(shown_new, f->working),
                             redact_url_text_qvuri(shown_old, get_buff_d_string(f->old_url)));
        free_d_string(shown_new);
        free_d_string(shown_old);
    }
    free_qvuri(next);
    free_d_string(target);
    return ok;
}

bool is_success(int32_t code)
{
    return (code >= 200 && code <= 299) || code == 304;
}

bool is_redirect(int32_t code)
{
    return code == 300 || code == 301 || code == 302 || code == 303 || code == 307;
}

int fetch_http_manager(http_manager *manager, request_http *request, response_http *response, int32_t method,
                       dt_engine *pool)
{
    if (manager == nullptr || request == nullptr || response == nullptr)
        return 0;
    set_method_request_http(request, method);
    fetch_state f{};
    f.manager = manager;
    f.request = request;
    f.response = response;
    f.pool = pool;
    f.socket = -1;
    f.may_reuse = true;
    f.source = std::make_unique_for_overwrite<http_socket_source>();
    reset_http_socket_source(f.source.get(), -1);
    f.tls = init_qvssl_client();
    f.scratch = init_d_string(256);
    f.old_url = init_d_string(256);
    f.challenges = init_d_strings(8);
    int ok = 0;
    if (f.scratch != nullptr && f.old_url != nullptr && f.challenges != nullptr &&
        to_string_url_http(f.scratch, get_url_request_http(request)))
        f.working = init_from_string_qvuri(get_buff_d_string(f.scratch));
    if (f.working == nullptr) {
        // Nothing of an earlier fetch may pass for this one's answer.
        clear_response_http(response);
        set_code_response_http(response, 400);
    } else {
        const uint64_t retries = get_num_retries_http_settings(manager->settings);
        const uint64_t limit = get_max_content_length_http_settings(manager->settings);
        // A body without a length is bounded too; 0 gives the request's default back.
        set_max_body_request_http(request, limit);
        set_cookie_handler_response_http(response, deal_with_set_cookie_header_cookie_http_manager, manager);
        uint64_t attempts = 0;
        for (;;) {
            if (run_attempt(&f) == attempt_end::fail)
                break;
            const int32_t code = get_code_response_http(response);
            if (is_success(code)) {
                ok = 1;
                break;
            }
            if (code == 401 || code == 407) {
                if (answer_challenge(&f, code == 407))
                    continue;   // an exchange is not an attempt
                break;
            }
            if (is_redirect(code) && !follow_redirect(&f))
                break;
            attempts++;
            if ((code >= 400 && code <= 499) || code == 502 || code == 505 || attempts > retries)
                break;
            const uint64_t delay = get_retry_delay_http_settings(manager->settings);
            LOG_HTTP_MANAGER(manager, "Retry http request to %s after %d secs",
                             get_display_qvuri(f.scratch, f.working), static_cast<int>(delay));
            manager->sleep(delay >= UINT32_MAX / 1000 ? UINT32_MAX : static_cast<uint32_t>(delay * 1000),
                           manager->sleep_data);
        }
    }
    park_connection(&f);
    free_authenticator(f.origin_auth);
    free_authenticator(f.proxy_auth);
    free_qvssl_client(f.tls);
    free_qvuri(f.working);
    free_d_string(f.scratch);
    free_d_string(f.old_url);
    rm_d_strings(f.challenges, 0);
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

http_manager *init_http_manager()
{
    auto *m = static_cast<http_manager *>(qv_alloc0(sizeof(http_manager)));
    if (m == nullptr)
        return nullptr;
    m->cookies = init_cookie_jar();
    m->authorizations = init_authorization_jar();
    m->proxy_host = init_d_string(HTTP_MANAGER_PROXY_CAPACITY);
    m->settings = init_http_settings();
    m->sleep = sleep_default;
    m->idle = new (std::nothrow) http_idle_connections;
    if (m->idle == nullptr || m->cookies == nullptr || m->authorizations == nullptr || m->proxy_host == nullptr || m->settings == nullptr) {
        free_http_manager(m);
        return nullptr;
    }
    return m;
}

void free_http_manager(http_manager *manager)
{
    if (manager == nullptr)
        return;
    free_cookie_jar(manager->cookies);
    free_authorization_jar(manager->authorizations);
    free_d_string(manager->proxy_host);
    free_http_settings(manager->settings);
    if (manager->idle != nullptr)
        close_idle(manager->idle);
    delete manager->idle;
    qv_free(manager);
}

// ---------------------------------------------------------------- configuration

cookie_jar *get_cookie_jar_http_manager(const http_manager *manager)
{
    return manager->cookies;
}

void set_cookie_jar_http_manager(http_manager *manager, cookie_jar *jar)
{
    if (jar == manager->cookies)
        return;
    free_cookie_jar(manager->cookies);
    manager->cookies = jar;
}

authorization_jar *get_authorization_jar_http_manager(const http_manager *manager)
{
    return manager->authorizations;
}

http_settings *get_http_settings_http_manager(const http_manager *manager)
{
    return manager->settings;
}

void set_http_settings_http_manager(http_manager *manager, http_settings *settings)
{
    if (settings == manager->settings)
        return;
    free_http_settings(manager->settings);
    manager->settings = settings;
}

void set_logging_http_manager(http_manager *manager, qvlogging *channel)
{
    manager->log = channel;
}

void set_proxy_http_manager(http_manager *manager, const char *host, int32_t port)
{
    strcpy_d_string(manager->proxy_host, host != nullptr ? host : "");
    manager->proxy_port = port;
}

const char *get_proxy_host_http_manager(const http_manager *manager)
{
    return last_c_d_string(manager->proxy_host) > 0 ? get_buff_d_string(manager->proxy_host) : nullptr;
}

int32_t get_proxy_port_http_manager(const http_manager *manager)
{
    return manager->proxy_port;
}

void set_require_authentication_callback_http_manager(http_manager *manager, http_manager_auth_callback f, void *data)
{
    manager->require_auth = f;
    manager->require_auth_data = data;
}

void set_require_proxy_authentication_callback_http_manager(http_manager *manager, http_manager_auth_callback f,
                                                            void *data)
{
    manager->require_proxy_auth = f;
    manager->require_proxy_auth_data = data;
}

void set_is_read_response_body_allowed_callback_http_manager(http_manager *manager, http_manager_body_callback f,
                                                             void *data)
{
    manager->body_allowed = f;
    manager->body_allowed_data = data;
}

void set_request_start_callback_http_manager(http_manager *manager, http_manager_start_callback f, void *data)
{
    manager->request_start = f;
    manager->request_start_data = data;
}

void set_response_end_callback_http_manager(http_manager *manager, http_manager_end_callback f, void *data)
{
    manager->response_end = f;
    manager->response_end_data = data;
}

void set_keep_connections_http_manager(http_manager *manager, int on)
{
    manager->keep_connections = on != 0 ? 1 : 0;
    if (on == 0)
        close_idle(manager->idle);
}

int get_keep_connections_http_manager(const http_manager *manager)
{
    return manager->keep_connections;
}

void set_sleep_function_http_manager(http_manager *manager, http_manager_sleep_function f, void *data)
{
    manager->sleep = f != nullptr ? f : sleep_default;
    manager->sleep_data = data;
}

// ---------------------------------------------------------------- fetching

int generate_request_http_manager(request_http *request, http_manager *manager, const char *url, dt_engine *)
{
    if (request == nullptr || manager == nullptr || url == nullptr)
        return 0;
    clear_request_http(request);
    if (!set_url_request_http(request, url))
        return 0;
    headers_http *headers = get_headers_request_http(request);
    add_headers_http(headers, "Accept", "*/*");
    add_headers_http(headers, "Proxy-Connection", "Keep-Alive");
    add_headers_http(headers, "Connection", "Keep-Alive");
    const char *agent = get_user_agent_http_settings(manager->settings);
    if (agent != nullptr)
        add_headers_http(headers, "User-Agent", agent);
    d_string *value = init_d_string(256);
    if (value == nullptr)
        return 0;
    if (cookies_for_url_cookie_jar(value, manager->cookies, url))
        add_headers_http(headers, "Cookie", get_buff_d_string(value));
    if (get_origin_authorization_jar(value, manager->authorizations, get_uri_request_http(request), nullptr))
        add_headers_http(headers, "Authorization", get_buff_d_string(value));
    const bool proxy = last_c_d_string(manager->proxy_host) > 0;
    if (proxy && get_proxy_authorization(value, manager))
        add_headers_http(headers, "Proxy-Authorization", get_buff_d_string(value));
    free_d_string(value);
    if (proxy)
        set_request_absolute_url_request_http(request, 1);
    const uint64_t timeout = get_timeout_http_settings(manager->settings);
    set_timeout_request_http(request, timeout > INT32_MAX ? INT32_MAX : static_cast<int32_t>(timeout));
    return 1;
}

int get_uri_http_manager(http_manager *manager, request_http *request, response_http *response, dt_engine *pool)
{
    return fetch_http_manager(manager, request, response, HTTP_GET, pool);
}

int head_uri_http_manager(http_manager *manager, request_http *request, response_http *response, dt_engine *pool)
{
    return fetch_http_manager(manager, request, response, HTTP_HEAD, pool);
}

int delete_uri_http_manager(http_manager *manager, request_http *request, response_http *response, dt_engine *pool)
{
    return fetch_http_manager(manager, request, response, HTTP_DELETE, pool);
}

int post_uri_http_manager(http_manager *manager, request_http *request, response_http *response, const void *body,
                          uint32_t length, dt_engine *pool)
{
    if (request == nullptr)
        return 0;
    set_content_request_http(request, body, length);
    return fetch_http_manager(manager, request, response, HTTP_POST, pool);
}

int put_uri_http_manager(http_manager *manager, request_http *request, response_http *response, const void *body,
                         uint32_t length, dt_engine *pool)
{
    if (request == nullptr)
        return 0;
    set_content_request_http(request, body, length);
    return fetch_http_manager(manager, request, response, HTTP_PUT, pool);
}

int deal_with_set_cookie_header_cookie_http_manager(url_http *url, const char *value, void *data)
{
    auto *manager = static_cast<http_manager *>(data);
    if (url == nullptr || value == nullptr || manager == nullptr)
        return 0;
    d_string *text = init_d_string(256);
    if (text == nullptr)
        return 0;
    int stored = 0;
    if (to_string_url_http(text, url)) {
        network_cookie *cookie = parse_set_cookie_header(get_buff_d_string(text), value);
        if (cookie != nullptr)
            stored = set_cookie_cookie_jar(manager->cookies, cookie);
        free_network_cookie(cookie);
    }
    free_d_string(text);
    return stored;
}

// ---------------------------------------------------------------- files

int write_http_manager(http_manager *manager, FILE *file)
{
    if (manager == nullptr || file == nullptr)
        return 0;
    // The layout keeps its jar, written empty: a checkpoint is no place for credentials.
    authorization_jar *empty = init_authorization_jar();
    if (empty == nullptr)
        return 0;
    const bool ok = write_cookie_jar(manager->cookies, file) && write_d_string(file, manager->proxy_host) &&
                    qv_write_int32_t(file, manager->proxy_port) && write_http_settings(manager->settings, file) &&
                    write_authorization_jar(empty, file);
    free_authorization_jar(empty);
    return ok && fflush(file) == 0 && ferror(file) == 0 ? 1 : 0;
}

http_manager *read_http_manager(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    http_manager *m = init_http_manager();
    if (m == nullptr)
        return nullptr;
    cookie_jar *cookies = read_cookie_jar(file);
    if (cookies == nullptr) {
        free_http_manager(m);
        return nullptr;
    }
    set_cookie_jar_http_manager(m, cookies);
    d_string *proxy = read_d_string(file);
    if (proxy == nullptr) {
        free_http_manager(m);
        return nullptr;
    }
    set_proxy_http_manager(m, get_buff_d_string(proxy), 0);
    free_d_string(proxy);
    int32_t port = 0;
    if (!qv_try_read_int32_t(file, &port)) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncatedManager);
        free_http_manager(m);
        return nullptr;
    }
    m->proxy_port = port;
    http_settings *settings = read_http_settings(file);
    if (settings == nullptr) {
        free_http_manager(m);
        return nullptr;
    }
    set_http_settings_http_manager(m, settings);
    // Read to keep the stream's framing; whatever an older file held is not taken in.
    authorization_jar *stored = read_authorization_jar(file);
    if (stored == nullptr) {
        free_http_manager(m);
        return nullptr;
    }
    free_authorization_jar(stored);
    return m;
}

void print_http_manager(http_manager *manager, FILE *out)
{
    if (manager == nullptr || out == nullptr)
        return;
    fprintf(out, "************ HTTP MANAGER ************\n");
    fprintf(out, "proxy=%s:%d\n", get_buff_d_string(manager->proxy_host), manager->proxy_port);
    print_cookie_jar(manager->cookies, out);
    print_http_settings(manager->settings, out);
    print_authorization_jar(manager->authorizations, out);
    fprintf(out, "require authentication callback = %d\n", manager->require_auth != nullptr ? 1 : 0);
    fprintf(out, "require proxy authentication callback = %d\n", manager->require_proxy_auth != nullptr ? 1 : 0);
    fprintf(out, "request start callback = %d\n", manager->request_start != nullptr ? 1 : 0);
    fprintf(out, "request end callback = %d\n", manager->response_end != nullptr ? 1 : 0);
    fprintf(out, "************ HTTP MANAGER ************\n");
}
