// The squery and mipoquery parsed forms: entries and trees the parsers build, operator
// spellings, merging of left operands, the squery setters' escapes, text forms, clones, and
// random queries of each syntax through parse, write, parse.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"
#include "qvix/tests/syntax_test_support.h"

namespace {

// Runs query text through two parsers and compares the results with short printed forms. The
// squery side yields a flat list of marked entries in one object that the fixture owns and that
// successive parses append to. The mipoquery side yields trees whose nodes come from a pool, so
// its fixture records roots and returns them before the pool is freed. In both, random queries are
// parsed, written and parsed again, and the two results must be equal.
class ParsedSqueryTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parser_ = init_squery_parser();
        state_ = init_squery_parser_engine();
        squery_ = init_parsed_squery();
        ASSERT_NE(parser_, nullptr);
        ASSERT_NE(state_, nullptr);
        ASSERT_NE(squery_, nullptr);
    }
    void TearDown() override
    {
        free_parsed_squery(squery_);
        free_squery_parser_engine(state_);
        free_squery_parser(parser_);
    }
    // Entries as type:raw|term, or "fail" followed by what was kept.
    std::string parsed(const std::string &text)
    {
        // Parsing adds to what the object already holds, so without this the entries of an earlier
        // row would show up in the next.
        clear_parsed_squery(squery_);
        // The entries are listed after a failure too, so a row can state what was kept before the
        // error.
        std::string out = parse_squery(text.c_str(), squery_, parser_, state_) == 1 ? "" : "fail";
        for (uint32_t i = 0; i < get_number_of_terms_parsed_squery(squery_); i++)
            out += " " + std::to_string(get_term_type_parsed_squery(squery_, i)) + ":" +
                   get_raw_term_parsed_squery(squery_, i) + "|" + get_term_parsed_squery(squery_, i);
        return out;
    }

    squery_parser *parser_ = nullptr;
    squery_parser_engine *state_ = nullptr;
    parsed_squery *squery_ = nullptr;
};

