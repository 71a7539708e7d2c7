// Chinese lattice segmentation: the edges of ASCII runs, overlapping words and unlisted
// characters, the length and frequency costs of the lattice, the segment values, the
// whole-text and mixed-path segmentations on small texts (they must agree), and an engine
// that grows on demand, then allocates nothing, and survives every failed allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "qvcjk/chinese/c_lattice.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/dic_walk.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_classifier.h"
#include "qvcjk/chinese/c_mdic_lookup.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_dispatch.h"
#include "zade/alph_o.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::alloc_calls;
using qv_test::ErrorRecorder;
using qv_test::FailNthAllocation;

// Texts are written with capital letters standing for CJK characters (A is U+4E00, B U+4E01,
// ...); every other byte is itself.
std::vector<uint16_t> cjk(const std::string &text)
{
    std::vector<uint16_t> v;
    for (unsigned char c : text)
        v.push_back(c >= 'A' && c <= 'Z' ? static_cast<uint16_t>(0x4E00 + (c - 'A')) : c);
    v.push_back(0);
    return v;
}

// The same notation in UTF-8, for the dictionary builder.
std::string utf8(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 'A' || c > 'Z') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        const uint32_t u = 0x4E00 + (c - 'A');
        out.push_back(static_cast<char>(0xE0 | (u >> 12)));
        out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return out;
}

// (word, frequency) pairs in the notation above.
using word_frequencies = std::vector<std::pair<std::string, uint32_t>>;

// A dictionary of the words in the notation above, word i of value i + 2.
c_mdic *make_dic(const std::vector<std::string> &words, const qv_cmdic::options &with = {},
                 const std::vector<uint32_t> &frequencies = {})
{
    std::vector<qv_cmdic::entry> entries;
    for (size_t i = 0; i < words.size(); i++)
        entries.push_back({utf8(words[i]), std::to_string(i) + "n", i < frequencies.size() ? frequencies[i] : 0});
    return qv_cmdic::make_c_mdic(entries, with);
}

// Replaces the dictionary's frequency list by one of just these words.
void list_frequencies(c_mdic *dic, const word_frequencies &listed)
{
    word_frequencies pairs;
    for (const auto &[word, q] : listed)
        pairs.emplace_back(utf8(word), q);
    u_classifier *u = qv_cmdic::freq_u_classifier(pairs);
    ASSERT_NE(u, nullptr);
    add_freq_info_c_mdic(dic, u);
}

// Attaches a frequency automaton of just these words (each ends in frequency + 1).
void automaton_frequencies(c_mdic *dic, const word_frequencies &listed)
{
    std::vector<std::pair<std::u16string, uint32_t>> lines;
    for (const auto &[word, q] : listed)
        lines.emplace_back(qv_cmdic::ucs2_of(utf8(word)), q);
    fso *f = qv_cmdic::numbered_word_fso(lines);
    ASSERT_NE(f, nullptr);
    add_freq_fso_c_mdic(dic, f);
}

using edge_row = std::array<int32_t, 4>;   // start, end, length, value

std::vector<edge_row> edges_of(const dl_tab *edges, uint32_t k)
{
    std::vector<edge_row> rows;
    for (uint32_t i = 0; i < k; i++)
        rows.push_back({get_at_dl_tab(edges, 4 * i), get_at_dl_tab(edges, 4 * i + 1), get_at_dl_tab(edges, 4 * i + 2),
                        get_at_dl_tab(edges, 4 * i + 3)});
    return rows;
}

std::vector<unsigned> first_flags(const d_string *flags, uint32_t n)
{
    std::vector<unsigned> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back(get_at_d_string(flags, i));
    return v;
}

std::vector<int32_t> first(const dl_tab *table, uint32_t n)
{
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back(get_at_dl_tab(table, i));
    return v;
}

// Every transition of a one-band automaton: (from, to, label), in state order.
std::vector<std::array<uint32_t, 3>> transitions_of(fso *g)
{
    std::vector<std::array<uint32_t, 3>> out;
    fso_trans_iterator t(g);
    for (uint32_t s = 0; s < g->nb_states; s++)
        for (void *x = t.first(s); x != nullptr; x = t.next()) {
            uint32_t label = 0;
            g->slots.labelsX(g, &label, x);
            out.push_back({s, g->slots.arrStateX(g, x), label});
        }
    std::sort(out.begin(), out.end());
    return out;
}

struct dic_holder {
    c_mdic *dic;
    explicit dic_holder(c_mdic *d) : dic(d) {}
    ~dic_holder() { rm_c_mdic(dic, 0); }
    dic_holder(const dic_holder &) = delete;
    dic_holder &operator=(const dic_holder &) = delete;
};

struct engine_holder {
    loc_seg_cmdic_engine *engine = init_loc_seg_cmdic_engine();
    ~engine_holder() { rm_loc_seg_cmdic_engine(engine, 0); }
    engine_holder() = default;
    engine_holder(const engine_holder &) = delete;
    engine_holder &operator=(const engine_holder &) = delete;
};

struct tables {
    dl_tab *edges = init_dl_tab(8);
    d_string *flags = init_d_string(8);
    dl_tab *boundaries = init_dl_tab(8);
    dl_tab *values = init_dl_tab(8);
    tables() = default;
    ~tables()
    {
        free_dl_tab(edges);
        free_d_string(flags);
        free_dl_tab(boundaries);
        free_dl_tab(values);
    }
    tables(const tables &) = delete;
    tables &operator=(const tables &) = delete;
};

