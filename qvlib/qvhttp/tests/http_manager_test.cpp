// The HTTP manager against scripted loopback servers: retries and their pauses, codes that
// are not retried, redirects to another port without the credentials of the first origin,
// the authentication loop (a proxy's challenge only from a proxy, asked again after a move to
// another origin), which Locations are followed, the announced-length limit, https without
// TLS, connection reuse, a request without a URL, and the saved state (read back, truncated,
// written under failing streams, no credentials, stored ones read past).
#include "qvhttp/http_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/authentication.h"
#include "qvhttp/cookie_jar.h"
#include "qvhttp/http_settings.h"
#include "qvhttp/request.h"
#include "qvhttp/tests/manager_test_server.h"
#include "qvhttp/uri.h"
#include "qvlog/qvlogging.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvtest/qv_test_support.h"

namespace {

using manager_test::Reply;
using manager_test::Server;
using manager_test::has_field;
using manager_test::ok_reply;
using manager_test::status_reply;

// A manager with a log channel that keeps its messages and a pause that only records.
struct Client {
    http_manager *manager = init_http_manager();
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    qvlogging *log = init_qvlogging();
    std::vector<std::string> messages;
    std::vector<uint32_t> pauses;
    std::mutex mutex;

    Client()
    {
        set_callback_qvlogging(log, HTTP_MANAGER_LOG_LEVEL, keep_message, this);
        set_logging_http_manager(manager, log);
        set_sleep_function_http_manager(manager, record_pause, this);
        set_timeout_http_settings(get_http_settings_http_manager(manager), 5);
    }
    ~Client()
    {
        free_http_manager(manager);
        free_request_http(request);
        free_response_http(response);
        free_qvlogging(log);
    }
    static void keep_message(int32_t, const char *, const char *module, const char *text, void *data)
    {
        auto *self = static_cast<Client *>(data);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->messages.push_back(std::string(module) + ": " + text);
    }
    static void record_pause(uint32_t ms, void *data) { static_cast<Client *>(data)->pauses.push_back(ms); }

