#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_shell.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

const char kHelp[] =
    "*h\nReturns the list of commands\n\n*load english.s\nLoads the spelling\n\n*chkword WORD\n\n*chkbuf\nBUFF\n"
    "..\n*endbuf\n*create_change_dict\nCreates an empty change dictionary\n\n"
    "*ts_add_word_to_change_dict WD CHANGEWD\nAdds the pair (WD,CHANGEWD) to the change dictionary\n\n"
    "*ts_change_word WD\nReturns the output of WD in the change dictionary\n";

// Every occurrence of from in text replaced by to.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct transcript {
    std::string out;
    std::string console;
};

transcript run_shell(const std::string &input)
{
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    FILE *console = tmpfile();
    shell_corvaspeller(out, in, 0, console);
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
    static void SetUpTestSuite()
    {
        speller_test::register_speller_test_kinds();
        dir_ = std::make_unique<qv_test::ScratchDir>();
        path_ = dir_->path() + "/tiny.s";
        speller *sp = speller_test::make_tiny_speller_with_cheap_phase(true);
        ASSERT_NE(sp, nullptr);
        ASSERT_EQ(save_speller_file(sp, path_.c_str()), 1);
        rm_speller(sp, 0);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // The input with {S} naming the stored speller and {M} a file that does not exist.
    static std::string input(const std::string &text)
    {
        return replaced(replaced(text, "{S}", path_), "{M}", dir_->path() + "/missing.s");
    }

    static std::unique_ptr<qv_test::ScratchDir> dir_;
    static std::string path_;
};

std::unique_ptr<qv_test::ScratchDir> SpellerShellTest::dir_;
std::string SpellerShellTest::path_;

TEST_F(SpellerShellTest, TranscriptsGiveTheirReplies)
{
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
        {"help", "*help\n*h\n", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const transcript t = run_shell(input(c.input));
        const std::string expected = std::string(c.name) == "help" ? std::string(kHelp) + kHelp : input(c.out);
        EXPECT_EQ(t.out, expected);
        EXPECT_EQ(t.console, c.console);
    }
}

TEST_F(SpellerShellTest, RepliesShareOneStreamInOrder)
{
    FILE *in = qv_test::stream_of(input("*load {S}\n*chkbuf\nteh\n*endbuf\n*chkword teh\n"));
    FILE *out = tmpfile();
    shell_corvaspeller(out, in, 0, out);
    rewind(out);
    EXPECT_EQ(qv_test::rest_of_stream(out), "Dictionary loaded\n1 incorrect words.\n[0]: teh (0,2)\nIncorrect\n");
    fclose(in);
    fclose(out);
}

TEST_F(SpellerShellTest, AFailingOutputStreamEndsNothingEarly)
{
    qv_test::FailingStream broken(qv_test::StreamFault{.fail_call = 1, .later_calls_fail = true});
    FILE *in = qv_test::stream_of(input("*load {S}\n*help\n*chkbuf\nteh\n*endbuf\n*ts_change_word a\n"));
    FILE *console = tmpfile();
    shell_corvaspeller(broken.file(), in, 0, console);
    rewind(console);
    EXPECT_EQ(qv_test::rest_of_stream(console), "1 incorrect words.\nNO CHANGE\n");
    fclose(in);
    fclose(console);
}

}  // namespace
