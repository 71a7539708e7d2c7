// The Korean dictionary: shortest analyses against a brute-force segmentation, ties and
// frequency scores, unambiguous decomposition, lemmatisation, the file analysis, the stored
// layouts (golden framing, versions 1 to 4, damaged files) and a long ambiguous run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qvcjk/dic_walk.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_analysis.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace k_mdic_tests {

using k_mdic_test::label_words;
using k_mdic_test::pattern_edge;
using k_mdic_test::dic_lists;
using qv_test::alloc_calls;
using qv_test::FailNthAllocation;
using qv_test::le32;

// One analysis as the outputs give it: label names and segment starts.
struct analysis {
    // The two lists run in parallel: labels[i] names the segment that begins at starts[i] and ends
    // where the next one begins, or at the token's end. Both are empty for the analysis of an
    // empty token.
    std::vector<std::string> labels;
    std::vector<uint32_t> starts;
    // Labels are compared first and cuts second. This is merely a fixed order for sorting two
    // result lists before comparing them, not the order in which the dictionary gives its
    // analyses.
    bool operator<(const analysis &o) const { return std::tie(labels, starts) < std::tie(o.labels, o.starts); }
    bool operator==(const analysis &o) const { return labels == o.labels && starts == o.starts; }
};

// The analysis calls take a bare pointer to 16-bit units ended by 0, so the terminator is stored
// in the vector. The vector must outlive the pointer: a temporary z(...).data() is good until the
// end of the full expression that holds the call.
std::vector<uint16_t> z(const std::u16string &text)
{
    std::vector<uint16_t> v(text.begin(), text.end());
    v.push_back(0);
    return v;
}

// Takes the length from the string object rather than looking for a 0, and copies, so the result
// stays valid after s is freed.
std::u16string text_of(const d_ustring *s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s->buff), s->length);
}

// The analyses of token, read back from the three outputs (which must agree).
std::vector<analysis> analyses(const k_mdic *d, const std::u16string &token, bool frequencies = false)
{
    d_ustring *text = init_d_ustring(16);
    dl_tab *labels = init_dl_tab(4);
    dl_tab *positions = init_dl_tab(4);
    const std::vector<uint16_t> t = z(token);
    const uint32_t count = analyze_token_k_mdic(text, labels, positions, t.data(), d, frequencies ? 1 : 0);
    std::vector<analysis> out(count);
    // Three cursors, one for each output. They are not reset between analyses, because the
    // analyses follow each other in the same three buffers.
    uint32_t at_label = 0;
    uint32_t at_position = 0;
    uint32_t at_text = 0;
    for (analysis &a : out) {
        std::string name;
        // An analysis is stored as names separated by commas and ended by a 0 unit, for example
        // NN,JK and then 0. A comma closes a name, so the last name is still in the variable when
        // the loop stops and is added further down.
        for (; text->buff[at_text] != 0; at_text++) {
            if (text->buff[at_text] == ',') {
                a.labels.push_back(name);
                name.clear();
            } else {
                name += static_cast<char>(text->buff[at_text]);
            }
        }
        at_text++;
        // Steps over one run of label indexes up to and including its end mark, so that the next
        // analysis starts at its own run. The names come from the text.
        while (static_cast<uint32_t>(get_at_dl_tab(labels, at_label++)) != QV_END_OF_LIST)
            ;
        std::vector<uint32_t> p;
        // The positions of an analysis are its segment starts, then the token length, then the end
        // mark. For 아버지가 cut as 아버|지가 they read 0, 2, 4, end.
        for (uint32_t v; (v = static_cast<uint32_t>(get_at_dl_tab(positions, at_position++))) != QV_END_OF_LIST;)
            p.push_back(v);
        EXPECT_FALSE(p.empty());
        EXPECT_EQ(p.back(), token.size());
        // Removes the token length, which leaves the starts. For the empty token the list was just
        // 0, so nothing is left.
        p.pop_back();
        a.starts = p;
        // Without this test the empty analysis would get one label with an empty name and no start
        // to go with it, and the size check below would fail.
        if (!p.empty())
            a.labels.push_back(name);
        EXPECT_EQ(a.labels.size(), a.starts.size());
    }
    // Nothing may follow the last analysis in the text, so a count that is too small shows up
    // here.
    EXPECT_EQ(at_text, text->length);
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(text);
    return out;
}

std::string written(const k_mdic *d)
{
    // The body alone, without the file header that save_k_mdic puts before it. The writer's result
    // is checked inside the callback because the helper hands back just the bytes.
    return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_k_mdic(s, d), 1); });
}

k_mdic *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_k_mdic(s); });
}

// Nouns, particles, a verb and an adjective; a noun may be followed by nouns, then one particle.
dic_lists korean_lists()
{
    // The words overlap on purpose. 아버지가 can be cut as 아버|지가 or 아버지|가, and 하나다 as 하|나다 or 하나|다,
    // which gives ties of two segments each; 학교 is also 학 and 교, which gives a longer analysis to
    // reject.
    dic_lists s;
    s.labels = {
        {"NN", {u"학교", u"학", u"교", u"아버지", u"아버", u"하", u"하나"}},
        {"JK", {u"에", u"가", u"지가", u"나다", u"다"}},
        {"VP", {u"먹었다", u"갔다"}},
        {"AD", {u"작은"}},
    };
    // State 0 is the start and is not final. State 1 is reached by nouns and loops on them, state
    // 2 by the particle, state 3 by a verb or adjective form. States 2 and 3 have no edge out, so
    // nothing can follow. The order of first mention makes NN letter 0, JK 1, VP 2 and AD 3.
    s.pattern = {4, {1, 2, 3}, {{0, "NN", 1}, {1, "NN", 1}, {1, "JK", 2}, {0, "VP", 3}, {0, "AD", 3}}, {}};
    return s;
}

