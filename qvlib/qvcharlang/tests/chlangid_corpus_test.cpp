// The identification over a generated corpus: every document of every encoding branch (HTML
// and plain; Latin, Cyrillic, Greek, Hebrew, Arabic and Thai single-byte forms; CJK multi-byte
// forms; UTF-8; UTF-16 without a byte-order mark; nothing to identify) gets the language,
// encoding and result count, or the reason, that the identification steps give for it, with
// a model of Debian word lists. The facts of the bytes those answers rest on are checked
// beside them, so that a change of a fixture shows as such and not as a wrong answer.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_context.h"
#include "qvcharlang/chlangid/chlangid_identify.h"
#include "qvcharlang/chlangid/chlangid_two_string.h"
#include "qvcharlang/tests/chlangid_corpus.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using chlangid_corpus::corpus_case;
using chlangid_corpus::passing;

// Every word of each Debian list past this many would slow the model's build under the
// sanitizers; one word in every kDictionaryStep keeps some 2,000 to 9,000 a language.
constexpr size_t kDictionaryStep = 40;

class ChlangidCorpus : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir_ = new qv_test::ScratchDir();
        lists_ = new chlangid_corpus::model_lists(chlangid_corpus::make_model_lists(kDictionaryStep));
        model_ = chlangid_corpus::load_corpus_model(dir_->path(), *lists_);
        corpus_ = new std::vector<corpus_case>(chlangid_corpus::make_corpus(*lists_, 1));
    }
    static void TearDownTestSuite()
    {
        rm_chlangid(model_, 0);
        model_ = nullptr;
        delete corpus_;
        delete lists_;
        delete dir_;
    }
    static const corpus_case &find(const std::string &name)
    {
        for (const corpus_case &c : *corpus_)
            if (c.name == name)
                return c;
        ADD_FAILURE() << "no case " << name;
        return corpus_->front();
    }

    static inline qv_test::ScratchDir *dir_ = nullptr;
    static inline chlangid_corpus::model_lists *lists_ = nullptr;
    static inline std::vector<corpus_case> *corpus_ = nullptr;
    static inline chlangid *model_ = nullptr;
};

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s));
}

// The document in a block of exactly its size plus the zero bytes asked for, so that a read
// past them shows under the address sanitizer.
std::unique_ptr<char[]> exact_copy(const std::string &bytes, size_t zeros)
{
    std::unique_ptr<char[]> block(new char[bytes.size() + zeros]);
    memcpy(block.get(), bytes.data(), bytes.size());
    memset(block.get() + bytes.size(), 0, zeros);
    return block;
}

// Byte counts of the identification's single-byte test, worked out here from the rule and
// not taken from the library: letters, non-letters (spaces taken off prose) and the bytes in
// 0xC1..0xEA.
struct byte_facts {
    int64_t letters = 0, non_letters = 0, high = 0;
};
byte_facts facts_of(const std::string &bytes)
{
    byte_facts f;
    int64_t spaces = 0, non_spaces = 0;
    for (unsigned char b : bytes) {
        if (b >= 0xC1 && b <= 0xEA)
            f.high++;
        if (strchr("\n\r&(),-./:@", b) != nullptr && b != 0)
            continue;
        const bool space = b == 9 || b == 32;
        (space ? spaces : non_spaces)++;
        const bool letter = space || (b < 0x80 && ((b >= '0' && b <= '9') || ((b | 32) >= 'a' && (b | 32) <= 'z')));
        (letter ? f.letters : f.non_letters)++;
    }
    if (spaces > 0 && non_spaces > 0 && non_spaces / spaces <= 7)
        f.letters -= spaces;
    return f;
}

bool all_thai_bytes(const std::string &bytes)
{
    bool below_c0 = false, any = false;
    for (unsigned char b : bytes) {
        if (b < 0x80)
            continue;
        const bool thai = b == 0x85 || (b >= 0x92 && b <= 0x96) || (b >= 0xA1 && b <= 0xAB) || (b >= 0xAD && b <= 0xC5) ||
                          (b >= 0xC7 && b <= 0xDA) || (b >= 0xE0 && b <= 0xE4) || (b >= 0xE6 && b <= 0xED) ||
                          (b >= 0xF0 && b <= 0xF9);
        if (!thai)
            return false;
        any = true;
        below_c0 = below_c0 || b < 0xC0;
    }
    return any && below_c0;
}