struct segmentation {
    std::vector<int32_t> boundaries;
    std::vector<int32_t> values;
    bool operator==(const segmentation &) const = default;
};

void PrintTo(const segmentation &s, std::ostream *out)
{
    *out << "boundaries";
    for (int32_t b : s.boundaries)
        *out << ' ' << b;
    *out << " values";
    for (int32_t v : s.values)
        *out << ' ' << v;
}

segmentation whole_text(const std::string &text, const c_mdic *dic)
{
    tables t;
    const uint32_t n = segment_buff_c_mdic(t.boundaries, t.values, cjk(text).data(), dic, nullptr);
    return {first(t.boundaries, n), first(t.values, n)};
}

segmentation mixed_path(const std::string &text, const c_mdic *dic, loc_seg_cmdic_engine *engine)
{
    tables t;
    const uint32_t n = segment_mixed_path_c_mdic(t.boundaries, t.values, cjk(text).data(), dic, engine);
    return {first(t.boundaries, n), first(t.values, n)};
}

constexpr int32_t U = CJK_SEG_UNKNOWN;
constexpr int32_t ASC = CJK_SEG_ASCII;

class CLattice : public ::testing::Test {
protected:
    static void SetUpTestSuite() { register_qvcjk_kinds(); }
};

// The words AB, BC and CD (values 2, 3, 4): no single character is listed.
c_mdic *abcd_dic()
{
    return make_dic({"AB", "BC", "CD"});
}

// ---------------------------------------------------------------- edges

TEST_F(CLattice, AsciiRangeRunsAreOneEdgeEach)
{
    dic_holder d(abcd_dic());
    struct ascii_case {
        const char *text;
        std::vector<edge_row> edges;
    };
    const ascii_case cases[] = {
        {"hello world", {{0, 10, 11, ASC}}},
        {"x", {{0, 0, 1, ASC}}},
        {"ab\xe9" "D cd", {{0, 2, 3, ASC}, {3, 3, 1, U}, {4, 6, 3, ASC}}},
    };
    for (const ascii_case &c : cases) {
        SCOPED_TRACE(c.text);
        tables t;
        const uint32_t k = matches_in_buff_c_mdic_fso(t.edges, cjk(c.text).data(), d.dic, t.flags);
        EXPECT_EQ(edges_of(t.edges, k), c.edges);
        for (uint32_t i = 0; i < k; i++)
            EXPECT_EQ(get_at_d_string(t.flags, i), 0u);
    }
    engine_holder e;
    EXPECT_EQ(mixed_path("hello world", d.dic, e.engine), (segmentation{{11}, {ASC}}));
    EXPECT_EQ(whole_text("hello world", d.dic), (segmentation{{11}, {ASC}}));
    EXPECT_EQ(mixed_path("ab, cd", d.dic, e.engine), (segmentation{{6}, {ASC}}));
}

TEST_F(CLattice, OverlappingWordsGiveEveryEdgeInGenerationOrder)
{
    dic_holder d(abcd_dic());
    tables t;
    const uint32_t k = matches_in_buff_c_mdic_fso(t.edges, cjk("ABCD").data(), d.dic, t.flags);
    // At B and C the walk passes a state that ends no word after a word edge: one unlisted
    // edge for that rule and one for the first character; D begins no word.
    const std::vector<edge_row> want = {{0, 0, 1, U}, {0, 1, 2, 2}, {1, 1, 1, U}, {1, 1, 1, U}, {1, 2, 2, 3},
                                        {2, 2, 1, U}, {2, 2, 1, U}, {2, 3, 2, 4}, {3, 3, 1, U}};
    EXPECT_EQ(edges_of(t.edges, k), want);
    for (uint32_t i = 0; i < k; i++)
        EXPECT_EQ(get_at_d_string(t.flags, i), 0u) << i;   // no frequency list: lengths
    EXPECT_EQ(matches_in_buff_c_mdic_fso(t.edges, cjk("").data(), d.dic, t.flags), 0u);
    EXPECT_EQ(matches_in_buff_c_mdic_fso(t.edges, cjk("ABCD").data(), d.dic, nullptr), k);
}

