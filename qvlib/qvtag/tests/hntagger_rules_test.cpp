// Grammatical rules: their compilation into the tagger (accepted and dropped lines, the
// messages that stop it, the private work directory), their matching through the tagging
// pipeline (adjacent tags, the virtual separator, plain words, the weight that changes
// nothing, several rules and lengths), and the syntax classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/tests/hntagger_stage_test_support.h"

using namespace hntagger_stage_test;

namespace {

class HntaggerRules : public StageTest {
  protected:
    int compile(const std::string &rules)
    {
        return add_rules_hntagger_in(tagger_, file("rules.txt", rules).c_str(), dir_.path().c_str());
    }
};

TEST_F(HntaggerRules, CompilationFillsTheTablesAndDropsUnevenLines)
{
    qv_test::ErrorRecorder errors;
    // A file of the work file's name where the build runs is neither read nor written.
    file("tmp.rules.txt", "keep\n");
    ASSERT_EQ(compile("# a comment\n"
                      ":DT/:NN$DT/NN$100\n"
                      ":DT/:NN/:VB$DT/NN$100\n"   // three inputs, two outputs: dropped
                      "$DT$7\n"                   // no input: dropped
                      ":sep/the/:NN$sep/DT/NN$40\n"),
              1);
    EXPECT_EQ(errors.count(), 0u);
    ASSERT_EQ(tagger_->rule_count, 2);
    EXPECT_EQ(tagger_->rule_weights[0], 100);
    EXPECT_EQ(tagger_->rule_lengths[1], 3);
    EXPECT_EQ(get_at_static_dl2_tab(tagger_->rule_inputs, 1, 1), code("the"));
    EXPECT_EQ(get_at_static_dl2_tab(tagger_->rule_outputs, 1, 1), code(":DT"));
    EXPECT_EQ(get_at_static_dl2_tab(tagger_->rule_outputs, 1, 0), code(":sep"));
    ASSERT_NE(tagger_->rule_fso, nullptr);
    // The sequences went through a private directory that is gone.
    EXPECT_EQ(entries_in(dir_.path()), 3u);   // dic.txt, rules.txt and the stranger
    EXPECT_EQ(qv_test::bytes_of_file(dir_.at("tmp.rules.txt")), "keep\n");
    display_rule_hntagger(nullptr, 0, tagger_);
}

TEST_F(HntaggerRules, ASecondRuleOverTheSameInputsIsDroppedQuietly)
{
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(compile(":DT/:NN$DT/NN$100\n:NN$NN$20\n:DT/:NN$DT/NN$200\n:DT/:VB$DT/VB$150\n"), 1);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_EQ(tagger_->rule_count, 3);
    EXPECT_EQ(tagger_->rule_weights[2], 150);
    EXPECT_EQ(tag("the walk"), "the/DT/the walk/VB/walk");
    EXPECT_EQ(weight_of(1, ":NN"), 100);   // the first rule over these inputs, not the dropped one
    EXPECT_EQ(weight_of(1, ":VB"), 150);
}

TEST_F(HntaggerRules, AStoppedCompilationLeavesNoRulesAndTaggingGoesOn)
{
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(compile(":DT/:NN$DT/NN$100\n"), 1);
    // An unknown output tag warns and stops after its line.
    EXPECT_EQ(compile(":DT/:NN$DT/NN$100\n:DT/:VB$DT/XYZ$5\n:NN$NN$5\n"), 0);
    EXPECT_TRUE(errors.any_contains("Unknown term :XYZ in rule :DT/:VB$DT/XYZ$5.")) << errors.last();
    EXPECT_EQ(errors.raised().back().code, QV_ERR_WARNING);
    EXPECT_EQ(tagger_->rule_count, 0);
    EXPECT_EQ(tagger_->rule_fso, nullptr);
    EXPECT_EQ(tag("the walk"), "the/DT/the walk/VB/walk");
    // A line without its second "$".
    EXPECT_EQ(compile(":DT/:NN$DT/NN$100\n:DT$DT\n"), 0);
    EXPECT_EQ(errors.last(), "Bad format for rule :DT$DT.");
    EXPECT_EQ(tagger_->rule_count, 0);
    EXPECT_EQ(tag("the walk"), "the/DT/the walk/VB/walk");
    EXPECT_EQ(add_rules_hntagger(tagger_, dir_.at("none.txt").c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir_.at("none.txt") + ".");
    EXPECT_EQ(add_rules_hntagger_in(tagger_, file("r.txt", ":NN$NN$1\n").c_str(), dir_.at("no/dir").c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to create the temporary file tmp.rules.txt");
}

struct MatchCase {
    const char *rules;
    const char *text;
    const char *tagged;
    uint32_t word;          // whose candidate weight is checked
    const char *tag;
    int64_t weight;
};

const MatchCase kMatches[] = {
    // Determiner and noun over every adjacent pair that has them.
    {":DT/:NN$DT/NN$100\n", "the walk that walk", "the/DT/the walk/NN/walk that/DT/that walk/NN/walk", 3, ":NN", 100},
    {":DT/:NN$DT/NN$100\n", "the walk that walk", "the/DT/the walk/NN/walk that/DT/that walk/NN/walk", 2, ":DT", 100},
    {":DT/:NN$DT/NN$100\n", "walk walk", "walk/VB/walk walk/VB/walk", 1, ":NN", 0},
    // The virtual separator anchors at the text start only.
    {":sep/:NN$sep/NN$100\n", "walk", "walk/NN/walk", 0, ":NN", 100},
    {":sep/:NN$sep/NN$100\n", "the walk", "the/DT/the walk/VB/walk", 1, ":NN", 0},
    // Weight 50000 matches and changes nothing.
    {":DT/:NN$DT/NN$50000\n", "the walk", "the/DT/the walk/VB/walk", 1, ":NN", 0},
    // A plain word raises its candidate named by the output; a position read through a tag
    // raises the candidate it was read through, whatever the output says.
    {"that/:NN$DT/VB$100\n", "that walk", "that/DT/that walk/NN/walk", 0, ":DT", 100},
    {"that/:NN$IN/VB$100\n", "that walk", "that/IN/that walk/NN/walk", 0, ":IN", 100},
    {"that/:NN$NN/VB$100\n", "that walk", "that/DT/that walk/NN/walk", 0, ":DT", 0},
    // The greater weight wins; a lower rule does not lower it.
    {":DT/:NN$DT/NN$100\n:NN$NN$20\n:DT/:VB$DT/VB$150\n", "the walk", "the/DT/the walk/VB/walk", 1, ":NN", 100},
    // A comma is a word like any other in a rule's inputs.
    {",/:NN$sep/NN$100\n", "walk , walk", "walk/VB/walk ,/sep/, walk/NN/walk", 2, ":NN", 100},
    {":DT/:NN$DT/NN$5\n:NN/,$NN/sep$100\n", "the walk ,", "the/DT/the walk/NN/walk ,/sep/,", 1, ":NN", 100},
    // Longer rules and rules starting at any word.
    {":DT/:JJ/:NN$DT/JJ/NN$90\n", "walk the big walk", "walk/VB/walk the/DT/the big/JJ/big walk/NN/walk", 3, ":NN",
     90},
};

TEST_F(HntaggerRules, MatchesRaiseThePreferredCandidates)
{
    for (const MatchCase &c : kMatches) {
        SCOPED_TRACE(std::string(c.rules) + c.text);
        ASSERT_EQ(compile(c.rules), 1);
        EXPECT_EQ(tag(c.text), c.tagged);
        EXPECT_EQ(weight_of(c.word, c.tag), c.weight);
    }
}

TEST_F(HntaggerRules, ATaggerWithoutRulesOrWithRulesDisabledSkipsTheStage)
{
    ASSERT_EQ(compile("# nothing\n"), 1);
    EXPECT_EQ(tagger_->rule_count, 0);
    EXPECT_EQ(tag("the walk"), "the/DT/the walk/VB/walk");
    ASSERT_EQ(compile(":DT/:NN$DT/NN$100\n"), 1);
    set_disable_rules(1);
    EXPECT_EQ(tag("the walk"), "the/DT/the walk/VB/walk");
    set_disable_rules(0);
    EXPECT_EQ(tag("the walk"), "the/DT/the walk/NN/walk");
}

TEST_F(HntaggerRules, TheTraceShowsEachFiredRule)
{
    ASSERT_EQ(compile(":DT/:NN$DT/NN$100\n"), 1);
    const std::string all = traced("the walk");
    EXPECT_NE(all.find("TRACE: match rule 0\nRULE 0 weight=100 len=2\nOUTPUT: :DT/:DT :NN/:NN \n"
                       "INPUT:walk(1)the(0)\nEND OF RULE MATCH\n\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("AFTER GRAMMATICAL RULES:"), std::string::npos);
}

std::vector<int32_t> classes(const hntagger *tagger, const char *name)
{
    dl_tab *list = init_dl_tab(4);
    const int n = get_pps_syntax_hntagger(list, name, tagger);
    std::vector<int32_t> out;
    for (int i = 0; i <= n; i++)
        out.push_back(get_at_dl_tab(list, static_cast<uint32_t>(i)));
    free_dl_tab(list);
    return out;
}

TEST_F(HntaggerRules, SyntaxClassesAreLookedUpBySymbol)
{
    const int32_t end = static_cast<int32_t>(QV_END_OF_LIST);
    EXPECT_EQ(classes(tagger_, ":NN"), (std::vector<int32_t>{end}));   // no tables yet
    ASSERT_EQ(set_syntax_hntagger(tagger_, file("syntax.txt", ":NN N/NOUN\n\n:VB\tV\n:DT DET\n:DT D\n").c_str()), 1);
    EXPECT_EQ(classes(tagger_, ":NN"), (std::vector<int32_t>{code("N"), code("NOUN"), end}));
    EXPECT_EQ(classes(tagger_, ":VB"), (std::vector<int32_t>{code("V"), end}));
    EXPECT_EQ(classes(tagger_, ":DT"), (std::vector<int32_t>{code("D"), end}));   // the later line wins
    EXPECT_EQ(classes(tagger_, ":JJ"), (std::vector<int32_t>{end}));            // known, no classes
    EXPECT_EQ(classes(tagger_, "zzz"), (std::vector<int32_t>{code("##"), code("WORD"), code("CAN"), end}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(set_syntax_hntagger(tagger_, dir_.at("none.txt").c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir_.at("none.txt") + ".");
    EXPECT_EQ(classes(tagger_, ":NN"), (std::vector<int32_t>{end}));
}

}   // namespace
