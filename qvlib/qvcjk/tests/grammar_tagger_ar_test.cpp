// The ar and fa grammar taggers: unknown tokens by class, grammar entries with wild cards,
// the longer entry over two tokens, the simplest analysis without a match, ar segments
// against fa morphemes, noun phrases over the tags and texts without tokens.
#include <gtest/gtest.h>

#include "qvcjk/dtagger/ar_tagger.h"
#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/grammar_tagging.h"
#include "qvcjk/dtagger/token_lattice.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvcjk/tests/grammar_tagger_test_support.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/qv_diag.h"
#include "qvltk/sentence_tkzo.h"

namespace {

using grammar_tagger_test::fill;
using grammar_tagger_test::phrases_of;
using grammar_tagger_test::results_of;
using grammar_tagger_test::strings;

// Checks how the ar and fa taggers choose among dictionary analyses with the help of grammar
// entries, on a tiny dictionary made by hand. Each test builds a tagger through make, or fill for
// fa, tags a short text into a result and compares rows of the form "start-end tag root word",
// where both positions are inclusive byte offsets. Later tests call the lattice and the matcher
// directly, watch the trace output and refuse allocations one at a time. The dictionary's type
// decides which family it serves.
seg_test::hand_dictionary words(int32_t type)
{
    seg_test::hand_dictionary h;
    h.type = type;
    // kitab lists N before V. The tests expect V only where a grammar entry asks for it, and N
    // where no entry matches.
    h.stems = {{"kitab", {{"kitab", "N"}, {"kitab", "V"}}}, {"al", {{"al", "DET"}}}, {"qalam", {{"qalam", "N"}}}};
    h.sequences = {"N/", "V/", "DET/N/"};
    return h;
}

// Each test gets its own scratch directory and an empty ar result. The taggers stay null until a
// test builds them, and TearDown passes all three pointers to their free functions either way, so
// a test must not free them itself.
class GrammarTaggerArTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }
    void SetUp() override { result = init_dtagger_result(DTAGGER_AR); }
    void TearDown() override
    {
        free_dtagger_result(result);
        free_ar_tagger(tagger);
        free_fa_tagger(fa);
    }
    // Call it once per test: a second call would overwrite the tagger pointer and lose the first
    // one.
    void make(const strings &grammar, const std::string &expressions = "")
    {
        tagger = init_ar_tagger();
        fill(tagger, words(MDIC_O_AR_SEG), grammar, expressions, dir);
    }
    qv_test::ScratchDir dir;
    ar_tagger *tagger = nullptr;
    fa_tagger *fa = nullptr;
    dtagger_result *result = nullptr;
};

TEST_F(GrammarTaggerArTest, AnUnknownTokenTakesItsClass)
{
    make({"/qalam/:/N/ "});
    // The question mark stays inside its token, which is classed as ASCII; only the token that is
    // punctuation alone becomes PUNC.
    EXPECT_EQ(tag_string_ar_tagger(result, "42 zz? !", tagger), 3u);
    EXPECT_EQ(results_of(result), (strings{"0-1 NUMBER 42 42", "3-5 ASCII zz? zz?", "7-7 PUNC ! !"}));
    // Emptied so that the next comparison sees only the rows of the consolidated call.
    clear_dtagger_result(result);
    EXPECT_EQ(consolidate_tag_string_ar_tagger(result, "42", tagger), 1u);
    EXPECT_EQ(results_of(result), (strings{"0-1 NUMBER 42 42"}));
}

TEST_F(GrammarTaggerArTest, SentencesAreTaggedApartWithPositionsInTheWholeText)
{
    make({"/kitab/:/V/ /kitab/:/V/ "});
    tagger->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(tagger->sentence_tokenizer, nullptr);
    // Keeps the "." in the first sentence, which is why it shows up as a PUNC row at 12-12. That
    // sentence is then 13 bytes long, and the last kitab, at offset 1 of the second, lands on 14.
    tagger->sentence_tokenizer->keep_breaks = 1;
    // The pair matches inside the first sentence; the lone token of the second has no match
    // and takes its simplest analysis, placed after the first sentence's bytes.
    EXPECT_EQ(tag_string_ar_tagger(result, "kitab kitab . kitab", tagger), 4u);
    EXPECT_EQ(results_of(result),
              (strings{"0-4 V kitab kitab", "6-10 V kitab kitab", "12-12 PUNC . .", "14-18 N kitab kitab"}));
}

TEST_F(GrammarTaggerArTest, AWildCardRootTakesTheDictionaryRoot)
{
    // An entry gives roots, a colon, then tags, and ends with a blank. The star accepts any root,
    // while V still has to agree, so the second analysis of kitab is taken and its own root is
    // reported.
    make({"/*/:/V/ "});
    EXPECT_EQ(tag_string_ar_tagger(result, "kitab", tagger), 1u);
    EXPECT_EQ(results_of(result), (strings{"0-4 V kitab kitab"}));
}