TEST_F(CLattice, UnlistedEdgeReachesBackOnlyFromAWordPrefix)
{
    dic_holder d(abcd_dic());
    struct reach_case {
        const char *text;
        std::vector<edge_row> edges;
        segmentation want;
    };
    // X begins no word; C begins CD without being a word: after X's unlisted edge it adds
    // one reaching back to X, and XC becomes one segment (150 beats 125 + 125).
    const reach_case cases[] = {
        {"XCY", {{0, 0, 1, U}, {0, 1, 2, U}, {1, 1, 1, U}, {2, 2, 1, U}}, {{2, 3}, {U, U}}},
        {"XY", {{0, 0, 1, U}, {1, 1, 1, U}}, {{1, 2}, {U, U}}},
        // XC + C + Y and X + CC + Y both cost 400: the search's tie rule keeps the second.
        {"XCCY", {{0, 0, 1, U}, {0, 1, 2, U}, {1, 1, 1, U}, {1, 2, 2, U}, {2, 2, 1, U}, {3, 3, 1, U}},
         {{1, 3, 4}, {U, U, U}}},
    };
    auto check = [](const reach_case &c, const c_mdic *dic) {
        SCOPED_TRACE(c.text);
        tables t;
        const uint32_t k = matches_in_buff_c_mdic_fso(t.edges, cjk(c.text).data(), dic, t.flags);
        EXPECT_EQ(edges_of(t.edges, k), c.edges);
        engine_holder e;
        EXPECT_EQ(whole_text(c.text, dic), c.want);
        EXPECT_EQ(mixed_path(c.text, dic, e.engine), c.want);
    };
    for (const reach_case &c : cases)
        check(c, d.dic);
    // Along CDE, D ends no word: the unlisted edge from C grows through it.
    dic_holder cde(make_dic({"CDE"}));
    check({"CDX", {{0, 0, 1, U}, {0, 1, 2, U}, {1, 1, 1, U}, {2, 2, 1, U}}, {{2, 3}, {U, U}}}, cde.dic);
}

TEST_F(CLattice, AnAutomatonOfAnotherKindGivesTheSameEdgesAndPrefixes)
{
    // The word automaton copied to a two-band kind is walked through its slots (band 0), not
    // over AT_L44 lists.
    dic_holder d(make_dic({"AB", "BC", "CD", "ABC", "E", "EF", "FGH", "GH"}));
    fso *words = d.dic->words;
    alph_o *ints[2] = {init_alph_o_from_type(ALPH_INT), init_alph_o_from_type(ALPH_INT)};
    fso *copy = init_fso_from_model(2, ints, 0);
    rm_alph_o(ints[0], 0);
    rm_alph_o(ints[1], 0);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->type, FSO_AT_L44);
    while (copy->nb_states < words->nb_states)
        addState_fsobject(copy);
    for (uint32_t q = 0; q < words->nb_states; q++)
        setStateType_fsobject(copy, q, stateType_fsobject(words, q));
    for (const auto &[from, to, label] : transitions_of(words)) {
        const uint32_t labels[2] = {label, 7};
        addTrans_fsobject(copy, from, labels, to);
    }
    ASSERT_NE(copy->type, words->type);
    ASSERT_EQ(copy->nb_transitions, words->nb_transitions);
    dic_holder other(build_c_mdic(copy, d.dic->infos, d.dic->nb_infos));   // its one use
    ASSERT_NE(other.dic, nullptr);
    for (const char *text : {"ABCD", "XCDEFGH", "ABCxyEFGHAB", "GGHHCD"}) {
        SCOPED_TRACE(text);
        const std::vector<uint16_t> units = cjk(text);
        tables a;
        tables b;
        const uint32_t k = matches_in_buff_c_mdic_fso(a.edges, units.data(), d.dic, a.flags);
        ASSERT_EQ(matches_in_buff_c_mdic_fso(b.edges, units.data(), other.dic, b.flags), k);
        EXPECT_EQ(edges_of(b.edges, k), edges_of(a.edges, k));
        int32_t va = 0;
        int32_t vb = 0;
        EXPECT_EQ(c_longest_prefixes_ustring_fso(units.data(), other.dic, &vb),
                  c_longest_prefixes_ustring_fso(units.data(), d.dic, &va));
        EXPECT_EQ(vb, va);
        const uint32_t n = c_segment_ustring(a.values, units.data(), d.dic);
        ASSERT_EQ(c_segment_ustring(b.values, units.data(), other.dic), n);
        EXPECT_EQ(first(b.values, 2 * n), first(a.values, 2 * n));
        // The mixed path walks through the dictionary's first-step index the same way.
        engine_holder e;
        EXPECT_EQ(mixed_path(text, other.dic, e.engine), mixed_path(text, d.dic, e.engine));
    }
}

