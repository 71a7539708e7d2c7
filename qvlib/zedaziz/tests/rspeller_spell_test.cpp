// Tests of the dictionary speller's spelling run over the English speller with small lists:
// weights and frequencies, predefined corrections and variations, merges, compounds, the
// blacklist and restricted white space, both modes' segments, the edit distance.
#include <cmath>
#include <cstdio>
#include <sys/stat.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/rspeller_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

TEST(RspellerSpellValues, WeightsCombinedFrequenciesAndFrequentSuggestionsMovingAhead)
{
    struct weight_case {
        float cost;
        int32_t weight;
    };
    // The rows fit 100 * (1 - cost), so 0.25 gives 75 and a slightly negative cost 102. At 0.999
    // that comes to 0.1 and yet 1 is expected: a cost below 1 keeps some weight. Costs from 1
    // upwards and NaN give 0, and a huge negative cost stops at INT32_MAX.
    for (const weight_case &c : std::vector<weight_case>{{0.3f, 70}, {0.999f, 1}, {1.0f, 0}, {0.0f, 100},
                                                         {0.25f, 75}, {2.5f, 0}, {-0.02f, 102}, {NAN, 0},
                                                         {-1e30f, INT32_MAX}})
        EXPECT_EQ(weight_rspeller(c.cost), c.weight) << c.cost;

    EXPECT_EQ(combined_freq_rspeller(10, 20), 15u);   // 4.5 + 11 truncated
    // A zero on one side means that the other list is taken whole: 20 stays 20 instead of being
    // scaled down to 11.
    EXPECT_EQ(combined_freq_rspeller(0, 20), 20u);
    EXPECT_EQ(combined_freq_rspeller(10, 0), 10u);
    EXPECT_EQ(combined_freq_rspeller(0, 0), 0u);

    struct adjust_case {
        std::vector<float> costs;
        std::vector<uint32_t> freqs;
        std::vector<float> adjusted;
    };
    // A more frequent suggestion within reach moves 0.01 ahead of the one it passes. In the
    // three-item row the second first goes from 0.55 to 0.49, and the third must then beat that
    // value, not the 0.50 it started from, and lands on 0.48. A gap of 0.10 is still within reach,
    // one of 0.20 is not.
    for (const adjust_case &c : std::vector<adjust_case>{
             {{0.50f, 0.60f}, {10, 40}, {0.50f, 0.49f}},
             {{0.50f, 0.60f}, {10, 10}, {0.50f, 0.60f}},                // not more frequent
             {{0.50f, 0.70f}, {10, 40}, {0.50f, 0.70f}},                // out of reach
             {{0.50f, 0.55f, 0.60f}, {5, 10, 40}, {0.50f, 0.49f, 0.48f}},   // passes both
             {{0.20f, 0.30f}, {UINT32_MAX, UINT32_MAX}, {0.20f, 0.30f}},    // no wrap past the limit
         }) {
        // The adjustment writes into the array it is given, so it works on a copy and the row
        // stays as listed.
        std::vector<float> costs = c.costs;
        adjust_costs_rspeller(costs.data(), c.freqs.data(), static_cast<uint32_t>(costs.size()));
        for (size_t k = 0; k < costs.size(); k++)
            EXPECT_FLOAT_EQ(costs[k], c.adjusted[k]) << k;
    }
    std::vector<float> costs = {0.50f, 0.60f};
    const std::vector<uint32_t> freqs = {10, 40};
    // Carries the move on to the weights: the second suggestion, now at 0.49, weighs 51 and so
    // ranks above the first at 50.
    adjust_costs_rspeller(costs.data(), freqs.data(), 2);
    EXPECT_EQ(weight_rspeller(costs[0]), 50);
    EXPECT_EQ(weight_rspeller(costs[1]), 51);
}

// The segments of a result: "first-last: text/weight, ..." per segment, " | " between.
std::string segments_of(const rspeller_result *r)
{
    // Frequencies and costs are left out on purpose of comparison: a test that needs them asks the
    // result for them by segment and suggestion index.
    std::string out;
    for (uint32_t i = 0; i < get_nb_incorrect_rspeller_result(r); i++) {
        int32_t first = 0, last = 0;
        get_word_pos_rspeller_result(&first, &last, i, r);
        out += (i > 0 ? " | " : "") + std::to_string(first) + "-" + std::to_string(last) + ":";
        for (uint32_t k = 0; k < nb_suggestions_rspeller_result(i, r); k++)
            out += std::string(k > 0 ? ", " : " ") + nth_suggestion_rspeller_result(i, k, r) + "/" +
                std::to_string(nth_weight_rspeller_result(i, k, r));
    }
    return out;
}

