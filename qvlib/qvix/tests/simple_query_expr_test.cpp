// The simple query: the OR trees built from its six term lists, texts it refuses, the
// tokenizer pass, the next-minimal-match mode and how the tree joins the query's terms.
#include "qvix/query/simple_query_expr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvix/tests/query_expr_fixture.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/object_pools.h"
#include "qvtest/qv_test_support.h"

namespace {

using query_expr_test::QueryExprTest;

class SimpleQuery : public QueryExprTest {
  protected:
    static void SetUpTestSuite()
    {
        QueryExprTest::SetUpTestSuite();
        simple_ = init_simple_query_expr_parser();
        ASSERT_NE(simple_, nullptr);
    }
    static void TearDownTestSuite()
    {
        free_simple_query_expr_parser(simple_);
        simple_ = nullptr;
        QueryExprTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        QueryExprTest::SetUp();
        ASSERT_NE(simple_state_ = init_simple_query_expr_parser_engine(), nullptr);
    }
    void TearDown() override
    {
        free_simple_query_expr_parser_engine(simple_state_);
        QueryExprTest::TearDown();
    }

    int parse(const std::string &text, float weight = 1)
    {
        return parse_into_rux_search_query_simple_query_expr_parser(simple_, simple_state_, text.c_str(), query_,
                                                                     &router_, &index_, weight, bsearch_, state_,
                                                                     engine_);
    }
    vterm *term(uint32_t i) const
    {
        return get_vterm_vterm_set(query_->vterms, static_cast<uint32_t>(get_at_dl_tab(query_->term_ids, i)));
    }
    // The tree the text adds as the query's only term, or "fail".
    std::string tree(const std::string &text)
    {
        if (parse(text) != 1)
            return "fail";
        return query_->nb_terms == 1 ? render(term(0)) : "terms: " + std::to_string(query_->nb_terms);
    }
    float weight(uint32_t i) const
    {
        float w = -1;
        get_df_tab(query_->term_weights, i, &w);
        return w;
    }

