/*
 * Pins the exact text of the display functions, with one small fixture sentence serving nearly
 * every case. printed collects what a function writes to a stream, and printed_std collects what
 * the standard output forms send to the diagnostic sink, so both kinds compare as strings. The
 * expected texts are put together from shared pieces, so a format change in a fact or concept line
 * shows up in many rows at once. The rule tree tests add nodes to the result by hand.
 */
#include "qvkowa/li/li_result_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_append.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"

namespace {

struct result_holder {
    li_result *result = init_li_result();
    ~result_holder() { rm_li_result(result, 0); }
};

// "John said he came": SAY over the whole text with two arguments; PERSON over John with
// an info string and a root; PRON over he whose antecedent (export) is John.
struct said_fixture {
    result_holder h;
    said_fixture()
    {
        li_result *r = h.result;
        uint32_t f = append_fact_li_result(r, "SAY", 0, 4, 0, 16, "John said he came", "John said he came", 2, 0, 0, 0);
        append_fact_arg_li_result(r, f, "SPEAKER", 0, 1, 0, 3, "John");
        append_fact_arg_li_result(r, f, "WHAT", 2, 4, 10, 16, "he came");
        // The order of these two calls fixes the indexes: PERSON is concept 0 and PRON is concept
        // 1 in the expected texts.
        append_concept_li_result(r, "PERSON", 0, 1, 0, 3, "John", "p", "john", 0, 0, 0, 0, nullptr, 1, 0, 0, 0);
        // The export covers John, the same span as PERSON, and shows up as REF="0" in the inline
        // tags.
        append_concept_li_result(r, "PRON", 2, 3, 10, 11, "he", "", nullptr, 0, 1, 0, 3, "John", 3, 0, 0, 0);
    }
};

std::string printed(const std::function<void(FILE *)> &print)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    print(stream);
    // open_memstream makes buffer and size valid on flush or close, so the stream is closed before
    // they are read; the buffer then belongs to the caller, who frees it.
    fclose(stream);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// Kept apart from kArgs because the context and matched rule lines are printed between them. In
// [0(0)-4(16)] the outer numbers are words, with an exclusive end, and the ones in parentheses are
// characters, with an inclusive end.
const std::string kFactHead = "1 facts:\n\n-----------------\nFACT 0: [0(0)-4(16)] /SAY/: John said he came\n";
const std::string kArgs = "2 ARGS:\nARG 0 [SPEAKER] [0(0)-1(3)]: John\nARG 1 [WHAT] [2(10)-4(16)]: he came\n"
                          "\n-----------------\n";
// Built from the two strings above, which must stay defined earlier: such constants are
// initialised in the order they are written.
const std::string kFacts = kFactHead + kArgs;
const std::string kPerson = "CONCEPT 0: [0(0)-1(3)] /PERSON/: John";
const std::string kPron = "CONCEPT 1: [2(10)-3(11)] /PRON/: he";

TEST(LiResultDisplay, EmptyResultPrintsOnlyTheConceptHeader)
{
    result_holder h;
    // Without a form the concept count is printed even at zero, while -lrt prints nothing; neither
    // prints a heading for zero facts.
    EXPECT_EQ(printed([&](FILE *s) { display_li_result(s, h.result, "doc", nullptr, nullptr, 0); }), "0 concepts\n");
    EXPECT_EQ(printed([&](FILE *s) { display_li_result(s, h.result, "doc", nullptr, "-lrt", 0); }), "");
    d_string *out = strdup_d_string("old");
    to_lrt_string_li_result(out, h.result, "doc", nullptr);
    EXPECT_STREQ(get_buff_d_string(out), "");
    clear_d_string(out);
    EXPECT_EQ(get_inline_tags_str_li_result(out, "John said he came", h.result, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(out), "John said he came");
    free_d_string(out);
}

TEST(LiResultDisplay, GoldenTextsOfEveryForm)
{
    said_fixture f;
    const li_result *r = f.h.result;
    struct row {
        const char *form;
        std::function<void(FILE *)> print;
        std::string expected;
    };
    const std::string no_tree = "MATCHED RULE: \nMATCHED TREE:\n";
    // The number after the document name is added to character positions: with 100, the range 0 to
    // 16 becomes 100 to 116 and 10 to 11 becomes 110 to 111. Word numbers, argument ranges and the
    // CANONICAL range stay as they are. The last row passes the same flag that prints CANONICAL in
    // the export row, but with the other flags set as well no CANONICAL part comes out.
    const row rows[] = {
        {"plain", [&](FILE *s) { display_li_result(s, r, "doc", nullptr, nullptr, 0); },
         kFacts + "2 concepts\n" + kPerson + "\n" + kPron + "\n"},
        {"-lrt prints facts in full before the concept lines",
         [&](FILE *s) { display_li_result(s, r, "doc", nullptr, "-lrt", 0); },
         kFacts + "doc:PERSON:John:0-3\ndoc:PRON:he:10-11\n"},
        {"context line", [&](FILE *s) { display_li_result(s, r, "doc", nullptr, "", 1); },
         kFactHead + "CONTEXT: ......John said he came......\n" + kArgs + "2 concepts\n" + kPerson + "\n" + kPron + "\n"},
        {"info", [&](FILE *s) { display_li_result_with_info(s, r, "doc", nullptr, nullptr, 0); },
         kFacts + "2 concepts\n" + kPerson + ":INFO:{p}\n" + kPron + ":INFO:{}\n"},
        {"root", [&](FILE *s) { display_li_result_with_root(s, r, "doc", nullptr); },
         kFacts + "2 concepts\n" + kPerson + ":ROOT:{john}\n" + kPron + ":ROOT:{}\n"},
        {"export: a concept without one ends with the newline alone",
         [&](FILE *s) { display_li_result_impl(s, r, "doc", 0, nullptr, nullptr, 0, 0, 0, 1, 0, 0); },
         kFacts + "2 concepts\n" + kPerson + "\n" + kPron + ":CANONICAL:{[0(0)-1(3)]:John}\n"},
        {"offset 100 moves FACT and CONCEPT characters only",
         [&](FILE *s) { display_li_result_impl(s, r, "doc", 100, nullptr, nullptr, 0, 0, 0, 1, 0, 0); },
         "1 facts:\n\n-----------------\nFACT 0: [0(100)-4(116)] /SAY/: John said he came\n" + kArgs +
             "2 concepts\nCONCEPT 0: [0(100)-1(103)] /PERSON/: John\n"
             "CONCEPT 1: [2(110)-3(111)] /PRON/: he:CANONICAL:{[0(0)-1(3)]:John}\n"},
        {"offset 100 leaves -lrt lines alone",
         [&](FILE *s) { display_li_result_impl(s, r, "doc", 100, nullptr, "-lrt", 0, 0, 0, 0, 0, 0); },
         "1 facts:\n\n-----------------\nFACT 0: [0(100)-4(116)] /SAY/: John said he came\n" + kArgs +
             "doc:PERSON:John:0-3\ndoc:PRON:he:10-11\n"},
        {"rule strings without rule texts", [&](FILE *s) { display_li_result_with_rule_strings(s, r, "doc", nullptr, nullptr, 0); },
         kFactHead + "MATCHED RULE: \n" + kArgs + "2 concepts\n" + kPerson + "\nMATCHED RULE: \n" + kPron +
             "\nMATCHED RULE: \n"},
        {"rule trees without trees", [&](FILE *s) { display_li_result_with_rule_trees(s, r, "doc", nullptr, nullptr, 0); },
         kFactHead + no_tree + kArgs + "2 concepts\n" + kPerson + "\n" + no_tree + kPron + "\n" + no_tree},
        {"info, original term and root together",
         [&](FILE *s) { display_li_result_impl(s, r, "doc", 0, nullptr, nullptr, 0, 1, 1, 1, 0, 1); },
         kFacts + "2 concepts\n" + kPerson + ":INFO:{p}:ORIGINAL_TERM:{}:ROOT:{john}\n" + kPron +
             ":INFO:{}:ORIGINAL_TERM:{}:ROOT:{}\n"},
    };
    for (const row &row : rows) EXPECT_EQ(printed(row.print), row.expected) << row.form;
}

TEST(LiResultDisplay, LrtTextAndInlineTags)
{
    said_fixture f;
    d_string *out = strdup_d_string("stale");
    to_lrt_string_li_result(out, f.h.result, "doc", nullptr);
    // Arguments appear without their ranges here, unlike in the -lrt stream form, so kArgs cannot
    // be used.
    EXPECT_STREQ(get_buff_d_string(out),
                 "1 facts:\n\n-----------------\nFACT 0: [0(0)-4(16)] /SAY/: John said he came\n2 ARGS:\n"
                 "ARG 0 [SPEAKER] : John\nARG 1 [WHAT] : he came\n\n-----------------\n"
                 "doc:PERSON:John:0-3\ndoc:PRON:he:10-11\n");
    clear_d_string(out);
    ASSERT_EQ(get_inline_tags_str_li_result(out, "John said he came", f.h.result, nullptr), 1);
    // ID is the concept's index. PERSON has no export and so gets no REF; the two blanks before
    // REF are part of the expected output.
    EXPECT_STREQ(get_buff_d_string(out),
                 "<PERSON ID=\"0\">John</PERSON> said <PRON ID=\"1\"  REF=\"0\">he</PRON> came");
    free_d_string(out);
}

TEST(LiResultDisplay, RuleTreeOfAConceptPrintsAfterMatchedTree)
{
    said_fixture f;
    li_result *r = f.h.result;
    auto node = [](const char *term, const char *id) {
        dt_tree_node *n = init_dt_tree_node();
        set_info_dt_tree_node(n, "RULE_TERM", term);
        set_info_dt_tree_node(n, "RULE_ID", id);
        return n;
    };
    uint32_t top = add_child_dt_tree(r->rules_tree, 0, "7", node("PRON", "3"));
    ASSERT_NE(top, QV_NONE);
    ASSERT_NE(add_child_dt_tree(r->rules_tree, top, "2", node("he", "0")), QV_NONE);
    ASSERT_NE(add_child_dt_tree(r->rules_tree, top, "L5", node("VERB", "0")), QV_NONE);
    // Concept 1 is found through this entry. The checks after it cover the ways of having no tree:
    // concept 0 and fact 0 have no entry, and index 2 is past the last concept.
    add_elt_hash_long(r->concept_nodes, 1, top);
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(0, r), nullptr);
    EXPECT_EQ(get_concept_matched_rule_tree_li_result(2, r), nullptr);
    EXPECT_EQ(get_fact_matched_rule_tree_li_result(0, r), nullptr);
    ASSERT_NE(get_concept_matched_rule_tree_li_result(1, r), nullptr);
    // Written parent first and then its children in the order added, with a comma and a blank
    // between the fields of a node and a bare comma between nodes.
    const std::string tree = "(RULE_TERM:PRON, RULE_ID:3,RULE_TERM:he, RULE_ID:0,RULE_TERM:VERB, RULE_ID:0)\n";
    EXPECT_EQ(printed([&](FILE *s) { display_concept_matched_rule_tree_li_result(s, 1, r); }), tree);
    EXPECT_EQ(printed([&](FILE *s) { display_fact_matched_rule_tree_li_result(s, 0, r); }), "");
    // The 2 asks for the rule text and the tree together. tree ends in a newline and the display
    // adds another, which leaves two in a row after PRON's tree, while an entry without a tree has
    // just the one after the heading.
    EXPECT_EQ(printed([&](FILE *s) { display_li_result_impl(s, r, "doc", 0, nullptr, "-lrt", 0, 0, 0, 0, 2, 0); }),
              kFactHead + "MATCHED RULE: \nMATCHED TREE:\n" + kArgs + "doc:PERSON:John:0-3\nMATCHED RULE: \nMATCHED TREE:\n" +
                  "doc:PRON:he:10-11\nMATCHED RULE: \nMATCHED TREE:" + tree + "\n");
}

// A later entry built over this concept's item links the same node under its own top;
// the concept's tree still prints whole, from the place its map records.
TEST(LiResultDisplay, RuleTreeOfANodeLinkedUnderALaterEntryPrintsWhole)
{
    said_fixture f;
    li_result *r = f.h.result;
    auto node = [](const char *term, const char *id) {
        dt_tree_node *n = init_dt_tree_node();
        set_info_dt_tree_node(n, "RULE_TERM", term);
        set_info_dt_tree_node(n, "RULE_ID", id);
        return n;
    };
    uint32_t person = add_child_dt_tree(r->rules_tree, 0, "3", node("PERSON", "1"));
    ASSERT_NE(add_child_dt_tree(r->rules_tree, person, "1", node("John", "0")), QV_NONE);
    uint32_t pron = add_child_dt_tree(r->rules_tree, 0, "8", node("PRON", "2"));
    // Adds the same node object and not a copy, so it now hangs both from the root and from the
    // PRON node.
    ASSERT_NE(add_child_dt_tree(r->rules_tree, pron, "3", get_node_dt_tree(person, r->rules_tree)), QV_NONE);
    // person is the id from the first link, and printing starts there. Concept 1 gets no entry, so
    // its tree prints empty although a PRON node exists.
    add_elt_hash_long(r->concept_nodes, 0, person);
    const std::string tree = "(RULE_TERM:PERSON, RULE_ID:1,RULE_TERM:John, RULE_ID:0)\n";
    EXPECT_EQ(printed([&](FILE *s) { display_concept_matched_rule_tree_li_result(s, 0, r); }), tree);
    EXPECT_EQ(printed([&](FILE *s) { display_li_result_impl(s, r, "doc", 0, nullptr, "-lrt", 0, 0, 0, 0, 2, 0); }),
              kFactHead + "MATCHED RULE: \nMATCHED TREE:\n" + kArgs + "doc:PERSON:John:0-3\nMATCHED RULE: \nMATCHED TREE:" +
                  tree + "\ndoc:PRON:he:10-11\nMATCHED RULE: \nMATCHED TREE:\n");
}

// Standard-output forms go through the diagnostic hook's output kind.
std::string &captured()
{
    // The sink below captures nothing and reaches the text through this static.
    static std::string text;
    return text;
}

std::string printed_std(const std::function<void()> &print)
{
    captured().clear();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind == QV_DIAG_OUTPUT) captured().append(text, length);
    });
    print();
    // Takes the sink away again so that output of later tests is not collected.
    set_qv_diag_sink(nullptr);
    return captured();
}

