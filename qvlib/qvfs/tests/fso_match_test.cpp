// String matching over automata of every editable representation: the three modes, the
// values carried, anchors in the caller's coordinates, the case-insensitive variant and
// capture groups, with the malformed marker loops that must end.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_match_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace fso_match_test;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// Runs the string matcher over automata built from edge lists and checks the spans, values and
// capture groups it reports. Tables owns the output tables a call fills: positions holds a start
// and an end per match, values and counts one entry per match, and groups one row per match. A
// call returns the number of matches n, and the helpers read back only that many entries. Ends are
// inclusive, so a match of one byte at 2 is {2, 2}. The Matching tests run once per
// representation; the last two tests stand alone.
struct Tables {
    dl_tab *positions = init_dl_tab(4);
    dl_tab *values = init_dl_tab(4);
    dl_tab *counts = init_dl_tab(4);
    dl2_tab *groups = init_dl2_tab(4);
    // A Tables object is the sole owner of its four tables, so it is to be used in place or by
    // reference and not copied.
    ~Tables()
    {
        free_dl_tab(positions);
        free_dl_tab(values);
        free_dl_tab(counts);
        free_dl2_tab(groups);
    }
    // Match m lies flat at entries 2m and 2m + 1: the second match is read from entries 2 and 3.
    Pairs pairs(uint32_t n) const
    {
        Pairs out;
        for (uint32_t m = 0; m < n; m++)
            out.emplace_back(get_at_dl_tab(positions, 2 * m), get_at_dl_tab(positions, 2 * m + 1));
        return out;
    }
    std::vector<int32_t> list(const dl_tab *t, uint32_t n) const
    {
        std::vector<int32_t> out;
        for (uint32_t m = 0; m < n; m++)
            out.push_back(get_at_dl_tab(t, m));
        return out;
    }
    // Row m of groups is flat as well, and counts says how many pairs of it are valid. A row 0, 0,
    // 0, 1 with count 2 reads as {0, 0} and {0, 1}. m must be below the number of matches
    // returned.
    Pairs groups_of(uint32_t m) const
    {
        Pairs out;
        for (int32_t j = 0; j < get_at_dl_tab(counts, m); j++)
            out.emplace_back(get_at_dl2_tab(groups, m, 2 * j), get_at_dl2_tab(groups, m, 2 * j + 1));
        return out;
    }
};

class Matching : public testing::TestWithParam<Rep> {};

// a+ with value 7: 0 -a-> 1 (7) -a-> 1.
FsoPtr a_plus(Rep rep) { return automaton(rep, {0, 7}, {{0, 'a', 1}, {1, 'a', 1}}); }

