// The BSEARCH parsed form: what the parser builds, the text it writes back, the two term
// setters' escapes, clones, alternatives, and random expressions through parse, write, parse.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/tests/syntax_test_support.h"

namespace {

// Each test gets its own parser, parse state and node pool, and checks what expressions turn into:
// text, node contents, clones and pool counts. Roots that come from parse or pass through keep are
// recorded in trees_ and go back to the pool when the test ends. Recording a root covers its
// descendants, so a child must not be recorded as well, and a node released by hand must not be
// recorded at all.
class ParsedBsearchTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parser_ = init_bsearch_parser();
        state_ = init_bsearch_parser_engine();
        pool_ = init_parsed_bsearch_engine();
        ASSERT_NE(parser_, nullptr);
        ASSERT_NE(state_, nullptr);
        ASSERT_NE(pool_, nullptr);
    }
    void TearDown() override
    {
        // The trees go back first because the release needs a live pool. It follows children, so
        // two recorded roots must not share a node.
        for (parsed_bsearch *tree : trees_)
            release_parsed_bsearch_recursively_parsed_bsearch_engine(pool_, tree);
        free_parsed_bsearch_engine(pool_);
        free_bsearch_parser_engine(state_);
        free_bsearch_parser(parser_);
    }
    // The tree of text, released with the fixture; null when it does not parse.
    parsed_bsearch *parse(const std::string &text)
    {
        parsed_bsearch *tree = parse_bsearch(text.c_str(), pool_, parser_, state_);
        // A null result is returned but not recorded, so trees_ gets no entry for a refused text.
        if (tree != nullptr)
            trees_.push_back(tree);
        return tree;
    }
    // For roots that do not come from parse, such as clones and nodes taken straight from the
    // pool. It hands the same pointer back so that it can wrap the call that makes the node.
    parsed_bsearch *keep(parsed_bsearch *tree)
    {
        trees_.push_back(tree);
        return tree;
    }
    // Turns a refused text into "fail", so one table can hold accepted and refused inputs. The
    // tree stays recorded after its text is returned.
    std::string written(const std::string &text)
    {
        parsed_bsearch *tree = parse(text);
        if (tree == nullptr)
            return "fail";
        std::string out;
        to_string_parsed_bsearch(tree, out);
        return out;
    }

    bsearch_parser *parser_ = nullptr;
    bsearch_syntax_engine *state_ = nullptr;
    parsed_bsearch_engine *pool_ = nullptr;
    std::vector<parsed_bsearch *> trees_;
};

TEST_F(ParsedBsearchTest, ParsesAndWritesBackEachForm)
{
    // Carets come back as double quotes and the blanks after commas go, while ":" and "=" after a
    // field are kept apart. The refused rows cover a missing comma after the operator, a
    // lower-case operator, MIN_ without its number, an empty term, empty text, NOT with two
    // operands and an unclosed parenthesis.
    const struct {
        const char *text;
        const char *written;
    } cases[] = {
        {"(AND, ^a^, _title:^b c^, (DIST_5, ^x^, ^y^))", "(AND,\"a\",_title:\"b c\",(DIST_5,\"x\",\"y\"))"},
        {"_lang=^en^", "_lang=\"en\""},
        {"(MIN_2, ^a^, ^b^)", "(MIN_2,\"a\",\"b\")"},
        {"\"a\"", "\"a\""},
        {"(NOT, ^a^)", "(NOT,\"a\")"},
        {"(NOTIN, ^a^, ^b c^)", "(NOTIN,\"a\",\"b c\")"},
        {"(OR, (MINOC_1, ^a^), (NOTDIST_2, ^a^), (ORD, ^a^), (ORDDIST_3, ^a^), (START_4, ^a^), (END_5, ^a^))",
         "(OR,(MINOC_1,\"a\"),(NOTDIST_2,\"a\"),(ORD,\"a\"),(ORDDIST_3,\"a\"),(START_4,\"a\"),(END_5,\"a\"))"},
        {"(SENT, ^a^, (NOTSENT, ^b^), (PAR, ^c^), (NOTPAR, ^d^))",
         "(SENT,\"a\",(NOTSENT,\"b\"),(PAR,\"c\"),(NOTPAR,\"d\"))"},
        {"_ title :^x^", "_title:\"x\""},
        {"^a\\^b^", "\"a\\^b\""},
        // A bare double quote from between carets goes back between carets.
        {"^say \"hi\"^", "^say \"hi\"^"},
        {"(MIN_4294967295, ^a^)", "(MIN_4294967295,\"a\")"},
        {"(AND ^a^, ^b^)", "fail"},
        {"(and, ^a^, ^b^)", "fail"},
        {"(MIN_, ^a^)", "fail"},
        {"^^", "fail"},
        {"", "fail"},
        {"(NOT, ^a^, ^b^)", "fail"},
        {"(AND, ^a^", "fail"},
    };
    // The input is printed on a mismatch, and EXPECT lets the remaining rows run.
    for (const auto &c : cases)
        EXPECT_EQ(written(c.text), c.written) << c.text;
}

