/*
 * Matches small hand-made categorisers against documents and plain strings and compares the
 * reported rows with values worked out by hand. Fruit and Vegetables own a categoriser, while a
 * Session owns the context, input, engine and result that one caller matches with. A test puts its
 * weight mode and cut-off settings on the context, calls one of the match functions, then reads
 * the rows back from the result. Context and result live on from one match to the next, so a
 * setting stays until it is changed and an earlier report must not show through a later one.
 * Weighted adds weights and cut-offs to Fruit; other tests cover reports over several
 * categorisers, active names, sort callbacks and thesaurus lookup.
 */
#include <limits>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcatobj_match_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_tokenised_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvltk/nxml.h"

using mcat_test::MatchRules;
using mcatobj_test::Row;
using mcatobj_test::Session;

namespace {

// pear [0.25], apple [0.75], plum [0.5], kiwi AND apple.
struct Fruit {
    // The second list numbers the terms in the order in which the rules use them. apple therefore
    // stands there twice: 1 for its own rule and 4 for its place in the kiwi rule.
    MatchRules rules{{"(OR[0.25],\"pear\")", "(OR[0.75],\"apple\")", "(OR[0.5],\"plum\")", "(AND,\"kiwi\",\"apple\")"},
                     "pear,0\napple,1\nplum,2\nkiwi,3\napple,4\n"};
    // Must stay below rules: members are initialised in the order of declaration, and
    // categoriser_of takes the rule set out of rules.
    mcatobj *obj = mcatobj_test::categoriser_of(rules, {"pear", "apple", "plum", "kiwi"}, {11, 12, 13, 14});
    ~Fruit() { rm_mcatobj(obj, 0); }
};

// The words stand in another order than the rules, so hit order, rule order and relevancy order
// can be told apart. The offsets are pear 0 to 3, plum 5 to 8, apple 10 to 14 and kiwi 16 to 19.
const std::string ALL = "pear plum apple kiwi";

// Documents of each type; mode 0 keeps the order in which the rules were found, a
// weighted mode without categoriser weights the rule-set order by decreasing relevancy.
TEST(McatobjMatch, RowsFollowTheRuleHits)
{
    struct Case {
        int32_t mode;
        std::string text;
        const char *type;
        std::vector<Row> rows;
    };
    // The kiwi rule is hit once both of its terms have been seen. In the first text that is at the
    // last word; in the HTML text it is at kiwi, after apple and before pear. Under mode 4 the
    // rule has relevancy 1, so it leads the report.
    const std::vector<Case> cases = {
        {0, ALL, "txt", {{11, "pear", 0, 1}, {13, "plum", 0, 1}, {12, "apple", 0, 1}, {14, "kiwi", 0, 1}}},
        {4, ALL, "txt", {{14, "kiwi", 1, 1}, {12, "apple", 0.75f, 1}, {13, "plum", 0.5f, 1}, {11, "pear", 0.25f, 1}}},
        {0, "<b>apple</b> <i>kiwi</i> pear", "html", {{12, "apple", 0, 1}, {14, "kiwi", 0, 1}, {11, "pear", 0, 1}}},
        {4, "<doc><title>x</title><text>plum</text></doc>", "xml", {{13, "plum", 0.5f, 1}}},
        {4, "nothing here", "txt", {}},
    };
    Fruit f;
    Session s;
    for (const Case &c : cases) {
        // One session serves all the cases, so the mode is set again for each. The last case
        // follows one with a row and must still end up empty.
        set_compute_weight_mcatobj_context(s.context, c.mode);
        EXPECT_EQ(s.match(f.obj, c.text, c.type), static_cast<int>(c.rows.size())) << c.text;
        EXPECT_EQ(s.rows(), c.rows) << c.text;
    }
}

// One good match leaves a known row. The five calls after it each lack a categoriser, a document
// or a text; they return 0, and the row must still be there at the end.
TEST(McatobjMatch, NullCategoriserLeavesTheResultAlone)
{
    Fruit f;
    Session s;
    set_compute_weight_mcatobj_context(s.context, 0);
    ASSERT_EQ(s.match(f.obj, "apple"), 1);
    EXPECT_EQ(match_mcatobj(s.result, s.input, nullptr, s.context, s.engine), 0);
    EXPECT_EQ(matchpos_mcatobj(s.result, "pear", nullptr, s.context, s.engine), 0);
    EXPECT_EQ(matchpos_mcatobj_ignore_mcat(s.result, "pear", nullptr, s.context, s.engine), 0);
    EXPECT_EQ(match_multiple_mcatobj(s.result, nullptr, 0, 1, &f.obj, nullptr), 0);
    EXPECT_EQ(matchpos_mcatobj(s.result, nullptr, f.obj, s.context, s.engine), 0);
    EXPECT_EQ(s.rows(), (std::vector<Row>{{12, "apple", 0, 1}}));
}

TEST(McatobjMatch, CategoriserWithoutRulesFindsNothing)
{
    Fruit f;
    Session s;
    ASSERT_EQ(s.match(f.obj, "apple"), 1);
    // The rule set is put aside and given back at the end, so that Fruit's destructor removes a
    // complete categoriser. The checks in between are EXPECTs, which carry on after a failure, so
    // the restoring line is reached.
    mcatrules *rules = f.obj->rules;
    f.obj->rules = nullptr;
    EXPECT_EQ(s.match(f.obj, "apple"), 0);
    // Unlike a null categoriser, one without rules does run as a match: the row of the earlier
    // "apple" is gone.
    EXPECT_EQ(get_nb_rows_mcatobj_result(s.result), 0);
    EXPECT_EQ(get_nb_rules_mcatobj_result(s.result), 0);
    f.obj->rules = rules;
}

// A context never given a weight mode takes the rule set's; one given mode 0 keeps it.
TEST(McatobjMatch, WeightModeDefaultsToTheRuleSets)
{
    Fruit f;
    f.obj->rules->match_mode = 4;
    Session s;
    ASSERT_EQ(s.context->rules_options->weight_mode_given, 0);
    EXPECT_EQ(s.match(f.obj, "pear apple"), 2);
    // The match writes the mode it took over into the context and marks it as given, so the
    // context is changed by its first match.
    EXPECT_EQ(s.context->rules_options->weight_mode, 4);
    EXPECT_EQ(s.context->rules_options->weight_mode_given, 1);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"apple", "pear"}));
    Session given;
    // Mode 0 is a real choice, which the value alone cannot tell from a mode never set; the
    // weight_mode_given flag makes the difference.
    set_compute_weight_mcatobj_context(given.context, 0);
    EXPECT_EQ(given.match(f.obj, "pear apple"), 2);
    EXPECT_EQ(given.context->rules_options->weight_mode, 0);
    EXPECT_EQ(given.names(), (std::vector<std::string>{"pear", "apple"}));
}

