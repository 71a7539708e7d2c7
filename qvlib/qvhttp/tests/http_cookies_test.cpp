// The host cookie table: sites, refusal of outdated cookies (logged without values),
// Set-Cookie values, Cookie values matched on the parsed host and path, expiry with the
// handler, cookies files, and the file form against damaged streams and refused writes.
#include "qvhttp/http_cookies.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/cookie_rules.h"
#include "qvlog/unilog.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace qv_test;

constexpr int64_t kHostNow = 1700000000;
int64_t host_cookie_clock() { return kHostNow; }

struct HostTable {
    HostTable() { set_clock_cookie_rules(host_cookie_clock); }
    ~HostTable()
    {
        set_clock_cookie_rules(nullptr);
        free_http_cookies(table);
        free_d_string(out);
    }
    http_cookies *table = init_http_cookies();
    d_string *out = init_d_string(16);
    std::string for_url(const char *url)
    {
        cookies_for_url_http_cookies(table, url, out);
        return get_buff_d_string(out);
    }
};

// The process log's lines while it lives, in a file of its own.
struct HostLog {
    std::string path = ::testing::TempDir() + "host_cookies_log.txt";
    HostLog()
    {
        remove(path.c_str());
        EXPECT_EQ(open_unilog(path.c_str(), "w"), 1);
    }
    ~HostLog()
    {
        close_unilog();
        remove(path.c_str());
    }
    std::string text() { return bytes_of_file(path); }
};

TEST(HostCookies, SitesAreTheDomainAndAPathOtherThanTheRoot)
{
    HostTable t;
    EXPECT_EQ(add_cookie_http_cookies(t.table, "example.org", "/", 0, "a", "1"), 1);
    EXPECT_EQ(add_cookie_http_cookies(t.table, "example.org", "/a", 0, "b", "2"), 1);
    ASSERT_EQ(nb_cookies_http_cookies(t.table), 2u);
    EXPECT_STREQ(get_nth_site_http_cookies(t.table, 0), "example.org");
    EXPECT_STREQ(get_nth_site_http_cookies(t.table, 1), "example.org/a");
    // Equal site and key: the value and expiry are replaced.
    EXPECT_EQ(add_cookie_http_cookies(t.table, "example.org", "/a", kHostNow + 5, "b", "3"), 1);
    EXPECT_EQ(nb_cookies_http_cookies(t.table), 2u);
    EXPECT_STREQ(get_nth_value_http_cookies(t.table, 1), "3");
    EXPECT_EQ(get_nth_expiry_date_http_cookies(t.table, 1), static_cast<uint32_t>(kHostNow + 5));
    EXPECT_EQ(get_nth_key_http_cookies(t.table, 2), nullptr);
}

TEST(HostCookies, AnOutdatedCookieIsRefusedAndLoggedWithoutItsValue)
{
    HostTable t;
    HostLog log;
    EXPECT_EQ(add_cookie_http_cookies(t.table, "example.org", "/", kHostNow - 1, "sid", "SECRETVALUE"), 0);
    EXPECT_EQ(nb_cookies_http_cookies(t.table), 0u);
    EXPECT_EQ(add_cookie_http_cookies(t.table, "example.org", "/", 0, "n", "1"), 1);
    const std::string text = log.text();
    EXPECT_NE(text.find("fail to add a cookie, it is already outdated: example.org / 1699999999 sid\n"), std::string::npos);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
}

struct HeaderCase {
    const char *header;
    int result;
    const char *site = "";
    const char *key = "";
    const char *value = "";
    uint32_t expiry = 0;
};

const HeaderCase kHeaders[] = {
    {"a=1", 1, "www.example.org/d", "a", "1"},
    {"a=1; path=/", 1, "www.example.org", "a", "1"},
    {"a=1; Path=/x; domain=.example.org", 1, ".example.org/x", "a", "1"},
    {"a=1; domain=example.org", 1, ".example.org/d", "a", "1"},
    {"a=1; max-age=60; expires=Sun, 06 Nov 1994 08:49:37 GMT", 1, "www.example.org/d", "a", "1", kHostNow + 60},
    {"a=1; expires=Fri, 01 Jan 2100 00:00:00 GMT", 1, "www.example.org/d", "a", "1", 4102444800u},
    {"a=1; expires=Fri, 01 Jan 2100 00:00:00 GMT trailing", 1, "www.example.org/d", "a", "1", 0},
    {"a=1; expires=someday", 1, "www.example.org/d", "a", "1", 0},
    {"no equals sign", 0},
    {"a=1; domain=other.org", 0},
    {"a=1; domain=org", 0},
    {"a=1; domain=ample.org", 0},
    // Already outdated: refused by the add, so 0.
    {"a=1; expires=Sun, 06 Nov 1994 08:49:37 GMT", 0},
    {"a=1; expires=Thu, 01 Jan 1970 00:00:00 GMT", 0},
    {"a=1; max-age=-1", 0},
};

