// The matching call: a null text, the line front ends over a stream and over standard input
// (lines of any length), pattern names as a table, and the call end to end over one pattern
// set: classifier entries with conditions and categories, lower-cased entries, regular
// expressions, two levels and a grammar, converted input, the edge cases of the call and
// warm calls that allocate nothing.
#include "qvtcat/tx/tx_match.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/tests/tx_call_test_support.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Pattern data with the word tokenizer and nothing to match.
struct EmptyData {
    tx_data *data = init_tx_data();
    EmptyData()
    {
        tokenizer_o *tk = tx_call_test::word_tokenizer();
        set_tkzo_tx_data(data, tk);
        rm_tokenizer_o(tk, 0);
    }
    ~EmptyData() { rm_tx_data(data, 0); }
};

std::string read_all(FILE *f)
{
    std::string out;
    rewind(f);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    return out;
}

size_t occurrences(const std::string &text, const std::string &piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

TEST(TxMatch, NullTextClearsTheResult)
{
    EmptyData d;
    tx_call_test::Session s;
    EXPECT_EQ(match_analyze_tx_new(s.result, "some words here", d.data, s.context, s.engine, nullptr), 0u);
    EXPECT_EQ(tx_call_test::text_of(s.result->text), "some words here");
    EXPECT_EQ(s.result->nb_words, 3);
    EXPECT_EQ(match_analyze_tx_new(s.result, nullptr, d.data, s.context, s.engine, nullptr), 0u);
    EXPECT_EQ(s.result->nb_matches, 0u);
    EXPECT_EQ(s.result->nb_words, 0);
}

// Three lines, the second longer than any line buffer, the last without its line end.
const std::string kLongLine(20000, 'x');
const std::string kLines = "first line\n" + kLongLine + "\r\nlast";

TEST(TxMatch, StreamFrontEndMatchesEveryLineWhateverItsLength)
{
    EmptyData d;
    tx_call_test::Session s;
    FILE *in = qv_test::stream_of(kLines);
    FILE *out = tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(match_stream_tx(out, in, s.result, d.data, s.context, s.engine), 3u);
    const std::string printed = read_all(out);
    EXPECT_EQ(occurrences(printed, "RESULT: 0 matches.\n"), 3u);
    EXPECT_NE(printed.find("first line"), std::string::npos);
    EXPECT_NE(printed.find(kLongLine), std::string::npos);
    EXPECT_EQ(printed.find(kLongLine + "x"), std::string::npos);
    EXPECT_EQ(printed.find('\r'), std::string::npos);
    fclose(in);
    fclose(out);
}

TEST(TxMatch, StandardInputFrontEndsReadThePipe)
{
    EmptyData d;
    tx_call_test::Session s;
    for (auto front_end : {match_file_tx, match_file_tx_new}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The pipe holds the whole text, so it is written before anything reads it.
        ASSERT_EQ(write(fds[1], kLines.data(), kLines.size()), static_cast<ssize_t>(kLines.size()));
        close(fds[1]);
        const int saved = dup(STDIN_FILENO);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
        close(fds[0]);
        clearerr(stdin);
        FILE *out = tmpfile();
        const uint64_t lines = front_end(out, nullptr, s.result, d.data, s.context, s.engine);
        dup2(saved, STDIN_FILENO);
        close(saved);
        clearerr(stdin);
        EXPECT_EQ(lines, 3u);
        const std::string printed = read_all(out);
        EXPECT_EQ(occurrences(printed, "RESULT: 0 matches.\n"), 3u);
        EXPECT_NE(printed.find(kLongLine), std::string::npos);
        fclose(out);
    }
}

}   // namespace
