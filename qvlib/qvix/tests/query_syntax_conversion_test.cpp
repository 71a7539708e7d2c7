// Conversions between the query syntaxes: the trees each case builds, and on random small
// document sets, the converted BSEARCH tree selecting exactly what the squery or mipoquery
// selects by its required, excluded and optional terms.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"
#include "qvix/qlang/query_syntax_conversion.h"
#include "qvix/tests/syntax_test_support.h"

namespace {

// Texts are parsed as squery or mipoquery, converted, and checked either as written text or by the
// documents the result selects. The fixture owns one parser and one work state per syntax, a pool
// for each kind of tree, and a single squery_ that parses and conversions overwrite. Trees handed
// to kept or made by mipoquery are recorded and released in TearDown, so a test can use them
// freely until it ends.
class QuerySyntaxConversionTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        squery_parser_ = init_squery_parser();
        squery_state_ = init_squery_parser_engine();
        mipoquery_parser_ = init_mipoquery_parser();
        mipoquery_state_ = init_mipoquery_parser_engine();
        bsearch_parser_ = init_bsearch_parser();
        bsearch_state_ = init_bsearch_parser_engine();
        mipoquery_pool_ = init_parsed_mipoquery_engine();
        bsearch_pool_ = init_parsed_bsearch_engine();
        squery_ = init_parsed_squery();
        // A fatal failure here keeps the test body from running with a null parser, state or pool.
        ASSERT_TRUE(squery_parser_ && squery_state_ && mipoquery_parser_ && mipoquery_state_ && bsearch_parser_ &&
                    bsearch_state_ && mipoquery_pool_ && bsearch_pool_ && squery_);
    }
    void TearDown() override
    {
        // Trees go back to their pools first, since the pools themselves are freed a few lines
        // down.
        for (parsed_bsearch *tree : bsearch_trees_)
            release_parsed_bsearch_recursively_parsed_bsearch_engine(bsearch_pool_, tree);
        for (parsed_mipoquery *tree : mipoquery_trees_)
            release_parsed_mipoquery_recursively_parsed_mipoquery_engine(mipoquery_pool_, tree);
        free_parsed_squery(squery_);
        free_parsed_bsearch_engine(bsearch_pool_);
        free_parsed_mipoquery_engine(mipoquery_pool_);
        free_bsearch_parser_engine(bsearch_state_);
        free_bsearch_parser(bsearch_parser_);
        free_mipoquery_parser_engine(mipoquery_state_);
        free_mipoquery_parser(mipoquery_parser_);
        free_squery_parser_engine(squery_state_);
        free_squery_parser(squery_parser_);
    }
    // The result is always squery_ itself, so a second call replaces what an earlier pointer
    // showed. The caller must not free it.
    parsed_squery *squery(const std::string &text)
    {
        // Without this, terms left by an earlier parse or conversion could mix with the new ones.
        clear_parsed_squery(squery_);
        EXPECT_EQ(parse_squery(text.c_str(), squery_, squery_parser_, squery_state_), 1) << text;
        return squery_;
    }
    parsed_mipoquery *mipoquery(const std::string &text)
    {
        parsed_mipoquery *tree = parse_mipoquery(text.c_str(), mipoquery_pool_, mipoquery_parser_, mipoquery_state_);
        EXPECT_NE(tree, nullptr) << text;
        // A failed parse is reported above and returned as null, but never recorded for release.
        if (tree != nullptr)
            mipoquery_trees_.push_back(tree);
        return tree;
    }
    // Takes charge of a tree until TearDown and hands the same pointer back, so it can wrap a
    // conversion or a parse inside an expression. Null passes through unrecorded. A tree must be
    // given only once, or it would be released twice.
    parsed_bsearch *kept(parsed_bsearch *tree)
    {
        if (tree != nullptr)
            bsearch_trees_.push_back(tree);
        return tree;
    }
    // Records the tree as well as writing it, so callers must not pass a tree that is already
    // kept. A null tree reads "none", which differs from an operator without operands such as
    // "(OR)".
    std::string written(parsed_bsearch *tree)
    {
        if (kept(tree) == nullptr)
            return "none";
        std::string out;
        to_string_parsed_bsearch(tree, out);
        return out;
    }

    squery_parser *squery_parser_ = nullptr;
    squery_parser_engine *squery_state_ = nullptr;
    mipoquery_parser *mipoquery_parser_ = nullptr;
    mipoquery_parser_engine *mipoquery_state_ = nullptr;
    bsearch_parser *bsearch_parser_ = nullptr;
    bsearch_syntax_engine *bsearch_state_ = nullptr;
    parsed_mipoquery_engine *mipoquery_pool_ = nullptr;
    parsed_bsearch_engine *bsearch_pool_ = nullptr;
    parsed_squery *squery_ = nullptr;
    std::vector<parsed_bsearch *> bsearch_trees_;
    std::vector<parsed_mipoquery *> mipoquery_trees_;
};

