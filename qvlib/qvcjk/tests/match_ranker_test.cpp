// The match ranker: the score of an analysis text, and the greedy choice of whole,
// agreeing candidates, best score first and the first offered on ties.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/match_ranker.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks a ranker in which the lower score is the better one. Tables give the scores of single
// analysis texts and the choices made from sets of offered candidates; further tests cover
// repeated offers, refused offers and the order of entries. A candidate is a span of token
// positions with one analysis item per position, and it is accepted or dropped as a whole. Offers
// go into a ranker first, and the choice is then read out by position.
struct score_case {
    const char *text;
    uint32_t wildcard;
    uint32_t want;
};

// A text starts at 90000, loses 10000 for each token up to nine, and gains 1 for each root
// character and 100 for each slash among the roots; a wild card adds 100000. So "ab/c:N/V " gives
// 90000 - 10000 + 100 + 3 = 80103.
const score_case kScores[] = {
    {"abc:N ", 0, 90000 - 10000 + 3},
    {"abc:N ", 1, 100000 + 90000 - 10000 + 3},
    {"ab/c:N/V ", 0, 80000 + 100 + 3},            // a slash among the roots costs 100
    {"a:N/V/X b:N ", 0, 70000 + 2},               // tags are not counted
    {"/a/:/N/ ", 0, 80000 + 200 + 1},
    {":N ", 0, 80000},
    {"", 0, 90000},
    {"a:N b:N c:N d:N e:N f:N g:N h:N i:N ", 0, 0 + 9},
    {"a:N b:N c:N d:N e:N f:N g:N h:N i:N j:N k:N l:N ", 0, 0 + 12},   // 12 tokens count as 9
};

TEST(MatchRanker, ScoresLongerPlainAndSimplerAnalysesLower)
{
    for (const score_case &c : kScores) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(score_match_info(c.text, c.wildcard), c.want);
    }
}

struct offer {
    // The end is exclusive: start 0 and end 2 cover positions 0 and 1 and need two items in the
    // text.
    uint32_t start, end;
    const char *text;
    uint32_t wildcard;
};
using choice = std::vector<std::pair<int32_t, std::string>>;

struct rank_case {
    const char *name;
    std::vector<offer> offers;
    // One pair of position and analysis per covered position, in rising order, without the blank
    // that closes an item in the offered text.
    choice want;
};

// Scores decide the order of acceptance: three short tokens give 60003 and beat two with 70002.
// The accepted items still come out by position: the pair at 5-7 scores 70002 against 80001 for
// the one at 2-3, yet position 2 is listed first.
const rank_case kRanks[] = {
    {"the candidate without wild card wins", {{0, 1, "x:A ", 1}, {0, 1, "y:B ", 0}}, {{0, "y:B"}}},
    {"three tokens beat two they overlap",
     {{0, 2, "a:N b:N ", 0}, {0, 3, "a:V b:V c:V ", 0}},
     {{0, "a:V"}, {1, "b:V"}, {2, "c:V"}}},
    {"a worse candidate that agrees is taken too",
     {{0, 2, "a:N b:N ", 0}, {1, 3, "b:N c:N ", 0}},
     {{0, "a:N"}, {1, "b:N"}, {2, "c:N"}}},
    {"a worse candidate that disagrees is dropped whole",
     {{0, 2, "a:N b:N ", 0}, {1, 3, "b:V c:V ", 0}},
     {{0, "a:N"}, {1, "b:N"}}},
    {"on equal scores the first offered wins", {{0, 1, "a:N ", 0}, {0, 1, "b:N ", 0}}, {{0, "a:N"}}},
    {"a better candidate offered later still wins", {{0, 1, "ab:N ", 0}, {0, 1, "a:N ", 0}}, {{0, "a:N"}}},
    {"positions not covered are left out", {{2, 3, "z:N ", 0}, {5, 7, "p:N q:N ", 0}},
     {{2, "z:N"}, {5, "p:N"}, {6, "q:N"}}},
    {"doubled blanks make no item", {{0, 2, "a:N  b:N ", 0}}, {{0, "a:N"}, {1, "b:N"}}},
    {"nothing offered", {}, {}},
};

