// Tests of the word lists cut from a corpus: the log, the histogram, the code-point form, and
// the files they write only inside the directory given.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "qvcharlang/word_lists.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A plain class line marking the ASCII letters, and the extra bytes given.
std::string letter_class(const std::string &extra = "")
{
    // The class line has one character for each byte value, '1' for a byte that belongs to words
    // and '0' for a separator.
    std::string line(256, '0');
    // Adding 32 turns an ASCII capital into its small letter: 'A' is 65 and 'a' is 97.
    for (int c = 'A'; c <= 'Z'; c++)
        line[c] = line[c + 32] = '1';
    // The cast is needed because a byte such as 0xE9 can be negative as a plain char and would
    // index before the string.
    for (char c : extra)
        line[static_cast<unsigned char>(c)] = '1';
    return line + "\n";
}

// Owns the output string, so it is released even when a failed ASSERT leaves the test early. The
// text is taken by its length, not up to the first NUL.
struct Words {
    d_string *s = init_d_string(10);
    ~Words() { free_d_string(s); }
    std::string text() const { return std::string(get_buff_d_string(s), last_c_d_string(s)); }
};

TEST(WordLists, WordsBetweenCommasBecomeLinesAndTheLogMarksThem)
{
    ScratchDir dir;
    const std::string classes = dir.write("class", letter_class());
    Words words;
    const std::string text = "hello,world";
    ASSERT_EQ(create_word_list(words.s, text.data(), text.size(), classes.c_str(), dir.path().c_str()), 1);
    EXPECT_EQ(words.text(), "hello\nworld\n");
    EXPECT_EQ(bytes_of_file(dir.at("log")), "\n<<hello>>\n,\n<<world>>\n");
    // The plain list writes the log and no histogram.
    EXPECT_FALSE(qv_test::exists(dir.at("histo")));

    const std::string edges = " \xe9t\xe9 ok. ";   // Latin-1 bytes are no word bytes of this class
    // The same string and directory are used again, so this also shows that a call replaces the
    // earlier words and log instead of appending to them.
    ASSERT_EQ(create_word_list(words.s, edges.data(), edges.size(), classes.c_str(), dir.path().c_str()), 1);
    EXPECT_EQ(words.text(), "t\nok\n");
    // Separators are copied to the log as they stand, between the marked words: blank and 0xE9,
    // then the word t, then 0xE9 and blank, then ok.
    EXPECT_EQ(bytes_of_file(dir.at("log")), " \xe9\n<<t>>\n\xe9 \n<<ok>>\n. ");
}

TEST(WordLists, HistogramMarksAsciiWordsAndCountsWordBytes)
{
    ScratchDir dir;
    const std::string classes = dir.write("class", letter_class("4"));
    Words words;
    const std::string text = "abc d4e,";
    ASSERT_EQ(create_word_list_histogram(words.s, text.data(), text.size(), classes.c_str(), dir.path().c_str()), 1);
    // The '#' goes to words made of ASCII letters alone. In d4e the digit is a word byte of this
    // class, so it does not split the word, but it costs the mark.
    EXPECT_EQ(words.text(), "abc#\nd4e\n");
    const std::string histo = bytes_of_file(dir.at("histo"));
    // The word bytes are a, b, c, d, 4 and e, so each has a share of 1/6, or 16.67 %. The star
    // marks the bytes of the class: 44, the comma, has none and stays at 0 although it occurs in
    // the text. The digit is missing from the ASCII letters, hence 5 against a total of 6.
    EXPECT_NE(histo.find("* 97       1 (16.67)\n"), std::string::npos);
    EXPECT_NE(histo.find("* 52       1 (16.67)\n"), std::string::npos);
    EXPECT_NE(histo.find(" 44       0 (0.00)\n"), std::string::npos);
    EXPECT_NE(histo.find("*122       0 (0.00)\n"), std::string::npos);
    EXPECT_NE(histo.find("ASCII ALPHA          5\n      TOTAL          6\n"), std::string::npos);
    // One line for each of the 256 byte values, and two lines of totals.
    EXPECT_EQ(std::count(histo.begin(), histo.end(), '\n'), 258);
}

// No word byte at all: every share is 0.00, not a division by nothing.
TEST(WordLists, AnEmptyTextsHistogramHasZeroShares)
{
    ScratchDir dir;
    const std::string classes = dir.write("class", letter_class());
    Words words;
    // Both ways to a total of zero are tried: no bytes at all, and bytes that are all separators.
    for (const std::string &text : {std::string(), std::string("123 ,;")}) {
        ASSERT_EQ(create_word_list_histogram(words.s, text.data(), text.size(), classes.c_str(),
                                             dir.path().c_str()), 1);
        EXPECT_EQ(words.text(), "");
        const std::string histo = bytes_of_file(dir.at("histo"));
        EXPECT_EQ(histo.find("nan"), std::string::npos) << histo.substr(0, 60);
        EXPECT_NE(histo.find("*100       0 (0.00)\n"), std::string::npos);
        EXPECT_NE(histo.find("      TOTAL          0\n"), std::string::npos);
    }
}

