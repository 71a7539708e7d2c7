// The BSEARCH query expression: the trees it builds, the texts it refuses, the validator's
// stricter language, and that the query keeps its root only after a successful parse.
#include "qvix/query/bsearch_query_expr.h"

#include <gtest/gtest.h>

#include <string>

#include "qvix/query/rux_constraints.h"
#include "qvix/tests/query_expr_fixture.h"
#include "qvix/query/vterm.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using query_expr_test::QueryExprTest;

struct TreeCase {
    const char *text;
    const char *tree;   // "fail" when the text does not lex or parse
};

class BsearchTree : public QueryExprTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(BsearchTree, BuildsTheTree)
{
    EXPECT_EQ(bsearch(GetParam().text), GetParam().tree) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BsearchTree,
    ::testing::Values(
        TreeCase{"^a^", "W(a)"}, TreeCase{"\"a\"", "W(a)"}, TreeCase{"^new york^", "P(new york)"},
        TreeCase{"\"zz\"", "W(-)"},                                   // not in the table: never matches
        TreeCase{"(AND, ^a^)", "AND[W(a)]"},
        TreeCase{"(AND, ^a^, (NOT, _title:^b^))", "AND[W(a), NOT[W(b)@title]]"},
        TreeCase{"(OR,^a^,^b^,^c^)", "OR[W(a), W(b), W(c)]"},
        TreeCase{" ( OR ,\t^a^ ,\n^b^ ) ", "OR[W(a), W(b)]"},        // blanks between tokens
        TreeCase{"(MIN_2, ^a^, ^b^, ^c^)", "MIN2[W(a), W(b), W(c)]"},
        TreeCase{"(MINOC_3, ^a^)", "MINOC3[W(a)]"}, TreeCase{"(DIST_5, ^a^, ^b^)", "DIST5[W(a), W(b)]"},
        TreeCase{"(NOTDIST_4, ^a^, ^b^)", "NOTDIST4[W(a), W(b)]"}, TreeCase{"(ORD, ^a^, ^b^)", "ORD[W(a), W(b)]"},
        TreeCase{"(ORDDIST_1, ^a^, ^b^)", "ORDDIST1[W(a), W(b)]"}, TreeCase{"(START_7, ^a^)", "START7[W(a)]"},
        TreeCase{"(END_8, ^a^)", "END8[W(a)]"}, TreeCase{"(SENT, ^a^, ^b^)", "SENT[W(a), W(b)]"},
        TreeCase{"(NOTSENT, ^a^, ^b^)", "NOTSENT[W(a), W(b)]"}, TreeCase{"(PAR, ^a^, ^b^)", "PAR[W(a), W(b)]"},
        TreeCase{"(NOTPAR, ^a^, ^b^)", "NOTPAR[W(a), W(b)]"},
        TreeCase{"(NOTIN, ^a^, ^new york^)", "NOTIN[W(a), P(new york)]"},
        TreeCase{"(MIN_4294967298, ^a^)", "fail"},                    // not cut to MIN_2
        TreeCase{"(MIN_2147483647, ^a^)", "MIN2147483647[W(a)]"}, TreeCase{"(DIST_2147483648, ^a^)", "fail"},
        TreeCase{"(OR, (AND, ^a^, (DIST_2, ^b^, \"c\")), ^d^)", "OR[AND[W(a), DIST2[W(b), W(c)]], W(d)]"},
        // Fields: a known one, blanks after the underscore and before the colon, an unknown one.
        TreeCase{"_title:^x^", "W(x)@title"}, TreeCase{"_ title :^x^", "W(x)@title"},
        TreeCase{"_title:\"new york\"", "P(new york)@title"}, TreeCase{"_nofield:^x^", "W(x)"},
        // Boolean terms: the standard key, a field constraint, the value unescaped and trimmed.
        TreeCase{"_lang=^en^", "W(stbt-lang-x101x110)@lang"},
        TreeCase{"_lang=^ \\\"en\\\" ^", "W(stbt-lang-x34x101x110x34)@lang"},
        TreeCase{"_other=^en^", "W(-)@none"},
        // Refused.
        TreeCase{"(AND ^a^, ^b^)", "fail"}, TreeCase{"(and, ^a^, ^b^)", "fail"}, TreeCase{"(MIN_, ^a^)", "fail"},
        TreeCase{"(MIN2, ^a^)", "fail"}, TreeCase{"(AND, ^a^", "fail"}, TreeCase{"(AND)", "fail"},
        TreeCase{"(AND,)", "fail"}, TreeCase{"^^", "fail"}, TreeCase{"^a", "fail"}, TreeCase{"\"a", "fail"},
        TreeCase{"", "fail"}, TreeCase{"^a^ ^b^", "fail"}, TreeCase{"(NOT, ^a^, ^b^)", "fail"},
        TreeCase{"(NOTIN, ^a^)", "fail"}, TreeCase{"(NOT ^a^)", "fail"}, TreeCase{"_:^a^", "fail"},
        TreeCase{"_title^a^", "fail"}, TreeCase{"(DIST_2, ^a^) x", "fail"}));