choice chosen_by(const match_ranker *ranker)
{
    dl_tab *positions = init_dl_tab(4);
    d_strings *analyses = init_d_strings(4);
    const uint32_t n = get_best_matches_match_ranker(positions, analyses, ranker);
    choice got;
    for (uint32_t i = 0; i < n; i++)
        got.emplace_back(get_at_dl_tab(positions, i), get_at_d_strings(nullptr, analyses, i));
    // Positions and analyses are parallel lists, so the number of strings has to equal the
    // returned count.
    EXPECT_EQ(get_nb_strings_d_strings(analyses), n);
    free_dl_tab(positions);
    rm_d_strings(analyses, 0);
    return got;
}

TEST(MatchRanker, AcceptsWholeAgreeingCandidatesBestFirst)
{
    match_ranker *ranker = init_match_ranker();
    ASSERT_NE(ranker, nullptr);
    for (const rank_case &c : kRanks) {
        SCOPED_TRACE(c.name);
        clear_match_ranker(ranker);   // one ranker serves every sentence in turn
        for (const offer &o : c.offers)
            EXPECT_EQ(add_match_ranker(ranker, o.start, o.end, o.text, o.wildcard), 1);
        EXPECT_EQ(chosen_by(ranker), c.want);
    }
    free_match_ranker(ranker);
}

TEST(MatchRanker, TheSameCandidateOfferedTwiceLeavesOneRun)
{
    match_ranker *ranker = init_match_ranker();
    EXPECT_EQ(add_match_ranker(ranker, 0, 2, "a:N b:N ", 0), 1);
    EXPECT_EQ(add_match_ranker(ranker, 0, 2, "a:N b:N ", 0), 0);
    // Entries are counted per covered position and matches per candidate: one candidate over two
    // positions makes two entries and one match.
    EXPECT_EQ(get_nb_entries_match_ranker(ranker), 2u);
    EXPECT_EQ(get_nb_matches_match_ranker(ranker), 1u);
    EXPECT_EQ(add_match_ranker(ranker, 0, 2, "a:N b:N ", 1), 1);   // another wild-card flag: another candidate
    EXPECT_EQ(get_nb_matches_match_ranker(ranker), 2u);
    free_match_ranker(ranker);
}

TEST(MatchRanker, CandidatesWhoseItemsDoNotFitTheirSpanAreRefused)
{
    struct bad_offer {
        offer o;
        const char *warning;
    };
    // The number of items has to equal end - start. "a:N " over 0-2 has one item for two
    // positions, 3-3 leaves no position for its item, and 4-2 ends before it starts.
    const bad_offer cases[] = {
        {{0, 1, "   ", 0}, "empty info"},
        {{0, 1, "", 0}, "empty info"},
        {{0, 2, "a:N ", 0}, "info mismatched"},        // a root with a blank, or a span too long
        {{0, 1, "a:N b:N ", 0}, "info mismatched"},
        {{3, 3, "a:N ", 0}, "info mismatched"},
        {{4, 2, "a:N b:N ", 0}, "info mismatched"},
    };
    for (const bad_offer &c : cases) {
        SCOPED_TRACE(c.o.text);
        // A new recorder and a new ranker for each case: the warning counts start at zero, and an
        // offer refused earlier can't silence this one.
        qv_test::ErrorRecorder errors;
        match_ranker *ranker = init_match_ranker();
        EXPECT_EQ(add_match_ranker(ranker, c.o.start, c.o.end, c.o.text, c.o.wildcard), 0);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_EQ(errors.last(), c.warning);
        EXPECT_EQ(add_match_ranker(ranker, c.o.start, c.o.end, c.o.text, c.o.wildcard), 0);
        EXPECT_EQ(errors.count(), 1u);   // offered again: silent
        EXPECT_EQ(get_nb_entries_match_ranker(ranker), 0u);
        EXPECT_EQ(chosen_by(ranker), choice{});
        free_match_ranker(ranker);
    }
}

TEST(MatchRanker, EntriesCompareByScoreThenByCandidate)
{
    // The last value is the score: c with 9 goes before a with 10. Between a and b the scores are
    // equal, and a goes first although its second value, 5, is the larger, so that value doesn't
    // decide.
    const match_ranker_entry a{0, 5, 0, 10}, b{1, 0, 1, 10}, c{2, 0, 2, 9};
    EXPECT_EQ(compare_match(&a, &b), -1);
    EXPECT_EQ(compare_match(&b, &a), 1);
    EXPECT_EQ(compare_match(&c, &a), -1);
    EXPECT_EQ(compare_match(&a, &a), 0);
}

}   // namespace
