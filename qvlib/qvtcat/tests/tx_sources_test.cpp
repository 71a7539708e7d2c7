// Match sources: classifier entries and their category markers, phrase and regular-expression
// matchers (trimming, alignment, set tables), the level automata over the text automaton,
// the grammar reduction, corrupt indexes in stored data, and warm calls that allocate nothing.
#include "qvtcat/tx/tx_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_context.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/tests/alph_test_support.h"

namespace {

using tx_test::data_def;
using tx_test::level_chain;
using tx_test::Match;
using tx_test::Table;
using tx_test::Text;
using tx_test::Words;
using tx_test::category_set;
using tx_test::numbered;

// ---------------------------------------------------------------- classifier entries

TEST(TxClassifierSource, EntriesAndCategoryMarkers)
{
    struct Case {
        const char *entries;
        int categories;   // 0: no set, 1: {SPORTS}, 2: {NEWS}
        std::vector<std::pair<uint32_t, std::string>> kept;
        int conditional;
    };
    const Case cases[] = {
        {"3,7", 0, {{3, ""}, {7, ""}}, 0},
        {"3:__QVOP1:SPORTS:x", 1, {{3, "x"}}, 0},
        {"3:__QVOP1:SPORTS:x", 2, {}, 0},
        {"3:__QVOP1:SPORTS:x", 0, {}, 0},   // no set: nothing is in it
        {"3:__QVOP2:SPORTS:x", 1, {}, 0},
        {"3:__QVOP2:SPORTS:x", 2, {{3, "x"}}, 0},
        {"3:__QVOP2:SPORTS:x", 0, {{3, "x"}}, 0},
        {"3:__QVOP1:SPORTS:x,7:y", 2, {{7, "y"}}, 0},   // a dropped entry ends at its comma
        {"3:__COND:abc", 0, {{3, "__COND:abc"}}, 1},
        {"3:a\\cb,7", 0, {{3, "a\\cb"}, {7, ""}}, 0},   // an escaped comma stays in the information
        {"99,x3,,3:ok", 0, {{3, "ok"}}, 0},               // ids past the patterns, non-numbers, empty keys
        {"4294967299,3", 0, {{3, ""}}, 0},                // a key that would wrap
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.entries) + " / " + std::to_string(c.categories));
        data_def def;
        def.patterns = numbered(8, TX_PATTERN_CLASSIFIER);
        def.classifier_lines = {std::string("new/york,") + c.entries};
        tx_test::fixture fx(def);
        Table table;
        hash_string *set = c.categories == 0 ? nullptr : category_set({c.categories == 1 ? "SPORTS" : "NEWS"});
        const uint32_t n = match_w_classifier_and_add_to_fso(nullptr, &table.t, "i/love/new/york", '/',
                                                             fx.data->matching_classifier, TX_KEY_IDS, set, nullptr,
                                                             fx.data, fx.engine);
        std::vector<Match> expected;
        for (const auto &[p, info] : c.kept)
            expected.emplace_back(2, 3, p, info);
        EXPECT_EQ(n, c.kept.size());
        EXPECT_EQ(table.matches(), expected);
        EXPECT_EQ(fx.engine->has_conditional, c.conditional);
        rm_hash_string(set, 0);
    }
}

