/*
 * Builds rule sets from configuration text and sorts rule files by macro use, then checks tables,
 * messages, output files and matches. A build test hands its text to the fixture, which writes it
 * to a scratch directory, points the options at it and returns a set that the test's holder
 * releases. Results are judged in three ways: by reading the set's arrays, by matching small
 * documents with weights turned off, and by saving, loading and comparing bytes. Failing builds
 * are followed through recorded errors, captured diagnostics and the parse log, and several tests
 * also require the temporary directory to be empty afterwards.
 */
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "mcat_match_fixture.h"
#include "qvstd/d_strings.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_file_sort.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"

using mcat_test::Matching;

namespace {

using Diagnostics = mcat_test::BuildDiagnostics;

using mcat_test::read_whole_file;

// Counts directory entries apart from "." and "..". A directory that cannot be opened counts as 0,
// the same as an empty one.
size_t nb_entries(const std::string &dir)
{
    size_t n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

// Releases the set when the test's scope ends, also when a failed ASSERT leaves the test early. It
// has no copy protection, so build it in place from the returned pointer: two copies would release
// the same set.
struct RulesPtr {
    mcatrules *r = nullptr;
    ~RulesPtr() { rm_mcatrules(r, 0); }
};

// The workspace has to stay the first member. The three references after it bind to its parts, and
// members are initialised in the order of their declaration.
class BuildTest : public ::testing::Test {
  protected:
    mcat_test::BuildWorkspace workspace;
    const qv_test::ScratchDir &dir = workspace.dir;
    const std::string &tokenizer_path = workspace.tokenizer_path;
    const std::string &temp_dir = workspace.temp_dir;
    Diagnostics diagnostics;
    mcat_rule_set_build_options options;
    mcat_rule_set_build_report report;

    // The options hold bare pointers, so the strings behind them must outlive the builds; the
    // paths belong to the fixture for that reason.
    void SetUp() override
    {
        options.tokenizer_path = tokenizer_path.c_str();
        options.log_directory = dir.path().c_str();
    }
    // Writes the text under the given name and builds from it. Other options set by a test stay in
    // force for its later builds, and the report is the one of the latest build.
    mcatrules *build(const std::string &config, const std::string &name = "rules.cfg")
    {
        const std::string path = dir.write(name, config);
        options.config_path = path.c_str();
        mcatrules *r = build_from_config_mcatrules(options, &report);
        // The path string dies with this call, so the pointer to it is taken out of the options
        // first.
        options.config_path = nullptr;
        return r;
    }
    std::string log() const { return read_whole_file(dir.at(MCAT_PARSE_ERROR_LOG)); }
    // An extractor knowing one concept, PERSON.
    void with_person_concept()
    {
        // Kept in a member, since the options store just the pointer to its characters.
        concepts_file = concepts_test::save_word_extractor(dir.at("concepts"), {{"PERSON", "John"}});
        options.concepts_path = concepts_file.c_str();
    }
    std::string concepts_file;
};

// Lines holding nothing but line ends are not rules and do not count as failures. Even without
// rules the set has one macro level and the field "all" as number 0.
TEST_F(BuildTest, EmptyLinesGiveNoRulesNoMatcherAndTheFieldAll)
{
    RulesPtr r{build("\n\r\n\n")};
    ASSERT_NE(r.r, nullptr);
    EXPECT_EQ(r.r->nb_rules, 0u);
    EXPECT_EQ(r.r->nb_terms, 0u);
    EXPECT_EQ(r.r->matchers, nullptr);
    EXPECT_EQ(r.r->nb_macro_levels, 1u);
    ASSERT_EQ(r.r->field_manager->nb_fields, 1u);
    EXPECT_STREQ(get_field_name_mcat_field_manager(0, r.r->field_manager), "all");
    EXPECT_EQ(nb_entries(temp_dir), 0u) << "the working directory is removed";
}

TEST_F(BuildTest, FailedRulesKeepTheirIndexNeverMatchAndAreLogged)
{
    // Names are matched to rules by index, so the log can name the two broken lines.
    d_strings *names = init_d_strings(4);
    for (const char *n : {"good", "broken", "nocolon", "after"})
        d_strings_add_str(names, n);
    options.rule_names = names;
    qv_test::ErrorRecorder errors;
    RulesPtr r{build("R0:(OR,\"apple\")\n"
                     "R1:(AND,\"apple\",\n"
                     "(AND \"apple\"\n"
                     "R3:(AND,\"pear\",\"apple\")\n")};
    rm_d_strings(names, 0);
    ASSERT_NE(r.r, nullptr);
    // Rules that fail to parse do not raise an error. They appear in the report, in a warning and
    // in the log, and the build goes on.
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(report.nb_rules, 4u);
    EXPECT_EQ(report.nb_not_parsed, 2u);
    EXPECT_EQ(r.r->nb_rules, 4u);
    // Both replacements hold the term and its negation: four cells and more each.
    EXPECT_GT(r.r->rule_cell_count[1], 3u);
    EXPECT_GT(r.r->rule_cell_count[2], 3u);
    EXPECT_NE(diagnostics.texts().find("WARNING: 2 rule(s) not parsed. please check parse_error_log file.\n"),
              std::string::npos);
    const std::string text = log();
    EXPECT_NE(text.find("Rule not parsed. Name:broken --- Rule: "), std::string::npos) << text;
    EXPECT_NE(text.find("Rule not parsed. Name:nocolon --- Rule: "), std::string::npos) << text;

    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    // The match returns the number of rules that hold: rule 0 by apple and rule 3 by both words.
    EXPECT_EQ(m.match(r.r, "apple and pear"), 2);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{0, 3}));
}