// Suppressed categories leave no row and no gap; every row still reads its own rule's hit.
TEST(McatobjMatch, SuppressedCategoryLeavesNoRow)
{
    Fruit f;
    // Entry 1 is apple. Its own row goes, but the term still counts inside the kiwi rule, which
    // therefore keeps its row.
    f.obj->suppressed = mcatobj_test::table_of<int32_t>({0, 1, 0, 0});
    Session s;
    set_compute_weight_mcatobj_context(s.context, 4);
    set_match_each_rule_mcatobj_context(s.context, 1);
    EXPECT_EQ(s.match(f.obj, ALL), 3);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"kiwi", "plum", "pear"}));
    const std::vector<std::string> spans = {"apple", "plum", "pear"};   // kiwi's first match is its apple
    // Starts at 1 because row 0, kiwi, has two recorded matches and is checked separately below.
    for (int32_t i = 1; i < 3; i++) {
        ASSERT_EQ(get_nb_matches_in_rule_mcatobj_result(s.result, i), 1) << i;
        EXPECT_EQ(s.first_match(i, ALL), spans[i]);
    }
    EXPECT_EQ(get_nb_matches_in_rule_mcatobj_result(s.result, 0), 2);
    // Three rows were reported, so index 3 is already outside, although four rules were hit.
    EXPECT_EQ(get_external_catid_mcatobj_result(3, s.result), MCAT_NONE);
}

