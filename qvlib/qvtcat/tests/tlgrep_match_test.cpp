// Linguistic grep matching, results, trees, printing and the front ends over a small tagger
// and noun-phrase grammar.
#include "qvtcat/tlgrep_api/tlgrep_match.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/at_l44.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvtcat/tests/diag_output_capture.h"
#include "qvtcat/tests/tlgrep_test_support.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tlgrep_api/tlgrep_front.h"
#include "qvtcat/tlgrep_api/tlgrep_result.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Data a test made, released by the fixture after the engine: the engine's pooled sentences
// are freed through the data's tokenizer.
struct held {
    // Not an owning pointer: the struct has no destructor. Release goes through the fixture's
    // held_ list, which hold() fills, so a test cut short by a failed ASSERT still gets its data
    // freed in TearDown.
    tlgrep_data *d;
};

// One match as the getters give it: text, word span, character span, analysis, full analysis.
using Match = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t, std::string, std::string>;

// Walks the result by index and copies each match into std::string values, because the three
// d_string buffers are reused from one match to the next. An empty result gives an empty vector.
std::vector<Match> matches_of(const tlgrep_result *r)
{
    std::vector<Match> out;
    d_string *text = init_d_string(8), *analysis = init_d_string(8), *full = init_d_string(8);
    for (uint32_t k = 0; k < static_cast<uint32_t>(get_nb_matches_tlgrep_result(r)); k++) {
        // The return values of the two analysis getters are not checked, so the buffers are
        // emptied first. If a getter writes nothing, the tuple then holds an empty string and not
        // the previous match's analysis.
        clear_d_string(analysis);
        clear_d_string(full);
        EXPECT_EQ(get_match_string_tlgrep_result(text, k, r), 1);
        get_string_analysis_tlgrep_result(analysis, k, r);
        get_string_fullanalysis_tlgrep_result(full, k, r);
        out.emplace_back(get_buff_d_string(text), get_word_start_tlgrep_result(k, r), get_word_end_tlgrep_result(k, r),
                         get_char_start_tlgrep_result(k, r), get_char_end_tlgrep_result(k, r),
                         get_buff_d_string(analysis), get_buff_d_string(full));
    }
    free_d_string(text);
    free_d_string(analysis);
    free_d_string(full);
    return out;
}

