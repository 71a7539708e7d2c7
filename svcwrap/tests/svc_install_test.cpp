// Installation and uninstallation over the Linux stand-ins: the service record, every value
// of the settings key and the event-log source, the messages with and without --quiet, and
// each failure (a row that fails its Nth write, a refused path, an existing service).
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "svc_install.h"
#include "svc_stand_in.h"

namespace {

struct Shown {
    uint32_t icon;
    std::string caption;
    std::string text;
};
std::vector<Shown> shown;

void record_message(uint32_t icon, uint32_t, const char *caption, const char *text)
{
    shown.push_back({icon, caption, text});
}

// A settings row over the stand-in that records the values written and can fail one
// operation: the Nth value write, key restriction, or the creation of a key.
std::vector<std::string> written;
size_t fail_write_at = 0;   // 1-based; 0: none
bool fail_restrict = false;
std::string fail_create_prefix;   // keys whose path starts with it are not created

svc_key *createKey_recorded(const char *path, uint32_t access)
{
    if (!fail_create_prefix.empty() && std::string(path).rfind(fail_create_prefix, 0) == 0)
        return nullptr;
    return svc_settings_platform()->createKey(path, access);
}
int writeValue_recorded(svc_key *key, const char *name, uint32_t type, const void *data, uint32_t size)
{
    written.push_back(name);
    if (written.size() == fail_write_at)
        return 0;
    return svc_settings_platform()->writeValue(key, name, type, data, size);
}
int restrictKey_recorded(svc_key *key)
{
    return fail_restrict ? 0 : svc_settings_platform()->restrictKey(key);
}

const svc_settings_slots recorded_settings = [] {
    svc_settings_slots row = *svc_settings_platform();
    row.createKey = createKey_recorded;
    row.writeValue = writeValue_recorded;
    row.restrictKey = restrictKey_recorded;
    return row;
}();

int getOwnPath_failing(std::string *)
{
    return 0;
}

const char kKey[] = "Software\\Corvane\\Corvane Service Wrapper\\1.0\\S";
const char kEventKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\S";

class SvcInstall : public testing::Test {
  protected:
    void SetUp() override
    {
        set_root_svc_stand_in(scratch.path().c_str());
        set_sink_svc_ui_stand_in(record_message);
        shown.clear();
        written.clear();
        fail_write_at = 0;
        fail_restrict = false;
        fail_create_prefix.clear();
        child = scratch.write("a.exe", "");
        helper = scratch.write("b.exe", "");
    }
    void TearDown() override
    {
        set_sink_svc_ui_stand_in(nullptr);
        set_root_svc_stand_in(nullptr);
    }

    int run(const std::vector<std::string> &words)
    {
        std::vector<const char *> argv = {"svcwrap"};
        for (const std::string &w : words)
            argv.push_back(w.c_str());
        return run_command_line_svcwrap(static_cast<int>(argv.size()), argv.data(), &platform);
    }
    std::string text(const char *key_path, const char *name)
    {
        svc_key *key = settings->openKey(key_path, SVC_KEY_READ);
        if (key == nullptr)
            return "<no key>";
        char buffer[1024];
        const int status = read_text_svc_settings(settings, key, name, buffer, sizeof buffer);
        settings->closeKey(key);
        return status == SVC_SETTINGS_OK ? buffer : "<" + std::to_string(status) + ">";
    }
    std::string number(const char *key_path, const char *name)
    {
        svc_key *key = settings->openKey(key_path, SVC_KEY_READ);
        if (key == nullptr)
            return "<no key>";
        uint32_t value = 0;
        const int status = read_dword_svc_settings(settings, key, name, &value);
        settings->closeKey(key);
        return status == SVC_SETTINGS_OK ? std::to_string(value) : "<" + std::to_string(status) + ">";
    }
    uint32_t type_of(const char *key_path, const char *name)
    {
        svc_key *key = settings->openKey(key_path, SVC_KEY_READ);
        uint32_t type = 99;
        uint32_t size = 0;
        if (key != nullptr)
            settings->queryValue(key, name, &type, nullptr, &size);
        settings->closeKey(key);
        return type;
    }
    std::string own_path()
    {
        std::string path;
        svc_manager_platform()->getOwnPath(&path);
        return path;
    }
    void expect_one_message(uint32_t icon, const char *message)
    {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].icon, icon);
        EXPECT_EQ(shown[0].caption, "Corvane Service Wrapper");
        EXPECT_EQ(shown[0].text, message);
    }

    qv_test::ScratchDir scratch;
    std::string child, helper;
    const svc_settings_slots *settings = svc_settings_platform();
    svc_platform platform = {&recorded_settings, svc_manager_platform(), svc_ui_platform()};
};

