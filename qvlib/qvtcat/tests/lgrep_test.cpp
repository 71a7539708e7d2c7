// Linguistic grep over tiny dictionaries, taggers and grammars.
#include "qvtcat/lgrep/lgrep.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/rtn.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/tests/wdic_sentence_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtcat/tests/label_paths_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// Words with one reading or two: "go" V, "run" and "dog" V or N; unknown words get "inc".
wtagger_test::dictionary_recipe ambiguous()
{
    // The number beside a word picks one of the reading lines, counted from 0: "go" with 0 takes
    // ":V", while "run" and "dog" with 1 take ":V,:N".
    return {"2\nvn\n:V\n:V,:N\n", {{"go", 0}, {"run", 1}, {"dog", 1}}, true};
}

// A deterministic pattern of paths over alph (a tree of their prefixes), each a line of
// labels cut at blanks.
fso *pattern_of(alph_o *alph, const std::vector<std::string> &paths)
{
    return label_paths::tree_of_paths(alph, paths);
}

// The table is flat: match k has its start at 2k and its end at 2k + 1, so n = 2 reads cells 0 to
// 3. Ends are exclusive, which makes "Dog" at the start of a text {0, 3}. n must be the count the
// search returned, because cells past 2n may still hold spans of an earlier call on the same
// table.
Spans spans_of(const dl_tab *positions, uint32_t n)
{
    Spans out;
    for (uint32_t k = 0; k < n; k++)
        out.emplace_back(get_at_dl_tab(positions, 2 * k), get_at_dl_tab(positions, 2 * k + 1));
    return out;
}

// The replacements lie end to end in one buffer, each closed by a zero byte. Copying from `at`
// stops at that byte, and the extra 1 steps over it: after "(*NP dog *NP) ", which is 14
// characters, the next text starts at offset 15. n has to match the number of texts written, since
// nothing in the buffer marks the last one.
std::vector<std::string> texts_of(const d_string *replacements, uint32_t n)
{
    std::vector<std::string> out;
    const char *at = get_buff_d_string(replacements);
    for (uint32_t k = 0; k < n; k++) {
        out.emplace_back(at);
        at += out.back().size() + 1;
    }
    return out;
}

// The pattern's texts are the dictionary's before any reading is made.
void know_pattern_texts(alph_o *alph)
{
    // The dictionary recipes list none of these texts: they are meta words, the reading of unknown
    // words, an unknown word and a capitalised form. Adding them up front gives them their numbers
    // in the shared alphabet before a pattern or a lattice refers to them.
    for (const char *text : {"#w", "#cap", "#alpha", "inc", "zz", "Dog"})
        inAddString_alph_o(alph, text);
}