TEST(TxClassifierSource, LettersGoIntoTheTextAutomatonAndNamesResolve)
{
    data_def def;
    def.patterns = {{"geo/CITY", TX_PATTERN_CLASSIFIER}, {"geo/STATE", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"new/york,CITY:c,STATE,NOWHERE"};
    def.levels = {{{{"!CITY"}, {0}}}};   // a level, so that the letters are read
    tx_test::fixture fx(def);
    Text text(fx, {"i", "love", "new", "york"});
    Table table;
    // Keys are names here, as in the precompiled classifier; unknown names are skipped.
    EXPECT_EQ(match_w_classifier_and_add_to_fso(text.f, &table.t, "i/love/new/york", '/', fx.data->matching_classifier,
                                                TX_KEY_NAMES, nullptr, text.state_of_word, fx.data, fx.engine),
              2u);
    EXPECT_EQ(table.matches(), (std::vector<Match>{{2, 3, 0, "c"}, {2, 3, 1, ""}}));
    const std::set<std::tuple<uint32_t, std::string, uint32_t>> marks{{4, "!CITY", 8}, {4, "!STATE", 8}};
    EXPECT_EQ(text.markers(), marks);
    // Information offsets: an empty information takes no byte, a non-empty one ends with NUL.
    EXPECT_EQ(get_at_dl_tab(table.t.info_offsets, 0), 0);
    EXPECT_EQ(get_at_dl_tab(table.t.info_offsets, 1), 2);
    EXPECT_EQ(get_at_dl_tab(table.t.info_offsets, 2), 2);
}

TEST(TxClassifierSource, LowerCasedEntriesMatchTheLowerCasedFlatString)
{
    data_def def;
    def.patterns = numbered(4, TX_PATTERN_ICLASSIFIER);
    def.iclassifier_lines = {"new/york,2"};
    tx_test::fixture fx(def);
    Table table;
    EXPECT_EQ(match_w_classifier_and_add_to_fso(nullptr, &table.t, "new/york/city", '/',
                                                fx.data->matching_iclassifier, TX_KEY_IDS, nullptr, nullptr, fx.data,
                                                fx.engine),
              1u);
    EXPECT_EQ(table.matches(), (std::vector<Match>{{0, 1, 2, ""}}));
}

// ---------------------------------------------------------------- phrase and expression matchers

TEST(TxFpatSource, ExpressionsAreTrimmedAlignedAndPlaced)
{
    data_def def;
    def.patterns = {{"r/SPACED", TX_PATTERN_REGEX}, {"r/INSIDE", TX_PATTERN_REGEX}, {"r/BLANK", TX_PATTERN_REGEX},
                    {"r/TWO", TX_PATTERN_REGEX}, {"r/GATE", TX_PATTERN_REGEX}};
    def.regexes = {{" big  cat ", "0:s"}, {"yz", "1"}, {"   ", "2"}, {"dog", "3,4:__QVOP1:PETS:p"}};
    def.levels = {{{{"!SPACED"}, {0}}}};
    const std::string text = "a big  cat xyz   dog";
    tx_test::fixture fx(def);
    Text automaton(fx, {"a", "big", "cat", "xyz", "dog"});
    Words words(text);
    Table table;
    hash_string *pets = category_set({"PETS"});
    const uint32_t n = match_w_fpat_and_add_to_fso(automaton.f, &table.t, text.c_str(), words.of_byte,
                                                   words.offsets, fx.data->regex_fpat, TX_FPAT_TEXT, pets,
                                                   automaton.state_of_word, fx.data, fx.engine);
    rm_hash_string(pets, 0);
    // The blanks around "big  cat" are dropped; "yz" starts inside "xyz"; three blanks trim
    // to nothing and are discarded; "dog" carries two entries.
    const std::vector<Match> expected{{1, 2, 0, "s"}, {3, 3, 1, ""}, {4, 4, 3, ""}, {4, 4, 4, "p"}};
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(table.matches(), expected);
    ASSERT_EQ(table.t.regex_count, 4u);
    const std::vector<std::pair<int32_t, int32_t>> bytes{{2, 9}, {12, 13}, {17, 19}, {17, 19}};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(get_at_dl_tab(table.t.regex_positions, 2 * i), bytes[i].first) << i;
        EXPECT_EQ(get_at_dl_tab(table.t.regex_positions, 2 * i + 1), bytes[i].second) << i;
    }
    // Only aligned matches reach the levels: no "!INSIDE".
    const std::set<std::tuple<uint32_t, std::string, uint32_t>> marks{
        {2, "!SPACED", 6}, {8, "!TWO", 10}, {8, "!GATE", 10}};
    EXPECT_EQ(automaton.markers(), marks);
    // Phrase-matcher information always ends with a NUL, also when empty.
    EXPECT_EQ(get_at_dl_tab(table.t.info_offsets, 2) - get_at_dl_tab(table.t.info_offsets, 1), 1);
}