class TlgrepMatch : public ::testing::Test {
  protected:
    // The objects are already made by the member initialisers. Checking them here keeps the test
    // body from running on a null pointer, since a fatal failure in SetUp skips the body.
    void SetUp() override
    {
        ASSERT_NE(result_, nullptr);
        ASSERT_NE(context_, nullptr);
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override
    {
        rm_tlgrep_result(result_, 0);
        rm_tlgrep_context(context_, 0);
        rm_tlgrep_engine(engine_, 0);
        for (tlgrep_data *d : held_)
            rm_tlgrep_data(d, 0);
    }
    // Hands the pointer straight back, so a call to make_data can be wrapped in place and
    // registered for release before the test looks at it.
    tlgrep_data *hold(tlgrep_data *d)
    {
        held_.push_back(d);
        return d;
    }
    // Returns the number of matches. The shared result_ is refilled by each call, so anything read
    // from an earlier call must be copied out first, as matches_of does.
    int32_t match(const tlgrep_data *d, const char *text)
    {
        return match_analyze_tlgrep(result_, text, d, context_, engine_, nullptr);
    }
    // Prints whatever result_ holds at that moment with the options context_ has at that moment.
    // It runs no matching itself, so match() has to come first.
    std::string printed(const tlgrep_data *d)
    {
        return qv_test::bytes_written_by([&](FILE *f) { display_tlgrep_result(f, result_, context_, d, engine_); });
    }

    // GoogleTest builds a new fixture for each test, so options set on context_ and matches left
    // in result_ never carry over into another test.
    tlgrep_result *result_ = init_tlgrep_result();
    tlgrep_context *context_ = init_tlgrep_context();
    tlgrep_engine *engine_ = init_tlgrep_engine();
    std::vector<tlgrep_data *> held_;
};

TEST_F(TlgrepMatch, AMatchComesWithItsTextSpansAnalysesAndTree)
{
    held data{hold(tlgrep_test::make_data({"## N dog"}))};
    ASSERT_NE(data.d, nullptr);
    ASSERT_EQ(match(data.d, "go dog"), 1);
    // Word spans are half-open while character spans include their last position. In "go dog" the
    // word "dog" is word 1, giving 1 to 2, and its letters sit at 3, 4 and 5, giving 3 to 5.
    EXPECT_EQ(matches_of(result_),
              (std::vector<Match>{{"dog", 1, 2, 3, 5, "(*NP dog *NP) ", "(*NP-1 dog *NP-1) "}}));
    // The tree: ROOT, the sentence, its noun phrase, the word.
    d_string *name = init_d_string(8);
    dl_tab *children = init_dl_tab(4);
    // Starting from 7 makes an untouched output visible: had the getter written nothing, the sum
    // checked for the root below would be 21 and not 0.
    int32_t leaf = 7, a = 7, b = 7;
    ASSERT_EQ(get_node_attributes_tlgrep_result(&leaf, &a, &b, name, 0, 0, result_), 1);
    EXPECT_EQ(std::string(get_buff_d_string(name)), "ROOT");
    EXPECT_EQ(leaf + a + b, 0);
    ASSERT_EQ(children_for_node_tlgrep_result(children, 0, 0, result_), 1u);
    // Children come back as node indexes of the same tree, to be passed to the next call. The
    // index is read out at once because the same table is refilled on the way down.
    const auto sentence = static_cast<uint32_t>(get_at_dl_tab(children, 0));
    ASSERT_EQ(get_node_attributes_tlgrep_result(&leaf, &a, &b, name, 0, sentence, result_), 1);
    EXPECT_EQ(std::string(get_buff_d_string(name)), "*S");
    ASSERT_EQ(children_for_node_tlgrep_result(children, 0, sentence, result_), 1u);
    const auto np = static_cast<uint32_t>(get_at_dl_tab(children, 0));
    ASSERT_EQ(get_node_attributes_tlgrep_result(&leaf, &a, &b, name, 0, np, result_), 1);
    EXPECT_EQ(std::string(get_buff_d_string(name)), "*NP");
    ASSERT_EQ(children_for_node_tlgrep_result(children, 0, np, result_), 1u);
    const auto dog = static_cast<uint32_t>(get_at_dl_tab(children, 0));
    ASSERT_EQ(get_node_attributes_tlgrep_result(&leaf, &a, &b, name, 0, dog, result_), 1);
    EXPECT_EQ(std::string(get_buff_d_string(name)), "dog");
    EXPECT_EQ(leaf, 1);
    EXPECT_EQ(children_for_node_tlgrep_result(children, 0, dog, result_), 0u);
    // The tree has four nodes and the result one match, so node 9 of match 0 and then node 0 of
    // match 3 are both out of range. The getter answers 0 for either.
    EXPECT_EQ(get_node_attributes_tlgrep_result(&leaf, &a, &b, name, 0, 9, result_), 0);
    EXPECT_EQ(get_node_attributes_tlgrep_result(&leaf, &a, &b, name, 3, 0, result_), 0);
    free_dl_tab(children);
    free_d_string(name);

    // The initial options print an empty line per match and nothing else.
    EXPECT_EQ(printed(data.d), "\n");
    // These options are read when printing. The matches found above are shown in the new form
    // without another call to match().
    set_show_result_nb_tlgrep_context(context_, 1);
    set_show_range_tlgrep_context(context_, 1);
    set_show_string_tlgrep_context(context_, 1);
    set_show_analysis_tlgrep_context(context_, 1);
    set_show_full_analysis_tlgrep_context(context_, 1);
    // The range reads word(character) at both ends, so 1(3)-2(5) carries the same four numbers as
    // the tuple above. The count line keeps the word "matches" even for one.
    EXPECT_EQ(printed(data.d), "RESULT: 1 matches.\n[1(3)-2(5)] /dog/ ANALYSIS={(*NP dog *NP) }, "
                               "FULL_ANALYSIS={(*NP-1 dog *NP-1) }\n");
    EXPECT_EQ(get_match_chartype_tlgrep_result(result_, data.d, 0), 'X');
}

TEST_F(TlgrepMatch, AMatchTheNetworkCannotParseKeepsItsText)
{
    held data{hold(tlgrep_test::make_data({"## N dog", "## V run"}))};
    ASSERT_NE(data.d, nullptr);
    ASSERT_EQ(match(data.d, "dog run"), 2);
    const std::vector<Match> got = matches_of(result_);
    // With no parse, both analyses fall back to the matched text itself. The neighbouring "dog"
    // match is still parsed, so one failure does not affect the other matches.
    EXPECT_EQ(got[1], (Match{"run", 1, 2, 4, 6, "run", "run"}));
    EXPECT_EQ(std::get<5>(got[0]), "(*NP dog *NP) ");
    // Without analysis nothing is parsed.
    set_analyze_tlgrep_context(context_, 0);
    ASSERT_EQ(match(data.d, "dog run"), 2);
    d_string *out = init_d_string(8);
    EXPECT_EQ(get_string_analysis_tlgrep_result(out, 0, result_), 0);
    // Two matches have indexes 0 and 1, so index 2 is the first one out of range.
    EXPECT_EQ(get_match_string_tlgrep_result(out, 2, result_), 0);
    free_d_string(out);
}

TEST_F(TlgrepMatch, OnlyTheLongestOfMatchesStartingTogetherRemains)
{
    // On "dog run" the first pattern covers words 0 to 1 and the second 0 to 2. They share start
    // 0, so one match is left by default and two once the longest-match option is off.
    held data{hold(tlgrep_test::make_data({"## N dog", "## N dog ## V run"}))};
    ASSERT_NE(data.d, nullptr);
    ASSERT_EQ(match(data.d, "dog run"), 1);
    EXPECT_EQ(std::get<0>(matches_of(result_)[0]), "dog run");
    set_longest_match_tlgrep_context(context_, 0);
    EXPECT_EQ(match(data.d, "dog run"), 2);
}

TEST_F(TlgrepMatch, WithTaggingTheTaggedPathIsSearched)
{
    // The pattern asks for the verb reading of a word that can also be a noun, so its match
    // depends on whether the search sees both readings or just the one the tagger chose.
    held data{hold(tlgrep_test::make_data({"## V dog"}))};
    ASSERT_NE(data.d, nullptr);
    EXPECT_EQ(match(data.d, "dog"), 1);   // every reading of the lattice
    context_->use_tagging = 1;           // the tagger prefers the noun
    EXPECT_EQ(match(data.d, "dog"), 0);
}

TEST_F(TlgrepMatch, NothingToMatchGivesNoMatch)
{
    held data{hold(tlgrep_test::make_data({"## N dog"}))};
    ASSERT_NE(data.d, nullptr);
    // A first call that does find something is needed here: without it, the zero counts below
    // could not show that old matches are dropped.
    ASSERT_EQ(match(data.d, "dog"), 1);
    EXPECT_EQ(match(data.d, ""), 0);   // the last call's matches are gone
    EXPECT_EQ(match(data.d, "   "), 0);
    EXPECT_EQ(match(data.d, nullptr), 0);
    EXPECT_EQ(match(data.d, "go run"), 0);
    // After "go run" the result is empty, so even match 0 does not exist, and the start getter
    // reports QV_NONE converted to its signed return type.
    EXPECT_EQ(get_word_start_tlgrep_result(0, result_), static_cast<int32_t>(QV_NONE));
    // Freshly initialised data with no patterns loaded must give zero matches too, even for text
    // that matched above.
    tlgrep_data *empty = init_tlgrep_data();
    EXPECT_EQ(match(empty, "dog"), 0);
    rm_tlgrep_data(empty, 0);
}

TEST_F(TlgrepMatch, WarmCallsTakeNoNewScratch)
{
    held data{hold(tlgrep_test::make_data({"## N dog", "## N dog ## V run"}))};
    ASSERT_NE(data.d, nullptr);
    // The patterns give 0 to 1, 2 to 3 and 0 to 2. The longest-match rule drops 0 to 1 in favour
    // of 0 to 2, which leaves two.
    ASSERT_EQ(match(data.d, "dog run dog"), 2);
    // The baseline is taken after one full call, because the first call may fill the pool. From
    // then on the same text has to be served from what the pool already holds.
    const uint32_t pooled = engine_->tag_engine->mrph_engine->fso_pool->nb_fso;
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(match(data.d, "dog run dog"), 2);
    EXPECT_EQ(engine_->tag_engine->mrph_engine->fso_pool->nb_fso, pooled);
}

TEST_F(TlgrepMatch, SemanticEntriesBecomeWordsOfTheLattice)
{
    // The semantic matcher built below is a qvcl object, so its kinds are registered before
    // anything is loaded.
    ASSERT_EQ(register_qvcl_kinds(), 1);
    qv_test::ScratchDir dir;
    held data{hold(tlgrep_test::make_data({"ANIMAL ## V run", "ANIMAL"}))};
    ASSERT_NE(data.d, nullptr);
    const std::string path = dir.write("animals.txt", "dog,ANIMAL\n");
    d_string *message = init_d_string(100);
    // The list is built with the tagger's own tokenizer, so that its entries and the searched text
    // are cut into words by the same rules.
    data.d->semantic_matcher = build_synonym_list(path.c_str(), 1, get_tokenizer_o_wtagger(data.d->tagger), message);
    free_d_string(message);
    ASSERT_NE(data.d->semantic_matcher, nullptr);
    // The data now holds the matcher, so that use is counted here by hand; assigning the pointer
    // alone does not do it.
    inc_refcount_clmatcher(data.d->semantic_matcher);
    alph_o *tags = data.d->tagger->dictionary->mrph_dic->alph;
    // Counted after all loading and before the first match, so any difference at the end of the
    // test can come only from matching.
    const uint32_t letters = nbStrings_alph_o(tags);
    ASSERT_EQ(match(data.d, "dog run"), 1);   // the longer of the two
    EXPECT_EQ(std::get<0>(matches_of(result_)[0]), "dog run");
    set_longest_match_tlgrep_context(context_, 0);
    // Even with the longest-match option off there is one match, since no "run" follows "dog" and
    // the two-word pattern cannot apply.
    ASSERT_EQ(match(data.d, "go dog"), 1);
    EXPECT_EQ(std::get<0>(matches_of(result_)[0]), "dog");
    EXPECT_EQ(match(data.d, "go run"), 0);
    EXPECT_EQ(nbStrings_alph_o(tags), letters);   // the shared alphabet never grows
}

TEST_F(TlgrepMatch, WrappedPatternDataIsMatchedByTheTextAnalysisMatcher)
{
    tx_test::data_def def;
    def.patterns = {{"a/CITY", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"paris,0", "rome,0"};
    tx_test::fixture patterns(def);
    tlgrep_data *wrapped = init_tlgrep_data();
    // Borrowed, not handed over: the pattern data still belongs to the local fixture, which is why
    // the pointer is taken out again at the end.
    wrapped->tx_data = patterns.data;
    tlgrep_context *c = get_from_data_tlgrep_context(wrapped);
    tlgrep_engine *e = init_tlgrep_engine();   // freed before the pattern data
    ASSERT_EQ(match_analyze_tlgrep(result_, "from rome to paris", wrapped, c, e, nullptr), 2);
    d_string *s = init_d_string(8);
    ASSERT_EQ(get_match_string_tlgrep_result(s, 0, result_), 1);
    EXPECT_EQ(std::string(get_buff_d_string(s)), "rome");
    // The words are from 0, rome 1, to 2 and paris 3, so the second match starts at word 3.
    EXPECT_EQ(get_word_start_tlgrep_result(1, result_), 3);
    EXPECT_EQ(get_match_chartype_tlgrep_result(result_, wrapped, 1), 'C');
    // The letter is looked up through the data. The same match that gives 'C' with its data gives
    // 'X' when no data is passed.
    EXPECT_EQ(get_match_chartype_tlgrep_result(result_, nullptr, 1), 'X');
    set_show_string_tlgrep_context(c, 1);
    const std::string out =
        qv_test::bytes_written_by([&](FILE *f) { display_tlgrep_result(f, result_, c, wrapped, e); });
    // Here the letter is printed before the text, whereas a match of the tagger's own patterns,
    // shown in the first test, prints its text without one.
    EXPECT_EQ(out, "C/rome/ \nC/paris/ \n");
    free_d_string(s);
    // result_ lives until TearDown, but the local pattern data is destroyed when this body ends.
    // Clearing now drops these matches while the data they came from still exists.
    clear_tlgrep_result(result_);
    rm_tlgrep_engine(e, 0);
    rm_tlgrep_context(c, 0);
    // Has to come before the removal below, which would otherwise see pattern data still attached
    // to the wrapper.
    wrapped->tx_data = nullptr;   // the fixture's own
    rm_tlgrep_data(wrapped, 0);
}

TEST(TlgrepLongest, KeepsTheLongestOfEachStartAndEnd)
{
    struct Case {
        // Spans lie flat as start, end, start, end, so {0, 1, 0, 2} means 0 to 1 and 0 to 2. The
        // keep list has one flag per span, half as many entries.
        std::vector<int32_t> pairs;
        std::vector<int32_t> keep;
    } cases[] = {
        {{0, 1, 0, 2}, {0, 1}},                // one start: the longer
        {{0, 2, 1, 2}, {1, 0}},                // one end: the earlier start
        {{0, 2, 0, 2}, {1, 0}},                // the same span twice: the first
        {{0, 1, 2, 3}, {1, 1}},                // apart: both
        {{0, 3, 1, 2}, {1, 1}},                // nested with other ends and starts
        {{0, 9}, {0}},                         // past the length: never
    };
    // Both tables are reused across cases, so longest_matches must write its zeros too: the last
    // case expects 0 in a slot where the case before it left 1.
    dl_tab *pairs = init_dl_tab(4), *keep = init_dl_tab(4);
    for (const Case &c : cases) {
        for (size_t i = 0; i < c.pairs.size(); i++)
            set_at_dl_tab(pairs, static_cast<uint32_t>(i), c.pairs[i]);
        const auto n = static_cast<uint32_t>(c.pairs.size() / 2);
        // The final 4 is the text length in words. A span may end at 3 as in the fifth case, while
        // 0 to 9 reaches beyond it and is dropped.
        longest_matches(keep, pairs, n, 4);
        std::vector<int32_t> got;
        for (uint32_t k = 0; k < n; k++)
            got.push_back(get_at_dl_tab(keep, k));
        EXPECT_EQ(got, c.keep);
    }
    free_dl_tab(pairs);
    free_dl_tab(keep);
}

TEST(TlgrepFullAnalysis, NumbersTheBracketsAsTheyOpen)
{
    // Numbers are given out at opening and never reused: VP gets 3 although NP, number 2, has
    // already closed. A closing bracket takes the number of the one it closes, so in the first
    // case the inner one gets -2 and the outer one -1.
    const std::pair<const char *, const char *> cases[] = {
        {"(S (NP dog ) ) ", "(S-1 (NP-2 dog -2) -1) "},
        {"(*S (*NP dog *NP) (*VP run *VP) *S) ", "(*S-1 (*NP-2 dog *NP-2) (*VP-3 run *VP-3) *S-1) "},
        {"dog ) ", "dog ) "},   // a bracket closing nothing stays as it is
        {"(S", "(S-1"},
        {"", ""},
    };
    // One small buffer serves all the cases. It has to grow for the longer results, and each call
    // must replace the old content, or the empty input at the end would show the previous text.
    d_string *out = init_d_string(4);
    for (const auto &[in, want] : cases) {
        ASSERT_EQ(compute_full_analysis_tlgrep(out, in), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), want);
    }
    free_d_string(out);
}

TEST(TlgrepTree, APathOfABracketAroundAWordGivesRootNodeAndLeaf)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    alph_o *alph = init_default_alph_o(10);
    // The automaton freed at the end of each round also refers to this alphabet. The extra count
    // keeps the alphabet alive for the next case and is given back just before the final removal.
    alph->count++;   // this test's use
    inAddString_alph_o(alph, "##");
    inAddString_alph_o(alph, "#w");
    struct Case {
        // The labels form one chain. In these cases the first and last label are missing from the
        // expected path, while the tree is built from the whole chain; "##" and the tag "V" appear
        // in neither. In the last case "x)" closes nothing, so it adds no node and "dog" hangs
        // directly under ROOT.
        std::vector<std::string> labels;
        std::string path;
        std::string tree;
    } cases[] = {
        {{"(NP", "dog", "NP)"}, "dog ", "TREE: 3 nodes.\nnode 0 [ROOT] 1 children:  1\nnode 1 [NP] 1 children:  2\n"
                                        "node 2 [dog] 0 children: \n"},
        {{"(S", "(NP", "dog", "NP)", "(VP", "##", "V", "run", "VP)", "S)"}, "(NP dog NP) (VP run VP) ",
         "TREE: 6 nodes.\nnode 0 [ROOT] 1 children:  1\nnode 1 [S] 2 children:  2 4\nnode 2 [NP] 1 children:  3\n"
         "node 3 [dog] 0 children: \nnode 4 [VP] 1 children:  5\nnode 5 [run] 0 children: \n"},
        {{"x)", "dog"}, "", "TREE: 2 nodes.\nnode 0 [ROOT] 1 children:  1\nnode 1 [dog] 0 children: \n"},
    };
    d_string *out = init_d_string(8);
    // The same tree is filled for each case. Going from six nodes to two in the last case shows
    // that old nodes are dropped first.
    tlgrep_tree *tree = init_tlgrep_tree();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        at_l44 *a = init_at_l44(16);
        set_alph_o_at_l44(a, alph);
        // The call's result is used as a state count, so subtracting one gives the index of the
        // state just added.
        uint32_t s = add_state_at_l44(a) - 1;
        // Adds one state and one transition per label, so three labels give four states in a row.
        // With no branches, the first path is the only one.
        for (const std::string &l : c.labels) {
            const uint32_t next = add_state_at_l44(a) - 1;
            add_tr_at_l44_ordered(a, s, inAddString_alph_o(alph, l.c_str()), next);
            s = next;
        }
        set_type_at_l44(a, s, 5);
        ASSERT_EQ(write_cleaned_first_path_and_tree(out, tree, a, alph, nullptr), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), c.path);
        const std::string shown = qv_test::bytes_written_by([&](FILE *f) { display_tlgrep_tree(f, tree); });
        EXPECT_EQ(shown, c.tree);
        qv_test::DiagOutputCapture capture;   // the standard form prints through the sink
        display_tlgrep_tree_std(tree);
        EXPECT_EQ(qv_test::DiagOutputCapture::text(), c.tree);
        free_at_l44(a);
    }
    rm_tlgrep_tree(tree, 0);
    free_d_string(out);
    alph->count--;
    rm_alph_o(alph, 0);
}

