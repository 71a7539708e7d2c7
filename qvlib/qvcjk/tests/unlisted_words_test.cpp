// Unlisted-word extraction: candidates cut across tokens and repeated, overlaps counted
// once, the length bound, ideographs only, byte offsets in UCS-2, UTF-8 and a converted
// encoding, the written lines, and the count over a list of documents.
#include "qvcjk/chinese/unlisted_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/tests/chinese_build_support.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"

namespace {

using chinese_build_support::read_file;
using chinese_build_support::write_file;

// The tests cut short texts with a small Chinese dictionary tokenizer and compare the repeated
// unlisted sequences, first as byte spans and then as the lines written for a file or a list of
// files. Each fixture test gets a new tokenizer over three words and releases it afterwards, while
// the kinds are registered once for the suite, before the first dictionary is made. The helper
// spans() runs the extraction on that tokenizer unless it is given another, and encoded() makes
// the input for other encodings. The last test works without the fixture and checks the word test
// and the dictionary lookup directly.
class UnlistedWords : public qv_test::ChmapFixture {
  protected:
    static void SetUpTestSuite()
    {
        // This static method hides the base one and GoogleTest calls only the derived version, so
        // the base set-up has to be called by hand.
        qv_test::ChmapFixture::SetUpTestSuite();
        ASSERT_EQ(register_qvcjk_kinds(), 1);
    }
    void SetUp() override
    {
        // 中国人 is listed, 中国 alone is not.
        c_mdic *dic = qv_cmdic::make_c_mdic({{"中国人", "n"}, {"人民", "n"}, {"大学", "n"}});
        ASSERT_NE(dic, nullptr);
        tk_ = cmdic_to_u_tokenizer_o(dic);
        ASSERT_NE(tk_, nullptr);   // it releases the dictionary with itself
    }
    void TearDown() override { rm_u_tokenizer_o(tk_, tk_->owner); }
    std::string path(const std::string &name) const { return scratch_.path() + "/" + name; }

    // The candidates of the text as "start-end" byte spans.
    std::vector<std::string> spans(const std::string &text, uint32_t max_length,
                                   int32_t encoding = QV_ENCODING_UTF8, u_tokenizer_o *tk = nullptr)
    {
        // The two lists run in parallel: entry k of both makes one candidate. The end is
        // exclusive, so two characters of three bytes each at the start of a text give "0-6".
        dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4);
        const uint32_t n = get_unlisted_words_chinese_dictionary(starts, ends, text.data(),
                                                                 static_cast<uint32_t>(text.size()), encoding,
                                                                 max_length, tk != nullptr ? tk : tk_, full_);
        std::vector<std::string> out;
        for (uint32_t k = 0; k < n; k++)
            out.push_back(std::to_string(get_at_dl_tab(starts, k)) + "-" + std::to_string(get_at_dl_tab(ends, k)));
        free_dl_tab(starts);
        free_dl_tab(ends);
        return out;
    }
    std::string encoded(const std::string &utf8, int32_t encoding)
    {
        // The target encoding comes before the source encoding in the call. The bytes are copied
        // out before the d_string is freed.
        d_string *out = init_d_string(64);
        EXPECT_EQ(map_chmap(out, utf8.c_str(), encoding, QV_ENCODING_UTF8, full_), 1);
        std::string bytes = qv_test::bytes_of(out);
        free_d_string(out);
        return bytes;
    }

    u_tokenizer_o *tk_ = nullptr;
    qv_test::ScratchDir scratch_;
};

using spans_t = std::vector<std::string>;