TEST_F(ParsedSqueryTest, ParsesEntriesOfEachMark)
{
    // The digit is the entry type: 1 without a mark, 2 for + and 3 for -. A hyphen inside a word
    // belongs to it, so e-mail is one entry whose term is escaped as e\-mail, while the leading
    // one in -mail is a mark. A quoted phrase makes a single entry, without its quotes.
    const struct {
        const char *text;
        const char *entries;
    } cases[] = {
        {"a -b +\"c d\"", " 1:a|a 3:b|b 2:c d|c d"},
        {"e-mail -mail", " 1:e-mail|e\\-mail 3:mail|mail"},
        {"\"new york\" pie", " 1:new york|new york 1:pie|pie"},
        {"a\\+b", " 1:a\\+b|a\\\\+b"},
        {"", "fail"},
        {"   ", "fail"},
        {"a +", "fail 1:a|a"},   // what came before the error stays
        {"a \"b", "fail 1:a|a"},
        {"\"\"", "fail"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsed(c.text), c.entries) << c.text;
}

TEST_F(ParsedSqueryTest, ParseAppendsAndWritesBack)
{
    ASSERT_EQ(parse_squery("apple +pie -crust", squery_, parser_, state_), 1);
    std::string out;
    to_string_parsed_squery(squery_, out);
    // Each entry is written in double quotes, with its mark in front, even when the query had a
    // bare word.
    EXPECT_EQ(out, "\"apple\" +\"pie\" -\"crust\"");
    // The second parse adds its entry to the three already there, giving 4.
    ASSERT_EQ(parse_squery("x", squery_, parser_, state_), 1);
    EXPECT_EQ(get_number_of_terms_parsed_squery(squery_), 4U);
    // Valid indexes are 0 to 3. One past the end gives null for the raw term and 0 for the type, a
    // value that none of the parsed entries above has.
    EXPECT_EQ(get_raw_term_parsed_squery(squery_, 4), nullptr);
    EXPECT_EQ(get_term_type_parsed_squery(squery_, 4), 0);
}

// The raw setters add escapes and the term setters remove them: the reverse of the BSEARCH
// node's pair.
TEST_F(ParsedSqueryTest, SettersEscapeEachTheirWay)
{
    // Raw 1+1 gets the term 1\+1. The next call goes the other way: it is handed the term 1\+1,
    // derives the raw text 1+1 and keeps the term as given.
    ASSERT_EQ(add_raw_term_parsed_squery(squery_, PARSED_SQUERY_PLAIN, "1+1"), 1);
    EXPECT_STREQ(get_term_parsed_squery(squery_, 0), "1\\+1");
    ASSERT_EQ(add_term_parsed_squery(squery_, PARSED_SQUERY_REQUIRED, "1\\+1"), 1);
    EXPECT_STREQ(get_raw_term_parsed_squery(squery_, 1), "1+1");
    EXPECT_STREQ(get_term_parsed_squery(squery_, 1), "1\\+1");
    // All six characters of "-{*}^ are special here, so each one gains a backslash.
    ASSERT_EQ(set_raw_term_parsed_squery(squery_, 0, "\"-{*}^"), 1);
    EXPECT_STREQ(get_term_parsed_squery(squery_, 0), "\\\"\\-\\{\\*\\}\\^");
    ASSERT_EQ(set_term_parsed_squery(squery_, 0, "a\\*b\\"), 1);
    EXPECT_STREQ(get_raw_term_parsed_squery(squery_, 0), "a*b");
    ASSERT_EQ(set_term_type_parsed_squery(squery_, 0, PARSED_SQUERY_EXCLUDED), 1);
    EXPECT_EQ(get_term_type_parsed_squery(squery_, 0), PARSED_SQUERY_EXCLUDED);
    // There are two entries, so index 2 is out of range. The setters return 0 and add nothing, as
    // the text below confirms.
    EXPECT_EQ(set_term_parsed_squery(squery_, 2, "x"), 0);
    EXPECT_EQ(set_term_type_parsed_squery(squery_, 2, 1), 0);
    std::string out;
    to_string_parsed_squery(squery_, out);
    // The writer uses the raw terms, so no backslash appears, and the first entry's mark follows
    // its changed type.
    EXPECT_EQ(out, "-\"a*b\" +\"1+1\"");
}

TEST_F(ParsedSqueryTest, RandomQueriesSurviveWriteAndParse)
{
    std::mt19937 random(7);
    const std::vector<std::string> words = {"a", "b", "apple", "new", "york"};
    for (int round = 0; round < 400; round++) {
        const std::string text = syntax_test::random_squery_text(random, words);
        // The object lives through all rounds. Without clearing, each round would also write and
        // compare the entries of the rounds before it.
        clear_parsed_squery(squery_);
        ASSERT_EQ(parse_squery(text.c_str(), squery_, parser_, state_), 1) << text;
        std::string out;
        to_string_parsed_squery(squery_, out);
        parsed_squery *again = init_parsed_squery();
        // EXPECT rather than ASSERT, because ASSERT would leave the test here and skip the call
        // that frees again.
        EXPECT_EQ(parse_squery(out.c_str(), again, parser_, state_), 1) << text << " wrote " << out;
        EXPECT_TRUE(syntax_test::equal_squery(squery_, again)) << text << " wrote " << out;
        free_parsed_squery(again);
    }
}

// Owns the parser, the parse state and the node pool for one test, with trees_ listing the roots
// to give back. Children belong to their root and must not be listed themselves.
class ParsedMipoqueryTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        parser_ = init_mipoquery_parser();
        state_ = init_mipoquery_parser_engine();
        pool_ = init_parsed_mipoquery_engine();
        ASSERT_NE(parser_, nullptr);
        ASSERT_NE(state_, nullptr);
        ASSERT_NE(pool_, nullptr);
    }
    void TearDown() override
    {
        // The roots go back with their children while the pool still exists.
        for (parsed_mipoquery *tree : trees_)
            release_parsed_mipoquery_recursively_parsed_mipoquery_engine(pool_, tree);
        free_parsed_mipoquery_engine(pool_);
        free_mipoquery_parser_engine(state_);
        free_mipoquery_parser(parser_);
    }
    // Records the root on success, so callers may drop the pointer; a refused text gives null and
    // leaves trees_ as it was.
    parsed_mipoquery *parse(const std::string &text)
    {
        parsed_mipoquery *tree = parse_mipoquery(text.c_str(), pool_, parser_, state_);
        if (tree != nullptr)
            trees_.push_back(tree);
        return tree;
    }
    parsed_mipoquery *keep(parsed_mipoquery *tree)
    {
        trees_.push_back(tree);
        return tree;
    }
    // The tree as TYPE[children] with terms bare, or "fail".
    static std::string shape(const parsed_mipoquery *node)
    {
        // The array is indexed by the node's type value, so its order must match that of the type
        // constants.
        static const char *const kNames[] = {"EMPTY", "TERM", "LIST", "PLUS", "MINUS", "AND", "OR"};
        // A term returns its bare text, so a phrase such as "a b" prints with its blank; children
        // are told apart by the comma.
        if (node->type == PARSED_MIPOQUERY_TERM)
            return node->term;
        std::string out = std::string(kNames[node->type]) + "[";
        for (size_t i = 0; i < node->children.size(); i++)
            out += (i > 0 ? ", " : "") + shape(node->children[i]);
        return out + "]";
    }
    std::string shape_of(const std::string &text)
    {
        parsed_mipoquery *tree = parse(text);
        return tree != nullptr ? shape(tree) : "fail";
    }

    mipoquery_parser *parser_ = nullptr;
    mipoquery_parser_engine *state_ = nullptr;
    parsed_mipoquery_engine *pool_ = nullptr;
    std::vector<parsed_mipoquery *> trees_;
};

