// Identification of encoding and language with a model, a context and a result: declared
// charsets, UTF-8 scripts, the word identifier's languages, the single-byte decision with its
// Arabic rule, the CJK detection and its UTF-16 readings, admitted languages, bilingual
// answers, the candidates of an unidentified text, the quoted charset shortcut and the
// ranking of candidate languages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvcharlang/charset_ids.h"
#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "zade/japanese_encoding/cjkcharset.h"

namespace {

struct Answer {
    int count;
    std::string encoding;   // of answer 0
    std::string language;
};

using chlangid_test::converted;
using chlangid_test::katakana_utf16le;
using chlangid_test::kBulgarian;
using chlangid_test::kEnglish;
using chlangid_test::kFrench;
using chlangid_test::kGreek;
using chlangid_test::kHungarianLatin2;
using chlangid_test::kRussian;

// The words repeated into a text of count words, a line end after every ninth.
std::string text_of_words(const std::vector<std::string> &words, size_t count)
{
    return chlangid_test::text_of_words(words, count, " ", ".\n");
}

struct ContextDeleter {
    void operator()(chlangid_context *c) const { rm_chlangid_context(c, 0); }
};
struct ResultDeleter {
    void operator()(chlangid_result *r) const { rm_chlangid_result(r, 0); }
};
using ContextPtr = std::unique_ptr<chlangid_context, ContextDeleter>;
using ResultPtr = std::unique_ptr<chlangid_result, ResultDeleter>;

class ChlangidIdentify : public chlangid_test::ModelFixture {
  protected:
    static void SetUpTestSuite()
    {
        ModelFixture::SetUpTestSuite();
        save_identifier_part("identify.lid", {{2, kEnglish},
                                              {3, kFrench},
                                              {15, converted(kRussian, "CP1251")},
                                              {142, converted(kRussian, "KOI8-R")},
                                              {21, converted(kGreek, "ISO-8859-7")},
                                              {165, kRussian},
                                              {190, kBulgarian}});
        // The same Hungarian words once as HUNGARIAN and once as FRENCH, for the Arabic rule.
        save_identifier_part("hungarian.lid", {{13, kHungarianLatin2}, {2, kEnglish}});
        save_identifier_part("not_hungarian.lid", {{3, kHungarianLatin2}, {2, kEnglish}});
        save_identifier_part("bulgarian.lid", {{40, kHungarianLatin2}, {2, kEnglish}});
        save_identifier_part("russian.lid", {{15, kHungarianLatin2}, {2, kEnglish}});
        save_tokenizer_part("bytes.tkzo", "[a-zA-Z\x80-\xFF]");
        full_ = load_lines_with_cjk({"EULID:identify.lid", "TOKENIZER:bytes.tkzo", "UTF8_TOKENIZER:bytes.tkzo",
                                     "CHMAP:map.chmap"});
        ASSERT_NE(full_, nullptr);
        ASSERT_NE(full_->cjk, nullptr);
        ASSERT_NE(full_->map, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_chlangid(full_, 0);
        full_ = nullptr;
        ModelFixture::TearDownTestSuite();
    }
    void SetUp() override
    {
        context_.reset(init_chlangid_context());
        result_.reset(init_chlangid_result());
        ASSERT_NE(context_, nullptr);
        ASSERT_NE(result_, nullptr);
    }

    Answer answer_of(int count) const
    {
        d_string *encoding = init_d_string(20);
        d_string *language = init_d_string(20);
        Answer a{count, "", ""};
        if (get_result_chlangid_result(encoding, language, 0, result_.get())) {
            a.encoding = get_buff_d_string(encoding);
            a.language = get_buff_d_string(language);
        }
        free_d_string(encoding);
        free_d_string(language);
        return a;
    }
    Answer identify(const std::string &text, const chlangid *model = nullptr) const
    {
        return answer_of(langid_chlangid(result_.get(), text.c_str(), context_.get(), model ? model : full_));
    }
    Answer identify_with_len(const std::string &bytes, const chlangid *model = nullptr) const
    {
        return answer_of(langid_chlangid_with_len(result_.get(), bytes.data(), bytes.size(), context_.get(),
                                                  model ? model : full_));
    }

    static inline chlangid *full_ = nullptr;
    ContextPtr context_;
    ResultPtr result_;
};

void expect_answer(const Answer &got, int count, const char *encoding, const char *language)
{
    EXPECT_EQ(got.count, count);
    EXPECT_EQ(got.encoding, encoding);
    EXPECT_EQ(got.language, language);
}

// Texts and the one answer each gives (count 0: none).
struct TextCase {
    const char *name;
    std::string text;
    int count;
    const char *encoding;
    const char *language;
};

const std::string kEnglishText = text_of_words(kEnglish, 40);
const std::string kFrenchText = text_of_words(kFrench, 40);
// Thai in TIS-620: every high byte in the Thai set, some of them below 0xC0.
const std::string kThaiTis620 = cjk_test::convert(
    "ภาษาไทยเป็นภาษาที่มีระดับเสียงของคำ ประเทศไทยมีจังหวัดมากมาย คนไทยชอบกินข้าว ", "UTF-8", "TIS-620");
// Latin words the identifier does not know, with a little Thai: few non-letters per letter.
const std::string kUnknownWithThai = std::string(200, 'x') + " " + kThaiTis620.substr(0, 12);
const std::string kJapaneseUtf8 =
    "日本語のテキストです。これはテストです。ひらがなとカタカナ。東京は大きい町です。私は学生です。";

TEST_F(ChlangidIdentify, DeclarationsScriptsAndWordsNameTheAnswer)
{
    const std::string big5 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">";
    const std::string utf8 = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    const TextCase cases[] = {
        {"declared Big5, English bytes", big5 + kEnglishText, 1, "BIG5", "CHINESE"},
        {"declared Big5, Russian bytes", big5 + text_of_words(converted(kRussian, "CP1251"), 40), 1, "BIG5", "CHINESE"},
        {"declared UTF-8 keeps its name", utf8 + kEnglishText, 1, "UTF-8", "ENGLISH"},
        {"declared UTF-8, nothing found", utf8 + "12345 67890 !!! ???", 0, "", ""},
        {"English", kEnglishText, 1, "ASCII", "ENGLISH"},
        {"Russian CP1251", text_of_words(converted(kRussian, "CP1251"), 40), 1, "CP1251", "RUSSIAN"},
        {"Russian KOI8-R", text_of_words(converted(kRussian, "KOI8-R"), 40), 1, "KOI8R", "RUSSIAN"},
        {"Greek", text_of_words(converted(kGreek, "ISO-8859-7"), 40), 1, "Greek", "GREEK"},
        {"Russian UTF-8 by its script", text_of_words(kRussian, 40), 1, "UTF-8", "RUSSIAN"},
        {"Japanese EUC-JP", cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP"), 1, "EUC-JP", "JAPANESE"},
        {"Japanese Shift-JIS", cjk_test::convert(kJapaneseUtf8, "UTF-8", "SHIFT_JIS"), 1, "SJS", "JAPANESE"},
        {"katakana UTF-16LE without a mark", katakana_utf16le(40), 1, "Unicode", "JAPANESE"},
        {"Thai TIS-620, no word known", kThaiTis620 + kThaiTis620 + kThaiTis620, 1, "CP874", "THAI"},
        // The Thai test is asked only of bytes that may be CJK.
        {"unknown Latin words with a little Thai", kUnknownWithThai, 0, "", ""},
        {"blanks and punctuation", " ... ,,, !!! --- ", 0, "", ""},
        {"empty", "", 0, "", ""},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        expect_answer(identify(c.text), c.count, c.encoding, c.language);
    }
}

// The Arabic rule: many non-letters, nearly all of them bytes 0xC1..0xEA, are Arabic whatever
// the identifier chose, unless it chose a Cyrillic, Greek or Hebrew form, Bulgarian, Mongolian
// or Hungarian; and only with a model that has a tokenizer and CJK information.
TEST_F(ChlangidIdentify, ArabicRuleAndItsExceptions)
{
    const std::string text = text_of_words(kHungarianLatin2, 60);
    struct ModelCase {
        const char *identifier;
        bool with_cjk;
        const char *language;
    };
    const ModelCase cases[] = {
        {"not_hungarian.lid", true, "ARABIC"},   // the identifier chose FRENCH
        {"hungarian.lid", true, "HUNGARIAN"},
        {"russian.lid", true, "RUSSIAN"},
        {"bulgarian.lid", true, "BULGARIAN"},
        {"not_hungarian.lid", false, "FRENCH"},
    };
    for (const ModelCase &c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + (c.with_cjk ? " with CJK" : " without CJK"));
        const std::vector<std::string> lines = {std::string("EULID:") + c.identifier, "TOKENIZER:bytes.tkzo"};
        chlangid *model = c.with_cjk ? load_lines_with_cjk(lines) : load_lines(lines);
        ASSERT_NE(model, nullptr);
        const Answer got = identify(text, model);
        EXPECT_EQ(got.count, 1);
        EXPECT_EQ(got.language, c.language);
        rm_chlangid(model, 0);
    }
}

// With a length, zero bytes are spaces for every step, the UTF-16 readings included: the
// answer is the one of the text with spaces in their place.
TEST_F(ChlangidIdentify, ZeroBytesCountAsSpacesWithALength)
{
    const std::string zero(1, '\0');
    const std::string texts[] = {
        text_of_words(kEnglish, 40),
        text_of_words(converted(kRussian, "CP1251"), 40),
        katakana_utf16le(40, std::string(" \0", 2)),
        zero + zero + katakana_utf16le(41),
    };
    for (const std::string &text : texts) {
        std::string with_zeros = text, with_spaces = text;
        for (size_t i = 0; i < text.size(); i++)
            if (text[i] == ' ' || text[i] == 0) {
                with_zeros[i] = 0;
                with_spaces[i] = ' ';
            }
        const Answer spaced = identify(with_spaces);
        const Answer zeroed = identify_with_len(with_zeros);
        EXPECT_EQ(spaced.count, 1);
        EXPECT_EQ(zeroed.count, spaced.count);
        EXPECT_EQ(zeroed.encoding, spaced.encoding);
        EXPECT_EQ(zeroed.language, spaced.language);
    }
    expect_answer(identify_with_len(katakana_utf16le(40, std::string(" \0", 2))), 1, "Unicode", "JAPANESE");
    expect_answer(identify_with_len(""), 0, "", "");
}

// A text of two languages: without do-bilingual it is mixed, nothing is identified and both
// languages are candidates; with it, it gives two answers.
TEST_F(ChlangidIdentify, BilingualTextGivesTwoAnswersWhenAskedElseTwoCandidates)
{
    const std::string text = kEnglishText + kFrenchText;
    d_string *encoding = init_d_string(20);
    d_string *language = init_d_string(20);
    float score = -1;
    EXPECT_EQ(identify(text).count, 0);
    EXPECT_EQ(result_->why_unknown, CHLANGID_MIXED_LANGUAGES);
    ASSERT_EQ(get_nb_topfreq_lang_chlangid_result(result_.get()), 2);
    for (int32_t k = 0; k < 2; k++) {
        ASSERT_EQ(get_topfreq_lang_chlangid_result(encoding, language, &score, k, result_.get()), 1);
        EXPECT_STREQ(get_buff_d_string(language), k == 0 ? "ENGLISH" : "FRENCH");
        EXPECT_STREQ(get_buff_d_string(encoding), "ASCII");
        EXPECT_NEAR(score, 0.5f, 0.05f);
    }

    set_do_bilingual_chlangid_context(context_.get(), 1);
    expect_answer(identify(text), 2, "ASCII", "ENGLISH");
    ASSERT_EQ(get_result_chlangid_result(encoding, language, 1, result_.get()), 1);
    EXPECT_STREQ(get_buff_d_string(language), "FRENCH");
    EXPECT_STREQ(get_buff_d_string(encoding), "ASCII");
    // The reused result forgets the candidates and the reason of the call before.
    EXPECT_EQ(result_->why_unknown, CHLANGID_VALID);
    EXPECT_EQ(get_nb_topfreq_lang_chlangid_result(result_.get()), 0);

    // Asked for, the segments of the two languages land in the result, in text order.
    set_detect_lang_boundary_chlangid_context(context_.get(), 1);
    ASSERT_EQ(identify(text).count, 2);
    ASSERT_GE(get_nb_lang_boundary_chlangid_result(result_.get()), 2);
    int64_t start = -1, end = -1;
    ASSERT_EQ(get_lang_boundary_chlangid_result(&start, &end, language, 0, result_.get()), 1);
    EXPECT_STREQ(get_buff_d_string(language), "ENGLISH");
    const int32_t last = get_nb_lang_boundary_chlangid_result(result_.get()) - 1;
    ASSERT_EQ(get_lang_boundary_chlangid_result(&start, &end, language, last, result_.get()), 1);
    EXPECT_STREQ(get_buff_d_string(language), "FRENCH");
    EXPECT_LE(end, static_cast<int64_t>(text.size()));
    set_detect_lang_boundary_chlangid_context(context_.get(), 0);
    ASSERT_EQ(identify(text).count, 2);
    EXPECT_EQ(get_nb_lang_boundary_chlangid_result(result_.get()), 0);
    free_d_string(encoding);
    free_d_string(language);
}

TEST_F(ChlangidIdentify, AdmittedLanguagesDiscardACjkAnswerOfAnotherLanguage)
{
    const std::string japanese = cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP");
    ASSERT_EQ(add_language_chlangid_context(context_.get(), "FRENCH"), 1);
    expect_answer(identify(japanese), 0, "", "");
    expect_answer(identify(kFrenchText), 1, "ASCII", "FRENCH");
    // A UTF-8 script answer outside the admitted languages goes to the identifier instead.
    EXPECT_EQ(identify(text_of_words(kRussian, 40)).count, 0);
    ASSERT_EQ(add_language_chlangid_context(context_.get(), "JAPANESE"), 1);
    expect_answer(identify(japanese), 1, "EUC-JP", "JAPANESE");
}

TEST_F(ChlangidIdentify, KnownUtf8EncodingKeepsBytesFromTheCjkDetection)
{
    const std::string japanese = cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP");
    ASSERT_EQ(set_encoding_chlangid_context(context_.get(), "UTF-8"), CHLANGID_UTF8_ENCODING);
    EXPECT_EQ(identify(japanese).count, 0);
}

TEST_F(ChlangidIdentify, NullArgumentsGiveNothingAndANullContextActsAsANewOne)
{
    EXPECT_EQ(langid_chlangid(nullptr, "the and of", context_.get(), full_), 0);
    EXPECT_EQ(langid_chlangid(result_.get(), nullptr, context_.get(), full_), 0);
    EXPECT_EQ(langid_chlangid(result_.get(), "the and of", context_.get(), nullptr), 0);
    EXPECT_EQ(detect_encoding_chlangid(result_.get(), nullptr, context_.get(), full_), 0);
    expect_answer(answer_of(langid_chlangid(result_.get(), kEnglishText.c_str(), nullptr, full_)), 1, "ASCII",
                  "ENGLISH");
    // A model without its identifier identifies and ranks nothing, and raises nothing; the
    // result is emptied all the same.
    chlangid *bare = init_chlangid();
    ASSERT_NE(bare, nullptr);
    {
        qv_test::ErrorRecorder errors;
        ASSERT_EQ(langid_chlangid(result_.get(), kEnglishText.c_str(), context_.get(), full_), 1);
        EXPECT_EQ(langid_chlangid(result_.get(), kEnglishText.c_str(), context_.get(), bare), 0);
        EXPECT_EQ(nb_results_chlangid_result(result_.get()), 0);
        ASSERT_EQ(langid_chlangid(result_.get(), kEnglishText.c_str(), context_.get(), full_), 1);
        EXPECT_EQ(detect_encoding_chlangid(result_.get(), kEnglishText.c_str(), context_.get(), nullptr), 0);
        EXPECT_EQ(nb_results_chlangid_result(result_.get()), 0);
        chlangid_engine *engine = init_chlangid_engine();
        EXPECT_EQ(rank_language_chlangid(nullptr, nullptr, nullptr, "the and of", bare, engine), 0u);
        rm_chlangid_engine(engine, 0);
        EXPECT_EQ(errors.count(), 0u);
    }
    rm_chlangid(bare, 0);
    // A length that leaves no room for the copy is refused before any byte is read.
    EXPECT_EQ(langid_chlangid_with_len(result_.get(), "abc", UINT64_MAX, context_.get(), full_), 0);
    {
        qv_test::RefuseLargeAllocations refusing;
        EXPECT_EQ(langid_chlangid_with_len(result_.get(), "abc", uint64_t{1} << 40, context_.get(), full_), 0);
        EXPECT_EQ(refusing.refused().size(), 1u);
    }
}

// Exact-size heap copies: a read past the text (the byte after the NUL, or past the length)
// is reported by the address sanitizer.
TEST_F(ChlangidIdentify, PairWalksStayInsideTheText)
{
    for (const std::string &text : {katakana_utf16le(40) + "x", katakana_utf16le(40), katakana_utf16le(3) + "x",
                                    std::string("\xA2"), std::string("\xFF\xFE")}) {
        SCOPED_TRACE(text.size());
        std::unique_ptr<char[]> terminated(new char[text.size() + 1]);
        memcpy(terminated.get(), text.data(), text.size());
        terminated[text.size()] = 0;
        langid_chlangid(result_.get(), terminated.get(), context_.get(), full_);
        std::unique_ptr<char[]> bare(new char[text.size()]);
        memcpy(bare.get(), text.data(), text.size());
        langid_chlangid_with_len(result_.get(), bare.get(), text.size(), context_.get(), full_);
    }
}

// Every refused allocation of an identification gives no answer or the full one, and leaks
// nothing (the leak sanitizer checks at exit).
TEST_F(ChlangidIdentify, RefusedAllocationsGiveNoAnswerOrTheAnswer)
{
    const std::string texts[] = {cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP"), katakana_utf16le(40),
                                 "zork blip the", kEnglishText + kFrenchText};
    set_do_bilingual_chlangid_context(context_.get(), 1);
    for (const std::string &text : texts) {
        const Answer whole = identify_with_len(text);
        for (uint64_t nth = 1; nth < 200; nth++) {
            SCOPED_TRACE(nth);
            qv_test::FailNthAllocation failing(nth);
            const int count = langid_chlangid_with_len(result_.get(), text.data(), text.size(), context_.get(), full_);
            if (!failing.failed()) {
                EXPECT_EQ(count, whole.count);
                break;
            }
            EXPECT_LE(count, whole.count);
        }
    }
}

struct DeclarationCase {
    const char *text;
    int count;
    const char *encoding;
    const char *language;
};

TEST_F(ChlangidIdentify, QuotedKnownCharsetIsTakenOtherwiseTheTextIsIdentified)
{
    const std::string english = " " + kEnglishText;
    const DeclarationCase cases[] = {
        {"<meta charset=\"utf-8\">", 1, "UTF-8", "UNKNOWN"},
        {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>", 1, "ISO-8859-1", "UNKNOWN"},
        {"<meta content='text/html; CHARSET=\" iso-8859-1 \"'>", 1, "ISO-8859-1", "UNKNOWN"},
        {"<meta charset=utf-8>", 1, "UTF-8", "ENGLISH"},          // unquoted: identified, UTF-8 declared
        {"<meta charset=\"klingon\">", 1, "ASCII", "ENGLISH"},     // unknown name: identified
        {"charset=", 1, "ASCII", "ENGLISH"},                       // no quote before the end
    };
    for (const DeclarationCase &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text + english;
        expect_answer(answer_of(detect_encoding_chlangid(result_.get(), text.c_str(), context_.get(), full_)), c.count,
                      c.encoding, c.language);
    }
    // Only the quoted value and the one candidate: the text is not looked at.
    ASSERT_EQ(detect_encoding_chlangid(result_.get(), "charset=\"utf-8\"", context_.get(), full_), 1);
    EXPECT_EQ(get_nb_topfreq_lang_chlangid_result(result_.get()), 1);
    d_string *encoding = init_d_string(20);
    d_string *language = init_d_string(20);
    float score = 0;
    ASSERT_EQ(get_topfreq_lang_chlangid_result(encoding, language, &score, 0, result_.get()), 1);
    EXPECT_STREQ(get_buff_d_string(encoding), "UTF-8");
    EXPECT_STREQ(get_buff_d_string(language), "UNKNOWN");
    EXPECT_FLOAT_EQ(score, 1.0f);
    free_d_string(encoding);
    free_d_string(language);
    // A quote more than 100 bytes after the key is never reached.
    const std::string far = "charset=" + std::string(120, ' ') + "\"utf-8\" " + kEnglishText;
    expect_answer(answer_of(detect_encoding_chlangid(result_.get(), far.c_str(), context_.get(), full_)), 1, "ASCII",
                  "ENGLISH");
}

TEST_F(ChlangidIdentify, RankingListsWordLanguagesOrOneCjkCandidateWithABoundedConfidence)
{
    chlangid_engine *engine = init_chlangid_engine();
    df_tab *confidences = init_df_tab(4);
    dl_tab *languages = init_dl_tab(4);
    dl_tab *charsets = init_dl_tab(4);
    ASSERT_NE(engine, nullptr);

    ASSERT_GE(rank_language_chlangid(confidences, languages, charsets, kEnglishText.c_str(), full_, engine), 1u);
    EXPECT_EQ(get_at_dl_tab(languages, 0), 2);
    EXPECT_EQ(get_at_dl_tab(charsets, 0), 12);

    const std::string japanese = cjk_test::convert(kJapaneseUtf8, "UTF-8", "EUC-JP");
    const std::string few_letters = japanese + " abc";
    for (const std::string &text : {japanese, few_letters}) {
        ASSERT_EQ(rank_language_chlangid(confidences, languages, charsets, text.c_str(), full_, engine), 1u);
        EXPECT_EQ(get_at_dl_tab(languages, 0), 17);
        EXPECT_EQ(get_at_dl_tab(charsets, 0), cjk_charset_to_lingp_charset(CJK_ENC_EUC_JP));
        EXPECT_GT(*get_at_df_tab(confidences, 0), 0.0f);
        EXPECT_LE(*get_at_df_tab(confidences, 0), 1.0f);
    }
    EXPECT_FLOAT_EQ(*get_at_df_tab(confidences, 0), 1.0f);   // two non-letters and more per letter
    EXPECT_EQ(rank_language_chlangid(confidences, languages, charsets, "", full_, engine), 0u);
    EXPECT_EQ(rank_language_chlangid(nullptr, nullptr, nullptr, japanese.c_str(), full_, engine), 1u);
    EXPECT_EQ(rank_language_chlangid(confidences, languages, charsets, "text", full_, nullptr), 0u);

    free_df_tab(confidences);
    free_dl_tab(languages);
    free_dl_tab(charsets);
    rm_chlangid_engine(engine, 0);
}

}  // namespace
