// SGML and XML escaping: the escaped form of each markup byte, lengths, appending after
// existing text, unescaping that never rescans its own output, and the round trip of both
// escapers through the unescaper.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/escape.h"

namespace {

struct StringGuard {
    StringGuard() : s(init_d_string(1)) {}
    ~StringGuard() { free_d_string(s); }
    d_string *s;
};

std::string text_of(const d_string *s)
{
    return std::string(s->buff, s->length);
}

TEST(Escaping, SgmlAndXmlFormsOfEveryMarkupByte)
{
    struct Case {
        std::string text;
        std::string sgml;
        std::string xml;
    };
    const Case cases[] = {
        {"", "", ""},
        {"a'b<c", "a'b&lt;c", "a&apos;b&lt;c"},
        {"\"&<>'", "&quot;&amp;&lt;&gt;'", "&quot;&amp;&lt;&gt;&apos;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD", "caf\xC3\xA9 \xE4\xB8\xAD"},
    };
    StringGuard out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Left-over text in out must go.
        strcpy_d_string(out.s, "left over");
        ASSERT_NE(add_sgml_escaping(c.text.c_str(), out.s), nullptr);
        EXPECT_EQ(text_of(out.s), c.sgml);
        EXPECT_EQ(strlen(out.s->buff), c.sgml.size());
        ASSERT_NE(add_xml_escaping(c.text.c_str(), out.s), nullptr);
        EXPECT_EQ(text_of(out.s), c.xml);
    }
}

TEST(Escaping, AppendHonoursTheLengthAndKeepsEarlierText)
{
    struct Case {
        int64_t length;
        std::string want;
    };
    const Case cases[] = {{3, "> abc"}, {0, "> "}, {-1, "> abc&amp;d"}, {5, "> abc&amp;d"}};
    StringGuard out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        strcpy_d_string(out.s, "> ");
        // Exactly sized, no terminator when a length is given: nothing past it may be read.
        const std::string text = c.length < 0 ? std::string("abc&d", 6) : std::string("abc&d").substr(0, c.length);
        std::unique_ptr<char[]> block(new char[text.size()]);
        memcpy(block.get(), text.data(), text.size());
        EXPECT_EQ(append_sgml_escaping(block.get(), c.length, 0, out.s), 1);
        EXPECT_EQ(text_of(out.s), c.want);
        EXPECT_EQ(out.s->buff[out.s->length], 0);
    }
}

TEST(Unescaping, ReplacesTheFiveEntitiesOnceAndCopiesTheRest)
{
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"", ""},
        {"&amp;lt;", "&lt;"},   // a replacement is never scanned again
        {"&lt;a href=&quot;x&quot;&gt;", "<a href=\"x\">"},
        {"it&apos;s", "it's"},   // what the XML escaper writes comes back
        {"&#39; &#x27; &nbsp;", "&#39; &#x27; &nbsp;"},
        {"& &am &amp", "& &am &amp"},
        {"&&amp;&", "&&&"},
    };
    StringGuard out;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The text at the very end of its block, so a look-ahead past it would be seen.
        std::unique_ptr<char[]> block(new char[c.text.size() + 1]);
        memcpy(block.get(), c.text.c_str(), c.text.size() + 1);
        strcpy_d_string(out.s, "left over");
        ASSERT_NE(remove_sgml_escaping(block.get(), out.s), nullptr);
        EXPECT_EQ(text_of(out.s), c.want);
        EXPECT_EQ(out.s->buff[out.s->length], 0);
    }
}

TEST(Unescaping, WorksInsideItsOwnOutput)
{
    StringGuard out;
    strcpy_d_string(out.s, "x &lt;&amp;&gt; y");
    ASSERT_NE(remove_sgml_escaping(out.s->buff, out.s), nullptr);
    EXPECT_EQ(text_of(out.s), "x <&> y");
}

// Whatever the bytes, unescaping what either escaper wrote gives them back.
TEST(Unescaping, UndoesBothEscapersOnAnyText)
{
    const char alphabet[] = "&<>\"';amplgtquos #x\xC3\xA9";
    std::mt19937 random(7);
    StringGuard escaped;
    StringGuard back;
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const size_t n = random() % 24;
        for (size_t i = 0; i < n; ++i)
            text += alphabet[random() % (sizeof alphabet - 1)];
        SCOPED_TRACE(text);
        ASSERT_NE(add_xml_escaping(text.c_str(), escaped.s), nullptr);
        EXPECT_EQ(strpbrk(escaped.s->buff, "<>\"'"), nullptr);
        ASSERT_NE(remove_sgml_escaping(escaped.s->buff, back.s), nullptr);
        EXPECT_EQ(text_of(back.s), text);
        ASSERT_NE(add_sgml_escaping(text.c_str(), escaped.s), nullptr);
        ASSERT_NE(remove_sgml_escaping(escaped.s->buff, back.s), nullptr);
        EXPECT_EQ(text_of(back.s), text);
    }
}

TEST(Escaping, GrowthFailureLeavesTheOutputAsItWas)
{
    StringGuard out;
    strcpy_d_string(out.s, "kept");
    const std::string text(500, '<');
    {
        qv_test::FailNthAllocation failing(1, qv_test::FailMode::nth_and_later);
        EXPECT_EQ(append_sgml_escaping(text.c_str(), -1, 1, out.s), 0);
        EXPECT_TRUE(failing.failed());
    }
    EXPECT_EQ(text_of(out.s), "kept");
}

}  // namespace
