// The Thai sentence tokenizer (line breaks, punctuation strings, the longest mark) and the
// word validator (flags, the block's judged ranges, files).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_sent_utkzo.h"
#include "qvcjk/thai/thai_validator.h"
#include "qvfs/core/fso.h"
#include "qvtest/qv_test_support.h"

namespace {

// Compares the Thai sentence tokenizer and the word validator with fixed sentence bounds, flags
// and file bytes. The tokenizer tests share a fixture that registers the automaton kinds before a
// punctuation automaton is built. Its make helper builds a tokenizer, and sentences walks a text
// with the first/next calls and flattens the result into one string, so a whole scan is checked by
// one comparison. The validator tests use no fixture and read the flags directly, through the
// start and end queries and through the written file.
class ThaiSentTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }

    static thai_sent_utkzo *make(const std::vector<std::u16string> &marks)
    {
        thai_sent_utkzo *s = init_thai_sent_utkzo();
        // With no marks the punctuation field stays as init left it, which gives the tokenizer
        // that splits at line breaks alone.
        if (s != nullptr && !marks.empty())
            s->punctuation = thai_support::punctuation_fso(marks);
        return s;
    }

    // Each sentence as "first-last".
    static std::string sentences(const thai_sent_utkzo *s, const std::u16string &text)
    {
        std::string out;
        thai_sent_utoken token{};
        const auto *t = reinterpret_cast<const uint16_t *>(text.c_str());
        // The token carries the position from one call to the next, so the first call must precede
        // the others and all need the same token and text.
        for (thai_sent_utoken *k = first_sent_thai_sent_utkzo(s, &token, t); k != nullptr;
             k = next_sent_thai_sent_utkzo(s, &token, t))
            out += (out.empty() ? "" : " ") + std::to_string(k->first) + "-" + std::to_string(k->last);
        return out;
    }
};

TEST_F(ThaiSentTest, SentencesEndAtLineBreaksAndMarks)
{
    thai_sent_utkzo *s = make({u".", u"..."});
    ASSERT_NE(s, nullptr);
    struct row {
        std::u16string text;
        std::string expected;
    };
    // Bounds are inclusive indices of 16-bit units. A mark belongs to the sentence it ends, a line
    // break to none: in ab.\ncd the dot closes 0-2, the break at 3 is skipped and cd is 4-5. In
    // a..b the b defeats the longer mark, so the first dot closes 0-1 and the second stands alone
    // as 2-2; before a line break the two dots stay together, as 0-3.
    const std::vector<row> rows = {
        {u"abc def", "0-6"},                    // no mark, no break: one sentence
        {u"ab\r\ncd\n\nef\n", "0-1 4-5 8-9"},   // every line its own; empty lines none
        {u"\n\r\n", ""},
        {u"", ""},
        {u"a.b", "0-1 2-2"},
        {u"a...b", "0-3 4-4"},                  // the longer mark ends the sentence
        {u"a..b", "0-1 2-2 3-3"},               // a longer mark begun but not ended: nothing lost
        {u"ab.\ncd", "0-2 4-5"},
        {u"ab..\ncd", "0-3 5-6"},
    };
    for (const row &r : rows)
        EXPECT_EQ(sentences(s, r.text), r.expected) << j_mdic_test::utf8_of(r.text);
    // Without an automaton only line breaks end sentences.
    thai_sent_utkzo *plain = make({});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(sentences(plain, u"a.b\nc"), "0-2 4-4");
    rm_thai_sent_utkzo(plain, 0);
    rm_thai_sent_utkzo(s, 0);
}

TEST_F(ThaiSentTest, FirstSentenceClearsTheToken)
{
    thai_sent_utkzo *s = make({u"."});
    ASSERT_NE(s, nullptr);
    // Leftovers of an earlier scan, with nothing more to come; unless the first call overwrites
    // them, the sentence 0-2 is not found.
    thai_sent_utoken token{5, 7, THAI_SENT_NONE};
    const std::u16string text = u"ab.cd";
    const auto *t = reinterpret_cast<const uint16_t *>(text.c_str());
    ASSERT_NE(first_sent_thai_sent_utkzo(s, &token, t), nullptr);
    EXPECT_EQ(token.first, 0U);
    EXPECT_EQ(token.last, 2U);
    ASSERT_NE(next_sent_thai_sent_utkzo(s, &token, t), nullptr);
    // The second sentence, cd, reaches the end of the text, so next is already THAI_SENT_NONE and
    // the following call gives null.
    EXPECT_EQ(token.next, THAI_SENT_NONE);
    EXPECT_EQ(next_sent_thai_sent_utkzo(s, &token, t), nullptr);
    rm_thai_sent_utkzo(s, 0);
}