    static inline simple_query_expr_parser *simple_ = nullptr;
    simple_query_parser_engine *simple_state_ = nullptr;
};

struct SimpleCase {
    const char *text;
    const char *tree;        // "fail" when the call answers 0
    int32_t next_min_match;  // the query's mode afterwards
};

class SimpleTree : public SimpleQuery, public ::testing::WithParamInterface<SimpleCase> {};

TEST_P(SimpleTree, BuildsTheTree)
{
    EXPECT_EQ(tree(GetParam().text), GetParam().tree) << GetParam().text;
    EXPECT_EQ(query_->next_min_match, GetParam().next_min_match) << GetParam().text;
}

// The index's tokenizer changes none of these texts: the bytes after the last word (a closing
// quote, the end of an embedded expression) stay, and an embedded expression is left whole
// for the expression parser.
TEST_P(SimpleTree, BuildsTheSameTreeThroughTheTokenizerPass)
{
    index_.tokenizer = router_.tokenizer;
    EXPECT_EQ(tree(GetParam().text), GetParam().tree) << GetParam().text;
    EXPECT_EQ(query_->next_min_match, GetParam().next_min_match) << GetParam().text;
    index_.tokenizer = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SimpleTree,
    ::testing::Values(
        SimpleCase{"a b", "OR[W(a), W(b)]", 0}, SimpleCase{"a +b", "OR[AND[W(a), W(b)], W(b)]", 0},
        SimpleCase{"a b -c", "OR[AND[W(a), NOT[W(c)]], AND[W(b), NOT[W(c)]]]", 0},
        SimpleCase{"a +b +c -d", "OR[AND[W(a), W(b), W(c), NOT[W(d)]], AND[W(b), W(c), NOT[W(d)]]]", 0},
        SimpleCase{"a +b -c", "OR[AND[W(a), W(b), NOT[W(c)]], AND[W(b), NOT[W(c)]]]", 0},
        SimpleCase{"-a", "OR[]", 0}, SimpleCase{"+a", "OR[W(a)]", 0}, SimpleCase{"+a +b", "OR[AND[W(a), W(b)]]", 0},
        SimpleCase{"+a -b", "OR[AND[W(a), NOT[W(b)]]]", 0},
        SimpleCase{"\"new york\"", "OR[P(new york)]", 0}, SimpleCase{"+\"new york\"", "OR[P(new york)]", 0},
        SimpleCase{"a -\"new york\"", "OR[AND[W(a), NOT[P(new york)]]]", 0},
        SimpleCase{"e-mail", "OR[W(e-mail)]", 0}, SimpleCase{"a -mail", "OR[AND[W(a), NOT[W(mail)]]]", 0},
        SimpleCase{"  a\t\nb ", "OR[W(a), W(b)]", 0},
        // Embedded expressions: plain ones after the words, and the minimal-match mode.
        SimpleCase{"\\(AND, ^a^, ^b^\\)", "OR[AND[W(a), W(b)]]", 1},
        SimpleCase{"\\(DIST_2, ^a^, ^b^\\) c", "OR[W(c), DIST2[W(a), W(b)]]", 1},
        SimpleCase{"+\\(AND, ^a^, ^b^\\)", "OR[AND[W(a), W(b)]]", 1},
        SimpleCase{"a +\\(MIN_2, ^a^, ^b^, ^c^\\)", "OR[AND[W(a), MIN2[W(a), W(b), W(c)]], MIN2[W(a), W(b), W(c)]]",
                   1},
        SimpleCase{"a -\\(OR, ^b^, ^c^\\)", "OR[AND[W(a), NOT[OR[W(b), W(c)]]]]", 1},
        SimpleCase{"+\\(OR, ^b^\\) -c", "OR[AND[OR[W(b)], NOT[W(c)]]]", 1},
        SimpleCase{"\\(OR,\"a\",\"b\"\\)", "OR[OR[W(a), W(b)]]", 1},
        SimpleCase{"b \\(OR,^a^\\)", "OR[W(b), OR[W(a)]]", 1},
        // Read as the lexer reads it: an escaped backslash does not close the expression.
        SimpleCase{"\\(OR,^a\\\\^\\) b", "OR[W(b), OR[W(a)]]", 1},
        SimpleCase{"apple \"new york\" +x -pie \\(MIN_2, ^a^, ^b^, ^c^\\)",
                   "OR[AND[W(apple), W(x), NOT[W(pie)]], AND[P(new york), W(x), NOT[W(pie)]], "
                   "AND[MIN2[W(a), W(b), W(c)], W(x), NOT[W(pie)]], AND[W(x), NOT[W(pie)]]]",
                   1},
        // Refused: nothing is added and the mode stays.
        SimpleCase{"", "fail", 0}, SimpleCase{"\"a", "fail", 0}, SimpleCase{"\"\"", "fail", 0},
        SimpleCase{"+", "fail", 0}, SimpleCase{"a -", "fail", 0}, SimpleCase{"+ a", "OR[W(a)]", 0},
        SimpleCase{"\\(AND, ^a^", "fail", 0}, SimpleCase{"a\"b\"", "OR[W(a), W(b)]", 0},
        // An embedded expression that does not parse fails the query rather than leave a
        // hole in the tree.
        SimpleCase{"a \\(AND ^a^\\)", "fail", 0}, SimpleCase{"a -\\(\\)", "fail", 0},
        // The brackets are the operator's own parentheses: no room for a second pair or a
        // lone term.
        SimpleCase{"\\((OR,^a^)\\)", "fail", 0}, SimpleCase{"\\(^a^\\)", "fail", 0}));

TEST_F(SimpleQuery, EveryCallGivesItsListsBackToThePools)
{
    auto handed_out = [](const object_engine *pool) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < pool->object_count; i++)
            n += get_buff_d_string(pool->in_use)[i] != 0 ? 1 : 0;
        return n;
    };
    index_.tokenizer = router_.tokenizer;   // the rebuilt text is pooled too
    for (const char *text : {"a +b", "\"a", "a \\(AND ^a^\\)", "+ (", "\\(OR, ^a^\\) -b"})
        parse(text);
    index_.tokenizer = nullptr;
    EXPECT_EQ(handed_out(simple_state_->vectors), 0U);
    EXPECT_EQ(handed_out(simple_state_->strings), 0U);
    // Reused, not made anew for every call: six lists and one text.
    EXPECT_EQ(simple_state_->vectors->object_count, 6U);
    EXPECT_EQ(simple_state_->strings->object_count, 1U);
}

