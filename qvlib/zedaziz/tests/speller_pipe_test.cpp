// The editor's line protocol: transcripts of input lines against the exact text of both
// reply streams, over a tiny speller with one cheap correction phase.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_pipe.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

// "dept." is stored with its stop, which lets a case check a suggestion that reaches over the
// punctuation after a word. "house" is the one near word for the misspelt "hause" used throughout.
const std::vector<const char *> kWords = {"a", "dept.", "house", "is", "the"};
const char kHeader[] = "# CORVASPELL 97 VERSION 1.0\n\n";

// A new tiny speller of words with the cheap phase; null after a failure.
speller *make_pipe_speller(const std::vector<const char *> &words = kWords)
{
    return speller_test::make_speller_with_cheap_phase(words);
}

// The streams are kept apart because the protocol splits its replies: answers to text lines go to
// one, and replies to mode and file commands go to the other.
struct transcript {
    std::string out;       // the caller's output stream
    std::string console;   // the standard output
};

// Every "{dir}" of text replaced by dir.
std::string with_dir(std::string text, const std::string &dir)
{
    // The 5 is the length of "{dir}". Each search begins again at the start of the text, so dir
    // must not contain "{dir}" itself, or the loop would not end.
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// One run over the input lines (each ended by a line feed); both streams read back.
transcript run_pipe(speller **holder, const std::vector<std::string> &lines)
{
    // The holder is the address of the caller's pointer, since a command in the lines can replace
    // the speller. After the run the caller must go on with what the holder points to and not with
    // a copy made before.
    std::string input;
    for (const std::string &line : lines)
        input += line + "\n";
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    FILE *console = tmpfile();
    transcript t;
    if (in == nullptr || out == nullptr || console == nullptr) {
        // The function returns a value, and a fatal gtest assertion can only stand in one that
        // returns void. So the failure is recorded and an empty transcript goes back.
        ADD_FAILURE() << "no stream";
        return t;
    }
    EXPECT_EQ(run_emacs_spell(out, in, holder, console), 1);
    // After the run both streams stand at their ends. C also asks for a repositioning call between
    // writing to a stream and reading from it, and rewind does both jobs.
    rewind(out);
    rewind(console);
    t.out = qv_test::rest_of_stream(out);
    t.console = qv_test::rest_of_stream(console);
    fclose(in);
    fclose(out);
    fclose(console);
    return t;
}

// The header is left out of the console text because the fixture's run takes it off before the
// comparison.
struct pipe_case {
    const char *name;
    std::vector<std::string> lines;
    std::string out;
    std::string console;   // after the header
};

// Each test gets its own speller and its own scratch folder. The run works on the address of sp_,
// so after a replacement sp_ is the new speller, and that is the one freed at the end.
class SpellerPipeTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        sp_ = make_pipe_speller();
        ASSERT_NE(sp_, nullptr);
    }
    // gtest calls this even when SetUp stopped at its assertion, so the speller can be null and
    // its owner must not be read then.
    void TearDown() override { rm_speller(sp_, sp_ != nullptr ? sp_->owner : 0); }

    // The run's console text without its header (which must be there).
    transcript run(const std::vector<std::string> &lines)
    {
        transcript t = run_pipe(&sp_, lines);
        EXPECT_EQ(t.console.rfind(kHeader, 0), 0u) << t.console;
        // The text is cut only when the header is there, so a failed check leaves the console as
        // it was. sizeof counts the ending zero of the array, hence one less.
        if (t.console.rfind(kHeader, 0) == 0)
            t.console.erase(0, sizeof kHeader - 1);
        return t;
    }

    // Each case a run of its own over the same speller.
    void check_cases(const pipe_case *cases, size_t n)
    {
        // The speller is not renewed between cases, so this suits only cases that add no words.
        // Those that do need the loop in the text line test, which makes a speller for each
        // transcript.
        for (size_t i = 0; i < n; i++) {
            SCOPED_TRACE(cases[i].name);
            const transcript t = run(cases[i].lines);
            EXPECT_EQ(t.out, cases[i].out);
            EXPECT_EQ(t.console, cases[i].console);
        }
    }

    std::vector<std::string> with_dir_lines(std::vector<std::string> lines) const
    {
        for (std::string &line : lines)
            line = with_dir(line, dir_.path());
        return lines;
    }

    // A stored form of a tiny speller of words, in the scratch folder.
    std::string stored_speller(const std::string &name, const std::vector<const char *> &words)
    {
        // The speller is needed only long enough to be saved. It is freed here, and the caller
        // keeps just the path, under which the file lives as long as the scratch folder.
        speller *other = make_pipe_speller(words);
        EXPECT_NE(other, nullptr);
        const std::string path = dir_.at(name);
        EXPECT_EQ(save_speller_file(other, path.c_str()), 1);
        rm_speller(other, other != nullptr ? other->owner : 0);
        return path;
    }

    speller *sp_ = nullptr;
    qv_test::ScratchDir dir_;
};

