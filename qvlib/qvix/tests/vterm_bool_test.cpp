// The operator kind's own pieces: the OR heap's order and the display of each operator.
#include "qvix/vterm_bool.h"

#include <gtest/gtest.h>

#include <string>

#include "qvtest/qv_test_support.h"

namespace {

TEST(VtermBool, OrHeapPutsTheHigherChildFirstOnEqualMatches)
{
    match_pos slots[2] = {{1, 4, 0, 0, 7}, {1, 4, 0, 0, 7}};
    EXPECT_LT(compare_two_docs_vterm_bool(&slots[1], &slots[0]), 0);
    EXPECT_GT(compare_two_docs_vterm_bool(&slots[0], &slots[1]), 0);
    slots[1].pos = 8;
    EXPECT_LT(compare_two_docs_vterm_bool(&slots[0], &slots[1]), 0);
    slots[1] = {0, 9, 0, 0, 0};
    EXPECT_LT(compare_two_docs_vterm_bool(&slots[1], &slots[0]), 0);
}

TEST(VtermBool, DisplayShowsTheOperatorAndItsParameter)
{
    vterm_bool *op = init_vterm_bool();
    ASSERT_NE(op, nullptr);
    struct DisplayCase {
        int32_t code, n;
        const char *line;
    };
    const DisplayCase cases[] = {{VTERM_BOOL_OPERATOR_OR, 0, "operator = VTERM_BOOL_OPERATOR_OR\n"},
                                 {VTERM_BOOL_OPERATOR_MINOC, 3, "operator = VTERM_BOOL_OPERATOR_MINOC_3\n"},
                                 {VTERM_BOOL_OPERATOR_ORDDIST, 2, "operator = VTERM_BOOL_OPERATOR_ORDDIST_2\n"},
                                 {VTERM_BOOL_OPERATOR_NOTIN, 0, "operator = VTERM_BOOL_OPERATOR_NOTIN\n"},
                                 {42, 0, "operator = 42\n"}};
    for (const DisplayCase &c : cases) {
        set_operator_vterm_bool(op, c.code, c.n);
        const std::string text = qv_test::bytes_written_by([&](FILE *out) { display_vterm_bool(op, nullptr, out, 0); });
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.rfind("(VTERM_BOOL)(", 0), 0u) << text;
    }
    rm_vterm_bool(op, 0);
}

}  // namespace
