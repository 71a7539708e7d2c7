/*
 * Runs texts through a sentence analysis and checks both the collected groups and the XML written
 * from them. A text is cut into segments, the categoriser matches each one, and a category named
 * "group/value" adds its value to its group in the result. The writer then puts out those groups,
 * followed by the data tags that have a value in the context. Result, engine and context are
 * reused from call to call, so many checks also show what a new analysis or a clear leaves behind.
 * Expected errors are caught by a trap that has to be set before the call and unset after it.
 */
#include "qvtcat/sentence_analysis/sent_analysis.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sent_analysis_fixture.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

using mcat_test::MatchRules;
using sent_analysis_test::Colours;

// Uses a new output string each time, so an empty answer on a refusal means that no partial
// document was left in it.
std::string xml_of(const sent_analysis_result *result, const sent_analysis_context *context, int expected = 1)
{
    d_string *out = init_d_string(16);
    EXPECT_EQ(to_xml_sent_analysis_result(out, result, context), expected);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Reads the written form back with the XML parser, so that it is checked as a document and not
// just as a string.
bool parses(const std::string &xml)
{
    nxml_doc *doc = init_nxml_doc();
    nxml_engine *engine = init_nxml_engine();
    const int ok = parse_doc_nxml(doc, xml.c_str(), engine);
    rm_nxml_engine(engine, 0);
    rm_nxml_doc(doc, 0);
    return ok == 1;
}

TEST(SentAnalysis, GroupsAndValuesInOrderOfFirstAppearance)
{
    struct Case {
        std::string text;
        Colours::Groups groups;
    };
    // In "big red. red again. big blue." the first sentence opens size and colour, the second adds
    // nothing, and the third finds big already present and appends blue to colour.
    const std::vector<Case> cases = {
        // Segments are matched apart: "red" and " blue car" never make "both".
        {"red car; blue car.", {{"colour", {"red", "blue"}}}},
        // Groups follow the categoriser's report order within a segment.
        {"red blue car.", {{"mix", {"both"}}, {"colour", {"red", "blue"}}}},
        // A category of several sentences is reported once, at its first.
        {"big red. red again. big blue.", {{"size", {"big"}}, {"colour", {"red", "blue"}}}},
        // Empty segments before more text are analysed; a trailing one is skipped.
        {"red;;blue;", {{"colour", {"red", "blue"}}}},
        // A name without group carries nothing.
        {"grey sky.", {}},
        {"", {}},
        {"nothing to see. at all", {}},
    };
    // One result serves all the cases, so the cases without groups also show that the groups of
    // the text before are dropped.
    Colours c;
    for (const Case &k : cases)
        EXPECT_EQ(c.analyse(k.text), k.groups) << k.text;
}

TEST(SentAnalysis, MissingPartsLeaveOnlyTheText)
{
    Colours c;
    // Has neither categoriser nor sentence tokeniser, so nothing can be matched, yet the text is
    // still stored.
    sent_analysis *bare = init_sent_analysis();
    EXPECT_EQ(do_sent_analysis(c.result, "red.", nullptr, bare, c.engine), 0);
    EXPECT_STREQ(get_buff_d_string(c.result->text), "red.");
    EXPECT_EQ(c.result->group_count, 0u);
    EXPECT_EQ(do_sent_analysis(c.result, "red.", nullptr, c.sa, nullptr), 0);
    // The result still holds "red." from the calls before; a null text has to empty it.
    EXPECT_EQ(do_sent_analysis(c.result, nullptr, nullptr, c.sa, c.engine), 0);
    EXPECT_STREQ(get_buff_d_string(c.result->text), "");
    free_sent_analysis(bare);
}

TEST(SentAnalysis, ContextTagsAndAnalysisString)
{
    sent_analysis_context *context = init_sent_analysis_context();
    set_analysis_tag_sent_analysis_context(context, "title");
    set_analysis_tag_sent_analysis_context(context, nullptr);
    set_analysis_tag_sent_analysis_context(context, "body");
    set_analysis_tag_sent_analysis_context(context, "summary");
    // "title" is now both an analysis tag and a data tag, which is why setting its value below
    // answers 2, the number of places that took it. "summary" is in one list and answers 1, an
    // unknown name 0.
    set_data_tag_sent_analysis_context(context, "title");
    set_output_tag_sent_analysis_context(context, "out");
    EXPECT_EQ(context->analysis.count, 3u);
    EXPECT_EQ(set_tag_value_sent_analysis_context(context, "title", "Red cars"), 2u);
    EXPECT_EQ(set_tag_value_sent_analysis_context(context, "summary", "Blue"), 1u);
    EXPECT_EQ(set_tag_value_sent_analysis_context(context, "unknown", "x"), 0u);
    d_string *out = init_d_string(4);
    // Text already in the output must be replaced, not appended to.
    strcat_d_string(out, "old");
    EXPECT_EQ(get_analysis_string_sent_analysis_context(out, context), 1);
    // Each value is closed by " ." and a line end, so that values of different tags do not run
    // into one sentence. "body" has no value and leaves no line.
    EXPECT_STREQ(get_buff_d_string(out), "Red cars .\nBlue .\n");
    // Clearing drops the values but keeps the tag names, so a context can be set up once and
    // filled again for each document.
    clear_sent_analysis_context(context);
    EXPECT_EQ(context->analysis.count, 3u);
    EXPECT_EQ(context->data.names, std::vector<std::string>{"title"});
    EXPECT_EQ(get_analysis_string_sent_analysis_context(out, context), 1);
    EXPECT_STREQ(get_buff_d_string(out), "");
    free_d_string(out);
    free_sent_analysis_context(context);
}

// The value is a C string of raw bytes, so no case can contain a NUL; expected is the content of
// its CDATA section.
struct Case {
    const char *value;
    const char *expected;
};

TEST(SentAnalysis, XmlForm)
{
    Colours c;
    sent_analysis_context *context = init_sent_analysis_context();
    set_data_tag_sent_analysis_context(context, "title");
    set_data_tag_sent_analysis_context(context, "url");
    set_xml_mode_sent_analysis_context(context, 1);
    set_tag_value_sent_analysis_context(context, "title", "Cars");

    c.analyse("red car; blue car.");
    const std::string groups = xml_of(c.result, context);
    // Every value is followed by "; ", the last one too. "url" is registered but has no value yet,
    // so it gets no element.
    EXPECT_EQ(groups, "<qvdoc>\n<colour>\n<![CDATA[red; blue; ]]>\n</colour>\n"
                      "<title>\n<![CDATA[Cars]]>\n</title>\n</qvdoc>\n");
    EXPECT_TRUE(parses(groups));

    c.analyse("nothing here.");
    const std::string none = xml_of(c.result, context);
    EXPECT_EQ(none, "<qvdoc>\n<title>\n<![CDATA[Cars]]>\n</title>\n</qvdoc>\n");
    EXPECT_TRUE(parses(none));

    // A "]]>" in a value cannot end its section early.
    set_tag_value_sent_analysis_context(context, "url", "a]]>b]]>");
    const std::string split = xml_of(c.result, context);
    // Each "]]>" is cut after its "]]": the section closes there and a new one opens with the ">".
    // A reader that joins the sections gets "a]]>b]]>" back.
    EXPECT_NE(split.find("<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"), std::string::npos) << split;
    EXPECT_TRUE(parses(split));

    // Only XML characters stand in CDATA: controls other than TAB, LF and CR become blanks,
    // bytes of no UTF-8 character and U+FFFF the replacement character.
    const std::vector<Case> texts = {
        {"a\x01" "b\fc\td\r\n", "a b c\td\r\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9!", "caf\xEF\xBF\xBD!"},
        {"\xC3(\xED\xA0\x80", "\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"x\xEF\xBF\xBFy\xEF\xBF\xBD", "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {"]]\x01>", "]] >"},
    };
    // In the fourth case the lone C3 becomes one replacement character, while the encoded
    // surrogate ED A0 80 becomes three, one for each byte. In the last the control byte turns into
    // a blank, which leaves no "]]>" to split.
    for (const Case &t : texts) {
        set_tag_value_sent_analysis_context(context, "url", t.value);
        const std::string xml = xml_of(c.result, context);
        EXPECT_NE(xml.find(std::string("<![CDATA[") + t.expected + "]]>"), std::string::npos) << xml;
    }
    free_sent_analysis_context(context);
}

TEST(SentAnalysis, XmlRefusals)
{
    Colours c;
    c.analyse("red.");
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    sent_analysis_context *context = init_sent_analysis_context();
    // A new context is in text mode, so writing is refused until XML mode is set.
    EXPECT_EQ(xml_of(c.result, context, 0), "");
    EXPECT_STREQ(trap.first, "text mode is not supported yet\n");
    unset_qv_error_trap(&trap);

    // Names become markup only when they are XML names; an absent value's name is not written.
    set_xml_mode_sent_analysis_context(context, 1);
    // Colons too: a namespace-aware reader refuses an undeclared prefix. Beyond ASCII only
    // well-formed UTF-8 letters of the name ranges pass.
    for (const char *name : {"a b", "x><y", "", "1st", "-x", "a/b", "a&b", "a:b", "x\xC3\x97", "\xC3\xA9\xC3", "\xE9t\xE9",
                             "\xCC\x80x", "a\x7F"}) {
        set_data_tag_sent_analysis_context(context, name);
        // Without a value the bad name is passed over and the document is still written; the value
        // set next is what turns it into markup and causes the refusal.
        EXPECT_EQ(xml_of(c.result, context), "<qvdoc>\n<colour>\n<![CDATA[red; ]]>\n</colour>\n</qvdoc>\n") << name;
        set_tag_value_sent_analysis_context(context, name, "v");
        // A trap of its own each time: setting one trap twice would make it its own outer one.
        qv_error_trap refused{};
        set_qv_error_trap(&refused);
        EXPECT_EQ(xml_of(c.result, context, 0), "") << name;
        // The trap lives only for this round, so it must be unset before it goes out of scope.
        unset_qv_error_trap(&refused);
        EXPECT_EQ(refused.nb_errors, 1u) << name;
        // The names of earlier rounds stay registered, here and in the next loop. Dropping their
        // values keeps them from causing a refusal, and so nb_errors is 1 each time.
        clear_sent_analysis_context(context);
    }
    // Names beyond ASCII that XML allows.
    for (const char *name : {"\xC3\xA9t\xC3\xA9", "x\xC2\xB7y", "_\xCC\x80", "\xE4\xB8\xAD\xE6\x96\x87"}) {
        // U+00B7 and the combining U+0300 may stand in a name but not begin it: "_" followed by
        // U+0300 passes here, while U+0300 before "x" is refused above.
        set_data_tag_sent_analysis_context(context, name);
        set_tag_value_sent_analysis_context(context, name, "v");
        EXPECT_EQ(xml_of(c.result, context), std::string("<qvdoc>\n<colour>\n<![CDATA[red; ]]>\n</colour>\n<") + name +
                                                 ">\n<![CDATA[v]]>\n</" + name + ">\n</qvdoc>\n")
            << name;
        clear_sent_analysis_context(context);
    }
    free_sent_analysis_context(context);
}

TEST(SentAnalysis, BadGroupNameIsRefused)
{
    MatchRules rules{{"(OR,\"red\")"}, "red,0\n"};
    // Colours does this in its constructor; without that fixture it has to be done here, before
    // the categoriser is built.
    ASSERT_EQ(init_mcat(), 1);
    mcatobj *obj = mcatobj_test::categoriser_of(rules, {"a<b/red"}, {1});
    sentence_tkzo *st = build_from_config_str_sentence_tkzo(".", nullptr);
    sent_analysis *sa = init_sent_analysis();
    set_mco_sent_analysis(sa, obj);
    set_sent_tkzo_sent_analysis(sa, st);
    sent_analysis_engine *engine = init_sent_analysis_engine();
    sent_analysis_result *result = init_sent_analysis_result();
    // The analysis takes the part before the slash, "a<b", as a group name without checking it;
    // only writing the XML refuses it.
    EXPECT_EQ(do_sent_analysis(result, "red.", nullptr, sa, engine), 1);
    sent_analysis_context *context = init_sent_analysis_context();
    set_xml_mode_sent_analysis_context(context, 1);
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    EXPECT_EQ(xml_of(result, context, 0), "");
    unset_qv_error_trap(&trap);
    EXPECT_STREQ(trap.first, "Invalid XML tag name: a<b");
    free_sent_analysis_context(context);
    free_sent_analysis_result(result);
    free_sent_analysis_engine(engine);
    // Releases the categoriser and the tokeniser as well, since the analysis holds their only
    // uses.
    free_sent_analysis(sa);
}

} // namespace

namespace {

// Memory running out gives -1 (or the whole answer), never a crash or a leak; the next text
// is analysed whole again.
TEST(SentAnalysis, FailedAllocationsGiveMinusOneOrTheWholeResult)
{
    Colours c;
    const std::string text = "big red. red blue; big blue. grey.";
    const Colours::Groups expected = c.analyse(text);
    // The groups are size, colour and mix, the last from "red blue" within one segment; "grey" has
    // no group.
    ASSERT_EQ(expected.size(), 3u);
    // Fails the first allocation, then the second and so on, until a run finishes before reaching
    // the nth.
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool failed = false;
        int groups = 0;
        {
            // The inner block ends the injection before the checks, which allocate memory
            // themselves; failed() has to be read while the object still exists.
            qv_test::FailNthAllocation failing(nth);
            groups = do_sent_analysis(c.result, text.c_str(), nullptr, c.sa, c.engine);
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_EQ(groups, 3);
            break;
        }
        // A failed run may leave some of the groups, but the names must agree with the count, as
        // readers index them by it.
        EXPECT_LE(c.result->group_count, 3u);
        EXPECT_EQ(get_nb_strings_d_strings(c.result->groups), c.result->group_count);
        // Uses the same result and engine, so anything left half-done by the failure would show
        // here.
        EXPECT_EQ(c.analyse(text), expected);
    }
}

} // namespace
