// The service run end to end over the stand-ins: a fake dispatcher drives run_service, the
// settings come from the directory store, real children run, events land in the sink.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "svc_events.h"
#include "svc_events_stand_in.h"
#include "svc_service.h"
#include "svc_settings.h"
#include "svc_stand_in.h"
#include "svc_status.h"
#include "svc_status_stand_in.h"
#include "svc_ui.h"

namespace {

const char service_name[] = "QvTestService";

struct shown_message {
    uint32_t icon;
    uint32_t flags;
    std::string caption;
    std::string text;
};

std::mutex messages_lock;
std::vector<shown_message> messages;

void collect_message(uint32_t icon, uint32_t flags, const char *caption, const char *text)
{
    std::lock_guard<std::mutex> guard(messages_lock);
    messages.push_back({icon, flags, caption, text});
}

// One stored value of the settings key.
struct stored_value {
    std::string name;
    uint32_t type;
    std::string text;     // REG_SZ
    uint32_t number = 0;  // REG_DWORD
};

stored_value text_value(const std::string &name, const std::string &text) { return {name, SVC_REG_SZ, text}; }
stored_value number_value(const std::string &name, uint32_t n) { return {name, SVC_REG_DWORD, "", n}; }
stored_value flag_value(const std::string &name) { return {name, SVC_REG_NONE, ""}; }

// The child's command line as Arg0, Arg1, ...
std::vector<stored_value> child_values(const std::vector<std::string> &steps, const char *prefix = "Arg")
{
    std::vector<stored_value> values{text_value(std::string(prefix) + "0", QV_SVCWRAP_TEST_RUN_CHILD)};
    for (size_t i = 0; i < steps.size(); i++)
        values.push_back(text_value(prefix + std::to_string(i + 1), steps[i]));
    return values;
}

class ServiceRun : public testing::Test {
protected:
    void SetUp() override
    {
        set_root_svc_stand_in(dir_.path().c_str());
        set_sink_svc_ui_stand_in(collect_message);
        {
            std::lock_guard<std::mutex> guard(messages_lock);
            messages.clear();
        }
        clear_events_and_status();
        set_fake_dispatcher(true, service_name);
        svc_service_timing timing;
        timing.loop_interval = 20;
        timing.close_grace = 200;
        set_timing_svc_service(timing);
    }

    void TearDown() override
    {
        if (service_.joinable())
            service_.join();
        set_fake_dispatcher(false, "");
        set_sink_svc_ui_stand_in(nullptr);
        set_timing_svc_service(svc_service_timing{});
        set_root_svc_stand_in(nullptr);
    }

    static void clear_events_and_status()
    {
        clear_svc_events_stand_in();
        clear_status_fake_dispatcher();
    }

    void store(const std::vector<stored_value> &values, const char *format = SVC_SETTINGS_KEY_FORMAT)
    {
        const svc_settings_slots *s = svc_settings_platform();
        char path[SVC_SETTINGS_PATH_SIZE];
        ASSERT_EQ(format_key_path_svc_settings(path, format, service_name), 1);
        svc_key *key = s->createKey(path, SVC_KEY_ALL_ACCESS);
        ASSERT_NE(key, nullptr);
        for (const stored_value &v : values) {
            if (v.type == SVC_REG_SZ)
                ASSERT_EQ(write_text_svc_settings(s, key, v.name.c_str(), v.text.c_str()), 1);
            else if (v.type == SVC_REG_DWORD)
                ASSERT_EQ(write_dword_svc_settings(s, key, v.name.c_str(), v.number), 1);
            else
                ASSERT_EQ(write_flag_svc_settings(s, key, v.name.c_str()), 1);
        }
        s->closeKey(key);
    }

    void start()
    {
        service_ = std::thread([this] { dispatched_ = start_service_dispatcher_svcwrap(); });
    }

    // Waits for SERVICE_STOPPED and the dispatcher's return; the final report.
    svc_status_record finish()
    {
        EXPECT_TRUE(wait_for_status_fake_dispatcher(SVC_STATE_STOPPED, 20000));
        service_.join();
        EXPECT_EQ(dispatched_, 1);
        std::vector<svc_status_record> reports = list_status_fake_dispatcher();
        return reports.empty() ? svc_status_record{} : reports.back();
    }

