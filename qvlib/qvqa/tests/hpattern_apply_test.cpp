// The pattern walk: the two-element capture, wildcards, skip markers and starts, and the
// walk against a brute-force matcher on random small passages and patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvqa/cont_result.h"
#include "qvqa/hpattern_apply.h"
#include "qvstd/qv_diag.h"

namespace {

struct passage_data {
    std::vector<uint32_t> terms, skip_count, ids;
    std::vector<uint8_t> content, skip;
    hpassage view() const
    {
        return {static_cast<uint32_t>(terms.size()), terms.data(), content.data(), skip.data(), skip_count.data(),
                ids.data()};
    }
    // kind: 'c' content word, 'n' non-content word, 's' skip marker (count in the term slot).
    void add(char kind, uint32_t term)
    {
        terms.push_back(kind == 's' ? 900 : term);
        content.push_back(kind == 'c');
        skip.push_back(kind == 's');
        skip_count.push_back(kind == 's' ? term : 0);
        ids.push_back(kind == 'c' ? term + 1000 : 0);
    }
};

using match_key = std::tuple<uint32_t, uint32_t, int32_t, std::vector<uint32_t>>;   // start, end, score, output

std::set<match_key> matches_of(const cont_result *r)
{
    std::set<match_key> keys;
    for (const cont_match &m : r->matches)
        keys.insert({m.start, m.end, m.score, m.output});
    return keys;
}

std::set<match_key> walk(const passage_data &d, const hpattern &p, int *end = nullptr)
{
    cont_result *r = init_cont_result();
    EXPECT_NE(r, nullptr);
    const int reached = apply_hpattern(r, d.view(), p);
    if (end != nullptr)
        *end = reached;
    std::set<match_key> keys = matches_of(r);
    rm_cont_result(r);
    return keys;
}

TEST(HpatternApply, TwoElementsCaptureTheSecondWord)
{
    hpattern p;
    p.final = {0, 0, 1};
    p.transitions = {{{5, 1.0f, 0, 1}}, {{6, 0.0f, 1, 2}}, {}};
    passage_data d;
    d.add('n', 9);
    d.add('c', 5);
    d.add('c', 6);
    int end = 0;
    const std::set<match_key> got = walk(d, p, &end);
    EXPECT_EQ(got, (std::set<match_key>{{1, 3, 998, {1006}}}));
    EXPECT_EQ(end, 1);

    // With no wildcard a non-content word stops the walk; a wildcard passes it, capturing nothing.
    passage_data gap;
    gap.add('c', 5);
    gap.add('n', 7);
    gap.add('c', 6);
    EXPECT_TRUE(walk(gap, p).empty());
    hpattern wild;
    wild.final = {0, 0, 0, 1};
    wild.wildcard = 42;
    wild.transitions = {{{5, 1.0f, 0, 1}}, {{42, 0.0f, 1, 2}}, {{6, 0.0f, 1, 3}}, {}};
    EXPECT_EQ(walk(gap, wild), (std::set<match_key>{{0, 3, 997, {1006}}}));
}

TEST(HpatternApply, HugeWeightsSaturateTheScore)
{
    // Weights come from pattern text: a huge one must neither wrap the score nor overflow
    // the conversion to an integer.
    passage_data d;
    d.add('c', 5);
    d.add('c', 6);
    const struct {
        float first, second;
        int32_t score;
    } cases[] = {
        {3.0e6f, 0.0f, 2000000000 - 2},   // one step's points are bounded; the length still counts
        {2.0e6f, 2.0e6f, INT32_MAX},      // the sum saturates
        {1.0e30f, 0.0f, 2000000000 - 2},
        {-1.0e30f, 0.0f, -2000000000 - 2},
        {__builtin_inff(), 0.0f, 2000000000 - 2},
    };
    for (const auto &c : cases) {
        hpattern p;
        p.final = {0, 0, 1};
        p.transitions = {{{5, c.first, 0, 1}}, {{6, c.second, 0, 2}}, {}};
        const std::set<match_key> got = walk(d, p);
        ASSERT_EQ(got.size(), 1u) << c.first;
        EXPECT_EQ(std::get<2>(*got.begin()), c.score) << c.first << " " << c.second;
    }
}

TEST(HpatternApply, SkipMarkersAreJumpedAndNeverStart)
{
    hpattern p;   // <5> <6/0/1>
    p.final = {0, 0, 1};
    p.transitions = {{{5, 1.0f, 0, 1}, {900, 0.0f, 0, 0}}, {{6, 0.0f, 1, 2}}, {}};
    passage_data d;
    d.add('s', 1);   // skips one position after its term
    d.add('c', 5);
    d.add('c', 8);   // passed over by the skip
    d.add('c', 6);
    // From 0 the marker is no start; the next start is 2 further; the skip takes term 5 at 1
    // then passes position 2.
    const std::set<match_key> got = walk(d, p);
    EXPECT_EQ(got, (std::set<match_key>{}));
    passage_data e;
    e.add('c', 5);
    e.add('s', 1);
    e.add('c', 6);
    e.add('c', 8);
    EXPECT_EQ(walk(e, p), (std::set<match_key>{{0, 4, 996, {1006, 1008}}}));
}

// The brute-force matcher: every path of the pattern over the passage by recursion, with the
// moves of each position listed first.
struct move {
    uint32_t letter, from, to;
};

std::vector<std::vector<move>> moves_of(const passage_data &d, uint32_t wildcard)
{
    const uint32_t n = static_cast<uint32_t>(d.terms.size());
    std::vector<std::vector<move>> moves(n + 1);
    for (uint32_t at = 0; at < n; ++at) {
        uint32_t q = at;
        while (q < n && d.skip[q]) {
            if (q + 1 < n && q + 2 + d.skip_count[q] <= n)
                moves[at].push_back({d.terms[q + 1], q + 1, q + 2 + d.skip_count[q]});
            if (q + 1 >= n)
                break;
            q += 2;
        }
        if (q < n && !d.skip[q]) {
            if (d.content[q])
                moves[at].push_back({d.terms[q], q, q + 1});
            else if (wildcard != HPATTERN_NO_WILDCARD)
                moves[at].push_back({wildcard, q, q + 1});
        }
    }
    return moves;
}

void brute(const passage_data &d, const hpattern &p, const std::vector<std::vector<move>> &moves, uint32_t s,
           uint32_t pos, uint32_t state, int64_t rel, std::vector<uint32_t> &out, std::set<match_key> &found)
{
    if (p.final[state])
        found.insert({s, pos, static_cast<int32_t>(rel - (pos - s)), out});
    for (const move &m : moves[pos])
        for (const hpattern_transition &tr : p.transitions[state]) {
            if (tr.term != m.letter)
                continue;
            const size_t mark = out.size();
            if (tr.count != 0)
                for (uint32_t k = m.from; k < m.to; ++k)
                    if (d.content[k])
                        out.push_back(d.ids[k]);
            brute(d, p, moves, s, m.to, tr.to, rel + static_cast<int64_t>(tr.weight * 1000.0f), out, found);
            out.resize(mark);
        }
}

TEST(HpatternApply, EqualsABruteForceMatcher)
{
    std::minstd_rand gen(20261231);
    const auto rng = [&gen] { return static_cast<uint32_t>(gen()); };
    const float weights[] = {0.0f, 0.5f, 1.0f, 0.25f};
    for (int round = 0; round < 400; ++round) {
        hpattern p;
        const uint32_t states = 1 + rng() % 4;
        p.final.resize(states);
        p.transitions.resize(states);
        p.wildcard = rng() % 2 ? 42 : HPATTERN_NO_WILDCARD;
        for (uint32_t st = 0; st < states; ++st) {
            p.final[st] = rng() % 3 == 0;
            const uint32_t arcs = rng() % 4;
            for (uint32_t a = 0; a < arcs; ++a) {
                const uint32_t term = rng() % 5 == 0 ? 42 : rng() % 4;
                p.transitions[st].push_back({term, weights[rng() % 4], static_cast<int32_t>(rng() % 2), rng() % states});
            }
        }
        passage_data d;
        const uint32_t n = rng() % 8;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t r = rng() % 10;
            d.add(r < 6 ? 'c' : r < 8 ? 'n' : 's', r < 8 ? rng() % 4 : rng() % 3);
        }
        std::set<match_key> expected;
        const auto moves = moves_of(d, p.wildcard);
        for (uint32_t s = 0; s < n;) {
            if (d.skip[s]) {
                s += 2;
                continue;
            }
            std::vector<uint32_t> out;
            brute(d, p, moves, s, s, 0, 0, out, expected);
            ++s;
        }
        int end = 0;
        EXPECT_EQ(walk(d, p, &end), expected) << "round " << round;
        bool expected_end = false;
        for (const match_key &m : expected)
            expected_end |= std::get<1>(m) == n;
        EXPECT_EQ(end, expected_end ? 1 : 0) << "round " << round;
    }
}

