// The two-string identification: UTF-16 recognised by its zero bytes in either order, UTF-8
// scripts with the Cyrillic languages decided by words, single-byte encodings, the Arabic rule,
// the CJK detection with its little-endian reading, the ISO names, and texts read within their
// bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/chlangid/chlangid_two_string.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvstd/d_string.h"

namespace {

using chlangid_test::converted;
using chlangid_test::katakana_utf16le;
using chlangid_test::kBulgarian;
using chlangid_test::kEnglish;
using chlangid_test::kFrench;
using chlangid_test::kHungarianLatin2;
using chlangid_test::kRussian;

// A space given here also follows the full stop, so the words and sentences of one text share the
// same separator.
std::string text_of_words(const std::vector<std::string> &words, size_t count, const std::string &space = " ")
{
    return chlangid_test::text_of_words(words, count, space, "." + space);
}

// ASCII text as UTF-16 without a mark, ended by a pair of zero bytes.
std::string utf16_of(const std::string &ascii, bool little_endian)
{
    // Each character becomes a pair: 't' gives 74 00 little-endian and 00 74 big-endian. This
    // holds for ASCII only, as the other half is a fixed zero.
    std::string bytes;
    for (char c : ascii) {
        bytes += little_endian ? c : '\0';
        bytes += little_endian ? '\0' : c;
    }
    // The count constructor is needed because a literal of zero bytes would end at its first one
    // and add nothing.
    return bytes + std::string(2, '\0');
}

// Forty words go through the ten of kEnglish four times, 160 bytes in all with four full stops.
// The list is defined earlier, in the included header, and so is initialised before this text is
// built from it.
const std::string kEnglishText = text_of_words(kEnglish, 40);

// The first count spaces of the text made zero bytes.
std::string with_zero_spaces(std::string text, size_t count)
{
    // Works on the by-value copy and keeps the length, so the result must be passed with its
    // length. If there are fewer spaces than count, all of them are replaced.
    for (size_t i = 0; i < text.size() && count > 0; i++)
        if (text[i] == ' ') {
            text[i] = 0;
            count--;
        }
    return text;
}
// Thai in TIS-620: every high byte in the Thai set, some of them below 0xC0.
const std::string kThaiTis620 = cjk_test::convert(
    "ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำ ประเทศไทยมีจังหวัดมากมาย คนไทยชอบกินข้าว ", "UTF-8", "TIS-620");
// Latin words the identifier does not know, with a little Thai: few non-letters per letter.
const std::string kUnknownWithThai = std::string(200, 'x') + " " + kThaiTis620.substr(0, 12);
const std::string kJapaneseUtf8 =
    "日本語のテキストです。これはテストです。ひらがなとカタカナ。東京は大きい町です。私は学生です。";

// Holds copies of the strings, so an answer stays valid when the fixture's buffers are written by
// the next identification.
struct Answer {
    int identified;
    std::string encoding;
    std::string language;
};

class ChlangidTwoString : public chlangid_test::ModelFixture {
  protected:
    static void SetUpTestSuite()
    {
        // Must come first: it creates the parts folder that the save calls below write into.
        ModelFixture::SetUpTestSuite();
        // Russian is entered twice, as CP1251 bytes under 15 and as UTF-8 under 165, because words
        // are matched by their bytes. The Bulgarian words are in UTF-8 only.
        save_identifier_part("two.lid", {{2, kEnglish},
                                         {3, kFrench},
                                         {15, converted(kRussian, "CP1251")},
                                         {165, kRussian},
                                         {190, kBulgarian}});
        // The Hungarian bytes are filed under 3, the number that holds the French words in
        // two.lid, and under 40 in the next file. One text can thus be given two different
        // languages just by changing the identifier.
        save_identifier_part("two_french.lid", {{3, kHungarianLatin2}, {2, kEnglish}});
        save_identifier_part("two_bulgarian.lid", {{40, kHungarianLatin2}, {2, kEnglish}});
        // All bytes from 0x80 up belong to a token, so CP1251 and UTF-8 words both stay whole and
        // one tokenizer serves for both entries of the model.
        save_tokenizer_part("two_bytes.tkzo", "[a-zA-Z\x80-\xFF]");
        model_ = load_lines_with_cjk({"EULID:two.lid", "TOKENIZER:two_bytes.tkzo", "UTF8_TOKENIZER:two_bytes.tkzo",
                                      "CHMAP:map.chmap"});
        ASSERT_NE(model_, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_chlangid(model_, 0);
        model_ = nullptr;
        ModelFixture::TearDownTestSuite();
    }
    void SetUp() override
    {
        // New strings for each test, so a name left by one test cannot pass for the answer of the
        // next.
        encoding_ = init_d_string(20);
        language_ = init_d_string(20);
    }
    void TearDown() override
    {
        free_d_string(encoding_);
        free_d_string(language_);
    }
    // Callers run the identification as the argument, so it has finished writing both strings
    // before they are read here.
    Answer answer_of(int identified) const
    {
        return {identified, get_buff_d_string(encoding_), get_buff_d_string(language_)};
    }
    // The text ends at its first NUL: UTF-16LE "the" arrives as the single letter "t". A null
    // model stands for the shared one.
    Answer find(const std::string &text, const chlangid *model = nullptr) const
    {
        return answer_of(find_char_and_lang_chlangid(encoding_, language_, text.c_str(), model ? model : model_, 1.0f));
    }
    // Passes zero bytes inside the text along with the rest, which the UTF-16 cases depend on.
    Answer find_with_len(const std::string &bytes, const chlangid *model = nullptr) const
    {
        return answer_of(find_char_and_lang_chlangid_w_len(encoding_, language_, bytes.data(), bytes.size(),
                                                           model ? model : model_, 1.0f));
    }

    static inline chlangid *model_ = nullptr;
    d_string *encoding_ = nullptr;
    d_string *language_ = nullptr;
};

// Checks without stopping, so all three parts of a wrong answer are reported. Failures point at
// these lines, and the caller's trace tells which case it was.
void expect_answer(const Answer &got, int identified, const char *encoding, const char *language)
{
    EXPECT_EQ(got.identified, identified);
    EXPECT_EQ(got.encoding, encoding);
    EXPECT_EQ(got.language, language);
}

struct TextCase {
    const char *name;
    std::string text;
    bool with_length;
    int identified;
    const char *encoding;
    const char *language;
};

TEST_F(ChlangidTwoString, TextsGiveTheirEncodingAndLanguage)
{
    const std::string big5 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">";
    // The zero-byte cases lie far apart: six spaces made zero leave 6 zeros in 160 bytes, still
    // ASCII, while the same text in UTF-16 has 162 zeros in 322 bytes. The katakana has no zero
    // byte at all, so its byte order has to come from the CJK step.
    const TextCase cases[] = {
        {"UTF-16LE English", utf16_of(kEnglishText, true), true, 1, "UTF-16LE", "ENGLISH"},
        {"UTF-16BE English", utf16_of(kEnglishText, false), true, 1, "UTF-16BE", "ENGLISH"},
        {"UTF-16LE Russian", cjk_test::convert(text_of_words(kRussian, 40), "UTF-8", "UTF-16LE"), true, 1,
         "UTF-16LE", "RUSSIAN"},
        // Read to its first NUL only: one letter.
        {"UTF-16LE English without its length", utf16_of(kEnglishText, true), false, 0, "Unknown", "Unknown"},
        {"declared Big5 before any UTF-16 test", big5 + utf16_of(kEnglishText, true), true, 1, "BIG5", "CHINESE"},
        {"English", kEnglishText, false, 1, "ASCII", "ENGLISH"},
        {"English with a few zero bytes for spaces", with_zero_spaces(kEnglishText, 6), true, 1, "ASCII", "ENGLISH"},
        {"Russian CP1251", text_of_words(converted(kRussian, "CP1251"), 40), false, 1, "CP1251", "RUSSIAN"},
        {"Russian UTF-8", text_of_words(kRussian, 40), false, 1, "UTF-8", "RUSSIAN"},
        {"Bulgarian UTF-8 by its words", text_of_words(kBulgarian, 40), false, 1, "UTF-8", "BULGARIAN"},
        {"Japanese EUC-JP", cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP"), false, 1, "EUC-JP", "JAPANESE"},
        {"Japanese UTF-8", kJapaneseUtf8, false, 1, "UTF-8", "JAPANESE"},
        {"katakana read little-endian by the CJK step", katakana_utf16le(40), true, 1, "UTF-16LE", "JAPANESE"},
        {"Thai TIS-620, no word known", kThaiTis620 + kThaiTis620 + kThaiTis620, false, 1, "CP874", "THAI"},
        // Unlike langid_chlangid, an unidentified text is asked the Thai test too.
        {"unknown Latin words with a little Thai", kUnknownWithThai, false, 1, "CP874", "THAI"},
        {"blanks and punctuation", " ... ,,, !!! --- ___ ", false, 0, "Unknown", "Unknown"},
        {"empty", "", false, 0, "Unknown", "Unknown"},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        expect_answer(c.with_length ? find_with_len(c.text) : find(c.text), c.identified, c.encoding, c.language);
    }
}

TEST_F(ChlangidTwoString, ArabicRuleAndTheCyrillicNameOfBulgarian)
{
    // The high bytes are all 0xE1 or 0xE9, inside the range 0xC1..0xEA. Sixty words hold 60 of
    // them beside 110 ASCII letters, about 0.55 per letter, well over the 0.35 up to which a text
    // still counts as European.
    const std::string text = text_of_words(kHungarianLatin2, 60);
    struct ModelCase {
        const char *identifier;
        const char *encoding;
        const char *language;
    };
    const ModelCase cases[] = {
        {"two_french.lid", "ISO8859-6", "ARABIC"},   // the Arabic test looks at the plain text
        {"two_bulgarian.lid", "CP1251", "BULGARIAN"},
    };
    for (const ModelCase &c : cases) {
        SCOPED_TRACE(c.identifier);
        // No character map and no UTF-8 tokenizer are configured, and the two models differ in
        // their identifier alone, so that is what turns the same bytes into Arabic or Bulgarian.
        chlangid *model = load_lines_with_cjk({std::string("EULID:") + c.identifier, "TOKENIZER:two_bytes.tkzo"});
        ASSERT_NE(model, nullptr);
        expect_answer(find(text, model), 1, c.encoding, c.language);
        rm_chlangid(model, 0);
    }
}

TEST_F(ChlangidTwoString, IsoNamesReplaceTheAnswerOnlyWhenIdentified)
{
    ASSERT_EQ(iso_find_char_and_lang_chlangid(encoding_, language_, text_of_words(kRussian, 40).c_str(), model_, 1.0f),
              1);
    EXPECT_STREQ(get_buff_d_string(language_), "ru");
    // The exact ISO name of the encoding is left open; it only has to differ from the plain name
    // and from "xx".
    EXPECT_STRNE(get_buff_d_string(encoding_), "UTF-8");
    EXPECT_STRNE(get_buff_d_string(encoding_), "xx");
    // The strings still hold the Russian answer here, so "Unknown" proves that a failed call
    // overwrites them and that the word itself is not turned into an ISO name.
    EXPECT_EQ(iso_find_char_and_lang_chlangid(encoding_, language_, " ... !!! ", model_, 1.0f), 0);
    EXPECT_STREQ(get_buff_d_string(encoding_), "Unknown");
    EXPECT_STREQ(get_buff_d_string(language_), "Unknown");
}

TEST_F(ChlangidTwoString, NullArgumentsLeaveTheNamesAndAnImpossibleLengthGivesUnknown)
{
    // A marker that survives only if the calls return before writing any name; it is checked after
    // the three null cases and again after the bare model.
    strcpy_d_string(encoding_, "kept");
    EXPECT_EQ(find_char_and_lang_chlangid(encoding_, language_, nullptr, model_, 1.0f), 0);
    EXPECT_EQ(find_char_and_lang_chlangid(encoding_, language_, "the and of", nullptr, 1.0f), 0);
    EXPECT_EQ(find_char_and_lang_chlangid(nullptr, language_, "the and of", model_, 1.0f), 0);
    EXPECT_STREQ(get_buff_d_string(encoding_), "kept");
    // A model without any parts is refused like a null one: the result is 0 and the marker stays.
    chlangid *bare = init_chlangid();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(find_char_and_lang_chlangid(encoding_, language_, "the and of", bare, 1.0f), 0);
    EXPECT_STREQ(get_buff_d_string(encoding_), "kept");
    rm_chlangid(bare, 0);
    // Unlike the null cases, this one does write the names. The length cannot be true of a
    // three-byte text, and adding one to it wraps to 0, so it has to be refused before anything is
    // sized or read by it.
    EXPECT_EQ(find_char_and_lang_chlangid_w_len(encoding_, language_, "abc", UINT64_MAX, model_, 1.0f), 0);
    EXPECT_STREQ(get_buff_d_string(encoding_), "Unknown");
    EXPECT_STREQ(get_buff_d_string(language_), "Unknown");
}

// Exact-size heap copies: a read past the NUL or past the length shows under the address
// sanitizer. Odd and even sizes, UTF-16 and CJK bytes.
TEST_F(ChlangidTwoString, PairWalksStayInsideTheText)
{
    const std::string utf16 = utf16_of(kEnglishText, true);
    // Cutting two bytes drops the closing zero pair and leaves 320 bytes; cutting three leaves
    // 319, ending in half a unit. The added "x" does the same to the 80 katakana bytes, and the
    // last text is a byte order mark with nothing after it.
    for (const std::string &text : {utf16.substr(0, utf16.size() - 2), utf16.substr(0, utf16.size() - 3),
                                    katakana_utf16le(40), katakana_utf16le(40) + "x", std::string("a"),
                                    std::string("\xFF\xFE")}) {
        SCOPED_TRACE(text.size());
        // A std::string keeps a NUL behind its data, which would hide a read one byte too far;
        // this array ends exactly at the last byte.
        std::unique_ptr<char[]> bare(new char[text.size()]);
        memcpy(bare.get(), text.data(), text.size());
        find_char_and_lang_chlangid_w_len(encoding_, language_, bare.get(), text.size(), model_, 1.0f);
        // For the UTF-16 texts this is one letter, while the katakana stays whole since it has no
        // zero byte.
        const std::string first_part = text.substr(0, strlen(text.c_str()));
        std::unique_ptr<char[]> terminated(new char[first_part.size() + 1]);
        memcpy(terminated.get(), first_part.c_str(), first_part.size() + 1);
        find_char_and_lang_chlangid(encoding_, language_, terminated.get(), model_, 1.0f);
    }
}

TEST_F(ChlangidTwoString, RefusedAllocationsGiveUnknownOrTheAnswer)
{
    // One text each for the zero-byte test, the multi-byte CJK detection and the little-endian
    // reading, so that refusals reach different allocations.
    const std::string texts[] = {utf16_of(kEnglishText, true), cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP"),
                                 katakana_utf16le(40)};
    for (const std::string &text : texts) {
        const Answer whole = find_with_len(text);
        // Refuses the first allocation, then the second and so on, until a run ends before the nth
        // is reached.
        for (uint64_t nth = 1; nth < 200; nth++) {
            SCOPED_TRACE(nth);
            qv_test::FailNthAllocation failing(nth);
            const Answer got = find_with_len(text);
            if (!failing.failed()) {
                // This run had no refusal, so it must repeat the first answer; a difference would
                // mean that an earlier refusal left something behind in the shared model.
                expect_answer(got, whole.identified, whole.encoding.c_str(), whole.language.c_str());
                break;
            }
            // After a refusal the text may go unidentified or still be identified, but a text that
            // failed with full memory must not succeed now.
            EXPECT_LE(got.identified, whole.identified);
        }
    }
}

}  // namespace
