// The kr grammar tagger: segments placed on their own bytes of the token, the root measure
// that ranks the dictionary's segmentations (a one-syllable verb stem is ordinary data), the
// consolidation switch and noun phrases over the consolidated tags.
#include <gtest/gtest.h>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/grammar_tagging.h"
#include "qvcjk/tests/grammar_tagger_test_support.h"
#include "qvmrph/qvmrph_kinds.h"

namespace {

using grammar_tagger_test::fill;
using grammar_tagger_test::phrases_of;
using grammar_tagger_test::results_of;
using grammar_tagger_test::strings;

// The word and term of each segment are searched for from where the previous segment of the same
// token ended. For "ababc" at bytes 0-4, "ab" takes 0-1 and "abc" is then found at 2-4. Ends are
// inclusive.
TEST(GrammarTaggerKrSegmentTest, SegmentsTakeTheirOwnBytes)
{
    struct segment {
        int32_t start, end;
        const char *word, *term;
    };
    struct segment_case {
        const char *name;
        std::vector<segment> segments;
        strings want;
        bool warned;
    };
    // A term that is nowhere in the word takes the whole token's range without a message. One that
    // occurs only before the place already reached takes the same range but raises the error. In
    // the offset case "de" sits at byte 1 of "cde", so a token starting at 3 gives 3 + 1 = 4 to 5.
    const std::vector<segment_case> cases = {
        {"found in order", {{0, 4, "ababc", "ab"}, {0, 4, "ababc", "abc"}}, {"0-1", "2-4"}, false},
        {"a repeated term takes its next occurrence", {{0, 3, "abab", "ab"}, {0, 3, "abab", "ab"}}, {"0-1", "2-3"},
         false},
        {"a term not in the word takes the token", {{5, 7, "xyz", "q"}}, {"5-7"}, false},
        {"a term found only too early takes the token", {{0, 2, "abc", "abc"}, {0, 2, "abc", "a"}}, {"0-2", "0-2"},
         true},
        {"tokens after the first are offset", {{0, 1, "ab", "ab"}, {3, 5, "cde", "de"}}, {"0-1", "4-5"}, false},
    };
    for (const segment_case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        dtagger_result *r = init_dtagger_result(DTAGGER_KR);
        for (const segment &s : c.segments)
            ASSERT_EQ(consolidate_add_kr_tagger_result(r, s.start, s.end, s.word, "N.x", s.term, s.term), 1);
        strings got;
        for (uint32_t i = 0; i < r->nb_results; i++) {
            got.push_back(std::to_string(get_char_start_pos_dtagger_result(r, i)) + "-" +
                          std::to_string(get_char_end_pos_dtagger_result(r, i)));
            // The segments are added with the tag "N.x", and the stored name keeps what stands
            // before the dot.
            EXPECT_STREQ(get_tag_name_dtagger_result(r, i), "N");
        }
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(errors.any_starts_with("can't find the term"), c.warned);
        for (const auto &e : errors.raised())
            EXPECT_EQ(e.code, 1u) << e.text;
        free_dtagger_result(r);
    }
}

// The measure is the stem's length in bytes, less the 3 bytes of one UTF-8 syllable for the
// verb-like tags. "가다" as VB gives 6 - 3 = 3 and "하" gives 0, while "하" as N keeps its 3.
TEST(GrammarTaggerKrSegmentTest, TheRootMeasureLeavesOutTheFirstVerbSyllable)
{
    struct measure_case {
        const char *tag, *stem;
        uint32_t want;
        bool warned;
    };
    // Two bytes under VB are too short to take a syllable from, so the measure is held at 0 and
    // one error is raised instead of the unsigned value wrapping. "VB.x" is not treated like "VB":
    // the same two bytes count in full.
    const std::vector<measure_case> cases = {
        {"VB", "가다", 3, false}, {"VB", "하", 0, false}, {"AJ", "크", 0, false}, {"GAH.N", "abcdefghi", 6, false},
        {"N", "하", 3, false},    {"VB", "ab", 0, true},  {"VB.x", "ab", 2, false},
    };
    for (const measure_case &c : cases) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(kr_segment_root_measure(c.tag, c.stem), c.want) << c.tag << " " << c.stem;
        EXPECT_EQ(errors.count(), c.warned ? 1u : 0u) << c.tag << " " << c.stem;
        if (c.warned) {
            EXPECT_EQ(errors.raised()[0].code, 1u);
        }
    }
}

// "하다" has two readings on purpose. "하" is a verb or a noun, "다" an ending or a particle, and the
// allowed sequences pair VB with EM and N with JO, so the crossed pairs drop out and the root
// measure has to decide.
seg_test::hand_dictionary korean_words()
{
    seg_test::hand_dictionary h;
    h.type = MDIC_O_KR_SEG;
    h.stems = {{"하", {{"하", "VB"}, {"하", "N"}}}, {"다", {{"다", "EM"}, {"다", "JO"}}}, {"책", {{"책", "N"}}},
               {"을", {{"을", "JO"}}}};
    h.sequences = {"VB/EM/", "N/JO/"};
    return h;
}