    void stop()
    {
        ASSERT_TRUE(wait_for_status_fake_dispatcher(SVC_STATE_RUNNING, 20000));
        ASSERT_TRUE(send_control_fake_dispatcher(SVC_CONTROL_STOP));
    }

    static int count_events(const std::string &text, uint32_t type)
    {
        int n = 0;
        for (const svc_event_record &e : list_svc_events_stand_in())
            n += e.text == text && e.type == type;
        return n;
    }

    static std::vector<uint32_t> states()
    {
        std::vector<uint32_t> seen;
        for (const svc_status_record &r : list_status_fake_dispatcher())
            seen.push_back(r.state);
        return seen;
    }

    static svc_status_record report_of(uint32_t state)
    {
        for (const svc_status_record &r : list_status_fake_dispatcher()) {
            if (r.state == state)
                return r;
        }
        return {};
    }

    qv_test::ScratchDir dir_;
    std::thread service_;
    int dispatched_ = -1;
};

TEST_F(ServiceRun, NotStartedByTheManagerGivesZero)
{
    set_fake_dispatcher(false, "");
    EXPECT_EQ(start_service_dispatcher_svcwrap(), 0);
    EXPECT_TRUE(list_status_fake_dispatcher().empty());
}

TEST_F(ServiceRun, ChildExitWithoutWatchdogStopsWithItsExitCode)
{
    std::vector<stored_value> values = child_values({"out:hello", "exit:7"});
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    svc_status_record last = finish();
    EXPECT_EQ(last.state, SVC_STATE_STOPPED);
    EXPECT_EQ(last.exit_code, 7);
    EXPECT_EQ(states(), (std::vector<uint32_t>{SVC_STATE_START_PENDING, SVC_STATE_RUNNING, SVC_STATE_STOPPED}));
    EXPECT_EQ(report_of(SVC_STATE_START_PENDING).wait_hint, 5000u);
    EXPECT_EQ(report_of(SVC_STATE_START_PENDING).accepted, SVC_ACCEPT_NONE);
    EXPECT_EQ(report_of(SVC_STATE_RUNNING).accepted, SVC_ACCEPT_STOP);
    EXPECT_EQ(get_handler_name_fake_dispatcher(), "Corvane Service Wrapper");
    std::vector<svc_event_record> events = list_svc_events_stand_in();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, service_name);
    EXPECT_EQ(events[0].text, "hello\n");
    EXPECT_EQ(events[0].type, SVC_EVENT_INFORMATION);
}

TEST_F(ServiceRun, WatchdogRestartsUntilTheTerminalExitCode)
{
    std::string starts = dir_.at("starts");
    std::vector<stored_value> values = child_values({"exit-nth:" + starts + ":1,3"});
    values.push_back(flag_value("Watchdog"));
    values.push_back(number_value("TerminalExitCode0", 3));
    store(values);
    start();
    svc_status_record last = finish();
    EXPECT_EQ(last.exit_code, 3);
    EXPECT_EQ(count_events("Restarting via watchdog.", SVC_EVENT_WARNING), 1);
}

TEST_F(ServiceRun, LifespanWithWatchdogRunsTheHelperAndRestarts)
{
    std::vector<stored_value> values = child_values({"on-term:exit", "hold"});
    std::vector<stored_value> helper = child_values({"out:helper ran"}, "ShutdownHelperArg");
    values.insert(values.end(), helper.begin(), helper.end());
    values.push_back(flag_value("Watchdog"));
    // Without a time-out the end of a lifespan would wait for the child to leave by itself.
    values.push_back(number_value("ShutdownHelperTimeout", 50));
    values.push_back(number_value("MaximumLifespan", 100));
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    ASSERT_TRUE(wait_for_svc_event_stand_in("holding\n", 3, 20000));
    EXPECT_GE(count_events("helper ran\n", SVC_EVENT_INFORMATION), 2);
    EXPECT_GE(count_events("Restarting via watchdog.", SVC_EVENT_WARNING), 2);
    stop();
    EXPECT_EQ(finish().state, SVC_STATE_STOPPED);
}

