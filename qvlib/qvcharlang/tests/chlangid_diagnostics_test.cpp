// The model's diagnostics: per-language word counts of a file written on a stream (files that
// do not open or read whole print nothing), and the white-space squeezing with its cap.
#include "qvcharlang/chlangid/chlangid_diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/lingp_language.h"

namespace {

// The suite shares one hand-built model holding just a word identifier and a tokenizer, and its
// tests only read it. A test that needs other languages, or no identifier, builds its own model
// and frees it, so the counts expected here stay valid in whatever order the tests run.
class Wordstat : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        model_ = init_chlangid();
        ASSERT_NE(model_, nullptr);
        // FRENCH is built first: the listing follows the identifier's order, not the numbers'.
        model_->eulid = chlangid_test::build_identifier({{3, {"le", "et", "de", "the"}}, {2, {"the", "and", "of"}}});
        model_->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
        ASSERT_NE(model_->eulid, nullptr);
        ASSERT_NE(model_->tokenizer, nullptr);
    }
    static void TearDownTestSuite()
    {
        rm_chlangid(model_, 0);
        model_ = nullptr;
    }
    // The default argument is evaluated at each call, so it picks up the model made by the suite's
    // set-up and not the initial null. The inner check expects 1 even for listings that come out
    // empty, so that return value does not tell whether anything was printed.
    static std::string listing(const std::string &path, const chlangid *model = model_)
    {
        return qv_test::bytes_written_by([&](FILE *out) { EXPECT_EQ(test_wordstat_file_chlangid(out, path.c_str(), model), 1); });
    }
    static inline chlangid *model_ = nullptr;
    qv_test::ScratchDir dir;
};

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; i++)
        text += piece;
    return text;
}

TEST_F(Wordstat, CountsTheWordsOfEachLanguageInTheIdentifiersOrder)
{
    struct Case {
        const char *name;
        std::string content;
        int french;
        int english;
    };
    // In the first case "the" is in both lists and counts for both: French has the, le, et, de,
    // the (5), English the, and, of, the (4). The NUL case passes its length of 14, since the
    // literal would otherwise end at the NUL; reading on would give English 4. In the last,
    // unknown words use up the limit too: 10 "zz" and 990 "of" make 1000, so no "le" is reached.
    const Case cases[] = {
        {"shared and unknown words", "The the and of, le et de; xyz the", 5, 4},   // "The" is not "the"
        {"empty file", "", 0, 0},
        {"bytes after a NUL are not read", std::string("and of\0the the", 14), 0, 2},
        {"only the first 1000 tokens", repeated("zz ", 10) + repeated("of ", 995) + repeated("le ", 50), 0, 990},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("words.txt", c.content);
        EXPECT_EQ(listing(path), "LANGUAGE FRENCH: " + std::to_string(c.french) + "\nLANGUAGE ENGLISH: " +
                                     std::to_string(c.english) + "\n");
    }
}

TEST_F(Wordstat, FilesThatDoNotReadWholePrintNothing)
{
    EXPECT_EQ(listing(dir.at("missing.txt")), "");
    EXPECT_EQ(listing(dir.path()), "");   // a directory opens but does not read
    chlangid *no_identifier = init_chlangid();
    ASSERT_NE(no_identifier, nullptr);
    EXPECT_EQ(listing(dir.write("a.txt", "the"), no_identifier), "");
    rm_chlangid(no_identifier, 0);
    // The file exists by now, written by the check above, so it is the null stream alone that is
    // exercised here.
    EXPECT_EQ(test_wordstat_file_chlangid(nullptr, dir.at("a.txt").c_str(), model_), 1);
}