// A dictionary file may hold its automaton in any representation. The direct-access form
// numbers its states by base, far past nb_states: walks that bounded targets by the count
// lost every word reached through such a state.
TEST_F(CLattice, EveryRepresentationOfTheWordsGivesTheSameEdgesAndSegments)
{
    dic_holder d(make_dic({"AB", "BC", "CD", "ABC", "E", "EF", "FGH", "GH", "HIJK", "IJ"}));
    ASSERT_NE(d.dic, nullptr);
    for (const j_mdic_test::automaton_form &form : j_mdic_test::automaton_forms) {
        SCOPED_TRACE(form.name);
        fso *converted = form.convert(d.dic->words);
        ASSERT_NE(converted, nullptr);
        ASSERT_NE(converted->type, d.dic->words->type);
        dic_holder other(build_c_mdic(converted, d.dic->infos, d.dic->nb_infos));   // its one use
        ASSERT_NE(other.dic, nullptr);
        const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { return write_c_mdic(f, other.dic); });
        dic_holder stored(qv_test::read_from_bytes(bytes, [](FILE *f) { return read_c_mdic(f); }));
        ASSERT_NE(stored.dic, nullptr);
        EXPECT_EQ(stored.dic->words->type, converted->type);
        for (const c_mdic *dic : {other.dic, stored.dic}) {
            EXPECT_NE(dic->walk, nullptr);
            for (const char *text : {"ABCD", "XCDEFGH", "ABCxyEFGHAB", "GGHHCD", "HIJKIJ", "FGHIJK"}) {
                SCOPED_TRACE(text);
                const std::vector<uint16_t> units = cjk(text);
                tables a;
                tables b;
                const uint32_t k = matches_in_buff_c_mdic_fso(a.edges, units.data(), d.dic, a.flags);
                ASSERT_EQ(matches_in_buff_c_mdic_fso(b.edges, units.data(), dic, b.flags), k);
                EXPECT_EQ(edges_of(b.edges, k), edges_of(a.edges, k));
                const uint32_t p = prefixes_in_num_fso_fast(a.boundaries, units.data(), d.dic, a.values);
                ASSERT_EQ(prefixes_in_num_fso_fast(b.boundaries, units.data(), dic, b.values), p);
                EXPECT_EQ(first(b.boundaries, p), first(a.boundaries, p));
                EXPECT_EQ(first(b.values, p), first(a.values, p));
                ASSERT_EQ(prefixes_in_num_fso(b.boundaries, units.data(), dic->words, b.values), p);
                EXPECT_EQ(first(b.values, p), first(a.values, p));
                int32_t va = 0;
                int32_t vb = 0;
                EXPECT_EQ(c_longest_prefixes_ustring_fso(units.data(), dic, &vb),
                          c_longest_prefixes_ustring_fso(units.data(), d.dic, &va));
                EXPECT_EQ(vb, va);
                const uint32_t n = c_segment_ustring(a.values, units.data(), d.dic);
                ASSERT_EQ(c_segment_ustring(b.values, units.data(), dic), n);
                EXPECT_EQ(first(b.values, 2 * n), first(a.values, 2 * n));
                EXPECT_EQ(whole_text(text, dic), whole_text(text, d.dic));
                engine_holder e;
                EXPECT_EQ(mixed_path(text, dic, e.engine), mixed_path(text, d.dic, e.engine));
            }
            for (const char *word : {"AB", "ABC", "HIJK", "IJ", "HIJ"})
                EXPECT_EQ(lookup_fso_entry(cjk(word).data(), dic->words), lookup_fso_entry(cjk(word).data(), d.dic->words))
                    << word;
        }
    }
}

// ---------------------------------------------------------------- costs

TEST_F(CLattice, LengthCostsOfWordsRunsAndUnlistedCharacters)
{
    dic_holder d(abcd_dic());
    struct cost_case {
        edge_row edge;
        uint32_t label;
    };
    const cost_case cases[] = {
        {{0, 0, 1, 2}, 100}, {{0, 1, 2, 2}, 50}, {{0, 2, 3, 2}, 33}, {{0, 3, 4, 2}, 25},
        {{0, 0, 1, U}, 125}, {{0, 1, 2, U}, 150}, {{0, 2, 3, U}, 250}, {{0, 3, 4, U}, 350},
        {{0, 2, 3, ASC}, 33},
    };
    const std::vector<uint16_t> text = cjk("ABCD");
    for (const cost_case &c : cases) {
        SCOPED_TRACE(c.label);
        tables t;
        for (uint32_t i = 0; i < 4; i++)
            set_at_dl_tab(t.edges, i, c.edge[i]);
        // A second edge past the lattice's end is left out.
        set_at_dl_tab(t.edges, 4, 1);
        set_at_dl_tab(t.edges, 5, 4);
        set_at_dl_tab(t.edges, 6, 4);
        set_at_dl_tab(t.edges, 7, 2);
        fso *g = edges_to_graph_c_mdic(2, t.edges, 4, nullptr, nullptr, text.data(), d.dic);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->nb_states, 5u);
        EXPECT_EQ(stateType_fsobject(g, 4), FSO_FINAL);
        EXPECT_EQ(stateType_fsobject(g, 0), 0);
        const std::vector<std::array<uint32_t, 3>> want = {
            {0, static_cast<uint32_t>(c.edge[1]) + 1, c.label}};
        EXPECT_EQ(transitions_of(g), want);
        rm_fsobject(g);
    }
}