TEST_F(GrammarTaggerArTest, TheTwoTokenEntryBeatsTheOneTokenEntries)
{
    // One token scores 90000 - 10000 + 200 + 5; two tokens 90000 - 20000 + 400 + 10: the
    // second token adds 210, far less than the 10000 a token takes off.
    make({"/kitab/:/N/ ", "/kitab/:/V/ /kitab/:/V/ "});
    // The two-token entry cannot match a single token, so the N entry decides.
    EXPECT_EQ(tag_string_ar_tagger(result, "kitab", tagger), 1u);
    EXPECT_EQ(results_of(result), (strings{"0-4 N kitab kitab"}));
    clear_dtagger_result(result);
    // The later pair agrees with the first on the token they share, so it is taken too.
    EXPECT_EQ(tag_string_ar_tagger(result, "kitab kitab kitab", tagger), 3u);
    EXPECT_EQ(results_of(result), (strings{"0-4 V kitab kitab", "6-10 V kitab kitab", "12-16 V kitab kitab"}));
}

TEST_F(GrammarTaggerArTest, WithoutAMatchTheSimplestAnalysisIsTaken)
{
    // The entry asks for qalam as V, but the dictionary knows it only as N, so nothing matches.
    make({"/qalam/:/V/ "});
    EXPECT_EQ(tag_string_ar_tagger(result, "alkitab qalam", tagger), 3u);
    // Two tokens give three rows: alkitab has two morphemes, and both carry the span of the whole
    // word.
    EXPECT_EQ(results_of(result), (strings{"0-6 DET al alkitab", "0-6 N kitab alkitab", "8-12 N qalam qalam"}));
}

TEST_F(GrammarTaggerArTest, ArGivesSegmentsAndFaMorphemes)
{
    // Roots and tags are paired by position within one token: al with DET, kitab with N.
    make({"/al/kitab/:/DET/N/ "});
    EXPECT_EQ(consolidate_tag_string_ar_tagger(result, "alkitab", tagger), 2u);
    // Consolidated ar rows end with the segment itself, al or kitab, while the fa rows below
    // repeat the whole word alkitab. The span is 0-6 in both.
    EXPECT_EQ(results_of(result), (strings{"0-6 DET al al", "0-6 N kitab kitab"}));
    fa = init_fa_tagger();
    fill(fa, words(MDIC_O_FA_SEG), {"/al/kitab/:/DET/N/ "}, "", dir);
    // The fixture's result was made for ar, so fa gets one of its own, freed here because TearDown
    // does not know it.
    dtagger_result *r = init_dtagger_result(DTAGGER_FA);
    EXPECT_EQ(tag_string_fa_tagger(r, "alkitab", fa), 2u);
    EXPECT_EQ(results_of(r), (strings{"0-6 DET al alkitab", "0-6 N kitab alkitab"}));
    free_dtagger_result(r);
}

TEST_F(GrammarTaggerArTest, NounPhrasesAreFoundOverTheTags)
{
    // One expression a line, written over tags: a blank parts the tokens and a slash the morphemes
    // of one token. The text reads DET/N N NUMBER N, so the first expression takes alkitab qalam,
    // the number ends it and the second takes the last kitab.
    make({"/kitab/:/N/ "}, " DET/N( N)? \n N \n");
    EXPECT_EQ(extract_np_string_ar_tagger(result, "alkitab qalam 42 kitab", tagger), 2u);
    // A phrase row holds the span, the text, the roots joined by # and the range of result rows.
    // The first phrase covers rows 0-2 although it has only two tokens.
    EXPECT_EQ(phrases_of(result),
              (strings{"0-12 alkitab qalam al#kitab#qalam 0-2", "17-21 kitab kitab 4-4"}));
    d_string *out = init_d_string(64);
    ASSERT_EQ(to_string_dtagger_result(out, result), 1);
    EXPECT_STREQ(get_buff_d_string(out), "0-12: alkitab qalam\n17-21: kitab\n");
    free_d_string(out);
}