// Two parallel loops on one word, one weighing 1 and one 0: from a start, k steps reach k + 1
// relevancies by 2^k paths. Each distinct element is expanded once (past the few kept in a
// list, through the hash set), so every (start, end, relevancy) is one match.
TEST(HpatternApply, ManyEqualPathsAreExpandedOnce)
{
    hpattern p;
    p.final = {1};
    p.transitions = {{{1, 0.0f, 0, 0}, {1, 1.0f, 0, 0}}};
    passage_data d;
    const uint32_t n = 30;
    for (uint32_t k = 0; k < n; ++k)
        d.add('c', 1);
    std::set<match_key> expected;
    for (uint32_t s = 0; s < n; ++s)
        for (uint32_t e = s; e <= n; ++e)
            for (uint32_t ones = 0; ones <= e - s; ++ones)
                expected.insert({s, e, static_cast<int32_t>(ones * 1000) - static_cast<int32_t>(e - s), {}});
    cont_result *r = init_cont_result();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(apply_hpattern(r, d.view(), p), 1);
    EXPECT_EQ(r->matches.size(), expected.size());
    EXPECT_EQ(matches_of(r), expected);
    rm_cont_result(r);
}

// Weights read from a router's automaton are not bounded by the pattern compiler: a step
// counts at most 2e9 points (none for a NaN) and a match's score saturates at the int32
// range, so that large weights rank first instead of wrapping to negative scores.
TEST(HpatternApply, LargeWeightsSaturateTheScore)
{
    hpattern twice;
    twice.final = {0, 0, 1};
    twice.transitions = {{{1, 2000000.0f, 0, 1}}, {{1, 2000000.0f, 0, 2}}, {}};
    passage_data d;
    d.add('c', 1);
    d.add('c', 1);
    EXPECT_EQ(walk(d, twice), (std::set<match_key>{{0, 2, INT32_MAX, {}}}));

    hpattern odd;
    odd.final = {0, 1};
    odd.transitions = {{{1, 1e30f, 0, 1}, {2, std::numeric_limits<float>::quiet_NaN(), 0, 1}, {3, -1e30f, 0, 1}},
                       {}};
    passage_data e;
    e.add('c', 1);
    e.add('c', 2);
    e.add('c', 3);
    EXPECT_EQ(walk(e, odd), (std::set<match_key>{{0, 1, 1999999999, {}}, {1, 2, -1, {}}, {2, 3, -2000000001, {}}}));
}

