// The XML document model: tag verdicts of the options, text under a name, fields, tags added
// by hand, attribute lookups, the printed forms, and the null and range answers.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/tests/xml_dump.h"
#include "qvzp/xml_doc.h"

namespace {

using xml_test::dump_table;
using xml_test::dump_tree;

// Builds small documents by hand through the doc_xml calls and checks them by their dumps, return
// codes and printed text. A document keeps two views of its elements: a flat table in the order
// they were added, and a tree reached from the top element through child links. The helpers below
// fill these views in separate steps, so a test can have an element in the table that the tree
// does not reach. Elements and attributes that have been added go away with their document or
// element; what was never added, the test frees itself.
element_xml *make_tag(doc_xml *doc, const char *name)
{
    element_xml *e = init_element_xml();
    set_element_name_xml(e, name);
    add_element_doc_xml(doc, e);
    return e;
}

element_xml *add_text(doc_xml *doc, element_xml *parent, const char *text)
{
    // Both links are needed: the child link puts the text in the tree under parent, and the table
    // entry makes it count as one of the document's elements.
    element_xml *e = init_element_xml();
    set_element_type_xml(e, ELEMENT_XML_DATA);
    set_element_data_xml(e, text);
    add_child_element_xml(parent, e);
    add_element_doc_xml(doc, e);
    return e;
}

// a(title(x), title(y)) built by hand, children before parents as the own parser lists them.
doc_xml *make_titles_doc()
{
    doc_xml *doc = init_doc_xml();
    // Made without make_tag, which would put it in the table at once; a has to be listed last. The
    // resulting table is title, "x", Title, "y", a.
    element_xml *a = init_element_xml();
    set_element_name_xml(a, "a");
    element_xml *t1 = make_tag(doc, "title");
    add_text(doc, t1, "x");
    // The capital keeps this tag's spelling distinct in the dumps, while lookups by name that
    // ignore case still match it.
    element_xml *t2 = make_tag(doc, "Title");
    add_text(doc, t2, "y");
    add_child_element_xml(a, t1);
    add_child_element_xml(a, t2);
    add_element_doc_xml(doc, a);
    // Being in the table does not make an element the top; that is set separately.
    set_doc_top_xml(doc, a);
    return doc;
}

struct VerdictCase {
    const char *ignore;     // tag of the ignore set, or null
    const char *restrict_;  // tag of the restrict set, or null
    const char *name;
    // 1 when the tag is to be ignored, 0 when it is kept.
    int want;
};
// A restrict set ignores each name outside it: with title restricted, b gives 1 and TITLE gives 0.
// An ignore set does the reverse, and with no sets everything is kept. Case varies in both the
// sets and the names, since matching disregards it.
const VerdictCase kVerdicts[] = {
    {nullptr, "title", "TITLE", 0}, {nullptr, "title", "b", 1},   {nullptr, "TiTle", "title", 0},
    {"b", nullptr, "B", 1},         {"b", nullptr, "title", 0},   {"B", nullptr, "b", 1},
    {"b", "title", "b", 1},         {"b", "title", "title", 0},   {nullptr, nullptr, "b", 0},
};

TEST(XmlOptions, TagVerdictFollowsRestrictThenIgnoreSets)
{
    for (const VerdictCase &c : kVerdicts) {
        // The null tests matter here, because appending a null pointer to a std::string is
        // undefined.
        SCOPED_TRACE(std::string(c.name) + " ignore=" + (c.ignore ? c.ignore : "-") +
                     " restrict=" + (c.restrict_ ? c.restrict_ : "-"));
        // New options for each row, so that the tags of earlier rows do not add up.
        options_xml *options = init_options_xml();
        if (c.ignore != nullptr)
            add_ignore_tags_options_xml(options, c.ignore);
        if (c.restrict_ != nullptr)
            add_restrict_tags_options_xml(options, c.restrict_);
        EXPECT_EQ(get_ignore_tags_options_xml(options, c.name), c.want);
        free_options_xml(options);
    }
    // Null options ignore nothing, as if both sets were empty.
    EXPECT_EQ(get_ignore_tags_options_xml(nullptr, "b"), 0);
}

TEST(XmlOptions, DefaultsClearingAndNullOptions)
{
    options_xml *options = init_options_xml();
    EXPECT_EQ(get_require_header_options_xml(options), 1);
    set_require_header_options_xml(options, 0);
    add_restrict_tags_options_xml(options, "title");
    add_ignore_tags_options_xml(options, "b");
    // One restrict tag is enough to raise the flag, and clearing has to lower it again.
    EXPECT_EQ(options->restrict_flag, 1);
    clear_options_xml(options);
    // Clearing goes back to the default of 1, not to zero.
    EXPECT_EQ(get_require_header_options_xml(options), 1);
    EXPECT_EQ(options->restrict_flag, 0);
    EXPECT_EQ(get_ignore_tags_options_xml(options, "b"), 0);
    // This name was never in a set, so it would answer 1 if the restriction to title were still in
    // force.
    EXPECT_EQ(get_ignore_tags_options_xml(options, "anything"), 0);
    free_options_xml(options);

    // Setters on null options do nothing; the getter answers 0.
    set_require_header_options_xml(nullptr, 1);
    add_ignore_tags_options_xml(nullptr, "b");
    add_restrict_tags_options_xml(nullptr, "b");
    EXPECT_EQ(get_require_header_options_xml(nullptr), 0);
}

TEST(XmlDoc, TextUnderANameJoinsDirectDataChildrenOfEveryMatch)
{
    doc_xml *doc = make_titles_doc();
    d_string *out = init_d_string(10);
    // TITLE finds both title and Title. Lower-case "all" is special and joins the text of the
    // whole document, while "ALL" is looked up as an ordinary tag and finds nothing. A null
    // separator acts like an empty one.
    struct {
        const char *name;
        const char *separator;
        const char *want;
    } cases[] = {
        {"TITLE", ";", "x;y"}, {"TITLE", nullptr, "xy"}, {"title", "", "xy"},
        {"ALL", ";", ""},      {"all", "|", "x|y"},      {"a", ";", ""},   // a's text lives in its titles
        {"missing", ";", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Old text in the buffer shows that the call replaces it, also when nothing matches: that
        // still returns 1, with an empty result.
        strcpy_d_string(out, "stale");
        ASSERT_EQ(get_element_data_with_separator_doc_xml(out, doc, c.name, c.separator), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
    }
    ASSERT_EQ(get_element_data_doc_xml(out, doc, "title"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "xy");
    free_d_string(out);
    free_doc_xml(doc);
}

TEST(XmlDoc, FieldsWalkTheTableAndStopAtTheCount)
{
    doc_xml *doc = make_titles_doc();
    d_string *name = init_d_string(10);
    d_string *text = init_d_string(10);
    std::string fields;
    uint32_t i = 0;
    // The index goes up on every call, including the one that fails. Five elements give calls 0 to
    // 4, and call 5 answers 0 and ends the loop.
    while (get_field_doc_xml(doc, name, text, i++) == 1)
        fields += std::string(get_buff_d_string(name)) + "=" + get_buff_d_string(text) + ";";
    EXPECT_EQ(fields, "title=x\n;=;Title=y\n;=;a=;");   // data elements have no name and no data children

    strcpy_d_string(name, "kept");
    strcpy_d_string(text, "kept too");
    // The count is the first index out of range. The call must answer 0 and leave both output
    // strings alone, so callers can't rely on them being emptied.
    EXPECT_EQ(get_field_doc_xml(doc, name, text, num_elements_doc_xml(doc)), 0);
    EXPECT_STREQ(get_buff_d_string(name), "kept");
    EXPECT_STREQ(get_buff_d_string(text), "kept too");
    free_d_string(name);
    free_d_string(text);
    free_doc_xml(doc);
}

TEST(XmlDoc, AddedTagsJoinTheTopOrStayInTheTableOnly)
{
    doc_xml *doc = make_titles_doc();
    // Clearing drops the elements and the top but leaves a document that can be filled again, as
    // the next lines do.
    clear_doc_xml(doc);
    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
    EXPECT_EQ(get_doc_top_xml(doc), nullptr);
    // With no top there is no parent to attach to, so the tag enters the table only and does not
    // become the top itself.
    ASSERT_EQ(add_tag_doc_xml(doc, "field", "text"), 1);
    EXPECT_EQ(dump_table(doc), "field \"text\"");
    EXPECT_EQ(get_doc_top_xml(doc), nullptr);

    element_xml *top = make_tag(doc, "root");
    set_doc_top_xml(doc, top);
    // With a top set, the new tag also becomes its child. The earlier field tag is not attached
    // afterwards, so the tree and the table differ from here on.
    ASSERT_EQ(add_tag_doc_xml(doc, "more", "words"), 1);
    EXPECT_EQ(dump_tree(doc), "root(more(\"words\"))");
    EXPECT_EQ(dump_table(doc), "field \"text\" root more \"words\"");
    free_doc_xml(doc);
}

TEST(XmlDoc, AttributeNamesAreStoredLowerCaseAndLookedUpExactly)
{
    doc_xml *doc = init_doc_xml();
    element_xml *e = make_tag(doc, "a");
    attr_xml *href = init_attr_xml();
    set_attr_name_xml(href, "HREF");
    set_attr_value_xml(href, "Url");
    // The return value is the index of the new attribute, so 0 means the first one and not a
    // failure.
    EXPECT_EQ(add_attr_element_xml(e, href), 0);
    EXPECT_EQ(get_attr_name_element_xml(e, "href"), href);
    // Only the stored name is lowered, not the name asked for, so callers must pass lower case.
    // The value keeps its case.
    EXPECT_EQ(get_attr_name_element_xml(e, "HREF"), nullptr);
    EXPECT_STREQ(get_attr_value_xml(href), "Url");

    attr_xml *version = init_attr_xml();
    set_attr_name_xml(version, "Version");
    set_attr_value_xml(version, "1.0");
    // Attributes of the document itself, the ones printed in its header, follow the same naming
    // rules.
    EXPECT_EQ(add_attr_doc_xml(doc, version), 0);
    EXPECT_EQ(get_attr_name_doc_xml(doc, "version"), version);
    EXPECT_EQ(get_attr_name_doc_xml(doc, "Version"), nullptr);
    EXPECT_EQ(get_attr_id_doc_xml(doc, 0), version);
    free_doc_xml(doc);
}

TEST(XmlDoc, AttributesAreFoundByNameAtEveryCountTheLastOfARepeatedName)
{
    element_xml *e = init_element_xml();
    for (int i = 0; i < 30; i++) {
        attr_xml *a = init_attr_xml();
        // Thirty attributes share twenty names, so numbers 20 to 29 repeat n0 to n9.
        set_attr_name_xml(a, ("n" + std::to_string(i % 20)).c_str());   // n0..n9 come twice
        set_attr_value_xml(a, std::to_string(i).c_str());
        ASSERT_EQ(add_attr_element_xml(e, a), i);
        // Looks up each name again after every addition, so a lookup that breaks at one particular
        // size is caught there.
        for (int j = 0; j <= i; j++) {
            SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(j));
            const std::string name = "n" + std::to_string(j % 20);
            // The later value wins once it has been added. At i = 25, j = 3 gives 23, because 23
            // is already in; j = 7 gives 7, because 27 is still to come.
            const int last = j % 20 + (i >= j % 20 + 20 ? 20 : 0);
            const attr_xml *found = get_attr_name_element_xml(e, name.c_str());
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(get_attr_value_xml(found), std::to_string(last));
        }
        EXPECT_EQ(get_attr_name_element_xml(e, "absent"), nullptr);
        EXPECT_EQ(get_attr_name_element_xml(e, ""), nullptr);
    }
    // A repeated name does not replace the earlier attribute: both stay, and both can be reached
    // by index.
    EXPECT_EQ(num_attr_element_xml(e), 30u);
    EXPECT_STREQ(get_attr_value_xml(get_attr_id_element_xml(e, 25)), "25");
    // The element was never added to a document, so it is freed directly, together with its
    // attributes.
    free_element_xml(e);
}

TEST(XmlDoc, NullArgumentsAndIndexesOutOfRangeChangeNothing)
{
    doc_xml *doc = init_doc_xml();
    element_xml *e = init_element_xml();
    attr_xml *a = init_attr_xml();
    // -1 marks a refused addition, because 0 is a valid first index.
    EXPECT_EQ(add_element_doc_xml(doc, nullptr), -1);
    EXPECT_EQ(add_element_doc_xml(nullptr, e), -1);
    EXPECT_EQ(add_child_element_xml(e, nullptr), -1);
    EXPECT_EQ(add_child_element_xml(nullptr, e), -1);
    EXPECT_EQ(add_attr_element_xml(e, nullptr), -1);
    EXPECT_EQ(add_attr_element_xml(nullptr, a), -1);
    EXPECT_EQ(add_attr_doc_xml(doc, nullptr), -1);
    EXPECT_EQ(add_attr_doc_xml(nullptr, a), -1);
    EXPECT_EQ(num_elements_doc_xml(doc), 0u);
    EXPECT_EQ(num_children_element_xml(e), 0u);
    EXPECT_EQ(num_attr_element_xml(e), 0u);

    // On empty holders even index 0 is out of range, and the answer is null.
    EXPECT_EQ(get_element_doc_xml(doc, 0), nullptr);
    EXPECT_EQ(get_attr_id_doc_xml(doc, 0), nullptr);
    EXPECT_EQ(get_child_id_element_xml(e, 0), nullptr);
    EXPECT_EQ(get_attr_id_element_xml(e, 0), nullptr);
    EXPECT_EQ(get_attr_name_element_xml(e, "x"), nullptr);
    EXPECT_EQ(get_attr_name_doc_xml(doc, "x"), nullptr);

    free_element_xml(nullptr);
    free_attr_xml(nullptr);
    free_doc_xml(nullptr);
    free_options_xml(nullptr);
    // Every addition above was refused, so nobody took over a or e and each needs its own free.
    free_attr_xml(a);
    free_element_xml(e);
    free_doc_xml(doc);
}

TEST(XmlDoc, PrintsTheHeaderAndTheTreeWithoutEscaping)
{
    doc_xml *doc = init_doc_xml();
    attr_xml *version = init_attr_xml();
    set_attr_name_xml(version, "version");
    set_attr_value_xml(version, "1.0");
    add_attr_doc_xml(doc, version);
    element_xml *a = make_tag(doc, "a");
    add_text(doc, a, "x");
    set_doc_top_xml(doc, a);

    // gtest allows one stdout capture at a time, so each one must be fetched before the next
    // begins.
    testing::internal::CaptureStdout();
    print_doc_xml(doc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<?xml version=\"1.0\" ?>\n<a>\n  x\n</a>\n");

    // Attributes, an empty element, nesting and the whole table at depth 0.
    element_xml *b = make_tag(doc, "b");
    attr_xml *href = init_attr_xml();
    set_attr_name_xml(href, "href");
    set_attr_value_xml(href, "a&b");
    add_attr_element_xml(b, href);
    add_child_element_xml(a, b);
    testing::internal::CaptureStdout();
    // The second argument is the starting depth, at two spaces a level: depth 1 puts a at two
    // spaces and its children at four. An element without children closes itself, and the & in the
    // value is printed as it is.
    print_element_xml(a, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  <a>\n    x\n    <b href=\"a&b\"/>\n  </a>\n");
    testing::internal::CaptureStdout();
    // Prints each table entry with its whole subtree, so x and b appear twice: inside a, and again
    // as entries of their own.
    print_all_elements_doc_xml(doc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "<?xml version=\"1.0\" ?>\n<a>\n  x\n  <b href=\"a&b\"/>\n</a>\nx\n<b href=\"a&b\"/>\n");

    // Without a top element the header stands alone.
    set_doc_top_xml(doc, nullptr);
    testing::internal::CaptureStdout();
    print_doc_xml(doc);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<?xml version=\"1.0\" ?>\n");
    free_doc_xml(doc);
}

TEST(XmlDoc, AddingATagUnderAllocationFailureLeavesTheDocumentWhole)
{
    // Fails the first allocation, then the second, and so on, until the call gets through
    // untouched. The limit of 200 only keeps a call that never succeeds from looping forever.
    for (uint64_t nth = 1; nth < 200; nth++) {
        SCOPED_TRACE(nth);
        doc_xml *doc = make_titles_doc();
        const std::string before = dump_table(doc);
        bool failed;
        int result;
        {
            // The injector lives in its own block so that it is gone before the dumps and checks,
            // which allocate too. failed must be read before the block ends.
            qv_test::FailNthAllocation failing(nth);
            result = add_tag_doc_xml(doc, "field", "text");
            failed = failing.failed();
        }
        // No allocation was refused, so every point inside the call has had its turn and the test
        // is done.
        if (!failed) {
            EXPECT_EQ(result, 1);
            free_doc_xml(doc);
            return;
        }
        EXPECT_EQ(result, 0);
        // Both views are compared, because a tag left half added could show in the table, in the
        // tree, or in both.
        EXPECT_EQ(dump_table(doc), before);
        EXPECT_EQ(dump_tree(doc), "a(title(\"x\"),Title(\"y\"))");
        free_doc_xml(doc);
    }
    FAIL() << "never completed";
}

}  // namespace
