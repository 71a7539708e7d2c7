// The run record over real children: output pieces, the watchdog and its terminal codes,
// failed restarts, the stop sequence and the closing of a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "svc_child.h"
#include "svc_process.h"

namespace {

std::string child_program()
{
    return QV_SVCWRAP_TEST_RUN_CHILD;
}

// Pieces the readers hand on, by stream, and the restart notices.
struct collected {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> output;
    std::vector<std::string> error;
    int restarts = 0;
    int shutdowns = 0;
};

void collect_output(void *data, const char *line)
{
    collected *c = static_cast<collected *>(data);
    std::lock_guard<std::mutex> guard(c->lock);
    c->output.emplace_back(line);
    c->changed.notify_all();
}

void collect_error(void *data, const char *line)
{
    collected *c = static_cast<collected *>(data);
    std::lock_guard<std::mutex> guard(c->lock);
    c->error.emplace_back(line);
    c->changed.notify_all();
}

void count_restart(void *data)
{
    collected *c = static_cast<collected *>(data);
    std::lock_guard<std::mutex> guard(c->lock);
    c->restarts++;
    c->changed.notify_all();
}

int count_shutdown(void *data)
{
    collected *c = static_cast<collected *>(data);
    std::lock_guard<std::mutex> guard(c->lock);
    c->shutdowns++;
    c->changed.notify_all();
    return 1;
}

service_child *make_child(collected *c, const std::vector<std::string> &steps)
{
    service_child *child = init_service_child();
    add_arg_service_child(child, child_program().c_str());
    for (const std::string &step : steps)
        add_arg_service_child(child, step.c_str());
    set_callback_data_service_child(child, c);
    set_output_line_callback_service_child(child, collect_output);
    set_error_line_callback_service_child(child, collect_error);
    set_restart_notice_service_child(child, count_restart);
    return child;
}

int count_lines(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    int n = 0;
    while (std::getline(file, line))
        n++;
    return n;
}

TEST(ServiceChild, ArgumentVectorStaysNullTerminated)
{
    service_child *child = init_service_child();
    EXPECT_EQ(child->arguments[0], nullptr);
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(add_arg_service_child(child, std::to_string(i).c_str()), 1);
    EXPECT_EQ(child->argument_count, 40);
    EXPECT_STREQ(child->arguments[39], "39");
    EXPECT_EQ(child->arguments[40], nullptr);
    service_child *empty = init_service_child();
    EXPECT_EQ(start_service_child(empty), 0) << "no executable";
    free_service_child(empty);
    free_service_child(child);
}

TEST(ServiceChild, LongLinesArriveInPiecesOf1023AndErrorsApart)
{
    collected c;
    service_child *child = make_child(&c, {"line:3000", "err:a warning", "out:short"});
    ASSERT_EQ(start_service_child(child), 1);
    EXPECT_NE(child->process_id.load(), 0u);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    ASSERT_EQ(c.output.size(), 4u);
    EXPECT_EQ(c.output[0], std::string(1023, 'x'));
    EXPECT_EQ(c.output[1], std::string(1023, 'x'));
    EXPECT_EQ(c.output[2], std::string(954, 'x') + "\n");
    EXPECT_EQ(c.output[3], "short\n");
    ASSERT_EQ(c.error.size(), 1u);
    EXPECT_EQ(c.error[0], "a warning\n");
    EXPECT_EQ(c.restarts, 0);
    EXPECT_EQ(child->process_handle.load(), SVC_NO_PROCESS) << "released by the wait";
    free_service_child(child);
}

TEST(ServiceChild, UnforwardedOutputIsStillDrained)
{
    collected c;
    // Far more than a pipe holds: the child would block for ever if nobody read.
    std::vector<std::string> steps(200, "line:4000");
    service_child *child = make_child(&c, steps);
    set_output_line_callback_service_child(child, nullptr);
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_TRUE(c.output.empty());
    free_service_child(child);
}

TEST(ServiceChild, WatchdogRestartsUntilATerminalExitCode)
{
    qv_test::ScratchDir dir;
    collected c;
    std::string starts = dir.at("starts");
    service_child *child = make_child(&c, {"exit-nth:" + starts + ":1,5,3,1"});
    set_watchdog_service_child(child, true);
    add_terminal_exit_code_service_child(child, 7);
    add_terminal_exit_code_service_child(child, 3);
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_EQ(count_lines(starts), 3);
    EXPECT_EQ(c.restarts, 2);
    EXPECT_EQ(child->exit_code.load(), 3);
    free_service_child(child);
}

TEST(ServiceChild, NoWatchdogEndsWithTheFirstExit)
{
    qv_test::ScratchDir dir;
    collected c;
    std::string starts = dir.at("starts");
    service_child *child = make_child(&c, {"exit-nth:" + starts + ":9"});
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_EQ(count_lines(starts), 1);
    EXPECT_EQ(c.restarts, 0);
    EXPECT_EQ(child->exit_code.load(), 9);
    free_service_child(child);
}

TEST(ServiceChild, FailedRestartEndsTheMonitor)
{
    qv_test::ScratchDir dir;
    collected c;
    std::string copy = dir.at("child");
    std::filesystem::copy_file(child_program(), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    service_child *child = init_service_child();
    add_arg_service_child(child, copy.c_str());
    add_arg_service_child(child, "exit:1");
    set_callback_data_service_child(child, &c);
    set_restart_notice_service_child(child, count_restart);
    set_watchdog_service_child(child, true);
    ASSERT_EQ(start_service_child(child), 1);
    // The first run may already be over: the restart then finds no program either way.
    std::filesystem::remove(copy);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_GE(c.restarts, 1);
    EXPECT_EQ(child->output_reader, nullptr);
    EXPECT_EQ(child->error_reader, nullptr);
    free_service_child(child);
}

TEST(ServiceChild, UnstartableProgramGivesZero)
{
    collected c;
    service_child *child = init_service_child();
    add_arg_service_child(child, "/nonexistent/program");
    EXPECT_EQ(start_service_child(child), 0);
    EXPECT_EQ(wait_service_child(child, 0), 1) << "nothing runs";
    free_service_child(child);
}

// Waits until the collected output holds the text count times.
bool wait_for_output(collected *c, const std::string &text, int count = 1)
{
    std::unique_lock<std::mutex> guard(c->lock);
    return c->changed.wait_for(guard, std::chrono::seconds(20), [&] {
        return std::count(c->output.begin(), c->output.end(), text) >= count;
    });
}

TEST(ServiceChild, StopTerminatesAProgramThatIgnoresTheRequestAndTheBreak)
{
    collected c;
    // Nothing here has to beat the short grace: the program outlives it whatever it does.
    service_child *child = make_child(&c, {"on-term:report", "on-int:report", "hold"});
    set_watchdog_service_child(child, true);
    set_close_grace_service_child(child, 300);
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_TRUE(wait_for_output(&c, "holding\n"));
    stop_service_child(child);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_EQ(c.restarts, 0) << "a stop is not restarted";
    EXPECT_EQ(child->exit_code.load(), 0) << "a terminated program reads as 0";
    free_service_child(child);
}

TEST(ServiceChild, RestartClosesAndTheWatchdogStartsAgain)
{
    qv_test::ScratchDir dir;
    collected c;
    std::string starts = dir.at("starts");
    service_child *child = make_child(&c, {"append:" + starts, "on-term:exit", "hold"});
    set_watchdog_service_child(child, true);
    set_shutdown_callback_service_child(child, count_shutdown);
    set_shutdown_timeout_service_child(child, 0);
    set_close_grace_service_child(child, 10000);
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_TRUE(wait_for_output(&c, "holding\n"));
    restart_service_child(child);
    ASSERT_TRUE(wait_for_output(&c, "holding\n", 2));
    EXPECT_EQ(count_lines(starts), 2);
    EXPECT_EQ(c.shutdowns, 1);
    stop_service_child(child);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_EQ(c.restarts, 1);
    EXPECT_EQ(c.shutdowns, 2);
    free_service_child(child);
}

TEST(ServiceChild, ShutdownCallbackWaitEndsWhenTheProgramExits)
{
    collected c;
    // The program ends by itself within the unlimited wait: nothing is closed.
    service_child *child = make_child(&c, {"exit:4"});
    set_shutdown_callback_service_child(child, count_shutdown);
    set_shutdown_timeout_service_child(child, SVC_NO_TIME_LIMIT);
    ASSERT_EQ(start_service_child(child), 1);
    stop_service_child(child);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_EQ(c.shutdowns, 1);
    EXPECT_EQ(child->exit_code.load(), 4);
    free_service_child(child);
}

// The record the callbacks below act on.
service_child *acting_child = nullptr;

// A shutdown helper's time in which the program leaves by itself and the watchdog starts it
// again: the callback returns once the new run is up.
int leave_and_wait_for_the_restart(void *data)
{
    collected *c = static_cast<collected *>(data);
    close_process_by_id(acting_child->process_id, 0);
    wait_for_output(c, "holding\n", 2);
    return 1;
}

TEST(ServiceChild, LifespanEndDoesNotWaitForARunItsHelperNeverSpokeTo)
{
    collected c;
    service_child *child = make_child(&c, {"on-term:exit", "hold"});
    acting_child = child;
    set_watchdog_service_child(child, true);
    set_shutdown_callback_service_child(child, leave_and_wait_for_the_restart);
    set_shutdown_timeout_service_child(child, SVC_NO_TIME_LIMIT);
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_TRUE(wait_for_output(&c, "holding\n"));
    std::promise<void> ended;
    std::future<void> restart_done = ended.get_future();
    std::thread lifespan_end([&] {
        restart_service_child(child);
        ended.set_value();
    });
    bool returned = restart_done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the lifespan end waits without limit on the new run";
    if (!returned)
        close_process_by_id(child->process_id, 0);   // let the stuck wait go
    lifespan_end.join();
    set_shutdown_callback_service_child(child, nullptr);
    stop_service_child(child);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    EXPECT_EQ(c.restarts, 1);
    free_service_child(child);
}

// A stop that comes while the monitor is between two runs.
void stop_during_the_restart(void *data)
{
    count_restart(data);
    stop_service_child(acting_child);
}

TEST(ServiceChild, StopBetweenTwoRunsStartsNoNewRun)
{
    qv_test::ScratchDir dir;
    collected c;
    std::string starts = dir.at("starts");
    service_child *child = make_child(&c, {"append:" + starts, "exit:1"});
    acting_child = child;
    set_watchdog_service_child(child, true);
    set_restart_notice_service_child(child, stop_during_the_restart);
    ASSERT_EQ(start_service_child(child), 1);
    ASSERT_EQ(wait_service_child(child, 20000), 1);
    // A run started after the stop had found nothing to close would be left to run on (a
    // holding one would keep the service from ever stopping).
    EXPECT_EQ(count_lines(starts), 1);
    EXPECT_EQ(c.restarts, 1);
    free_service_child(child);
}

struct close_case {
    std::vector<std::string> steps;
    int32_t grace;
    int expected;
    const char *signal_seen;   // an output line after "holding", or null
};

TEST(CloseProcessById, EndedTerminatedOrFailed)
{
    const close_case cases[] = {
        // The break follows the close request at once and ends it before it can answer.
        {{"on-term:exit", "hold"}, 10000, SVC_CLOSE_ENDED, nullptr},
        {{"on-term:report", "on-int:exit", "hold"}, 10000, SVC_CLOSE_ENDED, "got INT\n"},
        // What it reports before the short grace ends is left unchecked: a busy machine may
        // not let it print in time.
        {{"on-term:report", "on-int:report", "hold"}, 200, SVC_CLOSE_TERMINATED, nullptr},
    };
    for (const close_case &test : cases) {
        collected c;
        service_child *child = make_child(&c, test.steps);
        ASSERT_EQ(start_service_child(child), 1);
        ASSERT_TRUE(wait_for_output(&c, "holding\n"));
        EXPECT_EQ(close_process_by_id(child->process_id, test.grace), test.expected) << test.steps[0];
        ASSERT_EQ(wait_service_child(child, 20000), 1);
        if (test.signal_seen != nullptr) {
            EXPECT_TRUE(wait_for_output(&c, test.signal_seen)) << test.steps[0];
        }
        free_service_child(child);
    }
    EXPECT_EQ(close_process_by_id(0, 0), SVC_CLOSE_FAILED);
    EXPECT_EQ(close_process_by_id(0x7ffffff0u, 0), SVC_CLOSE_FAILED) << "no such process";
    EXPECT_EQ(get_process_id_by_handle(SVC_NO_PROCESS), 0u);
}

}   // namespace