// The forms are compared either with a fixed text or with the stream function run on the same
// arguments; the second way holds the pair together when the format changes.
TEST(LiResultDisplay, StandardOutputFormsPrintWhatTheirStreamTwinsPrint)
{
    said_fixture f;
    const li_result *r = f.h.result;
    EXPECT_EQ(printed_std([&] { display_li_result_std_with_offset(r, "doc", 100, nullptr, nullptr, 0); }),
              "1 facts:\n\n-----------------\nFACT 0: [0(100)-4(116)] /SAY/: John said he came\n" + kArgs +
                  "2 concepts\nCONCEPT 0: [0(100)-1(103)] /PERSON/: John\nCONCEPT 1: [2(110)-3(111)] /PRON/: he\n");
    EXPECT_EQ(printed_std([&] { display_li_result_std_with_coref(r, "doc", nullptr, nullptr, 0); }),
              kFacts + "2 concepts\n" + kPerson + "\n" + kPron + ":CANONICAL:{[0(0)-1(3)]:John}\n");
    EXPECT_EQ(printed_std([&] { display_li_result_std(r, "doc", nullptr, "-lrt", 0); }),
              printed([&](FILE *s) { display_li_result(s, r, "doc", nullptr, "-lrt", 0); }));
    EXPECT_EQ(printed_std([&] { display_li_result_std_with_rule_trees(r, "doc", nullptr, nullptr, 1); }),
              printed([&](FILE *s) { display_li_result_with_rule_trees(s, r, "doc", nullptr, nullptr, 1); }));
    EXPECT_EQ(printed_std([&] { display_li_result_std_with_orig_terms(r, "doc", nullptr); }),
              kFacts + "2 concepts\n" + kPerson + ":ORIGINAL_TERM:{}\n" + kPron + ":ORIGINAL_TERM:{}\n");
    // The printed form ends with a newline that get_inline_tags_str_li_result does not add.
    EXPECT_EQ(printed_std([&] { display_inline_li_result_std("John said he came", r, nullptr); }),
              "<PERSON ID=\"0\">John</PERSON> said <PRON ID=\"1\"  REF=\"0\">he</PRON> came\n");
}

}  // namespace
