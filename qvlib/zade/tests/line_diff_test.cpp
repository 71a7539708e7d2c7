// Tests of line_diff: the worked comparisons as a table of texts and expected hunks, the
// preference for fewer change blocks, appending across comparisons, and hunks that, applied
// to A, give B on random texts.
#include "zade/line_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace {

// "kind a_start-a_end b_start-b_end" per hunk, in result order.
std::vector<std::string> hunks_of(const line_diff_result *result)
{
    static const char *const kinds[] = {"ins", "del", "chg"};
    std::vector<std::string> hunks;
    for (uint32_t h = 0; h < result->hunk_count; h++)
        hunks.push_back(std::string(kinds[get_at_dl_tab(result->kinds, h)]) + " " +
                        std::to_string(get_at_dl_tab(result->a_starts, h)) + "-" +
                        std::to_string(get_at_dl_tab(result->a_ends, h)) + " " +
                        std::to_string(get_at_dl_tab(result->b_starts, h)) + "-" +
                        std::to_string(get_at_dl_tab(result->b_ends, h)));
    return hunks;
}

struct diff_case {
    const char *a;
    const char *b;
    std::vector<std::string> hunks;
};

const diff_case kCases[] = {
    {"a\nb\n", "a\nb\n", {}},
    {"a\r\nb\r\n", "a\nb", {}},
    {"", "", {}},
    {"a\nb\n", "a\n", {"del 2-2 1-1"}},
    {"x\np\n", "p\n", {"del 1-1 0-0"}},
    {"a\n", "a\nb\n", {"ins 1-1 2-2"}},
    {"", "z\n", {"ins 0-0 1-1"}},
    {"a\nb\nc\n", "a\nx\nc\n", {"chg 2-2 2-2"}},
    {"a\nb\nc\nd\ne\n", "a\nB\nc\nD\ne\n", {"chg 4-4 4-4", "chg 2-2 2-2"}},
    {"a\nb\nc\n", "a\nc\nd\n", {"ins 3-3 3-3", "del 2-2 1-1"}},
    // Fewer change blocks win among alignments with as many equal lines.
    {"p\np\np\n", "q\np\np\nr\n", {"chg 3-3 4-4", "ins 0-0 1-1"}},
};

TEST(LineDiff, WorkedComparisons)
{
    line_diff_engine *engine = init_line_diff_engine();
    for (const diff_case &c : kCases) {
        SCOPED_TRACE(std::string(c.a) + "|" + c.b);
        line_diff_result *result = init_line_diff_result();
        EXPECT_EQ(compare_line_diff(result, c.a, c.b, engine), c.hunks.size());
        EXPECT_EQ(hunks_of(result), c.hunks);
        free_line_diff_result(result);
    }
    free_line_diff_engine(engine);
}

TEST(LineDiff, OneSidedCaseFillsTheLineCounts)
{
    line_diff_engine *engine = init_line_diff_engine();
    line_diff_result *result = init_line_diff_result();
    ASSERT_EQ(compare_line_diff(result, "a\nb\nc\n", "a\nc\n", engine), 1u);
    EXPECT_EQ(result->a_lines, 3u);
    EXPECT_EQ(result->b_lines, 2u);
    EXPECT_EQ(result->common_lines, 2u);
    // Equal texts leave the result as it was.
    EXPECT_EQ(compare_line_diff(result, "same\n", "same\n", engine), 0u);
    EXPECT_EQ(result->hunk_count, 1u);
    // A two-sided comparison appends after the hunks already there.
    EXPECT_EQ(compare_line_diff(result, "a\nb\nc\n", "a\nx\nc\n", engine), 2u);
    EXPECT_EQ(hunks_of(result), (std::vector<std::string>{"del 2-2 1-1", "chg 2-2 2-2"}));
    clear_line_diff_result(result);
    EXPECT_EQ(result->hunk_count, 0u);
    free_line_diff_result(result);
    free_line_diff_engine(engine);
}

// Windows whose table would pass four billion values are refused, not wrapped around.
TEST(LineDiff, RefusesATableTooLargeToIndex)
{
    std::string a, b;
    for (int i = 0; i < 40000; i++) {
        a += "a" + std::to_string(i) + "\n";
        b += "b" + std::to_string(i) + "\n";
    }
    qv_test::ErrorRecorder errors;
    line_diff_engine *engine = init_line_diff_engine();
    line_diff_result *result = init_line_diff_result();
    EXPECT_EQ(compare_line_diff(result, a.c_str(), b.c_str(), engine), 0u);
    EXPECT_EQ(errors.last(), "line diff table too large: 40000 x 40000 lines\n");
    EXPECT_EQ(result->hunk_count, 0u);
    free_line_diff_result(result);
    free_line_diff_engine(engine);
}

// Hunks come from the end towards the start, so applying them in order keeps the earlier
// line numbers valid.
std::vector<std::string> apply(std::vector<std::string> a, const std::vector<std::string> &b,
                               const line_diff_result *r)
{
    for (uint32_t h = 0; h < r->hunk_count; h++) {
        const int32_t kind = get_at_dl_tab(r->kinds, h);
        const int32_t a0 = get_at_dl_tab(r->a_starts, h), a1 = get_at_dl_tab(r->a_ends, h);
        const int32_t b0 = get_at_dl_tab(r->b_starts, h), b1 = get_at_dl_tab(r->b_ends, h);
        auto at = a.begin() + (kind == LINE_DIFF_INSERTION ? a0 : a0 - 1);
        if (kind != LINE_DIFF_INSERTION)
            at = a.erase(at, a.begin() + a1);
        if (kind != LINE_DIFF_DELETION)
            a.insert(at, b.begin() + (b0 - 1), b.begin() + b1);
    }
    return a;
}

TEST(LineDiff, HunksTurnAIntoBOnRandomTexts)
{
    std::mt19937 random(152);
    line_diff_engine *engine = init_line_diff_engine();
    for (int round = 0; round < 300; round++) {
        std::vector<std::string> a(random() % 12), b(random() % 12);
        std::string ta, tb;
        for (std::string &l : a) {
            l = std::string(1, char('a' + random() % 4));
            ta += l + "\n";
        }
        for (std::string &l : b) {
            l = std::string(1, char('a' + random() % 4));
            tb += l + "\n";
        }
        line_diff_result *result = init_line_diff_result();
        const uint32_t hunks = compare_line_diff(result, ta.c_str(), tb.c_str(), engine);
        EXPECT_EQ(hunks == 0, a == b);
        EXPECT_EQ(apply(a, b, result), b) << ta << "|" << tb;
        free_line_diff_result(result);
    }
    free_line_diff_engine(engine);
}

}  // namespace
