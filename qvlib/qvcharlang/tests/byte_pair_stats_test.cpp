// Tests of the byte-pair statistics: framing zeros, shares, code points and double-byte pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qvcharlang/byte_pair_stats.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A Unicode class line giving byte b the code point 0x0100 + b.
std::string shifted_class()
{
    std::string line;
    for (unsigned byte = 0; byte < 256; byte++) {
        // Room for the flag, four digits and the closing NUL: byte 97 gives "10161", so 256
        // entries make 1280 characters before the line feed.
        char entry[6];
        snprintf(entry, sizeof entry, "1%04X", 0x0100 + byte);
        line += entry;
    }
    return line + "\n";
}

// Gives back everything the call wrote to its stream. A return other than 1 is recorded as a
// failure, but the output still comes back for the caller's own checks.
std::string bigram(const std::string &text, const std::string &class_path, d_string *result = nullptr)
{
    return qv_test::bytes_written_by([&](FILE *out) {
        EXPECT_EQ(create_unicode_bigram(out, result, text.data(), text.size(), class_path.c_str()), 1);
    });
}

// Line n counted from 0, with its line feed; all must hold more than n lines.
std::string line_of(const std::string &all, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i < n; i++)
        at = all.find('\n', at) + 1;
    return all.substr(at, all.find('\n', at) + 1 - at);
}

TEST(BytePairStats, PairsAreFramedByZerosAndShareTheTextLengthPlusTwo)
{
    ScratchDir dir;
    const std::string classes = dir.write("u", shifted_class());
    d_string *result = init_d_string(1);
    const std::string out = bigram("ab", classes, result);
    EXPECT_GE(result->capacity, 2u);
    EXPECT_EQ(last_c_d_string(result), 0u);   // only grown
    free_d_string(result);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 65536);
    // The framed text is 0 0 a b 0, which gives four pairs, each a quarter of the total. The line
    // of a pair is first byte × 256 + second byte, and pairs that never occur have lines too.
    EXPECT_EQ(line_of(out, 0), "  0   0 0100 0100 25.00 (         1/         4)\n");
    EXPECT_EQ(line_of(out, 'a'), "  0  97 0100 0161 25.00 (         1/         4)\n");
    EXPECT_EQ(line_of(out, 'a' * 256 + 'b'), " 97  98 0161 0162 25.00 (         1/         4)\n");
    EXPECT_EQ(line_of(out, 'b' * 256), " 98   0 0162 0100 25.00 (         1/         4)\n");
    EXPECT_EQ(line_of(out, 1), "  0   1 0100 0101 0.00 (         0/         4)\n");

    const std::string empty = bigram("", classes);
    // Without text only the three framing zeros are left: the pair 0 0 twice, out of 0 + 2.
    EXPECT_EQ(line_of(empty, 0), "  0   0 0100 0100 100.00 (         2/         2)\n");
}

TEST(BytePairStats, DoubleBytePairsAreCountedApart)
{
    ScratchDir dir;
    const std::string classes = dir.write("u", shifted_class());
    // A1 B0 (twice) and B0 C0 count; B0 A1 and A1 A1 not: the second byte must be above 161;
    // no pair with FF counts.
    const std::string out = bigram("\xa1\xb0\xa1\xa1\xb0\xff\xb0\xc0", classes);
    // The double-byte lines follow the full table of 65536, one for each distinct pair that
    // counted. Their shares are taken of the 3 counted pairs, not of the text length: 2/3 and 1/3.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 65536 + 2);
    const size_t tail = out.find(")#\n");
    ASSERT_NE(tail, std::string::npos);
    // Steps back from the first "#" ending to the start of its line and compares through to the
    // end of the output, so a surplus line would fail as well.
    EXPECT_EQ(out.substr(out.rfind('\n', tail) + 1),
              "161 176 01A1 01B0 66.67 (         2/         3)#\n"
              "176 192 01B0 01C0 33.33 (         1/         3)#\n");
}

TEST(BytePairStats, FailuresAreReportedNotEndingTheProcess)
{
    ScratchDir dir;
    ErrorRecorder errors;
    // Nothing was written under this name, so opening the class file fails.
    EXPECT_EQ(create_unicode_bigram(stdout, nullptr, "ab", 2, dir.at("none").c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("none") + ".\n");
    const std::string classes = dir.write("u", shifted_class());
    qv_test::run_write_failure_loop([&](FILE *out) {
        return create_unicode_bigram(out, nullptr, "\xb0\xc0", 2, classes.c_str()) == 1;
    }, 16);
}

}  // namespace