// IREGEX expressions are folded when built and run over the lower-cased copy of the text.
TEST(TxFpatSource, LowerCasedExpressionsMatchTheLowerCasedText)
{
    data_def def;
    def.patterns = numbered(2, TX_PATTERN_IREGEX);
    def.iregexes = {{"Big Cat", "1:bc"}};
    tx_test::fixture fx(def);
    const std::string lowered = "a big cat";
    Words words(lowered);
    Table table;
    EXPECT_EQ(match_w_fpat_and_add_to_fso(nullptr, &table.t, lowered.c_str(), words.of_byte, words.offsets,
                                          fx.data->iregex_fpat, TX_FPAT_TEXT, nullptr, nullptr, fx.data, fx.engine),
              1u);
    EXPECT_EQ(table.matches(), (std::vector<Match>{{1, 2, 1, "bc"}}));
    EXPECT_EQ(get_at_dl_tab(table.t.regex_positions, 0), 2);
    EXPECT_EQ(get_at_dl_tab(table.t.regex_positions, 1), 8);
}

TEST(TxFpatSource, FlatStringMatchesLoseTheirSlashes)
{
    data_def def;
    def.patterns = numbered(3, TX_PATTERN_CLASSIFIER);
    def.regexes = {{"/new/york/", "2:ny"}, {"/ork/", "1"}};
    tx_test::fixture fx(def);
    const std::string flat = "i/love/new/york";
    dl_tab *of_flat = init_dl_tab(8);
    int32_t word = 0;
    for (uint32_t i = 0; i < flat.size(); i++) {
        set_at_dl_tab(of_flat, i, word);
        if (flat[i] == '/')
            word++;
    }
    Table table;
    EXPECT_EQ(match_w_fpat_and_add_to_fso(nullptr, &table.t, flat.c_str(), of_flat, nullptr, fx.data->regex_fpat,
                                          TX_FPAT_FLAT, nullptr, nullptr, fx.data, fx.engine),
              1u);
    EXPECT_EQ(table.matches(), (std::vector<Match>{{2, 3, 2, "ny"}}));
    EXPECT_EQ(table.t.regex_count, 0u);

    // A phrase matcher of entries (the failure-table kind) names its entry text by number.
    fpat *phrases = build_from_str_fpat("/love/new/");
    ASSERT_NE(phrases, nullptr);
    phrases->info = tx_test::entry_texts({{FPAT_ENTRY_TYPE, "1:lv"}});
    Table plain;
    EXPECT_EQ(match_w_fpat_and_add_to_fso(nullptr, &plain.t, flat.c_str(), of_flat, nullptr, phrases, TX_FPAT_FLAT,
                                          nullptr, nullptr, fx.data, fx.engine),
              1u);
    EXPECT_EQ(plain.matches(), (std::vector<Match>{{1, 2, 1, "lv"}}));
    rm_fpat(phrases, 0);
    free_dl_tab(of_flat);
}

TEST(TxFpatSource, SetTablesExpandAndBadRowsAreSkipped)
{
    data_def def;
    def.patterns = numbered(2, TX_PATTERN_REGEX);
    def.regexes = {{"ab", "0"}, {"cd", "1"}};
    tx_test::fixture fx(def);
    dl_tab *pairs = init_dl_tab(8), *infos = init_dl_tab(8), *out_pairs = init_dl_tab(2), *out_infos = init_dl_tab(2);
    // Numbers 1 and 2 name rows 0 and 1; 0 and 3 name none.
    const int32_t numbers[] = {2, 0, 3, 1};
    for (uint32_t i = 0; i < 4; i++) {
        set_at_dl_tab(pairs, 2 * i, static_cast<int32_t>(10 * i));
        set_at_dl_tab(pairs, 2 * i + 1, static_cast<int32_t>(10 * i + 1));
        set_at_dl_tab(infos, i, numbers[i]);
    }
    ASSERT_EQ(update_matches_with_fso_sets(out_pairs, out_infos, pairs, infos, 4, fx.data->regex_fpat), 2u);
    EXPECT_EQ(get_at_dl_tab(out_pairs, 0), 0);
    EXPECT_EQ(get_at_dl_tab(out_infos, 0), 2);
    EXPECT_EQ(get_at_dl_tab(out_pairs, 2), 30);
    EXPECT_EQ(get_at_dl_tab(out_pairs, 3), 31);
    EXPECT_EQ(get_at_dl_tab(out_infos, 1), 1);
    for (dl_tab *d : {pairs, infos, out_pairs, out_infos})
        free_dl_tab(d);
}