TEST_F(ParsedBsearchTest, NodesCarryTypeTermsFieldAndNumber)
{
    // After C++ unescaping the second operand reads _lang=^e\"n^. Its raw term keeps the
    // backslash, e\"n, and its term drops it, e"n. In the same way x\*y is read back as x*y.
    parsed_bsearch *tree = parse("(AND, (NOT, ^a^), _lang=^e\\\"n^, (MIN_2, _f:^x\\*y^, ^b^))");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(get_type_parsed_bsearch(tree), PARSED_BSEARCH_AND);
    EXPECT_STREQ(get_operator_name_parsed_bsearch(tree), "AND");
    ASSERT_EQ(get_number_of_children_parsed_bsearch(tree), 3U);
    parsed_bsearch *no = get_child_parsed_bsearch(tree, 0);
    EXPECT_EQ(get_type_parsed_bsearch(no), PARSED_BSEARCH_NOT);
    ASSERT_EQ(get_number_of_children_parsed_bsearch(no), 1U);
    EXPECT_EQ(get_type_parsed_bsearch(get_child_parsed_bsearch(no, 0)), PARSED_BSEARCH_TERM);
    EXPECT_STREQ(get_raw_term_parsed_bsearch(get_child_parsed_bsearch(no, 0)), "a");
    parsed_bsearch *lang = get_child_parsed_bsearch(tree, 1);
    // "=" after the field makes a BOOLEAN_TERM, whereas the bare ^a^ under NOT is a TERM. Both
    // count as terms, but traversal and field setting treat them differently.
    EXPECT_EQ(get_type_parsed_bsearch(lang), PARSED_BSEARCH_BOOLEAN_TERM);
    EXPECT_STREQ(get_field_parsed_bsearch(lang), "lang");
    EXPECT_STREQ(get_raw_term_parsed_bsearch(lang), "e\\\"n");
    EXPECT_STREQ(get_term_parsed_bsearch(lang), "e\"n");
    EXPECT_TRUE(is_a_term_parsed_bsearch(lang));
    EXPECT_FALSE(is_an_expression_parsed_bsearch(lang));
    parsed_bsearch *min = get_child_parsed_bsearch(tree, 2);
    EXPECT_EQ(get_numeric_argument_parsed_bsearch(min), 2);
    EXPECT_TRUE(is_an_expression_with_a_numeric_argument_parsed_bsearch(min));
    EXPECT_FALSE(is_an_expression_with_a_numeric_argument_parsed_bsearch(tree));
    EXPECT_STREQ(get_term_parsed_bsearch(get_child_parsed_bsearch(min, 0)), "x*y");
    // AND takes no number, so the getter answers with a marker value instead of a count.
    EXPECT_EQ(get_numeric_argument_parsed_bsearch(tree), PARSED_BSEARCH_NO_NUMBER);
    // The tree has children 0 to 2, so index 3 is one past the end and must give null. The next
    // checks pin two more edge answers: false for a null node, and no operator name for a term.
    EXPECT_EQ(get_child_parsed_bsearch(tree, 3), nullptr);
    EXPECT_FALSE(is_an_expression_parsed_bsearch(nullptr));
    EXPECT_EQ(get_operator_name_parsed_bsearch(lang), nullptr);
}

