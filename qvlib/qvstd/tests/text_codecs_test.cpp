// Tests of Base64 and C-string escaping: the worked values, MIME line breaking at its
// boundaries, lenient decoding (skipped bytes, missing and misplaced pads), escaping of every
// byte and the unescaping forms, round trips over all byte values.
#include "qvstd/text_codecs.h"

#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"

namespace {

struct DString {
    d_string *s = init_d_string(1);
    ~DString() { free_d_string(s); }
    // Built from the length and not from the terminator, so results with zero bytes inside, such
    // as the six bytes of "a\0\0abc", are compared whole.
    std::string str() const { return std::string(s->buff, s->length); }
};

std::string encode(const std::string &in, int lines)
{
    DString out;
    EXPECT_NE(qv_base64_encode_ex(in.data(), in.size(), out.s, lines), nullptr);
    // The text is also NUL-terminated, and the length does not count the terminator.
    EXPECT_EQ(out.s->buff[out.s->length], '\0');
    return out.str();
}

std::string decode(const std::string &in)
{
    DString out;
    uint64_t n = qv_base64_decode(in.data(), in.size(), out.s);
    EXPECT_EQ(n, out.s->length);
    EXPECT_EQ(out.s->buff[n], '\0');
    return out.str();
}

TEST(Base64, EncodesGroupsAndPadsTheLastOne)
{
    struct Case { const char *in; const char *want; };
    // "a" is 01100001, split into 011000 and 010000, which are 24 and 16, so "YQ" and two pads.
    // The three high bytes give 63, 63, 59 and 61, "//79", which would go wrong if char were
    // sign-extended.
    static const Case kCases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(encode(c.in, 0), c.want);
        DString out;
        qv_base64_encode(c.in, strlen(c.in), out.s);
        EXPECT_EQ(out.str(), c.want);
    }
}

TEST(Base64, BreaksLinesEvery76CharactersAndEndsWithALineFeed)
{
    // No input gives no line feed either; any other input ends with one.
    EXPECT_EQ(encode("", 1), "");
    EXPECT_EQ(encode("a", 1), "YQ==\n");
    // 57 bytes are 19 groups of three and give exactly 76 characters, one full line. One byte more
    // starts a second line with a padded group, and 'x' alone encodes to "eA==".
    std::string one_line = encode(std::string(57, 'x'), 1);
    ASSERT_EQ(one_line.size(), 77u);
    EXPECT_EQ(one_line.find('\n'), 76u);
    std::string two_lines = encode(std::string(58, 'x'), 1);
    ASSERT_EQ(two_lines.size(), 76u + 1 + 4 + 1);
    EXPECT_EQ(two_lines[76], '\n');
    EXPECT_EQ(two_lines.substr(77), "eA==\n");
    // Exactly two full lines: one line feed each, none extra.
    std::string full = encode(std::string(114, 'x'), 1);
    EXPECT_EQ(full.size(), 2u * 77);
    EXPECT_EQ(full.back(), '\n');
}

TEST(Base64, DecodesLeniently)
{
    struct Case { std::string in; std::string want; };
    // Each complete group of four yields three bytes, with pads read as zero bits, and only pads
    // at the end then shorten the result. So "YWJjZA" drops its unfinished "ZA", and "====" is
    // three zero bytes less two. A lone "=" completes no group, and its pad must not take the
    // length below 0.
    const Case kCases[] = {
        {"YQ==", "a"},
        {"YQ", ""},                      // no pads: complete groups only
        {"Y Q\n=\r\n= ", "a"},           // anything outside the alphabet is skipped
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YWJjZA", "abc"},
        {"YQ==YWJj", std::string("a\0\0abc", 6)},  // a pad inside the text is zero bits
        {"====", std::string(1, '\0')},  // a group of zero bits less two pads
        {"=", ""},                       // never below an empty output
        {"", ""},
        {"!!!", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decode(c.in), c.want);
    }
}

TEST(Base64, DecodesUpToTheNulWithTheLargestLength)
{
    DString out;
    // The special length means stop at the NUL, so the "YQ==" behind it is not decoded and only
    // the first group's 3 bytes come back.
    EXPECT_EQ(qv_base64_decode("YWJj\0YQ==", QV_BASE64_TO_NUL, out.s), 3u);
    EXPECT_EQ(out.str(), "abc");
}

TEST(Base64, RoundTripsEveryByteWithAndWithoutLines)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // The sizes cover each remainder modulo 3 and both sides of the 57-byte line. With lines on,
    // the decoder gets the line feeds too and must skip them.
    for (size_t n : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 256u})
        for (int lines : {0, 1}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(decode(encode(all.substr(0, n), lines)), all.substr(0, n));
        }
}

TEST(CEscaping, EscapesNamedControlsAndHexesTheRest)
{
    DString out;
    // Bytes without a short form become \x and two uppercase hex digits; the single quote, the
    // tilde and the space pass unchanged. The calls share one string, and each replaces its text:
    // the empty input below gives an empty result.
    EXPECT_STREQ(add_c_string_escaping("a\t\"\xE9'\\\n\f\r\x01\x7F~ ", out.s),
                 "a\\t\\\"\\xE9'\\\\\\n\\f\\r\\x01\\x7F~ ");
    EXPECT_STREQ(add_c_string_escaping("", out.s), "");
    // Only the form with a length can carry a NUL, which becomes \x00.
    EXPECT_STREQ(add_c_string_escaping_to_binary("a\0b", 3, out.s), "a\\x00b");
}

TEST(CEscaping, UnescapesEveryForm)
{
    struct Case { const char *in; std::string want; };
    // Octal takes at most three digits and hex at most two: "\\1012" is 'A' then '2', "\\x414" is
    // 'A' then '4'. 8 is no octal digit, so it ends "\\18" early. Octal 777 is 511, of which the
    // low byte 255 stays. A lone backslash at the end is kept, and \x without digits leaves the x.
    const Case kCases[] = {
        {"\\101", "A"}, {"\\x41", "A"}, {"\\q", "q"}, {"ab\\", "ab\\"},
        {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
        {"\\x", "x"}, {"\\xg", "xg"}, {"\\x4", "\x04"}, {"\\x414", "A4"}, {"\\xfF", "\xff"},
        {"\\7", "\x07"}, {"\\18", std::string("\x01" "8")}, {"\\1012", "A2"}, {"\\777", "\xff"},
        {"\\0", std::string(1, '\0')},
        {"\\\"\\\\\\'", "\"\\'"},
        {"plain", "plain"}, {"", ""},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.in);
        DString out;
        ASSERT_NE(remove_c_string_escaping(c.in, out.s), nullptr);
        EXPECT_EQ(out.str(), c.want);
    }
}

TEST(CEscaping, EscapingThenUnescapingGivesEveryByteBack)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    DString escaped;
    DString back;
    add_c_string_escaping_to_binary(all.data(), all.size(), escaped.s);
    // The unescaper is given no length. That works because byte 0 was written as \x00, so the
    // escaped text has no NUL before its end.
    remove_c_string_escaping(escaped.s->buff, back.s);
    EXPECT_EQ(back.str(), all);
}

}  // namespace