TEST_F(UnlistedWords, CandidatesAreRepeatedUnlistedSequencesCutAcrossTokens)
{
    struct text_case {
        const char *text;
        uint32_t max_length;
        spans_t expected;
    };
    // The maximum is exclusive: 甲乙丙 has three characters and appears under 4 but not under 3. The
    // span is that of the first occurrence: 人中 lies at bytes 6-12 and again at 15-21, and only
    // 6-12 is listed. Shorter candidates come first, hence "0-9" after "3-9". In 甲甲甲甲 the pairs at
    // characters 0 and 2 do not overlap, which makes the two occurrences that 甲甲甲 lacks.
    const text_case cases[] = {
        {"甲乙大学甲乙", 3, {"0-6"}},         // 乙大, 学甲 occur once
        {"中国人中国人中", 3, {"6-12"}},      // 中国, 国人 sit inside one token; 人中 does not
        {"甲甲甲", 3, {}},                    // the second 甲甲 overlaps the first
        {"甲甲甲甲", 3, {"0-6"}},
        {"甲乙丙甲乙丙", 3, {"0-6", "3-9"}},  // length 2 only under a maximum of 3
        {"甲乙丙甲乙丙", 4, {"0-6", "3-9", "0-9"}},
        {"甲乙丙甲乙丙", 2, {}},
        {"甲1甲1", 3, {}},                    // never a digit
        {"甲a甲a", 3, {}},                    // nor a Latin letter
        {"甲ａ甲ａ", 3, {}},                  // nor a full-width one
        {"", 3, {}},
    };
    for (const text_case &c : cases)
        EXPECT_EQ(spans(c.text, c.max_length), c.expected) << c.text << " " << c.max_length;
}

TEST_F(UnlistedWords, OffsetsAreBytesOfTheGivenEncoding)
{
    std::string ucs2;
    // Each unit is written high byte first. Two characters take four bytes here, so the candidate
    // that is "0-6" in UTF-8 becomes "0-4".
    for (char16_t u : chinese_utf8_support::ucs2_of("甲乙大学甲乙")) {
        ucs2.push_back(static_cast<char>(u >> 8));
        ucs2.push_back(static_cast<char>(u & 0xFF));
    }
    EXPECT_EQ(spans(ucs2, 3, QV_ENCODING_UCS2), (spans_t{"0-4"}));
    const std::string gb = encoded("x甲乙大学甲乙", 59);
    // One byte for x and two for each of the six characters. In these bytes 甲乙 would end at 5; the
    // expected 7 is 1 + 2 * 3, counted in UTF-8.
    ASSERT_EQ(gb.size(), 13u);
    EXPECT_EQ(spans(gb, 3, 59), (spans_t{"1-7"}));   // offsets of the UTF-8 form
    // 大學 in this form is not in the dictionary, but it occurs once, as do 乙大 and 學甲, so 甲乙 is
    // still the sole candidate.
    const std::string big5 = encoded("甲乙大學甲乙", 58);
    ASSERT_EQ(big5.size(), 12u);
    EXPECT_EQ(spans(big5, 3, 58), (spans_t{"0-6"}));
}

TEST_F(UnlistedWords, OnlyTheChineseDictionaryKindsAreSearched)
{
    // This tokenizer is created without being handed a dictionary. The text that yields "0-6" with
    // the fixture's tokenizer yields nothing here, and the call still returns normally.
    u_tokenizer_o *empty = init_u_tokenizer_o_cmdic_tokenizer();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(spans("甲乙大学甲乙", 3, QV_ENCODING_UTF8, empty), spans_t{});
    rm_u_tokenizer_o(empty, empty->owner);
    u_tokenizer_o *utf8 = chinese_utf8_support::segmenter_of({{"大学", "n"}, {"中国人", "n"}});
    ASSERT_NE(utf8, nullptr);
    // This segmenter keeps a run of unlisted characters in one token.
    EXPECT_EQ(spans("甲乙大学甲乙", 3, QV_ENCODING_UTF8, utf8), spans_t{});
    // The tokens are 甲, 大学, 甲, 大学. 甲大 crosses a token border at bytes 0-6 and again at 9-15, so it
    // counts; 大学 lies inside one token and 学甲 occurs once.
    EXPECT_EQ(spans("甲大学甲大学", 3, QV_ENCODING_UTF8, utf8), (spans_t{"0-6"}));
    rm_u_tokenizer_o(utf8, utf8->owner);
}

