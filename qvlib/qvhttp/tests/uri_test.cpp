#include "qvhttp/uri.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// An object and an output string, both freed at the end.
struct Uri {
    qvuri *uri;
    d_string *out = init_d_string(16);
    explicit Uri(const char *text = nullptr) : uri(text != nullptr ? init_from_string_qvuri(text) : init_qvuri()) {}
    ~Uri()
    {
        free_qvuri(uri);
        free_d_string(out);
    }
    std::string current() const { return get_current_qvuri(nullptr, uri); }
    std::string query() { return get_query_qvuri(out, uri); }
    std::string resolve(const char *reference) { return resolve_qvuri(out, uri, reference); }
    // The cached rendering must always equal a fresh one.
    void expect_in_step()
    {
        d_string *fresh = init_d_string(16);
        EXPECT_STREQ(get_current_qvuri(fresh, uri), get_current_qvuri(nullptr, uri));
        free_d_string(fresh);
    }
};

// The bad-port message goes to standard error; the tests read it from there.
class StderrCapture {
  public:
    StderrCapture() { testing::internal::CaptureStderr(); }
    std::string text() { return testing::internal::GetCapturedStderr(); }
};

struct ParseCase {
    const char *text;
    uint32_t scheme;
    const char *user, *password, *host;
    int32_t port;
    const char *path, *query, *fragment;
    const char *rendered;
};

const ParseCase kParse[] = {
    {"HTTP://Host:80/a?x=1&y&z=#f", QVURI_HTTP, "", "", "Host", 80, "/a", "x=1&y&z=", "f", "http://Host/a?x=1&y&z=#f"},
    {"http://u:p@h:8080", QVURI_HTTP, "u", "p", "h", 8080, "/", "", "", "http://u:p@h:8080/"},
    {"https://h:/x", QVURI_HTTPS, "", "", "h", 443, "/x", "", "", "https://h/x"},
    {"https://u:@h:443/", QVURI_HTTPS, "u", "", "h", 443, "/", "", "", "https://u:@h/"},
    {"ftp://h/f", QVURI_FTP, "", "", "h", 21, "/f", "", "", "ftp://h/f"},
    {"FTPS://h:21/f", QVURI_FTPS, "", "", "h", 21, "/f", "", "", "ftps://h:21/f"},
    {"news:x", QVURI_OTHER, "", "", "", 0, "/", "", "", "news:x"},
    {"mailto:someone", QVURI_MAILTO, "", "", "", 0, "someone", "", "", "mailto:someone"},
    {"about:blank", QVURI_ABOUT, "", "", "", 0, "blank", "", "", "about:blank"},
    // A user name without a password is not user information.
    {"http://u@h/", QVURI_HTTP, "", "", "u@h", 80, "/", "", "", "http://u@h/"},
    {"http://h/a@b:c", QVURI_HTTP, "", "", "h", 80, "/a@b:c", "", "", "http://h/a@b:c"},
    {"http://h?q", QVURI_HTTP, "", "", "h", 80, "/", "q", "", "http://h/?q"},
    {"http://h/p?&&=x&a=b=c#", QVURI_HTTP, "", "", "h", 80, "/p", "=x&a=b=c", "", "http://h/p?=x&a=b=c"},
    {"http://h/p?#f?g", QVURI_HTTP, "", "", "h", 80, "/p", "", "f?g", "http://h/p#f?g"},
    {"", QVURI_OTHER, "", "", "", 0, "/", "", "", ""},
};

TEST(Uri, ParsesComponentsAndRendersThemBack)
{
    for (const ParseCase &c : kParse) {
        SCOPED_TRACE(c.text);
        Uri u(c.text);
        EXPECT_EQ(get_scheme_qvuri(u.uri), c.scheme);
        EXPECT_STREQ(get_username_qvuri(u.uri), c.user);
        EXPECT_STREQ(get_password_qvuri(u.uri), c.password);
        EXPECT_STREQ(get_host_qvuri(u.uri), c.host);
        EXPECT_EQ(get_port_qvuri(u.uri), c.port);
        EXPECT_STREQ(get_path_qvuri(u.uri), c.path);
        EXPECT_EQ(u.query(), c.query);
        EXPECT_STREQ(get_fragment_qvuri(u.uri), c.fragment);
        EXPECT_EQ(u.current(), c.rendered);
        EXPECT_STREQ(get_original_qvuri(u.uri), c.text);
        u.expect_in_step();
    }
}