TEST_F(BuildTest, RuleNumbersTheParserRefusesAreNotKeptByTheReplacement)
{
    // Kept, the number would fail the replacement too and with it the whole set.
    qv_test::ErrorRecorder errors;
    RulesPtr r{build("R99999999999:(AND,\"a\"\nR10000000:(OR,\"a\")\nR1:(OR,\"a\")\n")};
    ASSERT_NE(r.r, nullptr) << errors.last();
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(report.nb_not_parsed, 2u);
    EXPECT_EQ(r.r->nb_rules, 3u);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    EXPECT_EQ(m.match(r.r, "a"), 1);
    // The last line is written as R1 but is the third line, so it is found as rule 2: the index
    // comes from the order of lines, not from the number written.
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{2}));
}

// A build notes whether a rule needs word positions and whether the set needs sentence or
// paragraph bounds. Operator names count only as operators: "x SENT, y" and "b NOTINPAR z" are
// quoted terms and set nothing. A weight bracket or a blank after the name must not hide the
// operator, and DIST needs positions but no bounds.
TEST_F(BuildTest, PositionUseComesFromTheOperators)
{
    struct Case {
        const char *rule;
        uint8_t positional;
        uint32_t sentences, paragraphs;
    };
    const Case cases[] = {
        {"(SENT[0.5],\"a\",\"b\")", 1, 1, 0},
        {"(PAR ,\"a\",\"b\")", 1, 0, 1},
        {"(AND,\"x SENT, y\",\"b NOTINPAR z\")", 0, 0, 0},
        {"(PARPOS_2,\"a\")", 1, 0, 1},
        {"(MAXSENT_2,\"a\",\"b\")", 1, 1, 0},
        {"(DIST_3,\"a\",\"b\")", 1, 0, 0},
        {"(MIN_2,\"a\",\"b\",\"c\")", 0, 0, 0},
    };
    for (const Case &c : cases) {
        // A set is built per case because the sentence and paragraph flags belong to the whole
        // set, and one case would otherwise set them for another.
        RulesPtr r{build(std::string("0:") + c.rule + "\n")};
        ASSERT_NE(r.r, nullptr) << c.rule;
        EXPECT_EQ(report.nb_not_parsed, 0u) << c.rule;
        EXPECT_EQ(r.r->rule_positional[0], c.positional) << c.rule;
        EXPECT_EQ(r.r->uses_sentences, c.sentences) << c.rule;
        EXPECT_EQ(r.r->uses_paragraphs, c.paragraphs) << c.rule;
    }
}