// The suggestions of the segment holding word w, "text/weight" each; "" without one.
std::vector<std::string> suggestions_at(const rspeller_result *r, int32_t w)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < get_nb_incorrect_rspeller_result(r); i++) {
        int32_t first = 0, last = 0;
        get_word_pos_rspeller_result(&first, &last, i, r);
        // Both ends belong to the segment, so for a segment 0-1 the suggestions are found under
        // word 0 and under word 1 alike.
        if (w < first || w > last)
            continue;
        for (uint32_t k = 0; k < nb_suggestions_rspeller_result(i, r); k++)
            out.push_back(std::string(nth_suggestion_rspeller_result(i, k, r)) + "/" +
                          std::to_string(nth_weight_rspeller_result(i, k, r)));
    }
    return out;
}

// Compares text and weight together, so a negative check on "yorks/50" says nothing about "yorks"
// with another weight.
bool has(const std::vector<std::string> &list, const std::string &item)
{
    for (const std::string &s : list)
        if (s == item)
            return true;
    return false;
}

// The words without suggestion, blank-separated.
std::string nosugg_of(const rspeller_result *r)
{
    std::string out;
    // The positions are not wanted here, hence the four null outputs; the word itself is the
    // return value.
    for (uint32_t j = 0; j < nb_incorrect_nosugg_rspeller_result(r); j++)
        out += (j > 0 ? " " : "") + std::string(get_incorrect_nosugg_rspeller_result(nullptr, nullptr, nullptr,
                                                                                     nullptr, j, r));
    return out;
}

// The English speller in a scratch folder, the lists each test names, and one engine,
// context and result.
class RspellerSpellTest : public testing::Test {
  protected:
    // Runs once for the whole suite. The files written here stay in place for all its tests, so a
    // test that needs another list writes it under a name of its own.
    static void SetUpTestSuite()
    {
        // The kinds are registered before anything is loaded, as in the tests outside this
        // fixture.
        register_zedaziz_kinds();
        dir_ = new ScratchDir();
        {
            speller *sp = speller_thread_test::english_speller();
            ASSERT_NE(sp, nullptr);
            const int32_t stamp = speller_thread_test::MAIN_PROCESS_TIME_STAMP;
            // The stored speller follows two 32-bit values, 1 and SPELLER_TYPE. The name en.sp is
            // the one that load() puts into its configuration line.
            dir_->write("en.sp", qv_test::le32(1) + qv_test::le32(SPELLER_TYPE) +
                                     speller_thread_test::stored_speller(sp, stamp));
            rm_speller(sp, 0);
        }
        // In an entry, _x stands for the key: under "york", new/_x;40 is "new york" with priority
        // 40 and _x/city;30 is "york city" with 30. Multiplied by 100 they appear as 4000 and 3000
        // in the segments below.
        rspeller_test::write_classifier_file(*dir_, "compound", "york,new/_x;40:_x/city;30\nnote book,note/book;30\n",
                                             false);
        rspeller_test::write_classifier_file(*dir_, "simple", "the,500\n", false);
        // The variations of a word are separated by ':'. "yorks" turns up as a candidate of "yrok"
        // with priority 50, but not as a suggestion.
        rspeller_test::write_classifier_file(*dir_, "variations", "yrok,yorks\nwalk,walks:walked\n", false);
        // A predefined correction of one word ranks with 999, far above what the usual spelling
        // costs give.
        dir_->write("predefined.txt", "yrok,york\nwalk,stroll\n");
        // The key joins the words of the span with '/', while the correction is written with a
        // blank. Spell mode gives it 100000, so it outranks the compound list's own "new york" at
        // 4000.
        dir_->write("comp_predefined.txt", "new/yrok,new york\n");
        // The English speller's dictionary is a sample: "note", "book" and "notebook" are not in it.
        dir_->write("joined.txt", "notebook\n");
        // With joined.txt only the merged form is known, so "note" and "book" count as wrong; with
        // all.txt all three are correct. The merge cases rest on this difference.
        dir_->write("all.txt", "note\nbook\nnotebook\n");
        rspeller_test::write_classifier_file(*dir_, "blacklist", "bun,1\n", true);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        engine_ = init_rspeller_engine();
        context_ = init_rspeller_context();
        result_ = init_rspeller_result();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(context_, nullptr);
        ASSERT_NE(result_, nullptr);
        // A starting value; tests that depend on the limit set their own. It belongs to the
        // context, which load() does not replace.
        context_->min_word_length = 2;
    }
    void TearDown() override
    {
        // The engine's sentence records were made by the speller's tokenizer: they go first.
        rm_rspeller_engine(engine_, 0);
        // The speller goes last of all, after the engine whose records depend on it.
        rm_rspeller_result(result_, 0);
        rm_rspeller_context(context_, 0);
        rm_rspeller(rs_, 0);
    }