TEST(HostCookies, SetCookieValuesAreParsedIntoEntriesOrRefused)
{
    for (const HeaderCase &c : kHeaders) {
        SCOPED_TRACE(c.header);
        HostTable t;
        EXPECT_EQ(parse_http_header_http_cookies(t.table, "www.example.org", "/d", c.header, -1), c.result);
        ASSERT_EQ(nb_cookies_http_cookies(t.table), c.result == 1 ? 1u : 0u);
        if (c.result != 1)
            continue;
        EXPECT_STREQ(get_nth_site_http_cookies(t.table, 0), c.site);
        EXPECT_STREQ(get_nth_key_http_cookies(t.table, 0), c.key);
        EXPECT_STREQ(get_nth_value_http_cookies(t.table, 0), c.value);
        EXPECT_EQ(get_nth_expiry_date_http_cookies(t.table, 0), c.expiry);
    }
}

TEST(HostCookies, TheLengthCutsTheHeaderText)
{
    HostTable t;
    const char header[] = "a=1; path=/p; domain=other.org";
    EXPECT_EQ(parse_http_header_http_cookies(t.table, "www.example.org", "/", header, 12), 1);
    EXPECT_STREQ(get_nth_site_http_cookies(t.table, 0), "www.example.org/p");
    EXPECT_EQ(parse_http_header_http_cookies(t.table, "www.example.org", "/", "a", 1), 0);
}

TEST(HostCookies, CookieValuesMatchTheParsedHostAndPath)
{
    HostTable t;
    add_cookie_http_cookies(t.table, "example.org", "/", 0, "a", "1");
    add_cookie_http_cookies(t.table, ".example.org", "/p", 0, "b", "2");
    struct UrlCase { const char *url; const char *want; };
    // "example.org" (no leading ".") is host-only: never sent to a subdomain.
    for (const UrlCase &c : {UrlCase{"http://example.org/", "a=1; "}, UrlCase{"http://www.example.org/p/q", "b=2; "},
                             UrlCase{"http://www.example.org/", ""},
                             UrlCase{"http://example.org/p", "a=1; b=2; "}, UrlCase{"http://example.org/pq", "a=1; "},
                             // The site's text inside another URL's text matches nothing.
                             UrlCase{"http://evil.test/example.org/p", ""},
                             UrlCase{"http://evil.test/?u=http://example.org/", ""},
                             // Nor does a path cookie's site written into the query of its own host.
                             UrlCase{"http://example.org/x?u=example.org/p", "a=1; "},
                             UrlCase{"http://badexample.org/p", ""}, UrlCase{"http://example.org.evil/p", ""}})
        EXPECT_EQ(t.for_url(c.url), c.want) << c.url;
    EXPECT_EQ(cookies_for_url_http_cookies(t.table, "http://evil.test/", t.out), 0);
}

TEST(HostCookies, AParsedHostOnlyCookieGoesToItsHostAlone)
{
    HostTable t;
    ASSERT_EQ(parse_http_header_http_cookies(t.table, "example.org", "/", "a=1", -1), 1);
    ASSERT_EQ(parse_http_header_http_cookies(t.table, "example.org", "/", "b=2; domain=example.org", -1), 1);
    EXPECT_EQ(t.for_url("http://example.org/"), "a=1; b=2; ");
    EXPECT_EQ(t.for_url("http://www.example.org/"), "b=2; ");
}