TEST_F(UnlistedWords, WritesTheCandidatesOfAFileAndOfAListOfFiles)
{
    const std::string gb = encoded("甲乙大学甲乙", 59);
    ASSERT_TRUE(write_file(path("a.txt"), gb));
    ASSERT_EQ(extract_unlisted_words_chinese_dictionary(path("out.txt").c_str(), path("a.txt").c_str(), 59, full_,
                                                        tk_, 3),
              1);
    // The word is written in UTF-8 although the input is in encoding 59, and the offsets count
    // UTF-8 bytes too.
    EXPECT_EQ(read_file(path("out.txt")), "甲乙 [0-6]\n");

    ASSERT_TRUE(write_file(path("b.txt"), encoded("丙丁甲乙丙丁甲乙丙丁", 59)));
    ASSERT_TRUE(write_file(path("c.txt"), encoded("丙丁大学丙丁", 59)));
    // The list mixes line ends, names a file that does not exist and has no newline after its last
    // entry. The call must still return 1 and count the three documents that are there.
    ASSERT_TRUE(write_file(path("list.txt"), path("a.txt") + "\n" + path("missing.txt") + "\r\n" + path("b.txt") +
                                                 "\n" + path("c.txt")));
    // The last argument is the least number of documents a word must occur in. With 2, repeats
    // inside one document are not enough.
    ASSERT_EQ(extract_unlisted_words_from_file_list_chinese_dictionary(path("words.txt").c_str(),
                                                                       path("list.txt").c_str(), 59, full_, tk_, 3, 2),
              1);
    // 甲乙 in a and b, 丙丁 in b and c (three times in b, once counted); 丁甲, 乙丙 in b alone.
    EXPECT_EQ(read_file(path("words.txt")), "甲乙\n丙丁\n");
    // A list that cannot be found is no failure: the call returns 1 and the words of the previous
    // run are replaced by an empty file.
    ASSERT_EQ(extract_unlisted_words_from_file_list_chinese_dictionary(path("words.txt").c_str(),
                                                                       path("none.txt").c_str(), 59, full_, tk_, 3, 1),
              1);
    EXPECT_EQ(read_file(path("words.txt")), "");
}

TEST(UnlistedWordChecks, IdeographsAndDictionaryLookup)
{
    struct word_case {
        const char *word;
        int possible;
    };
    // The empty word passes, as it holds no character to refuse. U+3400 is the first ideograph of
    // Extension A, while U+4DB6 and U+FA2E are refused. One Latin letter, digit or punctuation
    // mark is enough to refuse a word.
    for (const word_case &c : {word_case{"", 1}, word_case{"中国", 1}, word_case{"\xE3\x90\x80", 1},  // U+3400
                               word_case{"\xE4\xB6\xB6", 0},                                        // U+4DB6
                               word_case{"\xEF\xA8\xAE", 0},                                        // U+FA2E
                               word_case{"中a", 0}, word_case{"中1", 0}, word_case{"中。", 0}}) {
        // Only a pointer is passed on, so the function depends on the zero unit that c_str() puts
        // after the last character.
        const std::u16string u = chinese_utf8_support::ucs2_of(c.word);
        EXPECT_EQ(is_a_possible_word_chinese_dictionary(reinterpret_cast<const uint16_t *>(u.c_str())), c.possible)
            << c.word;
    }
    // This test does not use the fixture, so it registers the kinds itself and also works when run
    // alone.
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    c_mdic *dic = qv_cmdic::make_c_mdic({{"中国人", "n"}});
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(lookup_chinese_dictionary(dic->words, qv_cmdic::units_of("中国人").data()), 1);
    // The lookup matches whole words: neither a prefix of a listed word nor a longer word that
    // starts with one is found.
    EXPECT_EQ(lookup_chinese_dictionary(dic->words, qv_cmdic::units_of("中国").data()), 0);
    EXPECT_EQ(lookup_chinese_dictionary(dic->words, qv_cmdic::units_of("中国人民").data()), 0);
    rm_c_mdic(dic, dic->owner);
}

}  // namespace
