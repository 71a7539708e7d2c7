// Tests of language_id_identify: the decision's tables and thresholds over generated texts,
// ties, the merge of encodings, bilingual texts and segments, candidates and the ranking.
#include "qvltk/language_id/language_id_identify.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "language_id_test_support.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"

namespace lid_identify_test {

using lid_test::build;
using lid_test::generated;
using lid_test::LanguageIdTest;
using lid_test::Words;

// Three-letter words, first letter by language: e ENGLISH (2), f FRENCH (3), g GERMAN (5) and
// its UTF-8 form (155), t ITALIAN (11), i ICELANDIC (23); u words belong to none.
language_id *languages()
{
    // The same words under 5 and 155 give both entries equal counts for any German text, so the
    // two must be merged before a runner-up is chosen; otherwise GERMAN would always compete with
    // itself.
    Words german = generated('g', 60);
    return build({{2, generated('e', 60)},
                  {3, generated('f', 60)},
                  {5, german},
                  {11, generated('t', 60)},
                  {23, generated('i', 60)},
                  {155, german}});
}

// A text of count words of each letter, in the order given.
std::string text_of(std::initializer_list<std::pair<char, size_t>> parts)
{
    std::string text;
    size_t unknown = 0;
    for (const auto &[letter, n] : parts) {
        // generated() starts from its first word at each call. Repeated 'u' parts therefore ask
        // for a longer list and skip the words already used, so unknown words do not recur; other
        // letters start over in each part. Two parts of 2 and 3 unknown words take words 0 to 1
        // and then 2 to 4.
        Words words = generated(letter, letter == 'u' ? unknown + n : n);
        for (size_t i = letter == 'u' ? unknown : 0; i < words.size(); i++)
            text += words[i] + " ";
        if (letter == 'u')
            unknown += n;
    }
    return text;
}

struct Outcome {
    int32_t language;
    int32_t reason;
};

// The request is taken by value, so setting the table here leaves the caller's copy alone. The
// helper also checks that the function returns the same language it stores in the result.
Outcome identify(const language_id *lid, const std::string &text, lid_fast_request request, dl_tab *top = nullptr)
{
    request.top_languages = top;
    lid_fast_result out{};
    const int32_t got = which_lang_fast_text_language_id(text.c_str(), lid, &request, &out);
    EXPECT_EQ(got, out.language);
    return {out.language, out.reason};
}

class Identify : public LanguageIdTest {
  protected:
    void SetUp() override
    {
        LanguageIdTest::SetUp();
        lid = languages();
        ASSERT_NE(lid, nullptr);
    }
    void TearDown() override { rm_language_id(lid, 0); }
    // The baseline request: confidence 1 leaves the thresholds unscaled and QV_NONE sets no word
    // limit. The second tokenizer stays null, so there is a single pass unless a test sets one,
    // and bilingual detection is off.
    lid_fast_request plain() const
    {
        lid_fast_request r{};
        r.tokenizer = letters.tk;
        r.max_languages = 5;
        r.confidence = 1.0f;
        r.max_words = QV_NONE;
        r.window_length = 15;
        return r;
    }
    language_id *lid = nullptr;
    // Accepts only lower-case letters, so digits never count as words.
    lid_test::ClassTokenizer letters{"[a-z]"};
};

TEST_F(Identify, ThresholdsOfTheDecision)
{
    struct Case {
        const char *name;
        std::string text;
        int32_t language;
        int32_t reason;
    };
    // The u words lengthen a text without adding to any language's count: 5 + 4 + 11 makes 20
    // words and 5 + 4 + 12 makes 21, which puts the same 5:4 margin on either side of the limit.
    const Case cases[] = {
        // Below 10 words ICELANDIC is too short; at 10 the short-margin rule takes it.
        {"9 Icelandic words", text_of({{'i', 9}}), 0, LID_REASON_TOO_SHORT},
        {"10 Icelandic words", text_of({{'i', 10}}), 23, LID_REASON_VALID},
        // Up to 20 words ENGLISH wins with any margin; at 21 the margin ratio decides.
        {"English 5:4 in 20 words", text_of({{'e', 5}, {'f', 4}, {'u', 11}}), 2, LID_REASON_VALID},
        {"English 5:4 in 21 words", text_of({{'e', 5}, {'f', 4}, {'u', 12}}), 0, LID_REASON_MIXED},
        {"French 5:4 in 20 words", text_of({{'f', 5}, {'e', 4}, {'u', 11}}), 0, LID_REASON_MIXED},
        {"French 6:4 in 20 words", text_of({{'f', 6}, {'e', 4}, {'u', 10}}), 3, LID_REASON_VALID},
        // The short-text test: one word each of ENGLISH and FRENCH in 9 gives ENGLISH.
        {"9 words, English and French once", text_of({{'f', 1}, {'e', 1}, {'u', 7}}), 2, LID_REASON_VALID},
        {"too little recognised", text_of({{'t', 2}, {'u', 28}}), 0, LID_REASON_NOT_ENOUGH},
        {"digits only", "12 345 6789", 0, LID_REASON_NOTHING},
        {"no known word", text_of({{'u', 30}}), 0, LID_REASON_NOTHING},
        // 6 / 10 × 100 is 60.0000038 in single precision (60 in double): FRENCH's 60 % fails.
        {"French 10:6 Italian in 30 words", text_of({{'f', 10}, {'t', 6}, {'u', 14}}), 0, LID_REASON_MIXED},
        {"German 10:6 Italian in 30 words", text_of({{'g', 10}, {'t', 6}, {'u', 14}}), 5, LID_REASON_VALID},
        // Equal counts go to the lower language number.
        {"French and Italian tie", text_of({{'t', 12}, {'f', 12}}), 0, LID_REASON_MIXED},
    };
    // Language and reason are checked together, because language 0 comes with several different
    // reasons.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = identify(lid, c.text, plain());
        EXPECT_EQ(got.language, c.language);
        EXPECT_EQ(got.reason, c.reason);
    }
}

