// Tests of the common options: what prarg removes and what it leaves, the same
// interpretation through pparg without changes, the exact help text, the version lines
// and the missing-argument errors.
#include "qvstd/common_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

// A reference to the recorder's shared list, not a copy, so it shows the errors raised during each
// test and clearing it clears the recorder.
std::vector<qv_test::RaisedError> &raised = qv_test::ErrorRecorder::raised();

// An argument vector the test owns; prarg rearranges its pointers.
struct Args {
    // The pointers refer to the characters inside storage, so they are taken only after storage is
    // complete, and neither vector is resized afterwards.
    explicit Args(std::vector<std::string> words) : storage(std::move(words))
    {
        for (std::string &w : storage)
            pointers.push_back(w.data());
        // Ends the vector with a null pointer as main's argv does; argc does not count it.
        pointers.push_back(nullptr);
        argc = static_cast<int>(storage.size());
        argv = pointers.data();
    }
    // Reads through argc and argv, the two values prarg may change, and so shows the words a
    // program would see after the call.
    std::vector<std::string> kept() const { return std::vector<std::string>(argv, argv + argc); }
    std::vector<std::string> storage;
    std::vector<char *> pointers;
    int argc;
    char **argv;
};

// plog and the compatibility date are globals of the process, so both are reset before and after
// each test. The recorder member keeps raised errors from reaching the default handler, which
// would end the test program on a missing argument.
class CommonOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        plog = 0;
        set_qv_write_time_stamp(0);
    }
    void TearDown() override
    {
        plog = 0;
        set_qv_write_time_stamp(0);
    }
    qv_test::ErrorRecorder errors;
};

// Written out in full, uneven indentation and spelling included, so that a change to a single
// character of the output fails.
const char kHelpText[] =
    "-pph:\n"
    " Prints the list of available global options\n"
    "-version:\n"
    "  Prints the version of the current system on stdout\n"
    "-CL:\n"
    "  Prints the command line that launched the command\n"
    "-op:\n"
    "  the function don't check whether the function arguments are correct\n"
    "-secure_level N\n"
    "  N=0 : no argument checking\n"
    "  N=1 : simple argument checking\n"
    "  N=2 : more complexe argument checking\n"
    "  N=3 ...\n"
    "-secure_internal N\n"
    "-fd (full debug: secure_level=2 and secure_internal=2).\n"
    "-fd2 (full debug2: secure_level=10 and secure_internal=10).\n"
    "-log:\n"
    "  Prints a log of the function called\n"
    "-traceop OPERATION\n"
    "  traces operations in which operations can be one of\n"
    "   INTER\n"
    "   DET\n"
    "  SUPP_EPSI\n"
    "   MIN\n"
    "   PRUNE\n"
    "traceop_list : displays the list of traceable operations.\n"
    "-tracefunc functionname\n"
    "  traces within a function (if possible) in which functionname is the\n"
    "  name of a function.\n"
    "-tracefunc_list: displays the list of traceable functions.\n";

TEST_F(CommonOptions, HelpTextIsTheThirtyLines)
{
    ::testing::internal::CaptureStdout();
    globoptionhelp(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), kHelpText);

    for (const char *name : {"-pph", "-hpup", "-puph"}) {
        SCOPED_TRACE(name);
        // Built anew for each name, because prarg may rearrange the vector it is given.
        Args args({"prog", name});
        ::testing::internal::CaptureStdout();
        prarg(&args.argc, &args.argv);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), kHelpText);
        EXPECT_EQ(args.kept(), (std::vector<std::string>{"prog", name}));   // the program sees it too
    }
}

