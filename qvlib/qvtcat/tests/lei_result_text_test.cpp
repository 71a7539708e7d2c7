/*
 * Checks the texts made from a result: the plain display, the XML form, and templates whose $NAME
 * parts are replaced by a fact's arguments. Whole outputs are compared by collecting what a
 * display function writes to a memory stream. The XML is also given to the reference reader and
 * the quoted template to the query parser, to show that values full of special characters come
 * back unchanged. The diagnostics sink is state shared by the whole program, so the test that
 * replaces it puts the former one back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_ref.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_result_fixture.h"
#include "qvtest/qv_test_support.h"

namespace {

using lei_result_test::Facts;
using lei_result_test::kMeets;
using lei_result_test::kWorksFor;

// Runs print on a memory stream and returns what it wrote. The stream has to be closed before
// buffer and size are read, since they are not settled until then, and the buffer is freed here
// after the copy.
template <class F> std::string printed(F print)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    print(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// meets(john, <missing>, friday) and works_for(john, acme)
void fill(Facts &f)
{
    // The order matters to the tests: meets becomes fact 0 and works_for fact 1. Position 1 of
    // meets is left unset, and "friday" is given as a string because word 5 of the sentence is
    // "paris".
    const uint32_t meets = add_fact_lei_result(f.result, kMeets, 0, 0, 5, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, meets, 0, 0, 0, nullptr, 0, f.lattice());
    add_fact_arg_lei_result(f.result, meets, 2, 5, 5, "friday", 0, f.lattice());
    const uint32_t works = add_fact_lei_result(f.result, kWorksFor, 0, 0, 3, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, works, 0, 0, 0, nullptr, 0, f.lattice());
    add_fact_arg_lei_result(f.result, works, 1, 3, 3, nullptr, 0, f.lattice());
}

TEST(LeiResultText, DisplayListsFactsAndArguments)
{
    Facts f;
    fill(f);
    const std::string rule = "-----------------";
    // The brackets hold each end as a word with its character offset in parentheses. The sentence
    // has 28 characters, so its last word 5 ends at offset 27; "acme" is word 3 and ends at 18.
    EXPECT_EQ(printed([&](FILE *out) { display_facts_lei_result(out, f.result, "the input", f.engine); }),
              "INPUT: the input\n2 facts:\n\n" + rule +
                  "\nFACT 0: [0(0)-5(27)] /meets/: john works for acme in paris\n3 ARGS:\n"
                  "ARG 0 [PERSON] : john\nARG 1 [PLACE] : \nARG 2 [DATE] : friday\n\n" +
                  rule + "\n\n" + rule +
                  "\nFACT 1: [0(0)-3(18)] /works_for/: john works for acme\n2 ARGS:\n"
                  "ARG 0 [PERSON] : john\nARG 1 [COMP] : acme\n\n" +
                  rule + "\n");
}

// The sink lambda captures nothing, so the text it collects must live where it can be reached
// without a capture. Being static, it keeps its content between uses and is cleared before each.
std::string &diag_text()
{
    static std::string text;
    return text;
}

TEST(LeiResultText, StandardDisplayGoesToTheDiagnosticsOutput)
{
    Facts f;
    fill(f);
    diag_text().clear();
    qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        if (kind == QV_DIAG_OUTPUT)
            diag_text().append(text, length);
    });
    display_facts_lei_result_std(f.result, "x", f.engine);
    // Text may still wait in the stream's buffer. Without the flush it could reach the sink after
    // the former one is back, and the comparison would miss it.
    fflush(qv_diag_stream(QV_DIAG_OUTPUT));
    set_qv_diag_sink(previous);
    EXPECT_EQ(diag_text(), printed([&](FILE *out) { display_facts_lei_result(out, f.result, "x", f.engine); }));
}

TEST(LeiResultText, XmlShowsEveryPositionOfThePredicate)
{
    Facts f;
    fill(f);
    // Here the position stands in quotes and the concept has its name, unlike the XML that lei_ref
    // writes. The unset PLACE still gets its line, with nothing between the tags.
    EXPECT_EQ(get_fact_xml_lei_result(f.a, 0, f.result, f.engine, f.scratch()), 1);
    EXPECT_EQ(f.text(f.a), "<FACT predicate=\"meets\">\n"
                           "<ARG argpos=\"0\" concept=\"PERSON\">john</ARG>\n"
                           "<ARG argpos=\"1\" concept=\"PLACE\"></ARG>\n"
                           "<ARG argpos=\"2\" concept=\"DATE\">friday</ARG>\n"
                           "</FACT>\n");
    // With two facts, 2 is the first index out of range; the call returns 0 and also empties the
    // output, which held the XML of fact 0.
    EXPECT_EQ(get_fact_xml_lei_result(f.a, 2, f.result, f.engine, f.scratch()), 0);
    EXPECT_EQ(f.text(f.a), "");
    EXPECT_EQ(printed([&](FILE *out) { display_facts_xml_lei_result(out, f.result, 0, f.engine, f.scratch()); }),
              "XML:\n<FACT predicate=\"meets\">\n<ARG argpos=\"0\" concept=\"PERSON\">john</ARG>\n"
              "<ARG argpos=\"1\" concept=\"PLACE\"></ARG>\n<ARG argpos=\"2\" concept=\"DATE\">friday</ARG>\n"
              "</FACT>\n\nXML:\n<FACT predicate=\"works_for\">\n<ARG argpos=\"0\" concept=\"PERSON\">john</ARG>\n"
              "<ARG argpos=\"1\" concept=\"COMP\">acme</ARG>\n</FACT>\n\n");
}

TEST(LeiResultText, XmlEscapesArgumentText)
{
    Facts f;
    add_fact_lei_result(f.result, kWorksFor, 0, 0, 3, f.engine, f.lattice());
    // The value contains the closing tag itself, which would end the element early if "<" were
    // written as it is.
    add_fact_arg_lei_result(f.result, 0, 1, 3, 3, "A<B & \"C\" 'D'</ARG>", 0, f.lattice());
    EXPECT_EQ(get_fact_xml_lei_result(f.a, 0, f.result, f.engine, f.scratch()), 1);
    EXPECT_NE(f.text(f.a).find(">A&lt;B &amp; &quot;C&quot; &apos;D&apos;&lt;/ARG&gt;</ARG>"), std::string::npos)
        << f.text(f.a);
    // the result's form reads back as a reference with the string unchanged
    lei_ref *ref = init_lei_ref();
    EXPECT_EQ(load_from_string_lei_ref(ref, f.text(f.a).c_str()), 1);
    ASSERT_EQ(get_nb_facts_lei_ref(ref), 1u);
    // Position 1 is found although it was written as argpos="1", so the reader takes positions
    // with quotes as well as without.
    ASSERT_NE(get_arg_string_lei_ref(0, 1, ref), nullptr);
    EXPECT_STREQ(get_arg_string_lei_ref(0, 1, ref), "A<B & \"C\" 'D'</ARG>");
    rm_lei_ref(ref, 0);
}

// One template, the text expected from fact 0 of fill, and the single warning it must raise, if
// one is expected.
struct Template {
    const char *text;
    const char *plain;
    std::string warning;   // empty: none
};

TEST(LeiResultText, TemplatesTakeTheFirstArgumentOfEachConcept)
{
    Facts f;
    fill(f);
    // A name ends at "?", "." or the next "$", and a small letter ends it too. In "cost $x" the
    // name is therefore empty: the "$" goes, the "x" stays, and the warning has nothing between
    // its two spaces. A concept that the predicate has but the fact leaves unset gives no warning.
    const Template cases[] = {
        {"who met $PERSON on $DATE?", "who met john on friday?", ""},
        {"$PERSON at $TIME", "john at ", "No argument of type TIME in the extracted predicate"},
        {"$PLACE.", ".", ""},   // found but not set: empty
        {"cost $x", "cost x", "No argument of type  in the extracted predicate"},
        {"$PERSON$DATE.", "johnfriday.", ""},
        {"$DATE-", "", "No argument of type DATE- in the extracted predicate"},   // "-" belongs to names
        {"no names", "no names", ""},
        {"end $", "end ", "No argument of type  in the extracted predicate"},
    };
    for (const Template &c : cases) {
        // A recorder for each row makes the count that row's own. An unknown concept is just a
        // warning, so the call still returns 1 and puts nothing in its place.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(substitute_args_in_string_lei(f.a, c.text, 0, f.result, f.engine, f.scratch()->dt_engine), 1);
        EXPECT_EQ(f.text(f.a), c.plain) << c.text;
        if (c.warning.empty()) {
            EXPECT_EQ(errors.count(), 0u) << c.text;
        } else {
            ASSERT_EQ(errors.count(), 1u) << c.text;
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
            EXPECT_EQ(errors.last(), c.warning);
        }
    }
}

// Values holding every metacharacter of the query language stay one phrase each.
TEST(LeiResultText, QuotedTemplatesKeepTheQueryStructure)
{
    Facts f;
    const uint32_t fact = add_fact_lei_result(f.result, kWorksFor, 0, 0, 3, f.engine, f.lattice());
    // The value has quotes, a backslash and operator words. Without escaping, the quote after x
    // would close the phrase, and the rest would be read as query text.
    const std::string evil = "x\" OR \"y\\ {a} * ^b^ ( ) , _f: AND";
    add_fact_arg_lei_result(f.result, fact, 0, 0, 0, evil.c_str(), 0, f.lattice());
    // A single backslash is the narrowest case: written as it is, it would escape the closing
    // quote of its own phrase.
    add_fact_arg_lei_result(f.result, fact, 1, 3, 3, "\\", 0, f.lattice());
    ASSERT_EQ(substitute_quoted_args_in_string_lei(f.a, "(AND,$PERSON,$COMP)", fact, f.result, f.engine,
                                                   f.scratch()->dt_engine),
              1);
    // Quotes, backslashes, braces, "*" and "^" get a backslash in front. Parentheses, the comma,
    // "_f:" and AND stay as they are, since inside a phrase they have no meaning of their own.
    EXPECT_EQ(f.text(f.a), "(AND,\"x\\\" OR \\\"y\\\\ \\{a\\} \\* \\^b\\^ ( ) , _f: AND\",\"\\\\\")");

    bsearch_parser *parser = init_bsearch_parser();
    bsearch_syntax_engine *state = init_bsearch_parser_engine();
    parsed_bsearch_engine *pool = init_parsed_bsearch_engine();
    parsed_bsearch *tree = parser != nullptr ? parse_bsearch(f.text(f.a).c_str(), pool, parser, state) : nullptr;
    EXPECT_NE(tree, nullptr) << f.text(f.a);
    if (tree != nullptr) {
        EXPECT_STREQ(get_operator_name_parsed_bsearch(tree), "AND");
        // Two children mean that neither value broke out of its phrase, and the terms equal the
        // original strings, so the parser undoes the escaping exactly.
        EXPECT_EQ(get_number_of_children_parsed_bsearch(tree), 2u);
        EXPECT_EQ(is_a_term_parsed_bsearch(get_child_parsed_bsearch(tree, 0)), 1);
        EXPECT_EQ(std::string(get_term_parsed_bsearch(get_child_parsed_bsearch(tree, 0))), evil);
        EXPECT_EQ(std::string(get_term_parsed_bsearch(get_child_parsed_bsearch(tree, 1))), "\\");
        // The tree's nodes go back to the pool they came from, which must happen before the pool
        // itself is freed below.
        release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, tree);
    }
    // an argument not found gives an empty phrase, which the parser refuses: the query
    // fails instead of losing a term
    const uint32_t meets = add_fact_lei_result(f.result, kMeets, 0, 0, 3, f.engine, f.lattice());
    add_fact_arg_lei_result(f.result, meets, 0, 0, 0, "john", 0, f.lattice());
    ASSERT_EQ(substitute_quoted_args_in_string_lei(f.a, "(AND,$PERSON,$PLACE)", meets, f.result, f.engine,
                                                   f.scratch()->dt_engine),
              1);
    EXPECT_EQ(f.text(f.a), "(AND,\"john\",\"\")");
    {
        // The recorder lives in its own block, for this one parse; what it collects is not
        // checked, just that no tree comes back.
        qv_test::ErrorRecorder errors;
        tree = parser != nullptr ? parse_bsearch(f.text(f.a).c_str(), pool, parser, state) : nullptr;
        EXPECT_EQ(tree, nullptr);
        if (tree != nullptr)
            release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, tree);
    }
    free_parsed_bsearch_engine(pool);
    free_bsearch_parser_engine(state);
    free_bsearch_parser(parser);
}

}  // namespace