TEST_F(ParsedBsearchTest, NodesBuiltByHandWrite)
{
    parsed_bsearch *min = keep(get_parsed_bsearch_parsed_bsearch_engine(pool_));
    set_type_parsed_bsearch(min, PARSED_BSEARCH_MIN);
    // This node is not recorded, because it becomes a child of min below and goes back to the pool
    // with it.
    parsed_bsearch *term = get_parsed_bsearch_parsed_bsearch_engine(pool_);
    set_type_parsed_bsearch(term, PARSED_BSEARCH_TERM);
    set_term_parsed_bsearch(term, "a");
    add_child_parsed_bsearch(min, term);
    std::string out;
    to_string_parsed_bsearch(min, out);
    // No number was set on min, and the writer then prints 100000000 rather than leaving the
    // number out.
    EXPECT_EQ(out, "(MIN_100000000,\"a\")");
    parsed_bsearch *empty = keep(get_parsed_bsearch_parsed_bsearch_engine(pool_));
    // A node fresh from the pool has no type yet and writes as nothing. The result is "" although
    // out still held the MIN text, so this writer replaces what the string had.
    to_string_parsed_bsearch(empty, out);
    EXPECT_EQ(out, "");
    // The number is written as unsigned 32-bit, so -1 becomes 2^32 - 1 = 4294967295, the same text
    // that the parser accepts in the table above.
    set_numeric_argument_parsed_bsearch(min, -1);
    out = "kept ";
    // The variant with the leading underscore appends, which is why "kept " survives in front.
    _to_string_parsed_bsearch(min, out);
    EXPECT_EQ(out, "kept (MIN_4294967295,\"a\")");
}

// Each setter keeps its own rule: the raw setter removes escapes, the term setter adds them.
TEST_F(ParsedBsearchTest, TermSettersEscapeEachTheirWay)
{
    parsed_bsearch *node = keep(get_parsed_bsearch_parsed_bsearch_engine(pool_));
    set_term_parsed_bsearch(node, "a*b");
    EXPECT_STREQ(get_raw_term_parsed_bsearch(node), "a\\*b");
    set_raw_term_parsed_bsearch(node, "a\\*b");
    EXPECT_STREQ(get_term_parsed_bsearch(node), "a*b");
    // The term is the six characters "{x}"^, and each of them but x gains a backslash in the raw
    // form.
    set_term_parsed_bsearch(node, "\"{x}\"^");
    EXPECT_STREQ(get_raw_term_parsed_bsearch(node), "\\\"\\{x\\}\\\"\\^");
    // The raw text ends in a lone backslash with nothing to escape. It is dropped, giving ab.
    set_raw_term_parsed_bsearch(node, "ab\\");
    EXPECT_STREQ(get_term_parsed_bsearch(node), "ab");
    // A backslash in a term is escaped too, so the written form parses back to the term.
    set_type_parsed_bsearch(node, PARSED_BSEARCH_TERM);
    set_term_parsed_bsearch(node, "c:\\dir");
    EXPECT_STREQ(get_raw_term_parsed_bsearch(node), "c:\\\\dir");
    std::string out;
    // The type set above matters here, since a node without one would write as empty text.
    to_string_parsed_bsearch(node, out);
    parsed_bsearch *back = parse(out);
    ASSERT_NE(back, nullptr) << out;
    EXPECT_STREQ(get_term_parsed_bsearch(back), "c:\\dir");
}

