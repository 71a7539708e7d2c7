// Closest-sentence matching: what a reference text keeps, the scores of words in and out of
// order, the thresholds, ties between query sentences, the heading line of a first sentence,
// rebuilding, and the owner rule of the three records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/sent_rep.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// The best match found for each reference sentence.
struct Match {
    // Zero says that no query sentence qualified for this reference sentence; start and end are
    // then zero as well.
    int32_t score;
    // Byte offset in the query text, not in the reference.
    int32_t start;
    // Offset of the sentence's last byte, so "The cat sat." at the front of a text runs from 0 to
    // 11.
    int32_t end;
    bool operator==(const Match &) const = default;
};
// gtest finds this printer by argument-dependent lookup, so it has to stay in the namespace of
// Match. A failure then shows "606@0-20" instead of raw bytes.
void PrintTo(const Match &m, std::ostream *out) { *out << m.score << "@" << m.start << "-" << m.end; }

// Holds one representation with the context and engine that matching needs. Tests change
// thresholds through context and call match() as often as they like on one build.
struct Fixture {
    Fixture()
    {
        tk = ascii_gram_tokenizer_o();
        // The representation takes over the one use of tk, which is why the destructor has no
        // release for the tokenizer: removing rep gives it back.
        rep = init_sent_rep(tk);
        context = init_sent_rep_context();
        engine = init_sent_rep_engine();
    }
    ~Fixture()
    {
        rm_sent_rep(rep, 0);
        rm_sent_rep_context(context, 0);
        rm_sent_rep_engine(engine, 0);
    }
    // ASSERT_EQ needs a function returning void, and it leaves only this helper: after a failed
    // build the calling test still goes on.
    void build(const char *reference) { ASSERT_EQ(build_sent_rep(rep, reference, engine), 1); }
    // Matches text against the built reference and returns one entry for each reference sentence,
    // in reference order. The tables are made anew on each call, so no result can leak from one
    // match into the next.
    std::vector<Match> match(const char *text)
    {
        dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4), *scores = init_dl_tab(4);
        for (uint32_t i = 0; i < 4; i++)
            set_at_dl_tab(scores, i, 7777);   // stale scores: matching zeroes them first
        EXPECT_EQ(match_sentences_sent_rep(starts, ends, scores, text, rep, context, engine), 1);
        std::vector<Match> found;
        for (uint32_t r = 0; r < get_nb_sentences_sent_rep(rep); r++)
            found.push_back({get_at_dl_tab(scores, r), get_at_dl_tab(starts, r), get_at_dl_tab(ends, r)});
        // The slot after the last reference sentence must be zero too. The references in these
        // tests have at most three sentences, so that slot is one of the four filled with 7777
        // above.
        EXPECT_EQ(get_at_dl_tab(scores, get_nb_sentences_sent_rep(rep)), 0);
        free_dl_tab(starts);
        free_dl_tab(ends);
        free_dl_tab(scores);
        return found;
    }
    std::vector<std::string> sentences() const
    {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < get_nb_sentences_sent_rep(rep); i++)
            texts.push_back(get_at_d_strings(nullptr, get_sentences_sent_rep(rep), i));
        return texts;
    }
    tokenizer_o *tk;
    sent_rep *rep;
    sent_rep_context *context;
    sent_rep_engine *engine;
};

}  // namespace

TEST(SentRep, NewRecordsHoldTheDefaults)
{
    Fixture f;
    ASSERT_NE(f.rep, nullptr);
    // The tokenizer comes with a count of 0, and init_sent_rep raises it to 1.
    EXPECT_EQ(f.tk->count, 1);   // the representation's use
    EXPECT_EQ(get_nb_sentences_sent_rep(f.rep), 0u);
    EXPECT_EQ(f.context->use_strict_order, 0);
    EXPECT_EQ(f.context->sent_length_thresh, 100);
    EXPECT_EQ(f.context->overlap_thresh, 100);
    EXPECT_EQ(f.context->confidence, 100);
}