    // A dictionary speller over en.sp with the items given.
    void load(const std::string &items)
    {
        // The engine's sentence records belong to the old speller's tokenizer.
        rm_rspeller_engine(engine_, 0);
        // A fresh engine for the new speller. The context and the result are kept, so settings
        // made before load() still hold after it.
        engine_ = init_rspeller_engine();
        ASSERT_NE(engine_, nullptr);
        // On the first load of a test rs_ is still null; later loads give back the previous
        // speller here, after the engine that used it has gone.
        rm_rspeller(rs_, 0);
        // With "PREDEFINED=predefined.txt" the line reads "en : en.sp, PREDEFINED=predefined.txt";
        // with no items the speller stands alone, without any list.
        const std::string line = "en : en.sp" + (items.empty() ? "" : ", " + items);
        // The folder is passed with its closing slash, and the names in the line are relative to
        // it.
        rs_ = load_from_line_rspeller(line.c_str(), (dir_->path() + "/").c_str());
        ASSERT_NE(rs_, nullptr) << line;
    }
    std::string spell(const char *text)
    {
        // EXPECT rather than ASSERT, because a googletest ASSERT returns without a value and
        // cannot be used in a function that returns a string. The segments are read even after a
        // failure.
        EXPECT_EQ(spell_string_rspeller(result_, text, rs_, context_, engine_), 1) << text;
        return segments_of(result_);
    }
    std::string suggest(const char *text)
    {
        EXPECT_EQ(suggest_correct_string_rspeller(result_, text, rs_, context_, engine_), 1) << text;
        return segments_of(result_);
    }
    // The priorities of the candidates the last run gathered on word i alone, as "text/priority".
    std::vector<std::string> candidates_on(uint32_t i) const
    {
        std::vector<std::string> out;
        // cand_span holds two numbers per candidate, first word at 2c and last word at 2c + 1.
        // Both must equal i, which leaves out the compounds that merely cover the word. Reading
        // candidates instead of segments also shows those that were gathered but never offered.
        for (uint32_t c = 0; c < result_->nb_candidates; c++)
            if (get_at_dl_tab(result_->cand_span, 2 * c) == static_cast<int32_t>(i) &&
                get_at_dl_tab(result_->cand_span, 2 * c + 1) == static_cast<int32_t>(i))
                out.push_back(std::string(get_at_d2_strings(result_->cand_words, c, 0)) + "/" +
                              std::to_string(get_at_dl_tab(result_->cand_priority, c)));
        return out;
    }

    // Shared by the suite and created before its first test, while the pointers below belong to
    // one test.
    static ScratchDir *dir_;
    rspeller *rs_ = nullptr;
    rspeller_engine *engine_ = nullptr;
    rspeller_context *context_ = nullptr;
    rspeller_result *result_ = nullptr;
};
ScratchDir *RspellerSpellTest::dir_ = nullptr;

// A configuration with every small list.
const char kLists[] = "PREDEFINED=predefined.txt, VARIATIONS=variations.cl, COMPOUND_FREQ=compound.cl, "
                      "COMP_PREDEFINED=comp_predefined.txt";

