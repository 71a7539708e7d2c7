// Letter case of rule terms: a plain term matches its text in any case, a "_C" term only in
// its own case, the same for phrases, wildcards and non-ASCII letters, whether the rule set
// comes from a rule configuration or a categoriser configuration, with or without case
// semantics.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "mcat_match_fixture.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_build.h"

namespace {

// Builds a small rule set from each term, matches it against a text and checks whether letter case
// decides the outcome. The fixture writes the case-semantic file once and runs the whole table
// twice, without and with that file, expecting the same result both times. Each test supplies its
// own build step, through a rule configuration or a categoriser configuration, and passes the
// rules to matches. The configuration strings must outlive the build call, because the options
// hold only pointers to their text.
struct TermCase {
    const char *term;   // as written between the rule's quotes
    const char *text;
    bool matches;
};

const TermCase CASES[] = {
    {"Auto", "an Auto here", true},
    {"Auto", "an auto here", true},
    {"Auto", "an AUTO here", true},
    {"auto", "an Auto here", true},
    {"auto", "an AUTO here", true},
    {"AUTO", "an auto here", true},
    {"AUTO", "an Auto here", true},
    {"Auto_C", "an Auto here", true},
    {"Auto_C", "an auto here", false},
    {"Auto_C", "an AUTO here", false},
    {"New York", "in New York now", true},
    {"New York", "in new york now", true},
    {"New York", "in NEW YORK now", true},
    {"New York", "in New Jersey now", false},
    {"Auto*", "an Automobile", true},
    {"Auto*", "an automobile", true},
    {"Auto*", "an AUTOMOBILE", true},
    {"Auto*_C", "an Automobile", true},
    {"Auto*_C", "an automobile", false},
    {"A?to", "an AUTO here", true},
    {"A?to", "an auto here", true},
    {"A?to_C", "an Auto here", true},
    {"A?to_C", "an auto here", false},
    {"\xC3\x89t\xC3\xA9", "un \xC3\xA9t\xC3\xA9 chaud", true},           // Été / été
    {"\xC3\x89t\xC3\xA9", "un \xC3\x89T\xC3\x89 chaud", true},           // Été / ÉTÉ
    {"\xC3\xA9t\xC3\xA9", "un \xC3\x89t\xC3\xA9 chaud", true},           // été / Été
    {"\xC3\x89t\xC3\xA9_C", "un \xC3\xA9t\xC3\xA9 chaud", false},        // Été_C / été
    {"\xD0\x9C\xD0\xB8\xD1\x80", "\xD0\xBC\xD0\xB8\xD1\x80", true},      // Мир / мир
    {"\xD1\x80\xD0\xB0\xD0\xB9", "\xD0\xA0\xD0\x90\xD0\x99", true},      // рай / РАЙ
    {"\xD0\xA0\xD0\xB0\xD0\xB9_C", "\xD1\x80\xD0\xB0\xD0\xB9", false},   // Рай_C / рай
};

std::string trace_of(const TermCase &c, bool with_cases)
{
    return std::string(c.term) + " in \"" + c.text + "\"" + (with_cases ? " with case semantics" : "");
}

class TermCaseTest : public ::testing::Test {
  protected:
    mcat_test::BuildWorkspace workspace;
    mcat_test::BuildDiagnostics diagnostics;
    // Must stay below workspace: members are initialised in declaration order, and this one writes
    // its file through the workspace.
    std::string semantic_path = workspace.dir.write("case.txt", "CASE_STANDARD\n\n");

    bool matches(const mcatrules *rules, const char *text)
    {
        // A new Matching for each call keeps hits from one text out of the next.
        mcat_test::Matching m;
        set_compute_weight_mcatrules_context(m.options, 0);
        m.match(rules, text);
        // True only when exactly one rule is found and its number is 0; no rule, or more than one,
        // counts as no match.
        return m.rules_found() == std::vector<int32_t>{0};
    }
    // check(case, case-semantic file or null) for every case, without and with the file.
    template <class Check>
    void check_every_case(Check check)
    {
        for (const bool with_cases : {false, true}) {
            for (const TermCase &c : CASES) {
                SCOPED_TRACE(trace_of(c, with_cases));
                // A null path stands for a build without case semantics.
                check(c, with_cases ? semantic_path.c_str() : nullptr);
            }
        }
    }
};

TEST_F(TermCaseTest, RuleSetBuild)
{
    check_every_case([&](const TermCase &c, const char *semantics) {
        // The term is set between quotes as the only operand of an OR, so the rule holds exactly
        // when the term matches: Auto_C gives 0:(OR,"Auto_C").
        const std::string config = workspace.dir.write("rules.cfg", std::string("0:(OR,\"") + c.term + "\")\n");
        mcat_rule_set_build_options options;
        options.config_path = config.c_str();
        options.tokenizer_path = workspace.tokenizer_path.c_str();
        options.case_semantic_path = semantics;
        options.log_directory = workspace.dir.path().c_str();
        mcatrules *rules = build_from_config_mcatrules(options);
        // Inside the lambda a failed ASSERT leaves only this case, and the loop goes on with the
        // next one.
        ASSERT_NE(rules, nullptr);
        EXPECT_EQ(matches(rules, c.text), c.matches);
        rm_mcatrules(rules, 0);
    });
}

TEST_F(TermCaseTest, CategoriserBuildOfPlainLines)
{
    check_every_case([&](const TermCase &c, const char *semantics) {
        // Here the term is a bare quoted term on a category line, with no operator written. The
        // line starts with 12, yet matches still expects rule 0, the rule's place in the set and
        // not the category's number.
        const std::string config = workspace.dir.write("cats.cfg", std::string("12:Cars:\"") + c.term + "\"\n");
        mcatobj_build_options options;
        options.config_path = config.c_str();
        options.tokenizer_path = workspace.tokenizer_path.c_str();
        options.case_semantic_path = semantics;
        options.log_directory = workspace.dir.path().c_str();
        mcatobj *obj = build_from_config_mcatobj(options);
        ASSERT_NE(obj, nullptr);
        // The rules are reached through obj, so they must be used before rm_mcatobj.
        EXPECT_EQ(matches(obj->rules, c.text), c.matches);
        rm_mcatobj(obj, 0);
    });
}

TEST_F(TermCaseTest, CategoriserLineWithTwoCapitalisedTerms)
{
    const std::string config = workspace.dir.write("cats.cfg", "12:Cars:\"Auto\",\"Sedan\"\n");
    mcatobj_build_options options;
    options.config_path = config.c_str();
    options.tokenizer_path = workspace.tokenizer_path.c_str();
    options.log_directory = workspace.dir.path().c_str();
    mcatobj *obj = build_from_config_mcatobj(options);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(matches(obj->rules, "an Auto, a Sedan"));
    EXPECT_TRUE(matches(obj->rules, "an AUTO, a sedan"));
    // Terms separated by a comma on a plain line are all required: Auto without Sedan is not
    // enough, while both together match in other letter case too.
    EXPECT_FALSE(matches(obj->rules, "an Auto only"));
    rm_mcatobj(obj, 0);
}

}  // namespace
