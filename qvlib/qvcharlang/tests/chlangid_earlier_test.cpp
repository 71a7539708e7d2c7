// The earlier identification generations over a small model: declared CJK charsets, the
// byte test between single-byte and CJK text, the encoding tables and Cyrillic names of each
// generation, UTF-8 mode, bilingual answers and the reasons of unidentified texts.
#include "qvcharlang/chlangid/chlangid_earlier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtkzo/lingp_language.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"

namespace {

// Three-letter words after a letter: "eaa", "eab", ...
std::vector<std::string> generated(char letter, size_t n)
{
    // Each index is written as two base-26 digits after the letter: with 'e', i = 0 gives "eaa"
    // and i = 27 gives "ebb". The list is a fixed sequence, so a shorter list is the beginning of
    // a longer one. Up to 676 words stay within a to z; past that the second character would no
    // longer be a letter.
    std::vector<std::string> words;
    for (size_t i = 0; i < n; i++)
        words.push_back(std::string(1, letter) + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26));
    return words;
}

// The languages of the model and the letter their words begin with.
struct Lang {
    int32_t number;
    char letter;
};
// Each number has a letter of its own, so no two languages share a word and a text's expected
// language follows from its first letters. Several numbers can carry one language name: 131, 132
// and 147 are all reported as UKRAINIAN, in different encodings.
const Lang kLanguages[] = {{2, 'e'},   {3, 'f'},   {13, 'h'},  {14, 'p'},  {15, 'r'},  {21, 'g'},
                           {28, 'a'},  {131, 'k'}, {132, 'l'}, {141, 'm'}, {142, 'n'}, {147, 'o'}};

// n words of the letter's language, one blank after each.
std::string words_of(char letter, size_t n)
{
    // The words start again from index 0 on each call. The model learns the first 60 words of each
    // letter, so a text with n up to 60 holds nothing but known words.
    std::string text;
    for (const std::string &w : generated(letter, n))
        text += w + " ";
    return text;
}

// Japanese as raw Shift_JIS bytes with no declaration, so an SJS answer for it has to come from
// the bytes themselves.
std::string sjis_japanese()
{
    return cjk_test::convert("これはテストです。カタカナとひらがなの文章をシフトジスで書きました。", "UTF-8", "SHIFT_JIS");
}

// The page is left open after the body tag so that a test can append its own text. Followed by
// English words, it sets the declared charset against the content.
const char kShiftJisPage[] = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                             "</head><body>";

using chlangid_test::Names;

std::string name_of(int32_t number)
{
    d_string *s = init_d_string(32);
    // The name is copied into a std::string before the buffer is freed.
    std::string name = id_to_str_lingp_language(s, static_cast<uint32_t>(number));
    free_d_string(s);
    return name;
}

// The model is built once and shared by the tests of the suite, while the context and the result
// are new for each test. A mode set on the context, such as utf8_mode, therefore doesn't reach the
// next test.
class EarlierIdentification : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        model_ = init_chlangid();
        ASSERT_NE(model_, nullptr);
        std::vector<std::pair<int32_t, std::vector<std::string>>> languages;
        for (const Lang &l : kLanguages)
            languages.emplace_back(l.number, generated(l.letter, 60));
        // 60 words per language cover the longest text the tests build from one letter, which is
        // 40 words.
        model_->eulid = chlangid_test::build_identifier(languages);
        // Words are runs of ASCII letters here. Bytes from 0x80 up belong to no word, so Shift_JIS
        // or Cyrillic UTF-8 text can't be named through the vocabularies.
        model_->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
        model_->eu_char = create_eu_char();
        model_->control_char = create_control_char();
        model_->cjk = load_from_config_cjk_dtcinfo(cjk_test::full_table_dir().c_str());
        ASSERT_NE(model_->eulid, nullptr);
        ASSERT_NE(model_->tokenizer, nullptr);
        ASSERT_NE(model_->cjk, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_chlangid(model_, 0);
        model_ = nullptr;
    }
    void SetUp() override
    {
        context = init_chlangid_context();
        result = init_chlangid_result();
        ASSERT_NE(context, nullptr);
        ASSERT_NE(result, nullptr);
    }
    void TearDown() override
    {
        rm_chlangid_context(context, 0);
        rm_chlangid_result(result, 0);
    }
    // Answer index of the result as "encoding/language".
    std::string answer(int32_t index) const
    {
        // An index without an answer gives "none", which lets a test check with the same call that
        // a second answer is absent.
        Names names;
        if (get_result_chlangid_result(names.encoding, names.language, index, result) != 1)
            return "none";
        return names.enc() + "/" + names.lang();
    }

    static inline chlangid *model_ = nullptr;
    chlangid_context *context = nullptr;
    chlangid_result *result = nullptr;
};