TEST(Uri, KeepsTheStoredValueFormOfParameters)
{
    Uri u("http://h/?x=1&y&z=&w=a=b");
    ASSERT_EQ(get_nb_query_params_qvuri(u.uri), 4u);
    EXPECT_STREQ(get_query_param_qvuri(u.uri, "x"), "=1");
    EXPECT_STREQ(get_query_param_qvuri(u.uri, "y"), "");
    EXPECT_STREQ(get_query_param_qvuri(u.uri, "z"), "=");
    EXPECT_EQ(get_query_param_qvuri(u.uri, "absent"), nullptr);
    EXPECT_STREQ(get_nth_query_param_value_qvuri(nullptr, u.uri, 3), "a=b");
    EXPECT_STREQ(get_nth_query_param_value_qvuri(u.out, u.uri, 0), "1");
    EXPECT_STREQ(get_nth_query_param_name_qvuri(u.out, u.uri, 1), "y");
    EXPECT_EQ(get_nth_query_param_name_qvuri(u.out, u.uri, 4), nullptr);
    EXPECT_EQ(get_nth_query_param_value_qvuri(nullptr, u.uri, 4), nullptr);
}

TEST(Uri, BadPortsAreReportedWithoutThePassword)
{
    struct Case { const char *text; const char *host; int32_t port; const char *rendered; const char *message; };
    static const Case kCases[] = {
        {"http://h:8a/x?q#f", "h", 80, "http://h/", "fail to to parse url http://h:8a/x?q#f\n"},
        {"http://u:secret@h:99999/x", "h", 80, "http://u:secret@h/",
         "fail to to parse url http://u:***@h:99999/x\n"},
        {"http://h:-1/", "h", 80, "http://h/", "fail to to parse url http://h:-1/\n"},
        {"http://:p@h/", "", 80, "http:///", "fail to to parse url http://:p@h/\n"},
        {"http://h:65535/", "h", 65535, "http://h:65535/", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.text);
        StderrCapture err;
        Uri u(c.text);
        EXPECT_EQ(err.text(), c.message);
        EXPECT_STREQ(get_host_qvuri(u.uri), c.host);
        EXPECT_EQ(get_port_qvuri(u.uri), c.port);
        EXPECT_EQ(u.current(), c.rendered);
        EXPECT_EQ(get_nb_query_params_qvuri(u.uri), 0u);
    }
}

TEST(Uri, ReparsingDropsThePreviousQueryAndSetUrlStartsFromCleared)
{
    Uri u("http://x/y?q=1#f");
    parse_qvuri(u.uri, "http://a/b");
    EXPECT_EQ(get_nb_query_params_qvuri(u.uri), 0u);
    EXPECT_EQ(u.current(), "http://a/b");
    // A code-0 text leaves the port as it was; after clear_qvuri that is 80.
    set_port_qvuri(u.uri, 8080);
    set_url_qvuri(u.uri, "news:x");
    EXPECT_EQ(get_port_qvuri(u.uri), 80);
    // Parsing the object's own input text is safe.
    parse_qvuri(u.uri, "http://h/p?a=1");
    parse_qvuri(u.uri, get_original_qvuri(u.uri));
    EXPECT_EQ(u.current(), "http://h/p?a=1");

    clear_qvuri(u.uri);
    EXPECT_EQ(get_scheme_qvuri(u.uri), QVURI_HTTP);
    EXPECT_EQ(get_port_qvuri(u.uri), 80);
    u.expect_in_step();
    Uri fresh;
    EXPECT_EQ(get_scheme_qvuri(fresh.uri), QVURI_OTHER);
    EXPECT_EQ(get_port_qvuri(fresh.uri), 0);
    EXPECT_EQ(fresh.current(), "");
}