TEST_F(ParsedMipoqueryTest, ParsesOperatorsMarksAndMerges)
{
    // Adjacent words and AND both bind tighter than OR. A left operand of the same kind is
    // extended, so (a AND b) AND c has three children, while the right one keeps its node: a AND
    // (b AND c) nests. Parentheses leave no node of their own, as (a) gives a. Operator words
    // count in any letter case, but not inside quotes or as the start of a longer word such as
    // andante.
    const struct {
        const char *text;
        const char *shape;
    } cases[] = {
        {"a b | c", "OR[LIST[a, b], c]"},
        {"cats and not dogs", "AND[cats, MINUS[dogs]]"},
        {"+(a b)", "PLUS[LIST[a, b]]"},
        {"+a", "PLUS[a]"},
        {"a +", "fail"},
        {"a AND b AND c", "AND[a, b, c]"},
        {"(a AND b) AND c", "AND[a, b, c]"},
        {"a AND (b AND c)", "AND[a, AND[b, c]]"},
        {"a or b OR c | d", "OR[a, b, c, d]"},
        {"(a b) c", "LIST[a, b, c]"},
        {"a (b c)", "LIST[a, LIST[b, c]]"},
        {"(a)", "a"},
        {"a & b | c", "OR[AND[a, b], c]"},
        {"a&b |c", "LIST[a&b, |c]"},   // a word runs on over "&" and "|"
        {"andante ordinal &co notable", "LIST[andante, ordinal, &co, notable]"},
        {"AnD", "fail"},
        {"\"and\" \"a b\"", "LIST[and, a b]"},
        {"e-mail -mail NOT x", "LIST[e-mail, MINUS[mail], MINUS[x]]"},
        {"+(+a)", "PLUS[PLUS[a]]"},
        {"++a", "fail"},
        {"", "fail"},
        {" \t", "fail"},
        {"()", "fail"},
        {"\"\"", "fail"},
        {"(a", "fail"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape_of(c.text), c.shape) << c.text;
}

TEST_F(ParsedMipoqueryTest, WritesTextForm)
{
    // Lists, AND and OR are written inside parentheses, which keeps the grouping when the text is
    // read again. A mark stands directly before its operand, so PLUS over a list needs no second
    // pair.
    const struct {
        const char *text;
        const char *written;
    } cases[] = {
        {"a b | c", "((\"a\" \"b\") OR \"c\")"},
        {"cats and not dogs", "(\"cats\" AND -\"dogs\")"},
        {"+(a b) -c", "(+(\"a\" \"b\") -\"c\")"},
        // A mark before a mark goes in parentheses, or the text would not parse again.
        {"+(-a)", "+(-\"a\")"},
    };
    for (const auto &c : cases) {
        parsed_mipoquery *tree = parse(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        // The old content must be gone afterwards, since this writer replaces the string.
        std::string out = "old";
        to_string_parsed_mipoquery(tree, out);
        EXPECT_EQ(out, c.written) << c.text;
        EXPECT_NE(parse(out), nullptr) << out;
    }
    // A PLUS without an operand writes nothing at all, not a lone "+". The underscore variant
    // appends, so x stays as it was.
    parsed_mipoquery *plus = keep(get_parsed_mipoquery_parsed_mipoquery_engine(pool_));
    set_type_parsed_mipoquery(plus, PARSED_MIPOQUERY_PLUS);
    std::string out = "x";
    _to_string_parsed_mipoquery(plus, out);
    EXPECT_EQ(out, "x");
}

TEST_F(ParsedMipoqueryTest, ClonesTraversalAndFailedParses)
{
    parsed_mipoquery *tree = parse("a (b | -c) +d");
    ASSERT_NE(tree, nullptr);
    // 1 copies all levels and 0, used below, copies the root alone. The edits reach a term and an
    // inner operator, and the two shapes show that the original keeps both.
    parsed_mipoquery *deep = keep(clone_parsed_mipoquery(tree, 1, pool_));
    EXPECT_TRUE(syntax_test::equal_mipoquery(tree, deep));
    set_term_parsed_mipoquery(get_child_parsed_mipoquery(deep, 0), "z");
    set_type_parsed_mipoquery(get_child_parsed_mipoquery(deep, 1), PARSED_MIPOQUERY_AND);
    EXPECT_EQ(shape(tree), "LIST[a, OR[b, MINUS[c]], PLUS[d]]");
    EXPECT_EQ(shape(deep), "LIST[z, AND[b, MINUS[c]], PLUS[d]]");
    parsed_mipoquery *shallow = clone_parsed_mipoquery(tree, 0, pool_);
    EXPECT_EQ(get_child_parsed_mipoquery(shallow, 1), get_child_parsed_mipoquery(tree, 1));
    // Returns the root alone, as its children still belong to tree, which the fixture releases
    // later.
    release_parsed_mipoquery_parsed_mipoquery_engine(pool_, shallow);

    std::vector<std::string> seen;
    // The walk goes through the marks and the inner OR, so c and d are reported although they sit
    // below MINUS and PLUS.
    traverse_terms_parsed_mipoquery(
        tree, [](parsed_mipoquery *n, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(n->term); },
        &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));

    // Taken after the shallow root went back, so that node is already counted. A node taken off
    // the list and put back leaves the count unchanged, so growth means the failed parse returned
    // additional nodes.
    const size_t before = pool_->free_nodes.size();
    EXPECT_EQ(parse("a b (c d | e"), nullptr);
    EXPECT_GT(pool_->free_nodes.size(), before);   // the failed parse's nodes came back
    std::string deep_text;
    // One parenthesis more than the limit. They count towards the nesting although they leave no
    // node in the tree.
    for (uint32_t i = 0; i <= PARSED_MIPOQUERY_MOST_NESTING; i++)
        deep_text += "(";
    deep_text += "a" + std::string(PARSED_MIPOQUERY_MOST_NESTING + 1, ')');
    EXPECT_EQ(parse(deep_text), nullptr);
    // Drops one character at each end, which is one matching pair, and so lands exactly on the
    // limit.
    EXPECT_NE(parse(deep_text.substr(1, deep_text.size() - 2)), nullptr);
}

TEST_F(ParsedMipoqueryTest, RandomQueriesSurviveWriteAndParse)
{
    std::mt19937 random(11);
    // Several words sit close to the syntax: andante and ORD begin with operator words, &co, x-y
    // and 1+1 contain operator or mark characters, and a\b holds a single backslash. Each must
    // come back from the written text as the same word.
    const std::vector<std::string> words = {"a", "b", "andante", "&co", "x-y", "1+1", "a\\b", "ORD"};
    for (int round = 0; round < 400; round++) {
        const std::string text = syntax_test::random_mipoquery_text(random, words, 3);
        parsed_mipoquery *first = parse(text);
        ASSERT_NE(first, nullptr) << text;
        std::string out;
        to_string_parsed_mipoquery(first, out);
        parsed_mipoquery *second = parse(out);
        ASSERT_NE(second, nullptr) << text << " wrote " << out;
        // The trees are compared because the written text has quotes and parentheses that the
        // query may lack.
        EXPECT_TRUE(syntax_test::equal_mipoquery(first, second)) << text << " wrote " << out;
        // The clone is recorded before it is compared, so it goes back to the pool even when the
        // check fails.
        EXPECT_TRUE(syntax_test::equal_mipoquery(first, keep(clone_parsed_mipoquery(first, 1, pool_)))) << text;
    }
}

}  // namespace