TEST_F(RspellerSpellTest, ListsMergesAndCompoundsGiveTheirSegmentsInBothModes)
{
    struct run_case {
        const char *name;
        const char *items;
        bool suggest;
        uint32_t min_word_length;   // 10: no word reaches the speller
        // Three settings in one number: 1 turns merges on, 0 turns them off, and -1 turns them off
        // and asks for simple spelling as well.
        int32_t merges;
        const char *text;
        const char *segments;
    };
    // Where the limit is 10, all words count as correct and the segments come from the lists and
    // merges alone. For "new yrok city" the alternative "york" yields "new york" on words 0-1 at
    // 4000 and "york city" on words 1-2 at 3000. Spell mode drops the second because it meets the
    // first at word 1; suggest mode keeps it in the same segment, with york/999 after it.
    const std::vector<run_case> cases = {
        {"spell: both words wrong, the pending mark joins them", "EXCLUDED_WORDS=joined.txt", false, 2, 1, "note book",
         "0-1: notebook/50000"},
        {"spell: correct words are not joined", "EXCLUDED_WORDS=all.txt", false, 2, 1, "note book", ""},
        {"suggest: every pair is joined", "EXCLUDED_WORDS=all.txt", true, 10, 1, "note book", "0-1: notebook/50000"},
        {"merges off", "EXCLUDED_WORDS=joined.txt", true, 10, 0, "note book", ""},
        {"a predefined correction of a short word", "PREDEFINED=predefined.txt", false, 10, 0, "yrok", "0-0: york/999"},
        {"the compound around the alternative", "PREDEFINED=predefined.txt, COMPOUND_FREQ=compound.cl", false, 10,
         0, "new yrok", "0-1: new york/4000"},
        {"the alternative before its place", "PREDEFINED=predefined.txt, COMPOUND_FREQ=compound.cl", false, 10, 0,
         "yrok new", "0-0: york/999"},
        {"spell: a compound meeting a segment of another span is dropped",
         "PREDEFINED=predefined.txt, COMPOUND_FREQ=compound.cl", false, 10, 0, "new yrok city", "0-1: new york/4000"},
        {"suggest: it joins the segment of its first word", "PREDEFINED=predefined.txt, COMPOUND_FREQ=compound.cl",
         true, 10, 0, "new yrok city", "0-1: new york/4000, york city/3000, york/999"},
        {"the predefined compound correction", kLists, false, 10, 0, "new yrok",
         "0-1: new york  /100000, new york/4000"},
        {"suggest mode applies no predefined compound", kLists, true, 10, 0, "new yrok",
         "0-1: new york/4000, york/999"},
        {"simple spelling: no variations nor compounds", kLists, true, 10, -1, "new yrok", "1-1: york/999"},
    };
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        // The speller is rebuilt for each row, since the lists are part of its configuration line.
        load(c.items);
        context_->min_word_length = c.min_word_length;
        // Both switches are written in every row, because the context outlives load() and would
        // otherwise carry over the choice of the row before.
        context_->enable_merges = c.merges > 0 ? 1 : 0;
        context_->simple_spelling = c.merges < 0 ? 1 : 0;
        EXPECT_EQ(c.suggest ? suggest(c.text) : spell(c.text), c.segments);
    }
}

TEST_F(RspellerSpellTest, ShortWordsCountAsCorrectAndKeepTheirPredefinedCorrections)
{
    load(kLists);
    context_->min_word_length = 4;   // "yrok" has 4 bytes
    // The limit itself still counts as short: with 4, the four bytes of "yrok" keep it away from
    // the speller, and just the predefined correction is left to answer.
    EXPECT_EQ(spell("yrok"), "0-0: york/999");
    EXPECT_EQ(nosugg_of(result_), "");
    // Spell mode: a predefined correction keeps the variations away; suggest mode takes both.
    EXPECT_TRUE(has(candidates_on(0), "york/999"));
    EXPECT_FALSE(has(candidates_on(0), "yorks/50"));
    // The new run replaces the candidates of the spell run, so the checks below see what suggest
    // mode gathered.
    suggest("yrok");
    EXPECT_TRUE(has(candidates_on(0), "york/999"));
    EXPECT_TRUE(has(candidates_on(0), "yorks/50"));
    EXPECT_EQ(nosugg_of(result_), "");
}

// The finite-state speller's own suggestions of word, in its order, with their costs.
std::vector<std::pair<std::string, float>> speller_suggestions(const rspeller *rs, rspeller_engine *engine,
                                                                const char *word)
{
    // These buffers belong to this helper alone; the engine passed in is the same one that the
    // runs use.
    d_string *text = init_d_string(100);
    dl_tab *offsets = init_dl_tab(10);
    df_tab *costs = init_df_tab(10);
    const uint32_t n =
        suggest_correction_with_cost_thread_speller(text, offsets, costs, '\0', word, rs->ts, engine->ts_engine);
    std::vector<std::pair<std::string, float>> out;
    // Each offset points into one shared buffer, where the '\0' passed as separator ends every
    // suggestion. The text is copied into a std::string here, before the buffer is freed below.
    for (uint32_t k = 0; k < n; k++)
        out.emplace_back(get_buff_d_string(text) + get_at_dl_tab(offsets, k), *get_at_df_tab(costs, k));
    free_d_string(text);
    free_dl_tab(offsets);
    free_df_tab(costs);
    return out;
}