TEST(TlgrepTreeSet, TreesAreMadeOnFirstUseAndKept)
{
    tlgrep_tree_set *set = init_tlgrep_tree_set();
    tlgrep_tree *third = get_tree_tlgrep_tree_set(set, 2);
    ASSERT_NE(third, nullptr);
    // Asking for index 2 raises the count to 3, the index plus one. Index 0 is then already within
    // range, so asking for it below leaves the count alone.
    EXPECT_EQ(set->nb_trees, 3);
    // A new tree is not empty: it starts with one node.
    EXPECT_EQ(third->nb_nodes, 1);
    EXPECT_EQ(get_tree_tlgrep_tree_set(set, 2), third);
    EXPECT_NE(get_tree_tlgrep_tree_set(set, 0), nullptr);
    EXPECT_EQ(set->nb_trees, 3);
    // The set owns its trees, so the pointer held in third is not freed separately and must not be
    // used after this.
    rm_tlgrep_tree_set(set, 0);
}

TEST(TlgrepDelegated, TextAnalysisMatchesComeOutByFirstWord)
{
    tx_result *tx = init_tx_result();
    // Added out of order on purpose, as words 3, 1, 2. Sorting must bring text and offsets along
    // with the word numbers.
    const std::tuple<int32_t, int32_t, const char *> added[] = {{3, 12, "c"}, {1, 4, "a"}, {2, 8, "b"}};
    for (const auto &[word, byte, text] : added)
        ASSERT_NE(add_match_tx_result(tx, word, word, byte, byte, TX_NO_PATTERN, text, nullptr, "", nullptr), QV_NONE);
    tlgrep_result *r = init_tlgrep_result();
    tx_result_to_tlgrep_result(r, tx);
    ASSERT_EQ(r->nb_matches, 3);
    d_string *s = init_d_string(4);
    std::string order;
    for (uint32_t k = 0; k < 3; k++) {
        ASSERT_EQ(get_match_string_tlgrep_result(s, k, r), 1);
        order += get_buff_d_string(s);
        // The source matches were added with the same first and last word, so their end is
        // inclusive. The conversion adds one, turning 3 to 3 into 3 to 4.
        EXPECT_EQ(get_word_end_tlgrep_result(k, r), get_word_start_tlgrep_result(k, r) + 1);
    }
    EXPECT_EQ(order, "abc");
    // tx_indexes leads from the sorted place back to the place in the source result: "a" comes
    // first here but was added second, so its entry is 1.
    EXPECT_EQ(get_at_dl_tab(r->tx_indexes, 0), 1);
    EXPECT_EQ(get_char_start_tlgrep_result(2, r), 12);
    // One match needs no ordering; none changes nothing.
    clear_tlgrep_result(r);
    // Both sides are emptied, since matches left in the source would be converted again along with
    // the new one.
    clear_tx_result(tx);
    add_match_tx_result(tx, 0, 0, 0, 2, TX_NO_PATTERN, "one", nullptr, "", nullptr);
    tx_result_to_tlgrep_result(r, tx);
    ASSERT_EQ(r->nb_matches, 1);
    EXPECT_EQ(get_at_dl_tab(r->tx_indexes, 0), 0);
    free_d_string(s);
    rm_tlgrep_result(r, 0);
    rm_tx_result(tx, 0);
}

