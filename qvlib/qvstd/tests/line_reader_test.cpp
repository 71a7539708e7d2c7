// The line reader against a plain split at LF (line_reader_cases.h), and no byte taken past a
// line.
#include "qvstd/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/tests/line_reader_cases.h"
#include "qvtest/qv_test_support.h"

using qv_test::stream_of;

namespace {

TEST(LineReader, GivesTheLinesOfAPlainSplitAtEveryLengthAroundItsRoom)
{
    line_reader_cases::check_every_text([](const std::string &text) { return stream_of(text); });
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