// A confidence is the caller's option: negative, huge or not a number, every threshold
// still follows its formula (a negative one is met by no count, a huge one by every count).
TEST_F(Identify, OutlandishConfidencesFollowTheFormulas)
{
    struct Case {
        const char *name;
        float confidence;
        int32_t language;
        int32_t reason;
    };
    // Every ordered comparison with a NaN is false, so such a confidence passes some tests and
    // fails others by the way each is written; the expected outcome fixes that behaviour.
    const Case cases[] = {
        {"negative", -1.0f, 2, LID_REASON_VALID},
        {"huge", 1e30f, 0, LID_REASON_TOO_SHORT},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0, LID_REASON_MIXED},
    };
    // Thirty words of a single language, beyond the limits for short texts, so with an ordinary
    // confidence nothing would stand in the way of ENGLISH.
    const std::string english = text_of({{'e', 30}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lid_fast_request request = plain();
        request.confidence = c.confidence;
        const Outcome got = identify(lid, english, request);
        EXPECT_EQ(got.language, c.language);
        EXPECT_EQ(got.reason, c.reason);
    }
    // Three recognised words, the best with all of them: a negative threshold is no bar.
    int32_t reason = 0;
    // The arguments after the reason are the words in the text, the recognised ones, the best
    // language with its count, the second language with its count, and the confidence.
    EXPECT_EQ(short_text_test_chlangid(&reason, 9, 3, 3, 3, 4, 0, -1.0f), 3);
    EXPECT_EQ(reason, LID_REASON_VALID);
    EXPECT_EQ(short_text_test_chlangid(&reason, 9, 5, 3, 5, 0, 0, -1.0f), 3);
    // The same counts as in the call above; only the confidence differs, and it alone turns
    // acceptance into refusal.
    EXPECT_EQ(short_text_test_chlangid(&reason, 9, 5, 3, 5, 0, 0, 1e30f), 0);
    EXPECT_EQ(reason, LID_REASON_TOO_SHORT);
}