class TlgrepFront : public TlgrepMatch {
  protected:
    // Holds the input files of the list test and lives as long as the fixture; the stream tests
    // need no files.
    qv_test::ScratchDir dir_;
};

TEST_F(TlgrepFront, EveryLineOfAStreamIsAnalysedAndPrinted)
{
    held data{hold(tlgrep_test::make_data({"## N dog"}))};
    ASSERT_NE(data.d, nullptr);
    set_show_string_tlgrep_context(context_, 1);
    set_show_result_nb_tlgrep_context(context_, 1);
    FILE *in = qv_test::stream_of("go run\ndog go dog\r\nzz\n");
    uint64_t n = 0;
    // The total is passed out through the captured n because bytes_written_by returns only the
    // text. It sums over the lines, here 0, 2 and 0.
    const std::string out = qv_test::bytes_written_by(
        [&](FILE *f) { n = match_analyze_file_tlgrep(f, in, result_, data.d, context_, engine_); });
    fclose(in);
    EXPECT_EQ(n, 2u);
    // The carriage return before the second line feed does not stop the last "dog" from matching,
    // and the closing line feed does not produce a fourth line.
    EXPECT_EQ(out, "RESULT: 0 matches.\nRESULT: 2 matches.\n/dog/ \n/dog/ \nRESULT: 0 matches.\n");
}

