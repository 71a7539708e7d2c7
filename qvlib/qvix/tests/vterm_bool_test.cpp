// The operator kind's own pieces: the OR heap's order and the display of each operator.
#include "qvix/vterm_bool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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

// An OR keeps each child's last doc answer and gives it again instead of asking; a match
// walk, a step back or a new initiation between steps must not let a stale one through. The
// same steps run on a twin whose kept answers are dropped before each step (setting its
// operator again does that) must give the same docs and weights.
TEST(VtermBool, OrGivesTheSameDocsAndWeightsWithItsKeptAnswersAsWithout)
{
    vterm_test::TestIndex index({{0, {{"alpha xi"}}}, {0, {{"beta"}}}, {0, {{"xi"}}}, {0, {{"alpha beta"}}},
                                 {0, {{"gamma"}}}, {0, {{"xi alpha"}}}, {0, {{"beta gamma"}}}, {0, {{"xi"}}}});
    rux_search_query *query = init_rux_search_query();
    ASSERT_NE(query, nullptr);
    vterm *kept = get_new_vterm_vterm_set(query->vterms, index.router());
    ASSERT_EQ(parse_vterm(kept, "|alpha beta gamma|", VTERM_BOOL, query, index.router(), nullptr), 1);
    vterm *twin = get_new_vterm_vterm_set(query->vterms, index.router());
    ASSERT_EQ(parse_vterm(twin, "|alpha beta gamma|", VTERM_BOOL, query, index.router(), nullptr), 1);
    rux *ix = index.get();
    // A step: a doc target, or a match from a doc (-1 - doc), in the run's direction.
    // A match walk past the children's kept answers, then a target those answers would cover.
    const std::vector<int32_t> forward = {0, 0, 1, 2, 2, 1, -1 - 3, 3, 4, 4, -1 - 6, 5, 6, 7, 8};
    const std::vector<int32_t> forward_past = {0, -1 - 5, 1, 2, 6};
    const std::vector<int32_t> backward = {7, 7, 6, 5, 6, -1 - 4, 4, 3, 1, -1 - 1, 1, 0};
    const std::vector<int32_t> backward_past = {7, -1 - 2, 6, 5, 0};
    for (const auto &[reverse, steps] : {std::pair{false, forward}, std::pair{false, forward_past},
                                         std::pair{true, backward}, std::pair{true, backward_past}}) {
        SCOPED_TRACE(reverse ? "backward" : "forward");
        for (vterm *v : {kept, twin}) {
            if (reverse)
                initiate_reverse_vterm(v, ix, nullptr);
            else
                initiate_vterm(v, ix, nullptr);
        }
        for (const int32_t step : steps) {
            SCOPED_TRACE(step);
            uint32_t got[2], vdocs[2] = {QV_NONE, QV_NONE};
            float weights[2] = {0, 0};
            for (int k = 0; k < 2; k++) {
                vterm *v = k == 0 ? kept : twin;
                if (k == 1)
                    set_operator_vterm_bool(v->op, VTERM_BOOL_OPERATOR_OR, 0);
                if (step >= 0) {
                    const auto d = static_cast<uint32_t>(step);
                    got[k] = reverse ? next_doc_max_vterm(&vdocs[k], v, ix, d, 0, nullptr)
                                     : next_doc_min_vterm(&vdocs[k], v, ix, d, 0, nullptr);
                } else {
                    match_pos start{};
                    start.doc = static_cast<uint32_t>(-1 - step);
                    start.vdoc = start.doc;
                    match_flags flags{};
                    flags.doc = 1;
                    match_pos match{};
                    got[k] = reverse ? next_max_match_vterm(&match, v, ix, &start, &flags, 0, nullptr)
                                     : next_min_match_vterm(&match, v, ix, &start, &flags, 0, nullptr);
                    vdocs[k] = got[k] == QV_NONE ? QV_NONE : match.vdoc;
                }
                if (got[k] != QV_NONE)
                    get_weight_vterm(&weights[k], v, got[k], 8, query, ix);
            }
            EXPECT_EQ(got[0], got[1]);
            EXPECT_EQ(vdocs[0], vdocs[1]);
            EXPECT_FLOAT_EQ(weights[0], weights[1]);
        }
    }
    rm_rux_search_query(query, 0);
}

}  // namespace
