// Tests of the counts of listed Japanese words at even offsets of a two-byte corpus.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "qvcharlang/jp_word_histo.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A match moves the walk on by the length of the word and a miss moves it on by two bytes. Offsets
// therefore stay even only as long as the matched words have an even length.
TEST(JpWordHisto, OccurrencesCountAtEvenOffsetsWithoutOverlap)
{
    struct Case {
        std::string text, word;
        uint64_t want;
    };
    const Case cases[] = {
        {"aabbaabb", "aabb", 2},
        {"xaabb", "aabb", 0},          // at an odd offset only
        {"aaaaaa", "aaaa", 1},         // no overlap
        {"aaaaaaaa", "aaaa", 2},
        {"abcabc", "abc", 2},          // the walk goes on right after a match, at offset 3
        {"abcxabc", "abc", 1},         // offsets 0, 3, then 5: the second one is never seen
        {"ab", "abc", 0},
        {"", "abc", 0},
        {"abab", "", 0},
    };
    // The empty word has to count 0: a match of length 0 would never move the walk on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " / " + c.word);
        EXPECT_EQ(count_even_occurrences(c.text.data(), c.text.size(), c.word.data(), c.word.size()), c.want);
    }
}

TEST(JpWordHisto, CountsEveryListedWordOfThreeBytesOrMore)
{
    ScratchDir dir;
    // EUC-JP "kore" (a4b3 a4ec), "ko" alone, an ASCII word, and one too short to count.
    dir.write("inf_num.out", "\xa4\xb3\xa4\xec,12\n\xa4\xb3\n\xa4,3\nabc,1\n");
    // The first "kore" is found at offset 0. The walk then tries 4, 6 and 8, so the second one,
    // which the single "x" pushes to offset 7, is never seen.
    const std::string text = "\xa4\xb3\xa4\xec\xa4\xb3" "x" "\xa4\xb3\xa4\xec";
    ASSERT_EQ(jp_word_histo(text.data(), text.size(), dir.path().c_str()), 1);
    // Counts are right-aligned in ten columns and the words keep the order of the list. A word
    // ends at the comma, and a word with count 0 is still written.
    EXPECT_EQ(bytes_of_file(dir.at("jp_histo.out")),
              "         1 \xa4\xb3\xa4\xec\n"
              "         0 abc\n");
}

TEST(JpWordHisto, FailuresAreReportedAndNothingIsWrittenThroughALink)
{
    ScratchDir dir;
    ErrorRecorder errors;
    EXPECT_EQ(jp_word_histo("ab", 2, dir.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "Couldn't find a wordlist inf_num.out\n");
    EXPECT_EQ(errors.raised().back().code, QV_ERR_ERROR);
    EXPECT_EQ(jp_word_histo("ab", 2, nullptr), 0);
    // Without a word list the output file must not even be created.
    EXPECT_FALSE(qv_test::exists(dir.at("jp_histo.out")));

    dir.write("inf_num.out", "abcd\n");
    const std::string target = dir.write("target", "keep");
    // The output name now leads to an existing file, so following the link would overwrite "keep".
    ASSERT_EQ(symlink(target.c_str(), dir.at("jp_histo.out").c_str()), 0);
    EXPECT_EQ(jp_word_histo("abcd", 4, dir.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to create jp_histo.out.");
    EXPECT_EQ(bytes_of_file(target), "keep");
}

TEST(JpWordHisto, AMissingListReturnsToTheCaller)
{
    ScratchDir dir;
    // The statement runs in a child process. Status 42 shows that the call came back and returned
    // 0, while 1 means it came back with another value. _exit skips the exit handlers of the test
    // program.
    EXPECT_EXIT(
        {
            set_silent_pcatch();
            _exit(jp_word_histo("abcd", 4, dir.path().c_str()) == 0 ? 42 : 1);
        },
        testing::ExitedWithCode(42), "");
}

TEST(JpWordHisto, AFullDiskIsReportedAsFailure)
{
    ScratchDir dir;
    dir.write("inf_num.out", "abcd\nefgh\nijkl,2\n");
    const std::string text = "abcdabcdijkl";
    const std::string whole = qv_test::run_output_failure_loop(dir.at("jp_histo.out"), [&] {
        return jp_word_histo(text.data(), text.size(), dir.path().c_str()) == 1;
    });
    // "abcd" matches at offsets 0 and 4 and "ijkl" at 8. The number behind "ijkl" in the list
    // plays no part in its count.
    EXPECT_EQ(whole, "         2 abcd\n         0 efgh\n         1 ijkl\n");
}

}  // namespace
