// Cookies: Set-Cookie values as a table of cases (attributes, dates, refused domains), the
// Cookie value chosen for URLs (domains on label boundaries, paths at '/' boundaries, secure
// cookies, expiry), replacement, cookies files, prints without values, and the jar's binary
// form against damaged streams, refused writes and refused allocations.
#include "qvhttp/cookie_jar.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/cookie_rules.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace qv_test;

// It has to be constexpr: kSetCookie puts sums such as kCookieNow - 5 into a uint64_t field inside
// braces, where a signed value is accepted only as a constant that fits.
constexpr int64_t kCookieNow = 1700000000;   // 2023-11-14 22:13:20 GMT
int64_t fixed_cookie_clock() { return kCookieNow; }

// The fixed clock while it lives.
struct CookieClock {
    // The clock is set without naming a jar, so it applies to all cookie code in the process; the
    // destructor takes it out again so that later tests do not inherit it.
    CookieClock() { set_clock_cookie_rules(fixed_cookie_clock); }
    ~CookieClock() { set_clock_cookie_rules(nullptr); }
};

// The diagnostics sink's texts while it lives.
std::string &cookie_diag_text()
{
    // The text lives in a static because the sink is a lambda without captures and has no object
    // through which to reach a member.
    static std::string text;
    return text;
}
struct CookieDiagCapture {
    CookieDiagCapture()
    {
        // The static text outlives each capture, so whatever an earlier one collected must go
        // before the sink is installed.
        cookie_diag_text().clear();
        // The text comes with its length, and appending by length does not depend on a terminating
        // zero.
        set_qv_diag_sink([](uint32_t, const char *text, size_t length) { cookie_diag_text().append(text, length); });
    }
    ~CookieDiagCapture() { set_qv_diag_sink(nullptr); }
    const std::string &text() const { return cookie_diag_text(); }
};

// A jar with an output string and the fixed clock. The clock is the first member, so it is
// installed before the jar is created and removed last, after the destructor body has freed the
// jar.
struct Jar {
    CookieClock clock;
    cookie_jar *jar = init_cookie_jar();
    d_string *out = init_d_string(16);
    ~Jar()
    {
        free_cookie_jar(jar);
        free_d_string(out);
    }
    // Parses the header against the URL and stores the cookie; true when one was set.
    bool set(const char *url, const char *header)
    {
        network_cookie *cookie = parse_set_cookie_header(url, header);
        // False means that the header was refused while parsing; a jar that fails to store a
        // parsed cookie shows up as a failed expectation instead.
        if (cookie == nullptr)
            return false;
        EXPECT_EQ(set_cookie_cookie_jar(jar, cookie), 1);
        // The caller still owns the cookie after storing it, so it is freed here whatever the jar
        // answered.
        free_network_cookie(cookie);
        return true;
    }
    std::string for_url(const char *url)
    {
        cookies_for_url_cookie_jar(out, jar, url);
        // Returned as a std::string of its own, so the result stays valid when the next call
        // rewrites out.
        return get_buff_d_string(out);
    }
};

// One header received from a URL and the cookie it must give. The defaults let a refused row end
// at accepted, and let a plain row leave out secure and expires.
struct SetCookieCase {
    const char *url;
    const char *header;
    bool accepted;
    // A leading dot marks a cookie that came with a Domain attribute and also goes to subdomains;
    // without it the cookie belongs to the URL's host alone. An address keeps its plain form even
    // when a Domain attribute names it.
    const char *domain = "";
    // Without a usable Path attribute this is the whole path of the URL, /y/z and not /y. A path
    // that does not start with '/' is ignored.
    const char *path = "";
    const char *name = "";
    const char *value = "";
    int32_t secure = 0;
    // Zero stands for no expiry, so a date at or before the epoch is stored as 1: the 1960 date is
    // negative and would otherwise turn into a huge unsigned number and never expire.
    uint64_t expires = 0;
};