TEST(Uri, SettersRefreshTheRendering)
{
    Uri u("http://h/a/b?x=1#f");
    set_scheme_qvuri(u.uri, QVURI_HTTPS);
    EXPECT_EQ(u.current(), "https://h:80/a/b?x=1#f");   // the port stays 80, now not the default
    set_port_qvuri(u.uri, 443);
    set_username_qvuri(u.uri, "u");
    set_password_qvuri(u.uri, "");
    EXPECT_EQ(u.current(), "https://u:@h/a/b?x=1#f");
    set_username_qvuri(u.uri, nullptr);
    set_host_qvuri(u.uri, "H");
    set_path_qvuri(u.uri, "/c/index.html");
    set_fragment_qvuri(u.uri, nullptr);
    EXPECT_EQ(u.current(), "https://H/c/index.html?x=1");
    EXPECT_STREQ(get_filename_qvuri(u.uri), "/index.html");
    set_filename_qvuri(u.uri, "d");
    EXPECT_STREQ(get_path_qvuri(u.uri), "/c/d");
    set_path_qvuri(u.uri, "/a/");
    EXPECT_STREQ(get_filename_qvuri(u.uri), "/");
    set_path_qvuri(u.uri, "plain");
    EXPECT_STREQ(get_filename_qvuri(u.uri), "plain");
    set_filename_qvuri(u.uri, "n");
    EXPECT_STREQ(get_path_qvuri(u.uri), "/n");
    set_query_qvuri(u.uri, "k=v&&flag#ignored");
    EXPECT_EQ(u.current(), "https://H/n?k=v&flag");
    set_query_qvuri(u.uri, nullptr);
    EXPECT_EQ(u.current(), "https://H/n");
    u.expect_in_step();

    Uri copy("ftp://other/");
    set_query_param_qvuri(u.uri, "b", "1");
    set_query_param_qvuri(u.uri, "a", "2");
    sort_query_params_qvuri(u.uri);
    copy_qvuri(u.uri, copy.uri);
    EXPECT_EQ(copy.current(), "https://H/n?a=2&b=1");
    EXPECT_EQ(copy.uri->sorted, 1);
    copy.expect_in_step();
}

TEST(Uri, AuthorityAndRobotsUrlKeepUserInformationAndPort)
{
    Uri u("https://u:p@h:444/a/b?q#f");
    EXPECT_STREQ(get_authority_qvuri(u.out, u.uri), "u:p@h:444");
    EXPECT_STREQ(get_robot_url_qvuri(u.out, u.uri), "https://u:p@h:444/robots.txt");
    EXPECT_STREQ(get_current_without_fragment_qvuri(u.out, u.uri), "https://u:p@h:444/a/b?q");
    Uri other("news:x#f");
    EXPECT_STREQ(get_robot_url_qvuri(other.out, other.uri), "/robots.txt");
    EXPECT_STREQ(get_current_without_fragment_qvuri(other.out, other.uri), "news:x#f");
    EXPECT_STREQ(qvuri_get_host(u.out, "HTTP://u:p@Example.com:81/x"), "Example.com");
    EXPECT_STREQ(qvuri_get_host(u.out, "mailto:a@b"), "");
    EXPECT_STREQ(qvuri_get_host(u.out, "http://h:bad/"), "h");
}