TEST(SentRep, SentencesOfSentenceEndsAloneAreNotKept)
{
    Fixture f;
    f.build("... ! ?");
    EXPECT_EQ(get_nb_sentences_sent_rep(f.rep), 0u);
    // An empty representation is no error: matching still returns 1 and there is nothing to
    // report.
    EXPECT_EQ(f.match("... ! ? The cat sat."), std::vector<Match>{});
    f.build("... The cat sat. !");
    EXPECT_EQ(f.sentences(), (std::vector<std::string>{"The cat sat."}));
    // The words are "the", "cat" and "sat"; the marks get no number, although the text has three
    // groups of them.
    EXPECT_EQ(nb_elt_hash_string(f.rep->word_ids), 3u);
}

TEST(SentRep, TheSameSentenceScores101PerWord)
{
    Fixture f;
    f.build("The cat sat on a mat. Dogs bark loudly!");
    ASSERT_EQ(get_nb_sentences_sent_rep(f.rep), 2u);
    // Six words in order give 6 * 101 = 606. The second reference sentence shares nothing with the
    // text and keeps its zeros.
    EXPECT_EQ(f.match("The cat sat on a mat."), (std::vector<Match>{{606, 0, 20}, {0, 0, 0}}));
    // Case and the kind of end mark make no difference: "Dogs BARK loudly?" still gets 3 * 101 =
    // 303. It starts at 14, after the 13 bytes of "Nothing here." and a space.
    EXPECT_EQ(f.match("Nothing here. Dogs BARK loudly?"), (std::vector<Match>{{0, 0, 0}, {303, 14, 30}}));
}

// A word that follows the previous one in the reference adds 101, one that has to look back adds
// 100. Reversed, three words give 101 + 100 + 100 = 301. In "the dog saw the cat." the second
// "the" looks back, which gives 4 * 101 + 100 = 504. Strict order drops a sentence at its first
// look back, so there the same text scores 0.
TEST(SentRep, OrderOfWordsDecidesTheScore)
{
    const struct {
        const char *what;
        const char *reference;
        const char *query;
        int32_t strict;
        int32_t want;
    } cases[] = {
        {"in order", "alpha beta gamma.", "alpha beta gamma.", 0, 303},
        {"in order, strict", "alpha beta gamma.", "alpha beta gamma.", 1, 303},
        {"reversed: 100 for each word out of order", "alpha beta gamma.", "gamma beta alpha.", 0, 301},
        {"reversed, strict: never chosen", "alpha beta gamma.", "gamma beta alpha.", 1, 0},
        {"a repeated word looks back", "the dog saw the cat.", "the dog saw the cat.", 0, 504},
        {"a repeated word, strict, even against itself", "the dog saw the cat.", "the dog saw the cat.", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.build(c.reference);
        set_use_strict_order_sent_rep(f.context, c.strict);
        const std::vector<Match> found = f.match(c.query);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].score, c.want);
    }
}

// The length threshold is the percentage of query words that must be shared, the overlap threshold
// the percentage of the reference's distinct words. Here they are 2 of 3, about 66.7, and 2 of 5,
// exactly 40; "the" occurs twice in the reference but is one class. So 66 passes and 67 fails. A
// confidence of 250 lifts the shares to about 166 and exactly 100, which meets the default
// thresholds.
TEST(SentRep, ThresholdsDecideHowMuchMustBeShared)
{
    const struct {
        const char *what;
        int32_t length;
        int32_t overlap;
        int32_t confidence;
        int32_t want;
    } cases[] = {
        // Query "the cat ran": 3 words, 2 of them shared; the reference has 5 classes.
        {"the defaults want every class shared", 100, 100, 100, 0},
        {"two thirds of the query, but two fifths of the reference", 60, 50, 100, 0},
        {"both shares reached", 60, 40, 100, 202},
        {"exactly at both thresholds", 66, 40, 100, 202},
        {"just short of the query's share", 67, 40, 100, 0},
        {"confidence scales both shares", 100, 100, 250, 202},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.build("the cat sat on the mat.");
        // Set before the match, since the thresholds are read from the context while matching and
        // are no part of the built representation.
        set_sent_length_thresh_sent_rep(f.context, c.length);
        set_overlap_thresh_sent_rep_context(f.context, c.overlap);
        set_confidence_sent_rep_context(f.context, c.confidence);
        EXPECT_EQ(f.match("the cat ran.")[0].score, c.want);
    }
}