TEST_F(TlgrepFront, HtmlInputIsConvertedAndCutAtLineFeeds)
{
    held data{hold(tlgrep_test::make_data({"## N dog"}))};
    ASSERT_NE(data.d, nullptr);
    set_show_string_tlgrep_context(context_, 1);
    set_show_result_nb_tlgrep_context(context_, 1);
    set_html_tlgrep_context(context_, 1);
    FILE *in = qv_test::stream_of("<p>a <b>dog</b></p><p>go</p>");
    const std::string out = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(match_analyze_file_tlgrep(f, in, result_, data.d, context_, engine_), 1u); });
    fclose(in);
    EXPECT_NE(out.find("RESULT: 1 matches.\n/dog/ \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n\n"), std::string::npos) << out;   // runs of line feeds give no empty lines
}

TEST_F(TlgrepFront, ABreakOpeningTheHtmlGivesOneEmptyLine)
{
    held data{hold(tlgrep_test::make_data({"## N dog"}))};
    ASSERT_NE(data.d, nullptr);
    set_show_result_nb_tlgrep_context(context_, 1);
    set_html_tlgrep_context(context_, 1);
    // Line feeds before a tag stay line feeds, and the inline tags leave nothing between them.
    FILE *in = qv_test::stream_of("\n<b>\n<b>dog\n<b>\n<b>\n<b>go dog");
    const std::string out = qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(match_analyze_file_tlgrep(f, in, result_, data.d, context_, engine_), 2u); });
    fclose(in);
    // The two line feeds at the start collapse into one empty line with 0 matches, and the three
    // in the middle into one cut. The blank after each count of 1 is the match itself, printed
    // with no show option on.
    EXPECT_EQ(out, "RESULT: 0 matches.\nRESULT: 1 matches.\n\nRESULT: 1 matches.\n\n");
}