// Some rows pin unusual results. An unknown attribute takes over as the cookie, so "a=1; Foo=2"
// gives Foo with the value 2. Parsing stops at a line break, so a second header behind CR LF has
// no effect. Spaces before the name go, but a space at the end of the value stays. Max-Age wins
// over Expires even when Expires comes later, and an unreadable Max-Age or date leaves the cookie
// without expiry.
const SetCookieCase kSetCookie[] = {
    {"http://h/y/z", "a=1; Path=/x; Secure", true, "h", "/x", "a", "1", 1, 0},
    {"http://h/y/z", "a=1", true, "h", "/y/z", "a", "1"},
    {"http://h/y/z", "a=1; Foo=2", true, "h", "/y/z", "Foo", "2"},
    {"http://h/y/z", "a=1; path=relative", true, "h", "/y/z", "a", "1"},
    {"http://h/", "  a=x y ;HttpOnly=1; Version=1; secure", true, "h", "/", "a", "x y ", 1, 0},
    {"http://h/", "a=1\r\nSet-Cookie: b=2", true, "h", "/", "a", "1"},
    {"http://h/", "a=1; Max-Age=0", true, "h", "/", "a", "1", 0, kCookieNow},
    {"http://h/", "a=1; Max-Age=-5", true, "h", "/", "a", "1", 0, kCookieNow - 5},
    {"http://h/", "a=1; Max-Age=3600", true, "h", "/", "a", "1", 0, kCookieNow + 3600},
    {"http://h/", "a=1; Max-Age=soon", true, "h", "/", "a", "1", 0, 0},
    // Dates before now stay in the past: the usual way of deleting a cookie.
    {"http://h/", "a=; Expires=Thu, 01-Jan-1970 00:00:00 GMT", true, "h", "/", "a", "", 0, 1},
    {"http://h/", "a=; Expires=Fri, 01-Jan-1960 00:00:00 GMT", true, "h", "/", "a", "", 0, 1},
    {"http://h/", "a=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true, "h", "/", "a", "1", 0, 784111777},
    {"http://h/", "a=1; Expires=Sun, 06-Nov-94 08:49:37 GMT", true, "h", "/", "a", "1", 0, 784111777},
    {"http://h/", "a=1; Expires=Sun, 06-Nov-1994 08:49:37 GMT", true, "h", "/", "a", "1", 0, 784111777},
    {"http://h/", "a=1; Expires=Sun Nov 06 08:49:37 1994 GMT", true, "h", "/", "a", "1", 0, 784111777},
    {"http://h/", "a=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT; Path=/", true, "h", "/", "a", "1", 0, 4102444800},
    {"http://h/", "a=1; Expires=tomorrow", true, "h", "/", "a", "1", 0, 0},
    {"http://h/", "a=1; Max-Age=60; Expires=Sun, 06 Nov 1994 08:49:37 GMT", true, "h", "/", "a", "1", 0, kCookieNow + 60},
    {"http://a.example.org/", "a=1; Domain=.example.org", true, ".example.org", "/", "a", "1"},
    // A single label is a public suffix unless it is the host itself.
    {"http://h/", "a=1; Domain=h", true, ".h", "/", "a", "1"},
    {"http://a.h/", "a=1; Domain=.h", false},
    {"http://www.example.co.uk/", "a=1; Domain=example.co.uk", true, ".example.co.uk", "/", "a", "1"},
    {"http://1.2.3.4/", "a=1; Domain=1.2.3.4", true, "1.2.3.4", "/", "a", "1"},
    {"http://a.h/", "a=1; Domain=", true, "a.h", "/", "a", "1"},
    // Refused: unrelated hosts, label boundaries, public suffixes, other addresses, no name.
    {"http://a.h/", "a=1; Domain=other.org", false},
    {"http://badexample.com/", "a=1; Domain=example.com", false},
    {"http://www.example.com/", "a=1; Domain=com", false},
    {"http://www.example.com/", "a=1; Domain=.com", false},
    {"http://www.example.co.uk/", "a=1; Domain=co.uk", false},
    {"http://1.2.3.4/", "a=1; Domain=2.3.4", false},
    {"http://1.2.3.4/", "a=1; Domain=5.6.7.8", false},
    {"http://h/", "secure", false},
    {"http://h/", "=1", false},
    {"http://h/", "", false},
};

TEST(SetCookie, HeadersGiveTheirCookiesOrNone)
{
    CookieClock clock;
    for (const SetCookieCase &c : kSetCookie) {
        SCOPED_TRACE(std::string(c.url) + " " + c.header);
        network_cookie *cookie = parse_set_cookie_header(c.url, c.header);
        // A wrong verdict ends the test here, because the getters below need a cookie.
        ASSERT_EQ(cookie != nullptr, c.accepted);
        // A row that expects a refusal has nothing more to compare.
        if (cookie == nullptr)
            continue;
        EXPECT_STREQ(get_domain_network_cookie(cookie), c.domain);
        EXPECT_STREQ(get_path_network_cookie(cookie), c.path);
        EXPECT_STREQ(get_name_network_cookie(cookie), c.name);
        EXPECT_STREQ(get_value_network_cookie(cookie), c.value);
        EXPECT_EQ(get_secure_network_cookie(cookie), c.secure);
        EXPECT_EQ(get_expires_network_cookie(cookie), c.expires);
        free_network_cookie(cookie);
    }
}

TEST(CookieJar, ADomainCookieGoesToItsDomainAndSubdomainsOnly)
{
    Jar j;
    ASSERT_TRUE(j.set("http://a.example.org/", "a=1; Domain=.example.org; Path=/"));
    // The bare domain, a subdomain and a deeper one all match, and the case of the host's letters
    // does not matter.
    for (const char *url : {"http://example.org/", "http://a.example.org/", "http://b.a.example.org/x",
                            "http://A.EXAMPLE.ORG/"})
        EXPECT_EQ(j.for_url(url), "a=1") << url;
    for (const char *url : {"http://xexample.org/", "http://example.org.evil/", "http://badexample.org/",
                            "http://a.example.org.evil/", "http://org/"})
        EXPECT_EQ(j.for_url(url), "") << url;
}

TEST(CookieJar, AHostOnlyCookieGoesToItsHostAlone)
{
    Jar j;
    // Without a Domain attribute the cookie is tied to example.org itself.
    ASSERT_TRUE(j.set("http://example.org/", "a=1"));
    // The attribute has no leading dot here, yet the cookie still reaches subdomains: giving
    // Domain at all is what widens it.
    ASSERT_TRUE(j.set("http://example.org/", "b=2; Domain=example.org"));
    EXPECT_EQ(j.for_url("http://example.org/"), "a=1; b=2");
    EXPECT_EQ(j.for_url("http://EXAMPLE.org/"), "a=1; b=2");
    for (const char *url : {"http://www.example.org/", "http://a.b.example.org/x"})
        EXPECT_EQ(j.for_url(url), "b=2") << url;
}

// A cookie path of /a covers /a and what lies below it, but not /ab. With its trailing slash /d/
// covers /d/e but not /d itself. The query is not part of the path, and a URL without a path
// counts as '/'.
TEST(CookieJar, PathsMatchAtSlashBoundaries)
{
    Jar j;
    ASSERT_TRUE(j.set("http://h/", "a=1; Path=/a"));
    ASSERT_TRUE(j.set("http://h/", "r=1; Path=/"));
    ASSERT_TRUE(j.set("http://h/", "d=1; Path=/d/"));
    struct PathCase { const char *url; const char *want; };
    // The expected texts follow the order in which the cookies were stored, not the length of
    // their paths: r=1 comes before d=1 for /d/e.
    for (const PathCase &c : {PathCase{"http://h/a", "a=1; r=1"}, PathCase{"http://h/a/b?x=1", "a=1; r=1"},
                              PathCase{"http://h/ab", "r=1"}, PathCase{"http://h/x/a", "r=1"},
                              PathCase{"http://h/d/e", "r=1; d=1"}, PathCase{"http://h/d", "r=1"},
                              PathCase{"http://h", "r=1"}})
        EXPECT_EQ(j.for_url(c.url), c.want) << c.url;
}

// The secure cookie is stored between two plain ones, so leaving it out over http must not disturb
// the order or the separators of the rest.
TEST(CookieJar, SecureCookiesGoOverHttpsOnlyAndTheHeaderKeepsJarOrder)
{
    Jar j;
    ASSERT_TRUE(j.set("https://h/", "a=1; Path=/"));
    ASSERT_TRUE(j.set("https://h/", "s=2; Path=/; Secure"));
    ASSERT_TRUE(j.set("https://h/", "b=3; Path=/"));
    EXPECT_EQ(j.for_url("http://h/"), "a=1; b=3");
    EXPECT_EQ(j.for_url("https://h/"), "a=1; s=2; b=3");
    // The call returns 0 when no cookie matches the URL.
    EXPECT_EQ(cookies_for_url_cookie_jar(j.out, j.jar, "http://other/"), 0);
}

// A deletion is an ordinary cookie whose expiry has passed. It replaces the stored one because
// domain, path and name are equal, and it disappears the next time a URL asks for it.
TEST(CookieJar, APastDateOrMaxAgeZeroDeletesTheStoredCookie)
{
    for (const char *deletion : {"a=gone; Path=/; Expires=Thu, 01-Jan-1970 00:00:00 GMT",
                                 "a=gone; Path=/; Expires=Fri, 01-Jan-1960 00:00:00 GMT",
                                 "a=gone; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "a=gone; Path=/; Max-Age=0",
                                 "a=gone; Path=/; Max-Age=-1"}) {
        SCOPED_TRACE(deletion);
        Jar j;
        ASSERT_TRUE(j.set("http://h/", "a=1; Path=/; Max-Age=3600"));
        ASSERT_TRUE(j.set("http://h/", "b=2; Path=/"));
        EXPECT_EQ(j.for_url("http://h/"), "a=1; b=2");
        ASSERT_TRUE(j.set("http://h/", deletion));
        // Still two: storing the expired cookie only replaced a=1, and nothing has removed it yet.
        EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), 2u);
        EXPECT_EQ(j.for_url("http://h/"), "b=2");
        // Building the Cookie value was what dropped the expired entry, so the count has to be
        // read again after for_url.
        EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), 1u);
    }
}