TEST_F(CLattice, FrequencyCostsFromTheListOrTheAutomaton)
{
    // Words A, B, AB, C, D (values 2..6); the list gives A 1000, AB 500, C 0 and a huge
    // figure to D, and does not list B. The automaton gives the same but lacks B too.
    const word_frequencies listed_words = {{"A", 1000}, {"AB", 500}, {"C", 0}, {"D", 20000000}};
    dic_holder listed(make_dic({"A", "B", "AB", "C", "D"}, {.freq_list = true}));
    list_frequencies(listed.dic, listed_words);
    dic_holder automaton(make_dic({"A", "B", "AB", "C", "D"}, {.freq_list = true}));
    list_frequencies(automaton.dic, listed_words);
    automaton_frequencies(automaton.dic, listed_words);
    struct frequency_case {
        edge_row edge;
        uint32_t by_list;
        uint32_t by_automaton;
    };
    const frequency_case cases[] = {
        {{0, 0, 1, 2}, (999999 - 100 - 0) / 100, (999999 - 100 - 0) / 100},   // one character: q / 10
        {{0, 1, 2, 4}, (999999 - 500 - 1) / 100, (999999 - 500 - 1) / 100},
        {{1, 1, 1, 3}, (999999 - 0 - 1) / 100, 1000000 / 100},                // unlisted: frequency 0
        {{2, 2, 1, 5}, 1000000 / 100, 1000000 / 100},                          // listed at 0
        {{3, 3, 1, 6}, 0, 0},                                                  // never below nothing
    };
    const std::vector<uint16_t> text = cjk("ABCD");
    for (const frequency_case &c : cases) {
        SCOPED_TRACE(c.edge[0] * 10 + c.edge[1]);
        tables t;
        for (uint32_t i = 0; i < 4; i++)
            set_at_dl_tab(t.edges, i, c.edge[i]);
        set_at_d_string(t.flags, 0, C_EDGE_BY_FREQUENCY);
        for (const auto &[holder, label] : {std::pair{listed.dic, c.by_list}, std::pair{automaton.dic, c.by_automaton}}) {
            fso *g = edges_to_graph_c_mdic(1, t.edges, 4, nullptr, t.flags, text.data(), holder);
            ASSERT_NE(g, nullptr);
            const std::vector<std::array<uint32_t, 3>> want = {{static_cast<uint32_t>(c.edge[0]),
                                                               static_cast<uint32_t>(c.edge[1]) + 1, label}};
            EXPECT_EQ(transitions_of(g), want);
            rm_fsobject(g);
        }
        // An edge flagged 0 is scored by its length even with frequencies.
        set_at_d_string(t.flags, 0, C_EDGE_BY_LENGTH);
        fso *g = edges_to_graph_c_mdic(1, t.edges, 4, nullptr, t.flags, text.data(), listed.dic);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(transitions_of(g)[0][2], static_cast<uint32_t>(10000 / c.edge[2] / 100));
        rm_fsobject(g);
    }
    // Dictionary words are flagged for frequencies, unlisted characters are not.
    tables t;
    const uint32_t k = matches_in_buff_c_mdic_fso(t.edges, cjk("ABX").data(), listed.dic, t.flags);
    ASSERT_EQ(edges_of(t.edges, k), (std::vector<edge_row>{{0, 0, 1, 2}, {0, 1, 2, 4}, {1, 1, 1, 3}, {2, 2, 1, U}}));
    EXPECT_EQ(first_flags(t.flags, k), (std::vector<unsigned>{1, 1, 1, 0}));
}

TEST_F(CLattice, AGivenGraphIsClearedAndRefilled)
{
    dic_holder d(abcd_dic());
    tables t;
    const std::vector<uint16_t> long_text = cjk("ABCDABCD");
    uint32_t k = matches_in_buff_c_mdic_fso(t.edges, long_text.data(), d.dic, t.flags);
    fso *g = edges_to_graph_c_mdic(k, t.edges, 8, nullptr, t.flags, long_text.data(), d.dic);
    ASSERT_NE(g, nullptr);
    const std::vector<uint16_t> text = cjk("AB");
    k = matches_in_buff_c_mdic_fso(t.edges, text.data(), d.dic, t.flags);
    EXPECT_EQ(edges_to_graph_c_mdic(k, t.edges, 2, g, t.flags, text.data(), d.dic), g);
    EXPECT_EQ(g->nb_states, 3u);
    EXPECT_EQ(stateType_fsobject(g, 2), FSO_FINAL);
    const std::vector<std::array<uint32_t, 3>> want = {{0, 1, 125}, {0, 2, 50}, {1, 2, 125}, {1, 2, 125}};
    EXPECT_EQ(transitions_of(g), want);
    rm_fsobject(g);
}

// ---------------------------------------------------------------- segment values

TEST_F(CLattice, SegmentValuesComeFromTheFirstMatchingEdge)
{
    tables t;
    const std::vector<edge_row> edges = {{0, 1, 2, 7}, {0, 1, 2, 8}, {2, 2, 1, 9}, {0, 0, 1, 5}, {1, 2, 2, 6},
                                         {2, 2, 1, 10}};
    for (uint32_t i = 0; i < edges.size(); i++)
        for (uint32_t j = 0; j < 4; j++)
            set_at_dl_tab(t.edges, 4 * i + j, edges[i][j]);
    struct value_case {
        std::vector<int32_t> boundaries;
        std::vector<int32_t> values;
    };
    const value_case cases[] = {
        {{2, 3}, {7, 9}},
        {{1, 3}, {5, 6}},   // the second match lies after the first
        {{3}, {0}},         // no edge 0 .. 2
    };
    for (const value_case &c : cases) {
        dl_tab *boundaries = init_dl_tab(4);
        for (uint32_t i = 0; i < c.boundaries.size(); i++)
            set_at_dl_tab(boundaries, i, c.boundaries[i]);
        get_c_mdic_information(t.values, boundaries, t.edges, static_cast<uint32_t>(edges.size()),
                               static_cast<uint32_t>(c.boundaries.size()));
        EXPECT_EQ(first(t.values, static_cast<uint32_t>(c.values.size())), c.values);
        free_dl_tab(boundaries);
    }
    // From position 1: segments 1 .. 2 and 2 .. 2, the last index given.
    dl_tab *boundaries = init_dl_tab(4);
    set_at_dl_tab(boundaries, 0, 3);
    get_c_mdic_information_2(t.values, boundaries, t.edges, static_cast<uint32_t>(edges.size()), 0, 1);
    EXPECT_EQ(get_at_dl_tab(t.values, 0), 6);
    set_at_dl_tab(t.values, 0, 99);
    get_c_mdic_information_2(t.values, boundaries, t.edges, static_cast<uint32_t>(edges.size()), -1, 1);
    EXPECT_EQ(get_at_dl_tab(t.values, 0), 99);   // no segment
    // Edges past the count given are not looked at.
    get_c_mdic_information_2(t.values, boundaries, t.edges, 4, 0, 1);
    EXPECT_EQ(get_at_dl_tab(t.values, 0), 0);
    free_dl_tab(boundaries);
}