TEST_F(ParsedBsearchTest, DeepClonesAreIndependentShallowOnesShare)
{
    parsed_bsearch *tree = parse("(AND, _f:^a^, (OR, ^b^, ^c^))");
    ASSERT_NE(tree, nullptr);
    // With 1 as second argument the clone copies the whole tree; with 0, further down, it copies
    // the root and points at the same children.
    parsed_bsearch *deep = keep(clone_parsed_bsearch(tree, 1, pool_));
    ASSERT_NE(deep, nullptr);
    EXPECT_TRUE(syntax_test::equal_bsearch(tree, deep));
    // Term, field, type and child list are each changed in the copy, so a part still shared with
    // the original would show up in the text written from tree.
    set_term_parsed_bsearch(get_child_parsed_bsearch(deep, 0), "z");
    set_field_parsed_bsearch(get_child_parsed_bsearch(deep, 0), "g");
    set_type_parsed_bsearch(get_child_parsed_bsearch(deep, 1), PARSED_BSEARCH_AND);
    add_child_parsed_bsearch(get_child_parsed_bsearch(deep, 1), get_parsed_bsearch_parsed_bsearch_engine(pool_));
    std::string out;
    to_string_parsed_bsearch(tree, out);
    EXPECT_EQ(out, "(AND,_f:\"a\",(OR,\"b\",\"c\"))");
    EXPECT_NE(get_child_parsed_bsearch(deep, 0), get_child_parsed_bsearch(tree, 0));

    // This root is deliberately not passed to keep: the recursive release would give back children
    // that tree still owns. The release below returns the single node.
    parsed_bsearch *shallow = clone_parsed_bsearch(tree, 0, pool_);
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(get_child_parsed_bsearch(shallow, 1), get_child_parsed_bsearch(tree, 1));
    release_parsed_bsearch_parsed_bsearch_engine(pool_, shallow);   // its children are the tree's
}