TEST(CookieJar, ACookieExpiresWhenTheClockReachesItsExpiry)
{
    Jar j;
    // Expires at 1700000000 + 10 = 1700000010.
    ASSERT_TRUE(j.set("http://h/", "a=1; Path=/; Max-Age=10"));
    ASSERT_TRUE(j.set("http://h/", "n=1; Path=/"));
    ASSERT_TRUE(j.set("http://other/", "o=1; Path=/; Max-Age=10"));
    EXPECT_EQ(j.for_url("http://h/"), "a=1; n=1");
    // Moves the clock to exactly the expiry second, so the next check shows that a cookie is gone
    // at that second and not one later. The clock member of j still resets the setting at the end
    // of the test.
    set_clock_cookie_rules([] { return kCookieNow + 10; });
    EXPECT_EQ(j.for_url("http://h/"), "n=1");
    // Only cookies a URL matches leave: the other host's stays until it is asked for.
    EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), 2u);
}

// A cookie is identified by domain, path and name together. The domains h.org and .h.org are
// stored alike and therefore collide, while names differ by case: a and A are two cookies.
TEST(CookieJar, EqualDomainPathAndNameReplaceAndOtherCaseAdds)
{
    Jar j;
    ASSERT_TRUE(j.set("http://a.h.org/", "a=1; Domain=h.org; Path=/"));
    ASSERT_TRUE(j.set("http://a.h.org/", "a=2; Domain=.h.org; Path=/"));
    EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), 1u);
    EXPECT_EQ(j.for_url("http://h.org/"), "a=2");
    ASSERT_TRUE(j.set("http://a.h.org/", "A=3; Domain=h.org; Path=/"));
    // The same domain and name under another path make a separate entry, the third.
    ASSERT_TRUE(j.set("http://a.h.org/", "a=4; Domain=h.org; Path=/p"));
    EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), 3u);

    network_cookie *copy = init_network_cookie();
    // The replacement a=2 took one entry and was not added beside a=1, so number 0 is a, number 1
    // is A and number 2 is the cookie for /p. Number 3 is past the end and gives 0.
    ASSERT_EQ(get_nth_cookie_cookie_jar(copy, j.jar, 1), 1);
    EXPECT_STREQ(get_name_network_cookie(copy), "A");
    EXPECT_STREQ(get_value_network_cookie(copy), "3");
    EXPECT_EQ(get_nth_cookie_cookie_jar(copy, j.jar, 3), 0);
    free_network_cookie(copy);
    clear_cookie_jar(j.jar);
    EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), 0u);
}