TEST_F(ThaiSentTest, FileRoundTripAndFailingWrites)
{
    thai_sent_utkzo *s = make({u".", u"..."});
    ASSERT_NE(s, nullptr);
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write_thai_sent_utkzo(s, f), 1);
    rewind(f);
    thai_sent_utkzo *back = read_thai_sent_utkzo(f);
    ASSERT_NE(back, nullptr);
    // Both marks must survive the file: 0-3 needs the three dots, 6-7 the single one.
    EXPECT_EQ(sentences(back, u"a...b\nc.d"), "0-3 4-4 6-7 8-8");
    p_fclose(f);
    qv_test::run_write_failure_loop([&](FILE *out) { return write_thai_sent_utkzo(s, out) == 1; });
    rm_thai_sent_utkzo(back, 0);
    rm_thai_sent_utkzo(s, 0);
}

TEST(ThaiValidatorTest, AValidatorFromNoWordsRefusesEveryJudgedCharacter)
{
    thai_validator *v = init_thai_validator();
    ASSERT_NE(v, nullptr);
    // Covers all 256 values with high byte 0E. With no flags set the judged characters fail, while
    // the gap 0x0E3B to 0x0E3E and everything from 0x0E5C up still pass.
    for (uint32_t c = 0x0E00; c <= 0x0EFF; c++) {
        const bool judged = (c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E3F && c <= 0x0E5B);
        EXPECT_EQ(is_valid_word_start_block_thai_validator(v, static_cast<uint16_t>(c)), judged ? 0 : 1) << c;
        EXPECT_EQ(is_valid_word_end_block_thai_validator(v, static_cast<uint16_t>(c)), judged ? 0 : 1) << c;
    }
    for (uint16_t c : {uint16_t{'a'}, uint16_t{' '}, uint16_t{0x0E3B}, uint16_t{0x0E3E}, uint16_t{0x4E00}}) {
        EXPECT_EQ(is_valid_word_start_block_thai_validator(v, c), 1);
        EXPECT_EQ(is_valid_word_end_block_thai_validator(v, c), 1);
    }
    rm_thai_validator(v);
}

TEST(ThaiValidatorTest, WordsMarkStartsInsidesAndEnds)
{
    thai_validator *v = thai_support::validator_of({u"กขค", u"ง", u"aจ"});
    ASSERT_NE(v, nullptr);
    // Flags are indexed by c - 0x0E00. The one-letter word ง is its own first and last character,
    // so it gets both bits.
    EXPECT_EQ(v->flags[0x01], THAI_VALID_START);
    EXPECT_EQ(v->flags[0x02], THAI_VALID_INSIDE);
    EXPECT_EQ(v->flags[0x04], THAI_VALID_END);
    EXPECT_EQ(v->flags[0x07], THAI_VALID_START | THAI_VALID_END);
    EXPECT_EQ(v->flags[0x08], THAI_VALID_END);   // 'a' is not marked, the word still ends here
    EXPECT_EQ(is_valid_word_start_block_thai_validator(v, u'ก'), 1);
    EXPECT_EQ(is_valid_word_end_block_thai_validator(v, u'ก'), 0);
    EXPECT_EQ(is_valid_word_end_block_thai_validator(v, u'ค'), 1);

    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(write_thai_validator(v, f), 1);
    // 256 flags of 4 bytes each, with no header before them.
    EXPECT_EQ(ftell(f), 1024);
    // Word c - 0x0E00 at byte 4 (c - 0x0E00), little-endian: ก (1) and ง (1 | 4).
    unsigned char golden[32] = {};
    rewind(f);
    ASSERT_EQ(fread(golden, 1, sizeof golden, f), sizeof golden);
    const unsigned char expected[32] = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                        4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(memcmp(golden, expected, sizeof golden), 0);
    // Only 32 bytes were read above; the reader needs the file from its start.
    rewind(f);
    thai_validator *back = read_thai_validator(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back->flags, v->flags, sizeof v->flags), 0);
    rm_thai_validator(back);
    p_fclose(f);
    // A short file is refused.
    f = tmpfile();
    ASSERT_NE(f, nullptr);
    // 1000 bytes hold 250 whole flags, 24 bytes fewer than the reader needs.
    ASSERT_EQ(fwrite(v->flags, 1, 1000, f), 1000U);
    rewind(f);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_thai_validator(f), nullptr);
        EXPECT_TRUE(errors.any_starts_with("Truncated Thai validator."));
    }
    p_fclose(f);
    qv_test::run_write_failure_loop([&](FILE *out) { return write_thai_validator(v, out) == 1; });
    rm_thai_validator(v);
}

}  // namespace