std::vector<std::string> &diag_texts()
{
    static std::vector<std::string> t;
    return t;
}

// An output past 997 ids is cut there, the cut flagged and reported once per application
// to the diagnostic hook. A skip marker passing over 998 positions lets one transition
// capture 999 content words.
TEST(HpatternApply, LongOutputsAreCutAndReported)
{
    hpattern p;
    p.final = {0, 0, 1};
    p.transitions = {{{4, 0.0f, 0, 1}}, {{5, 0.0f, 1, 2}}, {}};
    passage_data d;
    d.add('c', 4);
    d.add('s', 998);
    d.add('c', 5);
    for (int k = 0; k < 998; ++k)
        d.add('c', 7);
    cont_result *r = init_cont_result();
    ASSERT_NE(r, nullptr);
    const qv_diag_sink previous = get_qv_diag_sink();
    diag_texts().clear();
    set_qv_diag_sink([](uint32_t, const char *text, size_t n) { diag_texts().emplace_back(text, n); });
    int cut = 0;
    EXPECT_EQ(apply_hpattern(r, d.view(), p, &cut), 1);
    set_qv_diag_sink(previous);
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(diag_texts(), (std::vector<std::string>{"apply_hquery_pattern_tocc ERROR yy_output too int32_t\n"}));
    ASSERT_EQ(r->matches.size(), 1u);
    const cont_match &whole = r->matches.front();
    EXPECT_EQ(whole.start, 0u);
    EXPECT_EQ(whole.end, 1001u);
    ASSERT_EQ(whole.output.size(), HPATTERN_MAX_OUTPUT);
    EXPECT_EQ(whole.output[0], 1005u);
    EXPECT_EQ(whole.output[996], 1007u);
    rm_cont_result(r);
}

}  // namespace