TEST(CookieJar, AFullJarLetsItsOldestCookieGoAndLongCookiesAreRefused)
{
    Jar j;
    // The bound is inclusive, so one cookie more than the limit is stored: c0 is pushed out and c1
    // becomes number 0.
    for (uint64_t i = 0; i <= COOKIE_JAR_MAX_COOKIES; i++)
        ASSERT_TRUE(j.set("http://h.org/", ("c" + std::to_string(i) + "=1; Path=/").c_str()));
    EXPECT_EQ(get_nb_cookies_cookie_jar(j.jar), COOKIE_JAR_MAX_COOKIES);
    network_cookie *first = init_network_cookie();
    ASSERT_EQ(get_nth_cookie_cookie_jar(first, j.jar, 0), 1);
    EXPECT_STREQ(get_name_network_cookie(first), "c1");
    // The newest cookie sits at the last number, which shows that the entries moved up when the
    // oldest left.
    ASSERT_EQ(get_nth_cookie_cookie_jar(first, j.jar, COOKIE_JAR_MAX_COOKIES - 1), 1);
    EXPECT_STREQ(get_name_network_cookie(first), ("c" + std::to_string(COOKIE_JAR_MAX_COOKIES)).c_str());
    free_network_cookie(first);

    // The limit counts name and value together without the '=': one letter n plus
    // COOKIE_MAX_NAME_VALUE - 1 letters v reach it exactly.
    const std::string fits = "n=" + std::string(COOKIE_MAX_NAME_VALUE - 1, 'v');
    EXPECT_TRUE(j.set("http://h.org/", fits.c_str()));
    // One more letter goes over the limit. The helper returns false only for a header that gave no
    // cookie, so the refusal already happens in parsing, before the jar is involved.
    EXPECT_FALSE(j.set("http://h.org/", (fits + "v").c_str()));
}

