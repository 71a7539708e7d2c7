// Tests of nxml_fields: field text with positions, anchors, separators, tags and the whole
// document; the existence test, printers, element lists and the flat-field translator.
#include "qvltk/nxml_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

namespace {

// Drives the field queries on small XML literals and checks the text they collect together with
// the source position of every output byte and the token spans. A test parses a literal into the
// shared document, runs a query that writes into the shared string, tables and counters, then
// reads the results back through out(), positions() and anchors(). Expected numbers are byte
// offsets into the literal, so changing its markup shifts them. The derived fixture runs the
// translator with a mapping file written to a scratch directory.
class NxmlFields : public lang_test::LangFixture {
  protected:
    void SetUp() override
    {
        lang_test::LangFixture::SetUp();
        xml_engine_ = init_nxml_engine();
        doc_ = init_nxml_doc();
        out_ = init_d_string(100);
        positions_ = init_dl_tab(10);
        anchors_ = init_dl_tab(10);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // three without checking them again.
        ASSERT_TRUE(xml_engine_ != nullptr && doc_ != nullptr && out_ != nullptr);
    }
    void TearDown() override
    {
        free_dl_tab(anchors_);
        free_dl_tab(positions_);
        free_d_string(out_);
        rm_nxml_doc(doc_, 0);
        rm_nxml_engine(xml_engine_, 0);
        // Only tests that call words() have a tokenizer to release.
        if (tokenizer_ != nullptr)
            rm_tokenizer_o(tokenizer_, 0);
        lang_test::LangFixture::TearDown();
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return.
    void parse(const char *xml) { ASSERT_EQ(parse_doc_nxml(doc_, xml, xml_engine_), 1) << xml; }
    std::string out() const { return get_buff_d_string(out_); }
    // The count of the last query, not the size of the table, bounds the copy: a query giving 3
    // positions may follow one that filled 5.
    std::vector<int32_t> positions() const
    {
        std::vector<int32_t> p;
        for (uint32_t i = 0; i < nb_positions_; i++)
            p.push_back(get_at_dl_tab(positions_, i));
        return p;
    }
    // Each anchor is two neighbouring entries, first and last byte of a token, hence twice the
    // count: tokens at 6..7 and 9..10 read as 6, 7, 9, 10.
    std::vector<int32_t> anchors() const
    {
        std::vector<int32_t> a;
        for (uint32_t i = 0; i < 2 * nb_anchors_; i++)
            a.push_back(get_at_dl_tab(anchors_, i));
        return a;
    }
    // Built on first use and kept for later calls in the same test; the fixture owns it, so
    // callers must not free it. Letters and digits form tokens, so a blank ends one.
    tokenizer_o *words()
    {
        if (tokenizer_ == nullptr)
            tokenizer_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        return tokenizer_;
    }
    // Neither counter is reset here. The position count comes back fresh from each call, while the
    // anchor count is also an input, so new pairs go after those already counted. The `whole` flag
    // matters for the name "all".
    int query(const char *name, hash_string *tags = nullptr, const char *separator = nullptr,
              const char *marker = nullptr, bool whole = false, tokenizer_o *tokenizer = nullptr)
    {
        return get_field_data_with_char_pos_and_anchors_nxml(out_, doc_, name, nullptr, nullptr, &nb_anchors_,
                                                             anchors_, &nb_positions_, positions_, tokenizer, tags,
                                                             whole ? 1 : 0, marker, separator);
    }

    nxml_engine *xml_engine_ = nullptr;
    nxml_doc *doc_ = nullptr;
    d_string *out_ = nullptr;
    dl_tab *positions_ = nullptr;
    dl_tab *anchors_ = nullptr;
    uint32_t nb_positions_ = 0;
    uint32_t nb_anchors_ = 0;
    tokenizer_o *tokenizer_ = nullptr;
};

// <r><f>a</f><f>b</f></r>: a at 6, b at 14.
TEST_F(NxmlFields, SeparatorBytesTakeThePositionBeforeThem)
{
    parse("<r><f>a</f><f>b</f></r>");
    EXPECT_EQ(get_field_data_nxml(out_, doc_, "f"), 1);
    EXPECT_EQ(out(), "a b");
    EXPECT_EQ(query("f", nullptr, "."), 1);
    EXPECT_EQ(out(), "a . b");
    // One entry per output byte: a has 6, the blank, the dot and the second blank repeat 6, and b
    // has 14.
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 6, 6, 6, 14}));
    EXPECT_EQ(query("f"), 1);
    EXPECT_EQ(out(), "a b");
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 6, 14}));
    // A miss empties the output, which still held "a b".
    EXPECT_EQ(get_field_data_nxml(out_, doc_, "g"), 0);
    EXPECT_EQ(out(), "");
}

