/*
 * Checks two text renderings: inline tags written into a sentence from a list of spans, and the
 * info values of tree nodes, printed alone and over a subtree. The span cases share one helper
 * that renders into a library string, copies the result out and frees the library string, so an
 * expectation can be a plain literal. The node cases print into a memory stream, whose buffer may
 * be read only after the stream is closed.
 */
#include "qvkowa/li/li_result_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "zade/dt_tree.h"

namespace {

std::string tagged(const char *text, const std::vector<li_inline_span> &spans)
{
    d_string *out = init_d_string(16);
    EXPECT_EQ(inline_tags_from_spans_li_result(out, text, strlen(text), spans.data(),
                                               static_cast<uint32_t>(spans.size())), 1);
    // The range is half-open, so the second pointer has to stand one past the last character; the
    // copy must be made before the free.
    std::string result(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return result;
}

// Both bounds are inclusive character offsets: 0 to 3 covers the four letters of "John". The zero
// after them says there is no exported span, so the next two values carry nothing.
li_inline_span plain(uint32_t start, uint32_t end, const char *name)
{
    return {start, end, 0, 0, 0, name};
}

li_inline_span with_export(uint32_t start, uint32_t end, uint32_t xs, uint32_t xe, const char *name)
{
    return {start, end, 1, xs, xe, name};
}

TEST(LiResultText, InlineTagsMarkAPronounWithItsAntecedent)
{
    // "John said he came": PERSON over John, PRON over he pointing back at John.
    EXPECT_EQ(tagged("John said he came", {plain(0, 3, "PERSON"), with_export(10, 11, 0, 3, "PRON")}),
              "<PERSON ID=\"0\">John</PERSON> said <PRON ID=\"1\"  REF=\"0\">he</PRON> came");
}

TEST(LiResultText, InlineTagsCases)
{
    struct row {
        const char *what;
        const char *text;
        std::vector<li_inline_span> spans;
        const char *expected;
    };
    // Ids follow the order of the list, not of the text: B is listed first and keeps 0 although A
    // is printed before it. In the overlap row X covers 0 to 3 and closes after "abcd", so Y,
    // asked for from 2, gets only the "ef" that is left.
    const row rows[] = {
        {"no concepts", "John said he came", {}, "John said he came"},
        {"antecedent only an export prints COREF, made before the pronoun",
         "John said he came", {with_export(10, 11, 0, 3, "PRON")},
         "<COREF ID=\"0\">John</COREF> said <PRON ID=\"1\"  REF=\"0\">he</PRON> came"},
        {"an empty name prints COREF", "ab cd", {plain(3, 4, "")}, "ab <COREF ID=\"0\">cd</COREF>"},
        {"a later concept at a known start only fills what is missing", "ab cd",
         {plain(0, 1, "A"), plain(0, 4, "B")}, "<A ID=\"0\">ab</A> cd"},
        {"records sorted by start, ids kept from making", "ab cd",
         {plain(3, 4, "B"), plain(0, 1, "A")}, "<A ID=\"1\">ab</A> <B ID=\"0\">cd</B>"},
        {"an overlapping record follows the earlier closing tag", "abcdef",
         {plain(0, 3, "X"), plain(2, 5, "Y")}, "<X ID=\"0\">abcd</X><Y ID=\"1\">ef</Y>"},
        {"spans past the text are clipped", "abc", {plain(1, 90, "Z"), plain(50, 60, "W")},
         "a<Z ID=\"0\">bc</Z><W ID=\"1\"></W>"},
    };
    for (const row &r : rows) EXPECT_EQ(tagged(r.text, r.spans), r.expected) << r.what;
}

TEST(LiResultText, NodePrinterShowsBothInfoValuesAndNothingForNull)
{
    dt_tree_node *node = init_dt_tree_node();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(set_info_dt_tree_node(node, "RULE_TERM", "PERSON"), 1);
    ASSERT_EQ(set_info_dt_tree_node(node, "RULE_ID", "7"), 1);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    display_dt_tree_node_li_result(stream, node);
    display_dt_tree_node_li_result(stream, nullptr);
    // The stream sets buffer and size on a flush or close, so reading them before this line could
    // give stale values.
    fclose(stream);
    EXPECT_EQ(std::string(buffer, size), "RULE_TERM:PERSON, RULE_ID:7");
    // A memory stream leaves its buffer to the caller, even after the close.
    free(buffer);
    rm_dt_tree_node(node, 0);
}

// An inner node with children is bracketed inside its parent's brackets.
TEST(LiResultText, NodePrinterOverATreeGivesTheRuleTreeText)
{
    dt_tree *tree = init_dt_tree();
    ASSERT_EQ(add_top_dt_tree(tree), 0u);
    auto node = [](const char *term, const char *id) {
        dt_tree_node *n = init_dt_tree_node();
        set_info_dt_tree_node(n, "RULE_TERM", term);
        set_info_dt_tree_node(n, "RULE_ID", id);
        return n;
    };
    // The keys "12", "4", "1", "2" and "L9" only place the nodes; none of them shows in the
    // printed text.
    uint32_t top = add_child_dt_tree(tree, 0, "12", node("MEETING", "3"));
    ASSERT_NE(top, QV_NONE);
    uint32_t person = add_child_dt_tree(tree, top, "4", node("PERSON", "1"));
    ASSERT_NE(person, QV_NONE);
    ASSERT_NE(add_child_dt_tree(tree, person, "1", node("John", "0")), QV_NONE);
    ASSERT_NE(add_child_dt_tree(tree, person, "2", node("Smith", "0")), QV_NONE);
    ASSERT_NE(add_child_dt_tree(tree, top, "L9", node("DATE", "0")), QV_NONE);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    display_subtree_dt_tree(stream, top, tree, display_dt_tree_node_li_result);
    fclose(stream);
    // Only nodes with children open a bracket: PERSON does, while John, Smith and DATE stand bare,
    // separated by commas. The subtree ends with one newline.
    EXPECT_EQ(std::string(buffer, size),
              "(RULE_TERM:MEETING, RULE_ID:3,(RULE_TERM:PERSON, RULE_ID:1,RULE_TERM:John, RULE_ID:0,"
              "RULE_TERM:Smith, RULE_ID:0),RULE_TERM:DATE, RULE_ID:0)\n");
    free(buffer);
    rm_dt_tree(tree, 0);
}

}  // namespace