// Gives each test a fresh dictionary made from korean_lists, so that a test may change it. Tests
// that need other words or another pattern build a second one, usually named f, and release it
// themselves.
class KMdicTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override
    {
        d = k_mdic_test::make_k_mdic(korean_lists());
        ASSERT_NE(d, nullptr);
    }
    // Drops the fixture's use, so a test that changes d->count must bring it back to a value at
    // which this call releases the record.
    void TearDown() override { rm_k_mdic(d); }
    k_mdic *d = nullptr;
};

// ------------------------------------------------------------------ analyses

TEST_F(KMdicTest, KeepsTheFewestSegments)
{
    // 학교|에 has two segments and 학|교|에 has three. Both follow the pattern, but the longer one is
    // dropped, so a single analysis is left.
    const auto a = analyses(d, u"학교에");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].labels, (std::vector<std::string>{"NN", "JK"}));
    EXPECT_EQ(a[0].starts, (std::vector<uint32_t>{0, 2}));
    EXPECT_TRUE(analyses(d, u"학교에가").empty()) << "a second particle is not in the pattern";
    EXPECT_TRUE(analyses(d, u"없다").empty());
}

TEST_F(KMdicTest, TiesAreAllKeptInPathOrder)
{
    // 아버|지가 and 아버지|가: the shorter first word comes first.
    const auto a = analyses(d, u"아버지가");
    // Both cuts have two segments, so neither is shorter and both must be given.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].starts, (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(a[1].starts, (std::vector<uint32_t>{0, 3}));
    // Without frequency data the flag changes nothing.
    EXPECT_EQ(analyses(d, u"아버지가", true), a);
}

TEST_F(KMdicTest, FrequenciesChooseAmongTheShortest)
{
    dic_lists s = korean_lists();
    s.frequencies = {{u"아버지", 7}, {u"가", 1}, {u"아버", 3}, {u"지가", 2}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    // 7 + 1 beats 3 + 2; equal sums keep both.
    auto a = analyses(f, u"아버지가", true);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].starts, (std::vector<uint32_t>{0, 3}));
    // The record holds frequencies here, but with the flag off they take no part and the tie
    // stays.
    EXPECT_EQ(analyses(f, u"아버지가", false).size(), 2u);
    rm_k_mdic(f);
    // Now the sums are equal, 4 + 1 and 3 + 2, so the scores cannot separate the two analyses.
    s.frequencies = {{u"아버지", 4}, {u"가", 1}, {u"아버", 3}, {u"지가", 2}};
    f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(analyses(f, u"아버지가", true).size(), 2u);
    rm_k_mdic(f);
}

TEST_F(KMdicTest, AnEmptyTokenIsOneEmptyAnalysisOnlyWhenTheStartIsFinal)
{
    EXPECT_TRUE(analyses(d, u"").empty());
    dic_lists s = korean_lists();
    // Makes the start state final as well, so that stopping before any word is accepted.
    s.pattern.finals.push_back(0);
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    d_ustring *text = init_d_ustring(4);
    dl_tab *labels = init_dl_tab(4);
    dl_tab *positions = init_dl_tab(4);
    const uint16_t empty[1] = {0};
    ASSERT_EQ(analyze_token_k_mdic(text, labels, positions, empty, f, 0), 1u);
    // The text holds one unit, the 0 that ends the empty list of names; the length counts that
    // terminator.
    EXPECT_EQ(text->length, 1u);
    EXPECT_EQ(text->buff[0], 0);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(labels, 0)), QV_END_OF_LIST);
    // The position list still carries the token's end, which is 0 here, before its end mark.
    EXPECT_EQ(get_at_dl_tab(positions, 0), 0);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(positions, 1)), QV_END_OF_LIST);
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(text);
    rm_k_mdic(f);
}