// ---------------------------------------------------------------- levels

data_def city_levels()
{
    data_def def;
    def.patterns = {{"l/CITY", TX_PATTERN_MATCHER},   {"l/LOVE", TX_PATTERN_MATCHER},
                    {"l/FAN", TX_PATTERN_MATCHER},    {"l/CROSS", TX_PATTERN_MATCHER},
                    {"l/BOTH", TX_PATTERN_MATCHER}};
    def.levels = {
        {{{"##", "new", "##", "york"}, {0}}, {{"##", "love"}, {1}}, {{"!LOVE", "!CITY"}, {3}}},
        {{{"!LOVE", "!CITY"}, {2, 4}}},
    };
    return def;
}

TEST(TxLevelSource, HigherLevelsSeeLowerLevelLettersOnly)
{
    tx_test::fixture fx(city_levels());
    tx_context *context = init_tx_context();
    Text text(fx, {"i", "love", "new", "york"});
    Table table;
    const uint32_t n = match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state,
                                      fx.data, context, fx.engine);
    table.info_count = 0;
    // Level 0: CITY and LOVE; CROSS, a level-0 pattern over level-0 letters, never matches.
    // Level 1: FAN and BOTH over the two letters, same span, in run order.
    std::vector<Match> found = table.matches();
    ASSERT_EQ(n, 4u);
    std::sort(found.begin(), found.begin() + 2);
    EXPECT_EQ(found, (std::vector<Match>{{1, 1, 1, ""}, {2, 3, 0, ""}, {1, 3, 2, ""}, {1, 3, 4, ""}}));
    // The last level's matches are not written back.
    const std::set<std::tuple<uint32_t, std::string, uint32_t>> marks{{2, "!LOVE", 4}, {4, "!CITY", 8}};
    EXPECT_EQ(text.markers(), marks);
    for (uint32_t j = 0; j < n; j++)
        EXPECT_EQ(table.analysis(j), "");
    rm_tx_context(context, 0);
}

TEST(TxLevelSource, NormalizerPatternsAnalyseTheirWords)
{
    normalizer_test::register_kinds();
    data_def def;
    def.patterns = {{"n/DATE", TX_PATTERN_NORMALIZER}, {"n/WORD", TX_PATTERN_MATCHER}};
    def.levels = {{{{"##", "the", "##", "dec"}, {0, 1}}}};
    tx_test::fixture fx(def);
    fx.data->normalizers = tx_test::copy_array(std::vector<normalizer *>{normalizer_test::make(true, 0), nullptr});
    fx.data->normalizers[0]->ref_count++;
    tx_context *context = init_tx_context();
    set_showanalysis_tx_context(context, 1);
    Text text(fx, {"on", "the", "dec"});
    Table table;
    table.info_count = 0;
    ASSERT_EQ(match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                             context, fx.engine),
              2u);
    EXPECT_EQ(table.matches(), (std::vector<Match>{{1, 2, 0, ""}, {1, 2, 1, ""}}));
    EXPECT_EQ(table.analysis(0), "12");   // "the" normalises to nothing
    EXPECT_EQ(table.analysis(1), "");     // not a normaliser
    // Without showanalysis there is no analysis.
    Table quiet;
    ASSERT_EQ(match_w_tx_fso(&quiet.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                             nullptr, fx.engine),
              2u);
    EXPECT_EQ(quiet.analysis(0), "");
    rm_tx_context(context, 0);
}

TEST(TxLevelSource, LevelOneNeedsTheLevelZeroMatch)
{
    tx_test::fixture fx(city_levels());
    Text text(fx, {"i", "love", "old", "york"});
    Table table;
    EXPECT_EQ(match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                             nullptr, fx.engine),
              1u);   // LOVE alone
    EXPECT_EQ(table.field(0, TX_MATCH_PATTERN), 1u);
}

