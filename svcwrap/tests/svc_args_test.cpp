// The command line: one table of command lines and the settings (or the usage text) they give.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "svc_args.h"

namespace {

// The settings as one line, fields in the record's order, defaults left out.
std::string describe(const svc_args &a)
{
    auto list = [](const std::vector<std::string> &l) {
        std::string out;
        for (const std::string &s : l)
            out += (out.empty() ? "" : ",") + s;
        return "[" + out + "]";
    };
    std::string out = a.mode == SVC_MODE_INSTALL ? "install " : a.mode == SVC_MODE_UNINSTALL ? "uninstall " : "none ";
    out += a.service_name + " child" + list(a.child_arguments);
    if (!a.helper_arguments.empty())
        out += " helper" + list(a.helper_arguments);
    if (a.shutdown_helper_timeout != -1)
        out += " timeout=" + std::to_string(a.shutdown_helper_timeout);
    if (a.watchdog)
        out += " watchdog";
    if (a.maximum_lifespan != -1)
        out += " lifespan=" + std::to_string(a.maximum_lifespan);
    if (!a.terminal_exit_codes.empty()) {
        std::vector<std::string> codes;
        for (int32_t c : a.terminal_exit_codes)
            codes.push_back(std::to_string(c));
        out += " codes" + list(codes);
    }
    if (a.has_working_directory)
        out += " wd=" + a.working_directory;
    if (a.stdout_to_event_log)
        out += " stdout";
    if (a.stderr_to_event_log)
        out += " stderr";
    if (a.start_type == SVC_START_AUTOMATIC)
        out += " automatic";
    if (a.quiet)
        out += " quiet";
    return out;
}

struct ParseCase {
    const char *why;
    std::vector<const char *> words;   // after the program's name
    const char *want;                  // the settings, or null for the usage text
};

const ParseCase kParse[] = {
    {"no arguments", {}, nullptr},
    {"child and helper each take their --arg",
     {"--install", "S", "--child", "a.exe", "--arg", "x", "--shutdown-helper", "b.exe", "--arg", "y"},
     "install S child[a.exe,x] helper[b.exe,y]"},
    {"an unknown word starts the child's command line",
     {"--install", "S", "--child", "a.exe", "-port", "8080"}, "install S child[a.exe,-port,8080]"},
    {"a command line without --child", {"--install", "S", "c.exe", "--quiet", "--watchdog"},
     "install S child[c.exe,--quiet,--watchdog]"},
    {"--arg before any --child", {"--install", "S", "--arg", "x", "--child", "a.exe"}, nullptr},
    {"quiet", {"--install", "S", "--quiet", "--child", "a.exe"}, "install S child[a.exe] quiet"},
    {"a second --child replaces the first with its arguments",
     {"--install", "S", "--child", "a.exe", "--arg", "x", "--child", "b.exe", "--arg", "y"}, "install S child[b.exe,y]"},
    {"terminal exit codes append",
     {"--install", "S", "--child", "a.exe", "--no-restart-on-exit-code", "3", "--no-restart-on-exit-code", "5"},
     "install S child[a.exe] codes[3,5]"},
    {"exit codes may be zero or negative, within 32 bits",
     {"--install", "S", "--child", "a", "--no-restart-on-exit-code", "0", "--no-restart-on-exit-code", "-2147483648",
      "--no-restart-on-exit-code", "2147483647"},
     "install S child[a] codes[0,-2147483648,2147483647]"},
    {"every option",
     {"--install", "S", "--child", "a", "--shutdown-helper", "h", "--shutdown-helper-timeout", "10000", "--watchdog",
      "--maximum-lifespan", "60000", "--working-directory", "/w", "--stdout-to-event-log", "--stderr-to-event-log",
      "--automatic-start", "--quiet"},
     "install S child[a] helper[h] timeout=10000 watchdog lifespan=60000 wd=/w stdout stderr automatic quiet"},
    {"a later value replaces an earlier one",
     {"--install", "S", "--child", "a", "--maximum-lifespan", "5", "--maximum-lifespan", "7", "--working-directory",
      "/x", "--working-directory", "/y"},
     "install S child[a] lifespan=7 wd=/y"},
    {"a later mode replaces the mode and the name", {"--install", "S", "--child", "a", "--uninstall", "T"},
     "uninstall T child[a]"},
    {"uninstall", {"--uninstall", "S", "--quiet"}, "uninstall S child[] quiet"},
    {"install without a child", {"--install", "S", "--quiet"}, nullptr},
    {"a child without a mode", {"--child", "a.exe"}, nullptr},
    {"options are case-sensitive: --Install is the child", {"--Install", "S"}, nullptr},
    {"--install as the last word", {"--install"}, nullptr},
    {"--child as the last word", {"--install", "S", "--child"}, nullptr},
    {"--arg as the last word", {"--install", "S", "--child", "a", "--arg"}, nullptr},
    {"a time-out that is not a number", {"--install", "S", "--child", "a", "--shutdown-helper-timeout", "ten"}, nullptr},
    {"a time-out of zero", {"--install", "S", "--child", "a", "--shutdown-helper-timeout", "0"}, nullptr},
    {"a negative lifespan", {"--install", "S", "--child", "a", "--maximum-lifespan", "-1"}, nullptr},
    {"a lifespan past 32 bits", {"--install", "S", "--child", "a", "--maximum-lifespan", "2147483648"}, nullptr},
    {"a lifespan with trailing text", {"--install", "S", "--child", "a", "--maximum-lifespan", "60s"}, nullptr},
    {"an empty lifespan", {"--install", "S", "--child", "a", "--maximum-lifespan", ""}, nullptr},
    {"an exit code that is not a number", {"--install", "S", "--child", "a", "--no-restart-on-exit-code", "x"}, nullptr},
    {"an exit code past 32 bits",
     {"--install", "S", "--child", "a", "--no-restart-on-exit-code", "-2147483649"}, nullptr},
    {"a lone minus as exit code", {"--install", "S", "--child", "a", "--no-restart-on-exit-code", "-"}, nullptr},
    {"--uninstall without a name", {"--uninstall"}, nullptr},
};

class SvcArgsParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SvcArgsParse, GivesTheSettingsOrTheUsageText)
{
    const ParseCase &c = GetParam();
    std::vector<const char *> argv = {"svcwrap.exe"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    svc_args args;
    const int usable = parse_svc_args(static_cast<int>(argv.size()), argv.data(), &args);
    if (c.want == nullptr) {
        EXPECT_EQ(usable, 0) << describe(args);
    } else {
        EXPECT_EQ(usable, 1);
        EXPECT_EQ(describe(args), c.want);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SvcArgsParse, testing::ValuesIn(kParse),
                         [](const testing::TestParamInfo<ParseCase> &info) { return "case" + std::to_string(info.index); });

TEST(SvcArgs, ListsPastTheirLimitGiveTheUsageText)
{
    // 256 entries of each list are taken, the 257th refused: child arguments given with
    // --arg, after the options, and terminal exit codes.
    for (const int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        std::vector<std::string> words = {"svcwrap", "--install", "S", "--child", "a"};
        for (int n = 1; n < 256 + extra; ++n)
            words.insert(words.end(), {"--arg", "x"});
        std::vector<std::string> trailing = {"svcwrap", "--install", "S", "a"};
        trailing.resize(4 + 255 + extra, "x");
        std::vector<std::string> codes = {"svcwrap", "--install", "S", "--child", "a"};
        for (int n = 0; n < 256 + extra; ++n)
            codes.insert(codes.end(), {"--no-restart-on-exit-code", "1"});
        for (const auto *line : {&words, &trailing, &codes}) {
            std::vector<const char *> argv;
            for (const std::string &w : *line)
                argv.push_back(w.c_str());
            svc_args args;
            EXPECT_EQ(parse_svc_args(static_cast<int>(argv.size()), argv.data(), &args), extra == 0 ? 1 : 0);
        }
    }
}

TEST(SvcArgs, ServiceNameWhoseKeyPathsDoNotFitIsRefused)
{
    // The longest of the three key paths is the Wow6432Node one.
    const size_t room = 1023 - (sizeof "Software\\Wow6432Node\\Corvane\\Corvane Service Wrapper\\1.0\\" - 1);
    for (const size_t length : {room, room + 1}) {
        const std::string name(length, 'n');
        const char *argv[] = {"svcwrap", "--uninstall", name.c_str()};
        svc_args args;
        EXPECT_EQ(parse_svc_args(3, argv, &args), length == room ? 1 : 0) << length;
    }
}

TEST(SvcArgs, UsageTextNamesTheProgramThreeTimes)
{
    EXPECT_EQ(format_usage_svc_args("C:\\w\\svcwrap.exe"),
              "Usage:\n\nC:\\w\\svcwrap.exe --install <service name> --child <executable> [ --arg <arg> ] ... "
              "[ --shutdown-helper <executable> [ --arg <arg> ] ... ] [ --shutdown-helper-timeout <msecs> ] "
              "[ --watchdog ] [ --maximum-lifespan <msecs> ] [ --no-restart-on-exit-code <n> ] ... "
              "[ --working-directory <absolute path> ] [ --stdout-to-event-log ] [ --stderr-to-event-log ] "
              "[ --automatic-start ] [ --quiet ]\n\nC:\\w\\svcwrap.exe --uninstall <service name> [ --quiet ]\n\n"
              "(when run with no args, C:\\w\\svcwrap.exe acts as a service)");
}

}  // namespace