TEST_F(QuerySyntaxConversionTest, SqueryToBsearchCases)
{
    // Each optional term is joined by AND with all required terms and all excluded ones, and a
    // last branch holds the required terms without any optional one. For "a +b +c -d" that gives
    // a,b,c without d, then b,c without d. With no required term, as in "a -b", there is no last
    // branch, and "-a" leaves no branch at all. A single optional term is written bare, while "+a"
    // keeps its OR.
    const struct {
        const char *text;
        const char *bsearch;
    } cases[] = {
        {"a b", "(OR,\"a\",\"b\")"},
        {"a", "\"a\""},
        {"a +b", "(OR,(AND,\"a\",\"b\"),\"b\")"},
        {"a -b", "(OR,(AND,\"a\",(NOT,\"b\")))"},
        {"a +b +c -d", "(OR,(AND,\"a\",\"b\",\"c\",(NOT,\"d\")),(AND,\"b\",\"c\",(NOT,\"d\")))"},
        {"+a", "(OR,\"a\")"},
        {"-a", "(OR)"},
        {"+a -b", "(OR,(AND,\"a\",(NOT,\"b\")))"},
        {"x* \"new york\"", "(OR,\"x*\",\"new york\")"},
        // The squery's own escapes of "+" and "-" are no BSEARCH escapes.
        {"a\\+b c\\-d \\*", "(OR,\"a+b\",\"c-d\",\"\\*\")"},
    };
    for (const auto &c : cases) {
        const std::string out = written(convert_squery_to_bsearch(squery(c.text), bsearch_pool_));
        EXPECT_EQ(out, c.bsearch) << c.text;
        // What was written must be readable as BSEARCH again. The OR without operands is left out
        // of that check.
        if (out != "(OR)") {
            EXPECT_NE(kept(parse_bsearch(out.c_str(), bsearch_pool_, bsearch_parser_, bsearch_state_)), nullptr) << out;
        }
    }
    // An squery with no terms still gives a tree, the same empty OR that "-a" gives.
    clear_parsed_squery(squery_);
    EXPECT_EQ(written(convert_squery_to_bsearch(squery_, bsearch_pool_)), "(OR)");
}