// ---------------------------------------------------------------- segmentation

TEST_F(CLattice, TwoWordsBeatAWordBetweenTwoUnlistedCharacters)
{
    dic_holder d(abcd_dic());
    engine_holder e;
    // AB + CD costs 50 + 50; A + BC + D costs 125 + 50 + 125.
    const segmentation want{{2, 4}, {2, 4}};
    EXPECT_EQ(whole_text("ABCD", d.dic), want);
    EXPECT_EQ(mixed_path("ABCD", d.dic, e.engine), want);
    EXPECT_NE(e.engine->graph, nullptr);   // the span needed its own lattice
}

TEST_F(CLattice, ASpanCoveredByItsLongestWordIsEmittedWithoutALattice)
{
    dic_holder d(make_dic({"A", "AB", "ABC"}));
    engine_holder e;
    EXPECT_EQ(mixed_path("ABC", d.dic, e.engine), (segmentation{{3}, {4}}));
    EXPECT_EQ(e.engine->graph, nullptr);
    EXPECT_EQ(whole_text("ABC", d.dic), (segmentation{{3}, {4}}));
    EXPECT_EQ(mixed_path("xABCy", d.dic, e.engine), (segmentation{{1, 4, 5}, {ASC, 4, ASC}}));
    EXPECT_EQ(e.engine->graph, nullptr);
}

TEST_F(CLattice, AnEmptyTextHasNoSegments)
{
    dic_holder d(abcd_dic());
    engine_holder e;
    EXPECT_EQ(whole_text("", d.dic), (segmentation{}));
    EXPECT_EQ(mixed_path("", d.dic, e.engine), (segmentation{}));
}

TEST_F(CLattice, FrequenciesChooseThePath)
{
    // A, BC frequent; AB, C rare: A + BC wins, where lengths alone tie it with AB + C.
    dic_holder d(make_dic({"A", "BC", "AB", "C"}, {.freq_list = true}, {90000, 9000, 10, 10}));
    engine_holder e;
    const segmentation want{{1, 3}, {2, 3}};
    EXPECT_EQ(whole_text("ABC", d.dic), want);
    EXPECT_EQ(mixed_path("ABC", d.dic, e.engine), want);
}

TEST_F(CLattice, LongTextsKeepTheirSegmentsPastTheSearchLimit)
{
    // Each A costs about 9999 with frequencies: 20000 of them pass the search's distance
    // limit of 100000000 in one lattice.
    dic_holder d(make_dic({"A"}, {.freq_list = true}, {5}));
    const std::string text(20000, 'A');
    segmentation want;
    for (int32_t i = 1; i <= 20000; i++) {
        want.boundaries.push_back(i);
        want.values.push_back(2);
    }
    engine_holder e;
    EXPECT_EQ(whole_text(text, d.dic), want);
    EXPECT_EQ(mixed_path(text, d.dic, e.engine), want);

    // One ambiguous span of 30000 characters, every edge a word of about 9999: its own
    // lattice passes the limit too, and the pairs (fewest segments) win.
    dic_holder pairs(make_dic({"A", "B", "AB", "BA"}, {.freq_list = true}));
    list_frequencies(pairs.dic, {{"AB", 5}, {"BA", 5}});
    std::string span;
    segmentation by_pairs;
    for (int32_t i = 1; i <= 15000; i++) {
        span += "AB";
        by_pairs.boundaries.push_back(2 * i);
        by_pairs.values.push_back(4);
    }
    EXPECT_EQ(whole_text(span, pairs.dic), by_pairs);
    EXPECT_EQ(mixed_path(span, pairs.dic, e.engine), by_pairs);
}

TEST_F(CLattice, MixedPathScoresFrequenciesFromTheSpanStart)
{
    // A span's lattice counts end positions from the span's start, the whole text's from the
    // text's: after 5000 ASCII characters, A + B + C (4959 each) beats AB + C (9949 + 4959)
    // in the whole text, while the span alone has A + B + C at 5009 each against AB + C at
    // 9999 + 5009. BC, listed at 0, costs 10000 either way.
    dic_holder d(make_dic({"A", "B", "C", "AB", "BC"}, {.freq_list = true}));
    list_frequencies(d.dic, {{"A", 4990000}, {"B", 4990000}, {"C", 4990000}, {"AB", 1}, {"BC", 0}});
    const std::string text = std::string(5000, 'x') + "ABC";
    engine_holder e;
    EXPECT_EQ(whole_text(text, d.dic), (segmentation{{5000, 5001, 5002, 5003}, {ASC, 2, 3, 4}}));
    EXPECT_EQ(mixed_path(text, d.dic, e.engine), (segmentation{{5000, 5002, 5003}, {ASC, 5, 4}}));
    EXPECT_EQ(mixed_path("ABC", d.dic, e.engine), (segmentation{{2, 3}, {5, 4}}));
}