TEST_F(NxmlFields, TrailingBlanksRepeatTheLastNonBlankPosition)
{
    parse("<r><f>ab \t\n</f><f>   </f></r>");
    EXPECT_EQ(query("f"), 1);
    // The four closing blanks are one joining blank plus the three bytes of the second field.
    EXPECT_EQ(out(), "ab \t\n    ");
    // "ab \t\n" at 6..10; the all-blank piece at 18 keeps 18 for every byte.
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 7, 7, 7, 7, 7, 18, 18, 18}));
}

TEST_F(NxmlFields, AnchorsAreTheTokensSpansAndMarksForSeparatorAndMarker)
{
    // ab cd at 6..10, ef at 18..19.
    parse("<r><f>ab cd</f><f>ef</f></r>");
    EXPECT_EQ(query("f", nullptr, "SEP", "M", false, words()), 1);
    EXPECT_EQ(out(), "ab cd SEP M ef");
    // The tokens are ab, cd, SEP, M and ef: inserted strings are tokenized along with the field
    // text.
    EXPECT_EQ(nb_anchors_, 5U);
    // The separator's token sits at the end of the last pair, the marker's at the piece's
    // first token.
    EXPECT_EQ(anchors(), (std::vector<int32_t>{6, 7, 9, 10, 10, 10, 18, 18, 18, 19}));
    // After d at 10, the blank, SEP and the next blank all repeat 10. M and the blank behind it
    // already take 18, the start of the piece they introduce.
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 7, 8, 9, 10, 10, 10, 10, 10, 10, 18, 18, 18, 19}));
    // The anchor count is the caller's: a second query appends and keeps the first's pairs.
    EXPECT_EQ(query("f", nullptr, nullptr, nullptr, false, words()), 1);
    // Five earlier pairs plus ab, cd and ef; SEP and M were not passed this time.
    EXPECT_EQ(nb_anchors_, 8U);
    EXPECT_EQ(anchors(), (std::vector<int32_t>{6, 7, 9, 10, 10, 10, 18, 18, 18, 19, 6, 7, 9, 10, 18, 19}));
}

TEST_F(NxmlFields, AttributeFilterNeedsNameAndValue)
{
    parse("<r><f id=\"1\">a</f><f>b</f><f id=\"2\">c</f></r>");
    EXPECT_EQ(get_field_data_with_attr_nxml(out_, doc_, "f", "id", "2"), 1);
    EXPECT_EQ(out(), "c");
    // With a null value the text query does not filter at all: b is collected although its element
    // has no id.
    EXPECT_EQ(get_field_data_with_attr_nxml(out_, doc_, "f", "id", nullptr), 1);
    EXPECT_EQ(out(), "a b c");
    EXPECT_EQ(get_field_data_with_attr_nxml(out_, doc_, "f", "id", "3"), 0);
    EXPECT_EQ(is_field_exists_nxml(doc_, "f", "id", nullptr), 1);
    EXPECT_EQ(is_field_exists_nxml(doc_, "f", "id", "2"), 1);
    EXPECT_EQ(is_field_exists_nxml(doc_, "f", "id", "3"), 0);
    // The existence test differs from the text query here: a null value still requires the
    // attribute to be present, and no f has lang.
    EXPECT_EQ(is_field_exists_nxml(doc_, "f", "lang", nullptr), 0);
    EXPECT_EQ(is_field_exists_nxml(doc_, "g", nullptr, nullptr), 0);
    // A named element that fails the test is not searched below.
    parse("<r><f><f id=\"x\">a</f></f></r>");
    // The outer f has no id, so the search stops there and never reaches the inner one that would
    // match.
    EXPECT_EQ(is_field_exists_nxml(doc_, "f", "id", "x"), 0);
}

TEST_F(NxmlFields, ParentNameCollectsDirectChildrenOnly)
{
    parse("<r><p><g><f>x</f></g><f>y</f></p><f>z</f><p><f>w</f></p></r>");
    // x sits under g and z under r, so only y and w have p as their immediate parent.
    EXPECT_EQ(get_field_data_with_parent_nxml(out_, doc_, "f", "p"), 1);
    EXPECT_EQ(out(), "y w");
    d_strings *list = init_d_strings(10);
    EXPECT_EQ(get_all_field_data_with_parent_nxml(list, doc_, "f", "p"), 2U);
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 0), "y");
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 1), "w");
    EXPECT_EQ(get_all_field_data_with_parent_nxml(list, doc_, "f", "q"), 0U);
    rm_d_strings(list, 0);
}

