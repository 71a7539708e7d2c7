// Documents of the client API: the field XML they render, their field names and URLs, and
// the list that keeps one document per URL.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvix/client/ruxdoc.h"
#include "qvstd/d_string.h"

namespace ruxdoc_test {

// Owns one document and frees it at the end of the scope, also when an ASSERT leaves the test
// early. Copying a Doc would give one pointer two owners, so each is used in place.
struct Doc {
    ruxdoc *doc = init_ruxdoc();
    ~Doc() { free_ruxdoc(doc); }
    std::string xml() const
    {
        d_string *text = init_d_string(16);
        // EXPECT is used because ASSERT needs a function returning void. The rendered text is
        // copied before its buffer is freed.
        EXPECT_EQ(to_xml_ruxdoc(text, doc), 1);
        std::string out = get_buff_d_string(text);
        free_d_string(text);
        return out;
    }
};

TEST(Ruxdoc, RendersFieldsAsCdataElementsWithEveryValueComingBackWhole)
{
    using Fields = std::vector<std::pair<const char *, const char *>>;
    // Fields are rendered in the order they were set. For the value a]]>b the first section holds
    // a]] and the second starts with >b, so a reader that joins the sections gets the value back
    // unchanged.
    const struct {
        Fields fields;
        const char *xml;
    } cases[] = {
        {{}, "<RUXXML></RUXXML>"},
        {{{"title", "A"}, {"body", "B&C"}},
         "<RUXXML><title><![CDATA[A]]></title><body><![CDATA[B&C]]></body></RUXXML>"},
        {{{"body", "<b>x</b> & \"y\""}}, "<RUXXML><body><![CDATA[<b>x</b> & \"y\"]]></body></RUXXML>"},
        {{{"empty", ""}}, "<RUXXML><empty><![CDATA[]]></empty></RUXXML>"},
        // A value holding the section's end is split so that it cannot close the element early.
        {{{"body", "a]]>b"}}, "<RUXXML><body><![CDATA[a]]]]><![CDATA[>b]]></body></RUXXML>"},
        {{{"body", "]]>]]>"}}, "<RUXXML><body><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></body></RUXXML>"},
        {{{"body", "x]]></body><title><![CDATA[evil"}},
         "<RUXXML><body><![CDATA[x]]]]><![CDATA[></body><title><![CDATA[evil]]></body></RUXXML>"},
        {{{"body", "line one\nline two"}}, "<RUXXML><body><![CDATA[line one\nline two]]></body></RUXXML>"},
    };
    for (const auto &c : cases) {
        Doc d;
        for (const auto &[name, value] : c.fields)
            ASSERT_EQ(set_field_ruxdoc(d.doc, name, value), 1) << name;
        EXPECT_EQ(d.xml(), c.xml);
    }
}

TEST(Ruxdoc, ReadyXmlIsTheContentUnchangedAndACloneHasOnlyTheFields)
{
    Doc d;
    ASSERT_EQ(set_field_ruxdoc(d.doc, "title", "T"), 1);
    // URL and content are set in one call. The title field stays stored, but rendering now returns
    // the content instead of the fields.
    ASSERT_EQ(set_xml_ruxdoc(d.doc, "http://a/1", "<doc><p>raw &amp; ready</p></doc>"), 1);
    EXPECT_EQ(d.xml(), "<doc><p>raw &amp; ready</p></doc>");
    EXPECT_STREQ(get_url_ruxdoc(d.doc), "http://a/1");

    Doc copy;
    // The document made by the constructor has to go first, or overwriting the pointer would leak
    // it.
    free_ruxdoc(copy.doc);
    copy.doc = clone_ruxdoc(d.doc);
    ASSERT_NE(copy.doc, nullptr);
    EXPECT_STREQ(get_url_ruxdoc(copy.doc), "http://a/1");
    // The clone carries the URL and the fields but not the ready XML, so it renders from its
    // fields again.
    EXPECT_EQ(copy.xml(), "<RUXXML><title><![CDATA[T]]></title></RUXXML>");

    // Clearing drops the URL, the fields and the ready XML, yet the document itself stays usable.
    // The URL then reads as an empty string, not null.
    clear_ruxdoc(d.doc);
    EXPECT_STREQ(get_url_ruxdoc(d.doc), "");
    EXPECT_EQ(get_nb_fields_ruxdoc(d.doc), 0u);
    EXPECT_EQ(d.xml(), "<RUXXML></RUXXML>");
}

TEST(Ruxdoc, FieldsAreFoundWithoutRegardToCaseAndKeepTheirFirstName)
{
    Doc d;
    ASSERT_EQ(set_field_ruxdoc(d.doc, "title", "old"), 1);
    ASSERT_EQ(set_field_ruxdoc(d.doc, "body", "b"), 1);
    // Matches the existing title despite the capital, so the value at position 0 is replaced, the
    // count stays 2 and the first spelling is kept.
    ASSERT_EQ(set_field_ruxdoc(d.doc, "Title", "new"), 1);
    EXPECT_EQ(get_nb_fields_ruxdoc(d.doc), 2u);
    EXPECT_STREQ(get_field_name_ruxdoc(d.doc, 0), "title");
    EXPECT_STREQ(get_field_by_id_ruxdoc(d.doc, 0), "new");
    EXPECT_STREQ(get_field_by_name_ruxdoc(d.doc, "TITLE"), "new");
    EXPECT_STREQ(get_field_by_name_ruxdoc(d.doc, "BODY"), "b");
    // A name has to match in full; a leading part of it finds nothing.
    EXPECT_EQ(get_field_by_name_ruxdoc(d.doc, "titl"), nullptr);
    EXPECT_EQ(get_field_name_ruxdoc(d.doc, 2), nullptr);
    EXPECT_EQ(get_field_by_id_ruxdoc(d.doc, 2), nullptr);
}

TEST(Ruxdoc, RefusesNamesThatAreNoElementAndUrlsThatBreakTheCommandLine)
{
    // A name starts with a letter or an underscore; digits, dots, hyphens and combining marks may
    // only follow. Some literals are split in two because a hex escape takes in every hex digit
    // after it: without the break, the letter a or b would become part of the escape.
    const struct {
        const char *name;
        int valid;
    } names[] = {
        {"title", 1}, {"_a.b-1", 1}, {"Body2", 1}, {"\xc3\xa9t\xc3\xa9", 1}, {"", 0},   {"1st", 0},
        {"-a", 0},    {".a", 0},     {"a:b", 0},   {"a b", 0},                 {"a>", 0}, {"a\nb", 0},
        {"a&b", 0},   {"a/b", 0},
        // Characters beyond ASCII: letters and the marks that may follow one, in well-formed
        // UTF-8 only.
        {"\xe4\xb8\xad\xe6\x96\x87", 1},   // two CJK letters
        {"a\xcc\x80", 1},                  // a combining mark after a letter
        {"\xcc\x80" "a", 0},               // ... but not first
        {"a\xc2\xb7" "b", 1},              // middle dot inside
        {"\xc3\x97", 0},                   // multiplication sign
        {"\xc2\xa0" "a", 0},               // no-break space
        {"\xff", 0}, {"a\xc3", 0}, {"\xc3\x28", 0},   // no UTF-8
        {"\xc1\x81", 0}, {"\xe0\x80\xa1", 0},       // overlong
        {"\xed\xa0\x80", 0},              // a surrogate
        {"\xf4\x90\x80\x80", 0},          // past U+10FFFF
        {"\xf0\x90\x80\x80", 1},          // U+10000
    };
    for (const auto &n : names) {
        EXPECT_EQ(is_field_name_ruxdoc(n.name), n.valid) << n.name;
        Doc d;
        // Setting a field applies the same rule as the check, and a refused name leaves no field
        // behind, so valid serves as the field count too.
        EXPECT_EQ(set_field_ruxdoc(d.doc, n.name, "v"), n.valid) << n.name;
        EXPECT_EQ(get_nb_fields_ruxdoc(d.doc), static_cast<uint32_t>(n.valid));
    }
    EXPECT_EQ(is_field_name_ruxdoc(nullptr), 0);

    Doc d;
    // A good URL is set first, to show below that a refused one leaves it as it was.
    ASSERT_EQ(set_url_ruxdoc(d.doc, "http://a/1"), 1);
    // A line break inside a URL would start a new line in the command text, where the rest could
    // be read as a command of its own.
    for (const char *url : {"http://a/2\nCOMMAND=DEL_INDEX", "http://a/2\r", "\n"}) {
        EXPECT_EQ(set_url_ruxdoc(d.doc, url), 0);
        EXPECT_EQ(set_xml_ruxdoc(d.doc, url, "<x/>"), 0);
    }
    EXPECT_STREQ(get_url_ruxdoc(d.doc), "http://a/1");
    // The refused calls did not store their content either, so the document still renders its
    // empty field list.
    EXPECT_EQ(d.xml(), "<RUXXML></RUXXML>");
}

// The caller owns the result; the tests below hand it straight to the list, which frees it from
// then on.
ruxdoc *doc_of(const char *url, const char *body)
{
    ruxdoc *doc = init_ruxdoc();
    EXPECT_EQ(set_url_ruxdoc(doc, url), 1);
    EXPECT_EQ(set_field_ruxdoc(doc, "body", body), 1);
    return doc;
}

TEST(RuxdocList, KeepsOneDocumentPerUrlAtItsFirstPosition)
{
    ruxdoc_list *list = init_ruxdoc_list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(add_doc_ruxdoc_list(list, doc_of("u1", "first")), 1);
    ASSERT_EQ(add_doc_ruxdoc_list(list, doc_of("u2", "other")), 1);
    ASSERT_EQ(add_doc_ruxdoc_list(list, doc_of("u1", "second")), 1);   // the first u1 is freed (ASan)
    ASSERT_EQ(get_nb_docs_ruxdoc_list(list), 2u);
    EXPECT_STREQ(get_url_ruxdoc(get_doc_ruxdoc_list(list, 0)), "u1");
    // The second u1 took the place of the first, so u2 keeps position 1 and the count stays 2.
    EXPECT_STREQ(get_field_by_name_ruxdoc(get_doc_ruxdoc_list(list, 0), "body"), "second");
    EXPECT_STREQ(get_url_ruxdoc(get_doc_ruxdoc_list(list, 1)), "u2");
    EXPECT_EQ(get_doc_ruxdoc_list(list, 2), nullptr);
    EXPECT_EQ(add_doc_ruxdoc_list(list, nullptr), 0);

    // Clearing also forgets which URLs were seen, not just the documents.
    clear_ruxdoc_list(list);
    EXPECT_EQ(get_nb_docs_ruxdoc_list(list), 0u);
    EXPECT_EQ(get_doc_ruxdoc_list(list, 0), nullptr);
    ASSERT_EQ(add_doc_ruxdoc_list(list, doc_of("u1", "again")), 1);   // the URL is new again
    EXPECT_EQ(get_nb_docs_ruxdoc_list(list), 1u);

    // The document already held, handed again, stays held: it is not freed in its own place.
    ruxdoc *held = get_doc_ruxdoc_list(list, 0);
    // The getter lends its pointer without giving up ownership, so the list meets its own document
    // here.
    ASSERT_EQ(add_doc_ruxdoc_list(list, held), 1);
    EXPECT_EQ(get_nb_docs_ruxdoc_list(list), 1u);
    EXPECT_EQ(get_doc_ruxdoc_list(list, 0), held);
    // Reads through the old pointer, which would touch freed memory had the list released the
    // document while replacing it.
    EXPECT_STREQ(get_field_by_name_ruxdoc(held, "body"), "again");
    // Frees the documents along with the list, so held must not be used after this.
    free_ruxdoc_list(list);
}

}  // namespace ruxdoc_test
