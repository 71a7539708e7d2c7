/*
 * Runs shell_corvaspeller on scripted command lines and compares its replies with expected text,
 * then runs the built speller_shell program and checks its exit codes and files. The fixture saves
 * one tiny speller to a scratch file before the first test, and the in-process shell tests load it
 * back through the *load command. Scripts name that file as {S} and an absent one as {M}; the same
 * substitution is applied to input and expected output, so messages that quote a path compare
 * equal. Replies and console text are captured in separate temporary streams, except where a test
 * passes one stream for both.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_shell.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

// Compared byte for byte with the reply to *help and to *h, so any change in the shell's help
// wording, blank lines included, has to be made here too.
const char kHelp[] =
    "*h\nReturns the list of commands\n\n*load english.s\nLoads the spelling\n\n*chkword WORD\n\n*chkbuf\nBUFF\n"
    "..\n*endbuf\n*create_change_dict\nCreates an empty change dictionary\n\n"
    "*ts_add_word_to_change_dict WD CHANGEWD\nAdds the pair (WD,CHANGEWD) to the change dictionary\n\n"
    "*ts_change_word WD\nReturns the output of WD in the change dictionary\n";

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains the
    // pattern is not expanded again. The pattern must not be empty: an empty one matches at every
    // position and the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct transcript {
    std::string out;
    std::string console;
};

// Feeds the whole input to one shell session, which returns when the input runs out, and collects
// what it wrote. Each call starts a new session, so no dictionary or buffer text carries over from
// one case to the next.
transcript run_shell(const std::string &input)
{
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    FILE *console = tmpfile();
    shell_corvaspeller(out, in, 0, console);
    // The shell leaves both streams positioned at their end; without the rewinds there would be
    // nothing left to read.
    rewind(out);
    rewind(console);
    transcript t{qv_test::rest_of_stream(out), qv_test::rest_of_stream(console)};
    fclose(in);
    fclose(out);
    fclose(console);
    return t;
}

// The tiny speller (with the cheap phase) stored as a speller file, once for the suite.
class SpellerShellTest : public ::testing::Test {
  protected:
    // The kinds are registered before the speller is built and saved. The ASSERTs stop the setup
    // at the first failure, so a null speller is never saved.
    static void SetUpTestSuite()
    {
        speller_test::register_speller_test_kinds();
        dir_ = std::make_unique<qv_test::ScratchDir>();
        path_ = dir_->path() + "/tiny.s";
        speller *sp = speller_test::make_tiny_speller_with_cheap_phase(true);
        ASSERT_NE(sp, nullptr);
        ASSERT_EQ(save_speller_file(sp, path_.c_str()), 1);
        // The in-memory speller is no longer needed: the tests reach it only through the stored
        // file.
        rm_speller(sp, 0);
    }
    // Resets the pointer explicitly, because a static member would otherwise keep the scratch
    // directory until the program exits.
    static void TearDownTestSuite() { dir_.reset(); }

    // The input with {S} naming the stored speller and {M} a file that does not exist.
    static std::string input(const std::string &text)
    {
        return replaced(replaced(text, "{S}", path_), "{M}", dir_->path() + "/missing.s");
    }

    // Static because the suite-level setup and teardown are static and every test shares the one
    // stored file.
    static std::unique_ptr<qv_test::ScratchDir> dir_;
    static std::string path_;
};

std::unique_ptr<qv_test::ScratchDir> SpellerShellTest::dir_;
std::string SpellerShellTest::path_;

TEST_F(SpellerShellTest, TranscriptsGiveTheirReplies)
{
    // Must outlive the table below, which keeps only a pointer to its characters.
    const std::string help_twice = std::string(kHelp) + kHelp;
    // Ranges in the expected replies are inclusive byte offsets into the buffer text, with line
    // feeds counted. In "teh cat\na dgo\n", teh is 0 to 2, the line feed is 7 and dgo is 10 to 12,
    // hence (0,2) and (10,12). The count of incorrect words goes to the console, the words
    // themselves to the output.
    struct {
        const char *name;
        const char *input;
        const char *out;       // {S} and {M} as in the input
        const char *console;
    } const cases[] = {
        {"no dictionary yet", "*chkword the\n", "No dictionary opened\n", ""},
        {"load and check", "*load {S}\n*chkword the\n*chkword teh\n*chkword\n",
         "Dictionary loaded\nCorrect\nIncorrect\nIncorrect\n", ""},
        {"a failed load keeps a handle", "*load {M}\n*chkword the\n",
         "ERROR: Unable to open the dictionary {M}.\nIncorrect\n", ""},
        {"a failed load after a good one", "*load {S}\n*load {M}\n*chkword the\n",
         "Dictionary loaded\nERROR: Unable to open the dictionary {M}.\nIncorrect\n", ""},
        {"buffer over two lines", "*load {S}\n*chkbuf\nteh cat\na dgo\n*endbuf\n",
         "Dictionary loaded\n[0]: teh (0,2)\n[1]: dgo (10,12)\n", "2 incorrect words.\n"},
        {"an empty buffer keeps the last text", "*load {S}\n*chkbuf\nthe zorp\n*endbuf\n*chkbuf\n*endbuf\n",
         "Dictionary loaded\n[0]: zorp (4,7)\n[0]: zorp (4,7)\n", "1 incorrect words.\n1 incorrect words.\n"},
        // A command line inside a buffer is its text (the tokenizer leaves out "*chkword").
        {"a buffer ends with the input", "*load {S}\n*chkbuf\n*chkword teh\nbatt",
         "Dictionary loaded\n[0]: teh (9,11)\n[1]: batt (13,16)\n", "2 incorrect words.\n"},
        {"a clean buffer", "*load {S}\n*chkbuf\nthe cat\n*endbuf\n", "Dictionary loaded\n", "0 incorrect words.\n"},
        {"change dictionary", "*load {S}\n*create_change_dict\n*ts_add_word_to_change_dict colour color\n"
                              "*ts_change_word colour\n*ts_change_word color\n",
         "Dictionary loaded\n", ">color\nNO CHANGE\n"},
        {"a pair needs its replacement", "*load {S}\n*create_change_dict\n*ts_add_word_to_change_dict colour\n"
                                         "*ts_change_word colour\n",
         "Dictionary loaded\n", "NO CHANGE\n"},
        {"the first replacement stays", "*load {S}\n*create_change_dict\n*ts_add_word_to_change_dict teh the\n"
                                        "*ts_add_word_to_change_dict teh tea\n*ts_change_word teh\n",
         "Dictionary loaded\n", ">the\n"},
        {"no change dictionary", "*load {S}\n*ts_add_word_to_change_dict colour color\n*ts_change_word colour\n",
         "Dictionary loaded\n", "NO CHANGE\n"},
        {"change commands without a handle",
         "*create_change_dict\n*ts_add_word_to_change_dict a b\n*ts_change_word a\n*chkbuf\nteh\n*endbuf\n",
         "No dictionary opened\nNo dictionary opened\nNo dictionary opened\nNo dictionary opened\n", ""},
        {"lines without a star are ignored", "the\n*load {S}\nhello *chkword the\n\n*chkword\tthe\n",
         "Dictionary loaded\nCorrect\n", ""},
        {"unknown and mis-cased commands", "*CHKWORD the\n*chkwordthe\n*foo\n*\n*load {S}\n*Help\n",
         "Dictionary loaded\n", ""},
        {"CR LF line ends", "*load {S}\r\n*chkword the\r\n", "Dictionary loaded\nCorrect\n", ""},
        {"help", "*help\n*h\n", help_twice.c_str(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const transcript t = run_shell(input(c.input));
        // The expected text is expanded too, since the failed-load message repeats the path given
        // to *load.
        EXPECT_EQ(t.out, input(c.out));
        EXPECT_EQ(t.console, c.console);
    }
}

TEST_F(SpellerShellTest, RepliesShareOneStreamInOrder)
{
    FILE *in = qv_test::stream_of(input("*load {S}\n*chkbuf\nteh\n*endbuf\n*chkword teh\n"));
    FILE *out = tmpfile();
    // With one stream serving as output and console, the order of writes becomes visible: the
    // count comes before the list of words.
    shell_corvaspeller(out, in, 0, out);
    rewind(out);
    EXPECT_EQ(qv_test::rest_of_stream(out), "Dictionary loaded\n1 incorrect words.\n[0]: teh (0,2)\nIncorrect\n");
    fclose(in);
    fclose(out);
}

TEST_F(SpellerShellTest, AFailingOutputStreamEndsNothingEarly)
{
    // The first operation on the output fails and so do the later ones. The console is a healthy
    // stream, so its two lines show that the buffer check and the last command still ran.
    qv_test::FailingStream broken(qv_test::StreamFault{.fail_call = 1, .later_calls_fail = true});
    FILE *in = qv_test::stream_of(input("*load {S}\n*help\n*chkbuf\nteh\n*endbuf\n*ts_change_word a\n"));
    FILE *console = tmpfile();
    shell_corvaspeller(broken.file(), in, 0, console);
    rewind(console);
    EXPECT_EQ(qv_test::rest_of_stream(console), "1 incorrect words.\nNO CHANGE\n");
    fclose(in);
    fclose(console);
}

// The program stores a speller from its initialisation file and answers commands on its
// standard streams; a file it cannot write whole is not left behind. The English data holds
// "his" (every twelfth word of its list).
TEST_F(SpellerShellTest, TheProgramStoresASpellerAndRunsItsCommands)
{
    const std::string program = qv_test::build_path("qvlib/zedaziz/speller_shell");
    const std::string errors = dir_->at("errors");
    // Runs the program through the system shell and returns its exit code, or -1 if it did not
    // exit normally. Arguments are pasted in unquoted, so paths must not contain spaces or shell
    // characters. Each run truncates the errors file, which therefore holds only the latest run's
    // messages.
    const auto status_of = [&](const std::string &arguments, const std::string &input = "/dev/null",
                               const std::string &output = "/dev/null") {
        const std::string command = program + " " + arguments + " < " + input + " > " + output + " 2> " + errors;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string stored = dir_->at("en.s");
    ASSERT_EQ(status_of("-store " + speller_test::english_data_file("speller.ini") + " " + stored), 0);
    const std::string commands = dir_->write("commands", "*load " + stored + "\n*chkword his\n*chkword zzqx\n"
                                                          "*chkbuf\nhis zzqx\n*endbuf\n");
    // "his zzqx" puts his at 0 to 2 and zzqx at 4 to 7. Output and console are both standard
    // output here, so the count again precedes the list.
    const std::string output = dir_->at("output");
    ASSERT_EQ(status_of("", commands, output), 0);
    EXPECT_EQ(qv_test::bytes_of_file(output),
              "Dictionary loaded\nCorrect\nIncorrect\n1 incorrect words.\n[0]: zzqx (4,7)\n");

    // Wrong arguments give 2, while a well-formed request that fails gives 1.
    EXPECT_EQ(status_of("-store"), 2);
    EXPECT_EQ(status_of("a b"), 2);
    EXPECT_EQ(status_of("-store " + dir_->at("none.ini") + " " + dir_->at("never.s")), 1);
    EXPECT_FALSE(qv_test::exists(dir_->at("never.s")));
    // Reads the messages of the -store run just above, as that was the last one to rewrite the
    // file.
    EXPECT_NE(qv_test::bytes_of_file(errors), "");
}

// A failed save removes what it half wrote, but never a device it was pointed at: here a
// private node of the device that is always full.
TEST_F(SpellerShellTest, AFailedSaveLeavesADeviceInPlace)
{
    const std::string node = dir_->at("full");
    // Creating a device node usually needs privileges, so the test is skipped rather than failed
    // where mknod is refused.
    if (mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "no device node can be made here";
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(true);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(save_speller_file(sp, node.c_str()), 0);
    rm_speller(sp, 0);
    struct stat status {};
    // The node must still exist and, by the next check, still be a character device and not a
    // regular file put in its place.
    EXPECT_EQ(stat(node.c_str(), &status), 0) << "the device's name was removed";
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

}  // namespace
