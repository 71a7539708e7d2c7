// Rule trees: the nodes and information a rule expression gives, each failure with the rest
// of the text, the operator reader, the OR flattening and the node printer.
#include "qvtcat/mcatrules/mcat_rule_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvstd/d_string.h"
#include "zade/dt_ntree.h"

namespace {

// Parses rule expressions and checks the resulting nodes, error messages, operator reading, OR
// flattening and printing. Most tests make a fresh Tree, whose destructor frees the tree and both
// buffers; the parser fills tree and message, and info and shape then read the result by node id.
// Node 0 is the root above the parsed expression, and shape leaves out its own content. One value
// buffer serves each lookup, so info returns a std::string copy that a later lookup cannot change.
struct Tree {
    dt_ntree *tree = init_dt_ntree();
    d_string *message = init_d_string(100);
    d_string *value = init_d_string(100);
    ~Tree()
    {
        rm_dt_ntree(tree, 0);
        free_d_string(message);
        free_d_string(value);
    }
    std::string info(uint32_t id, const char *key)
    {
        dt_ntree_node *node = get_node_dt_ntree(id, tree);
        // A missing node or key gives "?", so a wrong id shows up as a failed comparison instead
        // of a null access.
        if (node == nullptr || get_info_dt_ntree_node(value, key, node) != 1)
            return "?";
        return get_buff_d_string(value);
    }
    // The subtree under id as "content(child,child)" with terms quoted.
    std::string shape(uint32_t id)
    {
        std::string s = info(id, "type") == "simple" ? "\"" + info(id, "content") + "\"" : info(id, "content");
        const uint32_t n = nb_children_dt_ntree(id, tree);
        if (id == 0)
            s.clear();
        // The opening bracket comes with the first child and the closing one with the last, so a
        // leaf prints none: MIN over two terms gives MIN("c","-d").
        for (uint32_t i = 0; i < n; ++i)
            s += (i == 0 ? "(" : ",") + shape(get_childid_dt_ntree(id, i, tree)) + (i + 1 == n ? ")" : "");
        return s;
    }
};

TEST(McatRuleTree, ExpressionGivesNamedNodesWithTheirInformation)
{
    Tree t;
    // The text has a leading space, a tab and spaces around commas, and its second macro lacks the
    // opening quote; it must still parse and give m2.
    ASSERT_EQ(parse_rule_dt_ntree_mcatrules(t.tree, " (AND,\t\"a b\", (MIN_2 ,\"c\",\"-d\"),_tmac:\"m1\",_tmac:m2\")",
                                            t.message),
              1)
        << get_buff_d_string(t.message);
    EXPECT_EQ(t.shape(0), "(AND(\"a b\",MIN(\"c\",\"-d\"),m1,m2))");
    const uint32_t and_id = get_childid_dt_ntree(0, 0, t.tree);
    EXPECT_STREQ(get_node_name_dt_ntree(and_id, t.tree), "node0");
    EXPECT_EQ(t.info(and_id, "type"), "op");
    EXPECT_EQ(t.info(and_id, "argval"), "0");
    const uint32_t phrase = get_childid_dt_ntree(and_id, 0, t.tree);
    EXPECT_EQ(t.info(phrase, "type"), "simple");
    EXPECT_EQ(t.info(phrase, "is_phrase"), "1");
    const uint32_t min = get_childid_dt_ntree(and_id, 1, t.tree);
    // Names count nodes in reading order without the root: AND is node0, the phrase node1, MIN
    // node2.
    EXPECT_STREQ(get_node_name_dt_ntree(min, t.tree), "node2");
    EXPECT_EQ(t.info(min, "argval"), "2");
    EXPECT_EQ(t.info(get_childid_dt_ntree(min, 1, t.tree), "is_phrase"), "0");   // hyphen first: no phrase
    const uint32_t macro = get_childid_dt_ntree(and_id, 3, t.tree);
    EXPECT_EQ(t.info(macro, "type"), "macro");
    EXPECT_EQ(t.info(macro, "is_phrase"), "0");
}

TEST(McatRuleTree, FailuresNameWhatFailedAndTheRestOfTheText)
{
    struct TreeCase {
        const char *text;
        int result;
        const char *message;
    };
    // A failure message is the reason, then " at ", then the text from where reading stopped: the
    // extra bracket in (AND,"a")) x leaves ") x". For an unknown operator that text starts after
    // its opening bracket.
    const TreeCase cases[] = {
        {"(AND,\"a\"", 1, ""},   // unclosed operators are accepted
        {"", 1, ""},
        {"(OR,(ORD,\"a\"),(ORDDIST_3,\"b\"))", 1, ""},
        {"\"a\"", 0, "missing starting parenthesis at \"a\""},
        {"(XOR,\"a\")", 0, "unknown operator at XOR,\"a\")"},
        {"(MAXOC,\"a\")", 0, "unknown operator at MAXOC,\"a\")"},   // a numbered name needs its "_"
        {"(AND,\"a\")) x", 0, "more closing than opening parenthesis at: ) x"},
        {"(AND \"a\")", 0, "unknown state at \"a\")"},
        {"(AND,\"a", 0, "missing quote at \"a"},
        {"(AND,_tmac:m", 0, "missing quote at _tmac:m"},
        {"(AND,x)", 0, "invalid operand at x)"},
        {"(AND,)", 0, "invalid operand at )"},
    };
    for (const TreeCase &c : cases) {
        SCOPED_TRACE(c.text);
        Tree t;
        EXPECT_EQ(parse_rule_dt_ntree_mcatrules(t.tree, c.text, t.message), c.result);
        EXPECT_STREQ(get_buff_d_string(t.message), c.message);
    }
}

// Every operator of the rule language reads into its node, numbered ones with their number,
// each winning over the shorter names it begins with.
TEST(McatRuleTree, EveryOperatorOfTheLanguageGivesItsNode)
{
    struct OperatorCase {
        const char *written;
        const char *content;
        const char *argval;
    };
    const OperatorCase cases[] = {
        {"AND", "AND", "0"},         {"OR", "OR", "0"},           {"NOT", "NOT", "0"},
        {"MIN_2", "MIN", "2"},       {"DIST_5", "DIST", "5"},     {"SENT", "SENT", "0"},
        {"PAR", "PAR", "0"},         {"START_3", "START", "3"},   {"END_4", "END", "4"},
        {"ORD", "ORD", "0"},         {"MINOC_6", "MINOC", "6"},   {"MAXPAR_7", "MAXPAR", "7"},
        {"MAXSENT_8", "MAXSENT", "8"}, {"NOTIN", "NOTIN", "0"},   {"NOTINSENT", "NOTINSENT", "0"},
        {"NOTINPAR", "NOTINPAR", "0"}, {"PARPOS_9", "PARPOS", "9"}, {"ORDDIST_10", "ORDDIST", "10"},
        {"MAXOC_11", "MAXOC", "11"}, {"NOTINDIST_12", "NOTINDIST", "12"},
    };
    for (const OperatorCase &c : cases) {
        SCOPED_TRACE(c.written);
        Tree t;
        // The operator sits inside an OR with "d" after it, so the test also shows that reading
        // returns to the outer level once the inner bracket closes.
        const std::string text = std::string("(OR,(") + c.written + ",\"a\",\"b c\"),\"d\")";
        ASSERT_EQ(parse_rule_dt_ntree_mcatrules(t.tree, text.c_str(), t.message), 1) << get_buff_d_string(t.message);
        EXPECT_EQ(t.shape(0), std::string("(OR(") + c.content + "(\"a\",\"b c\"),\"d\"))");
        const uint32_t inner = get_childid_dt_ntree(get_childid_dt_ntree(0, 0, t.tree), 0, t.tree);
        EXPECT_EQ(t.info(inner, "type"), "op");
        EXPECT_EQ(t.info(inner, "argval"), c.argval);
    }
}

TEST(McatRuleTree, NestingIsBoundedAtItsLimitAndNotBeforeIt)
{
    // At the limit the text reads; one operator more fails where that operator opens.
    auto nested = [](uint32_t depth) {
        std::string text;
        for (uint32_t i = 0; i < depth; ++i)
            text += "(AND,";
        text += "\"a\"";
        text.append(depth, ')');
        return text;
    };
    {
        Tree t;
        EXPECT_EQ(parse_rule_dt_ntree_mcatrules(t.tree, nested(MCAT_RULE_TREE_MAX_DEPTH).c_str(), t.message), 1)
            << get_buff_d_string(t.message);
    }
    Tree t;
    const std::string deeper = nested(MCAT_RULE_TREE_MAX_DEPTH + 1);
    EXPECT_EQ(parse_rule_dt_ntree_mcatrules(t.tree, deeper.c_str(), t.message), 0);
    // Each "(AND," is 5 characters, so this skips the openings within the limit and keeps the text
    // from the one too many. Were the limit 3, it would skip 15 characters and leave (AND,"a")))).
    const std::string rest = deeper.substr(5 * MCAT_RULE_TREE_MAX_DEPTH);
    EXPECT_EQ(std::string(get_buff_d_string(t.message)), "too deeply nested operator at " + rest);
}

TEST(McatRuleTree, OperatorReaderMovesPastNameOrToTheCommaAfterTheNumber)
{
    d_string *name = init_d_string(16);
    struct OpCase {
        const char *text;
        int found;
        const char *name;
        int32_t number;
        size_t moved;
    };
    // A numbered operator moves the cursor to the next comma, or to the end if there is none:
    // MIN_2 x, stops at 7, past the stray x, and PARPOS_4 at 8. A plain name stops right after
    // itself, and XOR leaves the cursor unmoved.
    const OpCase cases[] = {
        {"MIN_2 x,\"a\"", 1, "MIN", 2, 7}, {"NOTINPAR,", 1, "NOTINPAR", 0, 8}, {"NOTIN,", 1, "NOTIN", 0, 5},
        {"PARPOS_4", 1, "PARPOS", 4, 8},   {"ORD,", 1, "ORD", 0, 3},           {"NOTINDIST_2,", 1, "NOTINDIST", 2, 11},
        {"MAXOC_3", 1, "MAXOC", 3, 7},     {"NOTINSENT", 1, "NOTINSENT", 0, 9}, {"XOR", 0, "", 0, 0},
    };
    for (const OpCase &c : cases) {
        SCOPED_TRACE(c.text);
        clear_d_string(name);
        // Starting at -1 shows that the reader stores the 0 itself, for a plain name and for the
        // unknown XOR alike.
        int32_t number = -1;
        const char *cursor = c.text;
        EXPECT_EQ(get_ops_mcatrules(name, &number, &cursor), c.found);
        EXPECT_STREQ(get_buff_d_string(name), c.name);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.moved);
    }
    free_d_string(name);
}