TEST_F(RspellerSpellTest, FrequenciesWeighSuggestionsAndTheBlacklistRemovesThem)
{
    // No lists are loaded, so what the speller answers next is the baseline from which all
    // expected costs and weights are worked out.
    load("");
    context_->min_word_length = 2;
    const auto plain = speller_suggestions(rs_, engine_, "brwn");
    // Three suggestions are needed for the frequencies below to cover a word with none, one in
    // both lists and one in the simple list alone.
    ASSERT_GE(plain.size(), 3u);
    // Frequencies in both lists; the run must show their blend and the costs they move.
    std::string simple, user;
    std::vector<float> costs;
    std::vector<uint32_t> freqs, users;
    for (size_t k = 0; k < plain.size(); k++) {
        // For k = 0, 1, 2, 3 the pairs are 0/0, 10/20, 20/0 and 30/20, which blend to 0, 15, 20
        // and 24. Rising numbers give later suggestions a reason to move ahead.
        const uint32_t s = static_cast<uint32_t>(k * 10), u = k % 2 == 1 ? 20 : 0;
        simple += plain[k].first + "," + std::to_string(s) + "\n";
        // A word without a user frequency is left out of the user list altogether, so the run must
        // read its absence as 0.
        if (u != 0)
            user += plain[k].first + "," + std::to_string(u) + "\n";
        costs.push_back(plain[k].second);
        freqs.push_back(combined_freq_rspeller(s, u));
        users.push_back(u);
    }
    // The expected costs come from the function itself, whose arithmetic has its own test above.
    // What is checked here is that a run feeds it the blended frequencies and uses the costs it
    // gives back.
    adjust_costs_rspeller(costs.data(), freqs.data(), static_cast<uint32_t>(costs.size()));
    rspeller_test::write_classifier_file(*dir_, "brwn_simple", simple, false);
    dir_->write("brwn_user.txt", user);
    // The lists have to be on disk before this call, which also replaces the engine used for the
    // baseline.
    load("SIMPLE_FREQ=brwn_simple.cl, USER_SIMPLE_FREQ=brwn_user.txt");
    for (bool suggest_mode : {false, true}) {
        SCOPED_TRACE(suggest_mode ? "suggest" : "spell");
        EXPECT_EQ(suggest_mode ? suggest_correct_string_rspeller(result_, "brwn", rs_, context_, engine_)
                               : spell_string_rspeller(result_, "brwn", rs_, context_, engine_),
                  1);
        ASSERT_EQ(get_nb_incorrect_rspeller_result(result_), 1u);
        // Frequencies may reorder the suggestions but must not drop one or add one.
        ASSERT_EQ(nb_suggestions_rspeller_result(0, result_), plain.size());
        for (uint32_t k = 0; k < plain.size(); k++) {
            const std::string text = nth_suggestion_rspeller_result(0, k, result_);
            size_t at = 0;
            // The order may have changed, so each suggestion is looked up by its text and then
            // compared with the values kept under its place in the baseline.
            while (at < plain.size() && plain[at].first != text)
                at++;
            ASSERT_LT(at, plain.size()) << text;
            EXPECT_FLOAT_EQ(nth_edit_distance_rspeller_result(0, k, result_), costs[at]) << text;
            EXPECT_EQ(nth_weight_rspeller_result(0, k, result_), weight_rspeller(costs[at])) << text;
            // The reported frequency is the blend of both lists, while the user frequency next to
            // it is the plain number from the user list.
            EXPECT_EQ(nth_freq_rspeller_result(0, k, result_), static_cast<int32_t>(freqs[at])) << text;
            EXPECT_EQ(nth_user_freq_rspeller_result(0, k, result_), static_cast<int32_t>(users[at])) << text;
        }
    }
    // Simple spelling reads no frequency list.
    context_->simple_spelling = 1;
    spell("brwn");
    for (uint32_t k = 0; k < nb_suggestions_rspeller_result(0, result_); k++)
        EXPECT_EQ(nth_freq_rspeller_result(0, k, result_), 0);
    // Reset because the context survives the loads that follow, and the blacklist checks are meant
    // for the full run.
    context_->simple_spelling = 0;

    // The blacklist: the first suggestion goes; with all of them gone the word has none.
    rspeller_test::write_classifier_file(*dir_, "black_first", plain[0].first + ",1\n", true);
    load("BLACKLISTED_SUGG=black_first.cl");
    spell("brwn");
    EXPECT_EQ(suggestions_at(result_, 0).size(), plain.size() - 1);
    // This configuration has no frequency list, so the weight comes straight from the baseline
    // cost without adjustment.
    const std::string first = plain[0].first + "/" + std::to_string(weight_rspeller(plain[0].second));
    EXPECT_FALSE(has(suggestions_at(result_, 0), first));
    std::string all;
    for (const auto &[text, cost] : plain)
        all += text + ",1\n";
    rspeller_test::write_classifier_file(*dir_, "black_all", all, true);
    load("BLACKLISTED_SUGG=black_all.cl");
    // With every suggestion refused no segment is left, and the word moves to the list of words
    // without suggestion. Both modes must agree on that.
    EXPECT_EQ(spell("brwn"), "");
    EXPECT_EQ(nosugg_of(result_), "brwn");
    EXPECT_EQ(suggest("brwn"), "");
    EXPECT_EQ(nosugg_of(result_), "brwn");
    // A correct word is not reported, whatever its suggestions.
    dir_->write("brwn_ok.txt", "brwn\n");
    // EXCLUDED_WORDS makes "brwn" a correct word while its suggestions are still all refused, so
    // neither a segment nor an entry without suggestion may appear.
    load("BLACKLISTED_SUGG=black_all.cl, EXCLUDED_WORDS=brwn_ok.txt");
    context_->correct_to_phrase = 1;
    EXPECT_EQ(spell("brwn"), "");
    EXPECT_EQ(nosugg_of(result_), "");
}

