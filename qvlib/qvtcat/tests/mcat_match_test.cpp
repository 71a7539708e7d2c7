/*
 * Runs small rule sets against plain text, HTML and XML and checks which rules are reported, in
 * which order, and where their words lie in the input. A MatchRules holds the rule set, its
 * tokenizer and a working directory; a Matching holds the options, engine, input and result of one
 * caller. Options are set before a match, and the result has to be read before the next match on
 * the same Matching. Some cases attach weighted categories, concepts and synonyms. The last group
 * compares one long-used engine with a new one for each document, so that state left behind shows
 * as a difference.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_match_fixture.h"
#include "mcat_rule_set_sample.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtcat/wcat/wcat_build.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvltk/sentence_tkzo.h"

using mcat_test::cut_by;
using mcat_test::Matching;
using mcat_test::MatchRules;

namespace {

// Rule 0: apple AND pear; rule 1: kiwi OR apple; rule 2: plum.
MatchRules *fruit_rules()
{
    // The caller owns the returned object. Terms are numbered in the order they occur in the
    // rules, so "apple" has two entries: number 0 for rule 0 and number 3 for rule 1.
    return new MatchRules({"(AND,\"apple\",\"pear\")", "(OR,\"kiwi\",\"apple\")", "\"plum\""}, "apple,0\npear,1\nkiwi,2\napple,3\nplum,4\n");
}

// "An apple and a pear." raises terms 0, 1 and 3, which completes rule 0 and gives rule 1 its
// "apple". A lone pear raises only term 1, half of rule 0, so nothing is reported.
TEST(MatchDocument, PlainTextMatchesRulesInEvaluationOrder)
{
    std::unique_ptr<MatchRules> r(fruit_rules());
    // A mistake in a rule string stops the test here rather than showing up below as a missing
    // match.
    ASSERT_EQ(r->lines.error, "");
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    EXPECT_EQ(m.match(r->lines.rules, "An apple and a pear."), 2);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(m.match(r->lines.rules, "Only a pear here."), 0);
    EXPECT_EQ(m.match(r->lines.rules, "kiwi, then plum"), 2);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{1, 2}));
}

// The default field name is empty and no field "all" is defined, so the term is not found although
// "apple" stands in both the rule and the text. The returned count and the count kept in the
// result must agree on zero.
TEST(MatchDocument, NoDefaultFieldNorAllMatchesNoTermRule)
{
    MatchRules r({"\"apple\""}, "apple,0\n", {""});
    Matching m;
    EXPECT_EQ(m.match(r.lines.rules, "apple"), 0);
    EXPECT_EQ(get_nb_rules_mcat_result(m.result), 0);
}

// Rules 0, 1 and 2 weigh 0.25, 0.75 and 0.5, so they must be listed as 1, 2, 0. Neither rule order
// (0, 1, 2) nor text order (0, 2, 1) gives that list.
TEST(MatchDocument, WeightedModesListRulesByDescendingWeight)
{
    MatchRules r({"(OR[0.25],\"pear\")", "(OR[0.75],\"apple\")", "(OR[0.5],\"plum\")"}, "pear,0\napple,1\nplum,2\n");
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 4);
    // The spans per rule that are read below depend on this switch.
    set_match_each_rule_mcatrules_context(m.options, 1);
    const std::string text = "pear plum apple";
    EXPECT_EQ(m.match(r.lines.rules, text), 3);
    ASSERT_EQ(get_nb_rules_mcat_result(m.result), 3);
    EXPECT_GT(m.result->rule_weights[0], m.result->rule_weights[1]);
    EXPECT_GT(m.result->rule_weights[1], m.result->rule_weights[2]);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{1, 2, 0}));
    // The per-rule positions move with their rules.
    const char *words[] = {"apple", "plum", "pear"};
    // The getters take a place in the result list, not a rule number: i = 0 is rule 1 here. Both
    // ends of a span are inclusive, hence the + 1: "apple" in this text runs from byte 10 to byte
    // 14.
    for (int32_t i = 0; i < 3; i++) {
        ASSERT_EQ(get_nb_matches_in_rule_mcatrules_result(m.result, i), 1);
        int32_t s = 0, e = 0;
        get_rule_matchpos_mcatrules_result(&s, &e, i, 0, m.result);
        EXPECT_EQ(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), words[i]);
    }
}

// In mode 2 the count threshold decides which rules stay: at 0 both rules with one hit are kept,
// at 1000 both are dropped and the result must be left empty too.
TEST(MatchDocument, ThresholdOfModeTwo)
{
    MatchRules r({"\"pear\"", "\"apple\""}, "pear,0\napple,1\n");
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 2);
    set_count_threshold_mcatrules_context(m.options, 0.0f);
    EXPECT_EQ(m.match(r.lines.rules, "pear apple"), 2);
    set_count_threshold_mcatrules_context(m.options, 1000.0f);
    EXPECT_EQ(m.match(r.lines.rules, "pear apple"), 0);
    EXPECT_EQ(get_nb_rules_mcat_result(m.result), 0);
}

// Every reported span cut from the input bytes is the matched text.
TEST(MatchDocument, SpansCutFromTheInputAreTheMatchedText)
{
    MatchRules r({"(OR,\"apple\",\"pear\")", "\"plum\""}, "apple,0\npear,1\nplum,2\n");
    // The matches follow a quote, leading spaces, a tab and another match, and one is in capitals.
    // A span counted in a normalised copy of the text rather than in the input would cut the wrong
    // bytes.
    const std::string texts[] = {"\"apple\"", "  An apple,\tand a PEAR; plum!", "pear pear apple", "x plum y apple z"};
    for (const int32_t mode : {0, 1}) {
        for (const std::string &text : texts) {
            Matching m;
            set_compute_weight_mcatrules_context(m.options, mode);
            set_match_each_rule_mcatrules_context(m.options, 1);
            m.match(r.lines.rules, text);
            // Without this check the loop below would pass on an empty result.
            ASSERT_GT(m.result->nb_positions, 0) << text;
            for (int32_t k = 0; k < m.result->nb_positions; k++) {
                int32_t start = -1, end = -1;
                get_matchpos_mcat_result(&start, &end, k, m.result);
                ASSERT_GE(start, 0);
                // The end is the last byte of the match, so it has to stay below the size, not
                // merely reach it.
                ASSERT_LT(end, static_cast<int32_t>(text.size()));
                std::string cut = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
                // Matching ignores case ("PEAR" in the second text) but the span cuts the input as
                // written, so the cut is lowered before it is compared. The cast to unsigned char
                // keeps the argument of tolower in range for bytes above 127.
                for (char &ch : cut)
                    ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
                EXPECT_TRUE(cut == "apple" || cut == "pear" || cut == "plum") << text << " -> " << cut;
            }
            for (int32_t i = 0; i < get_nb_rules_mcat_result(m.result); i++) {
                // i is the place in the result and is what the span getters take; the number of
                // the rule in the set has to be looked up from it.
                const int32_t rule = get_internal_id_mcat_result(m.result, i);
                ASSERT_GT(get_nb_matches_in_rule_mcatrules_result(m.result, i), 0);
                int32_t start = -1, end = -1;
                get_rule_matchpos_mcatrules_result(&start, &end, i, 0, m.result);
                const std::string cut = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
                // Rule 1 knows only "plum" and rule 0 only "apple" and "pear", so a span filed
                // under the wrong rule fails here.
                if (rule == 1)
                    EXPECT_EQ(cut, "plum") << text;
                else
                    EXPECT_NE(cut, "plum") << text;
            }
        }
    }
}

// "pear" belongs to rule 1 but stands first in the text, so positions left in rule order would
// give "apple" first.
TEST(MatchDocument, MatchposSortsThePositions)
{
    MatchRules r({"\"apple\"", "\"pear\""}, "apple,0\npear,1\n");
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    const std::string text = "pear and apple";
    // The test does not ask for positions itself; after this call the option must be on.
    EXPECT_EQ(matchpos_mcatrules(m.result, text.c_str(), r.lines.rules, m.options, m.engine, nullptr, nullptr), 2);
    EXPECT_EQ(m.options->match_positions, 1);
    int32_t s0 = 0, e0 = 0, s1 = 0, e1 = 0;
    get_matchpos_mcat_result(&s0, &e0, 0, m.result);
    get_matchpos_mcat_result(&s1, &e1, 1, m.result);
    EXPECT_EQ(text.substr(static_cast<size_t>(s0), static_cast<size_t>(e0 - s0 + 1)), "pear");
    EXPECT_EQ(text.substr(static_cast<size_t>(s1), static_cast<size_t>(e1 - s1 + 1)), "apple");
}

// Rule 1's only term is raised when rule 0 matches: a macro of a later level.
TEST(MatchDocument, MacroLevelsCarryARuleToTheRulesUsingIt)
{
    // The word list has no entry for "a". The term of rule 1 is number 2, and here only the macro
    // can raise it.
    MatchRules r({"(AND,\"apple\",\"pear\")", "\"a\""}, "apple,0\npear,1\n");
    mcatrules *rules = r.lines.rules;
    const uint32_t set = r.add_set({2});
    // Rule 0 is on level 0 and raises the set {2}; rule 1 is on level 1 and raises nothing. Rule 0
    // needs the lower level, because term 2 has to be present by the time rule 1 is evaluated.
    rules->nb_macro_levels = 2;
    rules->rule_macro_level = test_rules_table(std::vector<uint32_t>{0, 1});
    rules->rule_macro_actions = test_rules_table(std::vector<uint32_t>{set, MCAT_RULES_NONE});
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    EXPECT_EQ(m.match(rules, "apple pear"), 2);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 1}));
    // With half of its AND missing, rule 0 does not match, its set is not raised, and rule 1 stays
    // out as well.
    EXPECT_EQ(m.match(rules, "apple"), 0);
}

TEST(MatchDocument, OnlyOrRuleMatchesWithoutEvaluation)
{
    MatchRules r({"(OR,\"kiwi\",\"plum\")"}, "kiwi,0\nplum,1\n");
    // The flag is set by hand. It fits this rule because any one term of a plain OR settles it:
    // "plum" raises term 1, and that alone reports rule 0.
    r.lines.rules->rule_only_or[0] = 1;
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    EXPECT_EQ(m.match(r.lines.rules, "a plum"), 1);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0}));
}

// "title" occurs only as a tag name and the first "apple" only as an attribute value, which leaves
// the "apple" in the paragraph as the one hit. Its span counts bytes of the page with its markup,
// not of the cleaned text.
TEST(MatchDocument, HtmlMarkupIsNotMatched)
{
    MatchRules r({"\"apple\"", "\"title\""}, "apple,0\ntitle,1\n");
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_positions_mcatrules_context(m.options, 1);
    const std::string page = "<html><title class=\"apple\">x</title><p>An apple</p></html>";
    EXPECT_EQ(m.match(r.lines.rules, page, "html"), 1);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0}));
    int32_t s = 0, e = 0;
    get_matchpos_mcat_result(&s, &e, 0, m.result);
    EXPECT_EQ(page.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), "apple");
}

// The sentence numbers of the stored records of a rule, in store order.
std::vector<int32_t> record_sentences(const Matching &m, int32_t rule)
{
    std::vector<int32_t> out;
    // The records are indexed by slot, not by rule number. A rule without records has a negative
    // slot and gives an empty list.
    const int32_t slot = get_slot_mcat_internal(m.engine->store, rule);
    if (slot >= 0)
        for (const mcat_record &r : m.engine->store->hit_records[static_cast<size_t>(slot)])
            out.push_back(r.v[MCAT_REC_SENTENCE]);
    return out;
}

// The empty piece between the first two stops takes no sentence number, so "Nothing here" is
// sentence 1 and the last sentence, with two hits, is 2. That gives 0, 2, 2.
TEST(MatchDocument, SentencesAreUnitsAndSpansStayInTheInput)
{
    MatchRules r({"(OR,\"apple\",\"pear\")"}, "apple,0\npear,1\n");
    r.lines.rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(r.lines.rules->sentence_tokenizer, nullptr);
    r.lines.rules->uses_sentences = 1;
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_each_rule_mcatrules_context(m.options, 1);
    const std::string text = "An apple. . Nothing here. A pear and an apple.";
    EXPECT_EQ(m.match(r.lines.rules, text), 1);
    EXPECT_EQ(record_sentences(m, 0), (std::vector<int32_t>{0, 2, 2}));
    ASSERT_EQ(m.result->nb_positions, 3);
    const char *expected[] = {"apple", "pear", "apple"};
    // The empty sentence is skipped in the numbering but its bytes still count: if they were left
    // out of the offsets, the second and third spans would cut the wrong text.
    for (int32_t k = 0; k < 3; k++) {
        int32_t s = 0, e = 0;
        get_matchpos_mcat_result(&s, &e, k, m.result);
        EXPECT_EQ(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), expected[k]) << k;
    }
}

TEST(MatchDocument, ParagraphsCutIntoSentencesNumberBoth)
{
    MatchRules r({"(OR,\"apple\",\"pear\")"}, "apple,0\npear,1\n");
    mcatrules *rules = r.lines.rules;
    cut_by(rules, 2);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    m.options->paragraph_markers_added = 1;   // this test's break matcher has no tag names to ignore
    EXPECT_EQ(m.match(rules, "An apple.\n\nA pear. An apple."), 1);
    std::vector<std::pair<int32_t, int32_t>> got;
    const int32_t slot = get_slot_mcat_internal(m.engine->store, 0);
    ASSERT_GE(slot, 0);
    // Sentence and paragraph numbers are read from the engine's store, which holds the records of
    // the latest match. The paragraph number is at index 9 of a record.
    for (const mcat_record &rec : m.engine->store->hit_records[static_cast<size_t>(slot)])
        got.emplace_back(rec.v[MCAT_REC_SENTENCE], rec.v[9]);
    // Paragraph numbers count the empty paragraph too; sentences run on over paragraphs.
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 2}, {2, 2}}));
}

// uses_sentences is not set here, so the length decides. "apple" is in sentence 1 when the text is
// cut and in sentence 0 when it is taken whole: 1,000,000 bytes stay whole, one byte more is cut.
TEST(MatchDocument, OnlyATextOverAMillionBytesIsCutIntoSentences)
{
    MatchRules r({"\"apple\""}, "apple,0\n");
    r.lines.rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    for (const size_t length : {size_t{1000000}, size_t{1000001}}) {
        std::string text = "x. apple.";
        // Pads the text to the exact length: 9 bytes at the start, 999,990 spaces and the closing
        // stop make 1,000,000.
        text.append(length - text.size() - 1, ' ');
        text.push_back('.');
        ASSERT_EQ(text.size(), length);
        Matching m;
        set_compute_weight_mcatrules_context(m.options, 0);
        EXPECT_EQ(m.match(r.lines.rules, text), 1);
        EXPECT_EQ(record_sentences(m, 0), (std::vector<int32_t>{length > 1000000 ? 1 : 0})) << length;
    }
}

// Records of a rule as (first word, sentence, paragraph number, field).
std::vector<std::array<int32_t, 4>> record_places(const Matching &m, int32_t rule)
{
    std::vector<std::array<int32_t, 4>> out;
    // As in record_sentences, a rule without records gives an empty list.
    const int32_t slot = get_slot_mcat_internal(m.engine->store, rule);
    if (slot >= 0)
        for (const mcat_record &r : m.engine->store->hit_records[static_cast<size_t>(slot)])
            out.push_back({r.v[MCAT_REC_FIRST_WORD], r.v[MCAT_REC_SENTENCE], r.v[9], r.v[MCAT_REC_FIELD]});
    return out;
}

// The title stands first in the document but gets the last words, since the default fields are
// numbered before the named one. Its sentences restart at 0 while its words run on, so a sentence
// number identifies a place only together with the field.
TEST(MatchXml, DefaultAndNamedFieldsAreNumberedAcrossTheDocument)
{
    MatchRules r({"\"apple\"", "\"pear\""}, "apple,0\n", {"body", "summary"}, {{"title", "pear,1\n"}});
    r.lines.rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    r.lines.rules->uses_sentences = 1;
    const mcat_field_manager *fields = r.lines.rules->field_manager;
    const auto title = static_cast<int32_t>(get_field_number_mcat_field_manager("title", fields));
    const auto body = static_cast<int32_t>(fields->default_field);
    // The title's number is looked up by name, while the second default field is expected one past
    // nb_fields.
    const auto summary = static_cast<int32_t>(fields->nb_fields + 1);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_positions_mcatrules_context(m.options, 1);
    const std::string doc =
        "<doc><title>A pear</title><body>An apple. More. Apple</body><summary>x. y apple</summary></doc>";
    EXPECT_EQ(m.match(r.lines.rules, doc, "xml"), 2);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 1}));
    // body: An apple More Apple (words 0-3, sentences 0-2); summary continues: x y apple
    // (words 4-6, sentences 3-4); the title restarts its sentences: A pear (words 7-8).
    using P = std::array<int32_t, 4>;
    EXPECT_EQ(record_places(m, 0), (std::vector<P>{{1, 0, 0, body}, {3, 2, 0, body}, {6, 4, 0, summary}}));
    EXPECT_EQ(record_places(m, 1), (std::vector<P>{{8, 0, 0, title}}));
    // The store keeps a word range for the field with both ends included: "A pear" covers words 7
    // and 8.
    EXPECT_EQ(m.engine->store->fields[static_cast<size_t>(title)].first_word, 7u);
    EXPECT_EQ(m.engine->store->fields[static_cast<size_t>(title)].last_word, 8u);
    ASSERT_EQ(m.result->nb_positions, 4);
    for (int32_t k = 0; k < m.result->nb_positions; k++) {
        int32_t s = 0, e = 0;
        get_matchpos_mcat_result(&s, &e, k, m.result);
        std::string cut = doc.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1));
        // One "Apple" in the body has a capital, and the span cuts it from the document as
        // written.
        cut[0] = static_cast<char>(tolower(static_cast<unsigned char>(cut[0])));
        EXPECT_TRUE(cut == "apple" || cut == "pear") << cut;
    }
}

TEST(MatchXml, AttributesRepeatedFieldsAndMissingFields)
{
    MatchRules r({"\"apple\"", "\"pear\"", "\"none\""}, "apple,0\n", {"body"},
                 {{"item\\kind=\"fruit\"", "pear,1\n"}, {"title", "kiwi,3\n"}});
    mcatrules *rules = r.lines.rules;
    // Term 2 is in no word list; it is raised when the field "title" is missing. The first
    // document has no title, so rule 2 matches. The second has one, and no fruit item either,
    // which leaves only rule 0.
    r.set_field_actions({{"title", {2}}});
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_each_rule_mcatrules_context(m.options, 1);
    const std::string doc = "<doc><item kind=\"tree\">pear</item><item kind=\"fruit\">a pear</item>"
                            "<item kind=\"fruit\">pear b</item><body>apple</body></doc>";
    EXPECT_EQ(m.match(rules, doc, "xml"), 3);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 1, 2}));
    // Only the two fruit items hold the named field's text.
    ASSERT_EQ(get_nb_matches_in_rule_mcatrules_result(m.result, 1), 2);
    for (int32_t k = 0; k < 2; k++) {
        int32_t s = 0, e = 0;
        get_rule_matchpos_mcatrules_result(&s, &e, 1, k, m.result);
        EXPECT_EQ(doc.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), "pear");
        // The first "fruit" in the document is the attribute of the second item, so a span taken
        // from the "tree" item's "pear" would lie before it and fail.
        EXPECT_GT(s, static_cast<int32_t>(doc.find("fruit")));
    }
    EXPECT_EQ(m.match(rules, "<doc><title>t</title><body>apple</body></doc>", "xml"), 1);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0}));
}

// The path asks for an item below a list below the root. An item directly under the root has the
// right element name but is not read, so its "plum" gives no match.
TEST(MatchXml, AnXPathNameSelectsItsElements)
{
    MatchRules r({"\"plum\""}, "", {}, {{"/doc/list/item", "plum,0\n"}});
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_positions_mcatrules_context(m.options, 1);
    const std::string doc = "<doc><item>x</item><list><item>a</item><item>a plum</item></list></doc>";
    EXPECT_EQ(m.match(r.lines.rules, doc, "xml"), 1);
    ASSERT_EQ(m.result->nb_positions, 1);
    int32_t s = 0, e = 0;
    get_matchpos_mcat_result(&s, &e, 0, m.result);
    EXPECT_EQ(doc.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), "plum");
    EXPECT_EQ(m.match(r.lines.rules, "<doc><item>plum</item></doc>", "xml"), 0);
}

// A weighted category "fruit" (threshold 1: apple 0.5, pear 1) beside the rules.
void add_weighted_categories(MatchRules &r)
{
    // The weighted matcher is built from files, so the tokenizer, the case settings and the
    // weights are first written to the rule set's own directory. Saving the rule set's tokenizer
    // lets both matchers cut words in the same way.
    const std::string tokenizer = r.dir.path() + "/words.tkzo";
    ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), r.tokenizer), 1);
    const std::string cases = r.dir.write("case.txt", "CASE_STANDARD\n\n");
    // Weights add up over the hits in a text: one apple gives 0.5 and stays below the threshold,
    // two give 1 and reach it, and one pear reaches it alone.
    const std::string weights = r.dir.write("weights.txt", "__threshold,fruit:1\napple,fruit:0.5\npear,fruit:1\n");
    const qv_test::QuietProgress quiet;
    r.lines.rules->wcat = build_from_file_wcat(weights.c_str(), tokenizer.c_str(), cases.c_str(), nullptr);
    ASSERT_NE(r.lines.rules->wcat, nullptr);
    // The pointer stored in the rule set is a use of the matcher and is counted as one.
    r.lines.rules->wcat->use_count++;
    r.lines.rules->has_wcat = 1;
}

// A category whose reported id lies past the rule set's rules (the weighted matcher's file
// maps ids freely) gets no rule concept number rather than one read beyond the table.
TEST(MatchDocument, CategoryIdPastTheRulesHasNoConcept)
{
    MatchRules r({"\"kiwi\"", "(OR[0.25],\"plum\")"}, "kiwi,0\nplum,1\n");
    add_weighted_categories(r);
    r.lines.rules->rule_concept_numbers = test_rules_table(std::vector<int32_t>{7, 8});
    wcat *w = r.lines.rules->wcat;
    // Maps the category's own id 0 to 3, which lies past rules 0 and 1 and past the two entries of
    // the concept table.
    w->id_map = new int32_t[1]{3};
    w->id_map_length = 1;
    for (const int32_t mode : {0, 4}) {
        Matching m;
        set_compute_weight_mcatrules_context(m.options, mode);
        // Apple and pear add up to 1.5 and pass the threshold, while "kiwi" matches rule 0. The
        // category comes first, under its mapped id.
        EXPECT_EQ(m.match(r.lines.rules, "apple kiwi pear"), 2) << mode;
        ASSERT_EQ(m.rules_found(), (std::vector<int32_t>{3, 0})) << mode;
        // The list may be longer than the number of reported rules, so only a minimum size is
        // required before its first two entries are read.
        ASSERT_GE(m.result->rule_concepts_out.size(), 2u) << mode;
        EXPECT_EQ(m.result->rule_concepts_out[0], static_cast<int32_t>(MCAT_RULES_NONE)) << mode;
        EXPECT_EQ(m.result->rule_concepts_out[1], 7) << mode;
    }
}

// Without a default field or a field "all" no term rule matches, but the weighted
// categories still read the text, HTML cleaned of its markup (two apples reach "fruit").
TEST(MatchDocument, NoFieldToMatchStillRunsTheWeightedCategories)
{
    MatchRules r({"\"pear\""}, "pear,0\n", {""}, {});
    add_weighted_categories(r);
    struct Case {
        const char *type;
        const char *text;
        int matched;
    };
    // As plain text the attribute counts as a word, so 0.5 + 0.5 reaches the threshold of 1. As
    // HTML only the visible apple is left, and 0.5 is too little. The single pear weighs 1 and is
    // enough.
    const Case cases[] = {{"txt", "<i class=\"apple\">an apple</i>", 1},
                          {"html", "<i class=\"apple\">an apple</i>", 0},
                          {"html", "<i>a pear</i>", 1}};
    for (const Case &c : cases) {
        Matching m;
        set_compute_weight_mcatrules_context(m.options, 0);
        EXPECT_EQ(m.match(r.lines.rules, c.text, c.type), c.matched) << c.type << " " << c.text;
        // The 0 expected here is the id of the category, not rule 0, whose "pear" has no field to
        // match in.
        EXPECT_EQ(m.rules_found(), (c.matched != 0 ? std::vector<int32_t>{0} : std::vector<int32_t>{})) << c.text;
    }
}

// Category ids and rule numbers overlap: "fruit" and the "kiwi" rule are both reported as 0. Only
// the place in the list tells them apart, so the checks below go by place.
TEST(MatchDocument, WeightedCategoriesJoinTheRules)
{
    MatchRules r({"\"kiwi\"", "(OR[0.25],\"plum\")"}, "kiwi,0\nplum,1\n");
    add_weighted_categories(r);
    const std::string text = "apple kiwi apple plum";
    for (const int32_t mode : {0, 4}) {
        Matching m;
        set_compute_weight_mcatrules_context(m.options, mode);
        set_match_each_rule_mcatrules_context(m.options, 1);
        EXPECT_EQ(m.match(r.lines.rules, text), 3) << mode;
        ASSERT_EQ(get_nb_rules_mcat_result(m.result), 3) << mode;
        // The category (id 0, score 1) is listed first; then the rules.
        EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 0, 1})) << mode;
        if (mode == 4) {
            EXPECT_FLOAT_EQ(m.result->rule_weights[0], 1.0f);
            // Place 2 holds rule 1, which brings the 0.25 written in its OR.
            EXPECT_FLOAT_EQ(m.result->rule_weights[2], 0.25f);
        }
        // The category has a span for each apple, although one apple alone would not reach its
        // threshold.
        ASSERT_EQ(get_nb_matches_in_rule_mcatrules_result(m.result, 0), 2) << mode;
        for (int32_t k = 0; k < 2; k++) {
            int32_t s = 0, e = 0;
            get_rule_matchpos_mcatrules_result(&s, &e, 0, k, m.result);
            EXPECT_EQ(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), "apple") << mode;
        }
        int32_t s = 0, e = 0;
        get_rule_matchpos_mcatrules_result(&s, &e, 2, 0, m.result);
        EXPECT_EQ(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), "plum") << mode;
    }
}

// Two one-term rules over the sample's matchers of every kind (concepts, classifiers,
// synonyms, a weighted category); null when the matchers could not be built.
std::unique_ptr<MatchRules> sample_matcher_rules()
{
    // The word lists are left empty because the matchers made from them are replaced below.
    auto r = std::make_unique<MatchRules>(std::vector<std::string>{"\"t0\"", "\"t1\""}, "",
                                          std::vector<std::string>{"body"},
                                          std::vector<std::pair<std::string, std::string>>{{"title", ""}});
    mcatrules *rules = r->lines.rules;
    // The table built by the fixture is released before the sample puts in its own. Clearing the
    // pointer matters if the sample fails: the rule set is then destroyed on return and must not
    // release the same table again.
    qv_free(rules->matchers);
    rules->matchers = nullptr;
    const qv_test::QuietProgress quiet;
    if (mcat_rules_sample::add_matchers(rules, r->dir.path()) != 1)
        return nullptr;
    return r;
}

// The sample's matchers of every kind: rule 0 is term 0 ([Person] in the default field),
// rule 1 term 1 (case-sensitive "pear" there); synonyms turn "big apple" into "new york".
TEST(MatchDocument, ConceptPassSynonymsAndWeightedCategories)
{
    std::unique_ptr<MatchRules> r = sample_matcher_rules();
    ASSERT_NE(r, nullptr);
    mcatrules *rules = r->lines.rules;
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    set_match_each_rule_mcatrules_context(m.options, 1);
    const std::string text = "Then John ate a pear";
    // The three are the category, which the pear's weight of 1 is enough for, then rule 1 for
    // "pear" and rule 0 for "John".
    EXPECT_EQ(m.match(rules, text), 3);
    // The category "fruit" (pear weighs 1) comes first, then the rules in the store's order:
    // a unit's own hits before the concept-pass hits within it.
    ASSERT_EQ(get_nb_rules_mcat_result(m.result), 3);
    EXPECT_EQ(get_internal_id_mcat_result(m.result, 1), 1);
    EXPECT_EQ(get_internal_id_mcat_result(m.result, 2), 0);
    const char *words[] = {"pear", "John"};
    // Place 0 is the category, so the rules start at place 1 and the expected words are read at i
    // - 1.
    for (int32_t i = 1; i < 3; i++) {
        ASSERT_GE(get_nb_matches_in_rule_mcatrules_result(m.result, i), 1) << i;
        int32_t s = 0, e = 0;
        get_rule_matchpos_mcatrules_result(&s, &e, i, 0, m.result);
        EXPECT_EQ(text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s + 1)), words[i - 1]);
    }
    // Two apples would reach "fruit"; as synonyms they are no fruit.
    EXPECT_EQ(m.match(rules, "an apple or an apple"), 1);
    EXPECT_EQ(m.match(rules, "a big apple, a big apple"), 0);
    // After the match the input holds the text with its synonyms replaced, not the text that was
    // passed in.
    EXPECT_EQ(m.input->text, "a new york, a new york");
}

TEST(MatchDocument, EarlierPositionMatcherListsWordSpansPerRule)
{
    MatchRules r({"\"apple\"", "\"pear\""}, "apple,0\npear,1\n");
    Matching m;
    EXPECT_EQ(matchpos_mcatrules_old(m.result, "pear apple x pear", r.lines.rules, m.options, m.engine), 3);
    // These spans count words, not bytes. The text is pear 0, apple 1, x 2, pear 3, and each match
    // adds its first and last word, which are equal for one-word terms.
    EXPECT_EQ(m.result->positions, (std::vector<int32_t>{0, 0, 1, 1, 3, 3}));
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{1, 0}));
    // The entries are indexes of matches in the list above, not words: place 0 is the "pear" rule,
    // and its hits are matches 0 and 2.
    EXPECT_EQ(m.result->rule_positions[0], (std::vector<int32_t>{0, 2}));
    // Only active rules take positions.
    add_active_rule_mcatrules_context(m.options, 0, 0);
    EXPECT_EQ(matchpos_mcatrules_old(m.result, "pear apple x pear", r.lines.rules, m.options, m.engine), 1);
    // Rule 0 is still the active rule in these options, and this set has a rule 0, so the zero
    // comes from the missing field and not from the filter.
    MatchRules none({"\"apple\""}, "apple,0\n", {""}, {});
    EXPECT_EQ(matchpos_mcatrules_old(m.result, "apple", none.lines.rules, m.options, m.engine), 0);
}

// A negative result puts the heavier rule first. Equal weights compare as 0 even though the other
// members differ, so the comparator leaves the order of ties open. Integers sort ascending,
// negative ones included.
TEST(MatchDocument, Comparators)
{
    const mcat_weighted_rule a{7, 2.0f, 0}, b{3, 1.5f, 1}, c{9, 1.5f, 2};
    EXPECT_LT(compare_by_weight(&a, &b), 0);
    EXPECT_GT(compare_by_weight(&b, &a), 0);
    EXPECT_EQ(compare_by_weight(&b, &c), 0);
    const int32_t x = -5, y = 3;
    EXPECT_LT(compare_ints(&x, &y), 0);
    EXPECT_GT(compare_ints(&y, &x), 0);
    EXPECT_EQ(compare_ints(&x, &x), 0);
}

}  // namespace

namespace {

// What a match reported, in full: rules in order, weights, and each rule's spans.
struct MatchSnapshot {
    int matched;
    std::vector<int32_t> rules;
    std::vector<float> weights;
    // One row for each reported rule, in the order of rules, with first and last bytes
    // alternating.
    std::vector<std::vector<int32_t>> spans;
    int32_t nb_positions;
    // The weights are compared exactly. Both sides do the same computation on the same document,
    // so even a tiny difference counts as a disagreement.
    bool operator==(const MatchSnapshot &o) const
    {
        return matched == o.matched && rules == o.rules && weights == o.weights && spans == o.spans &&
               nb_positions == o.nb_positions;
    }
};

// Copies what it needs out of the result, so the snapshot stays valid when the Matching is used
// again.
MatchSnapshot snapshot(Matching &m, const mcatrules *rules, const std::string &text)
{
    // The order of the members matters: a braced list is evaluated from left to right, so the
    // match has run before the rules and the number of positions are read.
    MatchSnapshot s{m.match(rules, text), m.rules_found(), {}, {}, m.result->nb_positions};
    for (int32_t i = 0; i < get_nb_rules_mcat_result(m.result); i++) {
        s.weights.push_back(m.result->rule_weights[static_cast<size_t>(i)]);
        std::vector<int32_t> row;
        for (int32_t k = 0; k < get_nb_matches_in_rule_mcatrules_result(m.result, i); k++) {
            int32_t first = 0, last = 0;
            get_rule_matchpos_mcatrules_result(&first, &last, i, k, m.result);
            row.push_back(first);
            row.push_back(last);
        }
        s.spans.push_back(row);
    }
    return s;
}

// One engine kept over documents of different sizes and hit counts reports for each what a
// fresh engine reports: nothing the scratch keeps from an earlier document leaks into a
// later one (more rules, spans or categories before, fewer after, and back).
void expect_warm_engine_agrees(const mcatrules *rules, const std::vector<std::string> &documents,
                               void (*prepare)(mcatrules_context *) = nullptr)
{
    // Mode 0 lists rules in evaluation order and mode 4 by weight. Each mode starts with its own
    // warm Matching.
    for (const int32_t mode : {0, 4}) {
        Matching warm;
        set_compute_weight_mcatrules_context(warm.options, mode);
        set_match_each_rule_mcatrules_context(warm.options, 1);
        if (prepare != nullptr)
            prepare(warm.options);
        // The second pass puts the first document right after the last one, a change the first
        // pass does not have, and meets every document again with a used engine.
        for (int pass = 0; pass < 2; pass++) {
            for (const std::string &text : documents) {
                Matching fresh;
                set_compute_weight_mcatrules_context(fresh.options, mode);
                set_match_each_rule_mcatrules_context(fresh.options, 1);
                if (prepare != nullptr)
                    prepare(fresh.options);
                // Both sides use the same rule set and equal options, prepare included, so a
                // difference points to what the warm Matching kept.
                const MatchSnapshot expected = snapshot(fresh, rules, text);
                const MatchSnapshot got = snapshot(warm, rules, text);
                EXPECT_TRUE(got == expected) << "mode " << mode << ", pass " << pass << ": " << text;
            }
        }
    }
}

TEST(MatchWarmEngine, SentencesRulesAndCategoriesAgreeWithAFreshEngine)
{
    MatchRules r({"(AND,\"apple\",\"pear\")", "(OR[0.25],\"kiwi\",\"apple\")", "(SENT,\"plum\",\"pear\")",
                  "(OR[0.75],\"plum\")"},
                 "apple,0\npear,1\nkiwi,2\napple,3\nplum,4\npear,5\nplum,6\n");
    add_weighted_categories(r);
    r.lines.rules->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    ASSERT_NE(r.lines.rules->sentence_tokenizer, nullptr);
    r.lines.rules->uses_sentences = 1;
    // The documents go from many hits to none, then to a single word and back to many. A list that
    // kept its earlier length would show in the short ones. The category comes and goes as well:
    // "plum" has no weight in it.
    expect_warm_engine_agrees(r.lines.rules,
                              {"An apple and a pear. A plum, a pear. Kiwi kiwi apple. Pear plum apple pear.",
                               "nothing at all", "plum", "apple. pear. plum pear. kiwi.",
                               "A pear. An apple, an apple, an apple. Plum and pear. Apple pear kiwi plum."});
}

// Paragraphs cut into sentences: the engine's paragraph and sentence tokens and its unit
// texts serve one document after another.
TEST(MatchWarmEngine, ParagraphsOfSentencesAgreeWithAFreshEngine)
{
    // The empty document follows a full one, so paragraphs or sentences left over from the first
    // would be reported for it. The option is passed as a function because both the warm and the
    // fresh side need it.
    MatchRules r({"(AND,\"apple\",\"pear\")", "(SENT,\"plum\",\"pear\")", "(OR[0.75],\"plum\")"},
                 "apple,0\npear,1\nplum,2\npear,3\nplum,4\n");
    mcatrules *rules = r.lines.rules;
    cut_by(rules, 2);
    // This test's break matcher has no tag names to ignore.
    expect_warm_engine_agrees(rules,
                              {"An apple.\n\nA pear. A plum.\nplum pear. x", "", "pear",
                               "Plum. Pear\nplum, pear.\n\n\napple. Apple pear plum. Pear.\nplum"},
                              [](mcatrules_context *o) { o->paragraph_markers_added = 1; });
}

// A word-mode sentence token holds a token of the rule set's word tokenizer: the engine
// gives it back with each document, so the engine outlives the rule sets it matched (and
// the break-mode token it keeps reads nothing of theirs).
TEST(MatchWarmEngine, AnEngineOutlivesTheRuleSetsItMatched)
{
    // Declared outside the loop, so the engine lives on while each rule set is destroyed at the
    // end of its turn.
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    // The order switches from word mode to break mode and back, then repeats word mode with a new
    // rule set, where a token kept from the previous one would refer to a destroyed tokenizer.
    for (const bool word_mode : {true, false, true, true}) {
        MatchRules r({"\"apple\"", "(SENT,\"apple\",\"pear\")"}, "apple,0\napple,1\npear,2\n");
        mcatrules *rules = r.lines.rules;
        rules->sentence_tokenizer =
            word_mode ? build_sentence_tkzo(r.tokenizer) : build_from_config_str_sentence_tkzo(".", nullptr);
        ASSERT_NE(rules->sentence_tokenizer, nullptr);
        rules->uses_sentences = 1;
        // Rule 0 must be reported, and reported first, in both modes; whether rule 1 joins it is
        // not checked.
        EXPECT_GE(m.match(rules, "An apple and a pear. An apple."), 1) << word_mode;
        EXPECT_EQ(m.rules_found()[0], 0) << word_mode;
    }
}

TEST(MatchWarmEngine, ConceptsClassifiersAndSynonymsAgreeWithAFreshEngine)
{
    std::unique_ptr<MatchRules> r = sample_matcher_rules();
    ASSERT_NE(r, nullptr);
    mcatrules *rules = r->lines.rules;
    // A document rewritten by synonyms stands between others that are matched as written, and the
    // last one is empty, so rewritten text or concept hits carried over would change a later
    // result.
    expect_warm_engine_agrees(rules, {"Then John ate a pear", "an apple or an apple", "a big apple, a big apple",
                                      "John and Mary ate a pear and a pear", ""});
}

}  // namespace