TEST_F(BuildTest, SentenceAndParagraphRulesWithBracketsMatch)
{
    RulesPtr r{build("0:(SENT[0.5],\"apple\",\"pear\")\n1:(PAR ,\"kiwi\",\"plum\")\n")};
    ASSERT_NE(r.r, nullptr);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    // Without a sentence tokenizer the text is one unit: only the positions decide.
    EXPECT_EQ(m.match(r.r, "An apple and a pear, kiwi and plum."), 2);
    // Without pear the SENT rule fails, while kiwi and plum still satisfy PAR.
    EXPECT_EQ(m.match(r.r, "An apple, kiwi and plum."), 1);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{1}));
}

TEST_F(BuildTest, UnreadableConfigurationGivesNoRuleSet)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("missing.cfg");
    options.config_path = missing.c_str();
    EXPECT_EQ(build_from_config_mcatrules(options, &report), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

TEST_F(BuildTest, EntryFileThatCannotBeCreatedGivesNoRuleSet)
{
    // The entry file's name (base + ".tc.a0.tmp") passes the longest name a directory holds.
    qv_test::ErrorRecorder errors;
    // The configuration's own name, 250 characters, still fits the usual limit of 255, so it can
    // be written and read. Adding the ten characters of the suffix gives 260, and the failure
    // comes at the entry file.
    const std::string name(250, 'c');
    RulesPtr r{build("0:(OR,\"apple\")\n", name)};
    EXPECT_EQ(r.r, nullptr);
    EXPECT_TRUE(errors.any_contains(": cannot open file for writing\n")) << errors.last();
    EXPECT_EQ(nb_entries(temp_dir), 0u);
}

// Two different failures: a tokenizer file that does not exist, and one that opens but whose
// content is not recognised. The second must also be found in the parse log.
TEST_F(BuildTest, TokenizerFileProblemsGiveNoRuleSet)
{
    const std::string missing = dir.at("none.tkzo"), other = dir.write("other.tkzo", std::string(16, '\x07'));
    options.tokenizer_path = missing.c_str();
    EXPECT_EQ(build("0:(OR,\"a\")\n"), nullptr);
    EXPECT_NE(diagnostics.texts().find("Unable to open " + missing + ".\n"), std::string::npos);
    options.tokenizer_path = other.c_str();
    EXPECT_EQ(build("0:(OR,\"a\")\n"), nullptr);
    EXPECT_NE(diagnostics.texts().find("Unknown file type in " + other + ".\n"), std::string::npos);
    EXPECT_NE(log().find("Unknown file type in"), std::string::npos);
}

TEST_F(BuildTest, TermsWithoutATokenizerAreAnError)
{
    qv_test::ErrorRecorder errors;
    options.tokenizer_path = nullptr;
    RulesPtr r{build("0:(OR,\"apple\")\n")};
    EXPECT_EQ(r.r, nullptr);
    EXPECT_TRUE(errors.any_contains("rules have terms but no tokenizer was given")) << errors.last();
    // The missing tokenizer matters just when there is a term to split, so a configuration without
    // rules still builds.
    RulesPtr empty{build("\n")};
    EXPECT_NE(empty.r, nullptr) << "no term, nothing to tokenize";
}

// The ending _Q marks a term as quiet and is not part of the word to look for: "apple_Q" matches
// plain apple, and the rule still needs it in order to hold.
TEST_F(BuildTest, QualifierTermsAreQuietAndMatchWithoutTheirMark)
{
    RulesPtr r{build("0:(AND,\"apple_Q\",\"pear\")\n")};
    ASSERT_NE(r.r, nullptr);
    ASSERT_EQ(r.r->nb_terms, 2u);
    EXPECT_EQ(r.r->term_quiet[0], 1);
    EXPECT_EQ(r.r->term_quiet[1], 0);
    // The ordinal counts a term within its rule, from 0.
    EXPECT_EQ(r.r->term_ordinals[1], 1);
    // Terms without metadata report their positions, the last one too.
    EXPECT_EQ(r.r->term_report_position[0], 1);
    EXPECT_EQ(r.r->term_report_position[1], 1);
    EXPECT_EQ(r.r->term_concept_numbers[1], static_cast<int32_t>(MCAT_RULES_NONE));
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    EXPECT_EQ(m.match(r.r, "apple pear"), 1);
}

// Levels measure how deep rules refer to one another. Without references there is one; a rule that
// uses rule 0 adds a second, since rule 0 must be decided before it. Rules that refer to each
// other in a circle have no such order, and the build fails.
TEST_F(BuildTest, MacroLevelsAndCycles)
{
    {
        RulesPtr r{build("0:(OR,\"apple\")\n1:(OR,\"pear\")\n")};
        ASSERT_NE(r.r, nullptr);
        EXPECT_EQ(r.r->nb_macro_levels, 1u);
    }
    {
        RulesPtr r{build("0:(OR,\"apple\")\n1:(AND,_tmac:\"@0\",\"pear\")\n")};
        ASSERT_NE(r.r, nullptr);
        EXPECT_EQ(r.r->nb_macro_levels, 2u);
        ASSERT_NE(r.r->rule_macro_actions, nullptr);
        // Rule 0 is referred to, so it has an action that tells the referring rule when it holds.
        EXPECT_NE(r.r->rule_macro_actions[0], MCAT_RULES_NONE);
        Matching m;
        set_compute_weight_mcatrules_context(m.options, 0);
        // Rule 0 holds by apple, which with pear makes rule 1 hold as well. In the next document
        // pear alone is not enough for either.
        EXPECT_EQ(m.match(r.r, "apple pear"), 2);
        EXPECT_EQ(m.match(r.r, "pear"), 0);
    }
    {
        // The failed rule's reference to rule 1 goes with it: no cycle is left.
        RulesPtr r{build("0:(AND,_tmac:\"@1\",\n1:(AND,_tmac:\"@0\",\"b\")\n")};
        ASSERT_NE(r.r, nullptr);
        EXPECT_EQ(report.nb_not_parsed, 1u);
        EXPECT_EQ(r.r->nb_macro_levels, 2u);
    }
    qv_test::ErrorRecorder errors;
    RulesPtr r{build("0:(AND,_tmac:\"@1\",\"a\")\n1:(AND,_tmac:\"@0\",\"b\")\n")};
    EXPECT_EQ(r.r, nullptr);
    EXPECT_TRUE(errors.any_starts_with("Cyclic rules")) << errors.last();
}

// Checking parses the rules and reports on them, but the answer is null even when all are fine. A
// caller must tell success from the diagnostics, not from the pointer.
TEST_F(BuildTest, CheckOnlyReturnsNoRuleSet)
{
    options.check_only = 1;
    EXPECT_EQ(build("0:(OR,\"apple\")\n"), nullptr);
    EXPECT_NE(diagnostics.texts().find("Rule Parsed.\n"), std::string::npos);
}

TEST_F(BuildTest, ParseLogGoesWhereTheCallerSays)
{
    const std::string logs = dir.at("logs");
    // Created by the test beforehand and used in place of the fixture's usual log directory.
    ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
    options.log_directory = logs.c_str();
    RulesPtr r{build("0:(AND,\n")};
    ASSERT_NE(r.r, nullptr);
    EXPECT_NE(read_whole_file(logs + "/" + MCAT_PARSE_ERROR_LOG).find("Rule not parsed."), std::string::npos);
}

// Plain, fielded, macro, concept and weighted rules in one configuration.
const char kMixed[] =
    "R0:(AND,\"apple\",\"pear\")\n"
    "R1:(AND,_title:\"kiwi\")\n"
    "R2:(AND,_tmac:\"@0\",\"plum\")\n"
    "R3:(AND,\"[PERSON]\")\n"
    "R4:(OR[0.5],\"fig\",\"date\")\n";

TEST_F(BuildTest, MixedConfigurationMatchesDocuments)
{
    with_person_concept();
    // Terms without a field are then looked for in body and not in title, which the second
    // document below relies on.
    options.default_fields = "body";
    RulesPtr r{build(kMixed)};
    ASSERT_NE(r.r, nullptr);
    EXPECT_EQ(report.nb_not_parsed, 0u);
    EXPECT_NE(r.r->concept_matcher, nullptr);
    ASSERT_NE(r.r->nb_node_weights, 0u);
    // Every rule reads its own entries: plain ones without brackets, the bracket's for R4.
    EXPECT_EQ(r.r->node_weights[r.r->rule_node_start[0]], 1.0f);
    EXPECT_EQ(r.r->node_weights[r.r->rule_node_start[4]], 0.5f);
    EXPECT_LT(r.r->rule_node_start[0], r.r->rule_node_start[4]);
    EXPECT_EQ(r.r->nb_macro_levels, 2u);
    EXPECT_EQ(nb_entries(temp_dir), 0u);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    m.match(r.r, "<doc><title>kiwi</title><body>John ate an apple, a pear and a plum, then a fig.</body></doc>",
            "xml");
    std::vector<int32_t> rules = m.rules_found();
    // Sorted so that the test does not depend on the order in which rules are decided.
    std::sort(rules.begin(), rules.end());
    EXPECT_EQ(rules, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // The words are there but in the wrong fields: apple in the title does not serve rule 0, nor
    // kiwi in the body rule 1. Rule 2 falls with rule 0 although plum is present.
    m.match(r.r, "<doc><title>apple</title><body>kiwi and pear and plum</body></doc>", "xml");
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{}));
    // Date alone satisfies the OR of rule 4; rule 0 lacks apple, and rule 2 with it.
    m.match(r.r, "<doc><title>x</title><body>a pear and a plum, no date</body></doc>", "xml");
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{4}));
}

