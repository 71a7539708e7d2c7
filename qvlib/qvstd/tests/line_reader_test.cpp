// The line reader against a plain split at LF: lines about the size of its first room and of
// every doubling, NUL bytes, CR before LF, a last line without LF, and no byte taken past a
// line.
#include "qvstd/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

using qv_test::stream_of;

namespace {

// What the reader must give: the pieces between LFs, each without its trailing CRs and LFs,
// and no piece after a final LF.
std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, next - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
        start = next;
    }
    return lines;
}

std::vector<std::string> read_lines(const std::string &text)
{
    FILE *in = stream_of(text);
    EXPECT_NE(in, nullptr);
    std::vector<std::string> lines;
    {
        line_reader reader(in);
        while (reader.next()) {
            EXPECT_EQ(reader.text()[reader.size()], '\0');
            lines.emplace_back(reader.text(), reader.size());
        }
    }
    fclose(in);
    return lines;
}

TEST(LineReader, GivesTheLinesOfAPlainSplitAtEveryLengthAroundItsRoom)
{
    std::vector<std::string> texts = {"", "\n", "\n\n", "a", "a\nb", "a\nb\n", "a\r\n\r\nb\r\n", "x\r\r\n",
                                      std::string("a\0b\n\0\n\0", 7), std::string("\0", 1)};
    // One line, alone or before another, with and without its LF, at each size where the
    // reader's room ends or doubles.
    for (size_t n : {254u, 255u, 256u, 257u, 509u, 510u, 511u, 512u, 513u, 1021u, 1022u, 1023u, 1024u, 100000u}) {
        std::string line(n, 'q');
        line[n / 2] = '\0';
        texts.push_back(line);
        texts.push_back(line + "\n");
        texts.push_back(line + "\r\n" + "tail");
        texts.push_back(line + "\n" + line);
        texts.push_back(std::string(n - 1, 'w') + "\n" + std::string(n + 1, 'v') + "\n");
    }
    for (const std::string &text : texts)
        EXPECT_EQ(read_lines(text), split_lines(text)) << "input of " << text.size() << " bytes";
}

TEST(LineReader, TakesNoBytePastTheLineItGives)
{
    FILE *in = stream_of(std::string(300, 'a') + "\nb\nrest");
    ASSERT_NE(in, nullptr);
    {
        line_reader reader(in);
        ASSERT_TRUE(reader.next());
        EXPECT_EQ(reader.size(), 300u);
        EXPECT_EQ(fgetc(in), 'b');
        EXPECT_EQ(fgetc(in), '\n');
        ASSERT_TRUE(reader.next());
        EXPECT_STREQ(reader.text(), "rest");
        EXPECT_FALSE(reader.next());
    }
    fclose(in);
}

}  // namespace