TEST_F(RspellerSpellTest, TheEditDistanceIsTheSpellersCostOrNone)
{
    load("");
    const auto plain = speller_suggestions(rs_, engine_, "brwn");
    ASSERT_FALSE(plain.empty());
    for (const auto &[text, cost] : plain)
        EXPECT_FLOAT_EQ(get_edit_distance_rspeller("brwn", text.c_str(), rs_, context_, engine_), cost) << text;
    // No correction leaves no stale cost behind; separators and line breaks are plain bytes.
    for (const char *other : {"zzzzqqq", ""})
        EXPECT_EQ(get_edit_distance_rspeller("brwn", other, rs_, context_, engine_), RSPELLER_NO_DISTANCE) << other;
    // A ',' or a line break is one more letter of the word to reach, never the end of a line.
    const float brown = get_edit_distance_rspeller("brwn", "brown", rs_, context_, engine_);
    // Fatal, because the comparisons after it would mean nothing if "brown" had no distance.
    ASSERT_NE(brown, RSPELLER_NO_DISTANCE);
    for (const char *other : {"b,rown", "brown\n"})
        EXPECT_GT(get_edit_distance_rspeller("brwn", other, rs_, context_, engine_), brown) << other;
    // The target holds "brwn" itself after a line break and a comma. Cut at either of them, it
    // would match the word and give a distance; taken whole, it cannot be reached.
    EXPECT_EQ(get_edit_distance_rspeller("brwn", "br\nwn,brwn", rs_, context_, engine_), RSPELLER_NO_DISTANCE);
    // Asked again after several calls without an answer, the first suggestion must still give its
    // own cost and not something they left in the engine.
    EXPECT_FLOAT_EQ(get_edit_distance_rspeller("brwn", plain[0].first.c_str(), rs_, context_, engine_),
                    plain[0].second);
    ErrorRecorder errors;
    // Missing arguments give the same value as an unreachable word here, while the two run
    // functions report them with 0 instead of 1.
    EXPECT_EQ(get_edit_distance_rspeller(nullptr, "x", rs_, context_, engine_), RSPELLER_NO_DISTANCE);
    EXPECT_EQ(get_edit_distance_rspeller("x", "x", rs_, context_, nullptr), RSPELLER_NO_DISTANCE);
    EXPECT_EQ(spell_string_rspeller(nullptr, "x", rs_, context_, engine_), 0);
    EXPECT_EQ(suggest_correct_string_rspeller(result_, nullptr, rs_, context_, engine_), 0);
    EXPECT_EQ(spell_string_rspeller(result_, "x", rs_, nullptr, engine_), 0);
}

TEST_F(RspellerSpellTest, RunsReuseTheResultAndEveryWordIsRecorded)
{
    load(kLists);
    // With no word reaching the speller, the answers in this test come from the lists alone.
    context_->min_word_length = 10;
    spell("new yrok city");
    suggest("walk");
    // The run before had three words, so a count of 1 shows that the result was emptied first.
    ASSERT_EQ(get_nb_words_rspeller_result(result_), 1u);
    EXPECT_STREQ(get_word_rspeller_result(result_, 0), "walk");
    EXPECT_STREQ(get_text_rspeller_result(result_), "walk");
    // The variations "walks" and "walked" exist for this word too, but they are not offered as
    // suggestions of their own.
    EXPECT_EQ(segments_of(result_), "0-0: stroll/999");
    // An empty text is a successful run, as the check inside spell() demands, and leaves no
    // segments and no words.
    EXPECT_EQ(spell(""), "");
    EXPECT_EQ(get_nb_words_rspeller_result(result_), 0u);
}