// Equal bytes from two builds show that nothing in the saved file varies from run to run. Saving a
// loaded set again must also give the same bytes, so loading loses and alters nothing that the
// file holds.
TEST_F(BuildTest, BuildsAreReproducibleAndRoundTripThroughTheFile)
{
    with_person_concept();
    RulesPtr first{build(kMixed)}, second{build(kMixed)};
    ASSERT_NE(first.r, nullptr);
    ASSERT_NE(second.r, nullptr);
    const std::string a = dir.at("a.mcat"), b = dir.at("b.mcat"), c = dir.at("c.mcat");
    ASSERT_EQ(save_mcatrules(a.c_str(), first.r), 1);
    ASSERT_EQ(save_mcatrules(b.c_str(), second.r), 1);
    EXPECT_EQ(read_whole_file(a), read_whole_file(b));
    RulesPtr loaded{load_mcatrules(a.c_str())};
    ASSERT_NE(loaded.r, nullptr);
    ASSERT_EQ(save_mcatrules(c.c_str(), loaded.r), 1);
    EXPECT_EQ(read_whole_file(a), read_whole_file(c));
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    // Rule 0 alone holds; rule 2, which builds on it, still lacks plum.
    EXPECT_EQ(m.match(loaded.r, "an apple and a pear"), 1);
}

