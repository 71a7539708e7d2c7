// Header lists: case-blind names, insertion order, the cached dates and length, and the
// refusal of fields that would break a line on the wire.
#include "qvhttp/headers_http.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

struct Headers {
    headers_http *list = init_headers_http();
    d_string *out = init_d_string(100);
    ~Headers()
    {
        free_headers_http(list);
        free_d_string(out);
    }
    std::string printed()
    {
        d_string *s = init_d_string(10);
        print_headers_http(list, s);
        std::string text = get_buff_d_string(s);
        free_d_string(s);
        return text;
    }
    std::string get(const char *name)
    {
        strcpy_d_string(out, "untouched");
        get_headers_http(list, name, out);
        return get_buff_d_string(out);
    }
};

constexpr int64_t kRfcExampleInstant = 784111777;   // Sun, 06 Nov 1994 08:49:37 GMT

TEST(HeadersHttp, AddReplacesFirstFieldOfAnyCaseAndTakesTheNewSpelling)
{
    Headers h;
    EXPECT_EQ(add_headers_http(h.list, "Content-Type", "b"), 1);
    EXPECT_EQ(add_headers_http(h.list, "X", "1"), 1);
    EXPECT_EQ(add_headers_http(h.list, "content-type", "a"), 1);
    EXPECT_EQ(get_nb_fields_headers_http(h.list), 2u);
    EXPECT_EQ(h.printed(), "content-type: a\r\nX: 1\r\n");
    EXPECT_EQ(h.get("CONTENT-TYPE"), "a");
    EXPECT_EQ(header_exists_headers_http(h.list, "x"), 1);
    EXPECT_EQ(header_exists_headers_http(h.list, "Y"), 0);
    EXPECT_EQ(h.get("Y"), "untouched");
}

TEST(HeadersHttp, AppendKeepsRepeatedFieldsInOrder)
{
    Headers h;
    append_headers_http(h.list, "Set-Cookie", "a=1");
    append_headers_http(h.list, "Other", "o");
    append_headers_http(h.list, "set-cookie", "b=2");
    EXPECT_EQ(h.get("Set-Cookie"), "a=1");
    d_strings *all = init_d_strings(4);
    set_at_d_strings(all, 2, "kept");
    EXPECT_EQ(get_all_headers_http(h.list, "SET-COOKIE", all), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, all, 0), "a=1");
    EXPECT_STREQ(get_at_d_strings(nullptr, all, 1), "b=2");
    EXPECT_STREQ(get_at_d_strings(nullptr, all, 2), "kept");
    rm_d_strings(all, 0);
}

TEST(HeadersHttp, PrintsNothingForAnEmptyListAndAppendsToWhatIsThere)
{
    Headers h;
    EXPECT_EQ(h.printed(), "");
    add_headers_http(h.list, "A", "1");
    add_headers_http(h.list, "B", "2");
    strcpy_d_string(h.out, "GET / HTTP/1.0\r\n");
    print_headers_http(h.list, h.out);
    EXPECT_STREQ(get_buff_d_string(h.out), "GET / HTTP/1.0\r\nA: 1\r\nB: 2\r\n");
}

// A header line must never be able to start a second line on the wire.
TEST(HeadersHttp, RefusesLineBreaksInNamesAndValuesLeavingTheListUnchanged)
{
    struct Case { const char *name; const char *value; };
    static const Case kRefused[] = {
        {"Location", "http://h/\r\nSet-Cookie: x=1"}, {"Location", "a\nb"}, {"Loc\ration", "v"},
        {"A\nB", "v"}, {"", "v"}, {nullptr, "v"}, {"Host", nullptr},
    };
    Headers h;
    add_headers_http(h.list, "Location", "/old");
    for (const Case &c : kRefused) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(null)");
        EXPECT_EQ(add_headers_http(h.list, c.name, c.value), 0);
        EXPECT_EQ(append_headers_http(h.list, c.name, c.value), 0);
    }
    EXPECT_EQ(set_referer_headers_http(h.list, "http://h/\r\nX: 1"), 0);
    EXPECT_EQ(h.printed(), "Location: /old\r\n");
    EXPECT_EQ(header_exists_headers_http(h.list, "Host"), 0);
}

TEST(HeadersHttp, ShortcutsUseTheirFixedNames)
{
    Headers h;
    set_content_type_headers_http(h.list, "text/html");
    set_host_headers_http(h.list, "h");
    set_user_agent_headers_http(h.list, "ua");
    set_server_headers_http(h.list, "s");
    set_referer_headers_http(h.list, "r");
    EXPECT_EQ(h.printed(), "Content-Type: text/html\r\nHost: h\r\nUser-Agent: ua\r\nServer: s\r\nReferer: r\r\n");
    EXPECT_EQ(get_host_headers_http(h.list, h.out), 1);
    EXPECT_STREQ(get_buff_d_string(h.out), "h");
    clear_headers_http(h.list);
    EXPECT_EQ(get_user_agent_headers_http(h.list, h.out), 0);
    EXPECT_EQ(get_nb_fields_headers_http(h.list), 0u);
}