// Replies to mode commands go to the console, so the expected output is empty in each row. A star
// and one letter make a mode command, known or not. "*c " has a third character and is taken for a
// file command instead, and an unknown one of those gets only a line feed.
const pipe_case kModeCases[] = {
    {"nothing", {}, "", ""},
    {"checking", {"*c"}, "", "=>* checking mode\n\n"},
    {"suggestion", {"*s"}, "", "=>* suggestion mode\n\n"},
    {"verbose", {"*v"}, "", "=>* verbose mode (checking and suggest)\n\n"},
    {"tex", {"*t", "*r"}, "", "=>* tex mode\n\n=>* out of tex mode\n\n"},
    {"log", {"*l"}, "", "=>* logs the inputs\n\n"},
    {"unknown", {"*q", "*w"}, "", "=>* unknown command q\n\n=>* unknown command w\n\n"},
    // Three characters: not a mode command, and c is no file command.
    {"checking with a blank", {"*c "}, "", "\n"},
    {"a lone star", {"*"}, "", "\n"},
    {"an unknown file command", {"*q name"}, "", "\n"},
};

// Positions count from 0 and include the last letter: in "the hause is" the word starts at 4 and
// ends at 8. Each rejected word takes a line, and an empty line closes the reply, so a correct
// line is answered by the line feed alone. In suggestion mode the input brings the positions
// itself, as in "4 8 the hause is". In "dpt. is" the word is 0 to 2, and the suggestion "dept."
// covers the stop too, so the reply says 0 to 3. Verbose mode puts both answers on one line.
const pipe_case kTextCases[] = {
    {"an empty line", {""}, "\n", ""},
    {"a correct line", {"the house is"}, "\n", ""},
    {"a rejected word", {"the hause is"}, "|hause| 4 8\n\n", ""},
    {"two rejected words", {"hte hause"}, "|hte| 0 2\n|hause| 4 8\n\n", ""},
    {"a line end with a carriage return", {"the hause\r"}, "|hause| 4 8\n\n", ""},
    {"logged", {"*l", "the hause is", ""}, "INPUT: the hause is\n|hause| 4 8\n\nINPUT: \n\n",
     "=>* logs the inputs\n\n"},
    {"suggestion", {"*s", "4 8 the hause is"}, "4 8 |house|\n\n", "=>* suggestion mode\n\n"},
    {"suggestion with any separators", {"*s", "4, 8:the hause is"}, "4 8 |house|\n\n", "=>* suggestion mode\n\n"},
    {"no suggestion", {"*s", "0 4 zzzzz"}, "\n", "=>* suggestion mode\n\n"},
    {"a line without a start gets no reply", {"*s", "the hause", " 4 8 the hause"}, "", "=>* suggestion mode\n\n"},
    // The suggestion covers the stop after the word: its end is one further.
    {"a stop after the word", {"*s", "0 2 dpt. is"}, "0 3 |dept.|\n\n", "=>* suggestion mode\n\n"},
    {"verbose", {"*v", "the hause is"}, "|hause| 4 8 : 4 8 |house|\n\n", "=>* verbose mode (checking and suggest)\n\n"},
    {"verbose without a suggestion", {"*v", "the zzzzz"}, "|zzzzz| 4 8 : \n\n",
     "=>* verbose mode (checking and suggest)\n\n"},
    {"verbose logged", {"*l", "*v", "hause"}, "INPUT: hause\n|hause| 0 4 : 0 4 |house|\n\n",
     "=>* logs the inputs\n\n=>* verbose mode (checking and suggest)\n\n"},
    {"back to checking", {"*s", "*c", "the hause"}, "|hause| 4 8\n\n",
     "=>* suggestion mode\n\n=>* checking mode\n\n"},
    {"the user dictionary", {"@hause", "the hause"}, "\n", "\n"},
    {"the ignore list", {"!hause", "the hause"}, "\n", "\n"},
    {"empty words", {"@", "!", "the"}, "\n", "\n\n"},
};

