// The crawler's set of contents seen: markup stripping and the duplicate key.
#include "qvcrawler/content_hashes.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"

namespace {

struct StripCase {
    const char *content;
    const char *text;
};

static const StripCase kStrip[] = {
    {"", ""},
    {"plain text", "plain text"},
    {"<p>one</p> <b>two</b>", "one two"},
    {"a<!-- <p>hidden</p> -->b", "ab"},
    {"a<SCRIPT type=x>if (a<b) x();</ScRiPt>b", "ab"},
    {"a<style>p { color: red }</STYLE>b", "ab"},
    {"a&nbsp;b&NBSPc&nbsp", "abc"},
    {"a&amp;b", "a&amp;b"},
    {"kept<!-- never closed", "kept"},
    {"kept<script>never closed", "kept"},
    {"kept<style>never closed", "kept"},
    {"kept<tag never closed", "kept"},
    {"x>y", "x>y"},
};

TEST(ContentHashes, StripsMarkupAsListed)
{
    d_string *out = init_d_string(16);
    for (const StripCase &c : kStrip) {
        SCOPED_TRACE(c.content);
        ASSERT_EQ(strip_markup_content_hashes(out, c.content, strlen(c.content)), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.text);
    }
    // The length bounds the reading, and a NUL inside ends it.
    ASSERT_EQ(strip_markup_content_hashes(out, "abc<p>def", 5), 1);
    EXPECT_STREQ(get_buff_d_string(out), "abc");
    const char with_nul[] = "ab\0cd";
    ASSERT_EQ(strip_markup_content_hashes(out, with_nul, sizeof with_nul - 1), 1);
    EXPECT_STREQ(get_buff_d_string(out), "ab");
    free_d_string(out);
}

TEST(ContentHashes, TheSameTextUnderOtherMarkupIsSeen)
{
    content_hashes *set = init_content_hashes();
    ASSERT_NE(set, nullptr);
    const std::string first = "<html><body><p>Hello world</p></body></html>";
    const std::string second = "<div class=x>Hello <!-- c -->world</div>";
    EXPECT_EQ(is_seen_content_hashes(set, first.c_str(), first.size()), 0);
    EXPECT_EQ(is_seen_content_hashes(set, second.c_str(), second.size()), 1);
    EXPECT_EQ(is_seen_content_hashes(set, first.c_str(), first.size()), 1);
    const std::string other = "<p>Hello world!</p>";
    EXPECT_EQ(is_seen_content_hashes(set, other.c_str(), other.size()), 0);
    free_content_hashes(set);
}

// Texts an additive byte signature cannot tell apart: bytes swapped 16 positions apart,
// and texts whose signature starts with a zero byte, which a text key would cut to "".
TEST(ContentHashes, TextsWithTheSameByteSumsAreDifferentContents)
{
    content_hashes *set = init_content_hashes();
    ASSERT_NE(set, nullptr);
    const std::string swapped_a = "a" + std::string(15, '.') + "b";
    const std::string swapped_b = "b" + std::string(15, '.') + "a";
    EXPECT_EQ(is_seen_content_hashes(set, swapped_a.c_str(), swapped_a.size()), 0);
    EXPECT_EQ(is_seen_content_hashes(set, swapped_b.c_str(), swapped_b.size()), 0);
    const std::string zero_x = "a" + std::string(15, 'x') + "\x9f";
    const std::string zero_y = "a" + std::string(15, 'y') + "\x9f";
    EXPECT_EQ(is_seen_content_hashes(set, zero_x.c_str(), zero_x.size()), 0);
    EXPECT_EQ(is_seen_content_hashes(set, zero_y.c_str(), zero_y.size()), 0);
    EXPECT_EQ(is_seen_content_hashes(set, zero_y.c_str(), zero_y.size()), 1);
    // An empty text is one content too.
    EXPECT_EQ(is_seen_content_hashes(set, "<p></p>", 7), 0);
    EXPECT_EQ(is_seen_content_hashes(set, "", 0), 1);
    free_content_hashes(set);
}

TEST(ContentHashes, KeysDependOnEveryByteAndTheLength)
{
    unsigned char a[CONTENT_HASHES_KEY], b[CONTENT_HASHES_KEY];
    key_content_hashes("abcdefghijklmnopq", 17, a);
    key_content_hashes("abcdefghijklmnopr", 17, b);
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
    key_content_hashes("abcdefgh", 8, a);
    key_content_hashes("abcdefgh\x01", 9, b);
    EXPECT_NE(memcmp(a, b, sizeof a), 0);
    key_content_hashes("abcdefgh", 8, b);
    EXPECT_EQ(memcmp(a, b, sizeof a), 0);
}

}  // namespace