TEST(TxLevelSource, CorruptIndexesSkipMatches)
{
    struct Case {
        const char *what;
        void (*spoil)(tx_data *);
        uint32_t expected;
    };
    const Case cases[] = {
        // The list is cut after CITY's id: the list's end closes CITY's run, LOVE's is gone.
        {"run without end",
         [](tx_data *d) {
             d->level_list_sizes[0] = 1;
         },
         1},
        // Each of these loses CITY, and with it the level-1 matches over its letter.
        {"index past the list", [](tx_data *d) { d->level_final_index[0][1] = 1000; }, 1},
        {"information past the index", [](tx_data *d) { d->level_final_counts[0] = 1; }, 0},
        {"pattern past the patterns", [](tx_data *d) { d->level_pattern_lists[0][0] = 77; }, 1},
        {"letter unknown", [](tx_data *d) { d->pattern_letters[0] = QV_NONE; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tx_test::fixture fx(city_levels());
        c.spoil(fx.data);
        Text text(fx, {"i", "love", "new", "york"});
        Table table;
        EXPECT_EQ(match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                                 nullptr, fx.engine),
                  c.expected);
    }
    // Markers refuse bad patterns and states.
    tx_test::fixture fx(city_levels());
    Text text(fx, {"x"});
    EXPECT_EQ(insert_level_marker(text.f, 5, 0, 1, fx.data), 0);
    EXPECT_EQ(insert_level_marker(text.f, 0, 0, 99, fx.data), 0);
    EXPECT_EQ(insert_level_marker(text.f, 0, 0, 2, fx.data), 1);
}

TEST(TxSources, CorruptWordMapsSkipMatches)
{
    data_def def;
    def.patterns = numbered(2, TX_PATTERN_CLASSIFIER);
    def.regexes = {{"cd", "1"}};
    def.classifier_lines = {"b/cd,1"};
    tx_test::fixture fx(def);
    Table table;
    // A word map shorter than the text: the match's bytes have no word.
    dl_tab *short_map = init_dl_tab(1);
    set_at_dl_tab(short_map, 0, 0);
    EXPECT_EQ(match_w_fpat_and_add_to_fso(nullptr, &table.t, "ab cd", short_map, nullptr, fx.data->regex_fpat,
                                          TX_FPAT_TEXT, nullptr, nullptr, fx.data, fx.engine),
              0u);
    free_dl_tab(short_map);
    // A state-of-word map that ends early: the match is kept, no letter is written.
    data_def leveled = def;
    leveled.levels = {{{{"!P1"}, {0}}}};
    tx_test::fixture fl(leveled);
    Text text(fl, {"a", "b", "cd"});
    dl_tab *states = init_dl_tab(1);
    set_at_dl_tab(states, 0, 0);
    EXPECT_EQ(match_w_classifier_and_add_to_fso(text.f, &table.t, "a/b/cd", '/', fl.data->matching_classifier,
                                                TX_KEY_IDS, nullptr, states, fl.data, fl.engine),
              1u);
    EXPECT_TRUE(text.markers().empty());
    free_dl_tab(states);
}

// ---------------------------------------------------------------- grammar reduction

// A hand-made chart over the text alphabet: states map one to one onto text states.
struct Chart {
    at_l44 *a = init_at_l44(16);
    dl_tab *map = init_dl_tab(8);
    alph_o *alph;
    explicit Chart(alph_o *alphabet, uint32_t states) : alph(alphabet)
    {
        set_alph_o_at_l44(a, alph);
        for (uint32_t s = 0; s < states; s++)
            add_state_at_l44(a);
    }
    ~Chart()
    {
        free_at_l44(a);
        free_dl_tab(map);
    }
    Chart(const Chart &) = delete;
    Chart &operator=(const Chart &) = delete;
    void arc(uint32_t from, const char *label, uint32_t to)
    {
        add_tr_at_l44_ordered(a, from, inAddString_alph_o(alph, label), to);
    }
    void at(uint32_t chart, uint32_t text_state) { set_at_dl_tab(map, chart, static_cast<int32_t>(text_state)); }
};

data_def grammar_def()
{
    data_def def;
    def.patterns = {{"g/NP", TX_PATTERN_GRAMMAR}, {"g/CITY", TX_PATTERN_MATCHER}};
    def.levels = {{{{"!CITY"}, {1}}}};
    return def;
}

// Brackets of pattern 0: "(NP" and "NP)" flags, the reference pair "(*CITY" / "*CITY)";
// rm_tx_data frees them with the record.
void add_brackets(tx_data *d, alph_o *alph)
{
    const uint32_t open = inAddString_alph_o(alph, "(NP"), close = inAddString_alph_o(alph, "NP)");
    const uint32_t ref_open = inAddString_alph_o(alph, "(*CITY"), ref_close = inAddString_alph_o(alph, "*CITY)");
    const uint32_t size = std::max(open, close) + 1;
    std::vector<uint8_t> flags(size, 0);
    flags[open] = flags[close] = 1;
    d->bracket_flag_sizes = tx_test::copy_array(std::vector<uint32_t>{size, 0});
    d->bracket_flags = tx_test::copy_array(std::vector<uint8_t *>{tx_test::copy_array(flags), nullptr});
    d->bracket_pair_sizes = tx_test::copy_array(std::vector<uint32_t>{2, 0});
    d->bracket_pairs = tx_test::copy_array(std::vector<int32_t *>{
        tx_test::copy_array(std::vector<int32_t>{static_cast<int32_t>(ref_open), static_cast<int32_t>(ref_close)}),
        nullptr});
}

std::string first_path(at_l44 *a)
{
    d_string *out = init_d_string(16);
    a->count++;
    fso *view = at_l44_to_fsobject(a);
    EXPECT_EQ(write_cleaned_first_path_tx(out, view, nullptr), 1);
    rm_fsobject(view);
    std::string s = get_buff_d_string(out);
    free_d_string(out);
    return s;
}

TEST(TxGrammarReduction, WordsAndBracketsOfTheParse)
{
    tx_test::fixture fx(grammar_def());
    Text text(fx, {"in", "new", "york", "now"});   // text states 0..8
    add_brackets(fx.data, text.alph);
    // (NP ## in (*CITY ## new ## york *CITY) NP), the chart's states at text states
    // 0, 0, 1, 2, 2, 3, 4, 5, 6, 6, 6.
    Chart chart(text.alph, 11);
    const char *labels[] = {"(NP", "##", "in", "(*CITY", "##", "new", "##", "york", "*CITY)", "NP)"};
    for (uint32_t c = 0; c < 10; c++)
        chart.arc(c, labels[c], c + 1);
    chart.a->states[10]->type = 5;
    const uint32_t places[] = {0, 0, 1, 2, 2, 3, 4, 5, 6, 6, 6};
    for (uint32_t c = 0; c < 11; c++)
        chart.at(c, places[c]);
    at_l44 *out = init_at_l44(8);
    set_alph_o_at_l44(out, text.alph);
    ASSERT_EQ(parse_aut_cleaning_tx(out, chart.a, 0, chart.map, nullptr, text.word_of_state, text.sentence, fx.data,
                                    fx.engine),
              1);
    EXPECT_EQ(first_path(out), "(NP in (*CITY new york *CITY) NP)");

    // Two chart states of one closure (one word position, a plain letter between them)
    // with different final types are inconsistent.
    chart.a->states[2]->type = 7;
    chart.a->states[3]->type = 5;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(parse_aut_cleaning_tx(out, chart.a, 0, chart.map, nullptr, text.word_of_state, text.sentence, fx.data,
                                    fx.engine),
              0);
    EXPECT_TRUE(errors.any_contains("Inconsisten state type\n"));
    free_at_l44(out);
}

// "the new york" as one grammar pattern with a reference to its city, both bracketed.
data_def the_new_york_grammar()
{
    data_def def;
    def.patterns = {{"g/NP", TX_PATTERN_GRAMMAR}, {"g/CITY", TX_PATTERN_MATCHER}};
    def.levels = {{{{"##", "the", "##", "new", "##", "york"}, {0}}}};
    def.grammars = {{0, "*NP = ## the *CITY\n*CITY = ## new ## york\n", "*NP", {"(*NP", "*NP)"}, {"(*CITY", "*CITY)"}}};
    return def;
}

// The whole analysis: the match's part of the text automaton parsed with the pattern's
// network, reduced and written.
TEST(TxGrammarReduction, GrammarMatchesAreAnalysedFromTheirParse)
{
    tx_test::fixture fx(the_new_york_grammar());
    Text text(fx, {"see", "the", "new", "york"});
    tx_context *context = init_tx_context();
    set_showanalysis_tx_context(context, 1);
    Table table;
    table.info_count = 0;
    ASSERT_EQ(match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                             context, fx.engine),
              1u);
    EXPECT_EQ(table.matches(), (std::vector<Match>{{1, 3, 0, ""}}));
    EXPECT_EQ(table.analysis(0), "(*NP the (*CITY new york *CITY) *NP)");
    rm_tx_context(context, 0);
}