TEST_F(ChlangidCorpus, TheModelHasEveryPart)
{
    ASSERT_NE(model_, nullptr);
    EXPECT_NE(model_->eulid, nullptr);
    EXPECT_NE(model_->tokenizer, nullptr);
    EXPECT_NE(model_->utf8_tokenizer, nullptr);
    EXPECT_NE(model_->map, nullptr);
    EXPECT_NE(model_->cjk, nullptr);
    EXPECT_GT(corpus_->size(), 50u);
}

// The byte facts the expected answers are worked out from.
TEST_F(ChlangidCorpus, TheFixturesHaveTheBytesTheAnswersRestOn)
{
    // CJK forms, the kana in UTF-16 and text of no letter: more than 0.35 non-letters a
    // letter, so the CJK detection runs; not Thai bytes; not 89 % Arabic-range bytes.
    for (const char *name : {"japanese-shift-jis", "japanese-euc-jp", "japanese-iso-2022-jp", "chinese-gb2312",
                             "chinese-big5", "korean-euc-kr", "korean-iso-2022-kr", "utf16be-kana", "punctuation-only"}) {
        SCOPED_TRACE(name);
        const byte_facts f = facts_of(find(name).bytes);
        EXPECT_TRUE(f.letters == 0 || static_cast<double>(f.non_letters) / static_cast<double>(f.letters) > 0.35);
        EXPECT_FALSE(all_thai_bytes(find(name).bytes));
        EXPECT_LT(static_cast<float>(f.high) / static_cast<float>(f.non_letters), 0.89f);
    }
    // Thai: no letter byte, under 89 % Arabic-range bytes, every high byte a Thai one.
    for (const char *name : {"thai-tis620", "thai-tis620-unknown-words"}) {
        SCOPED_TRACE(name);
        const byte_facts f = facts_of(find(name).bytes);
        EXPECT_EQ(f.letters, 0);
        EXPECT_LT(static_cast<float>(f.high) / static_cast<float>(f.non_letters), 0.89f);
        EXPECT_TRUE(all_thai_bytes(find(name).bytes));
    }
    // ISO-8859-6 Arabic: every non-letter in 0xC1..0xEA.
    const byte_facts arabic = facts_of(find("arabic-iso8859-6").bytes);
    EXPECT_EQ(arabic.letters, 0);
    EXPECT_EQ(arabic.high, arabic.non_letters);
    // Latin texts: few non-letters, so the single-byte branch is taken.
    for (const char *name : {"english-ascii", "french-latin1", "german-utf8", "spanish-latin1", "italian-utf8"}) {
        const byte_facts f = facts_of(find(name).bytes);
        EXPECT_LT(static_cast<double>(f.non_letters) / static_cast<double>(f.letters), 0.35) << name;
    }
}

// One identification's answer: count, names of answer 0, reason and candidates when none.
struct answer {
    int32_t count = -1;
    std::string language, encoding;
    int32_t reason = -1, candidates = -1;
};

answer identify(const chlangid *model, const chlangid_context *context, const std::string &bytes, bool with_length)
{
    answer a;
    chlangid_result *result = init_chlangid_result();
    if (with_length) {
        auto block = exact_copy(bytes, 0);
        a.count = langid_chlangid_with_len(result, block.get(), bytes.size(), context, model);
    } else {
        auto block = exact_copy(bytes, 1);
        a.count = langid_chlangid(result, block.get(), context, model);
    }
    EXPECT_EQ(nb_results_chlangid_result(result), a.count);
    d_string *encoding = init_d_string(100), *language = init_d_string(100);
    if (get_result_chlangid_result(encoding, language, 0, result) == 1) {
        a.language = text_of(language);
        a.encoding = text_of(encoding);
    }
    a.reason = get_why_unknown_chlangid_result(language, result);
    a.candidates = get_nb_topfreq_lang_chlangid_result(result);
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_result(result, 0);
    return a;
}

void expect_answer(const answer &a, const corpus_case &c)
{
    EXPECT_EQ(a.count, c.count);
    if (c.count > 0) {
        EXPECT_EQ(a.language, c.language);
        EXPECT_EQ(a.encoding, c.encoding);
    } else {
        // Nothing was recognised: the identifier lists no candidate either.
        EXPECT_EQ(a.reason, c.reason);
        EXPECT_EQ(a.candidates, 0);
    }
}

