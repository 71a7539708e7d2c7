// The cstspeller program: a rule configuration compiled into a file, then text lines from
// standard input checked with it, one display per line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvtest/qv_test_support.h"
#include "zedaziz/tests/cstspeller_test_support.h"

namespace {

using cstspeller_test::CstspellerTest;

using qv_test::run_shell;

TEST_F(CstspellerTest, TheProgramBuildsAFileAndChecksLinesWithIt)
{
    const std::string program = qv_test::build_path("qvlib/zedaziz/cstspeller");
    std::string rules;
    for (const char *rule : cstspeller_test::kRules)
        rules += std::string(rule) + "\n";
    // A header line naming the saved tagger, a blank line, then one rule per line. The last line
    // lacks the fields of a rule, yet the build is still expected to exit with 0.
    const std::string config =
        dir_.write("rules.cfg", "tagger: " + files_.tagger + "\n\n" + rules + "malformed$rule\n");
    const std::string out = dir_.at("rules.cst");
    // Errors go to a file, so build_output holds standard output alone, which must stay empty.
    auto [built, build_output] = run_shell(program + " build " + config + " " + out + " 2>" + dir_.at("build.err"));
    ASSERT_EQ(built, 0);
    EXPECT_EQ(build_output, "");
    const std::string input = dir_.write("input.txt", "there car is big\nthe car\nwe go too go\n");
    auto [checked, lines] = run_shell(program + " check " + out + " -window 2 < " + input);
    EXPECT_EQ(checked, 0);
    // Positions count from 0 within each line and include the last character: "too" in "we go too
    // go" is 6-8. A line without suggestions still prints its count.
    EXPECT_EQ(lines, "nb suggesstions: 1\nINPUT:0[0-4]:there [SUGGESSTION:their (SCORE:   0.462)]\n"
                     "nb suggesstions: 0\n"
                     "nb suggesstions: 1\nINPUT:0[6-8]:too [SUGGESSTION:to (SCORE:   0.380)]\n");
    struct Case {
        std::string arguments;
        int status;
    };
    // Status 2 answers a bad command line, such as a missing argument or an invalid window; status
    // 1 answers a well-formed command whose input file is absent.
    const Case kCases[] = {{"", 2}, {"check", 2}, {"check " + out + " -window x", 2},
                           {"check " + out + " -window -1", 2}, {"build " + config, 2},
                           {"check " + dir_.at("missing"), 1}, {"build " + dir_.at("missing") + " " + out, 1}};
    for (const Case &c : kCases)
        EXPECT_EQ(run_shell(program + " " + c.arguments + " </dev/null 2>/dev/null").first, c.status) << c.arguments;
}

}   // namespace