TEST(TxGrammarReduction, FirstPathOfAnEmptyAutomatonIsEmpty)
{
    at_l44 *a = init_at_l44(2);
    EXPECT_EQ(first_path(a), "");
    free_at_l44(a);
}

// ---------------------------------------------------------------- warm calls

// One level only, and no text automaton for the entries: a warm call then leaves the text
// automaton as it was, so that every call does the same work. Pooled objects are reused, and
// the iterators over the caller's automata (the expression matcher, the level automaton, the
// text automaton) are zeroed records that refer to no automaton once given back, so the
// caller may free those automata while the engine lives on and nothing is made per call.
TEST(TxSources, WarmCallsAllocateNothing)
{
    data_def def = city_levels();
    def.levels.pop_back();
    def.patterns.push_back({"c/NY", TX_PATTERN_CLASSIFIER});
    def.patterns.push_back({"r/YORK", TX_PATTERN_REGEX});
    def.classifier_lines = {"new/york,5:ny"};
    def.regexes = {{"york", "6"}};
    tx_test::fixture fx(def);
    Text text(fx, {"i", "love", "new", "york"});
    const std::string raw = "i love new york";
    Words words(raw);
    Table table;
    auto run = [&] {
        table.t.count = 0;
        table.t.regex_count = 0;
        clear_d_string(table.t.infos);
        clear_d_string(table.t.analyses);
        uint32_t n = match_w_classifier_and_add_to_fso(nullptr, &table.t, "i/love/new/york", '/',
                                                       fx.data->matching_classifier, TX_KEY_IDS, nullptr,
                                                       text.state_of_word, fx.data, fx.engine);
        n += match_w_fpat_and_add_to_fso(nullptr, &table.t, raw.c_str(), words.of_byte, words.offsets,
                                         fx.data->regex_fpat, TX_FPAT_TEXT, nullptr, text.state_of_word, fx.data,
                                         fx.engine);
        n += match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, fx.data,
                            nullptr, fx.engine);
        return n;
    };
    const uint32_t cold = run();
    ASSERT_EQ(cold, 4u);   // NY, YORK, CITY, LOVE
    {
        qv_test::FailNthAllocation counting(0);
        for (int call = 0; call < 3; call++)
            EXPECT_EQ(run(), cold);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
}