TEST_F(SimpleQuery, TermsKeepTheirEscapes)
{
    // "\+" keeps its backslash in the raw text, which the term builder's tokenizer drops.
    EXPECT_EQ(tree("\\+a"), "OR[W(a)]");
}

TEST_F(SimpleQuery, TokenizerPassRebuildsTheText)
{
    index_.tokenizer = router_.tokenizer;
    // Bytes after the last token stay: a trailing "+" is refused as without the pass.
    EXPECT_EQ(tree("a b +"), "fail");
    clear_vterm_set(query_->vterms);
    query_->nb_terms = 0;
    EXPECT_EQ(tree("+a -b"), "OR[AND[W(a), NOT[W(b)]]]");   // bytes between tokens stay
    query_->nb_terms = 0;
    EXPECT_EQ(parse("+ \" ("), 0);   // no token at all: the empty text is refused
    EXPECT_EQ(query_->nb_terms, 0U);
    index_.tokenizer = nullptr;
}

TEST_F(SimpleQuery, TokenizerPassKeepsTheLastWordsGlobStar)
{
    // The router's tokenizer parts words at '*': a star touching the last word still makes it
    // a prefix ("apple" is the fixture's one word starting "app").
    static const std::pair<const char *, const char *> kCases[] = {
        {"app*", "OR[W(apple)]"}, {"a app*", "OR[W(a), W(apple)]"}, {"app**", "OR[W(apple)]"}};
    index_.tokenizer = router_.tokenizer;
    for (const auto &[text, want] : kCases) {
        SCOPED_TRACE(text);
        clear_vterm_set(query_->vterms);
        query_->nb_terms = 0;
        EXPECT_EQ(tree(text), want);
    }
    // One a blank away is a term of its own, as without the pass: every word.
    clear_vterm_set(query_->vterms);
    query_->nb_terms = 0;
    const std::string through_pass = tree("app *");
    index_.tokenizer = nullptr;
    clear_vterm_set(query_->vterms);
    query_->nb_terms = 0;
    EXPECT_EQ(through_pass, tree("app *"));
    EXPECT_NE(through_pass.find("W(apple)"), std::string::npos) << through_pass;
}

TEST_F(SimpleQuery, TokenizerPassSeparatesTouchingCjkTokens)
{
    // Each listed character a token of its own: two CJK ones (U+4E2D, U+6587), the Greek
    // omega and a hiragana (U+3042); the blank separates.
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/chars.txt";
    FILE *file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("e4 b8 ad,1\ne6 96 87,1\nce a9,1\ne3 81 82,1\n20,0\n", file);
    fclose(file);
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(init_from_file_charset_utf8_tkize(path.c_str()));
    ASSERT_NE(tokenizer, nullptr);
    index_.tokenizer = tokenizer;
    // A space only between the two CJK tokens: not between the omega and its neighbours.
    EXPECT_EQ(tree("\xE4\xB8\xAD\xE6\x96\x87\xCE\xA9\xE3\x81\x82"),
              "OR[W(\xE4\xB8\xAD), W(\xE6\x96\x87\xCE\xA9\xE3\x81\x82)]");
    index_.tokenizer = nullptr;
    rm_tokenizer_o(tokenizer, 0);
}