// Positions must name a word of the text: 0 <= start <= end < its length.
const pipe_case kBadPositionCases[] = {
    {"end at the length", {"*s", "4 12 the hause is"}, "\n", "=>* suggestion mode\n\n"},
    {"start after end", {"*s", "8 4 the hause is"}, "\n", "=>* suggestion mode\n\n"},
    {"no text", {"*s", "4 8"}, "\n", "=>* suggestion mode\n\n"},
    {"no text after the separator", {"*s", "4 8 "}, "\n", "=>* suggestion mode\n\n"},
    {"no end", {"*s", "4"}, "\n", "=>* suggestion mode\n\n"},
    {"no end before the text", {"*s", "4 abc"}, "\n", "=>* suggestion mode\n\n"},
    {"a start past any line", {"*s", "99999999999999999999999 3 the"}, "\n", "=>* suggestion mode\n\n"},
    {"an end past any line", {"*s", "0 4294967300 the"}, "\n", "=>* suggestion mode\n\n"},
    {"verbose over no words", {"*v", ""}, "\n", "=>* verbose mode (checking and suggest)\n\n"},
};

}  // namespace

TEST_F(SpellerPipeTest, StartsWithTheHeaderOnTheConsole)
{
    // This goes past the fixture's run, which would remove the header. No input line is given, so
    // the header does not wait for one.
    const transcript t = run_pipe(&sp_, {});
    EXPECT_EQ(t.console, kHeader);
    EXPECT_EQ(t.out, "");
}

TEST_F(SpellerPipeTest, ModeCommandsAreExactlyTwoCharacters)
{
    check_cases(kModeCases, std::size(kModeCases));
}

TEST_F(SpellerPipeTest, TextLinesAreAnsweredByTheMode)
{
    for (const pipe_case &c : kTextCases) {
        SCOPED_TRACE(c.name);
        // Each transcript over a speller of its own: the dictionary and ignore cases add words.
        rm_speller(sp_, sp_->owner);
        // The old speller is freed before sp_ is set again. If the new one cannot be made, sp_ is
        // null, and TearDown copes with that.
        sp_ = make_pipe_speller();
        ASSERT_NE(sp_, nullptr);
        const transcript t = run(c.lines);
        EXPECT_EQ(t.out, c.out);
        EXPECT_EQ(t.console, c.console);
    }
}

// "the hause is" has 12 characters, so 11 is the last end allowed and "4 12" is refused. The two
// huge numbers do not fit 64 and 32 bits and must be refused as well, not wrapped to a small
// position. The reply is still sent, as one line feed, so the other side is not left waiting.
TEST_F(SpellerPipeTest, PositionsOutsideTheTextGiveAnEmptyLine)
{
    check_cases(kBadPositionCases, std::size(kBadPositionCases));
}

// Outside tex mode the backslash belongs to the word, so "\hause" is rejected at 0 to 5, six
// characters. In tex mode that word is passed over, while a plain "hause" is still rejected at 0
// to 4. After "*r" the first answer comes back.
TEST_F(SpellerPipeTest, TheTexSwitchSkipsCommands)
{
    const transcript t = run({"\\hause the", "*t", "\\hause the", "hause", "*r", "\\hause the"});
    EXPECT_EQ(t.out, "|\\hause| 0 5\n\n\n|hause| 0 4\n\n|\\hause| 0 5\n\n");
}