TEST_F(EarlierIdentification, OldGenerationTellsEuropeanTextFromCjk)
{
    struct Case {
        const char *name;
        std::string text;
        const char *encoding;
        const char *language;
    };
    // The two spellings of an unknown language are distinct outcomes: text with letters but no
    // known language gives LINGP_UNKNOWN_LANGUAGE, while text with neither letters nor CJK pairs
    // gives Unknown. In the Big5 case the content is plain ASCII, so the declaration alone
    // decides.
    const Case cases[] = {
        {"English page", "<html><head><title>Home</title></head><body><p>The cat and the dog of the house sat "
                         "on the mat.</p></body></html>",
         "ASCII", "LINGP_UNKNOWN_LANGUAGE"},
        {"declared Big5", "<meta charset=big5><p>plain words</p>", "BIG5", "CHINESE"},
        {"Shift_JIS bytes", "<p>" + sjis_japanese() + "</p>", "SJS", "JAPANESE"},
        {"no letter and no CJK pair", "!!! ??? ### +++", "ASCII", "Unknown"},
        {"empty text", "", "ASCII", "Unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Names names;
        // The old value must be gone afterwards, which shows that the call replaces the encoding
        // even when it finds no language.
        strcpy_d_string(names.encoding, "stale");
        // This generation returns 1 for the empty text too, so the return value doesn't tell
        // whether a language was found; the names do.
        EXPECT_EQ(find_char_and_lang_chlangid_old(names.encoding, names.language, c.text.c_str(), model_), 1);
        EXPECT_EQ(names.enc(), c.encoding);
        EXPECT_EQ(names.lang(), c.language);
    }
}

TEST_F(EarlierIdentification, Generation20020102NamesWhatTheIdentifierFinds)
{
    struct Case {
        const char *name;
        std::string text;
        int result;
        const char *encoding;
        const char *language;
    };
    // The Latin sample has no word of the model: its three-letter words, "sit" and "sed", begin
    // with a letter that no language in kLanguages uses. The declared page holds 30 known English
    // words and is still Japanese, since the declaration outranks them.
    const Case cases[] = {
        {"unrecognised Latin text", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                    "incididunt ut labore et dolore magna aliqua.",
         0, "ASCII", "Unknown"},
        {"English words", words_of('e', 30), 1, "ASCII", "ENGLISH"},
        {"declared Shift_JIS", std::string(kShiftJisPage) + words_of('e', 30), 1, "SJS", "JAPANESE"},
        {"Shift_JIS bytes", sjis_japanese(), 1, "SJS", "JAPANESE"},
        {"nothing at all", "", 0, "ASCII", "Unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Names names;
        strcpy_d_string(names.encoding, "stale");
        // Unlike the old generation, this one returns 0 when nothing is identified, yet it still
        // writes ASCII and Unknown over the stale name.
        EXPECT_EQ(find_char_and_lang_chlangid_20020102(names.encoding, names.language, c.text.c_str(), model_, 1.0f),
                  c.result);
        EXPECT_EQ(names.enc(), c.encoding);
        EXPECT_EQ(names.lang(), c.language);
    }
}

// Each generation's encoding table, and the Cyrillic forms' names that override it.
TEST_F(EarlierIdentification, LanguageNumbersTakeEachGenerationsEncodingAndCyrillicNames)
{
    struct Case {
        int32_t number;
        const char *language;
        const char *encoding_20020108;
        const char *encoding_20020102;
    };
    // The two tables differ for Hungarian and Arabic: 20020108 gives ASCII where 20020102 gives
    // Latin2 and CP1256. For the rows named RUSSIAN or UKRAINIAN the encoding is what tells the
    // numbers apart, for example 15 as CP1251 and 142 as KOI8R.
    const Case cases[] = {
        {131, "UKRAINIAN", "KOI8U", "KOI8U"},  {132, "UKRAINIAN", "CP1251", "CP1251"},
        {141, "RUSSIAN", "ISO8859-5", "ISO8859-5"}, {142, "RUSSIAN", "KOI8R", "KOI8R"},
        {147, "UKRAINIAN", "ISO8859-5", "ISO8859-5"}, {15, "RUSSIAN", "CP1251", "CP1251"},
        {21, "GREEK", "Greek", "Greek"},        {14, "POLISH", "Latin2", "Latin2"},
        {13, "HUNGARIAN", "ASCII", "Latin2"},   {28, "ARABIC", "ASCII", "CP1256"},
        {2, "ENGLISH", "ASCII", "ASCII"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        // A number added to the cases must also be in kLanguages. Otherwise the letter stays 0,
        // the text begins with a NUL and both calls see an empty string.
        char letter = 0;
        for (const Lang &l : kLanguages)
            if (l.number == c.number)
                letter = l.letter;
        const std::string text = words_of(letter, 30);
        clear_chlangid_result(result);
        EXPECT_EQ(langid_chlangid_20020108(result, text.c_str(), context, model_), 1);
        EXPECT_EQ(nb_results_chlangid_result(result), 1);
        EXPECT_EQ(answer(0), std::string(c.encoding_20020108) + "/" + c.language);
        Names names;
        EXPECT_EQ(find_char_and_lang_chlangid_20020102(names.encoding, names.language, text.c_str(), model_, 1.0f), 1);
        EXPECT_EQ(names.enc(), c.encoding_20020102);
        EXPECT_EQ(names.lang(), c.language);
    }
}

TEST_F(EarlierIdentification, Generation20020108InUtf8ModeSkipsTheCjkDeclaration)
{
    const std::string page = std::string(kShiftJisPage) + words_of('e', 30);
    // This call has to come before utf8_mode is set, because the mode stays on for the rest of the
    // test. It shows that the same page is Japanese by its declaration when the mode is off.
    EXPECT_EQ(langid_chlangid_20020108(result, page.c_str(), context, model_), 1);
    EXPECT_EQ(answer(0), "SJS/JAPANESE");

    context->utf8_mode = 1;   // no character map: UTF-8 decodes without one
    struct Case {
        const char *name;
        std::string text;
        int count;
        std::string answer;
    };
    // Number 165 is not in kLanguages, so the Cyrillic answer can't come from the word lists. The
    // last text uses initial letters that no language of the model has.
    const Case cases[] = {
        {"declared Shift_JIS, English words", page, 1, "UTF-8/ENGLISH"},
        {"Cyrillic UTF-8", "Это русский текст, написанный кириллицей для проверки.", 1,
         "UTF-8/" + name_of(165)},
        {"nothing recognised", "zzq xxv wwk", 0, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clear_chlangid_result(result);
        // The return value is the number of answers, so it must agree with the count stored in the
        // result.
        EXPECT_EQ(langid_chlangid_20020108(result, c.text.c_str(), context, model_), c.count);
        EXPECT_EQ(nb_results_chlangid_result(result), c.count);
        EXPECT_EQ(answer(0), c.answer);
    }
}

TEST_F(EarlierIdentification, Generation20020108ReportsCjkBytesAndReasons)
{
    const std::string japanese = sjis_japanese();
    EXPECT_EQ(langid_chlangid_20020108(result, japanese.c_str(), context, model_), 1);
    EXPECT_EQ(answer(0), "SJS/JAPANESE");

    clear_chlangid_result(result);
    const char *latin = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.";
    EXPECT_EQ(langid_chlangid_20020108(result, latin, context, model_), 0);
    EXPECT_EQ(nb_results_chlangid_result(result), 0);
    // The reason is the return value; the first argument may be null when nothing more is wanted.
    EXPECT_EQ(get_why_unknown_chlangid_result(nullptr, result), CHLANGID_NOTHING_RECOGNIZED);

    // A result that held an answer before reports none after an unidentified text.
    clear_chlangid_result(result);
    ASSERT_EQ(set_chlangid_result(result, "ASCII", "ENGLISH"), 1);
    EXPECT_EQ(langid_chlangid_20020108(result, "", context, model_), 0);
    EXPECT_EQ(nb_results_chlangid_result(result), 0);
}

TEST_F(EarlierIdentification, Generation20020108GivesBilingualAnswersWhenAsked)
{
    struct Case {
        const char *name;
        std::string text;
        int bilingual;
        int count;
        const char *first;
        const char *second;
    };
    // The mixed texts hold 20 words of each language, so neither has a majority. Each answer
    // carries its own encoding, as with ASCII for English and Latin2 for Polish. Asking for two
    // languages doesn't force a second one: English alone still gives one answer.
    const Case cases[] = {
        {"English then French", words_of('e', 20) + words_of('f', 20), 1, 2, "ASCII/ENGLISH", "ASCII/FRENCH"},
        {"English then Polish", words_of('e', 20) + words_of('p', 20), 1, 2, "ASCII/ENGLISH", "Latin2/POLISH"},
        {"English alone", words_of('e', 40), 1, 1, "ASCII/ENGLISH", "none"},
        // Not asked for two languages, an even mix is no language.
        {"English then French, not asked", words_of('e', 20) + words_of('f', 20), 0, 0, "none", "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The context is shared by the cases of the loop, so the flag is set each time; the last
        // case depends on turning it off again.
        set_do_bilingual_chlangid_context(context, c.bilingual);
        clear_chlangid_result(result);
        EXPECT_EQ(langid_chlangid_20020108(result, c.text.c_str(), context, model_), c.count);
        EXPECT_EQ(nb_results_chlangid_result(result), c.count);
        EXPECT_EQ(answer(0), c.first);
        EXPECT_EQ(answer(1), c.second);
        if (c.count == 0) {
            EXPECT_EQ(get_why_unknown_chlangid_result(nullptr, result), CHLANGID_MIXED_LANGUAGES);
        }
    }
}

// A reused result describes the last call only: no reason, candidates or segments of the
// call before survive an identified text.
TEST_F(EarlierIdentification, Generation20020108EmptiesAReusedResult)
{
    set_do_bilingual_chlangid_context(context, 0);
    // The failed call comes first so that the result really holds a reason for the later call to
    // remove.
    ASSERT_EQ(langid_chlangid_20020108(result, (words_of('e', 20) + words_of('f', 20)).c_str(), context, model_), 0);
    ASSERT_EQ(get_why_unknown_chlangid_result(nullptr, result), CHLANGID_MIXED_LANGUAGES);
    // A candidate and a segment are added by hand, so the zero counts at the end prove that they
    // were removed, whatever the failed call itself left behind.
    ASSERT_EQ(add_topfreq_lang_chlangid_result(result, "ASCII", "ENGLISH", 0.5f), 1);
    ASSERT_EQ(add_lang_boundary_chlangid_result(result, 0, 10, 0), 1);
    EXPECT_EQ(langid_chlangid_20020108(result, words_of('e', 40).c_str(), context, model_), 1);
    EXPECT_EQ(answer(0), "ASCII/ENGLISH");
    EXPECT_EQ(get_why_unknown_chlangid_result(nullptr, result), CHLANGID_VALID);
    EXPECT_EQ(get_nb_topfreq_lang_chlangid_result(result), 0);
    EXPECT_EQ(get_nb_lang_boundary_chlangid_result(result), 0);
}

TEST_F(EarlierIdentification, NullArgumentsAreRefused)
{
    qv_test::ErrorRecorder errors;
    Names names;
    EXPECT_EQ(langid_chlangid_20020108(result, nullptr, context, model_), 0);
    // An answer is stored first; without it, the zero count after the refused call would prove
    // nothing.
    ASSERT_EQ(set_chlangid_result(result, "ASCII", "ENGLISH"), 1);
    EXPECT_EQ(langid_chlangid_20020108(result, "the", context, nullptr), 0);
    EXPECT_EQ(nb_results_chlangid_result(result), 0);   // emptied all the same
    EXPECT_EQ(find_char_and_lang_chlangid_20020102(nullptr, names.language, "the", model_, 1.0f), 0);
    EXPECT_EQ(find_char_and_lang_chlangid_old(names.encoding, names.language, nullptr, model_), 0);
    // One error for each of the four refused calls: null text and null model for 20020108, null
    // encoding for 20020102 and null text for the old generation.
    EXPECT_EQ(errors.count(), 4u);
}

}  // namespace