// Mixes what the reader has to cope with: fields separated by tabs or by spaces, CR LF and plain
// line ends, comments, blank lines, a line with an empty name, and a last line without a line end.
// The space in "abc def" belongs to the value.
const char kCookiesFile[] =
    "# Netscape HTTP Cookie File\n"
    "\n"
    ".example.com\tTRUE\t/\tFALSE\t2000000000\tsid\tabc def\r\n"
    "h TRUE /p true 0 tok 1\n"
    "#h TRUE / FALSE 0 commented out\n"
    "h\tTRUE\t/\tFALSE\t0\t\n"
    "\r\n\r\n"
    "h\tFALSE\t/x\tFALSE\t5\tlast\tv";

TEST(CookiesFile, LinesBecomeCookiesAndEmptyNamesAreDropped)
{
    dp_tab *table = init_dp_tab(4);
    // The terminating zero of the array is not part of the text, hence the - 1.
    const uint32_t n = parse_cookies_text(table, kCookiesFile, sizeof kCookiesFile - 1);
    ASSERT_EQ(n, 3u);
    // These fields are in the order of the checks below, not in the column order of the file,
    // where the secure flag and the expiry come before the name.
    struct Want { const char *domain, *path, *name, *value; int32_t secure; uint64_t expires; };
    const Want want[] = {{".example.com", "/", "sid", "abc def", 0, 2000000000},
                         {"h", "/p", "tok", "1", 1, 0},
                         {"h", "/x", "last", "v", 0, 5}};
    for (uint32_t i = 0; i < n; i++) {
        const network_cookie *c = static_cast<network_cookie *>(get_at_dp_tab(table, i));
        EXPECT_STREQ(get_domain_network_cookie(c), want[i].domain);
        EXPECT_STREQ(get_path_network_cookie(c), want[i].path);
        EXPECT_STREQ(get_name_network_cookie(c), want[i].name);
        EXPECT_STREQ(get_value_network_cookie(c), want[i].value);
        EXPECT_EQ(get_secure_network_cookie(c), want[i].secure);
        EXPECT_EQ(get_expires_network_cookie(c), want[i].expires);
        // The cookies in the table belong to the caller and are freed one by one, before the table
        // that holds their pointers.
        free_network_cookie(static_cast<network_cookie *>(get_at_dp_tab(table, i)));
    }
    free_dp_tab(table);
}

