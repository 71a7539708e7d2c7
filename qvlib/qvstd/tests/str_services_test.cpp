// Byte-string comparisons, text wrappers and the additive fingerprint.
#include "qvstd/str_services.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(StrServices, ReverseComparisonOrdersByEndings)
{
    struct Case {
        const char *a, *b;
        int want;   // sign
    };
    const Case cases[] = {
        {"abc", "bc", 1},  {"bc", "abc", -1}, {"", "", 0},     {"abd", "abc", 1},
        {"abc", "abc", 0}, {"", "a", -1},     {"a", "", 1},    {"zc", "ad", -1},
        {"\xff", "a", 1},  // bytes compare unsigned
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sign(qv_reverse_strcmp(c.a, c.b)), c.want);
    }
    EXPECT_EQ(qv_reverse_strcmp("abc", "bc"), 1);
    EXPECT_EQ(qv_reverse_strcmp("bc", "abc"), -1);
    EXPECT_EQ(qv_reverse_strcmp("abd", "abc"), 1);
}

TEST(StrServices, ReverseComparisonFromGivenPositions)
{
    // "xbc" from 2 against "abc" from 2: c=c, b=b, then x against a.
    EXPECT_EQ(qv_reverse_strnncmp("xbc", "abc", 2, 2), 'x' - 'a');
    // Positions inside the strings: "ab" of "abz" is a suffix of "cab" up to 'b'.
    EXPECT_EQ(qv_reverse_strnncmp("abz", "cabz", 1, 2), -1);
    EXPECT_EQ(qv_reverse_strnncmp("cabz", "abz", 2, 1), 1);
    EXPECT_EQ(qv_reverse_strnncmp("q", "q", 0, 0), 0);
}

TEST(StrServices, StrcmpComparesUnsignedBytes)
{
    EXPECT_EQ(qv_strcmp("abc", "abc"), 0);
    EXPECT_EQ(qv_strcmp("abc", "abd"), 'c' - 'd');
    EXPECT_EQ(qv_strcmp("ab", "abc"), -'c');
    EXPECT_EQ(qv_strcmp("\xe9", "z"), 0xe9 - 'z');
    EXPECT_EQ(sign(qv_strcasecmp("HeLLo", "hello")), 0);
    EXPECT_EQ(sign(qv_strncasecmp("ABCx", "abcy", 3)), 0);
    EXPECT_LT(qv_strncasecmp("ABCx", "abcy", 4), 0);
}

TEST(StrServices, TokenizersKeepStateInTheCallersPointer)
{
    char text[] = ",,a,b,,c";
    char *saved = nullptr;
    std::string tokens;
    for (char *token = qv_strtok_r(text, ",", &saved); token != nullptr; token = qv_strtok_r(nullptr, ",", &saved))
        tokens += std::string(token) + "|";
    EXPECT_EQ(tokens, "a|b|c|");

    char fields[] = "a,,b";
    char *cursor = fields;
    tokens.clear();
    while (char *field = qv_strsep(&cursor, ","))
        tokens += std::string(field) + "|";
    EXPECT_EQ(tokens, "a||b|");   // empty fields are kept

    char *end = nullptr;
    EXPECT_DOUBLE_EQ(qv_strtod("1.25rest", &end), 1.25);
    EXPECT_STREQ(end, "rest");
    EXPECT_DOUBLE_EQ(qv_atof("-3e-2"), -0.03);
    struct tm parsed {};
    ASSERT_NE(qv_strptime("2024-02-29 13:05", "%Y-%m-%d %H:%M", &parsed), nullptr);
    EXPECT_EQ(parsed.tm_year, 124);
    EXPECT_EQ(parsed.tm_mday, 29);
    EXPECT_EQ(parsed.tm_min, 5);
}

TEST(StrServices, FingerprintWrapsAroundTheBuffer)
{
    const char text[] = "ABCDEFGHIJKLMNOPQRST";   // 20 bytes into 16
    unsigned char buffer[17];
    memset(buffer, 0x5A, sizeof buffer);
    qv_numhash_buffer(text, 16, buffer);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const int want = k < 4 ? ('A' + k + 'A' + k + 16) % 256 : 'A' + k;
        EXPECT_EQ(buffer[k], want);
    }
    EXPECT_EQ(buffer[16], 0x5A);   // nothing written past the size

    // Sums wrap modulo 256.
    const std::string heavy(32, '\xC8');   // 200 + 200 = 400 = 144 mod 256
    qv_numhash_buffer(heavy.c_str(), 16, buffer);
    EXPECT_EQ(buffer[0], 144);

    qv_numhash_buffer("", 16, buffer);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(buffer[k], 0);
    buffer[0] = 7;
    qv_numhash_buffer("abc", 0, buffer);   // no room: untouched
    EXPECT_EQ(buffer[0], 7);
}

TEST(StrServices, LengthFormStopsAtTheFirstNul)
{
    const char text[] = "abc\0def";
    unsigned char plain[16], counted[16];
    qv_numhash_buffer("abc", 16, plain);
    qv_numhash_d_buffer(text, sizeof text - 1, counted, 16);
    EXPECT_EQ(memcmp(plain, counted, 16), 0);
}

TEST(StrServices, FingerprintTextIsLowerCaseHex)
{
    unsigned char buffer[16];
    for (int k = 0; k < 16; ++k)
        buffer[k] = static_cast<unsigned char>(k * 17);
    buffer[15] = 0xAB;
    char *text = qv_numhash_buffer_to_text(buffer);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "00112233445566778899aabbccddeeab");
    qv_free(text);
}