// The loaders pick an image, a stored dictionary speller or a classifier by marks in the
// file's name: a folder whose name holds every mark changes none of them.
TEST(RspellerSpellEnglishTest, AFolderNameHoldingTheKindMarksPicksNoLoader)
{
    register_zedaziz_kinds();
    ScratchDir dir;
    const std::string folder = "qvtest.ss.srs.rs.cl";
    // The folder has to exist before the configuration and its lists are written into it.
    ASSERT_EQ(mkdir(dir.at(folder).c_str(), 0700), 0);
    const std::string config = rspeller_test::write_english_configuration(dir, folder);
    ErrorRecorder errors;
    rspeller *rs = load_config_rspeller(config.c_str());
    ASSERT_NE(rs, nullptr) << errors.last();
    // The speller, the predefined compounds and the variations must all have been read, each by
    // the loader that its own file name calls for and not by one that the folder name suggests.
    EXPECT_NE(rs->ts, nullptr);
    EXPECT_NE(rs->compound_predefined, nullptr);
    EXPECT_NE(rs->variations, nullptr);
    rm_rspeller(rs, rs->owner);
    // Loads the speller file directly as well, since the path passed here contains the same folder
    // name with all its marks.
    thread_speller *ts = load_thread_speller(dir.at(folder + "/en.sp").c_str(), 0);
    EXPECT_NE(ts, nullptr) << errors.last();
    // The failed check above does not stop the test, so ts may be null here and its owner must not
    // be read in that case.
    rm_thread_speller(ts, ts != nullptr ? ts->owner : 0);
}

// The lists of the test configuration over the English speller: a predefined typo and a
// predefined compound of the generated lists come out on top.
TEST(RspellerSpellEnglishTest, AWholeRunOverTheTestConfiguration)
{
    register_zedaziz_kinds();
    ScratchDir dir;
    const std::string config = rspeller_test::write_english_configuration(dir);
    // The texts are made a second time to learn which entries the lists hold. They have to match
    // what the configuration was written from, or the query below would not hit its predefined
    // entries.
    const rspeller_test::list_texts texts = rspeller_test::make_list_texts();
    rspeller *rs = load_config_rspeller(config.c_str());
    ASSERT_NE(rs, nullptr);
    rspeller_engine *engine = init_rspeller_engine();
    rspeller_context *context = init_rspeller_context();
    rspeller_result *result = init_rspeller_result();
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(result, nullptr);
    context->min_word_length = 2;
    context->enable_merges = 1;
    // With no line break in the text, find() gives npos and substr() returns the whole of it.
    auto first_line = [](const std::string &text) { return text.substr(0, text.find('\n')); };
    const std::string typo_line = first_line(texts.predefined);
    // The line has the form typo,correction, so the part before the first comma goes into the
    // query and the part after it is the expected answer.
    const std::string typo = typo_line.substr(0, typo_line.find(','));
    const std::string fixed = typo_line.substr(typo_line.find(',') + 1);
    // The second line of the compound predefined list is the first generated one.
    const std::string rest = texts.compound_predefined.substr(texts.compound_predefined.find('\n') + 1);
    const std::string compound_line = first_line(rest);
    std::string pair = compound_line.substr(0, compound_line.find(','));
    const std::string whole = compound_line.substr(compound_line.find(',') + 1);
    // The list writes the pair with '/' between its words; in running text they stand a blank
    // apart.
    pair[pair.find('/')] = ' ';
    // This fixes the word positions used below: "brwn" is word 0, the typo word 1 and the pair
    // words 2 and 3, four words in all.
    const std::string query = "brwn " + typo + " " + pair;
    ASSERT_EQ(spell_string_rspeller(result, query.c_str(), rs, context, engine), 1);
    EXPECT_EQ(get_nb_words_rspeller_result(result), 4u);
    const std::vector<std::string> at_typo = suggestions_at(result, 1);
    ASSERT_FALSE(at_typo.empty());
    // The predefined correction has to come first, ahead of any suggestion that the speller finds
    // for the same word.
    EXPECT_EQ(at_typo[0], fixed + "/999");
    const std::vector<std::string> at_pair = suggestions_at(result, 2);
    ASSERT_FALSE(at_pair.empty());
    // One filler blank for the second word, itself put after a blank.
    EXPECT_EQ(at_pair[0], whole + "  /100000");
    EXPECT_FALSE(suggestions_at(result, 0).empty());
    // Runs over the result that still holds the spell run, so suggest mode also has to start by
    // emptying it.
    ASSERT_EQ(suggest_correct_string_rspeller(result, query.c_str(), rs, context, engine), 1);
    EXPECT_FALSE(suggestions_at(result, 0).empty());
    // The engine goes before the speller here too, for the reason given in the fixture's
    // TearDown().
    rm_rspeller_engine(engine, 0);
    rm_rspeller_result(result, 0);
    rm_rspeller_context(context, 0);
    rm_rspeller(rs, 0);
}