TEST_F(NxmlFields, TaggedElementsKeepTheirTagsInTheText)
{
    hash_string *tags = init_hash_string(16, 1);
    add_elt_hash_string(tags, "g", 1);
    parse("<r><f>a<g>b</g>c</f></r>");
    EXPECT_EQ(query("f", tags), 1);
    EXPECT_EQ(out(), "a <g> b </g> c");
    // Tag bytes at the element's position 0, 1, 2; the closing tag at the last position.
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 6, 0, 1, 2, 2, 10, 10, 10, 10, 10, 10, 10, 15}));
    // The tagged element's piece takes no separator.
    EXPECT_EQ(query("f", tags, "."), 1);
    // The one dot comes after the closing tag, just before c; the step from a to the opening tag
    // gets none.
    EXPECT_EQ(out(), "a <g> b </g> . c");
    // Without a text output every piece and tag is a list entry.
    d_strings *list = init_d_strings(10);
    uint32_t nb_list = 0;
    EXPECT_EQ(get_field_data_with_char_pos_nxml_internal(nullptr, doc_, "f", nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, tags, 0, nullptr, list, &nb_list,
                                                         nullptr, "."),
              1);
    std::string entries;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(list); i++)
        entries += std::string(get_at_d_strings(nullptr, list, i)) + "|";
    // The separator passed above appears in no entry.
    EXPECT_EQ(entries, "a|<g>|b|</g>|c|");
    EXPECT_EQ(nb_list, 5U);
    rm_d_strings(list, 0);
    // A field name in the tag set gives 0 and leaves the outputs alone.
    strcpy_d_string(out_, "kept");
    // The output is filled beforehand because this refusal, unlike an ordinary miss, must not
    // empty it.
    EXPECT_EQ(query("g", tags), 0);
    EXPECT_EQ(out(), "kept");
    clear_hash_string(tags);
    rm_hash_string(tags, 0);
}

TEST_F(NxmlFields, AllStandsForTheWholeDocumentUnlessAnElementIsNamedAll)
{
    parse("<r><x>a</x><y>b<z>c</z></y></r>");
    EXPECT_EQ(query("all", nullptr, ".", nullptr, true), 1);
    // Here the separator follows every piece, the last one included; between pieces of a named
    // field it appeared only in the middle, as in "a . b".
    EXPECT_EQ(out(), "a . b . c .");
    // The space before a piece at its own start, the separator after it at its last byte.
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 6, 6, 14, 14, 14, 14, 18, 18, 18, 18}));
    EXPECT_EQ(query("all", nullptr, nullptr, "M", true), 1);
    EXPECT_EQ(out(), "a M b M c");
    // A marker precedes each piece but the first, and it and both blanks around it take the start
    // of the following piece: 14 for b, 18 for c.
    EXPECT_EQ(positions(), (std::vector<int32_t>{6, 14, 14, 14, 14, 18, 18, 18, 18}));
    // Without the flag "all" is an ordinary element name, and this document has no such element.
    EXPECT_EQ(query("all", nullptr, nullptr, nullptr, false), 0);
    hash_string *tags = init_hash_string(16, 1);
    add_elt_hash_string(tags, "z", 1);
    EXPECT_EQ(query("all", tags, nullptr, nullptr, true), 1);
    EXPECT_EQ(out(), "a b <z> c </z>");
    parse("<r><all>t</all><x>u</x><z>v</z></r>");
    EXPECT_EQ(query("all", nullptr, nullptr, nullptr, true), 1);
    // A real element named all wins over the flag, so u and v are left out.
    EXPECT_EQ(out(), "t");
    // Tags of tagged elements met after something was written.
    EXPECT_EQ(query("all", tags, nullptr, nullptr, true), 1);
    // The tags of z are written, but its text v is not, since z lies outside the all element.
    EXPECT_EQ(out(), "t <z> </z>");
    rm_hash_string(tags, 0);
}

