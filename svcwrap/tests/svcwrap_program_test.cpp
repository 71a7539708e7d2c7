// The Linux build of the program: the usage text and its status, and an installation and
// uninstallation into a stand-in root given through the environment.
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "svc_install.h"
#include "svc_stand_in.h"

namespace {

class SvcwrapProgram : public testing::Test {
  protected:
    // The program's exit status and what it wrote on standard error.
    std::pair<int, std::string> run(const std::string &words)
    {
        return qv_test::run_shell("SVCWRAP_STAND_IN_ROOT='" + scratch.path() + "' '" + program + "' " + words +
                                  " 2>&1 >/dev/null");
    }

    qv_test::ScratchDir scratch;
    const std::string program = QV_SVCWRAP_PROGRAM;
};

TEST_F(SvcwrapProgram, UnusableCommandLineShowsUsageAndExitsWithOne)
{
    for (const char *words : {"", "--install S", "--arg x --child /bin/true", "--install S --child /bin/true --maximum-lifespan 0"}) {
        SCOPED_TRACE(words);
        const auto [status, err] = run(words);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "Corvane Service Wrapper: " + format_usage_svc_args(program.c_str()) + "\n");
    }
}

TEST_F(SvcwrapProgram, InstallsAndUninstallsIntoTheStandInRoot)
{
    const std::string child = scratch.write("child", "");
    auto [status, err] = run("--install S --child '" + child + "' --arg 'a b' --watchdog");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "Corvane Service Wrapper: Service installed.\n");

    set_root_svc_stand_in(scratch.path().c_str());
    svc_service_record record;
    ASSERT_EQ(read_record_svc_manager_stand_in("S", &record), 1);
    EXPECT_EQ(record.binary_path, "\"" + program + "\"");
    const svc_settings_slots *s = svc_settings_platform();
    svc_key *key = s->openKey("Software\\Corvane\\Corvane Service Wrapper\\1.0\\S", SVC_KEY_READ);
    ASSERT_NE(key, nullptr);
    char text[1024];
    EXPECT_EQ(read_text_svc_settings(s, key, "Arg1", text, sizeof text), SVC_SETTINGS_OK);
    EXPECT_STREQ(text, "a b");
    EXPECT_EQ(query_presence_svc_settings(s, key, "Watchdog"), SVC_SETTINGS_OK);
    s->closeKey(key);

    std::tie(status, err) = run("--install S --quiet --child '" + child + "'");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "Corvane Service Wrapper: Cannot install service.\n");
    std::tie(status, err) = run("--uninstall S --quiet");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_record_svc_manager_stand_in("S", &record), 0);
    set_root_svc_stand_in(nullptr);
}

}  // namespace
