// The operator kind's own pieces: the OR heap's order and the display of each operator.
#include "qvix/vterm_bool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/rux_constraints.h"
#include "qvix/rux_search_query.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvstd/qv_defs.h"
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

// Operator texts as the query parsers hand them over: the first mark names the operator,
// the inside splits into words, phrases and nested operators.
TEST(VtermBool, ParsesOperatorTextsIntoChildrenOfTheQueryPool)
{
    vterm_test::TestIndex index({{0, {{"new york city"}}}, {0, {{"old york"}}}, {0, {{"city of york"}}}});
    rux_search_query *query = init_rux_search_query();
    ASSERT_NE(query, nullptr);
    struct ParseCase {
        const char *text;
        int parsed;
        std::vector<uint32_t> docs;   // forward, when parsed
    };
    const ParseCase cases[] = {
        {"|old ^new york^|", 1, {0, 1}},
        {"&york city&", 1, {0, 2}},
        {"&york !old!&", 1, {0, 2}},
        {"|&new city& old|", 1, {0, 1}},
        {"|york ^new york|", 0, {}},   // an unclosed phrase gives no sub-terms
        {"||", 0, {}},
        {"|", 0, {}},
    };
    for (const ParseCase &c : cases) {
        vterm *v = get_new_vterm_vterm_set(query->vterms, index.router());
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(parse_vterm(v, c.text, VTERM_BOOL, query, index.router(), nullptr), c.parsed) << c.text;
        if (c.parsed == 0)
            continue;
        initiate_vterm(v, index.get(), nullptr);
        std::vector<uint32_t> docs;
        uint32_t vdoc = 0;
        for (uint32_t d = next_doc_min_vterm(&vdoc, v, index.get(), 0, 0, nullptr); d != QV_NONE;
             d = next_doc_min_vterm(&vdoc, v, index.get(), d + 1, 0, nullptr))
            docs.push_back(d);
        EXPECT_EQ(docs, c.docs) << c.text;
    }
    rm_rux_search_query(query, 0);
}

}  // namespace