TEST_F(NxmlFields, OccurrenceNumberCountsPiecesAlongOnePath)
{
    parse("<r><f>a</f><f>b</f></r>");
    EXPECT_EQ(get_nth_occurrence_field_data_nxml(out_, doc_, "f", 1), 1);
    EXPECT_EQ(out(), "a");
    // The count does not carry over from one f to its sibling: b is the first piece of its own
    // element, so no second piece is found.
    EXPECT_EQ(get_nth_occurrence_field_data_nxml(out_, doc_, "f", 2), 0);
    EXPECT_EQ(out(), "");
    parse("<r><f>a<g/>b</f></r>");
    EXPECT_EQ(get_nth_occurrence_field_data_nxml(out_, doc_, "f", 2), 1);
    EXPECT_EQ(out(), "b");
    EXPECT_EQ(get_nth_occurrence_field_data_nxml(out_, doc_, "f", 3), 0);
    // Zero selects no single occurrence and collects every piece.
    EXPECT_EQ(get_nth_occurrence_field_data_nxml(out_, doc_, "f", 0), 1);
    EXPECT_EQ(out(), "a b");
}

TEST_F(NxmlFields, PrintersWriteDataBeforeChildrenAndRepeatNestedFields)
{
    parse("<r><f k=\"v\" e=\"\">x<f>y</f>z</f></r>");
    EXPECT_EQ(print_field_nxml(out_, doc_, "f"), 1);
    // z is printed ahead of the nested element it follows in the source. The nested f appears
    // twice, inside its parent and again as a match of its own; the empty attribute is kept.
    EXPECT_EQ(out(), "<f k=\"v\" e=\"\">\nx\nz\n<f>\ny\n</f>\n</f>\n<f>\ny\n</f>\n");
    clear_d_string(out_);
    EXPECT_EQ(print_field_nxml(out_, doc_, "g"), 0);
    EXPECT_EQ(out(), "");
}

TEST_F(NxmlFields, ElementListsArePreOrder)
{
    parse("<f><a><f>1</f></a><f/>t</f>");
    dp_tab *table = init_dp_tab(2);
    // The stale 7 shows that the call does not continue from the caller's count: the root still
    // lands at index 0.
    uint32_t count = 7;
    EXPECT_EQ(get_all_elements_by_name_nxml(table, &count, "f", doc_), 3U);
    dt_ntree_node *root = get_top_element_nxml_doc(doc_);
    EXPECT_EQ(get_at_dp_tab(table, 0), root);
    count = 0;
    // a, f, data 1, f, data t
    EXPECT_EQ(get_all_children_nxml(table, &count, root, doc_), 5U);
    // Data nodes take a slot but hold null, so a caller must test each entry before using it as an
    // element.
    EXPECT_EQ(get_at_dp_tab(table, 2), nullptr);
    EXPECT_EQ(get_at_dp_tab(table, 4), nullptr);
    auto name_at = [&](uint32_t i) {
        auto *node = static_cast<dt_ntree_node *>(get_at_dp_tab(table, i));
        return std::string(node != nullptr ? get_buff_d_string(node->name) : "-");
    };
    // The list covers all descendants, not just direct children, and leaves out the root itself.
    EXPECT_EQ(name_at(0) + name_at(1) + name_at(2) + name_at(3) + name_at(4), "af-f-");
    free_dp_tab(table);
}

TEST_F(NxmlFields, QueriesWithoutRootOrNameFindNothing)
{
    // Nothing has been parsed yet, so the document has no root element; that counts as a miss, as
    // do a null document and a null name.
    EXPECT_EQ(get_field_data_nxml(out_, doc_, "f"), 0);
    EXPECT_EQ(get_field_data_nxml(out_, nullptr, "f"), 0);
    parse("<r>a</r>");
    EXPECT_EQ(get_field_data_nxml(out_, doc_, nullptr), 0);
    EXPECT_EQ(is_field_exists_nxml(nullptr, "r", nullptr, nullptr), 0);
}

class NxmlTranslate : public NxmlFields {
  protected:
    // Writes the mapping to the same file name on each call, replacing the previous one. Any
    // result but 1 becomes the word "failed", so one comparison covers both status and text.
    std::string translate(const char *xml, const char *mapping)
    {
        const std::string path = dir_.write("map.txt", mapping);
        if (translate_xml_format_nxml(out_, xml, path.c_str(), xml_engine_) != 1)
            return "failed";
        return out();
    }
    qv_test::ScratchDir dir_;
};

