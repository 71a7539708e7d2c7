// The Japanese lattices, the cost model, the segment infos, the plain segmenter and the
// web-page segmenter, over small dictionaries made by the test support.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/j_webpage.h"
#include "qvcjk/j_mdic/shortest_path.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_encoding.h"
#include "qvtest/qv_test_support.h"

namespace {

using j_mdic_test::entry;

// One row of a lattice table, in cell order. Both ends are inclusive, so a span from 0 to 4 has
// length 5. The defaulted comparison covers all four fields, which lets whole vectors of edges be
// compared at once.
struct edge {
    int32_t start, end, length, info;
    bool operator==(const edge &) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of edges fails;
// an edge from 0 to 4 then reads as start-end, length and info instead of raw bytes.
void PrintTo(const edge &e, std::ostream *out)
{
    *out << "{" << e.start << "-" << e.end << " " << e.length << " " << e.info << "}";
}

// The class codes are cast to the signed type of the table cells, so that they can stand beside
// word types in an edge and compare equal to what is read back.
constexpr int32_t kAscii = static_cast<int32_t>(CJK_SEG_ASCII);
constexpr int32_t kFullAscii = static_cast<int32_t>(CJK_SEG_FULL_LATIN);
constexpr int32_t kKatakana = static_cast<int32_t>(CJK_SEG_KATAKANA);
constexpr int32_t kHiragana = static_cast<int32_t>(CJK_SEG_HIRAGANA);
constexpr int32_t kNum = static_cast<int32_t>(CJK_SEG_NUM);
constexpr int32_t kUnknown = static_cast<int32_t>(CJK_SEG_UNKNOWN);

// Type of entry i of a test dictionary.
constexpr int32_t word(int32_t i) { return i + 2; }

using lattice_builder = uint32_t (*)(dl_tab *, const uint16_t *, uint32_t, const j_mdic *, d_string *);

// The result borrows the string's storage: the string must outlive each use of the pointer, and
// the length has to be passed separately through size_of.
const uint16_t *units(const std::u16string &text) { return reinterpret_cast<const uint16_t *>(text.data()); }
uint32_t size_of(const std::u16string &text) { return static_cast<uint32_t>(text.size()); }

// The two vectors run in parallel: flags[i] belongs to edges[i].
struct lattice_result {
    std::vector<edge> edges;
    std::vector<int> flags;
};

// Runs a builder over fresh buffers and copies the rows out before releasing them. The table
// starts with room for a single row, so a lattice of two edges already makes the builder grow it.
lattice_result build(lattice_builder builder, const std::u16string &text, const j_mdic *d)
{
    dl_tab *table = init_dl_tab(4);
    d_string *flags = init_d_string(4);
    const uint32_t n = builder(table, units(text), size_of(text), d, flags);
    lattice_result out;
    for (uint32_t i = 0; i < n; i++) {
        // Row i fills cells 4i to 4i + 3, so edge 2 starts at cell 8. The values pointer is read
        // after the builder has returned, because growing the table may move its storage.
        const int32_t *e = table->values + 4 * i;
        out.edges.push_back({e[0], e[1], e[2], e[3]});
        out.flags.push_back(static_cast<int>(get_at_d_string(flags, i)));
    }
    free_d_string(flags);
    free_dl_tab(table);
    return out;
}

// Keeps the table order, so a comparison with an expected list also checks how edges of the same
// start are ordered.
std::vector<edge> edges_from(const std::vector<edge> &all, int32_t start)
{
    std::vector<edge> out;
    for (const edge &e : all)
        if (e.start == start)
            out.push_back(e);
    return out;
}

// Owns a test dictionary for one scope. An empty frequency list becomes a null classifier, which
// is a different case from a classifier that lacks a word. Copying is deleted because two owners
// would release the same j_mdic twice.
struct dictionary {
    j_mdic *d;
    explicit dictionary(const std::vector<entry> &entries,
                        const std::vector<std::pair<std::u16string, uint32_t>> &frequencies = {})
        : d(j_mdic_test::make_j_mdic(entries, frequencies.empty() ? nullptr
                                                                  : j_mdic_test::frequency_classifier(frequencies)))
    {
        // A fatal assertion cannot be used in a constructor, so a failed build is recorded here
        // and the test runs on.
        EXPECT_NE(d, nullptr);
    }
    ~dictionary() { rm_j_mdic(d); }
    dictionary(const dictionary &) = delete;
    dictionary &operator=(const dictionary &) = delete;
};

// Label of the first transition from s to target, QV_NONE when there is none.
uint32_t cost_of(fso *graph, uint32_t s, uint32_t target)
{
    // Edge costs are the transition labels of the graph. When several edges join the same two
    // states, the first one the cursor meets decides the answer.
    fso_trans_iterator cursor(graph);
    for (void *t = cursor.first(s); t != nullptr; t = cursor.next())
        if (graph->slots.arrStateX(graph, t) == target)
            return graph->slots.labelX(graph, t, 0);
    return QV_NONE;
}

// One text with the edges expected from a single position. Edges from other positions are not
// compared, so a case has to name the position it is about.
struct lattice_case {
    const char *name;
    lattice_builder builder;
    std::u16string text;
    int32_t start;                 // the edges checked: those from this position
    std::vector<edge> expected;
};

TEST(JLatticeTest, EdgesOfEachPosition)
{
    // 0 カタカナ, 1 日本, 2 カタ, 3 か, 4 Ａ
    dictionary dic(std::vector<entry>{{u"カタカナ", u"n"}, {u"日本", u"n"}, {u"カタ", u"n"}, {u"か", u"p"}, {u"Ａ", u"x"}});
    // The support code gives entry i the number i + 1, and a word ends on a type one above its
    // number. カタ is entry 2, so its edges carry info 4, written word(2) below.
    const lattice_builder current = matches_in_buff_j_mdic_fso;
    const lattice_builder older = matches_in_buff_j_mdic_fso_2;
    // The katakana cases turn on comparing the run with the longest word: in カタカナ both are 4 long
    // and no run edge appears, while カタカナテ has a run of 5 and gets one after its words. The
    // unknown edge stands in for a missing one-character word: 日 is not an entry, so 日本 starts
    // with an unknown edge of length 1, whereas Ａ is an entry and gets none.
    const lattice_case cases[] = {
        {"Latin letters with a space are one ASCII edge", current, u"ab cd", 0, {{0, 4, 5, kAscii}}},
        {"a katakana word as long as its run keeps the run out", current, u"カタカナ", 0,
         {{0, 1, 2, word(2)}, {0, 3, 4, word(0)}}},
        {"a longer katakana run gets its edge too", current, u"カタカナテ", 0,
         {{0, 1, 2, word(2)}, {0, 3, 4, word(0)}, {0, 4, 5, kKatakana}}},
        {"a katakana run without words", current, u"テレビ", 1, {{1, 2, 2, kKatakana}}},
        {"the unknown character comes before the longer word", current, u"日本", 0,
         {{0, 0, 1, kUnknown}, {0, 1, 2, word(1)}}},
        {"an unlisted character after the words", current, u"日本", 1, {{1, 1, 1, kUnknown}}},
        {"hiragana in parentheses", current, u"（かな）", 1, {{1, 1, 1, word(3)}, {1, 2, 2, kHiragana}}},
        {"hiragana after an open parenthesis takes the last word's type", current, u"（かなa", 1,
         {{1, 1, 1, word(3)}, {1, 2, 2, word(3)}}},
        {"hiragana without words after an open parenthesis", current, u"（なな", 1, {{1, 2, 2, 0}}},
        {"plain hiragana opens no run", current, u"なな", 0, {{0, 0, 1, kUnknown}}},
        {"a kanji numeral run", current, u"三十五", 0, {{0, 2, 3, kNum}}},
        {"full-width Latin letters", current, u"ＡＢ", 0, {{0, 0, 1, word(4)}, {0, 1, 2, kFullAscii}}},
        {"a full-width letter word as long as its run", current, u"Ａ", 0, {{0, 0, 1, word(4)}}},
        {"older: ASCII runs stop at digits", older, u"ab12,5", 0, {{0, 1, 2, kAscii}}},
        {"older: digits open numeral runs with punctuation", older, u"ab12,5", 2, {{2, 5, 4, kNum}}},
        {"older: the comma is ASCII again", older, u"ab12,5", 4, {{4, 4, 1, kAscii}}},
        {"older: a numeral run gives back its trailing comma", older, u"三,a", 0, {{0, 0, 1, kNum}}},
        {"older: the comma then opens the ASCII run", older, u"三,a", 1, {{1, 2, 2, kAscii}}},
        {"older: a numeral run keeps its trailing comma before kana", older, u"三,あ", 0, {{0, 1, 2, kNum}}},
        {"older: a numeral run keeps its trailing period at the end", older, u"12.", 0, {{0, 2, 3, kNum}}},
        {"older: katakana with a word gets no run", older, u"カタカ", 0, {{0, 1, 2, word(2)}}},
        {"older: katakana without a word gets its run", older, u"カタカ", 1, {{1, 2, 2, kKatakana}}},
        {"older: hiragana is an unknown character", older, u"（なな", 1, {{1, 1, 1, kUnknown}}},
        {"older: class edges are added without comparison", older, u"Ａ", 0,
         {{0, 0, 1, word(4)}, {0, 0, 1, kFullAscii}}},
        {"katakana lattice: every word", matches_in_katakana_buff_j_mdic_fso, u"カタカナ", 0,
         {{0, 1, 2, word(2)}, {0, 3, 4, word(0)}}},
        {"katakana lattice: an unknown where no word starts", matches_in_katakana_buff_j_mdic_fso, u"カタカナ", 1,
         {{1, 1, 1, kUnknown}}},
    };
    for (const lattice_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The whole list is compared, so an extra edge, a missing one or a changed order fails the
        // case.
        EXPECT_EQ(edges_from(build(c.builder, c.text, dic.d).edges, c.start), c.expected);
    }
}

TEST(JLatticeTest, EveryPositionIsCoveredAndOnlyWordsAreFlagged)
{
    // Only 日本 has a frequency, yet the checks below expect カタ to be flagged too. A flag therefore
    // marks a dictionary word in a dictionary that has a frequency list, not a word found in that
    // list.
    dictionary dic(std::vector<entry>{{u"日本", u"n"}, {u"カタ", u"n"}}, {{u"日本", 100}});
    const std::u16string text = u"日本のカタカナab（かな）三ＡＢ";
    for (lattice_builder builder : {matches_in_buff_j_mdic_fso, matches_in_buff_j_mdic_fso_2,
                                    matches_in_katakana_buff_j_mdic_fso}) {
        const lattice_result r = build(builder, text, dic.d);
        std::vector<bool> starts(text.size());
        int32_t previous_start = 0;
        for (size_t i = 0; i < r.edges.size(); i++) {
            const edge &e = r.edges[i];
            EXPECT_GE(e.start, previous_start);   // start order
            previous_start = e.start;
            EXPECT_EQ(e.end - e.start + 1, e.length);
            EXPECT_LT(e.end, static_cast<int32_t>(text.size()));
            starts[e.start] = true;
            // Unknown characters and class runs must stay at 0, since a flag changes how
            // edges_to_graph_j_mdic prices an edge.
            EXPECT_EQ(r.flags[i], e.info == word(0) || e.info == word(1) ? 1 : 0);
        }
        // Every position is reached by an edge ending before it, so a path always exists.
        std::vector<bool> reached(text.size() + 1);
        // Entry p means that some chain of edges covers exactly the first p characters. The extra
        // last entry stands for the end of the text.
        reached[0] = true;
        // One pass is enough because the rows come in start order: an edge leading to position p
        // starts before p, so it has been handled before the edges that leave p.
        for (const edge &e : r.edges)
            if (reached[e.start])
                reached[e.end + 1] = true;
        EXPECT_TRUE(reached[text.size()]);
    }
    // Without a frequency list nothing is flagged.
    dictionary plain(std::vector<entry>{{u"日本", u"n"}});
    // This dictionary has no classifier at all, so even the edge of the listed word 日本 must come
    // back with flag 0.
    for (int flag : build(matches_in_buff_j_mdic_fso, u"日本", plain.d).flags)
        EXPECT_EQ(flag, 0);
}

TEST(JLatticeTest, TheKatakanaLatticeZeroesTheStartOfItsTable)
{
    dictionary dic(std::vector<entry>{{u"カ", u"n"}});
    dl_tab *table = init_dl_tab(200);
    // The filler makes the clearing visible: a 0 found later can only have been written by the
    // builder, and a 7 shows a cell it left alone.
    for (uint32_t i = 0; i < 200; i++)
        table->values[i] = 7;
    const std::u16string text = u"カ";
    // The flags argument may be null when the caller has no use for them.
    EXPECT_EQ(matches_in_katakana_buff_j_mdic_fso(table, units(text), 1, dic.d, nullptr), 1u);
    EXPECT_EQ(table->values[3], word(0));
    // The constant is used as a count of cells, not of rows. The first four cells hold the single
    // edge, the cells from 4 up to the bound must be 0, and the cell at the bound must keep its
    // filler.
    for (uint32_t i = 4; i < J_KATAKANA_CLEARED_EDGES; i++)
        EXPECT_EQ(table->values[i], 0) << i;
    EXPECT_EQ(table->values[J_KATAKANA_CLEARED_EDGES], 7);
    free_dl_tab(table);
}

struct cost_case {
    const char *name;
    std::u16string text;
    uint32_t start, end;   // the edge from start to end (inclusive)
    uint32_t cost;
};

// The base is 10000 or 20000 and the frequency lowers it. 日本 gives (10000 - 3000) / 2 = 3500, 本語
// gives (10000 - 4000) / 2 = 3000, and 本 alone gives 10000 - 5000 / 10 = 9500. The cost stops at
// 0: 字 has 120000 / 10 = 12000, more than its base. A single character without a frequency costs
// 20000 at position 0 and 10000 further on.
TEST(JLatticeTest, CostsFollowTheFrequencies)
{
    dictionary dic(std::vector<entry>{{u"日本", u"n"}, {u"本", u"n"}, {u"語", u"n"}, {u"日本語", u"n"}, {u"本語", u"n"},
                    {u"カ", u"n"}, {u"ア", u"n"}, {u"字", u"n"}},
                   {{u"日本", 3000}, {u"本", 5000}, {u"日本語", 20000}, {u"本語", 4000}, {u"カ", 3000},
                    {u"字", 120000}});
    const cost_case cases[] = {
        {"an unknown character", u"日本語", 0, 0, 20000},
        {"a word: (10000 - f) / length", u"日本語", 0, 1, 3500},
        {"a word of frequency 10000 or more", u"日本語", 0, 2, 0},
        {"one character: f / 10", u"日本語", 1, 1, 9500},
        {"two characters", u"日本語", 1, 2, 3000},
        {"a word without frequency", u"日本語", 2, 2, 10000},
        {"a word without frequency at position 0", u"語本", 0, 0, 20000},
        {"one katakana character: base 20000, f whole", u"日カ", 1, 1, 17000},
        {"one katakana character without frequency", u"日ア", 1, 1, 10000},
        {"one character of high frequency", u"日字", 1, 1, 0},
        {"an ASCII run", u"日ab", 1, 2, 20000},
    };
    // Both buffers serve all the cases in turn. The count returned by the builder says which rows
    // belong to the current text; rows beyond it may be left from a longer one.
    dl_tab *table = init_dl_tab(4);
    d_string *flags = init_d_string(4);
    for (const cost_case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = matches_in_buff_j_mdic_fso(table, units(c.text), size_of(c.text), dic.d, flags);
        // A null graph argument asks for a new graph, which is why each round releases its own.
        fso *graph = edges_to_graph_j_mdic(n, table, size_of(c.text), nullptr, flags, units(c.text), dic.d);
        ASSERT_NE(graph, nullptr);
        // States are the gaps between characters, one more than there are characters, and the last
        // one is final.
        EXPECT_EQ(graph->nb_states, size_of(c.text) + 1);
        EXPECT_EQ(graph->slots.stateType(graph, size_of(c.text)), J_GRAPH_FINAL);
        // The inclusive end of an edge becomes the state after it: 日本, from 0 to 1, is the
        // transition from state 0 to state 2.
        EXPECT_EQ(cost_of(graph, c.start, c.end + 1), c.cost);
        rm_fsobject(graph);
    }
    // Unflagged edges cost 20000 whatever the frequency list says.
    const std::u16string text = u"日本語";
    const uint32_t n = matches_in_buff_j_mdic_fso(table, units(text), 3, dic.d, flags);
    // The flags filled just above are withheld on purpose. With them 日本語, of frequency 20000,
    // would cost 0 as in the case list.
    fso *graph = edges_to_graph_j_mdic(n, table, 3, nullptr, nullptr, units(text), dic.d);
    EXPECT_EQ(cost_of(graph, 0, 3), 20000u);
    rm_fsobject(graph);
    free_d_string(flags);
    free_dl_tab(table);
}

TEST(JLatticeTest, KatakanaAndUnknownEdgesFromTheFrequencyListPayMore)
{
    // Only the mixed-path segmenter flags such edges; the rule still applies.
    dictionary dic(std::vector<entry>{{u"日", u"n"}}, {{u"カナ", 4000}, {u"テ", 3000}});
    dl_tab *table = init_dl_tab(8);
    // The rows are written by hand because the builders leave katakana runs and unknown characters
    // unflagged. The last argument is the row to fill.
    add_to_edges(table, 0, 1, 2, kKatakana, 0);
    add_to_edges(table, 2, 2, 1, kUnknown, 1);
    d_string *flags = init_d_string(4);
    set_at_d_string(flags, 0, 1);
    set_at_d_string(flags, 1, 1);
    const std::u16string text = u"カナテ";
    fso *graph = edges_to_graph_j_mdic(2, table, 3, nullptr, flags, units(text), dic.d);
    // The surcharge is 10000 on top of the usual formula: (10000 - 4000) / 2 + 10000 = 13000 for
    // カナ, and 20000 - 3000 + 10000 = 27000 for テ, whose base is that of a single katakana
    // character.
    EXPECT_EQ(cost_of(graph, 0, 2), (10000u - 4000u) / 2 + 10000u);
    EXPECT_EQ(cost_of(graph, 2, 3), 20000u - 3000u + 10000u);
    rm_fsobject(graph);
    free_d_string(flags);
    free_dl_tab(table);
}

TEST(JLatticeTest, EdgesOutsideTheTextAreLeftOutOfTheGraph)
{
    dl_tab *table = init_dl_tab(16);
    add_to_edges(table, 0, 1, 2, kAscii, 0);
    add_to_edges(table, 1, 5, 5, kAscii, 1);    // past the end
    add_to_edges(table, -1, 0, 2, kAscii, 2);   // before the start
    add_to_edges(table, 1, 0, 0, kAscii, 3);    // backwards
    // A text of length 2 has states 0 to 2, so only the edge from 0 to 1 can become a transition,
    // from state 0 to state 2. Flags, text and dictionary may be null here because unflagged edges
    // have a fixed cost.
    fso *graph = edges_to_graph_j_mdic(4, table, 2, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->nb_transitions, 1u);
    // More edges than the table holds: those past its end are not read.
    fso *again = edges_to_graph_j_mdic(1000, table, 2, graph, nullptr, nullptr, nullptr);
    // A graph passed in is refilled and returned, not replaced. The count of 1 below also shows
    // that its earlier transition was dropped before the new one was added.
    EXPECT_EQ(again, graph);
    EXPECT_EQ(graph->nb_transitions, 1u);
    rm_fsobject(graph);
    free_dl_tab(table);
}

// A path lists the position after each step, and the first start is given apart. Steps 2, 4, 6
// from 0 thus ask for the edges 0 to 1, 2 to 3 and 4 to 5. The first has two rows, 10 and 11, and
// the earlier one wins; the second must pass over 12, which has the right start but the wrong end.
TEST(JLatticeTest, PathInfosComeFromTheFirstMatchingEdge)
{
    dl_tab *table = init_dl_tab(4);
    const edge edges[] = {{0, 1, 2, 10}, {0, 1, 2, 11}, {2, 2, 1, 12}, {2, 3, 2, 13}, {4, 4, 1, 14}};
    for (uint32_t i = 0; i < 5; i++)
        add_to_edges(table, edges[i].start, edges[i].end, edges[i].length, edges[i].info, i);
    dl_tab *path = init_dl_tab(4);
    // Room for one value only, so the call has to grow the table to hold three.
    dl_tab *infos = init_dl_tab(1);
    const int32_t steps[] = {2, 4, 6};
    lcpy_from_to_dl_tab(path, 0, 3, steps);
    ASSERT_EQ(get_j_mdic_information(infos, path, 3, table, 5, 0), 3u);
    EXPECT_EQ(get_at_dl_tab(infos, 0), 10);
    EXPECT_EQ(get_at_dl_tab(infos, 1), 13);
    EXPECT_EQ(get_at_dl_tab(infos, 2), static_cast<int32_t>(QV_NONE));   // no edge from 4 to 6
    // From another first start; edges past the count are not looked at.
    ASSERT_EQ(get_j_mdic_information(infos, path + 0, 1, table, 2, 2), 1u);
    // From start 2 with a step to 2, the edge sought would end at 1. The two rows looked at both
    // start at 0, so nothing matches.
    EXPECT_EQ(get_at_dl_tab(infos, 0), static_cast<int32_t>(QV_NONE));
    // The same path from start 0 finds row 0 again, which shows that the miss above came from the
    // start and the count.
    ASSERT_EQ(get_j_mdic_information(infos, path, 1, table, 4, 0), 1u);
    EXPECT_EQ(get_at_dl_tab(infos, 0), 10);
    free_dl_tab(infos);
    free_dl_tab(path);
    free_dl_tab(table);
}

// The expected path: ends[k] is the position after segment k and infos[k] its type, so the last
// end equals the text length.
struct segment_case {
    const char *name;
    std::u16string text;
    std::vector<int32_t> ends;
    std::vector<int32_t> infos;
};

TEST(JLatticeTest, SegmentsTakeTheCheapestPath)
{
    // 0 日本 1 本 2 語 3 日本語 4 本語
    dictionary dic(std::vector<entry>{{u"日本", u"n"}, {u"本", u"n"}, {u"語", u"n"}, {u"日本語", u"n"}, {u"本語", u"n"}},
                   {{u"日本", 3000}, {u"本", 5000}, {u"日本語", 20000}, {u"本語", 4000}});
    // In 本語日本 the two words cost 3000 + 3500 = 6500, while 語 taken alone would already cost 10000.
    // In the last Latin case the space at position 2 belongs to the ASCII run, so the segment
    // after 日本 runs from 2 to 5.
    const segment_case cases[] = {
        {"one frequent word", u"日本語", {3}, {word(3)}},
        {"two words beat three", u"本語日本", {2, 4}, {word(4), word(0)}},
        {"an unlisted character between words", u"日本の本語", {2, 3, 5}, {word(0), kUnknown, word(4)}},
        {"Latin text with a space", u"ab cd", {5}, {kAscii}},
        {"Latin text after a word", u"日本 ok", {2, 5}, {word(0), kAscii}},
        {"an empty text", u"", {}, {}},
    };
    dl_tab *ends = init_dl_tab(1);
    dl_tab *infos = init_dl_tab(1);
    // Zero edges and a null table are a valid request: the result is an empty graph that later
    // calls can refill.
    fso *graph = edges_to_graph_j_mdic(0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(graph, nullptr);
    for (const segment_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs without a graph and then with the shared one, which still holds the
        // previous text. Equal answers show that nothing of that text remains in the result.
        for (fso *g : {static_cast<fso *>(nullptr), graph}) {
            const uint32_t m = segment_buff_j_mdic(ends, infos, units(c.text), size_of(c.text), dic.d, g);
            ASSERT_EQ(m, c.ends.size());
            EXPECT_EQ(std::vector<int32_t>(ends->values, ends->values + m), c.ends);
            EXPECT_EQ(std::vector<int32_t>(infos->values, infos->values + m), c.infos);
        }
    }
    rm_fsobject(graph);
    free_dl_tab(infos);
    free_dl_tab(ends);
}

TEST(JLatticeTest, ALongTextWhosePathCostsPastAHundredMillionIsStillSegmented)
{
    // 6000 unlisted characters at 20000 each: 120000000 in all.
    dictionary dic(std::vector<entry>{{u"日本", u"n"}});
    // 語 is not an entry here, so each position has just its unknown edge and the path is forced;
    // the total cost alone is under test.
    const std::u16string text(6000, u'語');
    dl_tab *ends = init_dl_tab(1);
    dl_tab *infos = init_dl_tab(1);
    // One segment per character. A limit of 100000000 on path costs would make the end unreachable
    // and the count 0.
    ASSERT_EQ(segment_buff_j_mdic(ends, infos, units(text), size_of(text), dic.d, nullptr), 6000u);
    EXPECT_EQ(get_at_dl_tab(ends, 5999), 6000);
    EXPECT_EQ(get_at_dl_tab(infos, 5999), kUnknown);
    free_dl_tab(infos);
    free_dl_tab(ends);
}

TEST(JLatticeTest, AnEmptyTextGivesNoEdgesAndAOneStateGraph)
{
    dictionary dic(std::vector<entry>{{u"日本", u"n"}});
    dl_tab *table = init_dl_tab(4);
    // Gives the builders a valid pointer to go with the length 0; its content plays no part.
    const uint16_t none[1] = {0};
    EXPECT_EQ(matches_in_buff_j_mdic_fso(table, none, 0, dic.d, nullptr), 0u);
    EXPECT_EQ(matches_in_buff_j_mdic_fso_2(table, none, 0, dic.d, nullptr), 0u);
    EXPECT_EQ(matches_in_katakana_buff_j_mdic_fso(table, none, 0, dic.d, nullptr), 0u);
    fso *graph = edges_to_graph_j_mdic(0, table, 0, nullptr, nullptr, none, dic.d);
    ASSERT_NE(graph, nullptr);
    // With no characters there is a single state, which is both the start and the end.
    EXPECT_EQ(graph->nb_states, 1u);
    EXPECT_EQ(graph->slots.stateType(graph, 0), J_GRAPH_FINAL);
    rm_fsobject(graph);
    free_dl_tab(table);
}

TEST(JLatticeTest, SegmentingSurvivesEveryFailedAllocation)
{
    dictionary dic(std::vector<entry>{{u"日本", u"n"}, {u"本語", u"n"}}, {{u"日本", 3000}});
    const std::u16string text = u"日本の本語ab";
    // The result tables are made before the loop, so the refused allocations fall on the segmenter
    // itself, including growth of these tables.
    dl_tab *ends = init_dl_tab(1);
    dl_tab *infos = init_dl_tab(1);
    // The first function is the call under test. The second checks a full success: 日本, の, 本語 and
    // ab are 4 segments. The third receives results obtained while memory was refused.
    qv_test::run_refusing_each_allocation(
        [&] { return segment_buff_j_mdic(ends, infos, units(text), size_of(text), dic.d, nullptr); },
        [](uint32_t m) { EXPECT_EQ(m, 4u); },
        // A look-up that ran out of memory reads as an absent word, so the path may differ;
        // any path given still covers the text.
        [&](uint32_t m) {
            // A count of 0 reports failure and leaves no last end to look at; reading m - 1 would
            // then wrap around.
            if (m > 0) {
                EXPECT_EQ(get_at_dl_tab(ends, m - 1), static_cast<int32_t>(text.size()));
            }
        },
        200);
    free_dl_tab(infos);
    free_dl_tab(ends);
}

TEST(JLatticeTest, RandomTextsAreAlwaysCoveredByTheSegments)
{
    dictionary dic(std::vector<entry>{{u"日本", u"n"}, {u"カタ", u"n"}, {u"か", u"p"}, {u"三", u"n"}},
                   {{u"日本", 3000}, {u"か", 200}});
    // Characters of every class the lattices treat apart, and their neighbours.
    const char16_t alphabet[] = {u'a', u' ', u'1', u',', u'\n', 0xFF, 0x100, 0x3040, u'か', u'な', 0x3094,
                                 u'カ', u'タ', 0x30FB, u'ー', 0x30FF, 0xFF66, 0xFF9F, u'（', u'）', u'Ａ',
                                 u'ｚ', u'三', u'〇', 0xFF10, 0x2015, u'日', u'本', 0xD800, 0xFFFF};
    // The seed is fixed and the values are reduced with a plain remainder, so each run tests the
    // same texts and a failing round can be repeated.
    std::mt19937 random(121);
    dl_tab *ends = init_dl_tab(1);
    dl_tab *infos = init_dl_tab(1);
    dl_tab *table = init_dl_tab(1);
    for (int round = 0; round < 300; round++) {
        std::u16string text;
        // Lengths go from 1 to 24. The empty text is left out because it gives no segments, which
        // would fail the check on m below.
        const size_t n = 1 + random() % 24;
        for (size_t i = 0; i < n; i++)
            text += alphabet[random() % (sizeof alphabet / sizeof alphabet[0])];
        SCOPED_TRACE(round);
        const uint32_t m = segment_buff_j_mdic(ends, infos, units(text), size_of(text), dic.d, nullptr);
        ASSERT_GT(m, 0u);
        int32_t previous = 0;
        for (uint32_t k = 0; k < m; k++) {
            // Ends that strictly increase from 0 and finish at the text length mean non-empty
            // segments with no gap and no overlap.
            EXPECT_GT(get_at_dl_tab(ends, k), previous);
            // QV_NONE would mean that a step of the path has no matching row in the edge table.
            EXPECT_NE(get_at_dl_tab(infos, k), static_cast<int32_t>(QV_NONE));
            previous = get_at_dl_tab(ends, k);
        }
        EXPECT_EQ(previous, static_cast<int32_t>(text.size()));
        // These two lattices are taken to a path by hand. The search writes into ends, so it must
        // come after the segment checks above.
        for (lattice_builder builder : {matches_in_buff_j_mdic_fso_2, matches_in_katakana_buff_j_mdic_fso}) {
            const uint32_t count = builder(table, units(text), size_of(text), dic.d, nullptr);
            fso *graph = edges_to_graph_j_mdic(count, table, size_of(text), nullptr, nullptr, units(text), dic.d);
            ASSERT_NE(graph, nullptr);
            // A path of at least one step means the final state was reached.
            EXPECT_GT(shortest_path_fsobject(ends, nullptr, 0, graph), 0u);
            rm_fsobject(graph);
        }
    }
    free_dl_tab(table);
    free_dl_tab(infos);
    free_dl_tab(ends);
}

// The dictionary file the web-page segmenter loads.
std::string save_dictionary(const qv_test::ScratchDir &dir, const j_mdic *d)
{
    // Writes the type header and then the dictionary body. The file is closed before the path is
    // returned, so that buffered data is on disk when the loader opens it by name.
    const std::string path = dir.at("words.jmd");
    FILE *file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(write_file_type(file, J_MDIC_DISK_HEADER, J_MDIC_FILE_TYPE), 1);
    EXPECT_EQ(write_j_mdic(file, d), 1);
    p_fclose(file);
    return path;
}

// High byte first whatever the machine's own byte order: 日, U+65E5, becomes the bytes 65 E5 and a
// slash becomes 00 2F.
std::string big_endian(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// Collects diagnostics for one scope. The sink is a lambda without captures, so it reaches the
// list through a static function instead of the object; two captures alive at once would therefore
// share one list.
struct diag_capture {
    static std::vector<std::pair<uint32_t, std::string>> &texts()
    {
        static std::vector<std::pair<uint32_t, std::string>> all;
        return all;
    }
    diag_capture()
    {
        // The list outlives each object, so messages from an earlier test have to be dropped
        // before counting starts.
        texts().clear();
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            texts().emplace_back(kind, std::string(text, length));
        });
    }
    // Without this the sink would go on filling the list after the test that wanted it.
    ~diag_capture() { set_qv_diag_sink(nullptr); }
    diag_capture(const diag_capture &) = delete;
    diag_capture &operator=(const diag_capture &) = delete;
};

// GoogleTest builds a new fixture for each test, so each one has its own directory and dictionary
// file.
class JWebpageTest : public testing::Test {
  protected:
    void SetUp() override
    {
        register_qvfs_kinds();   // the loader reads the word automaton back by its kind
        // This dictionary lives only until the end of SetUp; the tests reach its words through the
        // saved file.
        dictionary dic(std::vector<entry>{{u"日本語", u"n"}, {u"日本", u"n"}});
        path_ = save_dictionary(dir_, dic.d);
    }
    qv_test::ScratchDir dir_;
    std::string path_;
    // Two lines, one with markup around a dictionary word and one of plain Latin text, so both a
    // word and an ASCII run reach the writer.
    const std::string page_ = "<p>日本語</p>\nab\n";
};

TEST_F(JWebpageTest, LinesAreWrittenAsWordsBetweenSlashesAndProgressGoesToTheSink)
{
    qv_test::FailingStream out;
    diag_capture diag;
    ASSERT_EQ(tokenize_webpage_shortest_path(out.file(), page_.data(), page_.size(), QV_ENCODING_UTF8, nullptr,
                                             path_.c_str()),
              1);
    // Pushes out what the stream still buffers before its bytes are compared.
    fflush(out.file());
    // The output is 16-bit text. The first page line gives 8 units, the second 6, and the two zero
    // units at the end make 32 bytes in all. The tags of the page do not appear in it.
    const std::string expected = big_endian(u"/日本語/\n/\n") + big_endian(u"/ab\n/\n") + std::string(4, '\0');
    EXPECT_EQ(out.bytes(), expected);
    // Fatal on purpose, since the next checks index both messages.
    ASSERT_EQ(diag.texts().size(), 2u);
    EXPECT_EQ(diag.texts()[0], std::make_pair(QV_DIAG_PROGRESS, std::string("Processing 1...\n")));
    EXPECT_EQ(diag.texts()[1], std::make_pair(QV_DIAG_PROGRESS, std::string("Processing 2...\n")));
}

TEST_F(JWebpageTest, AnEmptyPageWritesTheTwoEndCharacters)
{
    qv_test::FailingStream out;
    ASSERT_EQ(tokenize_webpage_shortest_path(out.file(), "", 0, QV_ENCODING_UTF8, nullptr, path_.c_str()), 1);
    // With no lines there are no slashes, only the two closing zero units.
    EXPECT_EQ(out.bytes(), std::string(4, '\0'));
}

TEST_F(JWebpageTest, AMissingDictionaryIsReported)
{
    qv_test::FailingStream out;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(tokenize_webpage_shortest_path(out.file(), page_.data(), page_.size(), QV_ENCODING_UTF8, nullptr,
                                             dir_.at("none.jmd").c_str()),
              0);
    // Only the beginning of the message is compared, so the check does not depend on the rest of
    // its text.
    EXPECT_TRUE(errors.any_starts_with("Unable to open"));
    // The dictionary is loaded before anything is written, so a failure there leaves the stream
    // empty.
    EXPECT_EQ(out.bytes(), "");
}

TEST_F(JWebpageTest, TheWriterSurvivesEveryFailingWrite)
{
    // The loop repeats the whole run, and the capture keeps the progress lines of each repetition
    // out of the test output.
    diag_capture quiet;
    // Only a return of exactly 1 is passed to the loop as success.
    qv_test::run_write_failure_loop([&](FILE *s) {
        return tokenize_webpage_shortest_path(s, page_.data(), page_.size(), QV_ENCODING_UTF8, nullptr,
                                              path_.c_str()) == 1;
    });
}

}   // namespace