// The table emptied, then text's level matches with their analyses.
uint32_t analyse_levels(Table &table, Text &text, const tx_data *data, const tx_context *context, tx_engine *engine)
{
    table.t.count = 0;
    table.t.regex_count = 0;
    clear_d_string(table.t.infos);
    clear_d_string(table.t.analyses);
    return match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, data, context,
                          engine);
}

// Warm grammar analyses take every automaton, table and path from the engine's scratch, so
// a warm call allocates nothing and still gives the cold call's analyses.
void expect_warm_analyses_allocate_nothing(const data_def &def, const std::vector<std::string> &words,
                                           const std::vector<std::string> &expected)
{
    tx_test::fixture fx(def);
    Text text(fx, words);
    tx_context *context = init_tx_context();
    set_showanalysis_tx_context(context, 1);
    Table table;
    table.info_count = 0;
    auto run = [&] { return analyse_levels(table, text, fx.data, context, fx.engine); };
    auto analyses = [&] {
        std::vector<std::string> all;
        for (uint32_t k = 0; k < table.t.count; k++)
            all.push_back(table.analysis(k));
        return all;
    };
    const auto n = static_cast<uint32_t>(expected.size());
    ASSERT_EQ(run(), n);
    const std::vector<std::string> cold = analyses();
    EXPECT_EQ(cold, expected);
    ASSERT_EQ(run(), n);   // warms the pools the first analyses grew
    {
        qv_test::FailNthAllocation counting(0);
        for (int call = 0; call < 3; call++) {
            ASSERT_EQ(run(), n);
            EXPECT_EQ(analyses(), cold);
        }
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    rm_tx_context(context, 0);
}

TEST(TxSources, WarmGrammarAnalysesAllocateNothing)
{
    expect_warm_analyses_allocate_nothing(the_new_york_grammar(), {"see", "the", "new", "york"},
                                          {"(*NP the (*CITY new york *CITY) *NP)"});
}

// Brackets nested in brackets with a reference inside them.
data_def nested_grammar()
{
    data_def def;
    def.patterns = {{"g/NP", TX_PATTERN_GRAMMAR}, {"g/CITY", TX_PATTERN_MATCHER}};
    def.levels = {{{{"##", "the", "##", "new", "##", "york"}, {0}}}};
    def.grammars = {{0, "*NP = ## the *CITY\n*CITY = ## new *TOWN\n*TOWN = ## york\n", "*NP",
                     {"(*NP", "*NP)", "(*CITY", "*CITY)"}, {"(*TOWN", "*TOWN)"}}};
    return def;
}
const std::vector<std::string> twice_the_new_york = {"the", "new", "york", "and", "the", "new", "york", "again"};
const char *const nested_analysis = "(*NP the (*CITY new (*TOWN york *TOWN) *CITY) *NP)";

TEST(TxSources, WarmAnalysesOfSeveralNestedMatchesAllocateNothing)
{
    expect_warm_analyses_allocate_nothing(nested_grammar(), twice_the_new_york, {nested_analysis, nested_analysis});
}

// Memory refused anywhere in a first analysis (the engine's scratch, its tables, the parse)
// crashes nothing and leaves nothing behind: the next call gives the whole analysis.
TEST(TxSources, RefusedMemoryInAGrammarAnalysisLeavesTheScratchUsable)
{
    tx_test::fixture fx(nested_grammar());
    Text text(fx, twice_the_new_york);
    tx_context *context = init_tx_context();
    set_showanalysis_tx_context(context, 1);
    uint64_t refusals = 0;
    for (uint64_t nth = 1; nth < 2000; nth++) {
        SCOPED_TRACE(nth);
        tx_engine *engine = init_tx_engine();
        ASSERT_NE(engine, nullptr);
        Table table;
        table.info_count = 0;
        auto run = [&] { return analyse_levels(table, text, fx.data, context, engine); };
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            run();
            refused = failing.failed();
        }
        ASSERT_EQ(run(), 2u);
        EXPECT_EQ(table.analysis(0), nested_analysis);
        EXPECT_EQ(table.analysis(1), nested_analysis);
        rm_tx_engine(engine, 0);
        if (!refused)
            break;
        refusals++;
    }
    EXPECT_GE(refusals, 10u);
    rm_tx_context(context, 0);
}