TEST(Uri, DisplayFormsHideThePassword)
{
    Uri u("http://user:secret@h:81/p?q=1#f");
    EXPECT_STREQ(get_display_qvuri(u.out, u.uri), "http://user:***@h:81/p?q=1#f");
    EXPECT_EQ(u.current(), "http://user:secret@h:81/p?q=1#f");   // the request may need it
    Uri other("svn+ssh://user:secret@h/r");
    EXPECT_STREQ(get_display_qvuri(other.out, other.uri), "svn+ssh://user:***@h/r");
    struct Case { const char *text, *shown; };
    static const Case kTexts[] = {
        {"http://u:p@h/", "http://u:***@h/"}, {"http://u:@h/", "http://u:@h/"}, {"http://u@h/", "http://u@h/"},
        {"http://h/a:b@c", "http://h/a:b@c"}, {"plain text", "plain text"}, {"http://u:p:q@h", "http://u:***@h"},
    };
    for (const Case &c : kTexts)
        EXPECT_STREQ(redact_url_text_qvuri(u.out, c.text), c.shown) << c.text;
}

// A line break in any part must not reach a request line or a Location header.
TEST(Uri, RenderingsNeverCarryLineBreaks)
{
    Uri u("http://h/a\r\nSet-Cookie: x=1?k=v\n#f\r");
    EXPECT_EQ(u.current(), "http://h/a%0D%0ASet-Cookie: x=1?k=v%0A#f%0D");
    EXPECT_STREQ(get_path_qvuri(u.uri), "/a\r\nSet-Cookie: x=1");   // the component stays as written
    set_host_qvuri(u.uri, "h\r\nX: y");
    set_query_param_qvuri(u.uri, "n\n", "v\r");
    EXPECT_EQ(std::string(get_current_qvuri(u.out, u.uri)).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(std::string(get_authority_qvuri(u.out, u.uri)), "h%0D%0AX: y");
    EXPECT_EQ(std::string(get_query_qvuri(u.out, u.uri)), "k=v%0A&n%0A=v%0D");
    for (const char *reference : {"x\r\ny", "http://evil/\r\nSet-Cookie: a=b", "?\n", "//h\r/"})
        EXPECT_EQ(std::string(resolve_qvuri(u.out, u.uri, reference)).find_first_of("\r\n"), std::string::npos)
            << reference;
    Uri opaque("news:x");
    EXPECT_STREQ(resolve_qvuri(opaque.out, opaque.uri, "a\nb"), "a%0Ab");
    Uri other("news:a\r\nb");
    EXPECT_EQ(other.current(), "news:a%0D%0Ab");
}

TEST(Uri, SortingOrdersAndMergesNamesIgnoringCase)
{
    struct Case { const char *query, *sorted; };
    static const Case kCases[] = {
        {"b=2&a=1&A=3", "a=3&b=2"},
        {"c=1&b&C=2&a", "a&b&C=1"},
        {"z", "z"},
        {"b&a&b=1&a=2&c", "a=2&b=1&c"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.query);
        Uri u("http://h/");
        set_query_qvuri(u.uri, c.query);
        sort_query_params_qvuri(u.uri);
        EXPECT_EQ(u.query(), c.sorted);
        u.expect_in_step();
    }
}

// One comparison for sorting and lookups: a parameter found before sorting is found after.
TEST(Uri, LookupsAgreeWithTheSortOrder)
{
    Uri u("http://h/?Beta=1&alpha=2&Gamma=3&delta=4");
    for (const char *name : {"beta", "ALPHA", "Gamma", "Delta"})
        EXPECT_NE(get_query_param_qvuri(u.uri, name), nullptr) << name;
    sort_query_params_qvuri(u.uri);
    EXPECT_EQ(u.query(), "alpha=2&Beta=1&delta=4&Gamma=3");
    for (const char *name : {"beta", "ALPHA", "Gamma", "Delta"})
        EXPECT_NE(get_query_param_qvuri(u.uri, name), nullptr) << name;
    EXPECT_EQ(get_query_param_qvuri(u.uri, "epsilon"), nullptr);
    // Insertion keeps the order while sorted; a known name only changes its value.
    set_query_param_qvuri(u.uri, "Charlie", "5");
    set_query_param_qvuri(u.uri, "zulu", "");
    set_query_param_qvuri(u.uri, "a", "0");
    set_query_param_qvuri(u.uri, "GAMMA", "6");
    EXPECT_EQ(u.query(), "a=0&alpha=2&Beta=1&Charlie=5&delta=4&Gamma=6&zulu=");
    EXPECT_STREQ(get_query_param_qvuri(u.uri, "charlie"), "=5");
    // Unsorted, a new name goes at the end.
    set_query_qvuri(u.uri, "b=1");
    set_query_param_qvuri(u.uri, "a", "2");
    EXPECT_EQ(u.query(), "b=1&a=2");
    u.expect_in_step();
}

struct ResolveCase {
    const char *reference, *want;
};

// The reference resolution examples of RFC 3986, section 5.4, against its base. Three
// differ by design: another scheme (g:h, http:g) is read as a relative path, and an empty
// reference gives the base's directory.
const ResolveCase kRfcResolve[] = {
    {"g:h", "http://a/b/c/g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
    {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    // Abnormal examples.
    {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http://a/b/c/http:g"},
};

const ResolveCase kSystemResolve[] = {
    {"d", "http://h/a/b/d"}, {"../d", "http://h/a/d"}, {"../../../d", "http://h/d"}, {"/x/./y", "http://h/x/y"},
    {"?z", "http://h/a/b/c?z"}, {"#g", "http://h/a/b/c?q#g"}, {"//o/p", "http://o/p"}, {"///o/p", "http://o/p"},
    {"https://o/", "https://o/"}, {"MAILTO:x@y", "MAILTO:x@y"}, {"x?u=../y", "http://h/a/b/x?u=../y"},
    {"a./b", "http://h/a/b/a./b"}, {"javascript:f()", "http://h/a/b/javascript:f()"}, {"//", "http://"},
};

TEST(Uri, ResolvesReferencesAgainstABase)
{
    Uri rfc("http://a/b/c/d;p?q");
    for (const ResolveCase &c : kRfcResolve)
        EXPECT_EQ(rfc.resolve(c.reference), c.want) << c.reference;
    Uri base("http://h/a/b/c?q#f");
    for (const ResolveCase &c : kSystemResolve)
        EXPECT_EQ(base.resolve(c.reference), c.want) << c.reference;
    Uri with_port("https://u:p@h:444/a/b");
    EXPECT_EQ(with_port.resolve("c"), "https://u:p@h:444/a/c");
}

TEST(Uri, ResolvingAgainstOpaqueOrOddBasesIsSafe)
{
    for (const char *text : {"news:x", "mailto:a@b", "about:blank"}) {
        Uri base(text);
        EXPECT_EQ(base.resolve("../g"), "../g") << text;
    }
    Uri odd("http://h/");
    set_path_qvuri(odd.uri, "nodir");
    EXPECT_EQ(odd.resolve("g"), "http://h/g");
    EXPECT_EQ(odd.resolve(""), "http://h/");
    set_scheme_qvuri(odd.uri, 9);
    EXPECT_EQ(odd.resolve("//o/p"), "o/p");
    // The output may be the base's own string.
    Uri self("http://h/a/b");
    EXPECT_STREQ(resolve_qvuri(self.uri->current, self.uri, "c"), "http://h/a/c");
}

TEST(Uri, InitAndParseSurviveAllocationFailures)
{
    qv_test::run_fault_loop([] { return init_qvuri(); }, [](qvuri *u) { free_qvuri(u); });
    // A refused growth while parsing leaves an object that can still be used and freed.
    qv_test::ErrorRecorder errors;
    for (uint64_t nth = 1; nth < 40; nth++) {
        Uri u;
        bool failed;
        {
            qv_test::FailNthAllocation failing(nth);
            parse_qvuri(u.uri, "http://user:password@a-long-host-name.example:8080/a/long/path/to/x?b=1&a=2#frag");
            sort_query_params_qvuri(u.uri);
            failed = failing.failed();
        }
        parse_qvuri(u.uri, "http://h/");
        EXPECT_EQ(u.current(), "http://h/");
        if (!failed)
            break;
    }
}

}  // namespace
