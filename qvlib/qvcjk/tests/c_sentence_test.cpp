// The Chinese sentence cutters (UCS-2 and UTF-8) and the UTF-8 paragraph cutter.
#include "qvcjk/chinese/c_sentence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"

namespace {

const uint16_t *units(const std::u16string &s)
{
    return reinterpret_cast<const uint16_t *>(s.c_str());
}

// Every sentence of a UCS-2 text, as the callers walk it.
std::vector<std::u16string> sentences(const std::u16string &text)
{
    std::vector<std::u16string> out;
    d_ustring *s = init_d_ustring(4);
    uint32_t at = 0;
    for (uint32_t n; (n = next_sentense_chinese(s, units(text) + at)) != 0; at += n) {
        EXPECT_EQ(last_c_d_ustring(s), n);
        out.emplace_back(reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), n);
        if (out.size() > text.size())
            break;
    }
    free_d_ustring(s);
    return out;
}

std::vector<std::string> utf8_sentences(const std::string &text)
{
    std::vector<std::string> out;
    d_string *s = init_d_string(4);
    uint32_t at = 0;
    for (uint32_t n; (n = next_sentense_chinese_utf8(s, text.c_str() + at)) != 0; at += n) {
        EXPECT_EQ(last_c_d_string(s), n);
        out.emplace_back(get_buff_d_string(s), n);
        if (out.size() > text.size())
            break;
    }
    free_d_string(s);
    return out;
}

struct SentenceCase {
    std::u16string text;
    std::vector<std::u16string> want;
};

TEST(CSentence, CutsAfterTerminatorsAndDotsBeforeSpaces)
{
    const SentenceCase cases[] = {
        {u"", {}},
        {u"没有句号", {u"没有句号"}},                              // no terminator: one sentence
        {u"价格是3.5元。好", {u"价格是3.5元。", u"好"}},             // the dot inside 3.5 stays
        {u"It is. Done", {u"It is.", u" Done"}},                    // the space begins the next one
        {u"End.", {u"End."}},                                       // a dot at the end ends it
        {u"Why?Not! ok", {u"Why?Not!", u" ok"}},
        {u"你好！再见？是﹒﹖﹗．", {u"你好！", u"再见？", u"是﹒", u"﹖", u"﹗", u"．"}},
    };
    for (const SentenceCase &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(sentences(c.text), c.want);
    }
}

TEST(CSentence, Utf8FormCutsTheSameSentencesAsTheirOwnBytes)
{
    EXPECT_EQ(utf8_sentences("价格是3.5元。好的. 再见"),
              (std::vector<std::string>{"价格是3.5元。", "好的.", " 再见"}));
    EXPECT_EQ(utf8_sentences("no end"), (std::vector<std::string>{"no end"}));
    EXPECT_TRUE(utf8_sentences("").empty());
    // Bytes that are no UTF-8 are kept as they stand, so the caller advances by what was cut.
    const std::string raw = "a\xFF\xC3. b";
    EXPECT_EQ(utf8_sentences(raw), (std::vector<std::string>{"a\xFF\xC3.", " b"}));
    // An overlong zero is no end of the text: what follows it is still cut.
    EXPECT_EQ(utf8_sentences("ab\xC0\x80. cd"), (std::vector<std::string>{"ab\xC0\x80.", " cd"}));
    EXPECT_EQ(utf8_sentences("a.\xE0\x80\x80" "b"), (std::vector<std::string>{"a.\xE0\x80\x80" "b"}));
}

TEST(CSentence, TheUtf8CutterWidensNoCopyOfTheRestOfTheText)
{
    const std::string text = "短句。" + std::string(100000, 'x');
    d_string *out = init_d_string(64);
    {
        qv_test::FailNthAllocation counting(0);   // counts, fails none
        EXPECT_EQ(first_sentense_chinese_utf8(out, text.c_str()), 9u);
        EXPECT_TRUE(qv_test::requested_sizes().empty());
    }
    EXPECT_STREQ(get_buff_d_string(out), "短句。");
    free_d_string(out);
}

TEST(CSentence, NullArgumentsGiveZero)
{
    d_ustring *u = init_d_ustring(4);
    d_string *s = init_d_string(4);
    EXPECT_EQ(first_sentense_chinese(u, nullptr), 0u);
    EXPECT_EQ(sentence_length_chinese(nullptr), 0u);
    EXPECT_EQ(sentence_length_chinese(units(u"3.5元。后")), 5u);
    EXPECT_EQ(first_sentense_chinese(nullptr, units(u"a")), 0u);
    EXPECT_EQ(first_sentense_chinese_utf8(s, nullptr), 0u);
    EXPECT_EQ(first_paragraph_chinese_utf8(nullptr, "a"), 0u);
    free_d_ustring(u);
    free_d_string(s);
}

struct ParagraphCase {
    const char *text;
    std::vector<std::pair<uint32_t, std::string>> want;   // result and paragraph of each call
};

TEST(CParagraph, CountsTheNewlinesItSkipsInTheNextResult)
{
    const ParagraphCase cases[] = {
        {"ab\n\ncd", {{2, "ab"}, {4, "cd"}}},
        {"ab\n\n", {{2, "ab"}, {2, ""}}},   // the trailing newlines: a last empty paragraph
        {"", {}},
        {"\n", {{1, ""}}},
        {"one\ntwo", {{3, "one"}, {4, "two"}}},
    };
    for (const ParagraphCase &c : cases) {
        SCOPED_TRACE(c.text);
        d_string *s = init_d_string(2);
        std::vector<std::pair<uint32_t, std::string>> got;
        uint32_t at = 0;
        for (uint32_t n; (n = next_paragraph_chinese_utf8(s, c.text + at)) != 0 && got.size() < 10; at += n)
            got.emplace_back(n, get_buff_d_string(s));
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(first_paragraph_chinese_utf8(s, c.text + at), 0u);
        free_d_string(s);
    }
}

}  // namespace