TEST_F(SpellerPipeTest, PrintsTheHelpText)
{
    const transcript t = run({"*h"});
    // The whole text is compared, so a new or changed command line in the help has to be entered
    // here as well.
    EXPECT_EQ(t.console,
              "=>* *c: goes into checking mode (to underline problematic words in which it\n"
              "\t=>* tokenizes)\n"
              "=>* *s: goes into suggestion mode\n"
              "=>* *v: goes into verbose mode (check and suggests)\n"
              "=>* *u FILENAME: loads the list of words in FILENAME as current user dictionary\n"
              "=>* *z FILENAME: saves the words in the current user dictionary in FILENAME\n"
              "=>* *t: goes into tex mode (doesn't check words such as \\sdf for instance)\n"
              "=>* *r: returns from tex mode to normal mode\n"
              "=>* *d FILENAME: replace the current dictionary\n"
              "=>* *h: help\n"
              "=>* @word adds word to the user dictionary\n"
              "=>* !word adds word to the ignore list\n");
    EXPECT_EQ(t.out, "");
}

TEST_F(SpellerPipeTest, UserDictionaryCommandsReplyOnTheOutput)
{
    const std::string dir = dir_.path();
    // Three words: blanks and line ends both separate them, and the empty last line adds none.
    dir_.write("words.txt", "hause\nbetta gooz\n\n");
    struct step {
        std::string line;
        std::string out;
    };
    // The steps build on each other and cannot be reordered freely. Ids are given out in order, so
    // the three new dictionaries are 0, 1 and 2 and the loaded one is 3. "hause" is rejected until
    // dictionary 2 is active and again once it is not. Dictionary 1 is saved before "more" is
    // added to it, which is why the saved file holds one word.
    const std::vector<step> steps = {
        {"*w nb", "=> 0 user dictionaries.\n"},
        {"*w current", "=> current user dic id: 100000000.\n"},
        {"*w new", "=> new user dic: 0\n"},
        {"*w new", "=> new user dic: 1\n"},
        {"*w new", "=> new user dic: 2\n"},
        {"*w add_words 2 {dir}/words.txt", "=> 3 words added to the user dictionary 2\n"},
        {"*w add_words 2 {dir}/none.txt", "=> I can't open {dir}/none.txt.\n"},
        {"*w add_words 2", "=> Insufficient number of arguments\n"},
        {"*w add_words", "=> Insufficient number of arguments\n"},
        {"*w is_active 2", "=> user dic 2 not active.\n"},
        {"the hause", "|hause| 4 8\n\n"},
        {"*w activate 2", "=> the user dic 2 has been activated.\n"},
        {"*w is_active 2", "=> user dic 2 active.\n"},
        {"the hause betta gooz", "\n"},
        {"*w add 1 wurd", "=> word wurd added to the user dic 1.\n"},
        {"*w add 9 wurd", "=> incorrect user dic id.\n"},
        {"*w add 1", "=> Insufficient number of arguments\n"},
        {"*w set_current 1", "=> 1 is the new current user dic.\n"},
        {"*w current", "=> current user dic id: 1.\n"},
        {"*w set_current 7", "=> incorrect user dic id.\n"},
        {"*w set_current -1", "=> incorrect user dic id.\n"},
        {"*w activate 7", "=> incorrect user dic id\n"},
        {"*w deactivate 2", "=> the user dic 2 has been deactivated.\n"},
        {"*w deactivate 7", "=> incorrect user dic id\n"},
        {"the hause", "|hause| 4 8\n\n"},
        {"*w save {dir}/saved.txt 1", "=> user dic 1 saved in {dir}/saved.txt.\n"},
        {"*w save {dir}/kept.txt 9", "=> coudn't save user dic 9 in {dir}/kept.txt.\n"},
        {"*w save {dir}/no/such/folder 1", "=> I can't open {dir}/no/such/folder\n"},
        {"*w save {dir}/saved.txt", "=> Insufficient number of arguments\n"},
        {"*w save", "=> Insufficient number of arguments\n"},
        {"*w load {dir}/saved.txt", "=> user dic 3 loaded.\n"},
        {"*w load {dir}/none.txt", "=> I can't open {dir}/none.txt.\n"},
        {"*w nb", "=> 4 user dictionaries.\n"},
        {"*w rm 0", "=> user dic 0 removed.\n"},
        {"*w rm 0", "=> incorrect user dic id.\n"},
        {"*w is_active 0", "=> user dic 0 not active.\n"},
        // Numbers as atol reads them: a sign passes, no digits give 0.
        {"*w is_active +2", "=> user dic 2 not active.\n"},
        {"*w activate x", "=> incorrect user dic id\n"},
        {"*w add +1 more", "=> word more added to the user dic 1.\n"},
        {"*w unknown 1", ""},
        {"*wx", ""},
    };
    // The file has to exist with known content before the run, so that the refused save of
    // dictionary 9 can be seen to leave it alone.
    dir_.write("kept.txt", "kept\n");
    std::vector<std::string> lines;
    std::string out, console;
    for (const step &s : steps) {
        lines.push_back(with_dir(s.line, dir));
        out += with_dir(s.out, dir);
        // Each line that begins with "*w" also puts a line feed on the console, the unknown "*wx"
        // included. The text lines between them put nothing there.
        if (s.line.rfind("*w", 0) == 0)
            console += "\n";
    }
    const transcript t = run(lines);
    EXPECT_EQ(t.out, out);
    EXPECT_EQ(t.console, console);
    EXPECT_EQ(qv_test::bytes_of_file(dir_.at("saved.txt")), "wurd\n");
    EXPECT_EQ(qv_test::bytes_of_file(dir_.at("kept.txt")), "kept\n") << "a failed save emptied the file";
}