TEST_F(SimpleQuery, GroupsAddOneTermEachWithTheirWeight)
{
    ASSERT_EQ(parse("a", 2.0F), 1);
    ASSERT_EQ(parse("b +c", 0.5F), 1);
    ASSERT_EQ(query_->nb_terms, 2U);
    EXPECT_EQ(render(term(0)), "OR[W(a)]");
    EXPECT_EQ(render(term(1)), "OR[AND[W(b), W(c)], W(c)]");
    EXPECT_EQ(term(0)->type, 0);
    EXPECT_EQ(term(1)->type, 1);
    EXPECT_EQ(weight(0), 2.0F);
    EXPECT_EQ(weight(1), 0.5F);
    EXPECT_EQ(query_->next_min_match, 0);
}

TEST_F(SimpleQuery, AndLogicJoinsGroupsUnderOneRoot)
{
    query_->type_logic_and = 1;
    ASSERT_EQ(parse("a", 3.0F), 1);
    ASSERT_EQ(parse("b -c"), 1);
    ASSERT_EQ(query_->nb_terms, 1U);
    EXPECT_EQ(render(term(0)), "AND[OR[W(a)], OR[AND[W(b), NOT[W(c)]]]]");
    EXPECT_EQ(term(0)->type, 0);
    EXPECT_EQ(weight(0), 3.0F);
}

TEST_F(SimpleQuery, AndLogicOverAnotherGroupsTerm)
{
    // A word term added by a QUERY group first: the tree must not become its child.
    vterm *word = new_term_vterm_bsearch_query_expr("d", QV_NONE, query_->vterms, nullptr, &router_, &index_, state_,
                                                    engine_);
    ASSERT_NE(word, nullptr);
    ASSERT_EQ(add_or_vterm_rux_search_query(query_, word, 0, 1.0F), 1);
    query_->type_logic_and = 1;
    ASSERT_EQ(parse("a"), 1);
    ASSERT_EQ(query_->nb_terms, 1U);
    EXPECT_EQ(render(term(0)), "AND[W(d), OR[W(a)]]");
}

TEST_F(SimpleQuery, EarlierPositionalTermsTurnOnMinimalMatches)
{
    ASSERT_EQ(parse("a"), 1);
    ASSERT_EQ(parse("b"), 1);
    EXPECT_EQ(query_->next_min_match, 0);   // OR, AND and NOT alone do not
    vterm *dist = parse_into_vterm_bsearch_query_expr_parser(bsearch_, state_, "(AND, ^a^, (DIST_3, ^b^, ^c^))",
                                                            query_, &router_, &index_, engine_);
    ASSERT_NE(dist, nullptr);
    ASSERT_EQ(add_or_vterm_rux_search_query(query_, dist, 2, 1.0F), 1);
    EXPECT_EQ(parse("\"a"), 0);
    EXPECT_EQ(query_->next_min_match, 0);   // a refused text changes nothing
    ASSERT_EQ(parse("c"), 1);
    EXPECT_EQ(query_->next_min_match, 1);
    EXPECT_EQ(query_->nb_terms, 4U);
}

TEST_F(SimpleQuery, ContainsBsearchOperators)
{
    for (const auto &[text, expected] : std::initializer_list<std::pair<const char *, int>>{
             {"^a^", 0},
             {"(OR, ^a^, (AND, ^b^, (NOT, ^c^)))", 0},
             {"(OR, ^a^, (AND, ^b^, (ORD, ^c^, ^d^)))", 1},
             {"(SENT, ^a^)", 1},
             {"(NOTIN, ^a^, ^b^)", 1}}) {
        vterm *v = parse_into_vterm_bsearch_query_expr_parser(bsearch_, state_, text, query_, &router_, &index_,
                                                              engine_);
        ASSERT_NE(v, nullptr) << text;
        EXPECT_EQ(vterm_contains_bsearch_operators(v), expected) << text;
    }
}

}  // namespace