TEST(HeadersHttp, DateIsWrittenInGmtAndReadBackWhateverTheLocalZone)
{
    qv_test::EnvGuard zone("TZ", "XYZ+5");
    tzset();
    Headers h;
    EXPECT_EQ(set_date_headers_http(h.list, kRfcExampleInstant), 1);
    EXPECT_EQ(h.get("Date"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(get_date_headers_http(h.list), kRfcExampleInstant);
    clear_headers_http(h.list);
    EXPECT_EQ(get_date_headers_http(h.list), 0);
    add_headers_http(h.list, "date", "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(get_date_headers_http(h.list), kRfcExampleInstant);
    // A single-digit day is read too (the writer pads, other servers may not).
    add_headers_http(h.list, "Last-Modified", "Sun,  6 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(get_last_modified_headers_http(h.list), kRfcExampleInstant);
    set_last_modified_headers_http(h.list, 0);
    EXPECT_EQ(h.get("Last-Modified"), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(HeadersHttp, CachesAreKeptUntilClearedAndNotTouchedByPlainAdds)
{
    Headers h;
    set_date_headers_http(h.list, kRfcExampleInstant);
    add_headers_http(h.list, "Date", "Mon, 07 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(get_date_headers_http(h.list), kRfcExampleInstant);
    EXPECT_EQ(set_content_length_headers_http(h.list, 12), 1);
    add_headers_http(h.list, "Content-Length", "99");
    EXPECT_EQ(get_content_length_headers_http(h.list), 12u);
    clear_headers_http(h.list);
    add_headers_http(h.list, "Content-Length", "99");
    EXPECT_EQ(get_content_length_headers_http(h.list), 99u);
}

TEST(HeadersHttp, UnreadableDatesAndZeroLengthsAreNotCached)
{
    Headers h;
    add_headers_http(h.list, "Date", "yesterday");
    EXPECT_EQ(get_date_headers_http(h.list), 0);
    add_headers_http(h.list, "Date", "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(get_date_headers_http(h.list), kRfcExampleInstant);

    add_headers_http(h.list, "Content-Length", "0");
    EXPECT_EQ(get_content_length_headers_http(h.list), 0u);
    add_headers_http(h.list, "Content-Length", "42abc");
    EXPECT_EQ(get_content_length_headers_http(h.list), 42u);
}

TEST(HeadersHttp, FullContentLengthIsReadIn64BitsOrRefused)
{
    struct Case { const char *value; int64_t want; };
    static const Case kCases[] = {
        {"0", 0}, {" 42\t", 42}, {"4294967297", 4294967297}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", -1}, {"-1", -1}, {"12abc", -1}, {"", -1}, {"1 2", -1}, {"+5", -1},
    };
    Headers h;
    EXPECT_EQ(get_content_length_64_headers_http(h.list), -1);
    for (const Case &c : kCases) {
        add_headers_http(h.list, "content-length", c.value);
        EXPECT_EQ(get_content_length_64_headers_http(h.list), c.want) << c.value;
    }
}

TEST(HeadersHttp, ContentLengthSetterRefusesNegativeLengths)
{
    Headers h;
    EXPECT_EQ(set_content_length_headers_http(h.list, 0), 1);
    EXPECT_EQ(h.get("Content-Length"), "0");
    EXPECT_EQ(set_content_length_headers_http(h.list, -5), 0);
    EXPECT_EQ(h.get("Content-Length"), "0");
    EXPECT_EQ(set_content_length_headers_http(h.list, 2147483647), 1);
    EXPECT_EQ(get_content_length_headers_http(h.list), 2147483647u);
}

TEST(HeadersHttp, InitSurvivesEveryAllocationFailure)
{
    qv_test::run_fault_loop([] { return init_headers_http(); }, [](headers_http *l) { free_headers_http(l); });
}

}  // namespace

TEST(HeadersHttp, RemoveTakesEveryFieldOfTheNameAndKeepsTheOthersInOrder)
{
    Headers h;
    ASSERT_EQ(append_headers_http(h.list, "Authorization", "Basic a"), 1);
    ASSERT_EQ(append_headers_http(h.list, "Accept", "*/*"), 1);
    ASSERT_EQ(append_headers_http(h.list, "authorization", "Basic b"), 1);
    ASSERT_EQ(append_headers_http(h.list, "Cookie", "x=1"), 1);
    ASSERT_EQ(set_content_length_headers_http(h.list, 12), 1);
    EXPECT_EQ(rm_headers_http(h.list, "AUTHORIZATION"), 2u);
    EXPECT_EQ(h.printed(), "Accept: */*\r\nCookie: x=1\r\nContent-Length: 12\r\n");
    EXPECT_EQ(rm_headers_http(h.list, "Authorization"), 0u);
    EXPECT_EQ(rm_headers_http(h.list, nullptr), 0u);
    // The cached length goes with its field, and a later add lands after the survivors.
    EXPECT_EQ(rm_headers_http(h.list, "content-length"), 1u);
    EXPECT_EQ(get_content_length_headers_http(h.list), 0u);
    ASSERT_EQ(add_headers_http(h.list, "Host", "h"), 1);
    EXPECT_EQ(h.printed(), "Accept: */*\r\nCookie: x=1\r\nHost: h\r\n");
    EXPECT_EQ(get_nb_fields_headers_http(h.list), 3u);
}