// A fresh dictionary, engine and pair of result buffers serve each test. The alphabet is borrowed
// from the dictionary, so patterns built over `alph_` use the same letter numbers as the lattices
// the dictionary produces, and TearDown has no separate release for it.
class Lgrep : public ::testing::Test {
  protected:
    void SetUp() override
    {
        w_ = wtagger_test::make_dictionary(ambiguous());
        ASSERT_NE(w_, nullptr);
        alph_ = w_->mrph_dic->alph;
        know_pattern_texts(alph_);
        e_ = init_tag_engine();
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override
    {
        free_dl_tab(positions_);
        free_d_string(replacements_);
        rm_tag_engine(e_, 0);
        rm_wdic(w_, 0);
    }
    // Builds the pattern, searches and releases the pattern before returning. The spans are plain
    // offsets in `positions_`, so they stay readable once the pattern is gone.
    Spans grep(const char *text, const std::vector<std::string> &paths)
    {
        fso *p = pattern_of(alph_, paths);
        const uint32_t n = lgrep_str(positions_, text, p, w_, w_->tokenizer, e_);
        rm_fsobject(p);
        return spans_of(positions_, n);
    }

    wdic *w_ = nullptr;
    alph_o *alph_ = nullptr;
    tag_engine *e_ = nullptr;
    dl_tab *positions_ = init_dl_tab(4);
    d_string *replacements_ = init_d_string(16);
};

// In "Dog run zz" the words cover 0 to 3, 4 to 7 and 8 to 10. A span runs from the start of the
// first matched word to the end of the last, so "## N dog ## V run" gives {0, 7}, blank included.
// "Dog" is reachable both by its readings, spelled "dog", and by its own spelling after "#cap".
TEST_F(Lgrep, TagPatternsMatchAcrossTheAmbiguousLatticeAndItsMetaWords)
{
    const char *text = "Dog run zz";
    struct {
        std::vector<std::string> pattern;
        Spans spans;
    } cases[] = {
        {{"## N dog ## V run"}, {{0, 7}}},
        {{"## V dog ## N run"}, {{0, 7}}},    // the other readings of both words
        {{"## N go"}, {}},
        {{"#cap Dog"}, {{0, 3}}},
        {{"#cap run"}, {}},                    // "run" is not capitalised
        {{"#w run ## inc zz"}, {{4, 10}}},
        {{"#alpha zz"}, {{8, 10}}},
        {{"## N dog ## V run ## inc zz"}, {{0, 10}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(grep(text, c.pattern), c.spans) << c.pattern[0];
}

TEST_F(Lgrep, OneWordMatchedCoversTheWord)
{
    EXPECT_EQ(grep("dog", {"## N dog"}), (Spans{{0, 3}}));
    // Offsets count from the start of the text, not from the first word: the two leading blanks
    // move the word to 2, and the trailing blank stays outside the span.
    EXPECT_EQ(grep("  dog ", {"#w dog"}), (Spans{{2, 5}}));
}

TEST_F(Lgrep, AMatchStartingInsideAWordSpansFromThatWord)
{
    // The state after a word's separator counts that word already; the span still starts
    // at the word, never at the next one.
    EXPECT_EQ(grep("Dog run zz", {"N dog ## V run"}), (Spans{{0, 7}}));
    // With no leading "##" the match begins at the reading label, already past the separator of
    // "zz". The span is still {8, 10}, the whole word.
    EXPECT_EQ(grep("Dog run zz", {"inc zz"}), (Spans{{8, 10}}));
}

// Zero is the one answer for an empty text, for a word the text lacks, and for a null text,
// dictionary or engine. A caller can't tell these apart by the count.
TEST_F(Lgrep, NothingToMatchGivesZero)
{
    EXPECT_EQ(grep("", {"## N dog"}), Spans{});
    // "go" is a known verb here, so the zero comes from the text and not from an unknown label.
    EXPECT_EQ(grep("dog", {"## V go"}), Spans{});
    fso *p = pattern_of(alph_, {"## N dog"});
    EXPECT_EQ(lgrep_str(positions_, nullptr, p, w_, w_->tokenizer, e_), 0u);
    EXPECT_EQ(lgrep_str(positions_, "dog", p, nullptr, w_->tokenizer, e_), 0u);
    EXPECT_EQ(lgrep_str(positions_, "dog", p, w_, w_->tokenizer, nullptr), 0u);
    rm_fsobject(p);
}

TEST_F(Lgrep, ScratchGoesBackToTheEngine)
{
    fso *p = pattern_of(alph_, {"## N dog"});
    ASSERT_EQ(lgrep_str(positions_, "dog run", p, w_, w_->tokenizer, e_), 1u);
    // The pool is measured after a first search, because that call may create the automata later
    // ones reuse. Ten more searches must leave the number unchanged; a drift would show that a
    // search takes scratch from the pool without returning it, or the reverse.
    const uint32_t pooled = e_->mrph_engine->fso_pool->nb_fso;
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(lgrep_str(positions_, "dog run", p, w_, w_->tokenizer, e_), 1u);
    EXPECT_EQ(e_->mrph_engine->fso_pool->nb_fso, pooled);
    rm_fsobject(p);
}

// This form takes neither tokenizer nor engine, just the dictionary. The result has the same
// layout as the others: "run" in "go run" is {3, 6}.
TEST_F(Lgrep, TheDictionaryFormMakesItsOwnEngine)
{
    fso *p = pattern_of(alph_, {"## V run"});
    ASSERT_EQ(lgrep_str_with_wdic(positions_, "go run", p, w_), 1u);
    EXPECT_EQ(spans_of(positions_, 1), (Spans{{3, 6}}));
    rm_fsobject(p);
}

TEST_F(Lgrep, APatternOverAnExtendableCopyMeetsTheLatticeThroughItsTexts)
{
    // A pattern compiled for one call over a copy of an unrelated alphabet (as the lexical
    // matcher's are) numbers its letters apart from the dictionary's: the search reads them
    // by text, and a label no lattice letter spells matches nothing.
    alph_o *base = init_default_alph_o(10);
    // The test takes a use of its own on `base` here and on `own` below, so that patterns can come
    // and go in the loop without taking the alphabets with them. The two rm_alph_o calls at the
    // end give these uses back, the copy before the alphabet it extends.
    add_count_alph_o(base);
    for (const char *text : {"unused", "other"})
        inAddString_alph_o(base, text);
    alph_o *own = create_extandable_alph_o(base);
    ASSERT_NE(own, nullptr);
    add_count_alph_o(own);
    // "N" enters the copy ahead of the other pattern labels, so its number follows from this
    // alphabet's own order of insertion. Comparing numbers with the dictionary's would pair up the
    // wrong letters.
    inAddString_alph_o(own, "N");
    struct {
        std::vector<std::string> pattern;
        Spans spans;
    } cases[] = {
        {{"## N dog ## V run"}, {{0, 7}}},
        {{"#w run ## inc zz"}, {{4, 10}}},
        {{"#w quux", "## V run"}, {{4, 7}}},   // "quux" is nowhere in the lattice
    };
    // The patterns share `own`, which keeps growing from case to case as new labels are added. In
    // the last case "#w quux" and "## V run" are alternatives of one pattern, and the unmatched
    // one must not hide the match of the other at {4, 7}.
    for (const auto &c : cases) {
        fso *p = pattern_of(own, c.pattern);
        const uint32_t n = lgrep_str(positions_, "Dog run zz", p, w_, w_->tokenizer, e_);
        EXPECT_EQ(spans_of(positions_, n), c.spans) << c.pattern[0];
        rm_fsobject(p);
    }
    // Looking a pattern label up by its text must not insert it: "quux" is still unknown to the
    // dictionary's alphabet after the searches.
    EXPECT_EQ(inString_alph_o(alph_, "quux", nullptr), QV_NONE);
    rm_alph_o(own, 0);
    rm_alph_o(base, 0);
}

TEST_F(Lgrep, LexicalGrepReadsTheTokensOnly)
{
    alph_o *own = init_default_alph_o(10);
    add_count_alph_o(own);   // this test's use: it outlives the first pattern
    fso *p = pattern_of(own, {"run zz"});
    // The pattern names bare words with no "##", "#w" or reading between them, because the lexical
    // search runs over the token sequence itself. "run zz" covers {4, 10}.
    const uint32_t n = lgrep_lexical_str(positions_, "Dog run zz", p, w_->tokenizer, e_);
    EXPECT_EQ(spans_of(positions_, n), (Spans{{4, 10}}));
    rm_fsobject(p);
    fso *tags = pattern_of(own, {"## N dog"});   // no readings and no meta words here
    // The same pattern finds "dog" in the dictionary search. Here its labels "##" and "N" meet no
    // token, so the count is 0.
    EXPECT_EQ(lgrep_lexical_str(positions_, "dog", tags, w_->tokenizer, e_), 0u);
    rm_fsobject(tags);
    rm_alph_o(own, 0);
}

TEST_F(Lgrep, LexicalGrepLeavesThePatternsAlphabetAsItWas)
{
    // The pattern is shared between threads: the text's new tokens go to the engine's
    // layer over its alphabet, never into the alphabet itself.
    alph_o *own = init_default_alph_o(10);
    fso *p = pattern_of(own, {"run zz"});
    // The size is taken after the pattern is built, since building it adds "run" and "zz". From
    // here on the number must not move, although the text brings "Dog" and "quux", which the
    // pattern doesn't have.
    const uint32_t letters = nbStrings_alph_o(own);
    // The second round repeats the search with an engine that has already met the new tokens, so
    // leftovers of the first round would show as a wrong span.
    for (int i = 0; i < 2; i++) {
        const uint32_t n = lgrep_lexical_str(positions_, "Dog run zz quux", p, w_->tokenizer, e_);
        EXPECT_EQ(spans_of(positions_, n), (Spans{{4, 10}}));
    }
    // Both checks on the alphabet stand before rm_fsobject: this test takes no use of its own on
    // it, unlike the one above, so it may not be touched once the pattern is released.
    EXPECT_EQ(nbStrings_alph_o(own), letters);
    EXPECT_EQ(inString_alph_o(own, "quux", nullptr), QV_NONE);
    rm_fsobject(p);
}

TEST_F(Lgrep, SubstitutionIsTheCleanedParseOrTheMatchItself)
{
    rtn_test::RtnPtr g = rtn_test::grammar_of("*S = ## *NP\n*NP = N dog\n", "*S");
    ASSERT_NE(g, nullptr);
    // The grammar is read with labels of its own; this brings it onto the dictionary's alphabet.
    // It has to happen before the search, so that "##", "N" and "dog" mean the same letters in the
    // grammar, the pattern and the text.
    unify_alph_rtn(g.get(), alph_);
    fso *p = pattern_of(alph_, {"## N dog", "## V run"});
    const uint32_t n = lgrep_sedrtn_str(positions_, replacements_, "dog run", p, g.get(), w_, nullptr, e_);
    ASSERT_EQ(n, 2u);
    // Spans and replacements run in parallel: text k replaces span k. The first match parses as *S
    // over *NP, and cleaning drops the outer *S brackets, "##" and "N", which leaves "(*NP dog
    // *NP) ".
    EXPECT_EQ(spans_of(positions_, n), (Spans{{0, 3}, {4, 7}}));
    // "run" as a verb is no *NP: its replacement is its own text.
    EXPECT_EQ(texts_of(replacements_, n), (std::vector<std::string>{"(*NP dog *NP) ", "run"}));
    rm_fsobject(p);
}

TEST(LgrepPath, CleanedFirstPathKeepsWordsAndBrackets)
{
    // A path loses its first and last label, which are normally the brackets of the start symbol,
    // and then its meta words and readings. "(*S (*NP dog *NP) *S)" becomes "(*NP dog *NP) ", with
    // a blank after each label kept. A single label is first and last at once, so "x" leaves
    // nothing, and neither does an empty path.
    struct {
        std::vector<std::string> labels;
        std::string cleaned;
    } cases[] = {
        {{"(*S", "##", "N", "dog", "##", "V", "run", "*S)", "$"}, "dog *S) "},
        {{"(*S", "#w", "Dog", "##", "N", "dog", "*S)"}, "Dog dog "},
        {{"(*S", "(*NP", "dog", "*NP)", "*S)"}, "(*NP dog *NP) "},
        {{"(*S", "##", "#w", "*S)"}, ""},   // the meta labels themselves are no words
        {{"x"}, ""},
        {{}, ""},
    };
    ASSERT_EQ(register_qvfs_kinds(), 1);   // the default alphabet's kind, whatever ran before
    alph_o *alph = init_default_alph_o(10);
    alph->count++;   // this test's use
    inAddString_alph_o(alph, "##");
    inAddString_alph_o(alph, "#w");
    d_string *out = init_d_string(8);
    // One output string serves every case, so a write must replace the earlier text and not append
    // to it; otherwise the comparison fails from the second case on.
    for (const auto &c : cases) {
        at_l44 *a = init_at_l44(16);
        set_alph_o_at_l44(a, alph);
        // The call returns a number one above that of the state it added, so the first state is 0.
        // The loop then chains one new state per label.
        uint32_t s = add_state_at_l44(a) - 1;
        for (const std::string &l : c.labels) {
            const uint32_t next = add_state_at_l44(a) - 1;
            add_tr_at_l44_ordered(a, s, inAddString_alph_o(alph, l.c_str()), next);
            s = next;
        }
        // The state marked is the last of the chain. With no labels that is the start state
        // itself, which tests a walk with no step to take.
        set_type_at_l44(a, s, 5);
        EXPECT_EQ(write_cleaned_first_path(out, a, alph, nullptr), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), c.cleaned);
        free_at_l44(a);
    }
    // A cycle without a final state ends the walk.
    at_l44 *loop = init_at_l44(4);
    set_alph_o_at_l44(loop, alph);
    add_state_at_l44(loop);
    add_state_at_l44(loop);
    add_tr_at_l44_ordered(loop, 0, inAddString_alph_o(alph, "a"), 1);
    add_tr_at_l44_ordered(loop, 1, inAddString_alph_o(alph, "b"), 0);
    // States 0 and 1 lead to each other for ever, so the point is that the call comes back at all,
    // and with 1. The text it leaves is not checked.
    EXPECT_EQ(write_cleaned_first_path(out, loop, alph, nullptr), 1);
    free_at_l44(loop);
    free_d_string(out);
    alph->count--;
    rm_alph_o(alph, 0);
}

// Here the tagger owns the dictionary, and through it the alphabet, so releasing the tagger is
// enough. The recipe gives N a 5 and V a 1, which makes the noun the reading the tagger chooses
// for "dog"; the expectations below depend on that preference.
class LgrepTagger : public ::testing::Test {
  protected:
    void SetUp() override
    {
        t_ = wtagger_test::make_tagger(ambiguous(), {{"N", 5}, {"V", 1}});
        ASSERT_NE(t_, nullptr);
        alph_ = t_->dictionary->mrph_dic->alph;
        know_pattern_texts(alph_);
        e_ = init_tag_engine();
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override
    {
        free_dl_tab(positions_);
        rm_tag_engine(e_, 0);
        rm_wtagger(t_, 0);
    }
    wtagger *t_ = nullptr;
    alph_o *alph_ = nullptr;
    tag_engine *e_ = nullptr;
    dl_tab *positions_ = init_dl_tab(4);
};

// The dictionary search finds "Dog" under both readings. After tagging one reading is left, so the
// noun pattern matches and the verb pattern gives 0. The meta word "#cap" still matches beside the
// chosen reading.
TEST_F(LgrepTagger, TheTaggedPathIsSearched)
{
    fso *noun = pattern_of(alph_, {"## N dog"});
    fso *verb = pattern_of(alph_, {"## V dog"});
    fso *cap = pattern_of(alph_, {"#cap Dog"});
    EXPECT_EQ(lgrep_str_with_wtagger(positions_, "Dog", noun, t_, e_), 1u);
    EXPECT_EQ(spans_of(positions_, 1), (Spans{{0, 3}}));
    EXPECT_EQ(lgrep_str_with_wtagger(positions_, "Dog", verb, t_, e_), 0u);
    EXPECT_EQ(lgrep_str_with_wtagger(positions_, "Dog", cap, t_, e_), 1u);
    rm_fsobject(noun);
    rm_fsobject(verb);
    rm_fsobject(cap);
}

TEST_F(LgrepTagger, TaggedMatchesAreSubstitutedFromTheirParse)
{
    rtn_test::RtnPtr g = rtn_test::grammar_of("*S = ## *NP\n*NP = N dog\n", "*S");
    ASSERT_NE(g, nullptr);
    unify_alph_rtn(g.get(), alph_);
    fso *p = pattern_of(alph_, {"## N dog"});
    d_string *replacements = init_d_string(8);
    // Match and replacement come from one call: "a" and its blank put "dog" at {2, 5}, and the
    // text is the cleaned parse, as in the form without a tagger.
    EXPECT_EQ(lgrep_sedrtn_str_with_wtagger(positions_, replacements, "a dog", p, g.get(), t_, e_), 1u);
    EXPECT_EQ(spans_of(positions_, 1), (Spans{{2, 5}}));
    EXPECT_EQ(texts_of(replacements, 1), std::vector<std::string>{"(*NP dog *NP) "});
    free_d_string(replacements);
    rm_fsobject(p);
}

TEST_F(LgrepTagger, NoTaggerGivesZeroAndWritesNothing)
{
    fso *p = pattern_of(alph_, {"## N dog"});
    // The 77 is a marker: if it is still there after the call, the missing tagger was noticed
    // before anything was written to the caller's table.
    set_at_dl_tab(positions_, 0, 77);
    EXPECT_EQ(lgrep_str_with_wtagger(positions_, "dog", p, nullptr, e_), 0u);
    EXPECT_EQ(get_at_dl_tab(positions_, 0), 77);
    rm_fsobject(p);
}

// The lines give 0, 2 and 0 matches, so the total is 2. The middle line ends in "\r\n", and its
// last "dog" must match despite the carriage return.
TEST_F(Lgrep, AStreamCountsEveryLinesMatches)
{
    fso *p = pattern_of(alph_, {"#w dog"});
    display_context *context = init_display_context(1, QV_NONE, QV_NONE, nullptr, nullptr);
    FILE *in = qv_test::stream_of("go run\ndog go dog\r\nzz\n");
    uint64_t n = 0;
    // The search runs inside the callback because the output stream exists only there; the count
    // is carried out through `n`, which is why it is captured by reference.
    const std::string out = qv_test::bytes_written_by([&](FILE *f) {
        n = lgrep_file(f, in, p, w_, w_->tokenizer, context);
        return true;
    });
    fclose(in);
    EXPECT_EQ(n, 2u);
    EXPECT_NE(out.find("<<dog>>"), std::string::npos) << out;
    rm_display_grep_context(context);
    rm_fsobject(p);
}

TEST_F(Lgrep, TokenAndSubstituteStreamsCountTheirMatches)
{
    display_context *context = init_display_context(1, QV_NONE, QV_NONE, nullptr, nullptr);
    alph_o *own = init_default_alph_o(10);
    fso *tokens = pattern_of(own, {"go"});
    FILE *in = qv_test::stream_of("go go\nzz\r\ngo");
    // "go go", "zz" and "go" give 2 + 0 + 1 = 3. The last line has no newline and still counts,
    // and a null output stream means the matches are counted without being shown.
    EXPECT_EQ(lgrep_lexical_file(nullptr, in, tokens, w_->tokenizer, context), 3u);
    fclose(in);
    rtn_test::RtnPtr g = rtn_test::grammar_of("*S = ## *V\n*V = V go\n", "*S");
    ASSERT_NE(g, nullptr);
    unify_alph_rtn(g.get(), alph_);
    fso *p = pattern_of(alph_, {"## V go"});
    in = qv_test::stream_of("zz go\n");
    // The one match is "go" after the unknown word "zz". It parses as *S over *V, so the output
    // must contain the bracketed form with the reading "V" removed.
    const std::string out = qv_test::bytes_written_by([&](FILE *f) {
        return lgrep_rtn_file(f, in, p, g.get(), w_, nullptr, context) == 1;
    });
    fclose(in);
    EXPECT_NE(out.find("(*V go *V)"), std::string::npos) << out;
    rm_fsobject(p);
    rm_fsobject(tokens);
    rm_display_grep_context(context);
}

}  // namespace
