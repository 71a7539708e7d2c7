// Line sorts of the category directory: compare_str's rule in both directions and both
// kinds, the exchange order kept for lines of one number, repeats dropped, empty inputs.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "qvtcat/tdir/tdir_sort.h"
#include "qvtest/qv_test_support.h"

namespace {

struct CompareCase {
    const char *a, *b;
    int descending, numeric, want;
};
const CompareCase kCompare[] = {
    {"10", "9", 0, 1, 1},  {"10", "9", 0, 0, 0},   {"9", "10", 0, 1, 0}, {"5", "5", 0, 1, 1},
    {"5", "5", 1, 1, 0},   {"10", "9", 1, 1, 0},   {"9", "10", 1, 1, 1}, {"b", "a", 0, 0, 1},
    {"a", "a", 0, 0, 1},   {"a", "b", 1, 0, 1},    {"a", "a", 1, 0, 0},  {"x", "7", 0, 1, 0},
    {"-1", "5", 0, 1, 1},  {"3:a", "3:b", 0, 1, 1}, {"\xe9", "a", 0, 0, 1},
};

TEST(TdirSort, CompareStrPlacesAAfterBByItsRule)
{
    for (const CompareCase &c : kCompare) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(compare_str(c.a, c.b, c.descending, c.numeric), c.want);
    }
}

// The exchange sort of the directory tools, as the reference for tie orders.
std::vector<std::string> exchange(std::vector<std::string> lines, int descending, int numeric)
{
    for (size_t i = 0; i < lines.size(); i++)
        for (size_t j = i + 1; j < lines.size(); j++)
            if (compare_str(lines[i].c_str(), lines[j].c_str(), descending, numeric) == 1)
                std::swap(lines[i], lines[j]);
    return lines;
}

TEST(TdirSort, EveryModeGivesTheExchangeOrder)
{
    const std::vector<std::vector<std::string>> inputs = {
        {"1:a", "1:b", "2:x"}, {"3:c", "1:a", "3:a", "2:q", "1:b", "3:b"}, {"b", "a", "c", "a"},
        {"10:x", "9:y", "10:x"}, {}, {"7:only"},
    };
    for (const auto &input : inputs)
        for (int descending = 0; descending < 2; descending++)
            for (int numeric = 0; numeric < 2; numeric++) {
                std::vector<std::string> lines = input;
                sort_lines_tdir(lines, descending, 0, numeric);
                EXPECT_EQ(lines, exchange(input, descending, numeric)) << descending << numeric;
            }
    // Descending by number, ties as the exchange leaves them (not stable).
    std::vector<std::string> ties = {"1:a", "1:b", "2:x"};
    sort_lines_tdir(ties, 1, 0, 1);
    EXPECT_EQ(ties, (std::vector<std::string>{"2:x", "1:b", "1:a"}));
}

// Long inputs of few numbers with many ties, as topic totals are: the order stays the
// exchange's whichever way it is reached.
TEST(TdirSort, ManyTiesKeepTheExchangeOrder)
{
    uint32_t x = 1;
    for (size_t n : {2u, 17u, 64u, 300u, 1000u})
        for (uint32_t range : {1u, 2u, 3u, 7u, 40u}) {
            std::vector<std::string> input;
            for (size_t i = 0; i < n; i++) {
                x = x * 1103515245u + 12345u;
                input.push_back(std::to_string((x >> 16) % range) + ":" + std::to_string(i));
            }
            for (int descending = 0; descending < 2; descending++) {
                std::vector<std::string> lines = input;
                sort_lines_tdir(lines, descending, 0, 1);
                EXPECT_EQ(lines, exchange(input, descending, 1)) << n << " " << range << " " << descending;
            }
        }
}

// Random lines of every kind the leading number can take (none, signs, values past 32
// bits, repeats of whole lines), in every mode: the sort, repeats dropped or not, must equal
// the plain exchange followed by dropping a line equal to the one before it.
TEST(TdirSort, RandomLinesInEveryModeEqualThePlainExchange)
{
    static const char *const kNumbers[] = {"",  "0", "1",  "2",  "7",          "-1",          "+2", " 3",
                                           "x", "1x", "01", "4294967297", "99999999999999999999", "-4294967295"};
    static const char *const kTails[] = {"", ":a", ":b", ":a:b", "a", ":"};
    uint32_t x = 7;
    const auto next = [&x](uint32_t range) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % range;
    };
    for (int round = 0; round < 320; round++) {
        // Short inputs of any mix; long ones of few numbers, as topic totals are.
        const bool long_input = round >= 300;
        const size_t n = long_input ? 300 + next(500) : next(24);
        const uint32_t numbers = 1 + next(long_input ? 4 : std::size(kNumbers));
        std::vector<std::string> input;
        for (size_t i = 0; i < n; i++)
            input.push_back(std::string(kNumbers[next(numbers)]) + kTails[next(std::size(kTails))] +
                            (next(4) == 0 ? std::to_string(next(3)) : ""));
        for (int descending = 0; descending < 2; descending++)
            for (int numeric = 0; numeric < 2; numeric++)
                for (int unique = 0; unique < 2; unique++) {
                    if (long_input && descending == 0 && numeric != 0)
                        continue;   // the exchange itself serves this mode: nothing to compare
                    std::vector<std::string> want = exchange(input, descending, numeric);
                    if (unique != 0)
                        want.erase(std::unique(want.begin(), want.end()), want.end());
                    std::vector<std::string> lines = input;
                    sort_lines_tdir(lines, descending, unique, numeric);
                    ASSERT_EQ(lines, want) << "round " << round << " mode " << descending << numeric << unique;
                }
    }
}

TEST(TdirSort, SortFileDropsEmptyLinesAndRepeatsOnRequest)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in", "b\n\na\r\nc\nb\na");
    const std::string out = dir.at("out");
    ASSERT_EQ(sort_file(out.c_str(), in.c_str(), 0, 0, 0), 1);
    EXPECT_EQ(mcat_test::read_whole_file(out), "a\na\nb\nb\nc\n");
    ASSERT_EQ(sort_file(out.c_str(), in.c_str(), 1, 1, 0), 1);
    EXPECT_EQ(mcat_test::read_whole_file(out), "c\nb\na\n");
    const std::string empty = dir.write("empty", "\n\n");
    ASSERT_EQ(sort_file(out.c_str(), empty.c_str(), 0, 0, 0), 1);
    EXPECT_EQ(mcat_test::read_whole_file(out), "");
    EXPECT_EQ(sort_file(out.c_str(), dir.at("missing").c_str(), 0, 0, 0), 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(sort_file(dir.at("no/such/out").c_str(), in.c_str(), 0, 0, 0), 0);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_NE(errors.raised()[0].text.find("cannot open file for writing"), std::string::npos);
}

}  // namespace