TEST_F(ServiceRun, LifespanWithoutWatchdogStopsTheService)
{
    std::vector<stored_value> values = child_values({"on-term:exit", "hold"});
    values.push_back(number_value("MaximumLifespan", 100));
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    svc_status_record last = finish();
    EXPECT_EQ(last.exit_code, 0);
    EXPECT_EQ(count_events("holding\n", SVC_EVENT_INFORMATION), 1);
    EXPECT_EQ(count_events("Restarting via watchdog.", SVC_EVENT_WARNING), 0);
    EXPECT_EQ(states(), (std::vector<uint32_t>{SVC_STATE_START_PENDING, SVC_STATE_RUNNING, SVC_STATE_STOPPED}));
}

TEST_F(ServiceRun, StopRunsTheHelperThenClosesTheChild)
{
    // The child must answer the close request and the break within the grace to show both.
    svc_service_timing timing;
    timing.loop_interval = 20;
    timing.close_grace = 10000;
    set_timing_svc_service(timing);
    std::vector<stored_value> values = child_values({"on-term:report", "on-int:exit", "hold:6"});
    std::vector<stored_value> helper = child_values({"out:helper ran"}, "ShutdownHelperArg");
    values.insert(values.end(), helper.begin(), helper.end());
    values.push_back(number_value("ShutdownHelperTimeout", 300));
    values.push_back(flag_value("Watchdog"));
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    ASSERT_TRUE(wait_for_svc_event_stand_in("holding\n", 1, 20000));
    stop();
    svc_status_record last = finish();
    EXPECT_EQ(last.exit_code, 6) << "it outlived the helper's time-out and left at the break";
    EXPECT_EQ(report_of(SVC_STATE_STOP_PENDING).wait_hint, 300u);
    EXPECT_EQ(report_of(SVC_STATE_STOP_PENDING).accepted, SVC_ACCEPT_NONE);
    std::vector<std::string> texts;
    for (const svc_event_record &e : list_svc_events_stand_in())
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"holding\n", "helper ran\n", "got TERM\n", "got INT\n"}));
}

TEST_F(ServiceRun, StopWithoutHelperTerminatesAChildThatIgnoresTheBreak)
{
    // The short grace is no deadline the child has to beat: it is terminated whatever it does.
    std::vector<stored_value> values = child_values({"on-term:report", "on-int:report", "hold"});
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    ASSERT_TRUE(wait_for_svc_event_stand_in("holding\n", 1, 20000));
    // The child may speak before the service reports that it runs.
    ASSERT_TRUE(wait_for_status_fake_dispatcher(SVC_STATE_RUNNING, 20000));
    // Pause, continue and interrogate are neither reported nor taken for a stop.
    for (uint32_t control : {2u, 3u, 4u})
        ASSERT_TRUE(send_control_fake_dispatcher(control));
    EXPECT_EQ(states(), (std::vector<uint32_t>{SVC_STATE_START_PENDING, SVC_STATE_RUNNING}));
    stop();
    svc_status_record last = finish();
    EXPECT_EQ(states(), (std::vector<uint32_t>{SVC_STATE_START_PENDING, SVC_STATE_RUNNING, SVC_STATE_STOP_PENDING,
                                               SVC_STATE_STOPPED}));
    EXPECT_EQ(report_of(SVC_STATE_STOP_PENDING).wait_hint, 5000u);
    EXPECT_EQ(last.exit_code, 0);
}

TEST_F(ServiceRun, ChildClosingGracefullyKeepsItsExitCode)
{
    svc_service_timing timing;
    timing.loop_interval = 20;
    timing.close_grace = 10000;   // the child answers the break well within it
    set_timing_svc_service(timing);
    std::vector<stored_value> values = child_values({"on-term:report", "on-int:exit", "hold:5"});
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    ASSERT_TRUE(wait_for_svc_event_stand_in("holding\n", 1, 20000));
    stop();
    EXPECT_EQ(finish().exit_code, 5) << "a terminated child would read as 0";
    EXPECT_EQ(count_events("got TERM\n", SVC_EVENT_INFORMATION), 1) << "the close request comes first";
    EXPECT_EQ(count_events("got INT\n", SVC_EVENT_INFORMATION), 1);
}