TEST_F(BuildTest, RulesThatFailAfterTermsLeaveEveryTermWithItsRule)
{
    // The first rule fails after its first term was numbered; the file reader checks that
    // every term names a rule.
    RulesPtr r{build("R0:(AND,\"apple\",\"pear\"\nR1:(OR,\"kiwi\")\n")};
    ASSERT_NE(r.r, nullptr);
    // A term left over from the failed rule must not name a rule outside the set, or the file
    // could not be loaded again below.
    for (uint32_t t = 0; t < r.r->nb_terms; t++)
        EXPECT_LT(r.r->term_rule[t], r.r->nb_rules) << t;
    const std::string path = dir.at("failed.mcat");
    ASSERT_EQ(save_mcatrules(path.c_str(), r.r), 1);
    RulesPtr loaded{load_mcatrules(path.c_str())};
    ASSERT_NE(loaded.r, nullptr);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    // Apple and pear are both present, but the rule that asked for them did not parse and its
    // replacement does not hold. Kiwi gives the single match.
    EXPECT_EQ(m.match(loaded.r, "apple pear kiwi"), 1);
    EXPECT_EQ(m.rules_found(), (std::vector<int32_t>{1}));
}

// Sorting rule files by macro use.
class SortTest : public ::testing::Test {
  protected:
    qv_test::ScratchDir dir;
    Diagnostics diagnostics;
    // Returns the text of the sorted file. The count of lines that could not be placed comes back
    // through left, and the sort must answer 0 even when there are some.
    std::string sort(const std::string &input, uint32_t *left)
    {
        const std::string in = dir.write("in.txt", input), out = dir.at("out.txt");
        EXPECT_EQ(sort_rule_file_with_macro_mcatrules(out.c_str(), in.c_str(), left), 0);
        return read_whole_file(out);
    }
};