TEST_F(RspellerSpellTest, RestrictedWhiteSpaceKeepsOnlySplitsThatTheCompoundListsHold)
{
    // This list holds the pair "yack wok" and the user list written next does not, which is what
    // separates the last two rows of the table.
    rspeller_test::write_classifier_file(*dir_, "blank", "yack wok,yack/wok;5\n", false);
    dir_->write("user_blank.txt", "bin bun,bin/bun;5\n");
    context_->min_word_length = 2;
    struct restrict_case {
        const char *items;
        bool split_kept;
    };
    // With the restriction on, the split needs a compound list that holds it; compound.cl has no
    // "yack wok" and loses it. In the last row blank.cl holds the pair but the user list does not,
    // and that is enough to refuse it.
    for (const restrict_case &c : std::vector<restrict_case>{
             {"RESTRICT_WHITESPACE_TO_COMPOUND=0, COMPOUND_FREQ=compound.cl", true},
             {"RESTRICT_WHITESPACE_TO_COMPOUND=1", true},   // no list to ask
             {"RESTRICT_WHITESPACE_TO_COMPOUND=1, COMPOUND_FREQ=compound.cl", false},
             {"RESTRICT_WHITESPACE_TO_COMPOUND=1, COMPOUND_FREQ=blank.cl", true},
             {"RESTRICT_WHITESPACE_TO_COMPOUND=1, COMPOUND_FREQ=blank.cl, USER_COMPOUND_FREQ=user_blank.txt", false},
         }) {
        SCOPED_TRACE(c.items);
        load(c.items);
        spell("yackwok");
        const std::vector<std::string> got = suggestions_at(result_, 0);
        bool split = false, word = false;
        for (const std::string &s : got) {
            // rfind() from position 0 tests for a prefix. The slash belongs to it: "yack/" matches
            // the single word and not "yack wok/", whatever weight follows.
            split = split || s.rfind("yack wok/", 0) == 0;
            word = word || s.rfind("yack/", 0) == 0;
        }
        EXPECT_EQ(split, c.split_kept);
        // The plain word has to be there in every row, so a missing split is the work of the
        // restriction and not of an empty answer.
        EXPECT_TRUE(word);
    }
    // A word whose only suggestion is refused has none.
    load("RESTRICT_WHITESPACE_TO_COMPOUND=1, COMPOUND_FREQ=compound.cl");
    // The speller is asked directly, past the compound lists, to establish that the split is its
    // one suggestion for this word. Only then do the two checks at the end show the refusal.
    const auto plain = speller_suggestions(rs_, engine_, "binbun");
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(plain[0].first, "bin bun");
    EXPECT_EQ(spell("binbun"), "");
    EXPECT_EQ(nosugg_of(result_), "binbun");
}

// Every allocation of a run refused in turn, over an engine and a result that already ran
// once: each run gives 0 or 1 without a crash or a leak, and the first run left whole gives
// the answer of an undisturbed one.
TEST_F(RspellerSpellTest, RunsSurviveEveryFailedAllocation)
{
    // Lists, excluded words and blacklist are all loaded so that the refused allocations fall into
    // as many parts of a run as possible.
    load(std::string(kLists) + ", EXCLUDED_WORDS=joined.txt, BLACKLISTED_SUGG=blacklist.cl");
    context_->min_word_length = 3;   // "new" counts as correct; "yrok" goes to the speller
    context_->enable_merges = 1;
    const char *text = "new yrok";
    for (bool suggest_mode : {false, true}) {
        SCOPED_TRACE(suggest_mode ? "suggest" : "spell");
        auto run = [&] {
            return suggest_mode ? suggest_correct_string_rspeller(result_, text, rs_, context_, engine_)
                                : spell_string_rspeller(result_, text, rs_, context_, engine_);
        };
        // An undisturbed run first: it gives the expected answer and leaves the engine and the
        // result in use, so the refused runs start from objects that already hold data.
        ASSERT_EQ(run(), 1);
        const std::string expected = segments_of(result_) + " / " + nosugg_of(result_);
        ErrorRecorder errors;
        // Run n has its n-th allocation refused. The loop has no bound of its own and ends with
        // the first n that is larger than the number of allocations a run makes.
        for (uint64_t n = 1;; n++) {
            int got = 0;
            bool failed = false;
            {
                // The refusal is confined to this block so that the strings built for the checks
                // below can be allocated. failed() is read while the object is still alive.
                qv_test::FailNthAllocation fail(n);
                got = run();
                failed = fail.failed();
            }
            EXPECT_TRUE(got == 0 || got == 1);
            // Nothing was refused this time, so the run must succeed and give the same segments
            // and words without suggestion as before, despite all the broken runs in between.
            if (!failed) {
                EXPECT_EQ(got, 1);
                EXPECT_EQ(segments_of(result_) + " / " + nosugg_of(result_), expected);
                break;
            }
        }
        // After the refused runs the engine must still answer steadily: two equal questions in a
        // row get the same distance.
        EXPECT_EQ(get_edit_distance_rspeller("brwn", "brown", rs_, context_, engine_),
                  get_edit_distance_rspeller("brwn", "brown", rs_, context_, engine_));
    }
}

}  // namespace