// Every cut of the token into words whose labels follow the pattern's edges, found by trying
// every edge and every word at every step; the shortest kept, then the best scored.
std::vector<analysis> oracle(const dic_lists &s, const std::u16string &token, bool frequencies)
{
    std::vector<analysis> all;
    // One shared analysis serves as a stack: a step is pushed before the recursion and popped
    // after it, so each branch sees exactly the steps that lead to it.
    analysis current;
    std::function<void(uint32_t, uint32_t)> walk = [&](uint32_t state, uint32_t pos) {
        // A cut counts when the whole token is used and the state is final. For an empty token
        // this is decided on the first call, giving one empty analysis if state 0 is final and
        // none otherwise.
        if (pos == token.size()) {
            if (std::find(s.pattern.finals.begin(), s.pattern.finals.end(), state) != s.pattern.finals.end())
                all.push_back(current);
            return;
        }
        for (const pattern_edge &e : s.pattern.edges) {
            if (e.from != state)
                continue;
            for (const label_words &l : s.labels) {
                if (l.name != e.label)
                    continue;
                for (const std::u16string &w : l.words) {
                    // When fewer units are left than w has, compare looks at the shorter rest and
                    // finds it different, so a word cannot run past the end. The position is below
                    // the token length here, which compare needs in order not to throw.
                    if (token.compare(pos, w.size(), w) != 0)
                        continue;
                    current.labels.push_back(e.label);
                    current.starts.push_back(pos);
                    // The words are non-empty, so the position grows at every step and the
                    // recursion ends even where the pattern has loops.
                    walk(e.to, pos + static_cast<uint32_t>(w.size()));
                    current.labels.pop_back();
                    current.starts.pop_back();
                }
            }
        }
    };
    walk(0, 0);
    // Stays at SIZE_MAX when nothing was accepted. The loop below then has nothing to visit and
    // the result is empty.
    size_t fewest = SIZE_MAX;
    for (const analysis &a : all)
        fewest = std::min(fewest, a.labels.size());
    std::vector<analysis> shortest;
    std::vector<int64_t> scores;
    for (const analysis &a : all) {
        if (a.labels.size() != fewest)
            continue;
        int64_t score = 0;
        for (size_t i = 0; i < a.starts.size(); i++) {
            // A segment ends at the next start, and the last one ends at the token's end. A word
            // without a frequency adds 0 to the score.
            const size_t end = i + 1 < a.starts.size() ? a.starts[i + 1] : token.size();
            const std::u16string seg = token.substr(a.starts[i], end - a.starts[i]);
            for (const auto &[word, f] : s.frequencies)
                if (word == seg)
                    score += f;
        }
        shortest.push_back(a);
        scores.push_back(score);
    }
    // Scores decide only when they are asked for and the dictionary has some. The test for an
    // empty list is needed because max_element would return the end iterator, which must not be
    // dereferenced.
    if (frequencies && !s.frequencies.empty() && !shortest.empty()) {
        const int64_t best = *std::max_element(scores.begin(), scores.end());
        std::vector<analysis> kept;
        for (size_t i = 0; i < shortest.size(); i++)
            if (scores[i] == best)
                kept.push_back(shortest[i]);
        shortest = kept;
    }
    // The search finds analyses in the order of its own loops, so they are sorted and the caller
    // sorts the other side too. Equal analyses are not merged: two routes through different states
    // with the same labels and cuts both stay.
    std::sort(shortest.begin(), shortest.end());
    return shortest;
}

// The analyses in the order of the path list that grows one step per pass: each active path
// takes its first match in place and appends a copy for every later match; paths appended
// during a pass are visited in that pass too; with frequencies, those of the highest sum.
// Exponential, for short tokens only.
std::vector<analysis> path_list_order(const k_mdic *d, const dic_lists &s, const std::u16string &token,
                                      bool frequencies)
{
    // States and positions have one entry more than labels, as they begin with the start state and
    // offset 0. Segment k therefore runs from positions[k] to positions[k + 1].
    struct path {
        std::vector<uint32_t> states{0};
        std::vector<uint32_t> positions{0};
        std::vector<uint32_t> labels;
        bool active = true;
        bool accepted = false;
    };
    fso *pattern = d->pattern;
    alph_o *alphabet = getAlph_fsobject(pattern, 0);
    // Turns a letter index of the pattern's alphabet back into its name, and gives an empty string
    // if that fails, which then shows up as a difference in the comparison.
    auto name_of = [&](uint32_t label) {
        d_string *name = init_d_string(8);
        std::string out;
        if (name != nullptr && getDString_alph_o(alphabet, name, label) == 1)
            out = get_buff_d_string(name);
        free_d_string(name);
        return out;
    };
    const auto n = static_cast<uint32_t>(token.size());
    const std::vector<uint16_t> t = z(token);
    dl_tab *lengths = init_dl_tab(8);
    fso_trans_iterator it(pattern);
    std::vector<path> list(1);
    // One turn is one pass over the list. A pass that visits an active path short of the token's
    // end asks for another, since that path may have moved on to the end. Each such path gets
    // longer or becomes inactive, so the passes come to an end.
    for (bool any = true; any;) {
        any = false;
        // The size is read again on each turn, which is how paths appended in this pass are
        // visited in it too. Fixing the size beforehand would change the order of the ties.
        for (size_t i = 0; i < list.size(); i++) {
            if (!list[i].active)
                continue;
            // A copy and not a reference: the first match overwrites list[i], and push_back may
            // move the whole list, while later matches must still extend the path as it was.
            const path before = list[i];
            const uint32_t state = before.states.back();
            const uint32_t at = before.positions.back();
            if (at == n) {
                list[i].accepted = pattern->slots.stateType(pattern, state) != 0;
                list[i].active = false;
                continue;
            }
            bool matched = false;
            for (void *x = it.first(state); x != nullptr; x = it.next()) {
                const uint32_t label = dic_walk_label(pattern, x);
                // A letter of the pattern may have no dictionary, either beyond the slots or as a
                // null slot. Such a transition can match no word.
                if (label >= d->nb_slots || d->labels[label] == nullptr)
                    continue;
                const uint32_t to = pattern->slots.arrStateX(pattern, x);
                // Gives the lengths of the dictionary words that begin at this offset, shorter
                // ones first. The text pointer can be moved forward because the 0 that ends the
                // token stays in place.
                const uint32_t count = prefixes_unicode_fso(lengths, t.data() + at, d->labels[label]);
                for (uint32_t k = 0; k < count; k++) {
                    path next = before;
                    next.states.push_back(to);
                    next.positions.push_back(at + static_cast<uint32_t>(get_at_dl_tab(lengths, k)));
                    next.labels.push_back(label);
                    // The flag spans all transitions of the state, not just this label: one match
                    // in total continues the path in place, and the others become copies at the
                    // end of the list.
                    if (!matched)
                        list[i] = next;
                    else
                        list.push_back(next);
                    matched = true;
                }
            }
            // A dead end: the path is retired without being accepted, so its length has no part in
            // finding the fewest segments.
            if (!matched)
                list[i].active = false;
            any = true;
        }
    }
    free_dl_tab(lengths);
    size_t fewest = SIZE_MAX;
    for (const path &p : list)
        if (p.accepted)
            fewest = std::min(fewest, p.labels.size());
    std::vector<analysis> kept;
    std::vector<int64_t> scores;
    // Walks the list in its own order and does not sort, because this order is what the callers
    // compare.
    for (const path &p : list) {
        if (!p.accepted || p.labels.size() != fewest)
            continue;
        analysis a;
        int64_t score = 0;
        for (size_t k = 0; k < p.labels.size(); k++) {
            a.labels.push_back(name_of(p.labels[k]));
            a.starts.push_back(p.positions[k]);
            const std::u16string seg = token.substr(p.positions[k], p.positions[k + 1] - p.positions[k]);
            for (const auto &[word, f] : s.frequencies)
                if (word == seg)
                    score += f;
        }
        kept.push_back(a);
        scores.push_back(score);
    }
    if (!frequencies || s.frequencies.empty() || kept.empty())
        return kept;
    const int64_t best = *std::max_element(scores.begin(), scores.end());
    std::vector<analysis> best_kept;
    for (size_t k = 0; k < kept.size(); k++)
        if (scores[k] == best)
            best_kept.push_back(kept[k]);
    return best_kept;
}