TEST(CookiesFile, AnUnreadableFileGivesNoCookiesAndAWarning)
{
    CookieDiagCapture diag;
    dp_tab *table = init_dp_tab(4);
    EXPECT_EQ(parse_cookies_file(table, "/nonexistent/cookies.txt"), 0u);
    // Searches for the message instead of comparing the whole text, so other text around it does
    // not matter.
    EXPECT_NE(diag.text().find("Fail to read cookies file /nonexistent/cookies.txt\n"), std::string::npos);
    free_dp_tab(table);
}

std::string jar_printed(cookie_jar *jar)
{
    return bytes_written_by([&](FILE *out) { print_cookie_jar(jar, out); });
}

std::string jar_written(cookie_jar *jar)
{
    // The expectation inside the lambda makes every caller check that the write reported success.
    return bytes_written_by([&](FILE *out) { EXPECT_EQ(write_cookie_jar(jar, out), 1); });
}

cookie_jar *jar_read_back(const std::string &bytes)
{
    return read_from_bytes(bytes, [](FILE *in) { return read_cookie_jar(in); });
}

TEST(CookieJar, PrintsNamesButNeverValues)
{
    Jar j;
    // Max-Age=5 on the fixed clock gives the 1700000005 in the expected print.
    ASSERT_TRUE(j.set("https://h/", "sid=SECRETVALUE; Path=/; Secure; Max-Age=5"));
    // The handler does nothing; it is set so that the print shows 1 for the callback.
    set_pass_expiration_handler_cookie_jar(j.jar, [](const network_cookie *, void *) {}, nullptr);
    const std::string text = jar_printed(j.jar);
    EXPECT_EQ(text, "************ COOKIE JAR ************\n"
                    "version=1\n"
                    "cookie pass expiration callback = 1\n"
                    "number of cookies=1\n"
                    "h TRUE / TRUE 1700000005 sid\n"
                    "************ COOKIE JAR ************\n");
    // Looks for part of the value, so even a shortened copy of it would be noticed.
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
}