TEST_F(SpellerPipeTest, FileCommandsLoadAndSaveTheCurrentUserDictionary)
{
    dir_.write("words.txt", "hause gooz\n");
    // The blank, tab and blank after "*z" are skipped, so the path still starts at its first
    // character. The loaded words are accepted at once, without a separate command to activate
    // them.
    const transcript t = run(with_dir_lines({"*u {dir}/words.txt", "the hause gooz", "*u {dir}/none.txt",
                                             "*z \t {dir}/saved.txt", "*z {dir}/no/such/file"}));
    EXPECT_EQ(t.out, "\n");
    EXPECT_EQ(t.console, "=>* OK user dictionary loaded\n\n=>* unable to open user dictionary\n\n"
                         "=>* OK user dictionary saved\n\n=>* unable to open user dictionary\n\n");
    // The words were read from one line as "hause gooz"; the saved file has one on each line, in
    // alphabetical order.
    EXPECT_EQ(qv_test::bytes_of_file(dir_.at("saved.txt")), "gooz\nhause\n");
}

TEST_F(SpellerPipeTest, ReplacingTheSpellerKeepsItWhenTheFileCannotBeUsed)
{
    const std::string stored = stored_speller("other.s", {"hause", "the"});
    // The length is given because the bytes contain zeros, and a string made from the literal
    // alone would end at the first of them.
    const std::string other_type = dir_.write("other_type", std::string("\x07\x00\x00\x00\x62\x7d\x00\x00", 8));
    // The first 40 bytes of a good file: it starts like a stored speller and then ends too early,
    // so the failure comes only after loading has begun.
    const std::string cut = dir_.write("cut.s", qv_test::bytes_of_file(stored).substr(0, 40));
    speller *before = sp_;
    qv_test::ErrorRecorder errors;
    const transcript kept = run(with_dir_lines({"*d {dir}/other_type", "*d {dir}/none.s", "*d ", "*d {dir}/cut.s",
                                                "the hause"}));
    // The pointer is unchanged after four refused commands, and the rejected "hause" shows that
    // the old words are still in use.
    EXPECT_EQ(sp_, before);
    EXPECT_EQ(kept.console, "=>* unable to load the new dictionary\n\n=>* unable to load the new dictionary\n\n"
                            "=>* unable to load the new dictionary\n\n=>* unable to load the new dictionary\n\n");
    EXPECT_EQ(kept.out, "|hause| 4 8\n\n");

    // The new speller knows "hause" and not "house", so the two verdicts are the reverse of the
    // old ones. The second blank before the path is skipped.
    const transcript replaced = run(with_dir_lines({"*d  {dir}/other.s", "the hause", "the house"}));
    EXPECT_NE(sp_, before);
    EXPECT_EQ(replaced.console, "=>* OK dictionary replaced\n\n");
    EXPECT_EQ(replaced.out, "\n|house| 4 8\n\n");
}

