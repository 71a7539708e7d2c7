// Runs the built _rux_mox and checks its exit status and output for command lines made
// of common options only, help, no run mode, and a common option missing its argument.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvstd/common_options.h"
#include "qvtest/qv_test_support.h"

namespace {

struct ProgramRun {
    int status;   // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string read_all(FILE *file)
{
    std::string text;
    rewind(file);
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    fclose(file);
    return text;
}

ProgramRun run_rux_mox(const std::vector<std::string> &words)
{
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    // The program is built beside this test program.
    const std::string program = qv_test::program_dir() + "/_rux_mox";
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &w : words)
            argv.push_back(const_cast<char *>(w.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    ProgramRun run;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.out = read_all(out);
    run.err = read_all(err);
    return run;
}

std::string help_text()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    globoptionhelp(stream);
    fclose(stream);
    std::string copy(text, size);
    free(text);
    return copy;
}

TEST(RuxMox, CommonOptionsAloneSucceed)
{
    ProgramRun version = run_rux_mox({"-version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("pp version: v2.06\nPPVERSION ID: 106\nQVLib version: ") +
                               get_qvlib_version_string() + "\n");

    ProgramRun log = run_rux_mox({"-log"});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(log.out, "");

    ProgramRun several = run_rux_mox({"-log", "-compatibility_date", "20110418", "-fd"});
    EXPECT_EQ(several.status, 0) << several.err;
}

TEST(RuxMox, HelpPrintsTheCommonOptions)
{
    ProgramRun help = run_rux_mox({"-pph"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, help_text());
    EXPECT_EQ(std::count(help.out.begin(), help.out.end(), '\n'), 30);
}

TEST(RuxMox, WithoutARunModeItPrintsTheUsage)
{
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{}, std::vector<std::string>{"-not_a_mode"}, std::vector<std::string>{"-log", "x"}}) {
        SCOPED_TRACE(words.empty() ? "(nothing)" : words.back());
        ProgramRun run = run_rux_mox(words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("usage: _rux_mox", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

TEST(RuxMox, MissingCompatibilityDateEndsWithTheError)
{
    ProgramRun run = run_rux_mox({"-compatibility_date"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "ERROR: Missing argument after the option -compatibility_date\n");
}

}  // namespace