TEST_F(KMdicTest, TiesFollowThePathListAcrossTwoBranchPoints)
{
    // Two labels for one word: the path list is AA (first matches), BA (the copy made at the
    // first step, extended in the same pass), BB (its copy), then AB (made in the second pass).
    dic_lists s;
    s.labels = {{"A", {u"가"}}, {"B", {u"가"}}};
    // One state that is both start and final, with two loops. Each syllable can be A or B, so n
    // syllables give 2 to the power n analyses of equal length.
    s.pattern = {1, {0}, {{0, "A", 0}, {0, "B", 0}}, {}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    const auto a = analyses(f, u"가가");
    ASSERT_EQ(a.size(), 4u);
    const std::vector<std::vector<std::string>> order = {{"A", "A"}, {"B", "A"}, {"B", "B"}, {"A", "B"}};
    for (size_t i = 0; i < order.size(); i++)
        EXPECT_EQ(a[i].labels, order[i]) << "analysis " << i;
    EXPECT_EQ(a, path_list_order(f, s, u"가가", false));
    EXPECT_EQ(analyses(f, u"가가가"), path_list_order(f, s, u"가가가", false));
    rm_k_mdic(f);
}

TEST_F(KMdicTest, ShortestAnalysesAgreeWithABruteForceSegmentation)
{
    // The seed is fixed, so a failure comes back with the same round number on the next run.
    std::mt19937 random(81);
    // With three syllables, random words and tokens often match and overlap; a larger set would
    // leave most tokens without an analysis.
    const std::u16string syllables = u"가나다";
    auto word = [&](size_t most) {
        std::u16string w;
        const size_t length = 1 + random() % most;
        for (size_t i = 0; i < length; i++)
            w.push_back(syllables[random() % syllables.size()]);
        return w;
    };
    for (int round = 0; round < 60; round++) {
        dic_lists s;
        const char *names[] = {"A", "B", "C"};
        for (const char *name : names) {
            label_words l{name, {}};
            for (int i = 0; i < 4; i++) {
                const std::u16string w = word(3);
                // A word list must hold distinct words, so a repeated draw is skipped and a label
                // ends up with one to four words.
                if (std::find(l.words.begin(), l.words.end(), w) == l.words.end())
                    l.words.push_back(w);
            }
            s.labels.push_back(l);
        }
        s.pattern.nb_states = 3;
        // The edges are random and may leave a label out. Naming all three here puts them in the
        // alphabet anyway; otherwise the build would refuse the dictionary of a label that the
        // pattern does not know.
        s.pattern.extra_names = {"A", "B", "C"};
        for (uint32_t from = 0; from < 3; from++)
            for (uint32_t to = 0; to < 3; to++)
                for (const char *name : names)
                    if (random() % 4 == 0)
                        s.pattern.edges.push_back({from, name, to});
        // No state at all may be drawn as final. The pattern then accepts nothing, and the three
        // results must all be empty.
        for (uint32_t st = 0; st < 3; st++)
            if (random() % 2 == 0)
                s.pattern.finals.push_back(st);
        // Values from 0 to 3 are small enough for equal sums to occur, so that ties after scoring
        // are covered as well.
        for (int i = 0; i < 3; i++)
            s.frequencies.push_back({word(3), static_cast<int32_t>(random() % 4)});
        k_mdic *f = k_mdic_test::make_k_mdic(s);
        ASSERT_NE(f, nullptr);
        for (int t = 0; t < 12; t++) {
            // The first token is empty, to cover a start state that is final or not; the others
            // have one to seven syllables, short enough for the two exponential searches.
            const std::u16string token = t == 0 ? u"" : word(7);
            for (bool frequencies : {false, true}) {
                auto got = analyses(f, token, frequencies);
                // The unsorted result is checked against the path list first, which fixes the
                // order. Sorting comes afterwards, because the brute-force search knows the set of
                // analyses but not their order.
                ASSERT_EQ(got, path_list_order(f, s, token, frequencies))
                    << "round " << round << " token length " << token.size();
                std::sort(got.begin(), got.end());
                ASSERT_EQ(got, oracle(s, token, frequencies)) << "round " << round << " token length " << token.size();
            }
        }
        rm_k_mdic(f);
    }
}

TEST_F(KMdicTest, ALongAmbiguousRunIsAnalysedThroughTheLattice)
{
    dic_lists s;
    s.labels = {{"NN", {u"가", u"가가"}}};
    s.pattern = {1, {0}, {{0, "NN", 0}}, {}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    // 500 syllables are covered by 250 words 가가 and by nothing shorter. The number of possible
    // cuts grows exponentially with the length, so neither reference search is used here.
    const auto even = analyses(f, std::u16string(500, u'가'));
    ASSERT_EQ(even.size(), 1u);
    EXPECT_EQ(even[0].starts.size(), 250u);
    // 501 syllables: the one short word may stand at any of the 251 places.
    EXPECT_EQ(analyses(f, std::u16string(501, u'가')).size(), 251u);
    rm_k_mdic(f);
}

TEST_F(KMdicTest, ARepeatedAnalysisReusesTheThreadsBuffers)
{
    // The outputs and the thread's buffers have grown on the first call; the second takes from
    // the allocator only the pattern's transition cursor.
    d_ustring *text = init_d_ustring(4);
    dl_tab *labels = init_dl_tab(4);
    dl_tab *positions = init_dl_tab(4);
    const std::vector<uint16_t> token = z(u"아버지가");
    // The warm-up call, with the same token and flag as the measured one, so that the second call
    // needs no more room than this one did.
    ASSERT_EQ(analyze_token_k_mdic(text, labels, positions, token.data(), d, 1), 2u);
    uint64_t calls = 0;
    {
        // Used here to count and not to fail: the call inside must still give both analyses. The
        // count is read before the scope closes.
        FailNthAllocation counting(0);
        EXPECT_EQ(analyze_token_k_mdic(text, labels, positions, token.data(), d, 1), 2u);
        calls = alloc_calls();
    }
    EXPECT_LE(calls, 1u);
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(text);
}

TEST_F(KMdicTest, AnAnalysisOfAHundredSegmentsOrMoreIsKept)
{
    // The first path (first matches only) dies at once on the dead end D, so no accepted path
    // sets the bound: the 150 words N must still be found.
    dic_lists s;
    s.labels = {{"D", {u"가"}}, {"N", {u"가가"}}};
    // State 1 is neither final nor has an edge out, so taking D on the first syllable leads
    // nowhere. The loop on N covers the 300 syllables in 150 words of two.
    s.pattern = {2, {0}, {{0, "D", 1}, {0, "N", 0}}, {}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    const auto a = analyses(f, std::u16string(300, u'가'));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].starts.size(), 150u);
    EXPECT_EQ(a[0].labels.back(), "N");
    rm_k_mdic(f);
}

TEST_F(KMdicTest, TooManyTiesAreCutWithAWarning)
{
    dic_lists s;
    s.labels = {{"A", {u"가"}}, {"B", {u"가"}}};
    s.pattern = {1, {0}, {{0, "A", 0}, {0, "B", 0}}, {}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    qv_test::ErrorRecorder errors;
    // Ten syllables with two labels each give 2 to the power 10, or 1024 analyses, which is
    // exactly the limit: all are kept and no warning appears.
    EXPECT_EQ(analyses(f, std::u16string(10, u'가')).size(), 1024u);
    EXPECT_EQ(errors.count(), 0u);
    // One more syllable doubles the number to 2048, so the result is cut at the limit and the
    // warning is given.
    EXPECT_EQ(analyses(f, std::u16string(11, u'가')).size(), K_MDIC_MAX_ANALYSES);
    EXPECT_TRUE(errors.any_contains("More than 1024 analyses"));
    rm_k_mdic(f);
}

TEST_F(KMdicTest, PrefixesAndSeparators)
{
    dl_tab *lengths = init_dl_tab(4);
    const auto t = z(u"아버지가");
    // NN is letter 0 because the first edge of the pattern names it, and slots follow the letters.
    ASSERT_EQ(prefixes_unicode_fso(lengths, t.data(), d->labels[0]), 2u);   // NN: 아버, 아버지
    EXPECT_EQ(get_at_dl_tab(lengths, 0), 2);
    EXPECT_EQ(get_at_dl_tab(lengths, 1), 3);
    EXPECT_EQ(prefixes_unicode_fso(lengths, z(u"").data(), d->labels[0]), 0u);
    // 아 begins two of the nouns but is not one itself, so a prefix of a word is not reported as a
    // match.
    EXPECT_EQ(prefixes_unicode_fso(lengths, z(u"아").data(), d->labels[0]), 0u);
    free_dl_tab(lengths);
    // The units stand on both sides of each end of two ranges, 0x20 to 0xFF and 0x3001 to 0x303E,
    // so a bound that is off by one is caught.
    const struct {
        uint16_t unit;
        int separator;
    } cases[] = {{0x1F, 0}, {0x20, 1}, {'a', 1}, {0xFF, 1}, {0x100, 0}, {0x3000, 0}, {0x3001, 1}, {0x303E, 1}, {0x303F, 0}, {0xAC00, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(is_separator_kr(c.unit), c.separator) << c.unit;
}

// ------------------------------------------------------------------ decomposition, lemmas

std::vector<int32_t> pieces_of(const k_mdic *d, const std::u16string &token)
{
    dl_tab *pieces = init_dl_tab(4);
    d_ustring *text = init_d_ustring(16);
    dl_tab *labels = init_dl_tab(4);
    dl_tab *positions = init_dl_tab(4);
    const auto t = z(token);
    const uint32_t n = unambiguous_decompose_kmdic(pieces, t.data(), d, text, labels, positions);
    std::vector<int32_t> out;
    // The result counts pieces, and each piece takes two entries: the offsets of its first and of
    // its last syllable, both included.
    for (uint32_t i = 0; i < 2 * n; i++)
        out.push_back(get_at_dl_tab(pieces, i));
    free_dl_tab(positions);
    free_dl_tab(labels);
    free_d_ustring(text);
    free_dl_tab(pieces);
    return out;
}

TEST_F(KMdicTest, UnambiguousDecompositionKeepsTheCutsAllAnalysesShare)
{
    // The cut before offset 1 is found in one analysis and the cut before offset 2 in the other.
    // No inner cut is shared, so the whole token is a single piece from 0 to 2.
    EXPECT_EQ(pieces_of(d, u"하나다"), (std::vector<int32_t>{0, 2}));   // 하|나다 and 하나|다
    EXPECT_EQ(pieces_of(d, u"학교에"), (std::vector<int32_t>{0, 1, 2, 2}));
    // Two nouns in a row, with a single shortest analysis; its cut gives the pieces 0 to 1 and 2
    // to 3.
    EXPECT_EQ(pieces_of(d, u"학교학교"), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(pieces_of(d, u"없다").empty());
}

std::u16string lemma(const k_mdic *d, const std::u16string &token, int *result)
{
    d_ustring *out = init_d_ustring(8);
    const auto t = z(token);
    *result = lemmatize_token_k_mdic(out, t.data(), d);
    std::u16string s = text_of(out);
    free_d_ustring(out);
    return s;
}

dic_lists stem_lists()
{
    dic_lists s = korean_lists();
    // The forms are the same words that the labels VP and AD hold, so a dictionary without these
    // stems still analyses them, which the fallback checks rely on.
    s.verbs = {{u"먹었다", u"먹다"}, {u"갔다", u"가다"}};
    s.adjectives = {{u"작은", u"작다"}};
    return s;
}

TEST_F(KMdicTest, VerbAndAdjectiveFormsGiveTheirLemma)
{
    k_mdic *f = k_mdic_test::make_k_mdic(stem_lists());
    ASSERT_NE(f, nullptr);
    // A value that the call is not expected to give, so a result that was left unset would be
    // noticed.
    int result = -1;
    EXPECT_EQ(lemma(f, u"먹었다", &result), u"먹다:VP");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lemma(f, u"갔다", &result), u"가다:VP");
    EXPECT_EQ(lemma(f, u"작은", &result), u"작다:AD");
    EXPECT_EQ(result, 1);
    // Not a verb: the analyses.
    EXPECT_EQ(lemma(f, u"학교에", &result), u"학교:NN/에:JK/|");
    EXPECT_EQ(result, 0);
    // In the fallback each segment is written as word, colon, label and slash, and each analysis
    // ends with a bar, so the two ties follow each other in path order.
    EXPECT_EQ(lemma(f, u"아버지가", &result), u"아버:NN/지가:JK/|아버지:NN/가:JK/|");
    EXPECT_EQ(lemma(f, u"없다", &result), u"");
    EXPECT_EQ(result, 0);
    rm_k_mdic(f);
    // Without stem dictionaries a verb form falls back to its analysis.
    EXPECT_EQ(lemma(d, u"먹었다", &result), u"먹었다:VP/|");
    EXPECT_EQ(result, 0);
}

TEST_F(KMdicTest, TheFileAnalysisPrintsEachTokenAndItsAnalyses)
{
    FILE *in = tmpfile();
    ASSERT_NE(in, nullptr);
    // The input is written as 16-bit units with the low byte first and starts with a byte order
    // mark. The mark must not become part of the first token.
    for (char16_t c : std::u16string(u"\uFEFF학교에, 먹었다\n\n갔다\n")) {
        fputc(c & 0xFF, in);
        fputc(c >> 8, in);
    }
    // Moves back to the start, and is also needed because a stream open for update must be
    // repositioned between writing and reading.
    rewind(in);
    FILE *out = tmpfile();
    ASSERT_EQ(analyze_file_k_mdic(out, in, d), 1);
    const std::string bytes = qv_test::bytes_of_stream(out);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    // The comma is printed as a token with no analyses under it, while the space leaves no trace.
    // The two line ends after 먹었다 give the same output as the single one after 갔다.
    EXPECT_EQ(text, u"학교에\n학교:NN/에:JK/\n\n,\n\n먹었다\n먹었다:VP/\n\n\n\n갔다\n갔다:VP/\n\n\n\n");
    p_fclose(out);
    p_fclose(in);
}

TEST_F(KMdicTest, TheFileAnalysisFailsOnAnInputThatCannotBeRead)
{
    const std::string path = testing::TempDir() + "k_mdic_unreadable.txt";
    FILE *in = fopen(path.c_str(), "wb");   // open for writing only: every read fails
    ASSERT_NE(in, nullptr);
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(analyze_file_k_mdic(out, in, d), 0);
    p_fclose(out);
    p_fclose(in);
    remove(path.c_str());
}

// ------------------------------------------------------------------ building and files

TEST_F(KMdicTest, BuildStoresEachDictionaryAtItsLabelIndex)
{
    // Labels with a dictionary and slots are counted apart. They are equal here because every
    // letter of the pattern has a dictionary; the extra names below make them differ.
    EXPECT_EQ(d->nb_labels, 4u);
    EXPECT_EQ(d->nb_slots, 4u);
    dic_lists s = korean_lists();
    s.pattern.extra_names = {"XX", "YY"};   // indexes 0 and 1 have no dictionary
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_slots, 6u);
    EXPECT_EQ(f->labels[0], nullptr);
    EXPECT_EQ(f->labels[1], nullptr);
    EXPECT_NE(f->labels[2], nullptr);
    EXPECT_EQ(assert_struct_k_mdic(f), 1);
    // The two extra names move each letter up by two, yet the analyses are the same, since they
    // are compared by name and not by index.
    EXPECT_EQ(analyses(f, u"학교에"), analyses(d, u"학교에"));
    rm_k_mdic(f);
    s = korean_lists();
    // No edge and no extra name mentions ZZ, so its dictionary has no slot to go to and the build
    // must fail with a message naming the label.
    s.labels.push_back({"ZZ", {u"가"}});
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(k_mdic_test::make_k_mdic(s), nullptr);
    EXPECT_EQ(errors.last(), "The label dictionary label \"ZZ\" is not known in the pattern automaton.\n");
}

TEST_F(KMdicTest, TheBodyIsFramedAsStored)
{
    dic_lists s;
    s.labels = {{"B", {u"가"}}};
    s.pattern = {1, {0}, {{0, "B", 0}}, {"A"}};   // A: slot 0 without a dictionary
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    // The automata as they follow each other on one stream (a shared alphabet is written once).
    const std::string word = qv_test::bytes_written_by([&](FILE *st) { write_fso_stream(st, f->labels[1]); });
    // Writes both automata on one stream and then cuts off the first one and the 4-byte word
    // between them. Writing the pattern alone could give other bytes, because what it shares with
    // the first would then be written out.
    const std::string pattern = qv_test::bytes_written_by([&](FILE *st) {
                                    write_fso_stream(st, f->labels[1]);
                                    qv_write_int32_t(st, 543);
                                    write_fso_stream(st, f->pattern);
                                }).substr(word.size() + 4);
    const std::string golden = le32(923874) + le32(4) + le32(1) + le32(2) + le32(100000000) + le32(543) + word +
                               le32(543) + pattern + le32(100000000) + le32(100000000) + le32(100000000) + le32(0);
    EXPECT_EQ(written(f), golden);
    rm_k_mdic(f);
}

// A version-n body of a dictionary without tokenizer, stems or frequencies: the newest one
// cut after the items that version holds.
std::string older(const std::string &v4, int version)
{
    // Bytes to drop from the end, by version; entry 0 is unused. Taking 4 removes the frequency
    // count, 12 also the two words for the stems, and 16 also the word before those. This holds
    // only while these items are empty, as filled ones take more room.
    static const size_t cut[] = {0, 16, 12, 4, 0};
    std::string bytes = v4.substr(0, v4.size() - cut[version]);
    // The version is the second 32-bit word, after the file type, so bytes 4 to 7 are replaced.
    bytes.replace(4, 4, le32(version));
    return bytes;
}

TEST_F(KMdicTest, EveryVersionReadsBackAndTheNewestRoundTrips)
{
    const std::string v4 = written(d);
    for (int version = 1; version <= 4; version++) {
        k_mdic *r = read_bytes(older(v4, version));
        ASSERT_NE(r, nullptr) << version;
        EXPECT_EQ(analyses(r, u"아버지가"), analyses(d, u"아버지가")) << version;
        // The jamo tables are expected from version 3 on, and must be null for the two older
        // versions.
        EXPECT_EQ(r->jamo_to_byte != nullptr, version >= 3) << version;
        // Whatever version was read, writing gives the newest one, and for this dictionary the
        // bytes are the same as those written from the original.
        EXPECT_EQ(written(r), v4) << version;
        rm_k_mdic(r);
    }
}

TEST_F(KMdicTest, StemsAndFrequenciesRoundTrip)
{
    dic_lists s = stem_lists();
    s.frequencies = {{u"아버지", 7}, {u"가", 1}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    const std::string v4 = written(f);
    k_mdic *r = read_bytes(v4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(written(r), v4);
    // 아버지|가 scores 7 + 1 and 아버|지가 scores 0, as neither of its words is listed. One analysis left
    // shows that the frequencies were read back.
    EXPECT_EQ(analyses(r, u"아버지가", true).size(), 1u);
    int result = 0;
    EXPECT_EQ(lemma(r, u"먹었다", &result), u"먹다:VP");
    rm_k_mdic(r);
    // Version 3: the same stems, no frequencies.
    rm_k_mdic(f);
    // Built again without frequencies, because older() takes just the 4 bytes of an empty count
    // off the end. The stems themselves stay in a version 3 body.
    f = k_mdic_test::make_k_mdic(stem_lists());
    ASSERT_NE(f, nullptr);
    r = read_bytes(older(written(f), 3));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(lemma(r, u"작은", &result), u"작다:AD");
    rm_k_mdic(r);
    rm_k_mdic(f);
}

TEST_F(KMdicTest, AVersionTwoFileHasNoStemsAndFallsBackToAnalyses)
{
    k_mdic *r = read_bytes(older(written(d), 2));
    ASSERT_NE(r, nullptr);
    int result = -1;
    EXPECT_EQ(lemma(r, u"먹었다", &result), u"먹었다:VP/|");
    EXPECT_EQ(result, 0);
    rm_k_mdic(r);
}

TEST_F(KMdicTest, DamagedFilesAreRefusedWithTheirMessage)
{
    const std::string v4 = written(d);
    qv_test::ErrorRecorder errors;
    const struct {
        std::string bytes;
        const char *message;
    } cases[] = {
        {le32(923875) + v4.substr(4), "Incorrect file type (923875)\n"},
        {v4.substr(0, 4) + le32(5) + v4.substr(8), "Unknown version (5)\n"},
        {v4.substr(0, 4) + le32(0) + v4.substr(8), "Unknown version (0)\n"},
        {le32(923874) + le32(1) + le32(0) + le32(0) + le32(544), "Incorrect object type (544)\n"},
        {le32(923874) + le32(4) + le32(0) + le32(-3), nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        // A null message marks the case where the refusal alone is checked.
        if (c.message != nullptr) {
            EXPECT_EQ(errors.last(), c.message);
        }
    }
    // Every cut of the file is refused (the frequency count is its last word).
    for (size_t length = 0; length < v4.size(); length++)
        EXPECT_EQ(read_bytes(v4.substr(0, length)), nullptr) << length;
}

TEST_F(KMdicTest, LoadChecksTheHeader)
{
    qv_test::ScratchDir dir;
    const std::string good = dir.path() + "/good.kmd";
    const std::string bad = dir.path() + "/bad.kmd";
    FILE *file = fopen(good.c_str(), "wb");
    // save_k_mdic writes a complete file with its header, which load_k_mdic expects; write_k_mdic
    // and read_k_mdic deal with the body.
    ASSERT_EQ(save_k_mdic(file, d), 1);
    p_fclose(file);
    file = fopen(bad.c_str(), "wb");
    // A file of just two header words. The second one, 543, is the type that the message must
    // report.
    fwrite((le32(106) + le32(543)).data(), 1, 8, file);
    p_fclose(file);
    k_mdic *r = load_k_mdic(good.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(analyses(r, u"학교에"), analyses(d, u"학교에"));
    rm_k_mdic(r);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_k_mdic(bad.c_str()), nullptr);
    EXPECT_EQ(errors.last(), bad + ": incorrect file type (543)\n");
    const std::string missing = dir.path() + "/missing.kmd";
    EXPECT_EQ(load_k_mdic(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

TEST_F(KMdicTest, TheWriterSurvivesEveryFailingWrite)
{
    dic_lists s = stem_lists();
    // With stems and a frequency present, the failing writes also fall inside those parts of the
    // body and not just in the automata.
    s.frequencies = {{u"아버지", 7}};
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    qv_test::run_write_failure_loop([&](FILE *st) { return write_k_mdic(st, f) == 1; });
    rm_k_mdic(f);
}

TEST_F(KMdicTest, UseCountsAndPaths)
{
    // Stands for a second holder, so the release below must lower the count and keep the record.
    // TearDown then gives up the remaining use.
    d->count = 2;
    rm_k_mdic(d);   // one holder less, still here
    EXPECT_EQ(d->count, 1);
    korean_path *p = init_korean_path();
    ASSERT_NE(p, nullptr);
    // Fills steps 1 to 3 with states 11 to 13, positions 1 to 3 and labels 21 to 23. Step 0 is
    // left as the new path has it, at state 0 and position 0. A label belongs to the step it
    // leaves, hence the index i - 1.
    for (uint32_t i = 1; i < 4; i++) {
        set_at_dl_tab(p->states, i, static_cast<int32_t>(i + 10));
        set_at_dl_tab(p->positions, i, static_cast<int32_t>(i));
        set_at_dl_tab(p->labels, i - 1, static_cast<int32_t>(i + 20));
    }
    p->length = 4;
    // Takes the first three of the four steps: states 0, 11 and 12 with the two labels between
    // them, 21 and 22. The label 23 leads to the step that is left out, so index 2 must read 0.
    korean_path *q = create_new_path(p, 3);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->length, 3u);
    EXPECT_EQ(get_at_dl_tab(q->states, 2), 12);
    EXPECT_EQ(get_at_dl_tab(q->labels, 1), 22);
    EXPECT_EQ(get_at_dl_tab(q->labels, 2), 0);
    FILE *console = tmpfile();
    display_path(q, console);
    EXPECT_EQ(qv_test::bytes_of_stream(console),
              "Pattern Position: 0  String Position: 0  Pattern Label: 21\n"
              "Pattern Position: 11  String Position: 1  Pattern Label: 22\n"
              "Pattern Position: 12  String_Position: 2\n");
    p_fclose(console);
    rm_korean_path(q);
    rm_korean_path(p);
}

TEST_F(KMdicTest, ABenchmarkDictionaryComesFromAHunspellWordList)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/ko.dic";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The first line is the word count and is skipped. 학교 comes twice with different flags and is
    // taken once, abc is not Hangul, and 가 is already a particle, so the nouns are 학교 and 산.
    fputs("6\n학교/25\n먹다/2\nabc/3\n학교/10\n가/4\n\u1109\u1161\u11AB/25\n", file);   // the last: 산 in jamo
    p_fclose(file);
    const dic_lists s = k_mdic_test::hunspell_korean_lists(path.c_str(), 100);
    ASSERT_EQ(s.labels.size(), 3u);
    EXPECT_EQ(s.labels[0].words, (std::vector<std::u16string>{u"학교", u"산"}));
    // 먹다 ends in 다 and is longer than that one syllable, which is what sends a word to the verb
    // forms.
    EXPECT_EQ(s.labels[2].words, (std::vector<std::u16string>{u"먹다"}));
    k_mdic *f = k_mdic_test::make_k_mdic(s);
    ASSERT_NE(f, nullptr);
    // The loop on nouns in state 1 takes 학교 twice before the particle, so 학교|학교|에 is the one
    // analysis.
    const auto a = analyses(f, u"학교학교에");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].labels, (std::vector<std::string>{"NN", "NN", "JK"}));
    EXPECT_EQ(analyses(f, u"먹다").size(), 1u);
    rm_k_mdic(f);
    // A file that cannot be opened gives empty lists, so a caller can tell by the missing labels.
    EXPECT_TRUE(k_mdic_test::hunspell_korean_lists((dir.path() + "/none.dic").c_str(), 100).labels.empty());
}

}  // namespace k_mdic_tests