// A kind the categoriser lacks, an empty text and a table shorter than the categories all
// read as no text; matchpos rows have no metadata at all.
TEST(McatobjMatch, MetadataOfTheRows)
{
    Fruit f;
    // Indexed by category: apple has an empty text and kiwi lies past the end. In report order
    // that gives P, Pl and then two nulls, each null for a different reason.
    f.obj->description = mcatobj_test::texts_of({"P", "", "Pl"});
    // Also by category, so "draft" belongs to plum, which is row 1 of the report and not row 2.
    f.obj->rule_statuses = mcatobj_test::texts_of({"live", "live", "draft", "live"});
    Session s;
    set_compute_weight_mcatobj_context(s.context, 0);
    ASSERT_EQ(s.match(f.obj, ALL), 4);
    // Rows pear, plum, apple, kiwi.
    const char *descriptions[] = {"P", "Pl", nullptr, nullptr};
    const char *statuses[] = {"live", "draft", "live", "live"};
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_STREQ(get_external_metadata_mcatobj_result(i, s.result), descriptions[i]) << i;
        EXPECT_STREQ(get_external_rule_status_metadata_mcatobj_result(i, s.result), statuses[i]) << i;
        EXPECT_EQ(get_external_comments_metadata_mcatobj_result(i, s.result), nullptr) << i;
        EXPECT_EQ(get_external_uniqueid_metadata_mcatobj_result(i, s.result), nullptr) << i;
    }
    // Both values of the last argument must give the same four rows. The document match before has
    // filled in descriptions and statuses, so the nulls also show that these do not linger.
    for (int ignore = 0; ignore < 2; ignore++) {
        EXPECT_EQ(matchpos_mcatobj_real(s.result, ALL.c_str(), f.obj, s.context, s.engine, ignore), 4);
        EXPECT_EQ(s.names(), (std::vector<std::string>{"pear", "plum", "apple", "kiwi"}));
        for (int32_t i = 0; i < 4; i++) {
            EXPECT_EQ(get_external_metadata_mcatobj_result(i, s.result), nullptr) << i;
            EXPECT_EQ(get_external_rule_status_metadata_mcatobj_result(i, s.result), nullptr) << i;
        }
    }
}

// Weights 2 × bias + relevancy × factor: pear 2 × 0.125 + 0.25 = 0.5, apple 0.75 × 2 = 1.5,
// plum 0.5, kiwi 2 × -0.5 + 1 = 0. Cut-offs: pear none of its own, apple none, plum 0.5,
// kiwi 0.25; the categoriser's default 0.5.
struct Weighted : Fruit {
    // Fruit is constructed first, so obj already exists here. The tables are in category order:
    // pear, apple, plum, kiwi.
    Weighted()
    {
        mcatobj_test::set_weights(obj, 2.0f, {0.125f, 0, 0, -0.5f}, {1, 2, 1, 1});
        mcatobj_test::set_cutoffs(obj, 0.5f, {0, 0, 0.5f, 0.25f});
    }
};

