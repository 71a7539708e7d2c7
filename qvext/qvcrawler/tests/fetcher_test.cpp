// The fetcher against scripted loopback peers: attempts, redirects, 304, 401 with Basic
// credentials by origin, cookies in and out, cookie-free hosts, and what a fetch leaves.
#include "qvcrawler/fetcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcrawler/crawler.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_rules.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/text_codecs.h"
#include "qvtest/qv_test_support.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

const std::string kOk = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\npage";

peer_script answer(const std::string &reply)
{
    return peer_script().expect("\r\n\r\n").send(reply);
}

std::string status_only(int code)
{
    return "HTTP/1.0 " + std::to_string(code) + " Status\r\nContent-Length: 0\r\n\r\n";
}

std::string redirect_to(const std::string &location, int code = 302)
{
    return "HTTP/1.0 " + std::to_string(code) + " Moved\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

bool has(const std::string &sent, const std::string &text)
{
    return sent.find(text) != std::string::npos;
}

class FetcherTest : public testing::Test {
  protected:
    void SetUp() override
    {
        settings_ = init_request_settings(nullptr);
        ASSERT_NE(settings_, nullptr);
        set_wait_request_settings(settings_, 0);   // attempts follow each other at once
        set_retries_request_settings(settings_, 0);
    }
    void TearDown() override
    {
        free_fetcher(fetcher_);
        free_request_settings(settings_);
    }
    fetcher *make()
    {
        free_fetcher(fetcher_);
        fetcher_ = init_fetcher(settings_);
        EXPECT_NE(fetcher_, nullptr);
        return fetcher_;
    }
    int fetch(const std::string &url)
    {
        if (fetcher_ == nullptr)
            make();
        return fetch_url_fetcher(fetcher_, url.c_str(), nullptr, nullptr);
    }
    std::string basic(const char *pair)
    {
        d_string *b64 = init_d_string(16);
        qv_base64_encode(pair, strlen(pair), b64);
        std::string value = std::string("Authorization: Basic ") + get_buff_d_string(b64) + "\r\n";
        free_d_string(b64);
        return value;
    }

    request_settings *settings_ = nullptr;
    fetcher *fetcher_ = nullptr;
    qv_test::EnvGuard no_proxy_{"HTTP_PROXY", nullptr};
};

// How many connections a fetch makes for a given first answer, with retries 0.
struct AttemptCase {
    std::string first;
    int want_result;
    size_t want_connections;
    int want_code;
};

TEST_F(FetcherTest, AttemptsFollowTheStatusRules)
{
    const AttemptCase cases[] = {
        {status_only(500), 0, 2, 500},   // retries 0: two attempts
        {status_only(503), 0, 2, 503},
        {status_only(404), 0, 1, 404},   // a 404 ends the fetch
        {status_only(403), 0, 1, 403},
        {status_only(502), 0, 1, 502},
        {status_only(505), 0, 1, 505},
        {status_only(304), 0, 1, 304},   // not modified: nothing to fetch
        {kOk, 1, 1, 200},
    };
    for (const AttemptCase &c : cases) {
        SCOPED_TRACE(c.first);
        scripted_peer peer("127.0.0.2", {answer(c.first), answer(c.first), answer(c.first)});
        ASSERT_TRUE(peer.ok());
        uint32_t elapsed = 0;
        EXPECT_EQ(fetch_url_fetcher(make(), peer.url("/a.html").c_str(), nullptr, &elapsed), c.want_result);
        EXPECT_EQ(peer.connections(), c.want_connections);
        EXPECT_EQ(get_code_fetcher(fetcher_), c.want_code);
        if (c.want_result == 1) {
            EXPECT_GE(elapsed, 1u);
        }
    }
}

TEST_F(FetcherTest, MoreRetriesGiveMoreAttempts)
{
    set_retries_request_settings(settings_, 2);
    scripted_peer peer("127.0.0.2", {answer(status_only(500)), answer(status_only(500)), answer(status_only(500)),
                                     answer(kOk)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/")), 1);
    EXPECT_EQ(peer.connections(), 4u);
}

TEST_F(FetcherTest, ABodyComesBackWithItsTypeAndByteLength)
{
    const std::string body("a\0b\0c", 5);
    scripted_peer peer("127.0.0.2", {answer("HTTP/1.0 200 OK\r\nContent-Type: application/x-thing\r\n\r\n" + body)});
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(fetch(peer.url("/bin")), 1);
    uint64_t length = 0;
    const char *bytes = get_content_fetcher(fetcher_, &length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, length), body);
    d_string *type = init_d_string(16);
    EXPECT_EQ(get_content_type_fetcher(fetcher_, type), 1);
    EXPECT_STREQ(get_buff_d_string(type), "application/x-thing");
    free_d_string(type);
}

TEST_F(FetcherTest, TheRequestCarriesAGetAndTheReferrerWhenGiven)
{
    scripted_peer peer("127.0.0.2", {answer(kOk), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    make();
    ASSERT_EQ(fetch_url_fetcher(fetcher_, peer.url("/p?q=1").c_str(), "http://127.0.0.2/from.html", nullptr), 1);
    ASSERT_EQ(fetch_url_fetcher(fetcher_, peer.url("/p").c_str(), "", nullptr), 1);
    EXPECT_EQ(peer.received(0).rfind("GET /p?q=1 HTTP/1.0\r\n", 0), 0u) << peer.received(0);
    EXPECT_TRUE(has(peer.received(0), "\r\nReferer: http://127.0.0.2/from.html\r\n")) << peer.received(0);
    EXPECT_FALSE(has(peer.received(1), "Referer")) << peer.received(1);
    EXPECT_FALSE(has(peer.received(1), "User-Agent")) << peer.received(1);   // none without a crawler's agent
}

TEST_F(FetcherTest, TheUserAgentIsTheCrawlersCurrentOne)
{
    crawler *owner = init_crawler();
    ASSERT_NE(owner, nullptr);
    free_request_settings(settings_);
    settings_ = init_request_settings(owner);
    ASSERT_NE(settings_, nullptr);
    scripted_peer peer("127.0.0.2", {answer(kOk), answer(kOk), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    make();
    EXPECT_EQ(fetch(peer.url("/")), 1);   // no agent yet
    owner->user_agent = strdup_d_string("qvbot/1.0 (+http://127.0.0.1/bot)");
    EXPECT_EQ(fetch(peer.url("/")), 1);
    strcpy_d_string(owner->user_agent, "");
    EXPECT_EQ(fetch(peer.url("/")), 1);
    EXPECT_FALSE(has(peer.received(0), "User-Agent")) << peer.received(0);
    EXPECT_TRUE(has(peer.received(1), "\r\nUser-Agent: qvbot/1.0 (+http://127.0.0.1/bot)\r\n")) << peer.received(1);
    EXPECT_FALSE(has(peer.received(2), "User-Agent")) << peer.received(2);
    free_fetcher(fetcher_);
    fetcher_ = nullptr;
    free_request_settings(settings_);
    settings_ = nullptr;
    free_crawler(owner);
}

TEST_F(FetcherTest, AnUnparsableUrlFailsWithoutAConnection)
{
    EXPECT_EQ(fetch("mailto:someone@example.com"), 0);
    EXPECT_EQ(get_code_fetcher(fetcher_), 400);
}

TEST_F(FetcherTest, A401WithCredentialsIsRetriedOnceWithBasic)
{
    scripted_peer peer("127.0.0.2", {answer(status_only(401)), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    add_credential_request_settings(settings_, ("127.0.0.2:" + std::to_string(peer.port())).c_str(), "ann", "pw");
    EXPECT_EQ(fetch(peer.url("/private/")), 1);
    ASSERT_EQ(peer.connections(), 2u);
    EXPECT_FALSE(has(peer.received(0), "Authorization")) << peer.received(0);
    EXPECT_TRUE(has(peer.received(1), "\r\n" + basic("ann:pw"))) << peer.received(1);
}

TEST_F(FetcherTest, ASecond401EndsTheFetch)
{
    set_retries_request_settings(settings_, 3);
    scripted_peer peer("127.0.0.2", {answer(status_only(401)), answer(status_only(401)), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    add_credential_request_settings(settings_, peer.url("/").c_str(), "ann", "wrong");
    EXPECT_EQ(fetch(peer.url("/private/")), 0);
    EXPECT_EQ(peer.connections(), 2u);
    EXPECT_EQ(get_code_fetcher(fetcher_), 401);
}

// Credentials of another origin, or of a site whose text the host merely contains, are
// never offered: the 401 then ends the fetch.
TEST_F(FetcherTest, A401WithoutCredentialsForTheOriginSendsNone)
{
    set_retries_request_settings(settings_, 3);
    scripted_peer peer("127.0.0.3", {answer(status_only(401)), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    add_credential_request_settings(settings_, "127.0.0.3", "port80", "pw");              // the text is in the URL
    add_credential_request_settings(settings_, "127.0.0.30:1", "other", "pw");
    add_credential_request_settings(settings_, ("https://127.0.0.3:" + std::to_string(peer.port())).c_str(), "tls", "pw");
    EXPECT_EQ(fetch(peer.url("/private/")), 0);
    EXPECT_EQ(peer.connections(), 1u);
    EXPECT_FALSE(has(peer.received(0), "Authorization"));
    EXPECT_EQ(get_code_fetcher(fetcher_), 401);
}

TEST_F(FetcherTest, ARedirectToAPathStaysOnTheHost)
{
    set_retries_request_settings(settings_, 1);
    scripted_peer peer("127.0.0.2", {answer(redirect_to("/login")), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/a/b.html")), 1);
    ASSERT_EQ(peer.connections(), 2u);
    EXPECT_EQ(peer.received(1).rfind("GET /login HTTP/1.0\r\n", 0), 0u) << peer.received(1);
    EXPECT_EQ(std::string(get_url_fetcher(fetcher_)), peer.url("/login"));
}

// Any scheme-qualified location is absolute: an https one moves the fetch to https, which
// the crawler's client refuses with 400, so the fetch ends there.
TEST_F(FetcherTest, AnHttpsLocationIsTakenAsItIs)
{
    set_retries_request_settings(settings_, 2);
    scripted_peer peer("127.0.0.2", {answer(redirect_to("https://127.0.0.3/secure")), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/a/b.html")), 0);
    EXPECT_EQ(std::string(get_url_fetcher(fetcher_)), "https://127.0.0.3/secure");
    EXPECT_EQ(get_code_fetcher(fetcher_), 400);
    EXPECT_EQ(peer.connections(), 1u);
}

// A location that gives no URL leaves the request where it was: the next attempt asks again.
TEST_F(FetcherTest, ALocationWithoutAUrlKeepsTheRequest)
{
    scripted_peer peer("127.0.0.2", {answer(redirect_to("mailto:webmaster@127.0.0.2")), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/a.html")), 1);
    EXPECT_EQ(peer.received(1).rfind("GET /a.html HTTP/1.0\r\n", 0), 0u) << peer.received(1);
    EXPECT_EQ(std::string(get_url_fetcher(fetcher_)), peer.url("/a.html"));
}

TEST_F(FetcherTest, EveryRedirectStatusIsFollowed)
{
    set_retries_request_settings(settings_, 4);
    scripted_peer peer("127.0.0.2", {answer(redirect_to("/1", 300)), answer(redirect_to("/2", 301)),
                                     answer(redirect_to("/3", 303)), answer(redirect_to("/4", 307)), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/")), 1);
    EXPECT_EQ(std::string(get_url_fetcher(fetcher_)), peer.url("/4"));
}

TEST_F(FetcherTest, TheUrlLeavingAfterARedirectHasNoControlBytes)
{
    set_retries_request_settings(settings_, 1);
    scripted_peer peer("127.0.0.2", {answer(redirect_to("/a b\x01" "c")), answer(kOk)});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/")), 1);
    EXPECT_EQ(std::string(get_url_fetcher(fetcher_)), peer.url("/a%20b%01c"));
    EXPECT_EQ(peer.received(1).rfind("GET /a%20b%01c HTTP/1.0\r\n", 0), 0u) << peer.received(1);
}

// Authorization stays within its origin: kept on a redirect to the same host and port,
// dropped on one to another host.
TEST_F(FetcherTest, ARedirectToAnotherHostDropsAuthorization)
{
    set_retries_request_settings(settings_, 3);
    scripted_peer other("127.0.0.3", {answer(kOk)});
    ASSERT_TRUE(other.ok());
    scripted_peer peer("127.0.0.2", {answer(status_only(401)), answer(redirect_to("/next")),
                                     answer(redirect_to(other.url("/elsewhere")))});
    ASSERT_TRUE(peer.ok());
    add_credential_request_settings(settings_, ("127.0.0.2:" + std::to_string(peer.port())).c_str(), "ann", "pw");
    EXPECT_EQ(fetch(peer.url("/private/")), 1);
    ASSERT_EQ(peer.connections(), 3u);
    EXPECT_TRUE(has(peer.received(1), basic("ann:pw")));
    EXPECT_TRUE(has(peer.received(2), basic("ann:pw"))) << "same origin keeps it";
    ASSERT_EQ(other.connections(), 1u);
    EXPECT_FALSE(has(other.received(0), "Authorization")) << other.received(0);
    EXPECT_EQ(std::string(get_url_fetcher(fetcher_)), other.url("/elsewhere"));
}

TEST_F(FetcherTest, ACookieSetByAHostGoesBackToItOnly)
{
    scripted_peer peer("127.0.0.2", {answer("HTTP/1.0 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\nContent-Length: 0\r\n\r\n"),
                                     answer(kOk)});
    scripted_peer other("127.0.0.3", {answer(kOk)});
    ASSERT_TRUE(peer.ok() && other.ok());
    ASSERT_EQ(fetch(peer.url("/login")), 1);
    EXPECT_FALSE(has(peer.received(0), "Cookie:"));
    EXPECT_EQ(get_cookie_count_request_settings(settings_), 1u);
    ASSERT_EQ(fetch(peer.url("/inside")), 1);
    EXPECT_TRUE(has(peer.received(1), "\r\nCookie: sid=abc; \r\n")) << peer.received(1);
    ASSERT_EQ(fetch(other.url("/")), 1);
    EXPECT_FALSE(has(other.received(0), "Cookie:")) << other.received(0);
}

// The cookie of a login redirect is sent on the request that follows it, and a redirect to
// another host takes none of the first host's cookies along.
TEST_F(FetcherTest, CookiesFollowTheUrlAcrossRedirects)
{
    set_retries_request_settings(settings_, 2);
    scripted_peer other("127.0.0.3", {answer(kOk)});
    ASSERT_TRUE(other.ok());
    scripted_peer peer("127.0.0.2",
                       {answer("HTTP/1.0 302 Found\r\nSet-Cookie: sid=s1\r\nLocation: /home\r\nContent-Length: 0\r\n\r\n"),
                        answer(redirect_to(other.url("/")))});
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(fetch(peer.url("/")), 1);
    EXPECT_TRUE(has(peer.received(1), "\r\nCookie: sid=s1; \r\n")) << peer.received(1);
    EXPECT_FALSE(has(other.received(0), "Cookie:")) << other.received(0);
}

// Through a proxy the fetcher asks for hosts no test could reach directly.
TEST_F(FetcherTest, CookieFreeNamesAndTheDisableModeKeepTheCookieHeaderOut)
{
    struct Case {
        const char *name;        // cookie-free name added, "" for none
        int disable_all;
        bool want_cookie;
    };
    const Case cases[] = {{"", 0, true}, {"b", 0, false}, {"a.b", 0, false}, {"x.b", 0, true}, {"", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.disable_all));
        free_request_settings(settings_);
        settings_ = init_request_settings(nullptr);
        ASSERT_NE(settings_, nullptr);
        scripted_peer proxy("127.0.0.4", {answer(kOk)});
        ASSERT_TRUE(proxy.ok());
        set_proxy_request_settings(settings_, ("127.0.0.4:" + std::to_string(proxy.port())).c_str());
        add_cookie_request_settings(settings_, "w.a.b", "/", "k", "v");
        if (*c.name != '\0')
            add_cookie_free_name_request_settings(settings_, c.name);
        set_disable_all_cookies_request_settings(settings_, c.disable_all);
        EXPECT_EQ(fetch_url_fetcher(make(), "http://w.a.b/page", nullptr, nullptr), 1);
        EXPECT_EQ(proxy.received(0).rfind("GET http://w.a.b/page HTTP/1.0\r\n", 0), 0u) << proxy.received(0);
        EXPECT_EQ(has(proxy.received(0), "\r\nCookie: k=v; \r\n"), c.want_cookie) << proxy.received(0);
    }
}

// The robots reader fetches through a spider's fetcher.
TEST_F(FetcherTest, RobotsRulesAreFetchedThroughTheFetcher)
{
    scripted_peer peer("127.0.0.2", {answer("HTTP/1.0 200 OK\r\n\r\nUser-agent: *\nDisallow: /private\n")});
    ASSERT_TRUE(peer.ok());
    make();
    const std::string host = "127.0.0.2:" + std::to_string(peer.port());
    robots_rules *rules = fetch_robots_rules(host.c_str(), "qvbot", fetcher_, get_text_fetcher, nullptr);
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(peer.received(0).rfind("GET /robots.txt HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(is_allowed_robots_rules(rules, ("http://" + host + "/private/x").c_str()), 0);
    EXPECT_EQ(is_allowed_robots_rules(rules, ("http://" + host + "/public").c_str()), 1);
    free_robots_rules(rules);

    d_string *content = init_d_string(8);
    scripted_peer missing("127.0.0.3", {answer(status_only(404))});
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(get_text_fetcher(fetcher_, missing.url("/robots.txt").c_str(), content), 404);
    EXPECT_EQ(last_c_d_string(content), 0u);
    free_d_string(content);
}

}   // namespace
