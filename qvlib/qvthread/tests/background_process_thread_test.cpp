// Background processes: commands run from their words (never through a shell), statuses
// as system() reports them, and bounded and unbounded waits. A fifo keeps a command
// running for exactly as long as the test wants, so no outcome depends on timing.
#include "qvthread/background_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qvtest/qv_test_support.h"

namespace {

// Launches and waits without a limit; the status, or INT32_MIN when the wait failed.
int32_t run_to_end(const std::string &command)
{
    background_process *process = launch_background_process(command.c_str());
    if (process == nullptr)
        return INT32_MIN;
    int32_t status = INT32_MIN;
    return wait_for_background_process(process, BACKGROUND_PROCESS_NO_LIMIT, &status) == 0 ? status : INT32_MIN;
}

}  // namespace

TEST(BackgroundProcess, StatusIsTheProgramsWaitStatus)
{
    int32_t status = run_to_end("sh -c \"exit 3\"");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    status = run_to_end("true");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    status = run_to_end("/nonexistent/qv-no-such-program");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_EQ(run_to_end("  "), -1);
}

TEST(BackgroundProcess, CommandWordsReachTheProgramUninterpreted)
{
    qv_test::ScratchDir dir;
    const std::string command = "touch \"" + dir.at("a b") + "\" " + dir.at("*") + " " + dir.at("x;touch") + " " +
                                dir.at("$HOME");
    const int32_t status = run_to_end(command);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char *name : {"a b", "*", "x;touch", "$HOME"})
        EXPECT_TRUE(qv_test::exists(dir.at(name))) << name;
    EXPECT_FALSE(qv_test::exists(dir.at("a")));
}

TEST(BackgroundProcess, BoundedWaitReportsARunningCommandAndCanBeRepeated)
{
    qv_test::ScratchDir dir;
    const std::string fifo = dir.at("gate");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // cat blocks opening the fifo until the test opens its other end.
    background_process *process = launch_background_process(("cat " + fifo).c_str());
    ASSERT_NE(process, nullptr);
    int32_t status = 12345;
    EXPECT_EQ(wait_for_background_process(process, 10, &status), -1);
    EXPECT_EQ(wait_for_background_process(process, 0, &status), -1);
    EXPECT_EQ(status, 12345);   // untouched while running
    const int gate = open(fifo.c_str(), O_WRONLY);   // lets cat start reading
    ASSERT_GE(gate, 0);
    close(gate);                                      // and see end of file
    EXPECT_EQ(wait_for_background_process(process, BACKGROUND_PROCESS_NO_LIMIT, &status), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BackgroundProcess, FinishedCommandIsCollectedByABoundedWaitAndWithoutStatus)
{
    background_process *process = launch_background_process("true");
    ASSERT_NE(process, nullptr);
    // The bound is one only a hang reaches: the wait ends when the command does.
    EXPECT_EQ(wait_for_background_process(process, 20000, nullptr), 0);
}

TEST(BackgroundProcess, NullCommandIsRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(launch_background_process(nullptr), nullptr);
    EXPECT_EQ(errors.count(), 1u);
}