// Thresholds of 50 let a three-word query sentence qualify, as it shares three of the reference's
// five distinct words, or 60 percent. A later sentence has to score strictly higher to take the
// place of an earlier one.
TEST(SentRep, OfEqualScoresTheEarlierSentenceStaysAndABetterOneReplacesIt)
{
    Fixture f;
    f.build("The cat sat on the mat.");
    set_sent_length_thresh_sent_rep(f.context, 50);
    set_overlap_thresh_sent_rep_context(f.context, 50);
    EXPECT_EQ(f.match("The cat sat. Cat sat the."), (std::vector<Match>{{303, 0, 11}}));
    EXPECT_EQ(f.match("The cat sat. The cat sat."), (std::vector<Match>{{303, 0, 11}}));
    // Six shared words are worth at least 600, so the longer sentence wins over 303 even though
    // some of its words are out of order.
    EXPECT_EQ(f.match("The cat sat. On the mat the cat sat."), (std::vector<Match>{{604, 13, 35}}));
}

// The start moves past the last line feed near the front and then past marks and spaces. In
// "Report 5\n-- The cat sat." the line feed is byte 8 and "-- " takes bytes 9 to 11, so the
// sentence starts at 12. A quotation mark stops this and counts as a word: three known words out
// of four make 75 percent, hence the threshold of 75 in that row. The run of 160 letters is one
// unknown word and gives the same share.
TEST(SentRep, AHeadingLineMovesTheFirstSentenceStart)
{
    const struct {
        const char *what;
        std::string text;
        int32_t length_thresh;
        Match want;
    } cases[] = {
        {"no line feed", "The cat sat.", 100, {303, 0, 11}},
        {"a heading line", "Report 5\n-- The cat sat.", 100, {303, 12, 23}},
        {"the last line feed wins", "Title\nSub title\nThe cat sat.", 100, {303, 16, 27}},
        // The quotation mark is a word of its own here, unknown to the reference.
        {"a quotation mark stops the skip", "Title\n* 'The cat sat.", 75, {303, 8, 20}},
        {"a line feed past 150 bytes is not looked at", std::string(160, 'x') + "\nThe cat sat.", 75, {303, 0, 172}},
        {"without the skip the heading's words count", std::string(160, 'x') + "\nThe cat sat.", 100, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.build("The cat sat.");
        set_sent_length_thresh_sent_rep(f.context, c.length_thresh);
        EXPECT_EQ(f.match(c.text.c_str()), std::vector<Match>{c.want});
    }
    Fixture f;   // later sentences are used whole
    f.build("The cat sat.");
    // The heading word stays in the second sentence, so three of its four words are known. That is
    // 75 percent, below the default of 100.
    EXPECT_EQ(f.match("Dogs. Title\nThe cat sat."), (std::vector<Match>{{0, 0, 0}}));
}

// With both classes given, the first sentence scores 2 * 101 = 202. The second has the same words
// reversed and scores less, and the third has three classes of which only two are shared, so it
// misses the default overlap.
TEST(SentRep, FindClosestTakesTheFirstBestQualifyingSentence)
{
    Fixture f;
    f.build("alpha beta. beta alpha. alpha beta gamma.");
    ASSERT_EQ(get_nb_sentences_sent_rep(f.rep), 3u);
    dl_tab *classes = init_dl_tab(4);
    // Entries are one higher than the numbers in word_ids, where the first word gets 0.
    set_at_dl_tab(classes, 0, 1);   // alpha
    set_at_dl_tab(classes, 1, 2);   // beta
    // A start value that no call returns, so the checks show that score is written, also when
    // nothing is found.
    uint32_t score = 99;
    EXPECT_EQ(find_closest_sentence_sent_rep(&score, 2, 2, classes, f.rep, f.context, f.engine), 0u);
    EXPECT_EQ(score, 202u);
    EXPECT_EQ(find_closest_sentence_sent_rep(&score, 0, 2, classes, f.rep, f.context, f.engine), QV_NONE);
    EXPECT_EQ(score, 0u);
    EXPECT_EQ(find_closest_sentence_sent_rep(&score, 2, 0, classes, f.rep, f.context, f.engine), QV_NONE);
    EXPECT_EQ(score, 0u);
    free_dl_tab(classes);
}

TEST(SentRep, BuildingAgainReplacesTheRepresentation)
{
    Fixture f;
    f.build("One two three. Four five.");
    EXPECT_EQ(get_nb_sentences_sent_rep(f.rep), 2u);
    f.build("Four five.");
    EXPECT_EQ(f.sentences(), (std::vector<std::string>{"Four five."}));
    EXPECT_EQ(nb_elt_hash_string(f.rep->word_ids), 2u);
    EXPECT_EQ(get_info_hash_string("four", f.rep->word_ids), 0u);   // numbered afresh
    // Only the new sentence can be found: "Four five." starts at 15, after the 14 bytes of the
    // first sentence and a space.
    EXPECT_EQ(f.match("One two three. Four five."), (std::vector<Match>{{202, 15, 24}}));
}

// A release with the wrong tag changes nothing. With the right tag it lowers the count, and the
// last one frees the record and gives back what it holds.
TEST(SentRep, ReleasesFollowTheOwnerRule)
{
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    // Without this use, the last release of rep would free tk, and the count could not be read
    // afterwards.
    add_count_tokenizer_o(tk);   // the test's own use
    sent_rep *rep = init_sent_rep(tk);
    ASSERT_EQ(tk->count, 2);
    rep->owner = 4;
    rep->count = 2;
    rm_sent_rep(rep, 5);
    EXPECT_EQ(rep->count, 2);
    rm_sent_rep(rep, 4);
    EXPECT_EQ(rep->count, 1);
    rm_sent_rep(rep, 5);
    EXPECT_EQ(tk->count, 2);
    rm_sent_rep(rep, 4);         // gone, its use of the tokenizer given back
    EXPECT_EQ(tk->count, 1);
    rm_tokenizer_o(tk, tk->owner);

    sent_rep_context *context = init_sent_rep_context();
    context->owner = 2;
    rm_sent_rep_context(context, 3);
    EXPECT_EQ(context->confidence, 100);
    rm_sent_rep_context(context, 2);

    sent_rep_engine *engine = init_sent_rep_engine();
    engine->owner = 9;           // its parts keep their own tags and still go with it
    rm_sent_rep_engine(engine, 1);
    EXPECT_NE(engine->classes, nullptr);
    rm_sent_rep_engine(engine, 9);
}

TEST(SentRep, ATokenizerThatCannotCutWordsIsRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_sent_rep(nullptr), nullptr);
    tokenizer_o *empty = init_tokenizer_o();
    EXPECT_EQ(init_sent_rep(empty), nullptr);
    EXPECT_EQ(errors.last(), "A sentence representation needs a word tokenizer that cuts words.");
    // Both refusals left the tokenizer with the caller, and it has no parts yet, so freeing the
    // bare record is enough.
    qv_free(empty);
}

TEST(SentRep, RefusedAllocationsLeaveNothingBehind)
{
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    // Keeps tk alive through the loop, where each representation that is made and removed gives
    // its use back.
    add_count_tokenizer_o(tk);
    qv_test::run_fault_loop([tk] { return init_sent_rep(tk); }, [](sent_rep *rep) { rm_sent_rep(rep, 0); });
    // Back at the test's own use: neither the refused attempts nor the completed one kept a count.
    EXPECT_EQ(tk->count, 1);
    rm_tokenizer_o(tk, tk->owner);
    qv_test::run_fault_loop([] { return init_sent_rep_engine(); }, [](sent_rep_engine *e) { rm_sent_rep_engine(e, 0); });
}
