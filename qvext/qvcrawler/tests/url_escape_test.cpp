/*
 * Sends each URL of a table through the check for bytes that need escaping, the escape into a
 * second string and the escape in place, and demands the same text from both escapes. The two
 * strings are reused from row to row, so nothing left by a longer URL may show in a shorter one. A
 * second test makes a string grow in place.
 */
#include "qvcrawler/url_escape.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"

namespace {

struct EscapeCase {
    std::string url;
    std::string escaped;
};

const EscapeCase kCases[] = {
    {"http://a.example/x?y=1", "http://a.example/x?y=1"},
    {"http://a.example/a b", "http://a.example/a%20b"},
    {"http://a.example/\r\nSet-Cookie: x", "http://a.example/%0D%0ASet-Cookie:%20x"},
    {std::string("http://a/\0z", 11), "http://a/%00z"},
    {"http://a/\x7f\x1f\t", "http://a/%7F%1F%09"},
    {"http://a/%41%20", "http://a/%41%20"},           // already encoded: left alone
    {"http://a/\xc3\xa9", "http://a/\xc3\xa9"},        // bytes past ASCII are not control bytes
    {"", ""},
};

TEST(UrlEscapeTest, ControlBytesAndBlanksBecomePercentCodes)
{
    d_string *out = init_d_string(4);
    d_string *same = init_d_string(4);
    for (const EscapeCase &c : kCases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(url_needs_escape(c.url.data(), c.url.size()), c.url != c.escaped ? 1 : 0);
        ASSERT_EQ(escape_url_control_bytes(out, c.url.data(), c.url.size()), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out), last_c_d_string(out)), c.escaped);
        EXPECT_EQ(get_buff_d_string(out)[last_c_d_string(out)], '\0');

        ASSERT_EQ(memcpy_d_string(same, c.url.data(), c.url.size()), 1);
        ASSERT_EQ(escape_url_control_bytes_in_place(same), 1);
        EXPECT_EQ(std::string(get_buff_d_string(same), last_c_d_string(same)), c.escaped);
        EXPECT_EQ(get_buff_d_string(same)[last_c_d_string(same)], '\0');
    }
    free_d_string(out);
    free_d_string(same);
}

TEST(UrlEscapeTest, InPlaceGrowsALongUrlOfControlBytes)
{
    std::string url(5000, '\n');
    d_string *s = init_d_string(1);
    ASSERT_EQ(memcpy_d_string(s, url.data(), url.size()), 1);
    ASSERT_EQ(escape_url_control_bytes_in_place(s), 1);
    // Each line feed becomes the three bytes %0A: 3 * 5000 = 15000.
    ASSERT_EQ(last_c_d_string(s), 15000u);
    std::string expect;
    for (int i = 0; i < 5000; i++)
        expect += "%0A";
    EXPECT_EQ(std::string(get_buff_d_string(s), last_c_d_string(s)), expect);
    free_d_string(s);
}

}  // namespace