TEST_F(CLattice, MixedPathAgreesWithTheWholeTextLattice)
{
    dic_holder d(make_dic({"AB", "BC", "CD", "ABC", "E", "EF", "FGH", "GH", "HI", "J", "JK", "KL", "LMN"}));
    const char *texts[] = {
        "ABCD",        "ABCDE",     "EFGHI",     "JKLMN",       "ABCD EFGH",  "xyABCDzz",   "ABCABC",
        "CDAB",        "XCDY",      "FGHIJKL",   "ABCDEFGHIJKLMN", "Q",        "QQQQ",       "AB12CD",
        "EEEE",        "ABXCD",     "HIHIHI",    "JKLJKL",      "ABCDABCDAB", "LMNLMN",     "A",
    };
    engine_holder e;
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        const segmentation whole = whole_text(text, d.dic);
        ASSERT_FALSE(whole.boundaries.empty());
        EXPECT_EQ(whole.boundaries.back(), static_cast<int32_t>(cjk(text).size() - 1));
        EXPECT_TRUE(std::is_sorted(whole.boundaries.begin(), whole.boundaries.end()));
        EXPECT_EQ(mixed_path(text, d.dic, e.engine), whole);
    }
}

TEST_F(CLattice, RandomTextsSegmentAlikeBothWaysAndEndEverySegmentOnAnEdge)
{
    dic_holder d(make_dic({"AB", "BC", "CD", "ABC", "A", "DA", "BCDA", "CC", "E", "EB"}));
    std::mt19937 random(20091);
    const char letters[] = "ABCDEXab ";
    engine_holder e;
    for (int round = 0; round < 303; round++) {
        std::string text;
        // The last rounds are long enough for the whole-text search to go in stretches.
        const int length = round < 300 ? static_cast<int>(random() % 14) : 9000 + round;
        for (int i = 0; i < length; i++)
            text.push_back(letters[random() % (sizeof(letters) - 1)]);
        SCOPED_TRACE(text.substr(0, 20));
        const segmentation whole = whole_text(text, d.dic);
        EXPECT_EQ(mixed_path(text, d.dic, e.engine), whole);
        tables t;
        const uint32_t k = matches_in_buff_c_mdic_fso(t.edges, cjk(text).data(), d.dic, nullptr);
        std::map<std::pair<int32_t, int32_t>, int32_t> first_value;   // (start, end + 1) -> value
        for (const edge_row &r : edges_of(t.edges, k))
            first_value.emplace(std::pair{r[0], r[1] + 1}, r[3]);
        int32_t previous = 0;
        for (size_t i = 0; i < whole.boundaries.size(); i++) {
            const int32_t b = whole.boundaries[i];
            EXPECT_GT(b, previous);
            const auto on_edge = first_value.find({previous, b});
            ASSERT_NE(on_edge, first_value.end());
            EXPECT_EQ(on_edge->second, whole.values[i]);
            previous = b;
        }
        EXPECT_EQ(previous, length);
    }
}

// ---------------------------------------------------------------- engine

TEST_F(CLattice, EngineTablesStartSmallAndGrowToTheText)
{
    dic_holder d(abcd_dic());
    engine_holder e;
    ASSERT_NE(e.engine, nullptr);
    EXPECT_LT(e.engine->edges->size, 1000u);
    EXPECT_LT(e.engine->span_edges->size, 1000u);
    EXPECT_LT(e.engine->cover->size, 1000u);
    std::string text;
    for (int i = 0; i < 500; i++)
        text += "ABCD x";
    const segmentation long_one = mixed_path(text, d.dic, e.engine);
    EXPECT_EQ(long_one.boundaries.size(), 1500u);   // AB, CD and the ASCII run, 500 times
    EXPECT_GE(e.engine->edges->size, 4u * 10 * 500);
    EXPECT_GE(e.engine->cover->size, 3000u);
    // The same and a smaller text again: the tables keep their room and nothing moves.
    const int32_t *edges_at = e.engine->edges->values;
    const uint32_t edges_size = e.engine->edges->size;
    EXPECT_EQ(mixed_path(text, d.dic, e.engine), long_one);
    EXPECT_EQ(mixed_path("ABCD", d.dic, e.engine), (segmentation{{2, 4}, {2, 4}}));
    EXPECT_EQ(e.engine->edges->values, edges_at);
    EXPECT_EQ(e.engine->edges->size, edges_size);
}

TEST_F(CLattice, OneEngineServesDictionariesInTurn)
{
    dic_holder abcd(abcd_dic());
    dic_holder other(make_dic({"BC", "A", "D"}));
    engine_holder e;
    const char *texts[] = {"ABCD", "xABCDy", "DCBA"};
    for (int round = 0; round < 2; round++)
        for (const c_mdic *dic : {abcd.dic, other.dic})
            for (const char *text : texts) {
                SCOPED_TRACE(text);
                engine_holder fresh;
                EXPECT_EQ(mixed_path(text, dic, e.engine), mixed_path(text, dic, fresh.engine));
            }
    // A dictionary made where a released one was is not taken for it.
    for (int round = 0; round < 3; round++) {
        dic_holder made(round % 2 == 0 ? make_dic({"CD", "B"}) : make_dic({"AB", "C"}));
        engine_holder fresh;
        EXPECT_EQ(mixed_path("ABCD", made.dic, e.engine), mixed_path("ABCD", made.dic, fresh.engine));
    }
}