TEST(McatRuleTree, SimplifierFlattensNestedOrsOnly)
{
    Tree t;
    ASSERT_EQ(parse_rule_dt_ntree_mcatrules(
                  t.tree, "(OR,\"a\",(OR,\"b\",(OR,\"c\")),(AND,(OR,\"e\",(OR,\"f\"))),\"d\")", t.message),
              1);
    EXPECT_EQ(simplify_tree_rule_mcatrules(t.tree), 1);
    // Operands lifted from a nested OR go behind those already there, so b and c end up after d.
    // The OR under AND stays, since only an OR directly under an OR is merged, but it takes in its
    // own nested f.
    EXPECT_EQ(t.shape(0), "(OR(\"a\",AND(OR(\"e\",\"f\")),\"d\",\"b\",\"c\"))");
    EXPECT_EQ(simplify_rule_mcatrules(t.tree), 1);
}

TEST(McatRuleTree, NodePrinterWritesOperatorsAndQuotedTerms)
{
    Tree t;
    ASSERT_EQ(parse_rule_dt_ntree_mcatrules(t.tree, "(SENT,\"a\",_tmac:\"m\")", t.message), 1);
    char *bytes = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&bytes, &size);
    const uint32_t sent = get_childid_dt_ntree(0, 0, t.tree);
    // The macro is printed last and adds nothing, so the expected text ends at the quoted a.
    for (uint32_t id : {sent, get_childid_dt_ntree(sent, 0, t.tree), get_childid_dt_ntree(sent, 1, t.tree)})
        display_node_mcatrules(out, get_node_dt_ntree(id, t.tree));
    // open_memstream guarantees bytes and size only after a flush or close, so the stream is
    // closed before they are read; the buffer is then the caller's to free.
    fclose(out);
    EXPECT_EQ(std::string(bytes, size), "SENT\"a\"");
    free(bytes);
}

}  // namespace