TEST_F(SpellerPipeTest, RefusesMissingArguments)
{
    // A holder that points to a null speller is refused in the same way as a null holder or a null
    // stream.
    speller *none = nullptr;
    FILE *in = qv_test::stream_of(std::string("*c\n"));
    EXPECT_EQ(run_emacs_spell(stdout, in, &none, stdout), 0);
    EXPECT_EQ(run_emacs_spell(stdout, in, nullptr, stdout), 0);
    EXPECT_EQ(run_emacs_spell(nullptr, in, &sp_, stdout), 0);
    EXPECT_EQ(run_emacs_spell(stdout, nullptr, &sp_, stdout), 0);
    EXPECT_EQ(run_emacs_spell(stdout, in, &sp_, nullptr), 0);
    fclose(in);
}

TEST_F(SpellerPipeTest, AReplyThatCannotBeWrittenEndsTheRunAsAFailure)
{
    for (const bool console_fails : {false, true}) {
        SCOPED_TRACE(console_fails ? "the console fails" : "the output fails");
        // The very first call on this stream fails and so do the later ones. For the console that
        // is already the header; for the output it is the answer to the first line.
        qv_test::FailingStream failing({.fail_call = 1, .later_calls_fail = true});
        FILE *good = tmpfile();
        FILE *in = qv_test::stream_of(std::string("the hause\n*c\nthe hause\n"));
        ASSERT_NE(good, nullptr);
        ASSERT_NE(in, nullptr);
        FILE *out = console_fails ? good : failing.file();
        FILE *console = console_fails ? failing.file() : good;
        EXPECT_EQ(run_emacs_spell(out, in, &sp_, console), 0);
        EXPECT_NE(sp_, nullptr);
        // The input is 10 + 3 + 10 = 23 bytes. A position below 23 shows that the last line was
        // not taken from the stream once a reply had been lost.
        EXPECT_LT(ftell(in), 23) << "the run went on after a lost reply";
        fclose(in);
        fclose(good);
    }
}

TEST_F(SpellerPipeTest, ALineTooLongToHoldEndsTheRunAsAFailure)
{
    // The middle line has 262144 letters before its blank, four times the 65536 bytes set as the
    // limit below, so a buffer that must hold the whole line cannot grow far enough.
    const std::string input = "the hause\n" + std::string(size_t{1} << 18, 'a') + " hause\nthe hause\n";
    FILE *in = qv_test::stream_of(input);
    FILE *out = tmpfile();
    FILE *console = tmpfile();
    ASSERT_TRUE(in != nullptr && out != nullptr && console != nullptr);
    {
        // The refusal ends with this block, so reading the streams back is not affected by it. The
        // check on refused() makes sure the run failed because of a refused allocation and not for
        // some other reason.
        qv_test::RefuseLargeAllocations refusing(size_t{1} << 16);
        EXPECT_EQ(run_emacs_spell(out, in, &sp_, console), 0);
        EXPECT_FALSE(refusing.refused().empty());
    }
    rewind(out);
    // Only the answer to the first line may be there. Had the run gone on, the " hause" at the end
    // of the long line would have been rejected as if it stood in a line of its own.
    EXPECT_EQ(qv_test::rest_of_stream(out), "|hause| 4 8\n\n") << "the rest of the long line passed for a line";
    fclose(in);
    fclose(out);
    fclose(console);
}

TEST_F(SpellerPipeTest, AUserDictionaryThatCannotBeWrittenIsNotReportedSaved)
{
    // On Linux this device can be opened, but writing to it fails for lack of space. That tells a
    // failed save from a failed open, which has its own message.
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // "@hause" gives the dictionary a word, so there is something to write. The console then holds
    // a line feed for "@", the message for "*z" and a line feed for "*w", whose own reply goes to
    // the output.
    const transcript t = run({"@hause", "*z /dev/full", "*w save /dev/full 0"});
    EXPECT_EQ(t.console, "\n=>* unable to save user dictionary\n\n\n");
    EXPECT_EQ(t.out, "=> coudn't save user dic 0 in /dev/full.\n");
}

