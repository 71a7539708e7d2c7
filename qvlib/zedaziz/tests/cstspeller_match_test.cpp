// The context-sensitive speller's matching: windows, rule runs, votes, winners and the
// confidence, over a small tagger of a dozen English words.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zedaziz/cstspeller/cstspeller_match.h"
#include "zedaziz/tests/cstspeller_test_support.h"

namespace {

using cstspeller_test::CstspellerTest;

std::string repeated(const char *word, int times)
{
    std::string text;
    for (int i = 0; i < times; i++)
        text += word;
    return text;
}

// The index is the word under test and window the words asked for on each side; start and length
// are what remains inside the text. Among ten words, index 5 with window 3 spans words 2 to 8, so
// start 2 and length 7.
struct WindowCase {
    uint32_t index;
    int32_t window;
    uint32_t start, length;
};

TEST_F(CstspellerTest, TheWindowTakesTheWordsOnEachSideUpToTheText)
{
    static const WindowCase kCases[] = {
        {1, 3, 0, 5}, {5, 3, 2, 7}, {9, 3, 6, 4}, {0, 0, 0, 1}, {4, 100, 0, 10}, {0, 3, 0, 4},
    };
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    cstspeller_internal *in = engine_->internal;
    const uint32_t target = inString_alph_o(s->alph, "_QVW_", nullptr);
    clear_cstspeller_internal(in);
    // The text is tagged once and all windows are taken from the same tagged words, so each case
    // also shows that the marker of the case before is gone.
    ASSERT_EQ(apply_tagging_cstspeller_internal(in, "we go to the car then we go to the", s, engine_->tagger_engine),
              10u);
    for (const WindowCase &c : kCases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.window));
        EXPECT_EQ(get_context_words_cstspeller_internal(in, s, c.index, c.window), c.length);
        EXPECT_EQ(in->window_start, c.start);
        EXPECT_EQ(in->window_length, c.length);
        // The word under test alone carries the target marker, as its last symbol.
        const uint32_t at = c.index - c.start;
        // The symbols lie in rows of CSTSPELLER_MAX_SYMBOLS, one row per window position, counted
        // from the window start and not from the text. For index 5 with start 2 the target is row
        // 3.
        EXPECT_EQ(in->symbols[at * CSTSPELLER_MAX_SYMBOLS + in->nb_symbols[at] - 1], target);
        for (uint32_t p = 0; p < c.length; p++)
            EXPECT_TRUE(p == at || in->symbols[p * CSTSPELLER_MAX_SYMBOLS + in->nb_symbols[p] - 1] != target) << p;
    }
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, AVoteThatRanOutOfMemorySaysSo)
{
    // The match gives up on such a vote instead of suggesting from the votes it had so far.
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    cstspeller_internal *in = engine_->internal;
    clear_cstspeller_internal(in);
    ASSERT_EQ(apply_tagging_cstspeller_internal(in, "there car is big", s, engine_->tagger_engine), 4u);
    ASSERT_EQ(get_context_words_cstspeller_internal(in, s, 0, 3), 4u);
    ASSERT_EQ(in->matches_capacity, 0u);   // the first vote grows the run buffer
    {
        qv_test::FailNthAllocation fail(1);
        EXPECT_EQ(vote_cstspeller_internal(in, s), QV_NONE);
        EXPECT_TRUE(fail.failed());
    }
    // The same internal state votes again without being cleared, so a failed vote must leave the
    // tagged words and the window usable.
    EXPECT_NE(vote_cstspeller_internal(in, s), QV_NONE);
    rm_cstspeller(s, 0);
}

// The tested count takes in the words that belong to a confusion set whether or not a rule fired
// for them, so a lone "there" gives 1 and no suggestion.
struct MatchCase {
    const char *text;
    uint32_t tested;
    const char *want;   // "input>suggestion@confidence" per suggestion
};