TEST(HostCookies, AnOutdatedCookieDeletesTheEntryOfItsSiteAndKey)
{
    HostTable t;
    ASSERT_EQ(parse_http_header_http_cookies(t.table, "example.org", "/", "sid=abc", -1), 1);
    ASSERT_EQ(parse_http_header_http_cookies(t.table, "example.org", "/", "keep=1", -1), 1);
    // Another site or key is not touched.
    EXPECT_EQ(add_cookie_http_cookies(t.table, "other.org", "/", kHostNow - 1, "sid", ""), 0);
    EXPECT_EQ(parse_http_header_http_cookies(t.table, "example.org", "/", "sid=; Expires=Sun, 06 Nov 1994 08:49:37 GMT", -1), 0);
    ASSERT_EQ(nb_cookies_http_cookies(t.table), 1u);
    EXPECT_STREQ(get_nth_key_http_cookies(t.table, 0), "keep");
    EXPECT_EQ(parse_http_header_http_cookies(t.table, "example.org", "/", "keep=; Max-Age=-1", -1), 0);
    EXPECT_EQ(nb_cookies_http_cookies(t.table), 0u);
}

TEST(HostCookies, OversizedCookiesAreRefusedAndAFullTableDropsItsOldest)
{
    HostTable t;
    const std::string fits(COOKIE_MAX_NAME_VALUE - 1, 'v');
    EXPECT_EQ(add_cookie_http_cookies(t.table, "h", "/", 0, "n", fits.c_str()), 1);
    EXPECT_EQ(add_cookie_http_cookies(t.table, "h", "/", 0, "m", (fits + "v").c_str()), 0);
    EXPECT_EQ(nb_cookies_http_cookies(t.table), 1u);
    for (uint64_t i = 0; i < COOKIE_JAR_MAX_COOKIES; i++)
        ASSERT_EQ(add_cookie_http_cookies(t.table, "h", "/", 0, ("c" + std::to_string(i)).c_str(), "1"), 1);
    ASSERT_EQ(nb_cookies_http_cookies(t.table), COOKIE_JAR_MAX_COOKIES);
    EXPECT_STREQ(get_nth_key_http_cookies(t.table, 0), "c0");
    EXPECT_STREQ(get_nth_key_http_cookies(t.table, static_cast<uint32_t>(COOKIE_JAR_MAX_COOKIES - 1)),
                 ("c" + std::to_string(COOKIE_JAR_MAX_COOKIES - 1)).c_str());
}

struct Dropped {
    std::vector<std::string> lines;
};

TEST(HostCookies, ExpiredEntriesLeaveWhenAskedForAndTheHandlerIsTold)
{
    HostTable t;
    HostLog log;
    Dropped dropped;
    set_notify_handler_http_cookies(
        t.table,
        [](const char *site, const char *empty, uint32_t expiry, const char *key, const char *value, void *data) {
            static_cast<Dropped *>(data)->lines.push_back(std::string(site) + "|" + empty + "|" +
                                                          std::to_string(expiry) + "|" + key + "|" + value);
        },
        &dropped);
    add_cookie_http_cookies(t.table, "example.org", "/", kHostNow + 10, "old", "SECRETVALUE");
    add_cookie_http_cookies(t.table, "example.org", "/", 0, "keep", "1");
    add_cookie_http_cookies(t.table, "other.org", "/", kHostNow + 10, "elsewhere", "1");
    EXPECT_EQ(t.for_url("http://example.org/"), "old=SECRETVALUE; keep=1; ");
    set_clock_cookie_rules([] { return kHostNow + 10; });
    EXPECT_EQ(t.for_url("http://example.org/"), "keep=1; ");
    EXPECT_EQ(nb_cookies_http_cookies(t.table), 2u);
    EXPECT_STREQ(get_nth_key_http_cookies(t.table, 1), "elsewhere");
    ASSERT_EQ(dropped.lines.size(), 1u);
    EXPECT_EQ(dropped.lines[0], "example.org||1700000010|old|SECRETVALUE");
    const std::string text = log.text();
    EXPECT_NE(text.find("delete a outdated cookie: example.org 1700000010 old\n"), std::string::npos);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
}

TEST(HostCookies, CookiesFileLinesAreCountedOutdatedOnesIncluded)
{
    HostTable t;
    const std::string text =
        "# Netscape HTTP Cookie File\n"
        ".example.org\tTRUE\t/\tFALSE\t0\tsid\tabc def\r\n"
        "  example.org TRUE /p FALSE 2000000000 tok 1\n"
        "example.org\tTRUE\t/\tFALSE\t5\told\tv\n"
        "#example.org\tTRUE\t/\tFALSE\t0\tskipped\tv\n";
    EXPECT_EQ(parse_ns_stream_http_cookies(t.table, text.data(), text.size()), 3u);
    ASSERT_EQ(nb_cookies_http_cookies(t.table), 2u);
    EXPECT_STREQ(get_nth_site_http_cookies(t.table, 0), ".example.org");
    EXPECT_STREQ(get_nth_value_http_cookies(t.table, 0), "abc def");
    EXPECT_STREQ(get_nth_site_http_cookies(t.table, 1), "example.org/p");
    EXPECT_EQ(get_nth_expiry_date_http_cookies(t.table, 1), 2000000000u);
    EXPECT_EQ(parse_ns_file_http_cookies(t.table, "/nonexistent/cookies.txt"), 0u);
}