TEST_F(QueryExprTest, EscapesStayInTheRawTermText)
{
    // The escaped caret reaches the term builder, whose tokenizer splits there.
    EXPECT_EQ(bsearch("^a\\^b^"), "P(a b)");
    EXPECT_EQ(bsearch("\"a^b\""), bsearch("^a\\^b^"));   // the other delimiter needs no escape
    EXPECT_EQ(bsearch("^a\\b^"), "fail");                 // only \\ \^ \" \{ \} \* are escapes
}

TEST_F(QueryExprTest, WildcardDistanceChoosesHowTermsAreBuilt)
{
    // The word and phrase expansion reads "new yor*" as one glob over single words.
    EXPECT_EQ(bsearch("^new yor*^"), "W(-)");
    engine_->wildcard_distance = 1;
    EXPECT_EQ(bsearch("^new yor*^"), "ORDDIST1[W(new), OR[W(york), W(yorkshire)]]");
    EXPECT_EQ(bsearch("(AND, ^a^, ^{york^)"), "fail");   // the wildcard term parser refuses it
}

TEST_F(QueryExprTest, IteratorsCarryTheQueryConstraints)
{
    ASSERT_EQ(add_field_constraint_rux_constraints(query_->constraints, field_of("body")), 1);
    // A field term's own field replaces the query's; a Boolean term's adds to them.
    ASSERT_EQ(parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_, state_,
                                                                      "(AND, ^a^, _title:^b^, _lang=^en^)", query_,
                                                                      &router_, &index_, engine_),
              1);
    vterm *root = get_vterm_vterm_set(query_->vterms, static_cast<uint32_t>(query_->root_vterm_id));
    EXPECT_EQ(render(root), "AND[W(a)@body, W(b)@title, W(stbt-lang-x101x110)@body@lang]");
    ASSERT_NE(get_constraints_vterm(root), nullptr);
    EXPECT_EQ(get_constraints_vterm(root)->nb_fields, 1U);
}

TEST_F(QueryExprTest, RootNumberIsStoredOnlyOnSuccess)
{
    query_->root_vterm_id = 77;
    EXPECT_EQ(parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_, state_, "(AND, ^a^, ^b^", query_,
                                                                      &router_, &index_, engine_),
              0);
    EXPECT_EQ(query_->root_vterm_id, 77);
    const uint32_t before = query_->vterms->nb_vterms;   // a failed parse leaves its iterators in the pool
    ASSERT_EQ(parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_, state_, "(OR, ^a^, (NOT, ^b^))",
                                                                      query_, &router_, &index_, engine_),
              1);
    // Children first: a, the OR list, b, NOT.
    vterm *root = get_vterm_vterm_set(query_->vterms, static_cast<uint32_t>(query_->root_vterm_id));
    EXPECT_EQ(render(root), "OR[W(a), NOT[W(b)]]");
    EXPECT_EQ(query_->root_vterm_id, static_cast<int32_t>(before + 1));
    EXPECT_EQ(query_->vterms->nb_vterms, before + 4);
}

TEST_F(QueryExprTest, CallerNamesThePoolAndConstraints)
{
    vterm_set *pool = init_vterm_set();
    vterm *v = parse_into_vterm2_bsearch_query_expr_parser(bsearch_, state_, "(ORD, ^a^, ^b^)", pool, nullptr,
                                                           &router_, &index_, engine_);
    EXPECT_EQ(render(v), "ORD[W(a), W(b)]");
    EXPECT_EQ(pool->nb_vterms, 3U);
    EXPECT_EQ(query_->vterms->nb_vterms, 0U);
    rm_vterm_set(pool, 0);
}

TEST_F(QueryExprTest, OneStateServesManyParses)
{
    // A parse stopped half-way leaves nothing behind that the next one would see.
    EXPECT_EQ(bsearch("(AND, ^a^, (OR, ^b^"), "fail");
    EXPECT_EQ(bsearch("(AND, ^a^, ^b^)"), "AND[W(a), W(b)]");
    EXPECT_EQ(bsearch("(AND, ^a^, ^b^)"), "AND[W(a), W(b)]");
}

struct DepthCase {
    const char *text;
    uint32_t depth;
};
// Parentheses inside terms and field names are text, not nesting.
const DepthCase kDepths[] = {
    {"^a^", 0},
    {"(AND, ^a^, ^b^)", 1},
    {"(AND, (OR, ^a^, (NOT, ^b^)), (OR, ^c^))", 3},
    {"(OR, ^((((^, \"((\")", 1},
    {"(OR, ^a\\^((^, ^b^)", 1},
    {"(OR, _ti((le:^a^)", 1},
    {"((((", 4},
    {"))((", 2},
};