TEST_F(CommonOptions, PrargRemovesWhatItConsumes)
{
    // date and log are the values the two globals must hold after the walk.
    struct PrargCase {
        std::vector<std::string> in;
        std::vector<std::string> out;
        int32_t date;
        int32_t log;
    };
    // In the first case -log removes one word and the date option two, so six words become three.
    // In the third, -log is taken as the date: it reads as 0 and logging stays off. -secure_level
    // is not consumed, so its number stays with it.
    const PrargCase cases[] = {
        {{"prog", "-log", "-x", "-compatibility_date", "20110418", "file"}, {"prog", "-x", "file"}, 20110418, 1},
        {{"prog", "-compatibility_date", "abc"}, {"prog"}, 0, 0},
        {{"prog", "-compatibility_date", "-log"}, {"prog"}, 0, 0},   // the next word, whatever it is
        {{"prog", "-op", "-insecure", "-fd", "-fd2", "-no_valgrind", "a"}, {"prog", "a"}, 0, 0},
        {{"prog", "-secure_level", "2", "-x"}, {"prog", "-secure_level", "2", "-x"}, 0, 0},
        {{"prog", "-tracefunc_list", "-traceop_list"}, {"prog"}, 0, 0},
        {{"prog", "-LOG", "-log-", "log"}, {"prog", "-LOG", "-log-", "log"}, 0, 0},   // exact matches only
        {{"prog"}, {"prog"}, 0, 0},
        {{"prog", "a", "-log", "b", "-log", "c"}, {"prog", "a", "b", "c"}, 0, 1},
    };
    for (const PrargCase &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        // SetUp runs once per test, not once per case, so without this reset the log flag set by
        // the first case would still be on in the second.
        plog = 0;
        set_qv_write_time_stamp(0);
        Args args(c.in);
        prarg(&args.argc, &args.argv);
        EXPECT_EQ(args.kept(), c.out);
        EXPECT_EQ(get_qv_write_time_stamp(), c.date);
        EXPECT_EQ(plog, c.log);
    }
    // The recorder is not cleared between cases, so this covers the whole table: only the case
    // with the two list options raises anything.
    EXPECT_EQ(raised.size(), 2u);   // the two deprecation warnings
}

TEST_F(CommonOptions, DeprecatedTraceOptionsWarnAndTakeTheirArgument)
{
    // "foo" and "DET" must go together with their options, while the two list options take no
    // argument, which leaves "x" in place.
    Args args({"prog", "-tracefunc", "foo", "-traceop", "DET", "-tracefunc_list", "-traceop_list", "x"});
    prarg(&args.argc, &args.argv);
    EXPECT_EQ(args.kept(), (std::vector<std::string>{"prog", "x"}));
    // Asserted rather than expected, because the loop below indexes four entries.
    ASSERT_EQ(raised.size(), 4u);
    const char *want[] = {"-tracefunc is deprecated", "-traceop is deprecated", "-tracefunc_list is deprecated",
                          "-traceop_list is deprecated"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(raised[i].code, QV_ERR_WARNING);
        EXPECT_EQ(raised[i].text, want[i]);
    }
}

TEST_F(CommonOptions, MissingArgumentsRaiseAnErrorAndEndTheWalk)
{
    struct MissingCase {
        const char *option;
        const char *error;
    };
    const MissingCase cases[] = {
        {"-compatibility_date", "Missing argument after the option -compatibility_date"},
        {"-tracefunc", "The option -tracefunc should be followed by a function name"},
        {"-traceop", "The option -traceop should be followed by an operation name"},
    };
    for (const MissingCase &c : cases) {
        SCOPED_TRACE(c.option);
        // Errors pile up from case to case, and the count below is for one case only.
        raised.clear();
        // -fd comes first to show that words consumed before the error are still removed. The
        // option lacking its argument stays in the vector, so three words become two.
        Args args({"prog", "-fd", c.option});
        prarg(&args.argc, &args.argv);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
        EXPECT_EQ(raised[0].text, c.error);
        EXPECT_EQ(args.kept(), (std::vector<std::string>{"prog", c.option}));
        EXPECT_EQ(get_qv_write_time_stamp(), 0);
    }
}