// The three cookies differ in what they fill in: a domain cookie with secure flag, expiry and a
// path taken from the URL, a long value, and an empty value.
TEST(CookieJar, RoundTripsEveryFieldThroughItsBinaryForm)
{
    Jar j;
    ASSERT_TRUE(j.set("https://a.h.org/p/q", "a=1; Domain=.h.org; Secure; Max-Age=100"));
    ASSERT_TRUE(j.set("http://h.org/", "b=a value longer than the first capacity of a string; Path=/"));
    ASSERT_TRUE(j.set("http://h.org/", "c="));
    const std::string bytes = jar_written(j.jar);
    // The stream opens with two eight-byte numbers, the second being the count of cookies, three
    // here.
    EXPECT_EQ(bytes.substr(0, 16), le64(1) + le64(3));
    cookie_jar *back = jar_read_back(bytes);
    ASSERT_NE(back, nullptr);
    // The print leaves out values, so equal prints alone would not prove the copy; the byte
    // comparison after it covers them as well.
    EXPECT_EQ(jar_printed(back), jar_printed(j.jar));
    EXPECT_EQ(jar_written(back), bytes);
    // An https URL with the path /p/q is needed to get the cookie a, which is secure and took that
    // path from its URL. The other two have the path '/'.
    cookies_for_url_cookie_jar(j.out, back, "https://h.org/p/q");
    EXPECT_STREQ(get_buff_d_string(j.out), "a=1; b=a value longer than the first capacity of a string; c=");
    free_cookie_jar(back);

    cookie_jar *empty = init_cookie_jar();
    cookie_jar *empty_back = jar_read_back(jar_written(empty));
    ASSERT_NE(empty_back, nullptr);
    EXPECT_EQ(get_nb_cookies_cookie_jar(empty_back), 0u);
    free_cookie_jar(empty_back);
    free_cookie_jar(empty);
}

TEST(CookieJar, DamagedStreamsAreRefusedWithAMessage)
{
    Jar j;
    ASSERT_TRUE(j.set("http://h/", "a=1; Path=/"));
    ASSERT_TRUE(j.set("http://h/", "b=2; Path=/"));
    const std::string whole = jar_written(j.jar);
    // Cuts the stream at every length short of the whole, from nothing at all to one byte missing.
    // Each must give nullptr and at least one error, never a jar with part of the cookies.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        // A new recorder for each cut, so an error from an earlier one cannot satisfy the check.
        ErrorRecorder errors;
        EXPECT_EQ(jar_read_back(whole.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
    // Numbers the stream cannot back up: a negative count, counts far above the bytes that follow,
    // and a huge 32-bit number right after a count of one. The reader has to refuse them and not
    // trust them as sizes.
    for (const std::string &bad : {le64(1) + le64(-1), le64(1) + le64(1000000), le64(1) + le64(INT64_MAX),
                                   le64(1) + le64(1) + le32(0x7ffffff0) + le32(1)}) {
        ErrorRecorder errors;
        EXPECT_EQ(jar_read_back(bad), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST(CookieJar, TheWriterReportsEveryRefusedWrite)
{
    Jar j;
    ASSERT_TRUE(j.set("http://h/", "a=1; Path=/"));
    ASSERT_TRUE(j.set("http://h/", "b=2; Path=/x; Secure"));
    // The lambda turns the writer's result into true or false for the loop. The bytes that come
    // back must equal those of an undisturbed write.
    const std::string whole = run_write_failure_loop([&](FILE *file) { return write_cookie_jar(j.jar, file) == 1; });
    EXPECT_EQ(whole, jar_written(j.jar));
}

TEST(CookieJar, ParsingStoringAndReadingSurviveEveryAllocationFailure)
{
    Jar j;
    ASSERT_TRUE(j.set("http://h/", "a=1; Path=/"));
    // Written before any failure is injected, so each round reads the same complete stream.
    const std::string bytes = jar_written(j.jar);
    // Has no upper bound: the loop ends with the first round in which nth lies beyond the
    // allocations made, so nothing failed. As nth rises the failure moves through reading, then
    // parsing, then storing.
    for (uint64_t nth = 1;; nth++) {
        FailNthAllocation fail(nth);
        cookie_jar *back = jar_read_back(bytes);
        network_cookie *cookie = parse_set_cookie_header("http://a.h.org/x", "n=v; Domain=h.org; Expires=Sun, 06 Nov 1994 08:49:37 GMT");
        // Either pointer may be null after a failure, and storing needs both. Its result is not
        // checked, since it may fail as well.
        if (back != nullptr && cookie != nullptr)
            set_cookie_cookie_jar(back, cookie);
        const bool failed = fail.failed();
        // In failing rounds either pointer can be null, so both free functions have to accept
        // that.
        free_network_cookie(cookie);
        free_cookie_jar(back);
        if (!failed)
            break;
    }
}

}  // namespace
