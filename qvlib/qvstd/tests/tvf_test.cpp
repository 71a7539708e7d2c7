// The text-file reader: lines without their line ends, readers that were never opened,
// and closing and releasing in the owner-first order.
#include "qvstd/tvf.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::ScratchDir;

TEST(Tvf, ReadsEveryLineWithoutItsEnd)
{
    ScratchDir scratch;
    const std::string path = scratch.write("words.txt", "one\r\ntwo\n\n" + std::string(3000, 'l') + "\nlast");
    tvf *reader = open_from_filename_tvf(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->from_name, 1);
    EXPECT_STREQ(reader->path->buff, path.c_str());
    EXPECT_STREQ(reader->mode->buff, "r");
    d_string *line = init_d_string(10);
    std::vector<std::string> lines;
    while (d_string_tvf_gets(reader, line))
        lines.emplace_back(line->buff, line->length);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", std::string(3000, 'l'), "last"}));
    EXPECT_EQ(fclose_tvf(reader), 0);   // also releases the reader
    free_d_string(line);
}

TEST(Tvf, MissingFileGivesNoReader)
{
    ScratchDir scratch;
    EXPECT_EQ(open_from_filename_tvf(scratch.at("missing").c_str(), "r"), nullptr);
}

TEST(Tvf, UnopenedReaderReadsAndClosesNothing)
{
    tvf *reader = init_tvf();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->count, 0);
    EXPECT_EQ(reader->owner, 0);
    d_string *line = init_d_string(10);
    EXPECT_EQ(d_string_tvf_gets(reader, line), 0);
    EXPECT_EQ(fclose_tvf(reader), 0);
    // Still allocated: released here (the sanitizer checks both ways).
    EXPECT_EQ(reader->from_name, 0);
    rm_tvf(reader, 0);
    free_d_string(line);
}

TEST(Tvf, ReleaseIsOwnerFirst)
{
    ScratchDir scratch;
    const std::string path = scratch.write("f", "a\nb\n");
    tvf *reader = open_from_filename_tvf(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    reader->owner = 5;
    reader->count = 2;
    rm_tvf(reader, 6);            // another owner: nothing
    EXPECT_EQ(reader->count, 2);
    rm_tvf(reader, 5);
    EXPECT_EQ(reader->count, 1);
    // Closing releases with owner 0, which is not this reader's: the file closes, the
    // reader stays and reads nothing more.
    EXPECT_EQ(fclose_tvf(reader), 0);
    EXPECT_EQ(reader->file, nullptr);
    d_string *line = init_d_string(10);
    EXPECT_EQ(d_string_tvf_gets(reader, line), 0);
    EXPECT_EQ(fclose_tvf(reader), 0);   // nothing left to close
    rm_tvf(reader, 5);
    free_d_string(line);
}

TEST(Tvf, ReleasingAnOpenReaderClosesItsFile)
{
    ScratchDir scratch;
    const std::string path = scratch.write("f", "a\n");
    tvf *reader = open_from_filename_tvf(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    rm_tvf(reader, 0);
    rm_tvf(nullptr, 0);
}