std::string host_written(const http_cookies *table)
{
    return bytes_written_by([&](FILE *out) { EXPECT_EQ(write_http_cookies(table, out), 1); });
}

TEST(HostCookies, TheFileFormRoundTripsIntoANewOrAGivenTable)
{
    HostTable t;
    add_cookie_http_cookies(t.table, "example.org", "/", 0, "a", "1");
    add_cookie_http_cookies(t.table, "example.org", "/p", kHostNow + 9, "b", "");
    const std::string bytes = host_written(t.table);
    EXPECT_EQ(bytes.substr(0, 16), le32(1) + le32(2) + le32(0) + le32(static_cast<int32_t>(kHostNow + 9)));
    http_cookies *back = read_from_bytes(bytes, [](FILE *in) { return read_http_cookies(nullptr, in); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(host_written(back), bytes);
    EXPECT_STREQ(get_nth_site_http_cookies(back, 1), "example.org/p");

    http_cookies *given = init_http_cookies();
    add_cookie_http_cookies(given, "x.org", "/", 0, "x", "1");
    EXPECT_EQ(read_from_bytes(bytes, [&](FILE *in) { return read_http_cookies(given, in); }), given);
    EXPECT_EQ(host_written(given), bytes);

    // A damaged stream leaves the given table as it was.
    for (const std::string &bad : {le32(2) + le32(0), le32(1) + le32(-1), le32(1) + le32(100000), bytes.substr(0, 30),
                                   le32(1) + le32(3) + bytes.substr(8 + 8)}) {
        ErrorRecorder errors;
        EXPECT_EQ(read_from_bytes(bad, [&](FILE *in) { return read_http_cookies(back, in); }), nullptr);
        EXPECT_GE(errors.count(), 1u);
        EXPECT_EQ(nb_cookies_http_cookies(back), 2u);
    }
    {
        ErrorRecorder errors;
        EXPECT_EQ(read_from_bytes(le32(2) + le32(0), [](FILE *in) { return read_http_cookies(nullptr, in); }), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version (2)");
    }
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        ErrorRecorder errors;
        EXPECT_EQ(read_from_bytes(bytes.substr(0, cut), [](FILE *in) { return read_http_cookies(nullptr, in); }), nullptr);
    }
    free_http_cookies(given);
    free_http_cookies(back);
}

TEST(HostCookies, TheWriterReportsEveryRefusedWrite)
{
    HostTable t;
    add_cookie_http_cookies(t.table, "example.org", "/", 0, "a", "1");
    add_cookie_http_cookies(t.table, "example.org", "/p", 0, "b", "2");
    const std::string whole = run_write_failure_loop([&](FILE *file) { return write_http_cookies(t.table, file) == 1; });
    EXPECT_EQ(whole, host_written(t.table));
}

TEST(HostCookies, AddingAndReadingSurviveEveryAllocationFailure)
{
    HostTable t;
    add_cookie_http_cookies(t.table, "example.org", "/", 0, "a", "1");
    const std::string bytes = host_written(t.table);
    for (uint64_t nth = 1;; nth++) {
        FailNthAllocation fail(nth);
        http_cookies *back = read_from_bytes(bytes, [](FILE *in) { return read_http_cookies(nullptr, in); });
        if (back != nullptr) {
            parse_http_header_http_cookies(back, "example.org", "/", "b=2; path=/q", -1);
            // The columns stay in step whatever was refused.
            EXPECT_EQ(get_nb_strings_d_strings(back->sites), nb_cookies_http_cookies(back));
            EXPECT_EQ(get_nb_strings_d_strings(back->values), nb_cookies_http_cookies(back));
        }
        const bool failed = fail.failed();
        free_http_cookies(back);
        if (!failed)
            break;
    }
}

}  // namespace
