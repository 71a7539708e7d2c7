// The grep primitives: factors of text automata, string search in lines, longest matches,
// displays and factor replacement.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/tests/fso_match_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/lset.h"
#include "zade/slp.h"

namespace {

using fso_match_test::automaton;
using fso_match_test::Edge;
using fso_match_test::FsoPtr;
using fso_match_test::Rep;
using fso_match_test::word;

// Lets a unique_ptr release a table through free_dl_tab, so tables are freed even when a fatal
// assertion leaves a test early. The lset, slp and p_engine objects used here have no such holder
// and are freed by hand.
struct TabDeleter {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};
using TabPtr = std::unique_ptr<dl_tab, TabDeleter>;

// Pair i lies in cells 2i and 2i + 1, so n counts pairs and not cells: cells 0, 2, 2, 4 with n = 2
// read back as (0, 2) and (2, 4).
std::vector<std::pair<int, int>> pairs_of(const dl_tab *t, uint32_t n)
{
    std::vector<std::pair<int, int>> out;
    for (uint32_t i = 0; i < n; i++)
        out.emplace_back(get_at_dl_tab(t, 2 * i), get_at_dl_tab(t, 2 * i + 1));
    return out;
}

TabPtr table_of(const std::vector<std::pair<int, int>> &pairs)
{
    // The extra cell keeps the requested size above zero for an empty list, which shown() passes
    // for a line without matches.
    TabPtr t(init_dl_tab(2 * static_cast<uint32_t>(pairs.size()) + 1));
    for (size_t i = 0; i < pairs.size(); i++) {
        set_at_dl_tab(t.get(), static_cast<uint32_t>(2 * i), pairs[i].first);
        set_at_dl_tab(t.get(), static_cast<uint32_t>(2 * i + 1), pairs[i].second);
    }
    return t;
}

TEST(MatchAutInAut, EveryFactorInBreadthFirstOrder)
{
    // The text is built with type 0 and the pattern with 7; the types table must give 7, so the
    // type reported with a match is the pattern's.
    FsoPtr text = word(Rep::AtL13, "abab", 0);
    FsoPtr pattern = word(Rep::AtL13, "ab", 7);
    TabPtr matches(init_dl_tab(4)), types(init_dl_tab(4));
    // The same set and engine serve both buffered calls without being emptied here, so leftovers
    // of the first call would show in the second answer.
    lset *set = init_lset(100, 100);
    p_engine *engine = init_p_engine();
    // "ab" can be read from state 0 to state 2 and from state 2 to state 4; states 1 and 3 begin
    // with b and give nothing.
    EXPECT_EQ(match_aut_in_aut_fso_buff(matches.get(), types.get(), text.get(), pattern.get(), set, engine), 2u);
    EXPECT_EQ(pairs_of(matches.get(), 2), (std::vector<std::pair<int, int>>{{0, 2}, {2, 4}}));
    EXPECT_EQ(get_at_dl_tab(types.get(), 0), 7);
    // Again with the warm engine and without: the same answer.
    EXPECT_EQ(match_aut_in_aut_fso_buff(matches.get(), types.get(), text.get(), pattern.get(), set, engine), 2u);
    EXPECT_EQ(match_aut_in_aut_fso(matches.get(), text.get(), pattern.get()), 2u);
    EXPECT_EQ(pairs_of(matches.get(), 2), (std::vector<std::pair<int, int>>{{0, 2}, {2, 4}}));
    // A pattern accepting the empty word reports no empty match.
    FsoPtr empty = automaton(Rep::AtL13, {5}, {});
    EXPECT_EQ(match_aut_in_aut_fso(matches.get(), text.get(), empty.get()), 0u);
    rm_p_engine(engine, 0);
    free_lset(set);
}

// The triples of the search live in the caller's set: when it cannot grow, no match is
// reported rather than the matches found before the refusal.
TEST(MatchAutInAut, ARefusedAllocationGivesNoMatchOrEveryMatch)
{
    FsoPtr text = word(Rep::AtL13, "abab", 0);
    FsoPtr pattern = word(Rep::AtL13, "ab", 7);
    bool refused = true;
    // Each round refuses a later allocation, until a round ends with none refused, which is the
    // complete run. The bound of 1000 only stops a search that never gets that far.
    for (uint64_t nth = 1; refused && nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        // Tables and set are made before the failure is armed, so the allocation refused is one
        // made during the search.
        TabPtr matches(init_dl_tab(4)), types(init_dl_tab(4));
        lset *set = init_lset(1, 1);   // no room yet: the first triple already asks for memory
        uint32_t count = 0;
        {
            // The inner block limits the guard's life to the call under test; the vectors compared
            // below need memory of their own.
            qv_test::FailNthAllocation failing(nth);
            count = match_aut_in_aut_fso_buff(matches.get(), types.get(), text.get(), pattern.get(), set, nullptr);
            refused = failing.failed();
        }
        // After a refusal a count of 0 is accepted, but any other count must come with both
        // matches, so a partial answer of 1 fails. Without a refusal, 0 fails too.
        if (!refused || count != 0) {
            EXPECT_EQ(count, 2u);
            EXPECT_EQ(pairs_of(matches.get(), 2), (std::vector<std::pair<int, int>>{{0, 2}, {2, 4}}));
        }
        free_lset(set);
    }
    // Still true only if all 999 rounds met a refusal, so that the complete run was never reached.
    EXPECT_FALSE(refused);
}

// Every (start, end, final pattern state) with a non-empty text path from start to end
// whose word the deterministic pattern takes to that final state.
std::multiset<std::tuple<int, int, int>> brute_force(const std::vector<Edge> &text, uint32_t text_states,
                                                    const std::vector<Edge> &pattern,
                                                    const std::vector<int32_t> &types)
{
    // The first fitting edge is taken, which is enough because the pattern has at most one edge
    // for a state and letter. -1 means that the pattern cannot go on.
    auto step = [&](uint32_t p, uint32_t x) -> int {
        for (const Edge &e : pattern)
            if (e.from == p && e.label == x)
                return static_cast<int>(e.to);
        return -1;
    };
    // Starts are limited to states reachable from 0. One pass in rising order finds them all
    // because text edges lead to higher states: when s is looked at, every edge into it has been
    // followed. A text with a backward edge would need repeated passes.
    std::set<uint32_t> reachable{0};
    for (uint32_t s = 0; s < text_states; s++)
        if (reachable.count(s))
            for (const Edge &e : text)
                if (e.from == s)
                    reachable.insert(e.to);
    // A set, so a triple found along several paths is expected once. The caller compares
    // multisets, so a match that the search reports twice makes the test fail.
    std::set<std::tuple<int, int, int>> found;
    for (uint32_t b : reachable) {
        std::vector<std::pair<uint32_t, int>> frontier{{b, 0}};   // text state, pattern state
        std::set<std::pair<uint32_t, int>> seen;
        while (!frontier.empty()) {
            auto [s, p] = frontier.back();
            frontier.pop_back();
            for (const Edge &e : text) {
                if (e.from != s)
                    continue;
                const int q = step(static_cast<uint32_t>(p), e.label);
                // What can follow depends only on the text state and the pattern state, so a pair
                // reached a second time adds nothing and is not walked again.
                if (q < 0 || !seen.insert({e.to, q}).second)
                    continue;
                // Tested only after a move, so the pair the walk starts from, where no letter has
                // been read, never counts as a match.
                if (types[q] != 0)
                    found.insert({static_cast<int>(b), static_cast<int>(e.to), types[q]});
                frontier.push_back({e.to, q});
            }
        }
    }
    return {found.begin(), found.end()};
}

TEST(MatchAutInAut, RandomTextsEqualABruteForceFactorSearch)
{
    // A fixed seed makes mt19937 give the same 300 cases in each run, so the round number printed
    // on a failure is enough to find the case again.
    std::mt19937 rng(58);
    for (int round = 0; round < 300; round++) {
        // An acyclic text over a, b, c; a deterministic pattern with distinct final types.
        const uint32_t n = 2 + rng() % 6;
        std::vector<Edge> text;
        // Targets lie above s: with n = 4 and s = 1 they are 2 or 3. This keeps the text acyclic,
        // as brute_force needs, and s + 1 < n keeps the modulus at least 1. Each state but the
        // last gets one or two edges.
        for (uint32_t s = 0; s + 1 < n; s++)
            for (uint32_t k = 0; k < 1 + rng() % 2; k++)
                text.push_back({s, static_cast<uint32_t>('a' + rng() % 3), s + 1 + static_cast<uint32_t>(rng() % (n - s - 1))});
        const uint32_t m = 1 + rng() % 4;
        std::vector<Edge> pattern;
        std::vector<int32_t> types(m, 0);
        for (uint32_t p = 0; p < m; p++) {
            // Each letter gets at most one edge from p, which makes the pattern deterministic, as
            // step() in brute_force assumes.
            for (uint32_t x = 'a'; x <= 'c'; x++)
                if (rng() % 2)
                    pattern.push_back({p, x, static_cast<uint32_t>(rng() % m)});
            // State 0 is never final, so the pattern does not accept the empty word. Final states
            // 1 to 3 get types 11 to 13, so a type in a triple tells which state was reached.
            if (p > 0 && rng() % 2)
                types[p] = static_cast<int32_t>(10 + p);
        }
        FsoPtr t = automaton(Rep::AtL13, std::vector<int32_t>(n, 0), text);
        FsoPtr pa = automaton(Rep::AtL13, types, pattern);
        TabPtr matches(init_dl_tab(4)), found_types(init_dl_tab(4));
        lset *set = init_lset(100, 100);
        const uint32_t count = match_aut_in_aut_fso_buff(matches.get(), found_types.get(), t.get(), pa.get(), set, nullptr);
        // Freed before the comparison, since a failing ASSERT_EQ returns from the test at once.
        free_lset(set);
        std::multiset<std::tuple<int, int, int>> got;
        for (uint32_t i = 0; i < count; i++)
            got.insert({get_at_dl_tab(matches.get(), 2 * i), get_at_dl_tab(matches.get(), 2 * i + 1),
                        get_at_dl_tab(found_types.get(), i)});
        ASSERT_EQ(got, brute_force(text, n, pattern, types)) << "round " << round;
    }
}

TEST(FirstMatchFrom, ProductFromTheFirstStartThatMatches)
{
    FsoPtr scanned = word(Rep::AtL13, "xabab", 0);
    FsoPtr pattern = word(Rep::AtL13, "ab", 9);
    // One result object serves all three calls; the first must leave exactly the three states of
    // its match in it.
    FsoPtr result = word(Rep::AtL13, "", 0);
    TabPtr matches(init_dl_tab(4)), types(init_dl_tab(4)), states(init_dl_tab(4));
    slp *pairs = init_slp(100);
    // State 0 reads x, which cannot begin "ab", so state 1 is the first start that works: a leads
    // to 2 and b to 3.
    EXPECT_EQ(first_match_from_fso_fso_buff(matches.get(), types.get(), states.get(), result.get(), scanned.get(), 0,
                                            pattern.get(), pairs),
              1u);
    EXPECT_EQ(pairs_of(matches.get(), 1), (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(get_at_dl_tab(types.get(), 0), 9);
    EXPECT_EQ(result->nb_states, 3u);   // (1,0), (2,1), (3,2)
    // The pattern's type 9 is found in the types table, while the state named in states has type 5
    // in the result. A caller that needs the pattern's type must not read it off the product.
    EXPECT_EQ(result->slots.stateType(result.get(), static_cast<uint32_t>(get_at_dl_tab(states.get(), 0))), 5);
    // From state 2 the next letter is b, so the start moves on to 3 and the match is (3, 5).
    EXPECT_EQ(first_match_from_fso_fso_buff(matches.get(), types.get(), states.get(), result.get(), scanned.get(), 2,
                                            pattern.get(), pairs),
              1u);
    EXPECT_EQ(pairs_of(matches.get(), 1), (std::vector<std::pair<int, int>>{{3, 5}}));
    // Only the last b is left after state 4, so no start can match.
    EXPECT_EQ(first_match_from_fso_fso_buff(matches.get(), types.get(), states.get(), result.get(), scanned.get(), 4,
                                            pattern.get(), pairs),
              0u);
    free_slp(pairs);
}

// A pair that cannot be stored gives no match, never a match whose path was cut short.
TEST(FirstMatchFrom, ARefusedAllocationGivesNoMatchOrTheWholeOne)
{
    FsoPtr scanned = word(Rep::AtL13, "xabab", 0);
    FsoPtr pattern = word(Rep::AtL13, "ab", 9);
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 1000; nth++) {
        SCOPED_TRACE(nth);
        // A fresh result for each round, so states left by an interrupted attempt cannot be
        // mistaken for those of the next.
        FsoPtr result = word(Rep::AtL13, "", 0);
        TabPtr matches(init_dl_tab(4)), types(init_dl_tab(4)), states(init_dl_tab(4));
        slp *pairs = init_slp(1);   // no room yet: the first pair already asks for memory
        uint32_t count = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            count = first_match_from_fso_fso_buff(matches.get(), types.get(), states.get(), result.get(),
                                                  scanned.get(), 0, pattern.get(), pairs);
            refused = failing.failed();
        }
        // As in the search above, a refusal may end in 0 but not in a partial answer: the list
        // must hold all three pairs of the path, and the result one state for each.
        if (!refused || count != 0) {
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(pairs_of(matches.get(), 1), (std::vector<std::pair<int, int>>{{1, 3}}));
            EXPECT_EQ(nb_elts_slp(pairs), 3u);
            EXPECT_EQ(result->nb_states, 3u);
        }
        free_slp(pairs);
    }
    EXPECT_FALSE(refused);
}

TEST(LongestMatches, OnlyTheLongestBothWaysSurvive)
{
    // (0, 3) loses to (0, 5), which has the same start, and (2, 5) loses to it by the same end.
    // The two copies of (4, 6) become one. (4, 6) overlaps (0, 5) and still stays, so overlap
    // alone drops nothing.
    TabPtr in = table_of({{0, 3}, {0, 5}, {2, 5}, {4, 6}, {4, 6}});
    TabPtr out(init_dl_tab(2));
    EXPECT_EQ(extract_longest_matches(out.get(), in.get(), 5, 6, nullptr), 2u);
    EXPECT_EQ(pairs_of(out.get(), 2), (std::vector<std::pair<int, int>>{{0, 5}, {4, 6}}));
    // Offsets beyond the largest given are taken into account, not read out of bounds.
    TabPtr far = table_of({{0, 30}, {0, 20}});
    EXPECT_EQ(extract_longest_matches(out.get(), far.get(), 2, 6, nullptr), 1u);
    EXPECT_EQ(pairs_of(out.get(), 1), (std::vector<std::pair<int, int>>{{0, 30}}));
}

// Returns the bytes written for the input, while the number of occurrences comes back through
// count. The width limits the context on both sides of an occurrence.
std::string grep_file(const std::string &pattern, const std::string &input, uint32_t width, uint64_t *count)
{
    FILE *in = qv_test::stream_of(input);
    std::string out = qv_test::bytes_written_by([&](FILE *o) { *count = match_string_file(o, pattern.c_str(), in, width); });
    fclose(in);
    return out;
}

TEST(MatchStringFile, OccurrencesInContextOneByteAfterEachOther)
{
    uint64_t count = 0;
    // After the occurrence at 0 to 2 the search goes on at 3, where a single a is left, hence one
    // occurrence and not two. The line starts with 10 blanks of padding and the one blank before
    // the marker.
    EXPECT_EQ(grep_file("aa", "aaaa\n", 10, &count), "           << aa >> aa\n");
    EXPECT_EQ(count, 1u);
    // The left context of a late occurrence, the right one cut at width; CR ends a line.
    EXPECT_EQ(grep_file("cd", "abcdefgh\r\nxcd", 2, &count), "ab << cd >> ef\n x << cd >> \n");
    // One on each line. The second line ends with the input instead of a line break; its left
    // context x is padded to two characters and its right one is empty.
    EXPECT_EQ(count, 2u);
    // A lone CR ends a line as well: what follows it is searched, not dropped.
    EXPECT_EQ(grep_file("cd", "xcd\rcdy\n\rzcd", 1, &count), "x << cd >> \n  << cd >> y\nz << cd >> \n");
    // The \n directly followed by \r only encloses an empty line; the three occurrences come from
    // xcd, cdy and zcd.
    EXPECT_EQ(count, 3u);
    // A pattern with a failure fallback: "aab" inside "aaab".
    EXPECT_EQ(grep_file("aab", "aaab", 1, &count), "a << aab >> \n");
    EXPECT_EQ(grep_file("zz", "aaab\n", 1, &count), "");
    EXPECT_EQ(count, 0u);
    // A line longer than the buffer comes in pieces: an occurrence at the end of each.
    std::string longer(GREP_LINE_BUFFER - 3, 'x');
    // The x's and this "ab" make GREP_LINE_BUFFER - 1 bytes, one less than the buffer, which
    // leaves room for a terminating zero. The y's with "ab\n" have the same length, so each "ab"
    // lies whole within one piece.
    longer += "ab";
    longer += std::string(GREP_LINE_BUFFER - 4, 'y') + "ab\n";
    grep_file("ab", longer, 0, &count);
    EXPECT_EQ(count, 2u);
}

TEST(StrstrPos, FindsAnOccurrenceEndingTheLineAndRefusesTheBackwardForm)
{
    FsoPtr chain = word(Rep::AtL13, "abc", 5);
    TabPtr fail(init_dl_tab(8));   // a chain without repeats falls back to 0 everywhere
    uint32_t b = 0, e = 0;
    // The end, 5, is also the line's length: the match must be noticed after the last byte, with
    // no further byte to trigger it.
    EXPECT_EQ(strstr_pos_fso(&b, &e, 0, "xxabc", chain.get(), fail.get(), 3, nullptr), 1);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(e, 5u);
    // From offset 3 only "bc" is left, so the occurrence that begins at 2 must not be found.
    EXPECT_EQ(strstr_pos_fso(&b, &e, 3, "xxabc", chain.get(), fail.get(), 3, nullptr), 0);
    qv_test::ErrorRecorder errors;
    // QV_NONE in the place where the other calls pass 3 asks for the backward form.
    EXPECT_EQ(strstr_pos_fso(&b, &e, 0, "xxabc", chain.get(), fail.get(), QV_NONE, nullptr), 0);
    // A return of 0 also means that nothing was found, so only the message tells a refusal apart.
    EXPECT_NE(errors.last().find("backward"), std::string::npos);
}

struct ContextDeleter {
    void operator()(display_context *c) const { rm_display_grep_context(c); }
};
using ContextPtr = std::unique_ptr<display_context, ContextDeleter>;

// Null replacements choose the plain display, others the substituting one. The count passed on is
// the number of pairs, half the cells filled in the table.
std::string shown(display_context *c, const char *line, const std::vector<std::pair<int, int>> &m,
                  const char *replacements = nullptr, p_engine *engine = nullptr)
{
    TabPtr t = table_of(m);
    return qv_test::bytes_written_by([&](FILE *o) {
        if (replacements != nullptr)
            display_sed_grep_results(o, line, static_cast<uint32_t>(m.size()), t.get(), replacements, c, engine);
        else
            display_grep_results(o, line, static_cast<uint32_t>(m.size()), t.get(), c, engine);
    });
}

TEST(DisplayGrep, ContextsMarkersAndModes)
{
    // QV_NONE widths and null markers ask for the defaults. The first argument is the mode: 1
    // prints one line for each match, 2 prints the line once with the markers put in, 0 prints
    // nothing.
    ContextPtr defaults(init_display_context(1, QV_NONE, QV_NONE, nullptr, nullptr));
    EXPECT_EQ(defaults->left_width, 10u);
    EXPECT_EQ(defaults->right_width, 40u);
    EXPECT_STREQ(defaults->start_marker, "<<");
    EXPECT_STREQ(defaults->end_marker, ">>");
    EXPECT_EQ(defaults->longest, 0u);

    // A match at offset 3 with left width 10: 7 blanks, then the line's first 3 bytes.
    EXPECT_EQ(shown(defaults.get(), "abcdefgh", {{3, 5}}), "       abc<<de>>fgh\n");
    ContextPtr narrow(init_display_context(1, 2, 1, "[", "]"));
    // Two bytes are shown to the left and one to the right: "bc", the match, "f". Output follows
    // the order of the table, not of the offsets, so (3, 5) comes before (0, 1).
    EXPECT_EQ(shown(narrow.get(), "abcdefgh", {{3, 5}, {0, 1}}), "bc[de]f\n  [a]b\n");

    p_engine *engine = init_p_engine();
    ContextPtr marked(init_display_context(2, QV_NONE, QV_NONE, "[", "]"));
    // Where one match ends and the next starts, at offset 2, the start marker is written before
    // the end marker, which gives "[]" in the middle.
    EXPECT_EQ(shown(marked.get(), "abab", {{0, 2}, {2, 4}}, nullptr, engine), "[ab[]ab]\n");
    EXPECT_EQ(shown(marked.get(), "abab", {}, nullptr, engine), "abab\n");
    // Set on a finished context: the field is read when displaying. Of the three matches only (0,
    // 5) is then left to mark.
    marked->longest = 1;
    EXPECT_EQ(shown(marked.get(), "abcdef", {{0, 3}, {0, 5}, {2, 5}}, nullptr, engine), "[abcde]f\n");
    ContextPtr silent(init_display_context(0, QV_NONE, QV_NONE, nullptr, nullptr));
    EXPECT_EQ(shown(silent.get(), "abab", {{0, 2}}), "");
    // Matches outside the line are skipped, not read.
    EXPECT_EQ(shown(narrow.get(), "ab", {{1, 9}}), "");
    rm_p_engine(engine, 0);
}

TEST(DisplayGrep, SubstitutionShowsEachReplacementEvenPastDroppedMatches)
{
    // Replacement i belongs to match i, and a zero byte ends each text. The list must travel as a
    // raw pointer, because a std::string made from it would stop after X.
    const char replacements[] = "X\0LONG\0Z";
    ContextPtr c(init_display_context(1, 1, 1, "<", ">"));
    EXPECT_EQ(shown(c.get(), "abcdef", {{0, 1}, {2, 4}, {5, 6}}, replacements), " <X>b\nb<LONG>e\ne<Z>\n");
    c->longest = 1;   // (0, 2) drops (0, 1); its text is still consumed
    // X goes with the dropped (0, 1), so (0, 2) still gets LONG. Counting only the surviving
    // matches would show X there and LONG at (5, 6).
    EXPECT_EQ(shown(c.get(), "abcdef", {{0, 1}, {0, 2}, {5, 6}}, replacements), " <LONG>c\ne<Z>\n");
}

TEST(ReplaceFactor, ShorterSameAndLongerReplacementsKeepTheTable)
{
    // start and end are values looked up in the table, not byte offsets, and the byte holding end
    // is replaced too: 1 and 2 stand for "bc" in "abcd".
    struct Case {
        uint32_t start, end;
        const char *replacement;
        const char *result;
        std::vector<int32_t> table;
    };
    // The new bytes take over the values of those they replace: a shorter text keeps the first
    // ones (X gets 1), and a longer one repeats the last (WXYZ gets 1, 2, 2, 2).
    const Case cases[] = {
        {1, 2, "XY", "aXYd", {0, 1, 2, 3}},
        {1, 2, "X", "aXd", {0, 1, 3}},
        {1, 2, "WXYZ", "aWXYZd", {0, 1, 2, 2, 2, 3}},
        {9, 2, "X", "Xd", {0, 3}},            // no byte holds the start: from the first byte
        {1, 9, "X", "abcd", {0, 1, 2, 3}},    // no byte holds the end: nothing changes
    };
    for (const Case &c : cases) {
        d_string *s = strdup_d_string("abcd");
        TabPtr t(init_dl_tab(4));
        for (int32_t i = 0; i < 4; i++)
            set_at_dl_tab(t.get(), static_cast<uint32_t>(i), i);
        // 0 reports that nothing was replaced, expected only in the case whose end, 9, is held by
        // no byte.
        EXPECT_EQ(replace_factor_d_string(s, t.get(), c.start, c.end, c.replacement), c.end == 9 ? 0 : 1);
        EXPECT_STREQ(s->buff, c.result) << c.replacement;
        // Only the cells that belong to bytes of the result are compared; a shortened string may
        // leave old values behind them.
        for (size_t i = 0; i < c.table.size(); i++)
            EXPECT_EQ(get_at_dl_tab(t.get(), static_cast<uint32_t>(i)), c.table[i]) << c.replacement << " at " << i;
        free_d_string(s);
    }
}

}   // namespace