TEST_F(QuerySyntaxConversionTest, MipoqueryToBsearchCases)
{
    // Signs expand as in an squery, but an operand may itself be a group. In "(a | b) +c" the
    // whole OR takes the place of the optional term, and in "x (+a -b)" the signs act only inside
    // their own brackets. A lone "+a" is written bare here, unlike the squery case. Chains such as
    // "a | b | c" stay flat.
    const struct {
        const char *text;
        const char *bsearch;
    } cases[] = {
        {"+a", "\"a\""},
        {"-a", "(NOT,\"a\")"},
        {"a +b", "(OR,(AND,\"a\",\"b\"),\"b\")"},
        {"x (+a -b)", "(OR,\"x\",(OR,(AND,\"a\",(NOT,\"b\"))))"},
        {"a b", "(OR,\"a\",\"b\")"},
        {"a AND b", "(AND,\"a\",\"b\")"},
        {"a | b | c", "(OR,\"a\",\"b\",\"c\")"},
        {"a +b +c -d", "(OR,(AND,\"a\",\"b\",\"c\",(NOT,\"d\")),(AND,\"b\",\"c\",(NOT,\"d\")))"},
        {"(a | b) +c", "(OR,(AND,(OR,\"a\",\"b\"),\"c\"),\"c\")"},
        {"+(a b) -c", "(OR,(AND,(OR,\"a\",\"b\"),(NOT,\"c\")))"},
        // Terms are literal: their specials are escaped.
        {"a*b \"x^y\"", "(OR,\"a\\*b\",\"x\\^y\")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(written(convert_mipoquery_to_bsearch(mipoquery(c.text), bsearch_pool_)), c.bsearch) << c.text;
    // This node is built by hand to reach forms with no operand. Its type is changed in place
    // between conversions, and recording it lets TearDown release it.
    parsed_mipoquery *plus = get_parsed_mipoquery_parsed_mipoquery_engine(mipoquery_pool_);
    mipoquery_trees_.push_back(plus);
    set_type_parsed_mipoquery(plus, PARSED_MIPOQUERY_PLUS);
    EXPECT_EQ(convert_mipoquery_to_bsearch(plus, bsearch_pool_), nullptr);
    set_type_parsed_mipoquery(plus, PARSED_MIPOQUERY_MINUS);
    // A minus without an operand still converts, to an empty NOT, while the plus, empty and
    // unknown types give null.
    EXPECT_EQ(written(convert_mipoquery_to_bsearch(plus, bsearch_pool_)), "(NOT)");
    set_type_parsed_mipoquery(plus, PARSED_MIPOQUERY_EMPTY);
    EXPECT_EQ(convert_mipoquery_to_bsearch(plus, bsearch_pool_), nullptr);
    set_type_parsed_mipoquery(plus, 99);
    EXPECT_EQ(convert_mipoquery_to_bsearch(plus, bsearch_pool_), nullptr);
}

TEST_F(QuerySyntaxConversionTest, MipoqueryToSqueryCases)
{
    // Terms come back quoted, with the sign in front of the quote.
    ASSERT_EQ(convert_mipoquery_to_squery(mipoquery("a +b -c"), squery_), 1);
    std::string out;
    to_string_parsed_squery(squery_, out);
    EXPECT_EQ(out, "\"a\" +\"b\" -\"c\"");
    // Only a single term, signed or not, or a flat list of such terms has an squery form. AND, OR
    // and any bracketed group return 0 and must leave the squery empty, hence the empty strings.
    const struct {
        const char *text;
        int result;
        const char *squery;
    } cases[] = {
        {"a | b", 0, ""},
        {"a AND b", 0, ""},
        {"a", 1, "\"a\""},
        {"+a", 1, "+\"a\""},
        {"-a", 1, "-\"a\""},
        {"+(a b)", 0, ""},
        {"a (b c)", 0, ""},
        {"a +(b | c)", 0, ""},
        {"\"new york\" -x", 1, "\"new york\" -\"x\""},
        // The term becomes the entry's term, its unescaped form the raw term.
        {"a\\*b", 1, "\"a*b\""},
    };
    for (const auto &c : cases) {
        // A leftover term is planted before every conversion, so the expected text also shows that
        // the old content is dropped, on refusal as well as on success.
        add_raw_term_parsed_squery(squery_, PARSED_SQUERY_PLAIN, "left over");
        EXPECT_EQ(convert_mipoquery_to_squery(mipoquery(c.text), squery_), c.result) << c.text;
        to_string_parsed_squery(squery_, out);
        EXPECT_EQ(out, c.squery) << c.text;
    }
}

// Trees built by hand may hold operators without operands: they have no squery form either.
TEST_F(QuerySyntaxConversionTest, MipoqueryWithoutOperandsHasNoSqueryForm)
{
    // The loop covers every operator that could lack operands, plus two values, 0 and 99, that
    // stand outside the named types used here.
    for (int32_t type : {0, PARSED_MIPOQUERY_PLUS, PARSED_MIPOQUERY_MINUS, PARSED_MIPOQUERY_AND, PARSED_MIPOQUERY_OR, 99}) {
        parsed_mipoquery *empty = get_parsed_mipoquery_parsed_mipoquery_engine(mipoquery_pool_);
        set_type_parsed_mipoquery(empty, type);
        add_raw_term_parsed_squery(squery_, PARSED_SQUERY_PLAIN, "left over");
        EXPECT_EQ(convert_mipoquery_to_squery(empty, squery_), 0) << type;
        EXPECT_EQ(get_number_of_terms_parsed_squery(squery_), 0U) << type;
        // The same node is tried again as the only child of a list, so the refusal of a child must
        // reach the result for the whole list.
        parsed_mipoquery *list = get_parsed_mipoquery_parsed_mipoquery_engine(mipoquery_pool_);
        set_type_parsed_mipoquery(list, PARSED_MIPOQUERY_LIST);
        add_child_parsed_mipoquery(list, empty);
        EXPECT_EQ(convert_mipoquery_to_squery(list, squery_), 0) << type;
        // The list holds the node as its child, so this one recursive release covers both. Neither
        // is in mipoquery_trees_, which would release them a second time.
        release_parsed_mipoquery_recursively_parsed_mipoquery_engine(mipoquery_pool_, list);
    }
}

TEST_F(QuerySyntaxConversionTest, ConvertedTreesSelectTheSameDocuments)
{
    // The fixed seed repeats the same generator sequence on every run, so a failure can be
    // reproduced.
    std::mt19937 random(3);
    const std::vector<std::string> words = {"a", "b", "c", "d", "e"};
    int squeries_from_mipoquery = 0;
    for (int round = 0; round < 300; round++) {
        const std::vector<syntax_test::document> docs = syntax_test::random_documents(random, words, 12);

        // squery
        static const char *const kMarks[] = {"", "+", "-"};
        std::string spaced;
        // One to five terms, each with a random mark, so that repeated words and the same word
        // both required and excluded can occur.
        for (size_t n = 1 + syntax_test::pick(random, 5); n > 0; n--)
            spaced += std::string(kMarks[syntax_test::pick(random, 3)]) + words[syntax_test::pick(random, 5)] + " ";
        // This is squery_ under another name. The mipoquery conversion further down overwrites it,
        // so the comparisons with sq have to come first.
        parsed_squery *sq = squery(spaced);
        parsed_bsearch *tree = kept(convert_squery_to_bsearch(sq, bsearch_pool_));
        ASSERT_NE(tree, nullptr);
        // The squery's own selection is the reference, and the converted tree must agree on every
        // document, selected or not.
        for (const syntax_test::document &doc : docs)
            EXPECT_EQ(syntax_test::selects_bsearch(tree, doc), syntax_test::selects_squery(sq, doc)) << spaced;

        // mipoquery, and where it can be one, its squery
        const std::string mtext = syntax_test::random_mipoquery_text(random, words, 2);
        parsed_mipoquery *mq = mipoquery(mtext);
        ASSERT_NE(mq, nullptr);
        // The generated texts must always convert. Null is expected only for the hand-built trees
        // of the other tests.
        parsed_bsearch *mtree = kept(convert_mipoquery_to_bsearch(mq, bsearch_pool_));
        ASSERT_NE(mtree, nullptr) << mtext;
        for (const syntax_test::document &doc : docs)
            EXPECT_EQ(syntax_test::selects_bsearch(mtree, doc), syntax_test::selects_mipoquery(mq, doc)) << mtext;
        if (convert_mipoquery_to_squery(mq, squery_) == 1) {
            squeries_from_mipoquery++;
            // A lone "-a" selects what lacks a, but an squery of excluded terms alone
            // selects nothing: the conversion keeps the entry as it is.
            if (get_type_parsed_mipoquery(mq) == PARSED_MIPOQUERY_MINUS)
                continue;
            for (const syntax_test::document &doc : docs)
                EXPECT_EQ(syntax_test::selects_squery(squery_, doc), syntax_test::selects_mipoquery(mq, doc)) << mtext;
        } else {
            // squery_ still held this round's parsed terms, so a refusal has to clear them.
            EXPECT_EQ(get_number_of_terms_parsed_squery(squery_), 0U) << mtext;
        }
    }
    // Guards against a loop that passes because almost nothing converted: more than 20 of the 300
    // rounds must reach the squery branch. Lone excluded terms count too, as the counter is raised
    // before they are skipped.
    EXPECT_GT(squeries_from_mipoquery, 20);
}

}  // namespace