TEST_F(SortTest, UsersFollowTheirMacrosAndNoLineIsWrittenTwice)
{
    // Starts at 9, so the 0 expected below must have been written by the sort.
    uint32_t left = 9;
    // The base and nocolon lines need no macro and come first, then mid, which needs base, then
    // top, which needs both. The empty line is dropped, and of the two lines named base just the
    // first is kept.
    EXPECT_EQ(sort("R:top:(AND,_tmac:\"@mid\",_tmac:\"@base\")\n"
                   "\n"
                   "R:mid:(AND,_tmac:\"@base\")\n"
                   "R:base:(OR,\"a\")\n"
                   "R:base:(OR,\"b\")\n"
                   "nocolon\n",
                   &left),
              "R:base:(OR,\"a\")\nnocolon\nR:mid:(AND,_tmac:\"@base\")\nR:top:(AND,_tmac:\"@mid\",_tmac:\"@base\")\n");
    EXPECT_EQ(left, 0u);
}

// A line whose macro is never defined, or that waits for itself through another, cannot be placed.
// It is left out of the output, counted and printed. With x and y waiting for each other the
// output is empty and two lines are left.
TEST_F(SortTest, UndefinedMacrosAndCyclesEndTheSortAndAreReported)
{
    uint32_t left = 0;
    EXPECT_EQ(sort("R:a:(AND,_tmac:\"@nowhere\")\nR:b:(OR,\"b\")\n", &left), "R:b:(OR,\"b\")\n");
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(sort("R:x:(AND,_tmac:\"@y\")\nR:y:(AND,_tmac:\"@x\")\n", &left), "");
    EXPECT_EQ(left, 2u);
    EXPECT_NE(diagnostics.texts().find("R:x:(AND,_tmac:\"@y\")"), std::string::npos);
}

TEST_F(SortTest, LineThatCannotBeReadWholeIsAnError)
{
    // A line past the reader's first buffer makes it grow; refused, the rest of the file is
    // unread and the sort must not report a partial output as done.
    const std::string in = dir.write("long.txt", "R:a:(OR,\"" + std::string(5000, 'x') + "\")\nR:b:(OR,\"b\")\n");
    const std::string out = dir.at("out.txt");
    qv_test::ErrorRecorder errors;
    qv_test::run_refusing_each_allocation(
        [&] { return sort_rule_file_with_macro_mcatrules(out.c_str(), in.c_str()); },
        [](int answer) { EXPECT_EQ(answer, 0); }, [](int answer) { EXPECT_EQ(answer, -1); }, 16);
}

TEST_F(SortTest, MissingInputIsAnError)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = dir.at("none"), out = dir.at("out");
    EXPECT_EQ(sort_rule_file_with_macro_mcatrules(out.c_str(), missing.c_str()), -1);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

}  // namespace