TEST(McatobjMatch, WeightsCutoffsAndTheReport)
{
    // use_cutoff decides whether rows below their cut-off are left out; the flag is worked out
    // either way. With a context cut-off of 2.0 apple (1.5) and pear (0.5) fall below it and kiwi
    // (0) below its own 0.25, so plum alone stays, held against its own 0.5.
    struct Case {
        int32_t use_cutoff;
        float context_cutoff;
        std::vector<Row> rows;
    };
    // Equal relevancies keep their hit order (plum before pear); a relevancy equal to its
    // cut-off is above it; a category without its own cut-off takes the context's default,
    // and where that is 0 the categoriser's.
    const std::vector<Case> cases = {
        {0, 0, {{12, "apple", 1.5f, 1}, {13, "plum", 0.5f, 1}, {11, "pear", 0.5f, 1}, {14, "kiwi", 0, 0}}},
        {1, 0, {{12, "apple", 1.5f, 1}, {13, "plum", 0.5f, 1}, {11, "pear", 0.5f, 1}}},
        {0, 1.0f, {{12, "apple", 1.5f, 1}, {13, "plum", 0.5f, 1}, {11, "pear", 0.5f, 0}, {14, "kiwi", 0, 0}}},
        {1, 1.0f, {{12, "apple", 1.5f, 1}, {13, "plum", 0.5f, 1}}},
        {1, 2.0f, {{13, "plum", 0.5f, 1}}},
    };
    Weighted f;
    Session s;
    set_compute_weight_mcatobj_context(s.context, 4);
    set_match_each_rule_mcatobj_context(s.context, 1);
    for (const Case &c : cases) {
        // Both settings are written in every round because the context keeps those of the round
        // before.
        use_relevancy_cutoff_mcatobj_context(s.context, c.use_cutoff);
        set_default_relevancy_cutoff_mcatobj_context(s.context, c.context_cutoff);
        EXPECT_EQ(s.match(f.obj, ALL), static_cast<int>(c.rows.size()));
        EXPECT_EQ(s.rows(), c.rows) << c.use_cutoff << " " << c.context_cutoff;
        // Each reported row still reads its own rule's matches.
        for (int32_t i = 0; i < get_nb_rows_mcatobj_result(s.result); i++) {
            const std::string name = c.rows[static_cast<size_t>(i)].name;
            // The kiwi rule needs both terms and apple comes first in the text, at 10 against 16,
            // so its first match is the apple.
            EXPECT_EQ(s.first_match(i, ALL), name == "kiwi" ? "apple" : name);
        }
    }
}

// Without weights the rows keep the hit order and none is left out, cut-off switch or not;
// their flags still hold each relevancy against its cut-off.
TEST(McatobjMatch, CutoffsWithoutWeightsOnlyFlag)
{
    // Fruit has no weights, so the relevancies are the rules' own. Pear's 0.25 is below the
    // categoriser's default of 0.5: its flag is 0, yet the row stays although the switch is on.
    Fruit f;
    mcatobj_test::set_cutoffs(f.obj, 0.5f, {0, 0, 0.5f, 0.25f});
    Session s;
    set_compute_weight_mcatobj_context(s.context, 4);
    use_relevancy_cutoff_mcatobj_context(s.context, 1);
    EXPECT_EQ(s.match(f.obj, ALL), 4);
    EXPECT_EQ(s.rows(), (std::vector<Row>{{14, "kiwi", 1, 1}, {12, "apple", 0.75f, 1}, {13, "plum", 0.5f, 1},
                                          {11, "pear", 0.25f, 0}}));
}

// Mode 0 weighs nothing: the rows carry relevancy 0.0 and the flag 1 whatever the
// categoriser's weights and cut-offs, keep the hit order, and none is left out.
TEST(McatobjMatch, ModeZeroRowsHaveDefinedValues)
{
    Weighted f;
    Session s;
    set_compute_weight_mcatobj_context(s.context, 4);
    ASSERT_EQ(s.match(f.obj, ALL), 4);   // leaves relevancies and flags in the result's tables
    set_compute_weight_mcatobj_context(s.context, 0);
    use_relevancy_cutoff_mcatobj_context(s.context, 1);
    // If the cut-offs were applied, a relevancy of 0.0 would fail against this 5.0 as well as
    // against plum's 0.5 and kiwi's 0.25, and no row would be left.
    set_default_relevancy_cutoff_mcatobj_context(s.context, 5.0f);
    EXPECT_EQ(s.match(f.obj, ALL), 4);
    EXPECT_EQ(s.rows(), (std::vector<Row>{{11, "pear", 0, 1}, {13, "plum", 0, 1}, {12, "apple", 0, 1},
                                          {14, "kiwi", 0, 1}}));
    EXPECT_EQ(matchpos_mcatobj(s.result, ALL.c_str(), f.obj, s.context, s.engine), 4);
    EXPECT_EQ(s.rows(), (std::vector<Row>{{11, "pear", 0, 1}, {13, "plum", 0, 1}, {12, "apple", 0, 1},
                                          {14, "kiwi", 0, 1}}));
}