TEST_F(GrammarTaggerArTest, OnlyTheSwitchedMemberTraces)
{
    // The switch has no way back: fa's is turned on, the member the other tests use least.
    make({"/kitab/:/N/ "});
    fa = init_fa_tagger();
    fill(fa, words(MDIC_O_FA_SEG), {"/kitab/:/N/ "}, "", dir);
    // Static, because the sink is a plain function pointer and its lambda cannot capture a local.
    static std::string seen;
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *text, size_t length) { seen.append(text, length); });
    _set_debug_mode_fa_tagger();
    // Drops anything recorded before this point, so that the text kept next comes from the ar call
    // alone.
    seen.clear();
    tag_string_ar_tagger(result, "kitab", tagger);
    const std::string ar_trace = seen;
    seen.clear();
    dtagger_result *r = init_dtagger_result(DTAGGER_FA);
    tag_string_fa_tagger(r, "kitab", fa);
    // The previous sink goes back before the checks, and later tests do not write into seen.
    set_qv_diag_sink(previous);
    free_dtagger_result(r);
    EXPECT_EQ(ar_trace.find("gram fso state"), std::string::npos);
    EXPECT_NE(seen.find("match rule: /kitab/:/N/ \n"), std::string::npos);
}

TEST_F(GrammarTaggerArTest, TheLatticeSpellsEveryAnalysisAndTheUnknownWords)
{
    make({"/*/:/V/ /42/:/NUMBER/ /a\\/b/:/*/ "});
    const char *words_[] = {"kitab", "42", "a/b"};
    const char *classes[] = {"ASCII", "NUMBER", "ASCII"};
    // Takes the words already split, with a class for each. kitab gets its analyses from the
    // dictionary; the other two are unknown there and are spelled with their class as tag.
    fso *lattice = init_token_fso_ar_tagger(words_, classes, 3, get_mdic_o_ar_tagger(tagger));
    ASSERT_NE(lattice, nullptr);
    EXPECT_EQ(stateType_fsobject(lattice, 0), 0);
    EXPECT_EQ(stateType_fsobject(lattice, 3), 3);
    dl_tab *positions = init_dl_tab(4);
    d_strings *analyses = init_d_strings(4);
    // One analysis comes back for each token, with the wild cards filled in: the star root becomes
    // kitab and the star tag ASCII. The slash in a/b is escaped, since a bare one would separate
    // two morphemes.
    ASSERT_EQ(match_token_with_grammar_ar_tagger(positions, analyses, lattice, 3, tagger->grammar), 3u);
    EXPECT_STREQ(get_at_d_strings(nullptr, analyses, 0), "/kitab/:/V/");
    EXPECT_STREQ(get_at_d_strings(nullptr, analyses, 1), "/42/:/NUMBER/");
    EXPECT_STREQ(get_at_d_strings(nullptr, analyses, 2), "/a\\/b/:/ASCII/");
    free_dl_tab(positions);
    rm_d_strings(analyses, 0);
    rm_fsobject(lattice);
    // The escaped root reads back as the word itself.
    EXPECT_EQ(tag_string_ar_tagger(result, "kitab 42 a/b", tagger), 3u);
    EXPECT_EQ(results_of(result), (strings{"0-4 V kitab kitab", "6-7 NUMBER 42 42", "9-11 ASCII a/b a/b"}));
}

TEST_F(GrammarTaggerArTest, RefusedAllocationsEndTheCallCleanly)
{
    make({"/*/:/V/ /al/kitab/:/DET/N/ "}, " DET/N ");
    for (bool consolidated : {false, true}) {
        uint64_t n = 1;
        // Refuses the first allocation, then the second and so on, until a call finishes before
        // reaching the refused one. The same tagger serves all rounds, so a refused call must
        // leave it usable.
        for (; n < 5000; n++) {
            // Created before the injector starts, so its own allocations are neither counted nor
            // refused.
            dtagger_result *r = init_dtagger_result(DTAGGER_AR);
            bool failed = false;
            {
                qv_test::ErrorRecorder errors;
                qv_test::FailNthAllocation fail(n);
                if (consolidated)
                    consolidate_tag_string_ar_tagger(r, "kitab alkitab 42", tagger);
                else
                    extract_np_string_ar_tagger(r, "kitab alkitab 42", tagger);
                failed = fail.failed();
            }
            // The result may be half filled at this point, and freeing it has to cope with that.
            free_dtagger_result(r);
            if (!failed)
                break;
        }
        // The lower bound shows that the refusals reached well into the call, the upper one that
        // the loop ended with a call that ran through.
        EXPECT_GT(n, 20u) << consolidated;
        EXPECT_LT(n, 5000u) << consolidated;
    }
}

TEST_F(GrammarTaggerArTest, TextsWithoutTokensAddNothing)
{
    make({"/kitab/:/N/ "});
    EXPECT_EQ(tag_string_ar_tagger(result, "   ", tagger), 0u);
    // The text is kept in the result even though it gave no token.
    EXPECT_STREQ(get_buff_d_string(get_original_string_dtagger_result(result)), "   ");
    EXPECT_EQ(extract_np_string_ar_tagger(result, "", tagger), 0u);
}

}   // namespace