TEST_F(ServiceRun, UnstartableHelperWarnsAndTheChildIsStillClosed)
{
    std::vector<stored_value> values = child_values({"on-term:exit", "hold"});
    values.push_back(text_value("ShutdownHelperArg0", "/nonexistent/helper"));
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values);
    start();
    ASSERT_TRUE(wait_for_svc_event_stand_in("holding\n", 1, 20000));
    stop();
    EXPECT_EQ(finish().state, SVC_STATE_STOPPED);
    EXPECT_EQ(count_events("Cannot run shutdown helper.", SVC_EVENT_WARNING), 1);
}

TEST_F(ServiceRun, OutputPiecesAndErrorsGoToTheEventLog)
{
    std::vector<stored_value> values = child_values({"line:3000", "err:trouble", "cwd"});
    values.push_back(flag_value("StandardOutputToEventLog"));
    values.push_back(flag_value("StandardErrorToEventLog"));
    values.push_back(text_value("WorkingDirectory", dir_.path()));
    store(values);
    start();
    finish();
    EXPECT_EQ(count_events(std::string(1023, 'x'), SVC_EVENT_INFORMATION), 2);
    EXPECT_EQ(count_events(std::string(954, 'x') + "\n", SVC_EVENT_INFORMATION), 1);
    EXPECT_EQ(count_events("trouble\n", SVC_EVENT_WARNING), 1);
    EXPECT_EQ(count_events(std::filesystem::canonical(dir_.path()).string() + "\n", SVC_EVENT_INFORMATION), 1);
}

TEST_F(ServiceRun, OutputNotForwardedWithoutTheFlags)
{
    store(child_values({"out:quiet", "err:quiet"}));
    start();
    finish();
    EXPECT_TRUE(list_svc_events_stand_in().empty());
}

TEST_F(ServiceRun, SettingsUnderWow6432NodeAreFound)
{
    std::vector<stored_value> values = child_values({"out:from wow", "exit:0"});
    values.push_back(flag_value("StandardOutputToEventLog"));
    store(values, SVC_SETTINGS_WOW64_KEY_FORMAT);
    start();
    EXPECT_EQ(finish().exit_code, 0);
    EXPECT_EQ(count_events("from wow\n", SVC_EVENT_INFORMATION), 1);
}

struct start_up_failure {
    const char *what;
    std::vector<stored_value> values;   // none: no key at all
    bool own_name_found;
};

TEST_F(ServiceRun, StartUpFailuresShowCannotRunService)
{
    const std::string too_long(2000, 'a');
    const start_up_failure cases[] = {
        {"no settings key", {}, true},
        {"no Arg0", {flag_value("Watchdog")}, true},
        {"an argument that does not fit", {text_value("Arg0", QV_SVCWRAP_TEST_RUN_CHILD), text_value("Arg1", too_long)}, true},
        {"a lifespan of the wrong type", {text_value("Arg0", QV_SVCWRAP_TEST_RUN_CHILD), text_value("MaximumLifespan", "60000")}, true},
        {"an unstartable child", {text_value("Arg0", "/nonexistent/child")}, true},
        {"own name not found", {text_value("Arg0", QV_SVCWRAP_TEST_RUN_CHILD)}, false},
    };
    for (const start_up_failure &test : cases) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove_all(dir_.path() + "/registry");
        clear_events_and_status();
        {
            std::lock_guard<std::mutex> guard(messages_lock);
            messages.clear();
        }
        set_fake_dispatcher(true, test.own_name_found ? service_name : "");
        if (!test.values.empty())
            store(test.values);
        start();
        svc_status_record last = finish();
        EXPECT_EQ(last.state, SVC_STATE_STOPPED);
        EXPECT_NE(last.exit_code, 0) << "a failed start-up is not a success";
        EXPECT_EQ(states(), (std::vector<uint32_t>{SVC_STATE_START_PENDING, SVC_STATE_STOPPED}));
        std::lock_guard<std::mutex> guard(messages_lock);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, "Cannot run service.");
        EXPECT_EQ(messages[0].caption, "Corvane Service Wrapper");
        EXPECT_EQ(messages[0].icon, SVC_UI_ERROR);
        EXPECT_EQ(messages[0].flags, SVC_UI_SERVICE_NOTIFICATION);
    }
}

}   // namespace