TEST_F(ChlangidCorpus, EveryDocumentGetsItsAnswer)
{
    ASSERT_NE(model_, nullptr);
    chlangid_context *context = init_chlangid_context();
    for (const corpus_case &c : *corpus_) {
        SCOPED_TRACE(c.name);
        expect_answer(identify(model_, context, c.bytes, c.pass == passing::with_length), c);
    }
    rm_chlangid_context(context, 0);
}

// Bytes without a zero byte are the same text whether they come with their length or end at
// their NUL.
TEST_F(ChlangidCorpus, WithItsLengthADocumentWithoutZeroBytesGetsTheSameAnswer)
{
    ASSERT_NE(model_, nullptr);
    chlangid_context *context = init_chlangid_context();
    for (const corpus_case &c : *corpus_) {
        if (c.pass == passing::with_length)
            continue;
        SCOPED_TRACE(c.name);
        expect_answer(identify(model_, context, c.bytes, true), c);
    }
    rm_chlangid_context(context, 0);
}

// With admitted languages, a CJK answer of another language is dropped after the detection,
// and the identifier counts only the admitted languages' words.
TEST_F(ChlangidCorpus, ARestrictedContextKeepsOnlyAdmittedAnswers)
{
    ASSERT_NE(model_, nullptr);
    struct restricted {
        const char *document, *admitted;
        int32_t count;
        const char *language, *encoding;
    };
    const restricted cases[] = {
        {"japanese-shift-jis", "FRENCH", 0, "", ""},
        {"japanese-shift-jis", "JAPANESE", 1, "JAPANESE", "SJS"},
        {"french-latin1", "FRENCH", 1, "FRENCH", "Latin1"},
        {"english-ascii", "FRENCH", 0, "", ""},
        {"russian-cp1251", "RUSSIAN", 1, "RUSSIAN", "CP1251"},
        // RUSSIAN admits every form of Russian, KOI8-R included.
        {"russian-koi8r", "RUSSIAN", 1, "RUSSIAN", "KOI8R"},
    };
    for (const restricted &r : cases) {
        SCOPED_TRACE(std::string(r.document) + " / " + r.admitted);
        chlangid_context *context = init_chlangid_context();
        ASSERT_EQ(add_language_chlangid_context(context, r.admitted), 1);
        const answer a = identify(model_, context, find(r.document).bytes, false);
        EXPECT_EQ(a.count, r.count);
        EXPECT_EQ(a.language, r.language);
        EXPECT_EQ(a.encoding, r.encoding);
        if (r.count == 0) {
            EXPECT_EQ(a.reason, CHLANGID_NOTHING_RECOGNIZED);
        }
        rm_chlangid_context(context, 0);
    }
}

// Sixteen English words and eight French ones, each French word with a letter beyond ASCII
// (ISO-8859-1): FRENCH is the second language and its UTF-8 form counts nothing, so with
// bilingual answers asked for the French words make a second answer.
TEST_F(ChlangidCorpus, ABilingualContextReportsTheSecondLanguage)
{
    ASSERT_NE(model_, nullptr);
    const std::vector<std::string> english = chlangid_corpus::words_with_accent(lists_->exclusive.at("ENGLISH"), false);
    const std::vector<std::string> french = chlangid_corpus::words_with_accent(lists_->exclusive.at("FRENCH"), true);
    ASSERT_GE(english.size(), 16u);
    ASSERT_GE(french.size(), 8u);
    std::string text;
    for (size_t i = 0; i < 16; i++)
        text += english[i * 7 % english.size()] + " ";
    for (size_t i = 0; i < 8; i++)
        text += chlangid_corpus::latin1_of(french[i * 11 % french.size()]) + " ";
    chlangid_context *context = init_chlangid_context();
    const answer one = identify(model_, context, text, false);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.language, "ENGLISH");
    EXPECT_EQ(one.encoding, "Latin1");
    set_do_bilingual_chlangid_context(context, 1);
    chlangid_result *result = init_chlangid_result();
    auto block = exact_copy(text, 1);
    EXPECT_EQ(langid_chlangid(result, block.get(), context, model_), 2);
    d_string *encoding = init_d_string(100), *language = init_d_string(100);
    ASSERT_EQ(get_result_chlangid_result(encoding, language, 1, result), 1);
    EXPECT_EQ(text_of(language), "FRENCH");
    EXPECT_EQ(text_of(encoding), "Latin1");
    ASSERT_EQ(get_result_chlangid_result(encoding, language, 0, result), 1);
    EXPECT_EQ(text_of(language), "ENGLISH");
    EXPECT_EQ(get_why_unknown_chlangid_result(language, result), CHLANGID_VALID);
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_result(result, 0);
    rm_chlangid_context(context, 0);
}

