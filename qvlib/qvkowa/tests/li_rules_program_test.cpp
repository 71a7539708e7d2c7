// The li_rules program on the sample project of samples/rules: the tokenizer it names is
// the one the program makes from the sample's patterns, the project compiles, and matching
// the sample text prints the expected .lrt lines. QV_REGENERATE_E2E=1 rewrites sample.lrt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, just like an
// empty file.
std::string read_text(const std::string &path)
{
    std::string out;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

TEST(LiRulesProgram, SampleProjectBuildsAndMatches)
{
    qv_test::ScratchDir dir;
    const std::string program = qv_test::build_path("qvlib/qvkowa/li_rules");
    // The sample paths are relative, so each command first changes to the source directory. The
    // quotes keep paths with spaces whole in the shell.
    const std::string in_source = "cd '" + qv_test::source_dir() + "' && '" + program + "' ";

    auto [made, made_out] = qv_test::run_shell(in_source + "-tokenizer samples/rules/tokens.txt -o '" +
                                               dir.at("t.tkzo") + "' 2>&1");
    ASSERT_EQ(made, 0) << made_out;
    // The tokenizer must match the stored one byte for byte.
    EXPECT_EQ(read_text(dir.at("t.tkzo")), read_text(qv_test::source_path("samples/rules/sample.tkzo")));

    const std::string compiled = dir.at("sample.li");
    auto [built, built_out] =
        qv_test::run_shell(in_source + "-build samples/rules/sample.rules -o '" + compiled + "' 2>&1");
    ASSERT_EQ(built, 0) << built_out;
    // Error output is merged in, so a successful build has to be silent on both streams.
    EXPECT_EQ(built_out, "");
    // Error output is not merged here, because this text is compared with the expected file and
    // may be written to it.
    auto [matched, lrt] = qv_test::run_shell(in_source + "-match '" + compiled + "' samples/rules/sample.txt");
    ASSERT_EQ(matched, 0);
    const std::string golden = qv_test::source_path("samples/rules/sample.lrt");
    // The rewrite happens before the comparison, which then reads back what was just written. Only
    // a value starting with 1 triggers it.
    if (const char *regenerate = std::getenv("QV_REGENERATE_E2E"); regenerate != nullptr && *regenerate == '1')
        if (FILE *f = std::fopen(golden.c_str(), "wb")) {
            std::fwrite(lrt.data(), 1, lrt.size(), f);
            std::fclose(f);
        }
    EXPECT_EQ(lrt, read_text(golden));

    // Output that cannot be written fails the run, and says which output it was.
    auto [unsaved, unsaved_out] =
        qv_test::run_shell(in_source + "-build samples/rules/sample.rules -o /dev/full 2>&1");
    EXPECT_EQ(unsaved, 1);
    EXPECT_NE(unsaved_out.find("li_rules: unable to write /dev/full"), std::string::npos) << unsaved_out;
    // The rules themselves compiled, so the message must blame the output and not the build.
    EXPECT_EQ(unsaved_out.find("no rule set built"), std::string::npos) << unsaved_out;
    auto [lost, lost_out] =
        qv_test::run_shell(in_source + "-match '" + compiled + "' samples/rules/sample.txt 2>&1 >/dev/full");
    EXPECT_EQ(lost, 1);
    EXPECT_NE(lost_out.find("li_rules: unable to write the results"), std::string::npos) << lost_out;
}

TEST(LiRulesProgram, FailuresSetTheStatus)
{
    qv_test::ScratchDir dir;
    const std::string program = "'" + qv_test::build_path("qvlib/qvkowa/li_rules") + "' ";
    // Nothing creates this path in the scratch directory, so opening it for reading fails.
    const std::string missing = dir.at("none");
    // Status 2 stands for an incomplete command line, 1 for a complete one whose input cannot be
    // read. With one path, -match lacks its text and gives 2; with two it gets as far as loading
    // and gives 1.
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"", 2, "usage:"},
        {"-build", 2, "usage:"},
        {"-match " + missing, 2, "usage:"},
        {"-build " + missing + " -o " + dir.at("x.li"), 1, "Unable to open " + missing},
        {"-match " + missing + " " + missing, 1, "unable to load the rule set " + missing},
        {"-tokenizer " + missing + " -o " + dir.at("x.tkzo"), 1, "no tokenizer built from " + missing},
    };
    for (const Case &c : cases) {
        auto [status, out] = qv_test::run_shell(program + c.args + " 2>&1");
        EXPECT_EQ(status, c.status) << c.args;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}

}  // namespace