TEST_F(CstspellerTest, EveryWordOfASetGetsTheWinnerOfItsVotes)
{
    // The confidences follow from the lead in votes: 100 gives 0.462, 150 gives 0.635 and 80 gives
    // 0.380. A changed weight in the test rules shows up here.
    static const MatchCase kCases[] = {
        {"there car is big", 1, "there>their@0.462"},
        {"their is a car", 1, "their>there@0.462"},
        {"there is", 1, "there>there@0.462"},   // the word under test may win itself
        {"bigger then the house", 1, "then>than@0.635"},
        {"we go too go", 1, "too>to@0.380"},
        {"they're house is bigger then their car", 3, "they're>their@0.462 then>than@0.635 their>their@0.462"},
        {"there", 1, ""},                       // no rule fires: no candidate
        {"the car is red", 0, ""},              // no word of a confusion set
        {"", 0, ""},
    };
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    for (const MatchCase &c : kCases) {
        SCOPED_TRACE(c.text);
        uint32_t tested = 0;
        EXPECT_EQ(suggestions(c.text, s, &tested), c.want);
        EXPECT_EQ(tested, c.tested);
    }
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, SuggestionsCarryTheSpansOfTheWordUnderTest)
{
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(match_cstspeller(result_, "we go too go", s, context_, engine_), 1u);
    int32_t start = -1, end = -1, first = -1, next = -1;
    // Character positions include their end, word positions do not: the word "too" covers
    // characters 6 to 8, and words 2 up to but without 3.
    ASSERT_EQ(get_pos_cstspeller_result(result_, 0, &start, &end, &first, &next), 1);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(next, 3);
    start = end = -1;
    EXPECT_EQ(get_char_pos_cstspeller_result(result_, 0, &start, &end), 1);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 8);
    // Out of range: nothing, and nothing written.
    EXPECT_EQ(get_pos_cstspeller_result(result_, 1, &start, &end, &first, &next), 0);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(get_input_word_cstspeller_result(result_, 1), nullptr);
    EXPECT_EQ(get_suggested_word_cstspeller_result(result_, 1), nullptr);
    EXPECT_EQ(get_confidence_suggestion_cstspeller_result(result_, 1), 0.0f);
    clear_cstspeller_result(result_);
    EXPECT_EQ(get_nb_suggestions_cstspeller_result(result_), 0u);
    EXPECT_EQ(get_input_word_cstspeller_result(result_, 0), nullptr);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, ARuleWithoutTheTargetFiresAnywhereInTheWindow)
{
    cstspeller *s = speller({":DT/:NN$their$there$100"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(suggestions("there is the car", s), "there>their@0.462");
    EXPECT_EQ(suggestions("the car is there", s), "there>their@0.462");
    // The window stays at 1 for the rest of this test. The word "there" then sees only itself and
    // "is", while the run "the car" starts at word 4.
    set_cstspeller_context_window(context_, 1);
    EXPECT_EQ(get_cstspeller_context_window(context_), 1);
    EXPECT_EQ(suggestions("there is we go the car", s), "");   // the run lies outside the window
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, ARuleFiresOnceForEveryRunOfItsContext)
{
    cstspeller *s = speller({":NN$their$there$100"});
    ASSERT_NE(s, nullptr);
    char want[64];
    // The words car, house and car are three runs of :NN at 100 votes each, so "their" gets 300
    // against 0, a confidence of about 0.905.
    snprintf(want, sizeof want, "there>their@%.3f", confidence_cstspeller(300, 0));
    EXPECT_EQ(suggestions("there car house car", s), want);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, TheSameContextMakesOneRuleWithTwoVotes)
{
    cstspeller *s = speller({"_QVW_/:NN$their$there$100", "_QVW_/:NN$they're$there$40"}, true);
    ASSERT_NE(s, nullptr);
    // The two lines share a context and become one rule, yet each keeps its vote and its own
    // confusion set. The margin is 100 - 40 = 60, a confidence of about 0.291.
    EXPECT_EQ(s->nb_rules, 1u);
    EXPECT_EQ(s->nb_votes[0], 2u);
    EXPECT_EQ(s->nb_sets, 2u);
    char want[64];
    snprintf(want, sizeof want, "there>their@%.3f", confidence_cstspeller(100, 40));
    EXPECT_EQ(suggestions("there car", s), want);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, EqualTotalsGoToTheCandidateThatScoredFirstWithConfidenceZero)
{
    // "there" completes a run at the next position already, ":NN" one position later.
    cstspeller *s = speller({":NN$their$there$100", "there$they're$there$100"});
    ASSERT_NE(s, nullptr);
    // Both candidates total 100, so the margin is 0. The winner comes from the rule added second:
    // the order of the rules does not decide a tie.
    EXPECT_EQ(suggestions("there car", s), "there>they're@0.000");
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, IdenticalConfusionListsShareOneSet)
{
    cstspeller *s = speller({"_QVW_/:NN$their$there/they're$100", "_QVW_/:VBZ$their$there/they're$10",
                             "_QVW_/car$their$there$10"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nb_rules, 3u);
    // A set holds the preferred word together with those it replaces; context and weight play no
    // part. The first two rules share three words, the third has only two.
    EXPECT_EQ(s->nb_sets, 2u);
    EXPECT_EQ(s->set_sizes[0], 3u);
    EXPECT_EQ(s->set_sizes[1], 2u);
    rm_cstspeller(s, 0);

    // A preferred word may hold a '/': its list differs from the one split there.
    s = speller({"_QVW_$a/b$c$1", "_QVW_/_w$a$b/c$1"});
    ASSERT_NE(s, nullptr);
    // Joined with slashes both lists would read a/b/c, but the first is the words a/b and c, the
    // second a, b and c. One shared set would test the wrong words.
    EXPECT_EQ(s->nb_sets, 2u);
    EXPECT_EQ(s->set_sizes[0], 2u);
    EXPECT_EQ(s->set_sizes[1], 3u);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, ASpellerWithoutTaggerTestsNoWord)
{
    cstspeller *s = speller({"_QVW_/:NN$their$there$100"}, false, false);
    ASSERT_NE(s, nullptr);
    uint32_t tested = 7;
    EXPECT_EQ(suggestions("there car", s, &tested), "");
    EXPECT_EQ(tested, 0u);
    EXPECT_EQ(get_tagger_cstspeller(s), nullptr);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, TheReservedSymbolsTakeTheFirstNumbers)
{
    cstspeller *s = speller({"a\\$b/_QVW_$to$too$5"});
    ASSERT_NE(s, nullptr);
    static const char *const kNames[] = {"CSTSPELLER_ID_EPSILON", "CSTSPELLER_ID_DEFAULT",
                                         "CSTSPELLER_ID_UNKNOWN_WORD", "CSTSPELLER_ID_UNKNOWN_TAG",
                                         "CSTSPELLER_ID_RESERVED_1", "CSTSPELLER_ID_RESERVED_5"};
    // These must equal the CSTSPELLER_ID constants, which are used directly as labels in the
    // cyclic automaton test. Reserved 1 to 5 take 4 to 8, and _QVW_ shows up as 9 in the display
    // test.
    static const uint32_t kNumbers[] = {0, 1, 2, 3, 4, 8};
    for (size_t i = 0; i < std::size(kNames); i++)
        EXPECT_EQ(inString_alph_o(s->alph, kNames[i], nullptr), kNumbers[i]) << kNames[i];
    // "\$" is a literal dollar inside a symbol.
    EXPECT_NE(inString_alph_o(s->alph, "a$b", nullptr), QV_NONE);
    EXPECT_EQ(get_at_static_dl2_tab(s->vote_weights, 0, 0), 5);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, MalformedRulesAreReportedAndDropped)
{
    // The lines lack a field or leave a symbol or word empty. In the last one the escaped dollar
    // splits nothing, so a$pref is the context and only three fields remain.
    static const char *const kBad[] = {
        "no dollar at all", "ctx$pref", "ctx$pref$repl", "$pref$repl$1", "a//b$pref$repl$1",
        "a/$pref$repl$1", "a$$repl$1", "a$pref$x//y$1", "a\\$pref$repl$1",
    };
    cstspeller_builder *b = init_cstspeller_builder();
    cstspeller_builder_engine *e = init_cstspeller_builder_engine();
    ASSERT_NE(b, nullptr);
    for (const char *line : kBad) {
        SCOPED_TRACE(line);
        qv_test::ErrorRecorder errors;
        // A malformed line still returns 1: it is reported and dropped while the builder goes on,
        // so the return value does not tell a caller that a rule was lost.
        EXPECT_EQ(add_rule_cstspeller_builder(b, line, e), 1);
        EXPECT_EQ(errors.last(), std::string("Bad format for rule ") + line + ".");
    }
    EXPECT_EQ(build_cstspeller_from_builder(b, e), nullptr);   // no rule was kept
    rm_cstspeller_builder(b);
    rm_cstspeller_builder_engine(e, 0);
}

TEST_F(CstspellerTest, TheWeightIsReadAsAtolReadsIt)
{
    // The three contexts differ, so they make rules 0 to 2 in the order given, each with a single
    // vote at column 0.
    cstspeller *s = speller({"a/_QVW_$to$too$ 12x", "b/_QVW_$to$too$-7", "c/_QVW_$to$too$99999999999"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(get_at_static_dl2_tab(s->vote_weights, 0, 0), 12);
    EXPECT_EQ(get_at_static_dl2_tab(s->vote_weights, 1, 0), -7);
    EXPECT_EQ(get_at_static_dl2_tab(s->vote_weights, 2, 0), INT32_MAX);   // held to 32 bits
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, TheConfidenceFollowsTheLogisticOfTheMargin)
{
    struct Case {
        int64_t best, runner_up;
        double want;
    };
    // The values are those of 2 / (1 + exp(-m / 100)) - 1 for a margin m. Only the difference
    // counts, so 0 against -100 equals 100 against 0, and in the last case its size matters and
    // not its sign.
    static const Case kCases[] = {{100, 100, 0.0}, {100, 0, 0.46211716}, {0, -100, 0.46211716},
                                  {1000, 0, 0.99990920}, {-50, 0, 0.24491866}};
    for (const Case &c : kCases)
        EXPECT_NEAR(confidence_cstspeller(c.best, c.runner_up), c.want, 1e-7) << c.best << " " << c.runner_up;
}

TEST_F(CstspellerTest, ALongTextCostsTheWindowPerWordToTest)
{
    // Many runs alive at once: every position starts one and most continue.
    cstspeller *s = speller({"_w/_w/_w/_w/_w/_w/_w/_w/_w/_w/_w/_w/_w/_w/_QVW_$to$too$1", ":RB/:RB/:RB$to$too$1"});
    ASSERT_NE(s, nullptr);
    // A window now spans at most 41 words, however long the text is. The long context needs words
    // to the left of the target, which the first words lack, so the :RB rule gives these their
    // suggestion.
    set_cstspeller_context_window(context_, 20);
    uint32_t tested = 0;
    suggestions(repeated("too ", 3000).c_str(), s, &tested);
    EXPECT_EQ(tested, 3000u);
    EXPECT_EQ(get_nb_suggestions_cstspeller_result(result_), 3000u);
    // The run buffer is reused from word to word, so its size must depend on the window and the
    // rules and not on the 3000 words.
    EXPECT_LE(engine_->internal->matches_capacity, 4096u);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, ACorruptCyclicRuleAutomatonKeepsTheRunsBounded)
{
    // A stored automaton is not trusted to be the tree of contexts a builder makes: here two
    // states lead to each other on every symbol of a position, so the runs would triple at
    // each one. No tree has two runs in one state at one position.
    cstspeller *s = speller({"_w/_w$to$too$1"});
    ASSERT_NE(s, nullptr);
    const uint32_t labels[] = {inString_alph_o(s->alph, "too", nullptr), CSTSPELLER_ID_UNKNOWN_WORD,
                               CSTSPELLER_ID_UNKNOWN_TAG, inString_alph_o(s->alph, "_w", nullptr)};
    at_l44 *a = init_at_l44(8);
    ASSERT_NE(a, nullptr);
    add_state_at_l44(a);
    add_state_at_l44(a);
    for (const uint32_t label : labels) {
        ASSERT_NE(add_tr_at_l44_ordered(a, 0, label, 1), nullptr);
        ASSERT_NE(add_tr_at_l44_ordered(a, 1, label, 0), nullptr);
    }
    set_type_at_l44(a, 1, 1);
    fso *cyclic = at_l44_to_fsobject(a);
    ASSERT_NE(cyclic, nullptr);
    mul_dir_4 *compact = fso_to_mul_dir_4(cyclic, 0);
    rm_fsobject(cyclic);
    ASSERT_NE(compact, nullptr);
    rm_fsobject(s->rules);
    s->rules = mul_dir_4_to_fsobject(compact);
    ASSERT_NE(s->rules, nullptr);
    // The speller counts as a holder of the automaton put into it, a hold that rm_cstspeller gives
    // up at the end.
    s->rules->count++;
    // Six words on each side and the word itself make 13, so the middle word sees the whole text.
    // Runs tripling over 13 positions would reach 1594323, against the 64 allowed below.
    set_cstspeller_context_window(context_, 6);
    uint32_t tested = 0;
    suggestions(repeated("too ", 13).c_str(), s, &tested);
    EXPECT_EQ(tested, 13u);
    EXPECT_EQ(get_nb_suggestions_cstspeller_result(result_), 13u);
    EXPECT_LE(engine_->internal->matches_capacity, 64u);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, TheDisplaysUseTheirFormats)
{
    cstspeller *s = speller({"_QVW_/:NN$their$there$100", "_QVW_/:NN$they're$there$40"}, true);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(match_cstspeller(result_, "we there car", s, context_, engine_), 1u);
    char *bytes = nullptr;
    size_t size = 0;
    // The buffer and its size are valid once the stream is flushed or closed, so they are read
    // only after fclose, and the caller frees the buffer.
    FILE *out = open_memstream(&bytes, &size);
    ASSERT_EQ(display_cstspeller_result(out, result_), 1);
    fclose(out);
    char want[256];
    // The output is compared byte for byte, the spelling of its labels included. The word "there"
    // covers characters 3 to 7, and the margin of 60 prints as 0.291, padded to eight places.
    snprintf(want, sizeof want, "nb suggesstions: 1\nINPUT:0[3-7]:there [SUGGESSTION:their (SCORE:%8.3f)]\n",
             confidence_cstspeller(100, 40));
    EXPECT_EQ(std::string(bytes, size), want);
    free(bytes);

    out = open_memstream(&bytes, &size);
    // This prints what the last match left in the engine, so no other match may come between the
    // two.
    display_cstspeller_internal(out, engine_->internal, s);
    fclose(out);
    const std::string debug(bytes, size);
    free(bytes);
    EXPECT_EQ(debug.rfind("ambiguous word :there\n0: [", 0), 0u) << debug;
    EXPECT_NE(debug.find("there("), std::string::npos);
    EXPECT_NE(debug.find("_QVW_(9), ]\n2: ["), std::string::npos) << debug;   // the marker ends the target's symbols
    EXPECT_NE(debug.find("nb potential targets:2\ntheir("), std::string::npos) << debug;
    EXPECT_NE(debug.find("):100[NB: 1(0,_QVW_/:NN$their$there$100) ]\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.substr(debug.size() - 3), "\n\n\n");

    // The standard form writes to the console the program hands over, and nowhere without one.
    EXPECT_EQ(display_cstspeller_result_std(result_, nullptr), 0);
    out = open_memstream(&bytes, &size);
    EXPECT_EQ(display_cstspeller_result_std(result_, out), 1);
    fclose(out);
    EXPECT_EQ(std::string(bytes, size), want);
    free(bytes);
    rm_cstspeller(s, 0);
}

TEST_F(CstspellerTest, ABuilderWithoutRulesGivesNoSpeller)
{
    cstspeller_builder *b = init_cstspeller_builder();
    cstspeller_builder_engine *e = init_cstspeller_builder_engine();
    EXPECT_EQ(build_cstspeller_from_builder(b, e), nullptr);
    rm_cstspeller_builder(b);
    rm_cstspeller_builder_engine(e, 0);
}

TEST_F(CstspellerTest, UsesAreDroppedOnlyByTheOwner)
{
    cstspeller *s = default_speller();
    ASSERT_NE(s, nullptr);
    // The count is set by hand to stand for a second holder. The first release by owner 0 leaves
    // one use, and the last one frees the speller, after which s may not be read.
    s->count = 2;
    rm_cstspeller(s, 5);   // another owner: nothing
    EXPECT_EQ(s->count, 2u);
    rm_cstspeller(s, 0);
    EXPECT_EQ(s->count, 1u);
    rm_cstspeller(s, 0);
}

}   // namespace