namespace {

// Every kind of line at once: a quiet term, unit operators, a macro chain, a concept, a
// weight bracket, a rule that fails and a rule concept number.
const char kRich[] =
    "R0:(AND,\"apple_Q\",\"pear\")\n"
    "R1:(SENT,_title:\"kiwi\",\"plum\")\n"
    "R2:(AND,_tmac:\"@0\",(PAR,\"plum\",\"fig\"))\n"
    "R3:(AND,\"[PERSON]\",(NOT,\"date\"))\n"
    "R4:(OR[0.5],\"fig\",\"date\")\n"
    "R5:(AND,\"broken\"\n"
    "R6:(AND,_tmac:\"@2\",_tmac:\"@4\")\n"
    "R7:(DIST_2,\"apple\",\"pear\"):12\n";

// The second build reads the same text from a file of another name, so equal bytes also show that
// the configuration's name is not saved in the set.
TEST_F(BuildTest, RichConfigurationsBuildTheSameBytesAndMatch)
{
    with_person_concept();
    RulesPtr first{build(kRich)}, second{build(kRich, "other.cfg")};
    ASSERT_NE(first.r, nullptr);
    ASSERT_NE(second.r, nullptr);
    EXPECT_EQ(report.nb_not_parsed, 1u);
    EXPECT_EQ(nb_entries(temp_dir), 0u);
    const std::string a = dir.at("a.mcat"), b = dir.at("b.mcat");
    ASSERT_EQ(save_mcatrules(a.c_str(), first.r), 1);
    ASSERT_EQ(save_mcatrules(b.c_str(), second.r), 1);
    EXPECT_EQ(read_whole_file(a), read_whole_file(b));

    const mcatrules *r = first.r;
    // R0 and R4 use no macro and form the first level, R2 uses R0 and is on the second, and R6
    // uses R2 and is on the third.
    EXPECT_EQ(r->nb_macro_levels, 3u);
    EXPECT_EQ(r->uses_sentences, 1u);
    EXPECT_EQ(r->uses_paragraphs, 1u);
    // The 12 after the closing parenthesis of R7; rules without such a number hold the mark for
    // none.
    EXPECT_EQ(r->rule_concept_numbers[7], 12);
    EXPECT_EQ(r->rule_concept_numbers[0], static_cast<int32_t>(MCAT_RULES_NONE));
    EXPECT_EQ(r->term_quiet[0], 1);
    EXPECT_EQ(r->rule_only_or[4], 1);
    EXPECT_EQ(r->rule_positional[7], 1);
    EXPECT_EQ(r->rule_positional[3], 0);
    // In the first text apple and pear are two words apart, within reach of DIST_2, and date bars
    // rule 3. In the second no date is present, so rule 3 holds by John. In the third apple comes
    // three words after pear, too far for rule 7, though rule 0 needs no nearness. Rule 1 never
    // holds, as the texts have no title field.
    const struct {
        const char *text;
        std::vector<int32_t> rules;
    } documents[] = {
        {"John apple x pear plum fig date", {0, 2, 4, 6, 7}},
        {"John apple pear", {0, 3, 7}},
        {"pear x x apple, fig", {0, 4}},
    };
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    for (const auto &d : documents) {
        m.match(r, d.text);
        std::vector<int32_t> found = m.rules_found();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, d.rules) << d.text;
    }
}