TEST_F(CommonOptions, VersionAndCommandLineArePrinted)
{
    Args version({"prog", "-version"});
    ::testing::internal::CaptureStdout();
    prarg(&version.argc, &version.argv);
    // The library version is taken from its own function, as it may change between builds; the
    // pattern below checks only its shape.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              std::string("pp version: v2.06\nPPVERSION ID: 106\nQVLib version: ") + get_qvlib_version_string() + "\n");
    EXPECT_EQ(version.kept(), (std::vector<std::string>{"prog"}));
    EXPECT_THAT(get_qvlib_version_string(), ::testing::MatchesRegex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}-[0-9]{4}"));

    Args echo({"prog", "-CL", "a", "b"});
    ::testing::internal::CaptureStdout();
    prarg(&echo.argc, &echo.argv);
    // Each word is followed by a space, the last one too. -CL is still in the printed line,
    // although it is gone from the vector afterwards.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "prog -CL a b \n");
    EXPECT_EQ(echo.kept(), (std::vector<std::string>{"prog", "a", "b"}));

    // Words already consumed are not echoed.
    Args later({"prog", "-log", "-CL", "a"});
    ::testing::internal::CaptureStdout();
    prarg(&later.argc, &later.argv);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "prog -CL a \n");
}

TEST_F(CommonOptions, PpargInterpretsWithoutTouchingTheVector)
{
    Args args({"prog", "-log", "-x", "-compatibility_date", "20110418", "-CL", "-tracefunc", "f", "file"});
    // Copies the pointers, including the final null, so that a reordering or removal inside the
    // array is noticed. Passing argc by value protects only the count.
    const std::vector<char *> before(args.pointers);
    ::testing::internal::CaptureStdout();
    pparg(args.argc, args.argv);
    // -log appears here, unlike in the prarg case above, because pparg removes nothing before it
    // prints.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "prog -log -x -compatibility_date 20110418 -CL -tracefunc f file \n");
    EXPECT_EQ(args.argc, 9);
    EXPECT_EQ(args.pointers, before);
    EXPECT_EQ(plog, 1);
    EXPECT_EQ(get_qv_write_time_stamp(), 20110418);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].text, "-tracefunc is deprecated");
}

TEST_F(CommonOptions, NullPointersAreIgnored)
{
    // Null is tried at each level in turn: both arguments, the address of the vector, then the
    // vector itself. In the last cases argc still claims two words, which must not be read.
    prarg(nullptr, nullptr);
    int argc = 2;
    prarg(&argc, nullptr);
    char **none = nullptr;
    prarg(&argc, &none);
    pparg(2, nullptr);
    EXPECT_EQ(argc, 2);
    qvstd_dll_entry();
}

TEST_F(CommonOptions, CompatibilityDateIsSetAndRead)
{
    // A nonzero date is set first, so the 0 at the end shows that the option overwrote it.
    set_qv_write_time_stamp(20140811);
    EXPECT_EQ(get_qv_write_time_stamp(), 20140811);
    // The value is above 2147483647 and gives 0; it is neither cut to its low 32 bits nor held at
    // the maximum.
    Args args({"prog", "-compatibility_date", "99999999999"});   // does not fit 32 bits
    prarg(&args.argc, &args.argv);
    EXPECT_EQ(get_qv_write_time_stamp(), 0);
}

TEST(CommonOptionsDeathTest, DefaultHandlerEndsTheProgramOnAMissingDate)
{
    // A plain TEST is used because the fixture's recorder would catch the error; with no handler
    // set, the default one prints the message and exits with 1.
    unset_pcatch();
    Args args({"prog", "-compatibility_date"});
    // The call runs in a child process, so its exit does not end the test, and the pattern is
    // matched against what the child wrote to stderr.
    EXPECT_EXIT(prarg(&args.argc, &args.argv), ::testing::ExitedWithCode(1),
                "^ERROR: Missing argument after the option -compatibility_date\n$");
    EXPECT_EXIT(test_control(), ::testing::ExitedWithCode(1), "^ERROR: not a debug build\n\n$");
}

TEST(CommonOptionsDeathTest, TestControlAbortsWhenTheHandlerReturns)
{
    qv_test::ErrorRecorder errors;   // a handler that returns
    // test_control must not return to its caller even when the handler does, so it ends in SIGABRT
    // instead of exit code 1. The empty pattern accepts whatever is on stderr.
    EXPECT_EXIT(test_control(1, "any"), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