    int get(const std::string &url)
    {
        EXPECT_EQ(generate_request_http_manager(request, manager, url.c_str(), nullptr), 1);
        return get_uri_http_manager(manager, request, response, nullptr);
    }
    int code() const { return get_code_response_http(response); }
    std::string body() const
    {
        uint64_t n = 0;
        const char *bytes = get_content_and_length_response_http(response, &n);
        return std::string(bytes, n);
    }
    http_settings *settings() { return get_http_settings_http_manager(manager); }
    int count_messages(const std::string &part)
    {
        int n = 0;
        for (const std::string &m : messages)
            n += m.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

struct RetryCase {
    int code;
    uint64_t retries;
    int requests;        // the attempts the server sees
    int pauses;          // each of one retry delay
};

TEST(HttpManager, RetriesFollowTheCodeAndTheCountWithPausesOnOneConnection)
{
    const RetryCase cases[] = {
        {503, 0, 1, 0}, {503, 2, 3, 2}, {500, 1, 2, 1}, {404, 3, 1, 0}, {502, 3, 1, 0}, {505, 3, 1, 0},
    };
    for (const RetryCase &c : cases) {
        SCOPED_TRACE(c.code);
        Server server([&](int, const std::string &) { return Reply{status_reply(c.code)}; });
        Client client;
        set_num_retries_http_settings(client.settings(), c.retries);
        set_retry_delay_http_settings(client.settings(), 1);
        EXPECT_EQ(client.get(server.base() + "/page"), 0);
        EXPECT_EQ(client.code(), c.code);
        server.stop();
        EXPECT_EQ(static_cast<int>(server.heads().size()), c.requests);
        EXPECT_EQ(server.accepts(), 1);   // kept alive across the attempts
        EXPECT_EQ(client.pauses, std::vector<uint32_t>(c.pauses, 1000));
        EXPECT_EQ(client.count_messages("HTTP_MANAGER: Retry http request to " + server.base() + "/page after 1 secs"),
                  c.pauses);
    }
}

TEST(HttpManager, ARetriedFailureReconnectsWhenThePeerClosed)
{
    // The first answer closes the connection: the second attempt opens a new one.
    Server server([](int n, const std::string &) {
        return n == 0 ? Reply{"HTTP/1.1 500 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true}
                      : Reply{ok_reply("second")};
    });
    Client client;
    set_num_retries_http_settings(client.settings(), 1);
    EXPECT_EQ(client.get(server.base() + "/"), 1);
    EXPECT_EQ(client.body(), "second");
    server.stop();
    EXPECT_EQ(server.accepts(), 2);
}

TEST(HttpManager, RedirectToAnotherPortLeavesTheFirstOriginsCredentialsBehind)
{
    Server second([](int, const std::string &) { return Reply{ok_reply("moved here")}; });
    Server first([&](int, const std::string &) {
        return Reply{status_reply(301, "Location: " + second.base() + "/new?x=1\r\n")};
    });
    Client client;
    set_num_retries_http_settings(client.settings(), 1);
    // A value the jar holds for the first origin goes there and nowhere else.
    qvuri *origin = init_from_string_qvuri((first.base() + "/").c_str());
    ASSERT_EQ(add_origin_authorization_jar(get_authorization_jar_http_manager(client.manager), origin, "x",
                                           "Basic dTpw"),
              1);
    free_qvuri(origin);
    EXPECT_EQ(client.get(first.base() + "/old"), 1);
    EXPECT_EQ(client.code(), 200);
    EXPECT_EQ(client.body(), "moved here");
    first.stop();
    second.stop();
    ASSERT_EQ(first.heads().size(), 1u);
    ASSERT_EQ(second.heads().size(), 1u);
    EXPECT_TRUE(has_field(first.heads()[0], "Authorization"));
    EXPECT_FALSE(has_field(second.heads()[0], "Authorization"));
    EXPECT_EQ(second.heads()[0].rfind("GET /new?x=1 ", 0), 0u);
    // No cookie is held for the new URL: the field is sent empty.
    EXPECT_NE(second.heads()[0].find("\r\nCookie: \r\n"), std::string::npos);
    // The redirect counts as an attempt.
    EXPECT_EQ(client.pauses.size(), 1u);
    EXPECT_EQ(client.count_messages("Redirect to " + second.base() + "/new?x=1 from " + first.base() + "/old"), 1);
}

TEST(HttpManager, ARedirectWithoutRetriesIsLoggedWithoutItsPasswordAndNotFollowed)
{
    Server second([](int, const std::string &) { return Reply{ok_reply("never")}; });
    Server first([&](int, const std::string &) {
        return Reply{status_reply(302, "Location: http://u:secret@127.0.0.1:" + std::to_string(second.port()) +
                                           "/\r\n")};
    });
    Client client;
    set_num_retries_http_settings(client.settings(), 0);
    EXPECT_EQ(client.get(first.base() + "/"), 0);
    EXPECT_EQ(client.code(), 302);
    EXPECT_EQ(client.count_messages("Redirect to "), 1);
    for (const std::string &m : client.messages)
        EXPECT_EQ(m.find("secret"), std::string::npos) << m;
    second.stop();
    EXPECT_EQ(second.accepts(), 0);
}

struct AuthProbe {
    int asked = 0;
};

void give_credentials(request_http *, authenticator *fresh, void *data)
{
    static_cast<AuthProbe *>(data)->asked++;
    set_credential_authenticator(fresh, "user", "pass");
}

TEST(HttpManager, BasicChallengeIsAnsweredStoredAndNotCountedAsAnAttempt)
{
    Server server([](int, const std::string &head) {
        if (head.find("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos)
            return Reply{ok_reply("welcome")};
        return Reply{status_reply(401, "WWW-Authenticate: Basic realm=\"x\"\r\n")};
    });
    Client client;
    AuthProbe probe;
    set_num_retries_http_settings(client.settings(), 0);
    set_require_authentication_callback_http_manager(client.manager, give_credentials, &probe);
    EXPECT_EQ(client.get(server.base() + "/private"), 1);
    EXPECT_EQ(client.body(), "welcome");
    EXPECT_EQ(probe.asked, 1);
    // Stored under the origin and realm: the next request carries it unasked.
    d_string *value = init_d_string(64);
    qvuri *origin = init_from_string_qvuri((server.base() + "/").c_str());
    EXPECT_EQ(get_origin_authorization_jar(value, get_authorization_jar_http_manager(client.manager), origin, "x"), 1);
    EXPECT_STREQ(get_buff_d_string(value), "Basic dXNlcjpwYXNz");
    free_qvuri(origin);
    free_d_string(value);
    EXPECT_EQ(client.get(server.base() + "/again"), 1);
    EXPECT_EQ(probe.asked, 1);
    server.stop();
    EXPECT_EQ(server.heads().size(), 3u);
    EXPECT_EQ(server.accepts(), 2);   // one connection per fetch, the exchange on one
}

TEST(HttpManager, AProxyChallengeIsAnsweredThroughTheProxyAndNotStored)
{
    Server proxy([](int, const std::string &head) {
        if (head.rfind("GET http://origin.example/doc ", 0) != 0)
            return Reply{status_reply(400)};
        if (head.find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos)
            return Reply{ok_reply("via proxy")};
        return Reply{status_reply(407, "Proxy-Authenticate: Basic realm=\"p\"\r\n")};
    });
    Client client;
    AuthProbe probe;
    set_proxy_http_manager(client.manager, "127.0.0.1", proxy.port());
    set_require_proxy_authentication_callback_http_manager(client.manager, give_credentials, &probe);
    EXPECT_EQ(client.get("http://origin.example/doc"), 1);
    EXPECT_EQ(client.body(), "via proxy");
    EXPECT_EQ(probe.asked, 1);
    EXPECT_EQ(get_authorization_jar_http_manager(client.manager)->count, 0);
    proxy.stop();
    EXPECT_EQ(proxy.heads().size(), 2u);
    EXPECT_EQ(proxy.accepts(), 1);
}

TEST(HttpManager, ASecondChallengeToTheSameValueOrNoCallbackFails)
{
    Server server([](int, const std::string &) {
        return Reply{status_reply(401, "WWW-Authenticate: Basic realm=\"x\"\r\n")};
    });
    Client client;
    AuthProbe probe;
    set_num_retries_http_settings(client.settings(), 3);
    EXPECT_EQ(client.get(server.base() + "/"), 0);   // no callback: no answer
    EXPECT_EQ(client.code(), 401);
    set_require_authentication_callback_http_manager(client.manager, give_credentials, &probe);
    EXPECT_EQ(client.get(server.base() + "/"), 0);
    EXPECT_EQ(client.code(), 401);
    EXPECT_EQ(probe.asked, 1);
    server.stop();
    EXPECT_EQ(server.heads().size(), 3u);
    EXPECT_TRUE(client.pauses.empty());
}

void count_end(request_http *, response_http *, void *data)
{
    ++*static_cast<int *>(data);
}

TEST(HttpManager, AnAnnouncedBodyAboveTheLimitIsRefusedBeforeItsFirstByte)
{
    // The server announces 20,000,000 bytes and sends none: reading the body would wait.
    Server server([](int, const std::string &) {
        return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 20000000\r\nConnection: keep-alive\r\n\r\n"};
    });
    Client client;
    int ends = 0;
    set_response_end_callback_http_manager(client.manager, count_end, &ends);
    EXPECT_EQ(client.get(server.base() + "/big"), 0);
    EXPECT_EQ(client.code(), 400);
    EXPECT_EQ(get_content_length_response_http(client.response), 0u);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(client.count_messages("The size of file is too large: 20000000"), 1);
}

TEST(HttpManager, TheLimitAppliesToTheAnnouncedLengthAndZeroTurnsItOff)
{
    const std::string body(20, 'b');
    Server server([&](int, const std::string &) { return Reply{ok_reply(body)}; });
    Client client;
    set_max_content_length_http_settings(client.settings(), 19);
    EXPECT_EQ(client.get(server.base() + "/"), 0);
    EXPECT_EQ(client.code(), 400);
    set_max_content_length_http_settings(client.settings(), 0);
    EXPECT_EQ(client.get(server.base() + "/"), 1);
    EXPECT_EQ(client.body(), body);
    set_max_content_length_http_settings(client.settings(), 20);
    EXPECT_EQ(client.get(server.base() + "/"), 1);
}

TEST(HttpManager, BodyCallbackRefusalAndHeadFetch)
{
    Server server([](int, const std::string &head) {
        if (head.rfind("HEAD ", 0) == 0)
            return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\n", true};
        return Reply{ok_reply("hello")};
    });
    Client client;
    int calls = 0;
    set_is_read_response_body_allowed_callback_http_manager(
        client.manager, [](request_http *, response_http *, void *data) -> int { return ++*static_cast<int *>(data) > 1 ? 1 : 0; },
        &calls);
    EXPECT_EQ(client.get(server.base() + "/"), 0);
    EXPECT_EQ(client.code(), 400);
    EXPECT_EQ(client.count_messages("response body is skipped due to filtering rules"), 1);
    ASSERT_EQ(generate_request_http_manager(client.request, client.manager, (server.base() + "/").c_str(), nullptr), 1);
    EXPECT_EQ(head_uri_http_manager(client.manager, client.request, client.response, nullptr), 1);
    EXPECT_EQ(client.body(), "");
}

TEST(HttpManager, HttpsWithoutATlsLibraryGives504AndAClosedServerGives400)
{
    // No TLS library is loaded in this program, as in the query programs: no client.
    Server server([](int, const std::string &) { return Reply{ok_reply("plain")}; });
    Client client;
    set_num_retries_http_settings(client.settings(), 2);
    EXPECT_EQ(client.get("https://127.0.0.1:" + std::to_string(server.port()) + "/"), 0);
    EXPECT_EQ(client.code(), 504);
    EXPECT_EQ(client.count_messages("Fail to connect server 127.0.0.1:" + std::to_string(server.port())), 1);
    server.stop();
    EXPECT_TRUE(server.heads().empty());
    // The port is closed now: the socket cannot be opened.
    EXPECT_EQ(client.get(server.base() + "/"), 0);
    EXPECT_EQ(client.code(), 400);
}

TEST(HttpManager, CookiesSetByAResponseGoWithTheNextRequest)
{
    Server server([](int n, const std::string &) {
        if (n == 0)
            return Reply{"HTTP/1.1 200 OK\r\nSet-Cookie: sid=s3cr3t; Path=/\r\nContent-Length: 2\r\n\r\nok", true};
        return Reply{ok_reply("again")};
    });
    Client client;
    set_user_agent_http_settings(client.settings(), "crawler/1");
    EXPECT_EQ(client.get(server.base() + "/a"), 1);
    EXPECT_EQ(get_nb_cookies_cookie_jar(get_cookie_jar_http_manager(client.manager)), 1u);
    EXPECT_EQ(client.get(server.base() + "/b"), 1);
    server.stop();
    ASSERT_EQ(server.heads().size(), 2u);
    EXPECT_NE(server.heads()[1].find("\r\nCookie: sid=s3cr3t\r\n"), std::string::npos);
    EXPECT_NE(server.heads()[1].find("\r\nUser-Agent: crawler/1\r\n"), std::string::npos);
    EXPECT_NE(server.heads()[1].find("\r\nConnection: Keep-Alive\r\n"), std::string::npos);
}

std::string saved_bytes(http_manager *manager)
{
    return qv_test::run_write_failure_loop([&](FILE *f) { return write_http_manager(manager, f) == 1; });
}

std::string printed(http_manager *manager)
{
    FILE *f = tmpfile();
    print_http_manager(manager, f);
    std::string text(static_cast<size_t>(ftell(f)), '\0');
    rewind(f);
    EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    fclose(f);
    return text;
}

http_manager *read_back(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    http_manager *m = read_http_manager(f);
    fclose(f);
    return m;
}

TEST(HttpManager, SavedStateReadsBackWithoutCredentials)
{
    Client client;
    set_proxy_http_manager(client.manager, "proxy.example.org", 3128);
    set_num_retries_http_settings(client.settings(), 4);
    set_user_agent_http_settings(client.settings(), "crawler/2");
    network_cookie *cookie = parse_set_cookie_header("http://example.org/", "sid=s3cr3t; Path=/");
    ASSERT_NE(cookie, nullptr);
    set_cookie_cookie_jar(get_cookie_jar_http_manager(client.manager), cookie);
    free_network_cookie(cookie);
    qvuri *origin = init_from_string_qvuri("http://example.org/");
    add_origin_authorization_jar(get_authorization_jar_http_manager(client.manager), origin, "x", "Basic dXNlcjpwYXNz");
    AuthProbe probe;
    set_require_authentication_callback_http_manager(client.manager, give_credentials, &probe);

    const std::string text = printed(client.manager);
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(text.find("dXNlcjpwYXNz"), std::string::npos);
    EXPECT_NE(text.find("proxy=proxy.example.org:3128\n"), std::string::npos);
    EXPECT_NE(text.find("require authentication callback = 1\n"), std::string::npos);

    const std::string bytes = saved_bytes(client.manager);   // every failing write point first
    EXPECT_EQ(bytes.find("dXNlcjpwYXNz"), std::string::npos);
    http_manager *restored = read_back(bytes);
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(get_proxy_host_http_manager(restored), "proxy.example.org");
    EXPECT_EQ(get_proxy_port_http_manager(restored), 3128);
    EXPECT_EQ(get_num_retries_http_settings(get_http_settings_http_manager(restored)), 4u);
    EXPECT_EQ(get_nb_cookies_cookie_jar(get_cookie_jar_http_manager(restored)), 1u);
    EXPECT_EQ(saved_bytes(restored), bytes);
    // Credentials are asked for again: the restored jar has nothing for the origin.
    d_string *value = init_d_string(32);
    EXPECT_EQ(get_origin_authorization_jar(value, get_authorization_jar_http_manager(restored), origin, nullptr), 0);
    free_d_string(value);
    free_qvuri(origin);
    std::string restored_text = printed(restored);
    EXPECT_NE(restored_text.find("require authentication callback = 0\n"), std::string::npos);
    free_http_manager(restored);

    // Every cut of the stream is refused, never half read.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        http_manager *partial = read_back(bytes.substr(0, cut));
        EXPECT_EQ(partial, nullptr);
        EXPECT_GE(errors.count(), 1u);
        free_http_manager(partial);
    }
}

TEST(HttpManager, AProxyChallengeFromAServerReachedDirectlyIsNotAnswered)
{
    Server server([](int, const std::string &) {
        return Reply{status_reply(407, "Proxy-Authenticate: Basic realm=\"p\"\r\n")};
    });
    Client client;
    AuthProbe probe;
    set_require_proxy_authentication_callback_http_manager(client.manager, give_credentials, &probe);
    EXPECT_EQ(client.get(server.base() + "/"), 0);
    EXPECT_EQ(client.code(), 407);
    EXPECT_EQ(probe.asked, 0);
    server.stop();
    ASSERT_EQ(server.heads().size(), 1u);
    EXPECT_FALSE(has_field(server.heads()[0], "Proxy-Authorization"));
}

TEST(HttpManager, ARedirectToAnotherOriginThroughTheProxyIsAnsweredAgain)
{
    Server proxy([](int, const std::string &head) {
        const bool answered = head.find("\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n") != std::string::npos;
        if (!answered)
            return Reply{status_reply(407, "Proxy-Authenticate: Basic realm=\"p\"\r\n")};
        if (head.rfind("GET http://origin.example/doc ", 0) == 0)
            return Reply{status_reply(302, "Location: http://other.example/next\r\n")};
        if (head.rfind("GET http://other.example/next ", 0) == 0)
            return Reply{ok_reply("moved via proxy")};
        return Reply{status_reply(400)};
    });
    Client client;
    AuthProbe probe;
    set_num_retries_http_settings(client.settings(), 1);
    set_proxy_http_manager(client.manager, "127.0.0.1", proxy.port());
    set_require_proxy_authentication_callback_http_manager(client.manager, give_credentials, &probe);
    EXPECT_EQ(client.get("http://origin.example/doc"), 1);
    EXPECT_EQ(client.body(), "moved via proxy");
    EXPECT_EQ(probe.asked, 2);   // the new origin's exchange starts afresh
    proxy.stop();
    EXPECT_EQ(proxy.heads().size(), 4u);
}

struct LocationCase {
    std::string location;
    int fetched;
    std::string second_line;   // the followed request's first line; empty: not followed
};

TEST(HttpManager, RedirectLocationsResolveAgainstTheRequestAndOnlyHttpIsFollowed)
{
    const LocationCase cases[] = {
        {"/new", 1, "GET /new "},
        {"../x?y", 1, "GET /dir/x?y "},
        {"ftp://127.0.0.1/file", 0, ""},
        {"mailto:x@y", 0, ""},
        {"MAILTO:x@y", 0, ""},
    };
    for (const LocationCase &c : cases) {
        SCOPED_TRACE(c.location);
        Server server([&](int n, const std::string &) {
            return n == 0 ? Reply{status_reply(302, "Location: " + c.location + "\r\n")} : Reply{ok_reply("here")};
        });
        Client client;
        set_num_retries_http_settings(client.settings(), 1);
        EXPECT_EQ(client.get(server.base() + "/dir/sub/page"), c.fetched);
        EXPECT_EQ(client.code(), c.fetched == 1 ? 200 : 302);
        server.stop();
        const std::vector<std::string> heads = server.heads();
        ASSERT_EQ(heads.size(), c.second_line.empty() ? 1u : 2u);
        if (!c.second_line.empty()) {
            EXPECT_EQ(heads[1].rfind(c.second_line, 0), 0u) << heads[1];
        }
    }
}

TEST(HttpManager, ARequestWithoutAUsableUrlLeavesNothingOfTheLastFetch)
{
    Server server([](int, const std::string &) { return Reply{ok_reply("earlier")}; });
    Client client;
    EXPECT_EQ(client.get(server.base() + "/"), 1);
    EXPECT_EQ(client.body(), "earlier");
    request_http *empty = init_request_http();
    EXPECT_EQ(get_uri_http_manager(client.manager, empty, client.response, nullptr), 0);
    free_request_http(empty);
    EXPECT_EQ(client.code(), 400);
    EXPECT_EQ(client.body(), "");
}

TEST(HttpManager, StoredCredentialsInASavedStreamAreReadPastAndDropped)
{
    // The bytes an older writer left, with one value in the authorization jar.
    Client source;
    set_proxy_http_manager(source.manager, "proxy.example.org", 3128);
    authorization_jar *jar = init_authorization_jar();
    qvuri *origin = init_from_string_qvuri("http://example.org/");
    ASSERT_EQ(add_origin_authorization_jar(jar, origin, "x", "Basic dXNlcjpwYXNz"), 1);
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *f) {
        return write_cookie_jar(get_cookie_jar_http_manager(source.manager), f) == 1 &&
               write_d_string(f, source.manager->proxy_host) == 1 && qv_write_int32_t(f, 3128) == 1 &&
               write_http_settings(source.settings(), f) == 1 && write_authorization_jar(jar, f) == 1;
    });
    EXPECT_NE(bytes.find("dXNlcjpwYXNz"), std::string::npos);
    http_manager *restored = read_back(bytes);
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(get_proxy_host_http_manager(restored), "proxy.example.org");
    EXPECT_EQ(get_proxy_port_http_manager(restored), 3128);
    EXPECT_EQ(get_authorization_jar_http_manager(restored)->count, 0);
    free_http_manager(restored);
    free_qvuri(origin);
    free_authorization_jar(jar);
}

// Kept connections: each case fetches twice, connections kept, and counts the accepts.
TEST(HttpManager, AKeptConnectionServesTheNextFetchOnlyWhenWholeAndPromised)
{
    struct Case {
        const char *name;
        std::string first;        // the reply to the first request
        bool close_after_first;   // the server closes after sending it
        bool keep;                // the manager keeps connections
        int accepts;
    };
    const Case cases[] = {
        {"KeptAndReused", ok_reply("one"), false, true, 1},
        {"NotKeptWhenOff", ok_reply("one"), false, false, 2},
        {"NotKeptWithoutKeepAlive", ok_reply("one", false), false, true, 2},
        {"ThePeerClosedBetweenFetches", ok_reply("one"), true, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Server server([&](int n, const std::string &) {
            return n == 0 ? Reply{c.first, c.close_after_first} : Reply{ok_reply("two")};
        });
        Client client;
        set_num_retries_http_settings(client.settings(), 0);
        set_keep_connections_http_manager(client.manager, c.keep ? 1 : 0);
        EXPECT_EQ(client.get(server.base() + "/1"), 1);
        EXPECT_EQ(client.body(), "one");
        EXPECT_EQ(client.get(server.base() + "/2"), 1);
        EXPECT_EQ(client.body(), "two");
        set_keep_connections_http_manager(client.manager, 0);   // closes the kept one, so the server can stop
        server.stop();
        EXPECT_EQ(server.heads().size(), 2u);
        EXPECT_EQ(server.accepts(), c.accepts);
    }
}

TEST(HttpManager, AKeptConnectionDroppedWithoutAnswerIsSentOnceMoreNotRetried)
{
    // The second request reaches the kept connection, which the server then closes unanswered.
    Server server([](int n, const std::string &) {
        return n == 1 ? Reply{"", true} : Reply{ok_reply("page " + std::to_string(n))};
    });
    Client client;
    set_num_retries_http_settings(client.settings(), 0);
    set_keep_connections_http_manager(client.manager, 1);
    EXPECT_EQ(client.get(server.base() + "/1"), 1);
    EXPECT_EQ(client.get(server.base() + "/2"), 1);
    EXPECT_EQ(client.body(), "page 2");
    EXPECT_TRUE(client.pauses.empty());
    free_http_manager(client.manager);   // closes the kept connection
    client.manager = init_http_manager();
    server.stop();
    EXPECT_EQ(server.heads().size(), 3u);
    EXPECT_EQ(server.accepts(), 2);
}

TEST(HttpManager, AnotherOriginOrProxyNeverGetsAKeptConnection)
{
    // The servers answer one connection at a time: a kept connection is closed before the
    // same server is asked for another.
    Server a([](int, const std::string &) { return Reply{ok_reply("a")}; });
    Server b([](int, const std::string &) { return Reply{ok_reply("b")}; });
    Client client;
    set_keep_connections_http_manager(client.manager, 1);
    EXPECT_EQ(client.get(a.base() + "/x"), 1);
    EXPECT_EQ(client.get(b.base() + "/x"), 1);
    EXPECT_EQ(client.body(), "b");
    EXPECT_EQ(client.get(a.base() + "/y"), 1);   // a's connection was kept beside b's
    EXPECT_EQ(client.body(), "a");
    set_keep_connections_http_manager(client.manager, 0);
    set_keep_connections_http_manager(client.manager, 1);
    // Through b as a proxy to a's address: a connection of its own, not a's direct one.
    EXPECT_EQ(client.get(a.base() + "/direct"), 1);
    set_proxy_http_manager(client.manager, "127.0.0.1", b.port());
    EXPECT_EQ(client.get(a.base() + "/via"), 1);
    EXPECT_EQ(client.body(), "b");
    set_proxy_http_manager(client.manager, nullptr, 0);
    EXPECT_EQ(client.get(a.base() + "/again"), 1);
    EXPECT_EQ(client.body(), "a");
    set_keep_connections_http_manager(client.manager, 0);
    a.stop();
    b.stop();
    EXPECT_EQ(a.accepts(), 2);
    EXPECT_EQ(a.heads().size(), 4u);
    EXPECT_EQ(b.accepts(), 2);
    const std::vector<std::string> heads = b.heads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].rfind("GET " + a.base() + "/via ", 0), 0u);
}

}  // namespace