TEST_P(Matching, ModesFromEveryStart)
{
    FsoPtr f = a_plus(GetParam());
    struct Case {
        uint32_t mode;
        Pairs want;
    };
    // Matching starts afresh at each byte of "aaa". Longest keeps one span per start, running to
    // byte 2; all reports 3 + 2 + 1 = 6 spans; shortest stops as soon as state 1 is reached. Mode
    // 3 must report nothing.
    const Case cases[] = {
        {MATCH_LONGEST, {{0, 2}, {1, 2}, {2, 2}}},
        {MATCH_ALL, {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}},
        {MATCH_SHORTEST, {{0, 0}, {1, 1}, {2, 2}}},
        {3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        Tables t;
        const uint32_t n = match_string_fso_with_info(t.positions, t.values, "aaa", f.get(), c.mode);
        EXPECT_EQ(t.pairs(n), c.want);
        EXPECT_EQ(t.list(t.values, n), std::vector<int32_t>(c.want.size(), 7));
        // The variant without values must count the same matches, and an empty text gives none in
        // any of the modes.
        EXPECT_EQ(match_string_fso(t.positions, "aaa", f.get(), c.mode), n);
        EXPECT_EQ(match_string_fso(t.positions, "", f.get(), c.mode), 0u);
    }
}

TEST_P(Matching, LongestAndShortestKeepTheirOwnValues)
{
    // a (3), ab (9); the walk from b finds nothing, and a byte that leads nowhere ends it.
    FsoPtr f = automaton(GetParam(), {0, 3, 9}, {{0, 'a', 1}, {1, 'b', 2}});
    Tables t;
    // From byte 0 the walk passes a (3) and reaches ab (9) before x stops it, so longest reports
    // {0, 1} with 9 and shortest reports {0, 0} with 3. The value has to belong to the end that is
    // reported, not to the last or first final state seen. The lone a at 3 gives 3 in both modes.
    uint32_t n = match_string_fso_with_info(t.positions, t.values, "abxa", f.get(), MATCH_LONGEST);
    EXPECT_EQ(t.pairs(n), (Pairs{{0, 1}, {3, 3}}));
    EXPECT_EQ(t.list(t.values, n), (std::vector<int32_t>{9, 3}));
    n = match_string_fso_with_info(t.positions, t.values, "abxa", f.get(), MATCH_SHORTEST);
    EXPECT_EQ(t.pairs(n), (Pairs{{0, 0}, {3, 3}}));
    EXPECT_EQ(t.list(t.values, n), (std::vector<int32_t>{3, 3}));
}

TEST_P(Matching, AnchorsAreReadButPositionsStayTheCallers)
{
    // ^a: 0 -2-> 1 -a-> 2 (4); b$: 0 -b-> 1 -3-> 2 (6); ^$ matches the empty text's walk only.
    FsoPtr start = automaton(GetParam(), {0, 0, 4}, {{0, MATCH_START_ANCHOR, 1}, {1, 'a', 2}});
    // The anchor is an ordinary edge in the automaton, and the property that announces it is set
    // separately here, as it is for the end anchor below.
    start->slots.props(start.get())->start_anchor = 1;
    FsoPtr end = automaton(GetParam(), {0, 0, 6}, {{0, 'b', 1}, {1, MATCH_END_ANCHOR, 2}});
    end->slots.props(end.get())->end_anchor = 1;
    struct Case {
        fso *f;
        const char *text;
        uint32_t mode;
        Pairs want;
    };
    // In "aab" the second a is not at the start, so only {0, 0} remains. In "abb" the b at 1 is
    // followed by another b, so only the b at 2 meets the end anchor.
    const Case cases[] = {
        {start.get(), "aab", MATCH_ALL, {{0, 0}}},
        {start.get(), "ba", MATCH_ALL, {}},
        {end.get(), "abb", MATCH_ALL, {{2, 2}}},   // the end letter ends no byte of the text
        {end.get(), "bba", MATCH_LONGEST, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Tables t;
        const uint32_t n = match_string_fso_with_info(t.positions, t.values, c.text, c.f, c.mode);
        EXPECT_EQ(t.pairs(n), c.want);
    }
    // A start anchor alone matches before the first byte: an empty match at 0.
    FsoPtr caret = automaton(GetParam(), {0, 8}, {{0, MATCH_START_ANCHOR, 1}});
    caret->slots.props(caret.get())->start_anchor = 1;
    Tables t;
    const uint32_t n = match_string_fso_with_info(t.positions, t.values, "xy", caret.get(), MATCH_ALL);
    // With inclusive ends, an empty match ends one before it starts, hence -1. Code that computes
    // a length as end - start + 1 gets 0.
    EXPECT_EQ(t.pairs(n), (Pairs{{0, -1}}));
}

TEST_P(Matching, InsensitiveVariantsLowerTheText)
{
    FsoPtr f = word(GetParam(), "abc", 2);
    Tables t;
    EXPECT_EQ(match_string_fso(t.positions, "xABC", f.get(), MATCH_LONGEST), 0u);
    // Only the text is lowered, so the automaton must hold lower-case letters for this to find
    // anything. The positions still refer to the original text: ABC lies at 1 to 3.
    uint32_t n = match_string_fso_insensitive_with_info(t.positions, t.values, "xABC", f.get(), MATCH_LONGEST);
    EXPECT_EQ(t.pairs(n), (Pairs{{1, 3}}));
    EXPECT_EQ(t.list(t.values, n), std::vector<int32_t>{2});
    n = match_string_fso_insensitive(t.positions, "AbCabc", f.get(), MATCH_ALL);
    EXPECT_EQ(t.pairs(n), (Pairs{{0, 2}, {3, 5}}));
}

TEST_P(Matching, GroupsAroundBytes)
{
    // a (b) c: 0 -a-> 1 -17-> 2 -b-> 3 -18-> 4 -c-> 5 (5).
    FsoPtr f = automaton(GetParam(), {0, 0, 0, 0, 0, 5},
                         {{0, 'a', 1}, {1, MATCH_GROUP_OPEN, 2}, {2, 'b', 3}, {3, MATCH_GROUP_CLOSE, 4}, {4, 'c', 5}});
    Tables t;
    // Markers consume no byte. From byte 1 the walk reads a, opens at 2, reads b, closes, and
    // reads c. The group is given as a position in the whole text, {2, 2}, not relative to the
    // match, where b would be at 1.
    uint32_t n = match_string_fso_with_info_group(t.positions, t.values, t.counts, t.groups, "xabc", f.get(),
                                                  MATCH_LONGEST);
    ASSERT_EQ(t.pairs(n), (Pairs{{1, 3}}));
    EXPECT_EQ(t.groups_of(0), (Pairs{{2, 2}}));
    // Without the group tables the markers are still followed.
    EXPECT_EQ(match_string_fso_with_info_group(t.positions, nullptr, nullptr, nullptr, "abc", f.get(), MATCH_ALL), 1u);
    // The plain walk reads no marker.
    EXPECT_EQ(match_string_fso(t.positions, "abc", f.get(), MATCH_ALL), 0u);
}

TEST_P(Matching, GroupsNestedAndAtTheStart)
{
    // ((a)b) then a close that tests the type: 0 -17-> 1 -17-> 2 -a-> 3 -18-> 4 -b-> 5 -18-> 6 (9).
    FsoPtr f = automaton(GetParam(), {0, 0, 0, 0, 0, 0, 9},
                         {{0, MATCH_GROUP_OPEN, 1},
                          {1, MATCH_GROUP_OPEN, 2},
                          {2, 'a', 3},
                          {3, MATCH_GROUP_CLOSE, 4},
                          {4, 'b', 5},
                          {5, MATCH_GROUP_CLOSE, 6}});
    Tables t;
    // The final state lies behind a close marker, so markers must still be followed after a
    // match's last byte has been read, even when that byte ends the text.
    uint32_t n = match_string_fso_with_info_group(t.positions, t.values, t.counts, t.groups, "abab", f.get(),
                                                  MATCH_ALL);
    // The second match closes its outer group after the text's last byte.
    ASSERT_EQ(t.pairs(n), (Pairs{{0, 1}, {2, 3}}));
    EXPECT_EQ(t.list(t.values, n), (std::vector<int32_t>{9, 9}));
    // Groups are listed in the order they close, so the inner (a) comes before the outer one
    // although it opened later.
    EXPECT_EQ(t.groups_of(0), (Pairs{{0, 0}, {0, 1}}));
    EXPECT_EQ(t.groups_of(1), (Pairs{{2, 2}, {2, 3}}));
    // An empty group before any byte closes at the current position.
    FsoPtr empty = automaton(GetParam(), {0, 0, 0, 3}, {{0, MATCH_GROUP_OPEN, 1}, {1, MATCH_GROUP_CLOSE, 2}, {2, 'z', 3}});
    n = match_string_fso_with_info_group(t.positions, t.values, t.counts, t.groups, "yz", empty.get(), MATCH_LONGEST);
    ASSERT_EQ(t.pairs(n), (Pairs{{1, 1}}));
    // The empty group is reported as {1, 1}, the same pair a one-byte group at that position would
    // have, so the pair alone does not tell them apart.
    EXPECT_EQ(t.groups_of(0), (Pairs{{1, 1}}));
}

TEST_P(Matching, MarkerLoopsEndWithOneError)
{
    // An open marker looping on state 0, and a close without its open.
    FsoPtr loop = automaton(GetParam(), {0, 5}, {{0, MATCH_GROUP_OPEN, 0}, {0, 'a', 1}});
    FsoPtr stray = automaton(GetParam(), {0, 0, 5}, {{0, MATCH_GROUP_CLOSE, 1}, {1, 'a', 2}});
    Tables t;
    {
        qv_test::ErrorRecorder errors;
        // The edge on a would lead to a final state, yet the loop ends the call with no match.
        // "aa" offers two starting bytes, but the error is reported once, not once per start.
        EXPECT_EQ(match_string_fso_with_info_group(t.positions, t.values, t.counts, t.groups, "aa", loop.get(),
                                                   MATCH_ALL),
                  0u);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.any_starts_with("Group markers loop at state 0"));
    }
    // A close with no open behind it is passed over: the a after it still matches, and no group is
    // recorded.
    const uint32_t n =
        match_string_fso_with_info_group(t.positions, t.values, t.counts, t.groups, "a", stray.get(), MATCH_ALL);
    ASSERT_EQ(t.pairs(n), (Pairs{{0, 0}}));
    EXPECT_TRUE(t.groups_of(0).empty());
}

// rep_name supplies the test name suffix, which googletest requires to be unique for each value. A
// new representation needs an entry here, in rep_name and in empty_of.
INSTANTIATE_TEST_SUITE_P(Representations, Matching,
                         testing::Values(Rep::AtL13, Rep::AtL44, Rep::MulL4, Rep::TrL143), rep_name);

// The tokenizers match with compiled dictionaries: the direct-access form finds what its
// list automaton finds, with the same values.
TEST(MatchingCompiled, DirectAccessAgreesWithItsListAutomaton)
{
    // The accepted words are ab (7), b and abb (3), and bcd and abbcd (9). In "xababcd" the
    // longest matches are {1, 2} with 7, {2, 2} with 3, {3, 4} with 7 and {4, 6} with 9.
    FsoPtr list = automaton(Rep::AtL13, {0, 0, 7, 3, 0, 9},
                            {{0, 'a', 1}, {1, 'b', 2}, {0, 'b', 3}, {3, 'c', 4}, {4, 'd', 5}, {2, 'b', 3}});
    // The cast to at_l13 holds because list was built as Rep::AtL13.
    FsoPtr direct(at_dir_13_to_fsobject(at_l13_to_at_dir_13(static_cast<at_l13 *>(list->surface), nullptr, 0)));
    ASSERT_NE(direct, nullptr);
    for (const char *text : {"xababcd", "bcdab", "abbcd", "zzz"}) {
        for (uint32_t mode : {MATCH_LONGEST, MATCH_ALL, MATCH_SHORTEST}) {
            SCOPED_TRACE(std::string(text) + " mode " + std::to_string(mode));
            Tables want, got;
            const uint32_t n = match_string_fso_with_info(want.positions, want.values, text, list.get(), mode);
            // The counts must agree before the lists are compared, since n bounds what is read
            // from both sets of tables.
            ASSERT_EQ(match_string_fso_with_info(got.positions, got.values, text, direct.get(), mode), n);
            EXPECT_EQ(got.pairs(n), want.pairs(n));
            EXPECT_EQ(got.list(got.values, n), want.list(want.values, n));
        }
    }
}

TEST(MatchingArguments, NullAutomatonOrTextFindsNothing)
{
    dl_tab *positions = init_dl_tab(2);
    FsoPtr f = word(Rep::AtL13, "a");
    EXPECT_EQ(match_string_fso(positions, "a", nullptr, MATCH_ALL), 0u);
    EXPECT_EQ(match_string_fso(positions, nullptr, f.get(), MATCH_ALL), 0u);
    EXPECT_EQ(match_string_fso(nullptr, "aa", f.get(), MATCH_ALL), 2u);   // counted without positions
    free_dl_tab(positions);
}

}   // namespace