TEST_F(TlgrepFront, AListNamesTheFilesAndMissingOnesArePassedOver)
{
    held data{hold(tlgrep_test::make_data({"## N dog"}))};
    ASSERT_NE(data.d, nullptr);
    set_show_string_tlgrep_context(context_, 1);
    const std::string a = dir_.write("a.txt", "dog\ngo\n");
    const std::string h = dir_.write("h.html", "<div>dog</div>\r\n<div>run dog</div>");
    // The middle entry is a path that was never written, so the file after it shows whether the
    // run carries on.
    const std::string list = dir_.write("list", a + "\n" + dir_.at("missing.txt") + "\n" + h + "\n");
    qv_test::ErrorRecorder errors;
    std::string out = qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(match_analyze_filelist_tlgrep(f, list.c_str(), result_, data.d, context_, engine_), 1u);
    });
    // Read as plain lines, the markup glues "dog" to its tags: no word of its own.
    EXPECT_EQ(out, "FILENAME: " + a + "\n/dog/ \nFILENAME: " + h + "\n");
    // A listed file that cannot be opened gets no FILENAME line and raises no error. That differs
    // from a missing list, checked at the end.
    EXPECT_EQ(errors.count(), 0u);
    set_html_tlgrep_context(context_, 1);
    out = qv_test::bytes_written_by([&](FILE *f) {
        // The option applies to each listed file, the plain one included: a.txt still gives its
        // one match and the HTML file now gives two.
        EXPECT_EQ(match_analyze_filelist_tlgrep(f, list.c_str(), result_, data.d, context_, engine_), 3u);
    });
    EXPECT_NE(out.find("FILENAME: " + h + "\n/dog/ \n/dog/ \n"), std::string::npos) << out;
    EXPECT_EQ(errors.count(), 0u);

    const std::string missing = dir_.at("no-list");
    // No output stream is needed, because the list itself cannot be opened and the call ends with
    // an error and a count of 0.
    EXPECT_EQ(match_analyze_filelist_tlgrep(nullptr, missing.c_str(), result_, data.d, context_, engine_), 0u);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

}  // namespace
