// The match selector: the cheapest chain of candidates and skips over the token positions,
// given last step first, skips with an empty analysis.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/match_selector.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Checks a selector that covers the token positions from 0 to the largest end with candidates and
// one-position skips at the lowest total cost. Candidates are added one by one, then the chain is
// read out backwards, from the last step to the first. A candidate's end is exclusive, while a
// step names its last position, so a candidate over 1-3 comes back as step 1-2.
struct candidate {
    uint32_t start, end;
    const char *text;
};
struct step {
    int32_t start, last;
    std::string info;
    bool operator==(const step &) const = default;
};
// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of the step type.
void PrintTo(const step &s, std::ostream *out)
{
    *out << "{" << s.start << "-" << s.last << " \"" << s.info << "\"}";
}

struct select_case {
    const char *name;
    std::vector<candidate> candidates;
    std::vector<step> want;
};

// A skip covers a single position, so a gap of two positions gives two steps with empty text. The
// text of a chosen candidate comes back as it was added, closing blank included.
const select_case kSelections[] = {
    {"one two-token candidate after a skip", {{1, 3, "a:N b:N "}}, {{1, 2, "a:N b:N "}, {0, 0, ""}}},
    {"nothing added", {}, {}},
    {"on equal cost the first added wins", {{0, 1, "a:N "}, {0, 1, "b:N "}}, {{0, 0, "a:N "}}},
    {"one candidate over two beats two single ones",
     {{0, 1, "a:N "}, {1, 2, "b:N "}, {0, 2, "a:N b:N "}},
     {{0, 1, "a:N b:N "}}},
    {"a chain of candidates",
     {{0, 1, "a:N "}, {1, 3, "b:N c:N "}, {3, 4, "d:V "}},
     {{3, 3, "d:V "}, {1, 2, "b:N c:N "}, {0, 0, "a:N "}}},
    {"a gap is skipped", {{0, 1, "a:N "}, {3, 4, "d:V "}},
     {{3, 3, "d:V "}, {2, 2, ""}, {1, 1, ""}, {0, 0, "a:N "}}},
    {"a cheaper chain replaces a dearer one met first",
     {{0, 2, "abcdefgh:N ijklmnop:N "}, {0, 2, "a:N b:N "}},
     {{0, 1, "a:N b:N "}}},
};

std::vector<step> chain_of(const match_selector *selector)
{
    dl_tab *starts = init_dl_tab(4), *lasts = init_dl_tab(4);
    d_strings *infos = init_d_strings(4);
    const uint32_t n = get_best_matches_match_selector(starts, lasts, infos, selector);
    std::vector<step> got;
    for (uint32_t i = 0; i < n; i++)
        got.push_back({get_at_dl_tab(starts, i), get_at_dl_tab(lasts, i), get_at_d_strings(nullptr, infos, i)});
    free_dl_tab(starts);
    free_dl_tab(lasts);
    rm_d_strings(infos, 0);
    return got;
}

TEST(MatchSelector, GivesTheCheapestChainLastStepFirst)
{
    match_selector *selector = init_match_selector();
    ASSERT_NE(selector, nullptr);
    for (const select_case &c : kSelections) {
        SCOPED_TRACE(c.name);
        // One selector serves all cases; without the clearing, candidates of the case before would
        // compete in this one.
        clear_match_selector(selector);
        for (const candidate &m : c.candidates)
            EXPECT_EQ(add_match_selector(selector, m.start, m.end, m.text), 1);
        EXPECT_EQ(chain_of(selector), c.want);
    }
    free_match_selector(selector);
}

TEST(MatchSelector, CandidatesThatCoverNoPositionAreNotAdded)
{
    match_selector *selector = init_match_selector();
    EXPECT_EQ(add_match_selector(selector, 2, 2, "a:N "), 0);
    EXPECT_EQ(add_match_selector(selector, 3, 1, "a:N b:N "), 0);
    EXPECT_EQ(get_nb_matches_match_selector(selector), 0u);
    // A refused candidate leaves the largest end at 0 as well, so there are no positions to fill
    // and the chain has no skips either.
    EXPECT_EQ(get_max_end_match_selector(selector), 0u);
    EXPECT_EQ(chain_of(selector), std::vector<step>{});
    free_match_selector(selector);
}

TEST(MatchSelector, ALongSentenceOfSkipsKeepsItsCandidates)
{
    // 50000 skips cost more than 32 bits hold: the sums must not wrap.
    match_selector *selector = init_match_selector();
    ASSERT_EQ(add_match_selector(selector, 0, 2, "a:N b:N "), 1);
    ASSERT_EQ(add_match_selector(selector, 49999, 50000, "z:N "), 1);
    const std::vector<step> chain = chain_of(selector);
    // The candidates cover positions 0, 1 and 49999. Positions 2 to 49998 are 49997 skips, and
    // with the two candidates that makes 49999 steps. The check stops the test before front() and
    // back() could be called on an empty chain.
    ASSERT_EQ(chain.size(), 49999u);
    EXPECT_EQ(chain.front(), (step{49999, 49999, "z:N "}));
    EXPECT_EQ(chain.back(), (step{0, 1, "a:N b:N "}));
    free_match_selector(selector);
}

}   // namespace