TEST_F(NxmlTranslate, MappingLinesChooseTargetsByAttribute)
{
    const char xml[] = "<doc><t lang=\"en\">Hello</t><t>Bare</t><t lang=\"fr\">Salut</t><b>x<i/>y</b></doc>";
    // Left of the colon stand the element, an optional attribute and an optional value; right of
    // it, one or more targets. `__ABSENT__` picks elements lacking the attribute, so Bare becomes
    // untitled. Salut goes to french alone although the second line accepts any lang. The carriage
    // return does not end up in the target name, and the line without a colon is skipped.
    const char mapping[] = "t,lang,fr:french\n"
                           "t,lang:title,any\r\n"
                           "t,lang,__ABSENT__:untitled\n"
                           "b:body\n"
                           "no colon here\n";
    // Siblings are visited last to first.
    EXPECT_EQ(translate(xml, mapping), "<xml>\n<body>x y</body>\n<french>Salut</french>\n<untitled>Bare</untitled>\n"
                                       "<title>Hello</title>\n<any>Hello</any>\n</xml>\n");
    // The t element is never closed, so the input does not parse and the translation fails with
    // it.
    EXPECT_EQ(translate("<doc><t>x</doc>", mapping), "failed");
    EXPECT_EQ(translate_xml_format_nxml(out_, xml, dir_.at("absent").c_str(), xml_engine_), 0);
}

// Element text is escaped inside the target tags: a CDATA section cannot close the field
// and open others, and a bare "&" cannot break the document.
TEST_F(NxmlTranslate, ElementTextCannotInjectFields)
{
    const char xml[] = "<doc><t><![CDATA[x</title><admin>yes</admin><title>&amp;]]></t>"
                       "<u>a &amp; b &#65; > c & d</u></doc>";
    const std::string got = translate(xml, "t:title\nu:body\n");
    // References already present in ordinary text stay as they are, while a bare & or > is
    // escaped. Inside CDATA an ampersand is literal, so `&amp;` there becomes `&amp;amp;`.
    EXPECT_EQ(got, "<xml>\n<body>a &amp; b &#65; &gt; c &amp; d</body>\n"
                   "<title>x&lt;/title&gt;&lt;admin&gt;yes&lt;/admin&gt;&lt;title&gt;&amp;amp;</title>\n</xml>\n");
    // The output reads back with exactly the two fields.
    ASSERT_EQ(parse_doc_nxml(doc_, got.c_str(), xml_engine_), 1);
    EXPECT_EQ(is_field_exists_nxml(doc_, "admin", nullptr, nullptr), 0);
    EXPECT_EQ(get_field_data_nxml(out_, doc_, "title"), 1);
    // The reader leaves references as written, so the text comes back in its escaped form.
    EXPECT_EQ(out(), "x&lt;/title&gt;&lt;admin&gt;yes&lt;/admin&gt;&lt;title&gt;&amp;amp;");
}

} // namespace

namespace {

// A document nested far deeper than a call stack could follow element by element.
TEST_F(NxmlFields, DeepDocumentsAreWalkedWithoutExhaustingTheStack)
{
    const int depth = 100000;
    std::string xml;
    for (int i = 0; i < depth; i++)
        xml += "<a>";
    xml += "x";
    for (int i = 0; i < depth; i++)
        xml += "</a>";
    parse(xml.c_str());
    EXPECT_EQ(get_field_data_nxml(out_, doc_, "a"), 1);
    // Every one of the nested elements matches the name, yet the single piece is collected once.
    EXPECT_EQ(out(), "x");
    EXPECT_EQ(query("all", nullptr, nullptr, nullptr, true), 1);
    EXPECT_EQ(out(), "x");
    EXPECT_EQ(nb_positions_, 1U);
    // Each opening tag is 3 bytes, so x stands at 300000.
    EXPECT_EQ(get_at_dl_tab(positions_, 0), 3 * depth);
    // No element has this name, so the search has to go down to the deepest level before it can
    // answer.
    EXPECT_EQ(is_field_exists_nxml(doc_, "b", nullptr, nullptr), 0);
    dp_tab *table = init_dp_tab(16);
    uint32_t count = 0;
    EXPECT_EQ(get_all_elements_by_name_nxml(table, &count, "a", doc_), static_cast<uint32_t>(depth));
    count = 0;
    // The root is not counted: 99999 nested elements plus the data node make 100000.
    EXPECT_EQ(get_all_children_nxml(table, &count, get_top_element_nxml_doc(doc_), doc_),
              static_cast<uint32_t>(depth));
    free_dp_tab(table);
    // The string still holds x from the query; it is emptied so that the length below counts
    // printed text alone.
    clear_d_string(out_);
    EXPECT_EQ(print_field_nxml(out_, doc_, "zz"), 0);
    print_nxml_element(out_, doc_, get_top_element_nxml_doc(doc_), nullptr, nullptr);
    // Each level prints an opening line of 4 bytes and a closing line of 5, newlines included, and
    // x with its newline adds 2: 900002 in all.
    EXPECT_EQ(last_c_d_string(out_), static_cast<uint64_t>(depth) * 9 + 2);
}

} // namespace