// matchpos weighs, suppresses and reports as a document match does.
TEST(McatobjMatch, PlainTextMatchWeighsAndSuppresses)
{
    Weighted f;
    // Entry 2 is plum. Of the four hits plum is suppressed and kiwi, with 0 against 0.25, falls
    // below its cut-off. Apple with 1.5 and pear with 0.5 against the default 0.5 remain, which
    // makes the two rows expected.
    f.obj->suppressed = mcatobj_test::table_of<int32_t>({0, 0, 1, 0});
    Session s;
    set_compute_weight_mcatobj_context(s.context, 4);
    set_match_each_rule_mcatobj_context(s.context, 1);
    use_relevancy_cutoff_mcatobj_context(s.context, 1);
    EXPECT_EQ(matchpos_mcatobj(s.result, ALL.c_str(), f.obj, s.context, s.engine), 2);
    EXPECT_EQ(s.rows(), (std::vector<Row>{{12, "apple", 1.5f, 1}, {11, "pear", 0.5f, 1}}));
    for (int32_t i = 0; i < 2; i++) {
        EXPECT_EQ(s.first_match(i, ALL), i == 0 ? "apple" : "pear");
    }
}

// leek [0.6], pear [0.9], with ids beyond a float's exact integers.
struct Vegetables {
    MatchRules rules{{"(OR[0.6],\"leek\")", "(OR[0.9],\"pear\")"}, "leek,0\npear,1\n"};
    // A float holds 16777217 as 16777216 and 123456789 as 123456792, so an id that passed through
    // one on its way to the report would come back changed. The name pear2 keeps this category
    // apart from Fruit's pear, though both match the same word.
    mcatobj *obj = mcatobj_test::categoriser_of(rules, {"leek", "pear2"}, {123456789, 16777217});
    ~Vegetables() { rm_mcatobj(obj, 0); }
};

// Owns a document parsed with a session's engine. It has to be declared after that session, as the
// parse needs the engine.
struct ParsedDoc {
    nxml_doc *doc = init_nxml_doc();
    ParsedDoc(const std::string &text, mcatobj_engine *engine)
    {
        EXPECT_EQ(parse_doc_nxml(doc, text.c_str(), get_nxml_engine_mcatobj_engine(engine)), 1);
    }
    ~ParsedDoc() { rm_nxml_doc(doc, doc->owner); }
};

TEST(McatobjMatch, SeveralCategorisersInOneReport)
{
    Fruit fruit;
    Vegetables veg;
    fruit.obj->suppressed = mcatobj_test::table_of<int32_t>({1, 1, 1, 1});   // not applied here
    fruit.obj->description = mcatobj_test::texts_of({"P", "A", "Pl", "K"});
    Session s;
    ParsedDoc xml("<doc><text>pear leek apple</text></doc>", s.engine);
    // The null entry counts towards the 3 but adds no rows, and the categoriser behind it is still
    // reached.
    const mcatobj *objects[] = {fruit.obj, nullptr, veg.obj};
    EXPECT_EQ(match_multiple_mcatobj(s.result, xml.doc, 4, 3, objects, s.engine), 4);
    EXPECT_EQ(s.rows(), (std::vector<Row>{{16777217, "pear2", 0.9f, 1}, {12, "apple", 0.75f, 1},
                                          {123456789, "leek", 0.6f, 1}, {11, "pear", 0.25f, 1}}));
    // The mode passed in is set on the engine's own context, without being marked as given there.
    EXPECT_EQ(s.engine->context->rules_options->weight_mode, 4);
    EXPECT_EQ(s.engine->context->rules_options->weight_mode_given, 0);
    // Rows of a combined report carry no metadata and no link to a rule hit. That holds even for
    // Fruit's rows, whose categoriser has descriptions.
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(get_external_metadata_mcatobj_result(i, s.result), nullptr);
        EXPECT_EQ(get_nb_matches_in_rule_mcatobj_result(s.result, i), 0);
        EXPECT_EQ(get_matching_rule_term_pos_mcatobj_result(s.result, i, 0), -1);
    }
    // Unweighted: everything 0.0, in categoriser order, then hit order.
    EXPECT_EQ(match_multiple_mcatobj(s.result, xml.doc, 0, 3, objects, s.engine), 4);
    // The text is "pear leek apple": Fruit gives pear and apple, then Vegetables gives pear2 and
    // leek, each in the order of the words.
    EXPECT_EQ(s.rows(), (std::vector<Row>{{11, "pear", 0, 1}, {12, "apple", 0, 1}, {16777217, "pear2", 0, 1},
                                          {123456789, "leek", 0, 1}}));
    EXPECT_EQ(match_multiple_mcatobj(s.result, nullptr, 4, 3, objects, s.engine), 0);
    EXPECT_EQ(match_multiple_mcatobj(s.result, xml.doc, 4, 3, nullptr, s.engine), 0);
    // The engine's scratch input gets its own document back: a later plain match is plain.
    set_compute_weight_mcatobj_context(s.context, 0);
    EXPECT_EQ(matchpos_mcatobj(s.result, "<text>leek</text> apple", veg.obj, s.context, s.engine), 1);
    EXPECT_EQ(s.names(), (std::vector<std::string>{"leek"}));
}