// Working places that fail: the build says so and leaves no temporary behind.
TEST_F(BuildTest, FailingWorkingPlacesAreReported)
{
    const std::string nowhere = dir.at("nowhere"), case_file = dir.at("none.case");
    {
        qv_test::ErrorRecorder errors;
        // Points the temporary directory at a place that does not exist, so the first working file
        // cannot be created.
        qv_test::EnvGuard bad("TMPDIR", nowhere.c_str());
        EXPECT_EQ(build("0:(OR,\"apple\")\n"), nullptr);
        EXPECT_TRUE(errors.any_contains("cannot open file for writing")) << errors.last();
    }
    {
        qv_test::ErrorRecorder errors;
        // A directory given as configuration gets the same message as a missing file.
        options.config_path = temp_dir.c_str();
        EXPECT_EQ(build_from_config_mcatrules(options, &report), nullptr);
        EXPECT_EQ(errors.last(), temp_dir + ": cannot open file\n");
        options.config_path = nullptr;
    }
    {
        qv_test::ErrorRecorder errors;
        options.case_semantic_path = case_file.c_str();
        EXPECT_EQ(build("0:(OR,\"apple\")\n"), nullptr);
        EXPECT_TRUE(errors.any_contains("Unable to open " + case_file)) << errors.last();
        // The options live on through the following blocks, so the bad path is removed before the
        // next build.
        options.case_semantic_path = nullptr;
    }
    {
        // Without a place for the log the build goes on.
        qv_test::ErrorRecorder errors;
        options.log_directory = nowhere.c_str();
        RulesPtr r{build("0:(OR,\"apple\")\n1:(AND,\n")};
        EXPECT_NE(r.r, nullptr);
        // Losing the log is not an error even though rule 1 fails and would have been written
        // there.
        EXPECT_EQ(errors.count(), 0u);
    }
    EXPECT_EQ(nb_entries(temp_dir), 0u);
}

}  // namespace

namespace {

TEST_F(BuildTest, MemoryRunningOutGivesNoRuleSet)
{
    with_person_concept();
    // Written once, ahead of the loop, and built by a direct call. The fixture's helper would
    // write the file anew in each run, and refused requests could then strike the test's own
    // writing.
    const std::string path = dir.write("rich.cfg", kRich);
    options.config_path = path.c_str();
    qv_test::ErrorRecorder errors;   // a refused request may also fail a file step, which says so
    qv_test::run_sampled_fault_loop([&] { return build_from_config_mcatrules(options, &report); },
                                    [](mcatrules *r) { rm_mcatrules(r, 0); }, 64);
    // Failed builds must remove their working files too, so nothing may be left after the whole
    // loop.
    EXPECT_EQ(nb_entries(temp_dir), 0u);
}

}  // namespace

namespace {

TEST_F(SortTest, OutputThatCannotBeWrittenIsAnError)
{
    // A full device: small outputs fail at the close, large ones while being written.
    for (size_t lines : {1u, 5000u}) {
        // One line is a few bytes and stays in the stream's buffer until the close. The 5000 lines
        // come to about 84 KB, more than the usual buffer, so the error appears during the
        // writing. Both places must be checked by the sort.
        std::string input;
        for (size_t i = 0; i < lines; i++)
            input += "R:k" + std::to_string(i) + ":(OR,\"a\")\n";
        const std::string in = dir.write("big.txt", input);
        EXPECT_NE(sort_rule_file_with_macro_mcatrules("/dev/full", in.c_str()), 0) << lines;
    }
}

}  // namespace

namespace {

TEST_F(BuildTest, FieldsFirstWrittenAfterHigherOnesGetTheirMatcher)
{
    // The failed rule names the field zz first (number 0) but leaves no term in it; its terms
    // come in the last rule, after higher fields have their entry files.
    RulesPtr r{build("0:(AND,_zz:\"q\",\n1:(OR,_yy:\"a\")\n2:(OR,_zz:\"b\")\n")};
    ASSERT_NE(r.r, nullptr);
    // The number was given while the failed rule was being read, and it stays. The field yy comes
    // next, so zz, the lower number, is the last to receive a term.
    ASSERT_EQ(get_field_number_mcat_field_manager("zz", r.r->field_manager), 0u);
    ASSERT_NE(r.r->matchers, nullptr);
    // Matchers are indexed by field number, so slot 0 belongs to zz. Left empty, rule 2 could not
    // find its b in the document below.
    EXPECT_NE(r.r->matchers[0], nullptr);
    Matching m;
    set_compute_weight_mcatrules_context(m.options, 0);
    m.match(r.r, "<doc><yy>a</yy><zz>b</zz></doc>", "xml");
    std::vector<int32_t> found = m.rules_found();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int32_t>{1, 2}));
}

}  // namespace