// A caller may free its pattern data, text automata included, while its engine lives on,
// and match other data with it: nothing the engine kept may refer to the freed automata.
TEST(TxSources, DataFreedBeforeTheEngineThenNewDataMatches)
{
    data_def def = city_levels();
    def.patterns.push_back({"r/YORK", TX_PATTERN_REGEX});
    def.regexes = {{"york", "5"}};
    const std::string raw = "i love new york";
    Words words(raw);
    tx_engine *engine = init_tx_engine();
    ASSERT_NE(engine, nullptr);
    for (int round = 0; round < 3; round++) {
        qv_test::ScratchDir dir;
        tx_data *data = tx_test::build_data(def, dir);
        std::vector<fso *> texts;
        Table table;
        {
            Text text(engine, get_pattern_alphabet_tx_data(data), texts, {"i", "love", "new", "york"});
            uint32_t n = match_w_fpat_and_add_to_fso(nullptr, &table.t, raw.c_str(), words.of_byte, words.offsets,
                                                     data->regex_fpat, TX_FPAT_TEXT, nullptr, text.state_of_word,
                                                     data, engine);
            n += match_w_tx_fso(&table.t, text.f, text.state_of_word, text.sentence, text.word_of_state, data,
                                nullptr, engine);
            EXPECT_EQ(n, 5u) << "round " << round;
        }
        for (fso *f : texts)
            rm_fsobject(f);
        rm_tx_data(data, 0);
    }
    rm_tx_engine(engine, 0);
}

}  // namespace