TEST(McatobjMatch, ActiveCategoriesByName)
{
    Fruit f;
    Session s;
    set_compute_weight_mcatobj_context(s.context, 0);
    // The name is turned into a category number, 2 for plum, and stored with the rules options;
    // the name itself is kept beside it.
    EXPECT_EQ(add_active_rule_mcatobj_context(s.context, "plum", f.obj, s.engine), 1);
    EXPECT_EQ(s.context->active_names, (std::vector<std::string>{"plum"}));
    EXPECT_EQ(add_active_rule_mcatobj_context(s.context, "nope", f.obj, s.engine), 0);
    EXPECT_EQ(s.context->rules_options->active_rules, (std::vector<int32_t>{2}));
    // A null engine is accepted here; a null name or a null categoriser, tried below, returns 0.
    EXPECT_EQ(add_active_rule_mcatobj_context(s.context, "pear", f.obj, nullptr), 1);
    EXPECT_EQ(s.context->active_names, (std::vector<std::string>{"plum", "pear"}));
    EXPECT_EQ(add_active_rule_mcatobj_context(s.context, nullptr, f.obj, s.engine), 0);
    EXPECT_EQ(add_active_rule_mcatobj_context(s.context, "kiwi", nullptr, s.engine), 0);
    EXPECT_EQ(s.match(f.obj, ALL), 2);
    // The active rules limit what is reported but not its order: pear comes first as in the text,
    // although plum was added first.
    EXPECT_EQ(s.names(), (std::vector<std::string>{"pear", "plum"}));
    clear_mcatobj_context(s.context);
    EXPECT_EQ(s.context->active_names.size(), 2u);   // kept until names are next refreshed
    // Clearing drops the active rules, so all four match again, while the names stay behind.
    EXPECT_EQ(s.match(f.obj, ALL), 4);
    EXPECT_EQ(add_active_rule_mcatobj_context(s.context, "kiwi", f.obj, s.engine), 1);
    // The first name added after the clear takes entry 0, where plum was, and pear is left at
    // entry 1. The size of active_names is therefore not the number of active rules.
    EXPECT_EQ(s.context->active_names, (std::vector<std::string>{"kiwi", "pear"}));
}

TEST(McatobjMatch, ComparisonCallbacksPutTheLargerKeyFirst)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A result of -1 puts the left record first, so sorting with these callbacks gives decreasing
    // order. NaN is neither larger nor smaller than 1.0 and so counts as equal.
    const std::vector<std::tuple<float, float, int>> cases = {
        {2.0f, 1.0f, -1}, {1.0f, 2.0f, 1}, {1.5f, 1.5f, 0}, {-1.0f, 0.0f, 1}, {nan, 1.0f, 0}};
    for (const auto &[a, b, want] : cases) {
        // The second fields differ on purpose: 1.5 against 1.5 must give 0 in spite of 7 and 3, so
        // the key alone decides.
        const mcatobj_ranked_row ra{a, 7}, rb{b, 3};
        EXPECT_EQ(compare_by_first(&ra, &rb), want) << a << " " << b;
        // In a ranked hit the key is the third field; the first two differ and must not matter.
        const mcatobj_ranked_hit ha{1, 2, a}, hb{3, 4, b};
        EXPECT_EQ(compare_mcat(&ha, &hb), want) << a << " " << b;
    }
}

