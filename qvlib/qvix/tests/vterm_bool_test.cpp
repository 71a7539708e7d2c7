// The operator kind's own pieces: the OR heap's order and the display of each operator.
#include "qvix/query/vterm_bool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_search_query.h"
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

// A wide OR, past one block of 64 children, walked by doc steps with jumps and now and then
// a match step between them, forward and backward, with its children kept to one field
// (so that a step asked without constraints is only a bound): every doc, vdoc and weight is
// what the children give on their own: the first (last) doc any of them holds, and the sum,
// in child order, of the weights of those on it.
TEST(VtermBool, WideOrStepsAndWeighsAsItsChildrenDoOnTheirOwn)
{
    constexpr uint32_t kWords = 70;
    std::mt19937 rng(11);
    std::vector<vterm_test::Vdoc> vdocs;
    for (uint32_t v = 0; v < 160; v++) {
        vterm_test::Vdoc vdoc;
        for (uint32_t f = 0, fields = 1 + rng() % 2; f < fields; f++) {
            std::string text = "filler";
            for (uint32_t k = 0; k < kWords; k++)
                if (rng() % (k + 3) == 0)
                    text += " w" + std::to_string(k);
            vdoc.docs.push_back({text, f});
        }
        vdocs.push_back(vdoc);
    }
    vterm_test::TestIndex index(vdocs);
    rux *ix = index.get();
    const uint32_t nb_docs = get_nb_docs_rux(ix);
    rux_search_query *query = init_rux_search_query();
    ASSERT_NE(query, nullptr);
    std::string text = "|";
    std::vector<vterm *> alone;   // each child's word on its own iterator
    for (uint32_t k = 0; k < kWords; k++) {
        const std::string word = "w" + std::to_string(k);
        text += (k == 0 ? "" : " ") + word;
        vterm *w = get_new_vterm_vterm_set(query->vterms, index.router());
        ASSERT_EQ(parse_vterm(w, word.c_str(), VTERM_WORD, query, index.router(), nullptr), 1);
        alone.push_back(w);
    }
    text += "|";
    vterm *v = get_new_vterm_vterm_set(query->vterms, index.router());
    ASSERT_EQ(parse_vterm(v, text.c_str(), VTERM_BOOL, query, index.router(), nullptr), 1);
    ASSERT_EQ(v->op->nb_children, kWords);
    for (uint32_t k = 0; k < kWords; k++) {
        ASSERT_EQ(set_field_constraint_vterm(static_cast<vterm *>(get_at_dp_tab(v->op->children, k)), 1), 1);
        ASSERT_EQ(set_field_constraint_vterm(alone[k], 1), 1);
    }
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "backward" : "forward");
        if (reverse)
            initiate_reverse_vterm(v, ix, nullptr);
        else
            initiate_vterm(v, ix, nullptr);
        uint32_t at = reverse ? nb_docs - 1 : 0, answers = 0;
        for (uint32_t steps = 0; steps < 400; steps++) {
            SCOPED_TRACE(at);
            // What the children say on their own, each asked afresh.
            uint32_t want = QV_NONE, want_vdoc = QV_NONE;
            std::vector<uint32_t> on(kWords, QV_NONE);
            for (uint32_t k = 0; k < kWords; k++) {
                uint32_t vdoc = QV_NONE;
                if (reverse)
                    initiate_reverse_vterm(alone[k], ix, nullptr);
                else
                    initiate_vterm(alone[k], ix, nullptr);
                on[k] = reverse ? next_doc_max_vterm(&vdoc, alone[k], ix, at, 0, nullptr)
                                : next_doc_min_vterm(&vdoc, alone[k], ix, at, 0, nullptr);
                if (on[k] != QV_NONE && (want == QV_NONE || (reverse ? on[k] > want : on[k] < want))) {
                    want = on[k];
                    want_vdoc = vdoc;
                }
            }
            uint32_t got, vdoc = QV_NONE;
            if (rng() % 8 == 0) {
                match_pos start{}, match{};
                start.doc = at;
                start.vdoc = general_get_info_id_rux(ix, at);
                match_flags flags{};
                flags.doc = 1;
                got = reverse ? next_max_match_vterm(&match, v, ix, &start, &flags, 0, nullptr)
                              : next_min_match_vterm(&match, v, ix, &start, &flags, 0, nullptr);
                vdoc = got == QV_NONE ? QV_NONE : match.vdoc;
            } else {
                got = reverse ? next_doc_max_vterm(&vdoc, v, ix, at, 0, nullptr)
                              : next_doc_min_vterm(&vdoc, v, ix, at, 0, nullptr);
            }
            ASSERT_EQ(got, want);
            if (got == QV_NONE)
                break;
            EXPECT_EQ(vdoc, want_vdoc);
            double sum = 0;
            for (uint32_t k = 0; k < kWords; k++)
                if (on[k] == got) {
                    float w = 0;
                    get_weight_vterm(&w, alone[k], got, 8, query, ix);
                    sum += w;
                }
            float weight = 0;
            get_weight_vterm(&weight, v, got, 8, query, ix);
            EXPECT_EQ(weight, static_cast<float>(sum));
            answers++;
            const uint32_t jump = rng() % 4 == 0 ? rng() % 6 : 0;
            if (reverse ? got <= jump : got + 1 + jump >= nb_docs)
                break;
            at = reverse ? got - 1 - jump : got + 1 + jump;
        }
        EXPECT_GT(answers, 50u);
    }
    rm_rux_search_query(query, 0);
}
}  // namespace