TEST(SpellerPipeEngineTest, ARefusedAllocationLeavesNoHalfMadeRecord)
{
    qv_test::run_fault_loop([] { return init_emacs_spell_engine(); },
                            [](emacs_spell_engine *e) { rm_emacs_spell_engine(e); });
}

TEST_F(SpellerPipeTest, TheProgramRunsAStoredSpellerOverItsStandardStreams)
{
    const std::string program = qv_test::build_path("qvlib/zedaziz/speller_pipe");
    const std::string stored = stored_speller("en.s", kWords);
    const std::string input = dir_.write("input", "the hause\n*s\n4 8 the hause\n*w nb\n");
    const std::string output = dir_.at("output");
    // std::system returns a wait status and not the exit code, so the code has to be taken out of
    // it. A shell that did not end normally gives -1, which matches neither of the expected codes.
    const auto status_of = [&](const std::string &file) {
        const std::string command =
            program + " " + file + " < " + input + " > " + output + " 2> " + dir_.at("errors");
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(status_of(stored), 0);
    // The program writes both kinds of reply to its standard output, so this also fixes their
    // order: header, answer, mode reply, suggestion, and last the "*w" reply with the console's
    // line feed after it. It must be read now, since the next runs write to the same file.
    EXPECT_EQ(qv_test::bytes_of_file(output), std::string(kHeader) + "|hause| 4 8\n\n=>* suggestion mode\n\n" +
                                                  "4 8 |house|\n\n=> 0 user dictionaries.\n\n");
    EXPECT_EQ(status_of(dir_.at("none.s")), 2);
    EXPECT_EQ(status_of(input), 2) << "a file of another type";
    EXPECT_EQ(status_of(dir_.write("cut.s", qv_test::bytes_of_file(stored).substr(0, 40))), 2);
    // Each run starts the error file afresh, so this looks at what the last one, with the cut
    // file, wrote.
    EXPECT_NE(qv_test::bytes_of_file(dir_.at("errors")), "");
}

// The English data holds every twelfth word of its list: "his" and "near" but not "dessk".
TEST(SpellerPipeEnglishTest, TheWordAtFourToEightIsCorrectedWithThosePositions)
{
    // The kinds are registered before the load, as no fixture has done it for this test.
    speller_test::register_speller_test_kinds();
    speller *sp = load_speller_with_init_file(speller_test::english_data_file("speller.ini").c_str());
    ASSERT_NE(sp, nullptr);
    const transcript t = run_pipe(&sp, {"*s", "4 8 his dessk near", "*v", "his dessk near"});
    // The transcript has its own strings, so the speller can go before the checks, and a fatal
    // assertion below leaves nothing to free.
    rm_speller(sp, sp->owner);
    // The first empty line ends the suggestion reply; what follows it is the verbose reply.
    const size_t first_end = t.out.find("\n\n");
    ASSERT_NE(first_end, std::string::npos) << t.out;
    const std::string entries = t.out.substr(0, first_end);
    EXPECT_NE(entries.find("4 8 |desk|"), std::string::npos) << entries;
    // Every entry is "4 8 |suggestion|", joined by single blanks.
    size_t at = 0, count = 0;
    // The 5 is the length of "4 8 |". For "4 8 |desk| " the closing bar is at 9, the blank at 10,
    // and the next entry starts at 11. The assertions leave the test at the first mismatch, so the
    // loop cannot go on from a position that was not found.
    while (at < entries.size()) {
        ASSERT_EQ(entries.compare(at, 5, "4 8 |"), 0) << entries.substr(at);
        const size_t close = entries.find('|', at + 5);
        ASSERT_NE(close, std::string::npos);
        at = close + 1;
        count++;
        if (at < entries.size()) {
            ASSERT_EQ(entries[at], ' ');
            at++;
        }
    }
    // With no entries the loop above would not run at all and would check nothing.
    EXPECT_GT(count, 0u);
    // Verbose mode gives the same entries after the rejected word.
    EXPECT_EQ(t.out.substr(first_end + 2), "|dessk| 4 8 : " + entries + "\n\n");
}