// Only a phrase that is the whole text counts; a phrase standing for two categories gives
// two pairs.
TEST(McatobjMatch, ThesaurusLooksUpTheWholeText)
{
    Fruit f;
    qv_test::ScratchDir dir;
    const qv_test::QuietProgress quiet;
    register_qvltk_kinds();
    tokenizer_o *tk = fpat_tokenised_test::punctuation_tokenizer();
    ASSERT_NE(tk, nullptr);
    // Each line gives a category name, a colon and its phrases separated by commas. prune stands
    // under both plum and kiwi, so that one text leads to two categories.
    const std::string path = dir.write("fruit.thesaurus", "pear:poire,conference pear\napple:pomme\nplum:prune\nkiwi:prune\n");
    // The categoriser's name index is passed in so that the names in the file can be tied to its
    // categories. The tokenizer is needed for the build alone and is removed right after it.
    f.obj->category_thesaurus = build_thesaurus_mcatobj(path.c_str(), f.obj->name_index, tk, nullptr);
    rm_tokenizer_o(tk, 0);
    ASSERT_NE(f.obj->category_thesaurus, nullptr);
    // The reference held by the category_thesaurus field.
    f.obj->category_thesaurus->count++;
    Session s;
    dl_tab *positions = init_dl_tab(4);
    d_string *names = init_d_string(16);
    struct Case {
        const char *text;
        std::vector<std::string> names;
    };
    // "a pomme" has a word too many and "pomme " a trailing space; either is enough to make the
    // text differ from the phrase.
    const std::vector<Case> cases = {
        {"pomme", {"apple"}}, {"conference pear", {"pear"}}, {"prune", {"plum", "kiwi"}},
        {"a pomme", {}},      {"pomme ", {}},                 {"", {}},
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        // Old content in the buffer shows that names is rewritten even when nothing is found;
        // otherwise "stale" would turn up among the names.
        strcpy_d_string(names, "stale");
        const int pairs = match_thesaurus_mcatobj(positions, names, c.text, f.obj, s.engine);
        ASSERT_EQ(pairs, static_cast<int>(c.names.size())) << c.text;
        std::vector<std::string> got;
        // The names lie one after the other, each closed by a zero byte. For prune the pointer
        // starts at plum, moves on 5 bytes to kiwi and then stops at the end of the buffer's
        // content.
        for (const char *at = get_buff_d_string(names); at < get_buff_d_string(names) + last_c_d_string(names);
             at += strlen(at) + 1)
            got.push_back(at);
        EXPECT_EQ(got, c.names) << c.text;
        for (int p = 0; p < pairs; p++) {
            // Pair p fills entries 2p and 2p + 1 with the first and last character of the match.
            // As the whole text matched, "conference pear" gives 0 and 14.
            EXPECT_EQ(get_at_dl_tab(positions, 2 * static_cast<uint32_t>(p)), 0) << c.text;
            EXPECT_EQ(get_at_dl_tab(positions, 2 * static_cast<uint32_t>(p) + 1), static_cast<int32_t>(strlen(c.text)) - 1)
                << c.text;
        }
    }
    // A categoriser without a thesaurus finds nothing, and neither does a null text.
    Fruit bare;
    EXPECT_EQ(match_thesaurus_mcatobj(positions, names, "pomme", bare.obj, s.engine), 0);
    EXPECT_EQ(match_thesaurus_mcatobj(positions, names, nullptr, f.obj, s.engine), 0);
    free_dl_tab(positions);
    free_d_string(names);
}

}  // namespace
