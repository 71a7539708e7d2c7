// Tests of the weighted edit distance: the worked values and tie order, agreement with a
// plain Levenshtein distance on random strings through one reused engine (growing and
// shrinking shapes), weighted costs, and the walk back printed by display_op_float.
#include "qvstd/edit_distance.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

uint32_t levenshtein(const std::string &a, const std::string &b)
{
    std::vector<uint32_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<uint32_t>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        uint32_t diagonal = row[0];
        row[0] = static_cast<uint32_t>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            uint32_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

struct Engine {
    editd_float_engine *e = init_editd_float_engine(2, 2);
    ~Engine() { free_editd_float_engine(e); }
};

TEST(EditDistance, WorkedValues)
{
    struct Case { const char *a; const char *b; uint32_t want; };
    static const Case kCases[] = {
        {"flaw", "lawn", 2}, {"", "", 0}, {"abc", "", 3}, {"", "abc", 3}, {"kitten", "sitting", 3}, {"same", "same", 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(std::string(c.a) + "/" + c.b);
        EXPECT_EQ(edit_distance(c.a, c.b), c.want);
    }
}

TEST(EditDistance, TiesGoUpThenLeftThenSubstitution)
{
    Engine engine;
    EXPECT_FLOAT_EQ(edit_distance_float_buff("a", "b", engine.e, 1, 1, 2), 2.0f);
    EXPECT_EQ(engine.e->cells[1][1].op, EDITD_UP);
    EXPECT_EQ(engine.e->cells[0][0].op, EDITD_LEFT);
    EXPECT_FLOAT_EQ(engine.e->cells[0][0].cost, 0.0f);
    // Up 2, left 1, substitution 5: ab against b is an up step for the a, then a match.
    EXPECT_FLOAT_EQ(edit_distance_float_buff("ab", "b", engine.e, 2, 1, 5), 2.0f);
    EXPECT_EQ(engine.e->cells[2][1].op, EDITD_MATCH);
    EXPECT_EQ(engine.e->cells[1][0].op, EDITD_UP);
    // A cheap substitution beats a step each way.
    EXPECT_FLOAT_EQ(edit_distance_float_buff("a", "b", engine.e, 1, 1, 1.5f), 1.5f);
    EXPECT_EQ(engine.e->cells[1][1].op, EDITD_SUBSTITUTION);
}

TEST(EditDistance, WeightedCostsCountEachSide)
{
    // Removing from the first string costs up, from the second left.
    EXPECT_FLOAT_EQ(edit_distance_float("abcd", "ab", 0.5f, 3, 9), 1.0f);
    EXPECT_FLOAT_EQ(edit_distance_float("ab", "abcd", 0.5f, 3, 9), 6.0f);
    EXPECT_FLOAT_EQ(edit_distance_float("abc", "xyz", 1, 1, 0.25f), 0.75f);
}

TEST(EditDistance, OneEngineAgreesWithLevenshteinAcrossShapes)
{
    std::mt19937 random(7);
    Engine engine;
    for (int round = 0; round < 400; ++round) {
        auto make = [&](size_t max) {
            std::string s(random() % (max + 1), 'a');
            for (char &c : s)
                c = static_cast<char>('a' + random() % 3);
            return s;
        };
        // Alternate long and short, wide and narrow, so the matrix grows on either side.
        size_t max = round % 7 == 0 ? 150 : 12;
        std::string a = make(round % 2 == 0 ? max : 5);
        std::string b = make(round % 2 == 0 ? 5 : max);
        SCOPED_TRACE(a + "/" + b);
        EXPECT_FLOAT_EQ(edit_distance_float_buff(a.c_str(), b.c_str(), engine.e, 1, 1, 1),
                        static_cast<float>(levenshtein(a, b)));
        EXPECT_GE(engine.e->rows, a.size() + 1);
        EXPECT_GE(engine.e->columns, b.size() + 1);
    }
}

TEST(EditDistance, LongerThanTheTemporaryEngine)
{
    std::string a(300, 'x');
    std::string b = a + "yz";
    EXPECT_EQ(edit_distance(a.c_str(), b.c_str()), 2u);
}

TEST(EditDistance, DisplaysTheOperationsFromTheEndBack)
{
    Engine engine;
    edit_distance_float_buff("cat", "cut", engine.e, 1, 1, 1);
    testing::internal::CaptureStdout();
    display_op_float(nullptr, "cat", "cut", engine.e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Replace a by u position 2\n");

    edit_distance_float_buff("ab", "b", engine.e, 1, 1, 1);
    testing::internal::CaptureStdout();
    display_op_float(nullptr, "ab", "b", engine.e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Insert a at position 0\n");

    edit_distance_float_buff("", "xy", engine.e, 1, 1, 1);
    testing::internal::CaptureStdout();
    display_op_float(nullptr, "", "xy", engine.e);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Delete y at position 2\nDelete x at position 1\n");
    assert_struct_editd_float_engine();
}

}  // namespace