// The quoted charset of an HTML5 page is what the shortcut trusts and what the full
// identification never reads (its value stops at the quote); an unquoted one the reverse.
TEST_F(ChlangidCorpus, TheShortcutTrustsQuotedCharsetsOnly)
{
    ASSERT_NE(model_, nullptr);
    const std::string koi8 = "<html><head><meta charset=\"koi8-r\"></head><body>" + find("russian-koi8r").bytes + "</body></html>";
    const std::string big5 = "<html><head><meta charset=\"big5\"></head><body>" + find("english-ascii").bytes + "</body></html>";
    struct page {
        const char *name;
        std::string bytes;
        const char *shortcut_encoding, *shortcut_language;   // of detect_encoding_chlangid
        const char *encoding, *language;                     // of langid_chlangid
    };
    const page pages[] = {
        {"quoted koi8-r", koi8, "KOI8-R", "UNKNOWN", "KOI8R", "RUSSIAN"},
        {"quoted big5", big5, "BIG5", "UNKNOWN", "ASCII", "ENGLISH"},
        {"unquoted big5", find("html-big5-declared-over-latin").bytes, "BIG5", "CHINESE", "BIG5", "CHINESE"},
    };
    chlangid_context *context = init_chlangid_context();
    d_string *encoding = init_d_string(100), *language = init_d_string(100);
    for (const page &p : pages) {
        SCOPED_TRACE(p.name);
        chlangid_result *result = init_chlangid_result();
        EXPECT_EQ(detect_encoding_chlangid(result, p.bytes.c_str(), context, model_), 1);
        ASSERT_EQ(get_result_chlangid_result(encoding, language, 0, result), 1);
        EXPECT_EQ(text_of(encoding), p.shortcut_encoding);
        EXPECT_EQ(text_of(language), p.shortcut_language);
        rm_chlangid_result(result, 0);
        const answer a = identify(model_, context, p.bytes, false);
        EXPECT_EQ(a.count, 1);
        EXPECT_EQ(a.encoding, p.encoding);
        EXPECT_EQ(a.language, p.language);
    }
    free_d_string(encoding);
    free_d_string(language);
    rm_chlangid_context(context, 0);
}

TEST_F(ChlangidCorpus, TwoStringIdentificationNamesUtf16AndItsOwnAnswers)
{
    ASSERT_NE(model_, nullptr);
    d_string *encoding = init_d_string(100), *language = init_d_string(100);
    for (const corpus_case &c : *corpus_) {
        if (!c.two_string || c.name.rfind("utf16", 0) == 0)
            continue;
        SCOPED_TRACE(c.name);
        auto block = exact_copy(c.bytes, 1);
        EXPECT_EQ(find_char_and_lang_chlangid(encoding, language, block.get(), model_, 1.0f), c.two_result);
        EXPECT_EQ(text_of(language), c.two_language);
        EXPECT_EQ(text_of(encoding), c.two_encoding);
    }
    free_d_string(encoding);
    free_d_string(language);
}

// UTF-16 is told by its zero bytes, so it is given with its length. Without one a text ends
// at its first zero byte, even when a pair of them follows: nothing past it is read.
TEST_F(ChlangidCorpus, TwoStringFormReadsUtf16GivenWithItsLength)
{
    ASSERT_NE(model_, nullptr);
    d_string *encoding = init_d_string(100), *language = init_d_string(100);
    for (const char *name : {"utf16le-english", "utf16be-english"}) {
        SCOPED_TRACE(name);
        const corpus_case &c = find(name);
        auto exact = exact_copy(c.bytes, 0);
        EXPECT_EQ(find_char_and_lang_chlangid_w_len(encoding, language, exact.get(), c.bytes.size(), model_, 1.0f),
                  c.two_result);
        EXPECT_EQ(text_of(language), c.two_language);
        EXPECT_EQ(text_of(encoding), c.two_encoding);
        auto ended = exact_copy(c.bytes, 2);
        EXPECT_EQ(find_char_and_lang_chlangid(encoding, language, ended.get(), model_, 1.0f), 0);
        EXPECT_EQ(text_of(language), "Unknown");
        EXPECT_EQ(text_of(encoding), "Unknown");
    }
    free_d_string(encoding);
    free_d_string(language);
}

}  // namespace