// A word may belong to more languages than any fixed per-word bound; each is counted.
TEST_F(Wordstat, WordOfEveryLanguageCountsInEach)
{
    std::vector<std::pair<int32_t, std::vector<std::string>>> languages;
    std::string want;
    for (int32_t number = 2; number <= 13; number++) {
        languages.push_back({number, {"shared"}});
        d_string *name = init_d_string(16);
        // The name is copied into the expected text before its buffer is freed, as the returned
        // pointer may lead into that buffer.
        want += std::string("LANGUAGE ") + id_to_str_lingp_language(name, static_cast<uint32_t>(number)) + ": 2\n";
        free_d_string(name);
    }
    chlangid *model = init_chlangid();
    ASSERT_NE(model, nullptr);
    model->eulid = chlangid_test::build_identifier(languages);
    model->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    ASSERT_NE(model->eulid, nullptr);
    // Numbers 2 to 13 make twelve languages sharing one word, so its language set must hold 12
    // entries before the listing can test anything.
    ASSERT_EQ(model->eulid->longest_set, 12u);
    EXPECT_EQ(listing(dir.write("shared.txt", "shared other shared"), model), want);
    rm_chlangid(model, 0);
}

// With the standard input closed the file opens as descriptor 0, which is an open file.
TEST_F(Wordstat, FileOpenedAsDescriptorZeroIsRead)
{
    const std::string path = dir.write("zero.txt", "the and");
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    // POSIX gives out the lowest free descriptor, so the next open after this gets 0.
    close(0);
    const std::string got = listing(path);
    // Standard input is put back before the listing is compared, so later tests in the process
    // have it again whatever the result.
    ASSERT_EQ(dup2(saved, 0), 0);
    close(saved);
    EXPECT_EQ(got, "LANGUAGE FRENCH: 1\nLANGUAGE ENGLISH: 2\n");
}

TEST(PreformatStatLang, RunsOfWhiteSpaceKeepTheirFirstByte)
{
    struct Case {
        std::string source;
        std::string want;
    };
    // The run's first byte is kept as it is, not turned into a space: tab, space, tab leaves a
    // tab, and "\r\n" leaves "\r". The 5000 spaces are longer than the destination yet "b" still
    // arrives, so the cap applies to the squeezed output and not to the source.
    const Case cases[] = {
        {"a  \t b", "a b"},
        {"a\t \tb", "a\tb"},
        {"  lead and trail  ", " lead and trail "},
        {"one\n\n\ntwo\r\nthree", "one\ntwo\rthree"},
        {"a" + std::string(5000, ' ') + "b", "a b"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.substr(0, 20));
        char destination[PREFORMAT_STAT_LANG_BYTES];
        memset(destination, 'x', sizeof destination);
        preformat_stat_lang(destination, c.source.c_str());
        EXPECT_EQ(std::string(destination), c.want);
        // The whole rest of the buffer must be zero, not just one terminator; the 'x' fill
        // beforehand makes any byte left unwritten show.
        for (size_t i = c.want.size(); i < sizeof destination; i++)
            ASSERT_EQ(destination[i], 0) << i;
    }
    char destination[PREFORMAT_STAT_LANG_BYTES];
    memset(destination, 'x', sizeof destination);
    preformat_stat_lang(destination, nullptr);
    EXPECT_EQ(destination[0], 0);
}

TEST(PreformatStatLang, LongTextsStopAt4095BytesAndAreTerminated)
{
    // The lengths straddle the cap: 4094 and 4095 fit whole, while 4096 and 10000 are both cut to
    // 4095, leaving room for the terminator.
    for (size_t length : {size_t{4094}, size_t{4095}, size_t{4096}, size_t{10000}}) {
        SCOPED_TRACE(length);
        const std::string source(length, 'a');
        // One byte more than the function may write, kept as a guard that must still hold 'x'
        // afterwards.
        char destination[PREFORMAT_STAT_LANG_BYTES + 1];
        memset(destination, 'x', sizeof destination);
        preformat_stat_lang(destination, source.c_str());
        EXPECT_EQ(strlen(destination), std::min<size_t>(length, PREFORMAT_STAT_LANG_BYTES - 1));
        EXPECT_EQ(destination[PREFORMAT_STAT_LANG_BYTES], 'x');   // nothing past the 4096 bytes
    }
}

}  // namespace