TEST_F(Identify, TheTopLanguagesTableListsTiesLowestFirst)
{
    dl_tab *top = init_dl_tab(8);
    identify(lid, text_of({{'t', 12}, {'f', 12}, {'e', 3}}), plain(), top);
    // Cell 0 holds the number of languages listed and cell 1 the words examined, 12 + 12 + 3 = 27;
    // after them come pairs of language and count. FRENCH (3) precedes ITALIAN (11) at 12 each.
    const std::vector<int32_t> want = {3, 27, 3, 12, 11, 12, 2, 3};
    EXPECT_EQ(std::vector<int32_t>(top->values, top->values + 8), want);
    identify(lid, "12 34", plain(), top);
    // The table is reused from the call above, so a text without words must reset the number of
    // languages to 0; the other cells are not looked at.
    EXPECT_EQ(get_at_dl_tab(top, 0), 0);
    free_dl_tab(top);
}

TEST_F(Identify, EncodingsOfOneLanguageMergeByTheirShareOfEachPass)
{
    // The UTF-8 pass skips the words glued to a digit, so the passes examine 100 and 50 words.
    lid_test::ClassTokenizer digits{"[a-z0-9]"};
    // Only the second pass gets the wider class: it reads "9gaa" as one piece, while the first
    // pass finds the word "gaa" in it.
    lid_fast_request request = plain();
    request.utf8_tokenizer = digits.tk;
    struct Case {
        const char *name;
        // Words seen by both passes, and words seen by the first alone because a digit is glued to
        // them. In the first case the first pass has 30 + 10 German words of 100, the second 30 of
        // 50.
        size_t both, glued_german, plain_unknown, glued_unknown;
        int32_t language;
        std::vector<int32_t> top;
    };
    const Case cases[] = {
        // 40 of 100 for GERMAN, 30 of 50 for its UTF-8 form: 0.6 > 0.4, the UTF-8 entry stays.
        {"30/50 over 40/100", 30, 10, 20, 40, 155, {1, 50, 155, 30}},
        // 40 of 100 against 20 of 50: equal shares, the first entry stays.
        {"20/50 against 40/100", 20, 20, 30, 30, 5, {1, 100, 5, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        const Words german = generated('g', 60), unknown = generated('u', 100);
        // The indices run on through all four loops, so a word put in plain is not used again with
        // a digit.
        size_t g = 0, u = 0;
        for (size_t i = 0; i < c.both; i++)
            text += german[g++] + " ";
        for (size_t i = 0; i < c.glued_german; i++)
            text += "9" + german[g++] + " ";
        for (size_t i = 0; i < c.plain_unknown; i++)
            text += unknown[u++] + " ";
        for (size_t i = 0; i < c.glued_unknown; i++)
            text += "9" + unknown[u++] + " ";
        dl_tab *top = init_dl_tab(8);
        EXPECT_EQ(identify(lid, text, request, top).language, c.language);
        // Cells 1 and 3 come from the pass whose entry was kept: 50 words with 30 German ones for
        // 155, or 100 words with 40 for 5.
        EXPECT_EQ(std::vector<int32_t>(top->values, top->values + 4), c.top);
        free_dl_tab(top);
    }
    // The same rule called directly, with the word totals of the two passes as last arguments.
    // 30/50 beats 40/100, so 155 takes the place of 5 with its own count, the list shrinks from
    // three to two and language 2 moves up.
    uint32_t counts[] = {40, 30, 7}, n = 3;
    int32_t langs[] = {5, 155, 2};
    keep_one_encoding_per_lg_language_id(counts, langs, &n, 100, 50);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(langs[0], 155);
    EXPECT_EQ(counts[0], 30u);
    EXPECT_EQ(langs[1], 2);
}

TEST_F(Identify, BilingualTextsAreFoundAndCutIntoSegments)
{
    lid_fast_request request = plain();
    request.do_bilingual = 1;
    request.boundary_window = 5;
    // The offsets table receives a start and an end for each segment, the flags table one cell per
    // segment. Both serve all the texts below and are filled from cell 0 each time.
    request.segment_offsets = init_dl_tab(8);
    request.segment_flags = init_dl_tab(4);
    struct Case {
        const char *name;
        std::string text;
        int32_t second;
    };
    const Case cases[] = {
        {"English then German", text_of({{'e', 20}, {'g', 20}}), 5},
        {"English then French", text_of({{'e', 20}, {'f', 20}}), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lid_fast_result out{};
        // The language returned is that of the first half; the other one is reported only in
        // second_language.
        EXPECT_EQ(which_lang_fast_text_language_id(c.text.c_str(), lid, &request, &out), 2);
        EXPECT_EQ(out.bilingual_found, 1);
        EXPECT_EQ(out.second_language, c.second);
        ASSERT_EQ(out.nb_segments, 2u);
        EXPECT_EQ(get_at_dl_tab(request.segment_offsets, 0), 0);
        // Words take three letters and a blank, so word 19, counted from 0, starts at byte 76 and
        // its last letter is at 78; the next segment starts at 80 and the blank between belongs to
        // neither.
        EXPECT_EQ(get_at_dl_tab(request.segment_offsets, 1), 4 * 19 + 2);   // end of word 19, inclusive
        EXPECT_EQ(get_at_dl_tab(request.segment_offsets, 2), 4 * 20);
        EXPECT_EQ(get_at_dl_tab(request.segment_flags, 0), 0);
        // Flag 0 marks the segment in the main language, 1 the one in the second.
        EXPECT_EQ(get_at_dl_tab(request.segment_flags, 1), 1);
    }
    // A monolingual text is one segment over the whole text.
    const std::string english = text_of({{'e', 30}});
    lid_fast_result out{};
    EXPECT_EQ(which_lang_fast_text_language_id(english.c_str(), lid, &request, &out), 2);
    EXPECT_EQ(out.bilingual_found, 0);
    EXPECT_EQ(out.nb_segments, 1u);
    // Here the end is the length of the text, 30 × 4 = 120, not the offset of its last letter.
    EXPECT_EQ(get_at_dl_tab(request.segment_offsets, 1), static_cast<int32_t>(english.size()));
    EXPECT_EQ(get_at_dl_tab(request.segment_flags, 0), 0);
    free_dl_tab(request.segment_offsets);
    free_dl_tab(request.segment_flags);
}

TEST_F(LanguageIdTest, ScriptFlagsAndTheRussianRule)
{
    // r: RUSSIAN (141) only; s: RUSSIAN in both its forms 141 and 15; k: UKRAINIAN (147);
    // a: ARABIC (28); y: RUSSIAN (15) only.
    Words shared = generated('s', 30);
    // The s words are in both Russian lists and the r and y words in one each, so a text can
    // favour either form by a chosen margin while both have high counts.
    Words russian = generated('r', 30);
    russian.insert(russian.end(), shared.begin(), shared.end());
    Words koi = generated('y', 30);
    koi.insert(koi.end(), shared.begin(), shared.end());
    language_id *lid = build({{15, koi}, {28, generated('a', 30)}, {141, russian}, {147, generated('k', 30)}});
    ASSERT_NE(lid, nullptr);
    lid_test::ClassTokenizer letters{"[a-z]"};
    lid_fast_request r{};
    r.tokenizer = letters.tk;
    r.max_languages = 5;
    r.confidence = 1.0f;
    r.max_words = QV_NONE;
    struct Case {
        const char *name;
        std::string text;
        int32_t language, reason, script;
    };
    // Two r and 18 s words give 141 a count of 20 and 15 a count of 18. Were the other form of
    // RUSSIAN taken as the runner-up, 18 against 20 would be far closer than UKRAINIAN's 4.
    const Case cases[] = {
        // 141 leads 15 by 20 to 18, but is judged against UKRAINIAN's 4: accepted.
        {"Russian against Ukrainian", text_of({{'r', 2}, {'s', 18}, {'k', 4}, {'u', 16}}), 141, LID_REASON_VALID, 1},
        // Too little recognised: the flag of ARABIC is reset, that of RUSSIAN kept.
        {"a little Arabic", text_of({{'a', 3}, {'u', 37}}), 0, LID_REASON_NOT_ENOUGH, 0},
        {"a little Russian", text_of({{'y', 3}, {'u', 37}}), 0, LID_REASON_NOT_ENOUGH, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lid_fast_result out{};
        EXPECT_EQ(which_lang_fast_text_language_id(c.text.c_str(), lid, &r, &out), c.language);
        EXPECT_EQ(out.reason, c.reason);
        // The script flag is checked even where no language is decided, since it can be set in a
        // result whose language is 0.
        EXPECT_EQ(out.script_flag, c.script);
    }
    rm_language_id(lid, 0);
}

// The limit is a percentage and depends on both languages of the pair: 10 has 90 with 20 but 60
// with 3, and 9 has 90 with 141 but 95 with 2.
TEST(IdentifyRules, MaxRatioTable)
{
    struct Case {
        int32_t a, b;
        uint32_t want;
    };
    const Case cases[] = {{4, 2, 95},   {24, 2, 30},  {10, 20, 90}, {176, 3, 35}, {9, 141, 90},  {9, 2, 95},
                          {159, 165, 90}, {159, 3, 85}, {10, 3, 60},  {20, 2, 50},  {19, 3, 70},   {2, 3, 60},
                          {7, 3, 80},   {161, 2, 95}, {173, 2, 60}, {170, 3, 50}, {10, 291, 90}, {160, 2, 95}};
    for (const Case &c : cases)
        EXPECT_EQ(get_max_ratio(c.a, c.b), c.want) << c.a << "," << c.b;
}

TEST(IdentifyRules, ShortTextTest)
{
    // The inputs are in the order the function takes them: words, recognised words, best language
    // and count, second language and count. Reason 0 goes with each accepted language here and 2
    // with each refusal.
    struct Case {
        uint32_t h, r;
        int32_t k;
        uint32_t l;
        int32_t c;
        uint32_t f;
        int32_t want, reason;
    };
    const Case cases[] = {
        {9, 2, 2, 1, 3, 1, 2, 0},     // tie with ENGLISH: ENGLISH
        {9, 2, 3, 1, 4, 1, 0, 2},     // tie without ENGLISH
        {9, 3, 3, 2, 4, 1, 3, 0},     // clear lead
        {9, 1, 3, 0, 0, 0, 0, 2},     // below the recognised threshold
        {9, 5, 3, 5, 0, 0, 3, 0},     // short-margin language
        {9, 4, 6, 4, 0, 0, 6, 0},     // F / L = 0
        {20, 6, 6, 5, 2, 2, 0, 2},    // lead below 3
        {15, 6, 6, 6, 2, 1, 6, 0},    // PORTUGUESE with F / L below one half
        {30, 9, 3, 8, 2, 1, 0, 2},    // R = 9 is not above 0.33 × 30
    };
    for (const Case &c : cases) {
        int32_t reason = 0;
        EXPECT_EQ(short_text_test_chlangid(&reason, c.h, c.r, c.k, c.l, c.c, c.f, 1.0f), c.want) << c.h << "/" << c.r;
        EXPECT_EQ(reason, c.reason) << c.h << "/" << c.r;
    }
    // The share of recognised words is mapped linearly from 0..1 onto 0.25..1: 50 of 100 gives 0.5
    // + 0.5 × 0.25 = 0.625, none gives 0.25 and all give 1. The ranking test below expects the
    // same formula.
    EXPECT_FLOAT_EQ(word_ration_to_percent_language_id(100, 50), 0.625f);
    EXPECT_FLOAT_EQ(word_ration_to_percent_language_id(10, 0), 0.25f);
    EXPECT_FLOAT_EQ(word_ration_to_percent_language_id(10, 10), 1.0f);
}

TEST_F(Identify, WordsSentencesCandidatesAndRanking)
{
    int32_t out[8] = {};
    hash_long *admitted = init_hash_long(8);
    // Only the UTF-8 form of German is admitted. "gaa" is listed under both 5 and 155, so the
    // filter cuts the answer from two languages to one.
    add_elt_hash_long(admitted, 155, 1);
    EXPECT_EQ(identify_word_language_id(out, "gaa", lid, nullptr), 2u);
    EXPECT_EQ(identify_word_language_id(out, "gaa", lid, admitted), 1u);
    EXPECT_EQ(out[0], 155);
    EXPECT_EQ(identify_word_language_id(out, "zzz", lid, nullptr), 0u);
    free_hash_long(admitted);

    sent_info *si = init_sent_info();
    // Two French and two English words: with equal counts the order of the candidates decides,
    // which the two calls below show by swapping them.
    const std::string tie = text_of({{'f', 2}, {'e', 2}, {'u', 2}});
    tokenize_to_sent_info(si, tie.c_str(), letters.tk);
    // The leading 0 names no language and does not end the list: FRENCH, after it, is still found
    // and wins the tie.
    const int32_t candidates[] = {0, 3, 2};
    dl_tab *scratch = init_dl_tab(1);
    EXPECT_EQ(which_lang_sent_info_language_id(si, candidates, 3, lid, scratch), 3);
    const int32_t english_first[] = {2, 3};
    EXPECT_EQ(which_lang_sent_info_language_id(si, english_first, 2, lid, scratch), 2);
    const int32_t italian[] = {11};
    // The sole candidate has no word in the text, so it is not returned by default; the answer is
    // 0.
    EXPECT_EQ(which_lang_sent_info_language_id(si, italian, 1, lid, scratch), 0);
    rm_sent_info(si, letters.tk, si->owner);
    free_dl_tab(scratch);

    // Unlike the call on a sent_info, the short-text call gets no length with its list.
    const int32_t listed[] = {0, 3, 2, 1};
    {
        // The recorder lives only in this block, where the language_id has no tokenizer for short
        // texts yet and the call must answer 0 with an error.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(get_lang_short_text_language_id("Faa Eaa", listed, lid), 0);
        EXPECT_EQ(errors.last(), "No tokenizer defined for the language identifier\n");
    }
    // Borrowed from the fixture, which owns it; the pointer is cleared again below, before
    // TearDown releases lid.
    lid->short_text_tokenizer = letters.tk;
    EXPECT_EQ(get_lang_short_text_language_id("Faa EAA eab", listed, lid), 2);   // lowered first
    // After lowering there is one French and one English word, and FRENCH stands first in the
    // list.
    EXPECT_EQ(get_lang_short_text_language_id("FAA eaa", listed, lid), 3);
    EXPECT_EQ(get_lang_short_text_language_id("  ", listed, lid), 0);
    lid->short_text_tokenizer = nullptr;

    df_tab *confidences = init_df_tab(4);
    dl_tab *langs = init_dl_tab(4), *charsets = init_dl_tab(4);
    long_info_heap *heap = init_max_long_info_heap(8);
    // Ten words: 5 English, and 3 German ones that count for both 5 and 155. That makes three
    // ranked entries although the text mixes two languages.
    const std::string text = text_of({{'g', 3}, {'e', 5}, {'u', 2}});
    ASSERT_EQ(rank_language_fast_language_id(confidences, langs, charsets, text.c_str(), lid, letters.tk, heap), 3u);
    EXPECT_EQ(get_at_dl_tab(langs, 0), 2);
    EXPECT_FLOAT_EQ(*get_at_df_tab(confidences, 0), 0.5f + 0.5f * 0.25f);
    // The second entry has 3 of the 10 words: 0.3 + 0.7 × 0.25 = 0.475.
    EXPECT_FLOAT_EQ(*get_at_df_tab(confidences, 1), 0.3f + 0.7f * 0.25f);
    EXPECT_EQ(get_at_dl_tab(charsets, 2), 12);
    EXPECT_EQ(rank_language_fast_language_id(confidences, langs, charsets, "zzz", lid, letters.tk, heap), 0u);
    rm_long_info_heap(heap, 0);
    free_df_tab(confidences);
    free_dl_tab(langs);
    free_dl_tab(charsets);
}

TEST_F(LanguageIdTest, WordsInMoreLanguagesThanAFixedBufferHoldAreCountedWhole)
{
    // Thirty languages list one word: every per-word buffer must hold the longest set.
    std::vector<lid_test::Language> many;
    // Every language also gets a word of its own, such as "onlyc" for 4 and "onlyd" for 5, so that
    // one of them can be lifted above the tie of all the others.
    for (int32_t l = 2; l < 32; l++)
        many.push_back({l, {"common", std::string("only") + static_cast<char>('a' + l - 2)}});
    language_id *lid = build(many);
    ASSERT_NE(lid, nullptr);
    EXPECT_EQ(lid->longest_set, 30u);
    lid_test::ClassTokenizer letters{"[a-z]"};
    sent_info *si = init_sent_info();
    tokenize_to_sent_info(si, "common common onlyc", letters.tk);
    std::vector<uint32_t> counts(LANGUAGE_ID_COUNTERS);
    EXPECT_EQ(nb_word_in_each_lang_language_id(counts.data(), si, lid), 1u);
    // "common" occurs twice and counts for all thirty; "onlyc" adds one to language 4 alone.
    for (int32_t l = 2; l < 32; l++)
        EXPECT_EQ(counts[l], l == 4 ? 3u : 2u) << l;
    rm_sent_info(si, letters.tk, si->owner);

    lid_fast_request request{};
    request.tokenizer = letters.tk;
    // Above the thirty languages in play, so that this limit does not cut any of them off.
    request.max_languages = 40;
    request.confidence = 1.0f;
    request.max_words = QV_NONE;
    request.top_languages = init_dl_tab(8);
    lid_fast_result out{};
    // GERMAN leads 3 to 2 in three words; ENGLISH, second, takes the short text.
    EXPECT_EQ(which_lang_fast_text_language_id("common onlyd common", lid, &request, &out), 2);
    // The table keeps the order by count, GERMAN with 3 before ENGLISH with 2, although the
    // decision itself went to ENGLISH.
    EXPECT_EQ(get_at_dl_tab(request.top_languages, 2), 5);
    EXPECT_EQ(get_at_dl_tab(request.top_languages, 3), 3);
    EXPECT_EQ(get_at_dl_tab(request.top_languages, 4), 2);
    free_dl_tab(request.top_languages);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, ListingsWriteTheirLines)
{
    // "a" is in both lists, so it must be reported under, and counted for, each of the two
    // languages.
    language_id *lid = build({{2, {"the", "a"}}, {3, {"le", "a"}}});
    FILE *in = qv_test::stream_of(std::string("a\nthe\nzz\n"));
    const std::string words = qv_test::bytes_written_by([&](FILE *out) { identify_word_file_language_id(out, in, lid); });
    // The listing reads the stream to its end but leaves it open; closing it is up to the caller.
    fclose(in);
    EXPECT_EQ(words, "a in 2 languages:ENGLISH,FRENCH,\nthe in 1 languages:ENGLISH,\nzz in 0 languages:\n");
    in = qv_test::stream_of(std::string("the le a\n\n"));
    const std::string lines = qv_test::bytes_written_by([&](FILE *out) { count_words_line_language_id(out, in, lid); });
    fclose(in);
    // "the" and "a" count for ENGLISH, "le" and "a" for FRENCH. The empty input line still
    // produces an empty output line, so the output stays in step with the input.
    EXPECT_EQ(lines, "(ENGLISH,2)(FRENCH,2)\n\n");
    rm_language_id(lid, 0);
}

}  // namespace lid_identify_test

#include <iconv.h>

namespace lid_identify_words_test {

using lid_test::LanguageIdTest;
using lid_test::Words;

// Short words of a Debian list, ASCII letters lowered, in UTF-8 or (through iconv) Latin-1.
Words short_words(const char *list, bool latin1)
{
    Words out;
    iconv_t to_latin1 = latin1 ? iconv_open("ISO-8859-1", "UTF-8") : nullptr;
    for (std::string w : qv_test::debian_words(list)) {
        // The length is taken in UTF-8 bytes, before any conversion, so both encodings of a list
        // are cut by the same measure: "für" counts as 4 here.
        if (w.size() > 6)
            continue;
        // Only ASCII capitals change. Bytes of multi-byte characters lie outside A to Z, so the
        // word remains valid UTF-8 for iconv.
        for (char &c : w)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (latin1) {
            char buffer[32] = {};
            char *in = w.data(), *out_at = buffer;
            // One byte is held back, and the buffer is zeroed for each word, so the result is
            // always terminated when it is read as a C string below. At most 6 bytes go in, and
            // Latin-1 never needs more than UTF-8.
            size_t in_left = w.size(), out_left = sizeof buffer - 1;
            // A word with a character that Latin-1 lacks is left out of that list; it can still be
            // in the UTF-8 one.
            if (iconv(to_latin1, &in, &in_left, &out_at, &out_left) == static_cast<size_t>(-1))
                continue;
            w = buffer;
        }
        out.push_back(w);
    }
    if (latin1)
        iconv_close(to_latin1);
    return out;
}

std::string latin1_of(const std::string &utf8)
{
    iconv_t cd = iconv_open("ISO-8859-1", "UTF-8");
    // As long as the input, which is enough because each Latin-1 character takes one byte and its
    // UTF-8 form at least one.
    std::string out(utf8.size(), '\0');
    char *in = const_cast<char *>(utf8.data()), *at = out.data();
    size_t in_left = utf8.size(), out_left = out.size();
    iconv(cd, &in, &in_left, &at, &out_left);
    iconv_close(cd);
    // Cuts off the unused tail: "für" has 4 bytes in UTF-8 and 3 in Latin-1, so one byte is left
    // over.
    out.resize(out.size() - out_left);
    return out;
}

TEST_F(LanguageIdTest, RealWordListsTellLanguagesAndTheirEncodings)
{
    // French and German are listed twice, once per encoding. Words in plain ASCII are the same
    // bytes in both lists; only words with accented letters tell the two entries apart.
    language_id *lid = lid_test::build({{2, short_words("american-english", false)},
                                        {3, short_words("french", true)},
                                        {5, short_words("ngerman", true)},
                                        {153, short_words("french", false)},
                                        {155, short_words("ngerman", false)}});
    ASSERT_NE(lid, nullptr);
    lid_test::ClassTokenizer letters{"[A-Za-z]"};
    unsigned char lower[256];
    // Bytes above ASCII map to themselves, in the same way as short_words lowers its lists, so one
    // table serves Latin-1 and UTF-8 texts alike.
    for (int b = 0; b < 256; b++)
        lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    lid_fast_request r{};
    r.tokenizer = letters.tk;
    // Both passes share one tokenizer here, so the encodings are told apart by the words found and
    // not by how the text is cut.
    r.utf8_tokenizer = letters.tk;
    r.lower = lower;
    r.max_languages = 5;
    r.confidence = 1.0f;
    r.max_words = QV_NONE;
    r.window_length = 15;
    const std::string english = "The old man and the sea was a book that many of us read when we were young, and it "
                                "told of a long fight with a big fish far out at sea.";
    const std::string french = "Le vieil homme et la mer est un livre que nous avons lu quand nous étions jeunes; "
                               "il parle d'un long combat avec un très gros poisson, loin en mer.";
    // Words in both encodings alike tie, and a tie keeps the single-byte form: the UTF-8
    // form needs words of its own ("für", "über").
    const std::string german = "Der alte Mann und das Meer ist ein Buch für Kinder; es geht um einen Kampf mit "
                               "einem Fisch weit über dem Meer.";
    struct Case {
        const char *name;
        std::string text;
        int32_t language;
    };
    // Each accented text is used twice, as it stands and converted, so the same sentence must lead
    // to two different language numbers.
    const Case cases[] = {
        {"English", english, 2},
        {"French in UTF-8", french, 153},
        {"French in Latin-1", latin1_of(french), 3},
        {"German in UTF-8", german, 155},
        {"German in Latin-1", latin1_of(german), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lid_fast_result out{};
        EXPECT_EQ(which_lang_fast_text_language_id(c.text.c_str(), lid, &r, &out), c.language) << out.reason;
    }
    rm_language_id(lid, 0);
}

}  // namespace lid_identify_words_test