TEST(BsearchNesting, DepthCountsOnlyTheOperatorsParentheses)
{
    for (const DepthCase &c : kDepths) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(nesting_depth_bsearch_query_expr(c.text), c.depth);
    }
}

std::string nested_or(uint32_t depth)
{
    std::string text;
    for (uint32_t i = 0; i < depth; i++)
        text += "(OR,";
    text += "^a^";
    for (uint32_t i = 0; i < depth; i++)
        text += ")";
    return text;
}

std::string or_of(const std::string &term, uint32_t n)
{
    std::string text = "(OR";
    for (uint32_t i = 0; i < n; i++)
        text += ", " + term;
    return text + ")";
}

TEST_F(QueryExprTest, AnExpressionPastTheRequestBoundsIsRefusedWithItsReason)
{
    qv_test::ErrorRecorder errors;
    struct Case {
        std::string text;
        rux_request_limits limits;   // depth, terms, values, expansions
        const char *raised;          // "" when the expression is within the bounds
    };
    const Case cases[] = {
        {nested_or(3), {3, 100, 10, 10}, ""},
        {nested_or(4), {3, 100, 10, 10}, "Request refused: query nested more than 3 deep"},
        // An OR and its five terms are six iterators; one more term passes the bound.
        {or_of("^a^", 5), {10, 6, 10, 10}, ""},
        {or_of("^a^", 6), {10, 6, 10, 10}, "Request refused: more than 6 query terms"},
        {or_of("_lang=^en^", 6), {10, 6, 10, 10}, "Request refused: more than 6 query terms"},
        // Two wildcards are expanded; a third is not even looked up.
        {or_of("^y*^", 2), {10, 100, 10, 2}, ""},
        {or_of("^y*^", 3), {10, 100, 10, 2}, "Request refused: more than 2 wildcard terms"},
        // The words a wildcard stands for are terms too: "y*" is york and yorkshire.
        {"^y*^", {10, 3, 10, 10}, ""},
        {"(OR, ^y*^)", {10, 3, 10, 10}, "Request refused: more than 3 query terms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        errors.raised().clear();
        engine_->limits = c.limits;
        clear_usage_rux_engine(engine_);   // every request starts afresh
        const std::string tree = bsearch(c.text);
        if (c.raised[0] == '\0') {
            EXPECT_NE(tree, "fail");
            EXPECT_EQ(errors.count(), 0u);
        } else {
            EXPECT_EQ(tree, "fail");
            ASSERT_EQ(errors.count(), 1u);   // raised once, however far the parse went on
            EXPECT_EQ(errors.last(), c.raised);
        }
    }
    EXPECT_EQ(bsearch("^y*^"), "fail");   // the last request's allowance is spent
    clear_usage_rux_engine(engine_);
    EXPECT_EQ(bsearch("^y*^"), "OR[W(york), W(yorkshire)]");
}

// The validator.
class BsearchValidator : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(create_parse_repository(), 1);
        validator_ = init_bsearch_query_expr_validator();
        ASSERT_NE(validator_, nullptr);
    }
    static void TearDownTestSuite()
    {
        free_bsearch_query_expr_validator(validator_);
        delete_parse_repository();
    }
    void SetUp() override { ASSERT_NE(state_ = init_bsearch_query_expr_validator_engine(), nullptr); }
    void TearDown() override { free_bsearch_query_expr_validator_engine(state_); }
    int valid(const char *text) { return query_expr_is_valid_bsearch_query_expr_validator(validator_, state_, text); }

    static inline bsearch_query_expr_validator *validator_ = nullptr;
    bsearch_validator_engine *state_ = nullptr;
};

TEST_F(BsearchValidator, AcceptsWellFormedExpressions)
{
    for (const char *text : {"^a^", "\"a b\"", "(AND, ^a^, (NOT, _title:^b^))", "(DIST_5, ^a^, ^b^)",
                             "(NOTIN, ^a^, ^b c^)", "(MIN_2, ^a^, ^b^, ^c^)", "^a\\{b^", "_ title:^x^"})
        EXPECT_EQ(valid(text), 1) << text;
}

TEST_F(BsearchValidator, RefusesWhatTheParserRefusesAndMore)
{
    for (const char *text : {"(AND ^a^, ^b^)", "(and, ^a^)", "(MIN_, ^a^)", "^^", "", "(AND, ^a^",
                             // Stricter than the parser: Boolean terms and bare braces.
                             "_lang=^en^", "(AND, ^a^, _lang=^en^)", "^a{b^", "\"a}\""})
        EXPECT_EQ(valid(text), 0) << text;
}

}  // namespace