TEST_F(SvcInstall, WritesTheRecordEveryValueInOrderAndTheEventSource)
{
    ASSERT_EQ(run({"--install", "S", "--child", child, "--arg", "x", "--shutdown-helper", helper, "--arg", "y",
                   "--shutdown-helper-timeout", "10000", "--watchdog", "--maximum-lifespan", "60000",
                   "--no-restart-on-exit-code", "3", "--no-restart-on-exit-code", "-2", "--working-directory", "/w d",
                   "--stdout-to-event-log", "--stderr-to-event-log", "--automatic-start", "-port", "8080"}),
              0);
    expect_one_message(SVC_UI_INFORMATION, "Service installed.");

    svc_service_record record;
    ASSERT_EQ(read_record_svc_manager_stand_in("S", &record), 1);
    EXPECT_EQ(record.name, "S");
    EXPECT_EQ(record.display_name, "S");
    EXPECT_EQ(record.service_type, 0x10u);
    EXPECT_EQ(record.start_type, 2u);
    EXPECT_EQ(record.error_control, 1u);
    EXPECT_EQ(record.binary_path, "\"" + own_path() + "\"");
    EXPECT_EQ(record.desired_access, 0xF01FFu);

    const std::vector<std::string> order = {
        "Arg0", "Arg1", "Arg2", "Arg3", "ShutdownHelperArg0", "ShutdownHelperArg1", "ShutdownHelperTimeout", "Watchdog",
        "MaximumLifespan", "TerminalExitCode0", "TerminalExitCode1", "WorkingDirectory", "StandardOutputToEventLog",
        "StandardErrorToEventLog", "EventMessageFile", "TypesSupported"};
    EXPECT_EQ(written, order);
    EXPECT_EQ(text(kKey, "Arg0"), child);
    EXPECT_EQ(text(kKey, "Arg1"), "x");
    EXPECT_EQ(text(kKey, "Arg2"), "-port");
    EXPECT_EQ(text(kKey, "Arg3"), "8080");
    EXPECT_EQ(text(kKey, "ShutdownHelperArg0"), helper);
    EXPECT_EQ(text(kKey, "ShutdownHelperArg1"), "y");
    EXPECT_EQ(number(kKey, "ShutdownHelperTimeout"), "10000");
    EXPECT_EQ(type_of(kKey, "Watchdog"), SVC_REG_NONE);
    EXPECT_EQ(number(kKey, "MaximumLifespan"), "60000");
    EXPECT_EQ(number(kKey, "TerminalExitCode0"), "3");
    EXPECT_EQ(number(kKey, "TerminalExitCode1"), "4294967294");
    EXPECT_EQ(text(kKey, "WorkingDirectory"), "/w d");
    EXPECT_EQ(type_of(kKey, "StandardOutputToEventLog"), SVC_REG_NONE);
    EXPECT_EQ(type_of(kKey, "StandardErrorToEventLog"), SVC_REG_NONE);
    EXPECT_EQ(type_of(kKey, "Arg0"), SVC_REG_SZ);

    EXPECT_EQ(type_of(kEventKey, "EventMessageFile"), SVC_REG_EXPAND_SZ);
    EXPECT_EQ(text(kEventKey, "EventMessageFile"), own_path());
    EXPECT_EQ(number(kEventKey, "TypesSupported"), "7");

    struct stat st;
    ASSERT_EQ(stat(scratch.at("registry/Software/Corvane/Corvane Service Wrapper/1.0/S").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SvcInstall, QuietInstallWritesOnlyWhatWasGivenAndShowsNothing)
{
    ASSERT_EQ(run({"--install", "S", "--quiet", "--child", child}), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(written, (std::vector<std::string>{"Arg0", "EventMessageFile", "TypesSupported"}));
    svc_service_record record;
    ASSERT_EQ(read_record_svc_manager_stand_in("S", &record), 1);
    EXPECT_EQ(record.start_type, 3u);
    for (const char *absent : {"Arg1", "ShutdownHelperArg0", "ShutdownHelperTimeout", "Watchdog", "MaximumLifespan",
                               "TerminalExitCode0", "WorkingDirectory", "StandardOutputToEventLog",
                               "StandardErrorToEventLog"})
        EXPECT_EQ(type_of(kKey, absent), 99u) << absent;
}

TEST_F(SvcInstall, ValuesOfAnEarlierKeyDoNotOutliveTheNewCommandLine)
{
    svc_key *key = settings->createKey(kKey, SVC_KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(write_text_svc_settings(settings, key, "Arg1", "stale"), 1);
    ASSERT_EQ(write_flag_svc_settings(settings, key, "Watchdog"), 1);
    settings->closeKey(key);
    ASSERT_EQ(run({"--install", "S", "--quiet", child}), 0);
    EXPECT_EQ(text(kKey, "Arg0"), child);
    EXPECT_EQ(type_of(kKey, "Arg1"), 99u);
    EXPECT_EQ(type_of(kKey, "Watchdog"), 99u);
}

TEST_F(SvcInstall, ProgramPathsMustBeAbsoluteAndExist)
{
    const std::string dir = scratch.path();
    const std::vector<std::vector<std::string>> refused = {
        {"--install", "S", "--child", "a.exe"},
        {"--install", "S", "a.exe"},
        {"--install", "S", "--child", dir + "/missing.exe"},
        {"--install", "S", "--child", dir},
        {"--install", "S", "--child", child, "--shutdown-helper", "b.exe"},
        {"--install", "S", "--child", child, "--shutdown-helper", dir + "/missing.exe"},
    };
    for (const auto &words : refused) {
        SCOPED_TRACE(words.back());
        shown.clear();
        EXPECT_EQ(run(words), 1);
        expect_one_message(SVC_UI_ERROR, "Cannot install service.");
        svc_service_record record;
        EXPECT_EQ(read_record_svc_manager_stand_in("S", &record), 0);   // nothing created
    }
}

TEST_F(SvcInstall, EveryFailingStepShowsOneMessageAndLeavesWhatWasWritten)
{
    // The full install writes 7 values; fail each write in turn, then the other steps.
    const std::vector<std::string> words = {"--install", "S", "--quiet", "--child", child, "--arg", "x",
                                            "--watchdog", "--shutdown-helper", helper, "--maximum-lifespan", "9"};
    for (size_t n = 1; n <= 7 + 3; ++n) {
        SCOPED_TRACE(n);
        svc_manager_platform()->deleteService("S");
        shown.clear();
        written.clear();
        fail_write_at = n <= 7 ? n : 0;
        fail_restrict = n == 8;
        fail_create_prefix = n == 9 ? "SYSTEM\\" : n == 10 ? "Software\\" : "";
        EXPECT_EQ(run(words), 1);
        expect_one_message(SVC_UI_ERROR, "Cannot install service.");
        svc_service_record record;
        EXPECT_EQ(read_record_svc_manager_stand_in("S", &record), 1);   // no roll-back
        if (fail_write_at != 0) {
            EXPECT_EQ(written.size(), n);   // stopped at the failed write
        }
    }
}

TEST_F(SvcInstall, ExistingServiceOrMissingOwnPathFails)
{
    ASSERT_EQ(run({"--install", "S", "--quiet", child}), 0);
    EXPECT_EQ(run({"--install", "S", "--quiet", child}), 1);
    expect_one_message(SVC_UI_ERROR, "Cannot install service.");

    svc_manager_slots no_path = *svc_manager_platform();
    no_path.getOwnPath = getOwnPath_failing;
    platform.manager = &no_path;
    shown.clear();
    EXPECT_EQ(run({"--install", "T", child}), 1);
    expect_one_message(SVC_UI_ERROR, "Cannot install service.");
}

TEST_F(SvcInstall, UninstallRemovesTheRecordAndBothKeys)
{
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        ASSERT_EQ(run({"--install", "S", "--quiet", child, "x"}), 0);
        shown.clear();
        std::vector<std::string> words = {"--uninstall", "S"};
        if (quiet)
            words.push_back("--quiet");
        EXPECT_EQ(run(words), 0);
        if (quiet) {
            EXPECT_TRUE(shown.empty());
        } else {
            expect_one_message(SVC_UI_INFORMATION, "Service uninstalled.");
        }
        svc_service_record record;
        EXPECT_EQ(read_record_svc_manager_stand_in("S", &record), 0);
        EXPECT_EQ(settings->openKey(kKey, SVC_KEY_READ), nullptr);
        EXPECT_EQ(settings->openKey(kEventKey, SVC_KEY_READ), nullptr);
    }
}

TEST_F(SvcInstall, UninstallFailuresAndTheIgnoredEventSource)
{
    EXPECT_EQ(run({"--uninstall", "S", "--quiet"}), 1);   // no such service
    expect_one_message(SVC_UI_ERROR, "Cannot uninstall service.");

    ASSERT_EQ(run({"--install", "S", "--quiet", child}), 0);
    ASSERT_EQ(settings->deleteKey(kEventKey), SVC_SETTINGS_OK);
    shown.clear();
    EXPECT_EQ(run({"--uninstall", "S", "--quiet"}), 0);
    EXPECT_TRUE(shown.empty());

    // A service whose settings key is gone: the record is deleted, the run still fails.
    ASSERT_EQ(run({"--install", "S", "--quiet", child}), 0);
    ASSERT_EQ(settings->deleteKey(kKey), SVC_SETTINGS_OK);
    EXPECT_EQ(run({"--uninstall", "S", "--quiet"}), 1);
    expect_one_message(SVC_UI_ERROR, "Cannot uninstall service.");
    svc_service_record record;
    EXPECT_EQ(read_record_svc_manager_stand_in("S", &record), 0);
}

TEST_F(SvcInstall, UnusableCommandLineShowsTheUsageText)
{
    EXPECT_EQ(run({}), 1);
    expect_one_message(SVC_UI_INFORMATION, format_usage_svc_args("svcwrap").c_str());
    shown.clear();
    EXPECT_EQ(run({"--install", "S", "--child", child, "--maximum-lifespan", "abc"}), 1);
    expect_one_message(SVC_UI_INFORMATION, format_usage_svc_args("svcwrap").c_str());
    EXPECT_TRUE(written.empty());
}

}  // namespace
