// Tests of the class lines that tell the word tools which bytes are word bytes.
#include <gtest/gtest.h>

#include <string>

#include "qvcharlang/class_line.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

TEST(ClassLine, OnlyTheFirstLineAndItsEntriesCount)
{
    ScratchDir dir;
    std::string plain(300, '1');   // longer than 256: the rest is no entry
    plain[0] = '0';
    plain[2] = 'x';
    class_line classes;
    ASSERT_EQ(load_class_line(&classes, dir.write("c", plain + "\n" + std::string(256, '0')).c_str(), 0), 1);
    EXPECT_EQ(classes.word_byte[0], 0);
    EXPECT_EQ(classes.word_byte[1], 1);
    EXPECT_EQ(classes.word_byte[2], 0);   // only '1' marks a word byte
    EXPECT_EQ(classes.word_byte[255], 1);

    ASSERT_EQ(load_class_line(&classes, dir.write("short", "11\n1111").c_str(), 0), 1);
    EXPECT_EQ(classes.word_byte[1], 1);
    for (unsigned byte = 2; byte < 256; byte++)
        ASSERT_EQ(classes.word_byte[byte], 0) << byte;
}

TEST(ClassLine, UnicodeEntriesCarryTheirCodePoints)
{
    ScratchDir dir;
    std::string line;
    for (unsigned byte = 0; byte < 256; byte++) {
        char entry[6];
        snprintf(entry, sizeof entry, "%c%04X", byte % 3 == 0 ? '1' : '0', 0x0400 + byte);
        line += entry;
    }
    line[5 * 7 + 3] = 'e';   // lower-case digits read as their values
    class_line classes;
    ASSERT_EQ(load_class_line(&classes, dir.write("u", line + "\n").c_str(), 1), 1);
    for (unsigned byte = 0; byte < 256; byte++) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(classes.word_byte[byte], byte % 3 == 0 ? 1 : 0);
        EXPECT_EQ(classes.codes[byte], byte == 7 ? 0x04E7 : 0x0400 + byte);
    }
    // A line cut inside an entry: the digits it lacks count as 0.
    parse_class_line(&classes, "100410004", 9, 1);
    EXPECT_EQ(classes.codes[0], 0x0041);
    EXPECT_EQ(classes.word_byte[1], 0);
    EXPECT_EQ(classes.codes[1], 0x0040);
    EXPECT_EQ(classes.codes[2], 0);
}

TEST(ClassLine, AnUnreadableFileIsAnError)
{
    ScratchDir dir;
    ErrorRecorder errors;
    class_line classes;
    EXPECT_EQ(load_class_line(&classes, dir.at("none").c_str(), 0), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("none") + ".\n");
    EXPECT_EQ(load_class_line(&classes, nullptr, 1), 0);
}

}  // namespace