// Cuts piece repeated into the given number of segments once (the engine grows), then
// counts the allocations of one more call on the grown engine, which must cut it alike.
uint64_t allocations_once_grown(const std::string &piece, int repeats, const c_mdic *dic,
                                loc_seg_cmdic_engine *engine, uint32_t segments)
{
    std::string text;
    for (int i = 0; i < repeats; i++)
        text += piece;
    const std::vector<uint16_t> units = cjk(text);
    tables t;
    EXPECT_EQ(segment_mixed_path_c_mdic(t.boundaries, t.values, units.data(), dic, engine), segments);
    FailNthAllocation counting(0);
    EXPECT_EQ(segment_mixed_path_c_mdic(t.boundaries, t.values, units.data(), dic, engine), segments);
    return alloc_calls();
}

TEST_F(CLattice, AGrownEngineAllocatesNothingWhereNoSpanNeedsALattice)
{
    dic_holder d(make_dic({"A", "AB", "ABC"}));
    engine_holder e;
    EXPECT_EQ(allocations_once_grown("ABC, ", 200, d.dic, e.engine, 400), 0u);
}

TEST_F(CLattice, AGrownEngineSearchesSpansWithoutGrowing)
{
    dic_holder d(abcd_dic());
    engine_holder e;
    // Every call after the first makes only the cheapest-path searches' own scratch.
    const uint64_t calls = allocations_once_grown("ABCD,", 100, d.dic, e.engine, 300);
    EXPECT_EQ(allocations_once_grown("ABCD,", 100, d.dic, e.engine, 300), calls);

    // Frequencies read the words in place, from the list with the engine's scratch or from
    // the automaton: the same lattices either way, and no allocation beyond the searches'.
    // Words cost about 9999 by frequency: the unlisted characters win.
    const word_frequencies q = {{"AB", 7}, {"BC", 8}, {"CD", 9}};
    dic_holder listed(make_dic({"AB", "BC", "CD"}, {.freq_list = true}));
    list_frequencies(listed.dic, q);
    dic_holder automaton(make_dic({"AB", "BC", "CD"}, {.freq_list = true}));
    automaton_frequencies(automaton.dic, q);
    EXPECT_EQ(allocations_once_grown("ABCD,", 100, listed.dic, e.engine, 500),
              allocations_once_grown("ABCD,", 100, automaton.dic, e.engine, 500));
}

TEST_F(CLattice, EveryFailedAllocationGivesNoSegmentsOrTheRightOnes)
{
    dic_holder d(abcd_dic());
    const std::vector<uint16_t> units = cjk("ABCD xx ABCDAB");
    const segmentation want = whole_text("ABCD xx ABCDAB", d.dic);
    ASSERT_FALSE(want.boundaries.empty());
    bool completed = false;
    for (uint64_t nth = 1; nth < 400 && !completed; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        segmentation got[2];
        {
            FailNthAllocation failing(nth);
            loc_seg_cmdic_engine *engine = init_loc_seg_cmdic_engine();
            if (engine != nullptr) {
                tables t;
                if (t.boundaries != nullptr && t.values != nullptr) {
                    uint32_t n = segment_mixed_path_c_mdic(t.boundaries, t.values, units.data(), d.dic, engine);
                    got[0] = {first(t.boundaries, n), first(t.values, n)};
                    n = segment_buff_c_mdic(t.boundaries, t.values, units.data(), d.dic, nullptr);
                    got[1] = {first(t.boundaries, n), first(t.values, n)};
                }
            }
            rm_loc_seg_cmdic_engine(engine, 0);
            failed = failing.failed();
        }
        for (const segmentation &g : got) {
            if (!g.boundaries.empty() || !failed) {
                EXPECT_EQ(g, want);
            }
        }
        completed = !failed;
    }
    EXPECT_TRUE(completed);
}

TEST_F(CLattice, NullArgumentsGiveNothing)
{
    dic_holder d(abcd_dic());
    engine_holder e;
    tables t;
    const std::vector<uint16_t> text = cjk("AB");
    ErrorRecorder errors;
    EXPECT_EQ(matches_in_buff_c_mdic_fso(nullptr, text.data(), d.dic, nullptr), 0u);
    EXPECT_EQ(matches_in_buff_c_mdic_fso(t.edges, nullptr, d.dic, nullptr), 0u);
    EXPECT_EQ(segment_buff_c_mdic(t.boundaries, t.values, text.data(), nullptr, nullptr), 0u);
    EXPECT_EQ(segment_mixed_path_c_mdic(t.boundaries, t.values, text.data(), d.dic, nullptr), 0u);
    EXPECT_EQ(edges_to_graph_c_mdic(0, nullptr, 2, nullptr, nullptr, text.data(), d.dic), nullptr);
    rm_loc_seg_cmdic_engine(nullptr, 0);
}

}  // namespace