TEST(WordLists, UnicodeListsGiveCodePointsAndMarkAsciiWords)
{
    ScratchDir dir;
    std::string line;
    for (unsigned byte = 0; byte < 256; byte++) {
        // One flag, four hexadecimal digits and the NUL fill the six bytes exactly; the entry for
        // 'a' is "10061".
        char entry[6];
        const bool word = (byte >= 'a' && byte <= 'z') || byte == 0xE9;
        snprintf(entry, sizeof entry, "%c%04X", word ? '1' : '0', byte == 0xE9 ? 0x00E9 : byte);
        line += entry;
    }
    const std::string classes = dir.write("uclass", line + "\n");
    Words words;
    const std::string text = "ab \xe9t\xe9-x";
    ASSERT_EQ(create_word_list_unicode(words.s, text.data(), text.size(), classes.c_str()), 1);
    // Each word becomes a line of code points. The second holds 0x00E9, so it gets no '#', and the
    // hyphen cuts off x as a word of its own.
    EXPECT_EQ(words.text(), "0061 0062 #\n00E9 0074 00E9 \n0078 #\n");
}

TEST(WordLists, ToolsReportFailureInsteadOfEndingTheProcess)
{
    ScratchDir dir;
    const std::string classes = dir.write("class", letter_class());
    ErrorRecorder errors;
    Words words;
    EXPECT_EQ(create_word_list(words.s, "ab", 2, dir.at("missing").c_str(), dir.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("missing") + ".\n");
    EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    EXPECT_EQ(create_word_list_histogram(words.s, "ab", 2, dir.at("missing").c_str(), dir.path().c_str()), 0);
    EXPECT_EQ(create_word_list_unicode(words.s, "ab", 2, dir.at("missing").c_str()), 0);
    // Three failed calls must raise exactly three errors, one each.
    EXPECT_EQ(errors.count(), 3u);
    // Without a directory nothing is written anywhere, the current directory included.
    EXPECT_EQ(create_word_list(words.s, "ab", 2, classes.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), "Unable to create log.");
    // The class file is readable here, so the failure comes from the output directory that does
    // not exist.
    EXPECT_EQ(create_word_list(words.s, "ab", 2, classes.c_str(), dir.at("nodir").c_str()), 0);
}

// The tool comes back to its caller with its failure: a child that ends on its own exit code
// tells a tool that ended the process instead.
TEST(WordLists, AFailingToolReturnsToItsCaller)
{
    ScratchDir dir;
    const std::string missing = dir.at("missing");
    // The statement runs in a child process. Exit code 42 is reached only if all three calls
    // return and their results add up to 0; a tool that ended the process itself would leave
    // another code. _exit runs no destructors or exit handlers in the child, so the parent's
    // scratch directory is left alone.
    EXPECT_EXIT(
        {
            set_silent_pcatch();
            d_string *words = init_d_string(10);
            const int got = create_word_list_histogram(words, "ab", 2, missing.c_str(), dir.path().c_str()) +
                            create_word_list(words, "ab", 2, missing.c_str(), dir.path().c_str()) +
                            create_word_list_unicode(words, "ab", 2, missing.c_str());
            _exit(got == 0 ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

// A link planted where an output goes is refused, and its target keeps its content.
TEST(WordLists, OutputsAreNeverWrittenThroughALink)
{
    ScratchDir dir;
    const std::string classes = dir.write("class", letter_class());
    const std::string target = dir.write("target", "keep");
    Words words;
    ErrorRecorder errors;
    for (const char *name : {"log", "histo"}) {
        SCOPED_TRACE(name);
        // Both outputs are cleared first, so that in each round only the name under test is a
        // link. Otherwise the log link of the first round would still be there when histo is
        // tried.
        remove(dir.at("log").c_str());
        remove(dir.at("histo").c_str());
        ASSERT_EQ(symlink(target.c_str(), dir.at(name).c_str()), 0);
        // The histogram call writes both files, so one call serves for either name.
        EXPECT_EQ(create_word_list_histogram(words.s, "ab", 2, classes.c_str(), dir.path().c_str()), 0);
        EXPECT_EQ(errors.last(), std::string("Unable to create ") + name + ".");
        EXPECT_EQ(bytes_of_file(target), "keep");
    }
}

TEST(WordLists, AFullDiskIsReportedAsFailure)
{
    ScratchDir dir;
    const std::string classes = dir.write("class", letter_class());
    const std::string text = "one two, three; four five six seven";
    Words words;
    // The callback gives true only when the tool answers 1, so a failure reported by the tool is
    // told apart from a finished log.
    const std::string log = qv_test::run_output_failure_loop(dir.at("log"), [&] {
        return create_word_list(words.s, text.data(), text.size(), classes.c_str(), dir.path().c_str()) == 1;
    });
    // The first ten characters are the marked word one with its line breaks, then the blank that
    // follows it in the text.
    EXPECT_EQ(log.substr(0, 10), "\n<<one>>\n ");
    const std::string histo = qv_test::run_output_failure_loop(dir.at("histo"), [&] {
        return create_word_list_histogram(words.s, text.data(), text.size(), classes.c_str(),
                                          dir.path().c_str()) == 1;
    }, 64);
    // The totals close the histogram, so finding them shows that the file was written to its end.
    EXPECT_NE(histo.find("TOTAL"), std::string::npos);
}

}  // namespace