TEST_F(ParsedBsearchTest, AlternativesTraversalAndFields)
{
    parsed_bsearch *term = parse("_f:^a\\*^");
    ASSERT_NE(term, nullptr);
    parsed_bsearch *alternative = get_parsed_bsearch_parsed_bsearch_engine(pool_);
    set_type_parsed_bsearch(alternative, PARSED_BSEARCH_TERM);
    set_term_parsed_bsearch(alternative, "u");
    // The node turns into the OR in place, and its old contents move to a new child, taken from
    // the pool passed in. Pointers to term, including the one in trees_, therefore stay good, and
    // the alternative now belongs to it.
    ASSERT_EQ(add_alternative_parsed_bsearch(term, alternative, pool_), 1);
    EXPECT_EQ(get_type_parsed_bsearch(term), PARSED_BSEARCH_OR);
    ASSERT_EQ(get_number_of_children_parsed_bsearch(term), 2U);
    parsed_bsearch *moved = get_child_parsed_bsearch(term, 0);
    EXPECT_EQ(get_type_parsed_bsearch(moved), PARSED_BSEARCH_TERM);
    EXPECT_STREQ(get_field_parsed_bsearch(moved), "f");
    EXPECT_STREQ(get_raw_term_parsed_bsearch(moved), "a\\*");
    EXPECT_STREQ(get_term_parsed_bsearch(moved), "a*");
    // The term must have left the root, which is now an operator.
    EXPECT_STREQ(get_raw_term_parsed_bsearch(term), "");
    parsed_bsearch *third = get_parsed_bsearch_parsed_bsearch_engine(pool_);
    set_type_parsed_bsearch(third, PARSED_BSEARCH_TERM);
    set_term_parsed_bsearch(third, "v");
    // The node is already an OR, so the third term joins as another child and no nested OR
    // appears.
    ASSERT_EQ(add_alternative_parsed_bsearch(term, third, pool_), 1);
    std::string out;
    to_string_parsed_bsearch(term, out);
    EXPECT_EQ(out, "(OR,_f:\"a\\*\",\"u\",\"v\")");

    parsed_bsearch *mixed = parse("(AND, _f=^v^, ^a^, (NOT, _g:^b^))");
    ASSERT_NE(mixed, nullptr);
    std::vector<std::string> seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer, and the vector
    // travels through the user argument. The BOOLEAN_TERM _f=^v^ is skipped, which leaves a and b
    // in text order.
    traverse_terms_parsed_bsearch(
        mixed, [](parsed_bsearch *n, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(n->raw_term); },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    // Each TERM gets the field, whether it had none, like a, or another one, like b with g. The
    // BOOLEAN_TERM keeps f.
    set_field_for_all_terms_in_parsed_bsearch(mixed, "body");
    to_string_parsed_bsearch(mixed, out);
    EXPECT_EQ(out, "(AND,_f=\"v\",_body:\"a\",(NOT,_body:\"b\"))");
}

TEST_F(ParsedBsearchTest, FailedParsesGiveTheirNodesBack)
{
    // The outer parenthesis is never closed, so the parse fails after nodes have been built. The
    // text names five: AND, a, b, OR and c.
    ASSERT_EQ(parse("(AND, ^a^, ^b^, (OR, ^c^)"), nullptr);
    const size_t given_back = pool_->free_nodes.size();
    EXPECT_GE(given_back, 4U);
    parsed_bsearch *tree = parse("(AND, ^a^, ^b^)");
    ASSERT_NE(tree, nullptr);
    // AND, a and b take three nodes off the free list, so the successful parse draws on what the
    // failed one returned.
    EXPECT_EQ(pool_->free_nodes.size(), given_back - 3);
    EXPECT_EQ(written("(OR, ^x^)"), "(OR,\"x\")");   // reused nodes come back clean
}

TEST_F(ParsedBsearchTest, DeepNestingIsRefused)
{
    std::string deep;
    // The loop runs to and including the limit, which makes one level more than allowed.
    for (uint32_t i = 0; i <= PARSED_BSEARCH_MOST_NESTING; i++)
        deep += "(NOT, ";
    deep += "^a^";
    deep += std::string(PARSED_BSEARCH_MOST_NESTING + 1, ')');
    EXPECT_EQ(parse(deep), nullptr);
    // "(NOT, " is 6 characters long. Starting at 6 and taking 7 fewer drops one opening and its
    // closing parenthesis, leaving exactly the allowed depth.
    EXPECT_NE(parse(deep.substr(6, deep.size() - 7)), nullptr);
    // Parentheses inside terms do not count.
    EXPECT_NE(parse("^" + std::string(1000, '(') + "^"), nullptr);
}

TEST_F(ParsedBsearchTest, RandomExpressionsSurviveWriteAndParse)
{
    // The fixed seed repeats the same engine output on each run, and the failing text is printed
    // as well.
    std::mt19937 random(20240601);
    for (int round = 0; round < 400; round++) {
        const std::string text = syntax_test::random_bsearch_text(random, 4);
        parsed_bsearch *first = parse(text);
        ASSERT_NE(first, nullptr) << text;
        std::string out;
        to_string_parsed_bsearch(first, out);
        parsed_bsearch *second = parse(out);
        ASSERT_NE(second, nullptr) << text << " wrote " << out;
        // Trees are compared, not texts, because writing changes the spelling, carets to double
        // quotes for example.
        EXPECT_TRUE(syntax_test::equal_bsearch(first, second)) << text << " wrote " << out;
        // The copy is recorded like the two parsed trees, so up to three trees per round stay out
        // of the pool until the test ends.
        parsed_bsearch *copy = keep(clone_parsed_bsearch(first, 1, pool_));
        EXPECT_TRUE(syntax_test::equal_bsearch(first, copy)) << text;
    }
}

}  // namespace