class GrammarTaggerKrTest : public ::testing::Test {
  protected:
    // The kinds are registered once for the suite, before SetUp builds the first dictionary.
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }
    void SetUp() override
    {
        result = init_dtagger_result(DTAGGER_KR);
        tagger = init_kr_tagger();
        // The grammar entry holds the roots, a colon, the tags and a closing blank for one token.
        // The phrase expression asks for N followed by JO.
        fill(tagger, korean_words(), {"/책/을/:/N/JO/ "}, " N JO \n", dir);
    }
    void TearDown() override
    {
        free_dtagger_result(result);
        free_kr_tagger(tagger);
    }
    qv_test::ScratchDir dir;
    kr_tagger *tagger = nullptr;
    dtagger_result *result = nullptr;
};

TEST_F(GrammarTaggerKrTest, AOneSyllableVerbStemIsOrdinaryData)
{
    // "하다" is a verb stem of one syllable and an ending (measure 0 + 3) or a noun and a
    // particle (3 + 3): the verb wins, and its stem is measured without raising anything.
    qv_test::ErrorRecorder errors;
    // Each syllable is three bytes and the blank is byte 6, so the second token starts at 7 and
    // its particle at 10.
    EXPECT_EQ(consolidate_tag_string_kr_tagger(result, "하다 책을", tagger), 4u);
    EXPECT_EQ(results_of(result), (strings{"0-2 VB 하 하", "3-5 EM 다 다", "7-9 N 책 책", "10-12 JO 을 을"}));
    EXPECT_EQ(errors.count(), 0u);
}

// Without the switch both morphemes carry the range 0-5 and the whole word of their token. With it
// each has its own bytes and its own text, though the number of tags stays 2.
TEST_F(GrammarTaggerKrTest, TheSwitchChoosesConsolidation)
{
    EXPECT_EQ(general_tag_string_kr_tagger(result, "책을", tagger), 2u);
    EXPECT_EQ(results_of(result), (strings{"0-5 N 책 책을", "0-5 JO 을 책을"}));
    set_consolidate_kr_tagger(tagger, 1);
    // Emptying the result between the calls leaves no tags of the first run to be taken for those
    // of the second.
    clear_dtagger_result(result);
    EXPECT_EQ(general_tag_string_kr_tagger(result, "책을", tagger), 2u);
    EXPECT_EQ(results_of(result), (strings{"0-2 N 책 책", "3-5 JO 을 을"}));
}

TEST_F(GrammarTaggerKrTest, NounPhrasesUseTheConsolidatedSegments)
{
    // Each segment has positions of its own, so the phrase expression sees two tokens.
    EXPECT_EQ(extract_np_string_kr_tagger(result, "하다 책을", tagger), 1u);
    // The phrase runs from the first byte of "책" to the last of "을", with the roots joined by '#'.
    // The closing 2-3 are indexes into the tagged segments, after "하" at 0 and "다" at 1.
    EXPECT_EQ(phrases_of(result), (strings{"7-12 책을 책#을 2-3"}));
}

// The sweep refuses the first allocation, then the second, and so on, until a run ends without
// reaching the refused one. Results of the failed calls are not compared; they must be freeable,
// and the shared tagger must still answer as before.
TEST_F(GrammarTaggerKrTest, RefusedAllocationsLoseNothingButTheCall)
{
    const std::string text = "하다 책을 42";
    extract_np_string_kr_tagger(result, text.c_str(), tagger);
    const strings want = results_of(result), want_phrases = phrases_of(result);
    uint64_t n = 1;
    for (; n < 5000; n++) {
        dtagger_result *r = init_dtagger_result(DTAGGER_KR);
        bool failed = false;
        {
            // The recorder and the fault live in this inner block so that both are gone before the
            // result is freed and the next one is made.
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation fail(n);
            extract_np_string_kr_tagger(r, text.c_str(), tagger);
            failed = fail.failed();
        }
        free_dtagger_result(r);
        // No failure fired, so n is now larger than the number of allocations the call makes.
        if (!failed)
            break;
    }
    EXPECT_GT(n, 20u);   // the call does allocate: the sweep reached it
    EXPECT_LT(n, 5000u);
    // The same tagger went through all the failed calls, so a partial state left in it would show
    // as a difference from the answers taken at the start.
    clear_dtagger_result(result);
    extract_np_string_kr_tagger(result, text.c_str(), tagger);
    EXPECT_EQ(results_of(result), want);
    EXPECT_EQ(phrases_of(result), want_phrases);
}

}   // namespace
