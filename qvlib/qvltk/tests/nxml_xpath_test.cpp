// Tests of nxml_xpath: XPath-subset steps and predicates over parsed documents, the joined
// text of a selection, the query's life cycle and the repository.
#include "qvltk/nxml_xpath.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/tests/lang_test_support.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_ntree.h"
#include "zade/hash_string.h"

namespace {

// Holds one query with the two engines it needs: xml_engine_ parses documents, engine_x_ parses
// expressions. A test calls use() to hand the query a document, then select() to run an expression
// and get the current set as a string. The base fixture is set up before these objects are made
// and torn down after they are removed.
class NxmlXpath : public lang_test::LangFixture {
  protected:
    void SetUp() override
    {
        lang_test::LangFixture::SetUp();
        xml_engine_ = init_nxml_engine();
        engine_x_ = init_nxml_xpath_engine();
        query_ = init_nxml_xpath();
        text_ = init_d_string(100);
        ASSERT_TRUE(xml_engine_ != nullptr && engine_x_ != nullptr && query_ != nullptr && text_ != nullptr);
    }
    void TearDown() override
    {
        free_d_string(text_);
        rm_nxml_xpath(query_, 0);
        rm_nxml_xpath_engine(engine_x_, 0);
        rm_nxml_engine(xml_engine_, 0);
        lang_test::LangFixture::TearDown();
    }
    // The ASSERT inside needs a function returning void, and on failure it leaves this helper
    // only, not the test that called it.
    void use(const char *xml)
    {
        nxml_doc *doc = init_nxml_doc();
        ASSERT_EQ(parse_doc_nxml(doc, xml, xml_engine_), 1) << xml;
        set_nxml_doc_nxml_xpath(query_, doc);
        rm_nxml_doc(doc, 0);   // the query holds its own use
    }
    // The selection as the texts of its entries joined by "|": "#" for a data node, "-" for
    // an empty entry; "fails" when the expression does not parse.
    std::string select(const char *expression)
    {
        if (parse_str_nxml_xpath(query_, expression, engine_x_) != 1)
            return "fails";
        return selection(query_);
    }
    // Takes the query as an argument so that a test can also print one of its own, as the
    // allocation test does. No current set and an empty set both give "".
    std::string selection(const nxml_xpath *query)
    {
        std::string out;
        for (uint32_t i = 0; query->current != nullptr && i < query->current->nb; i++) {
            if (i > 0)
                out += "|";
            // An entry can be null, so that is tested before the element is asked for its type. An
            // element that yields no text shows its name instead, so <c/> reads "<c>" and stays
            // distinct from an empty entry.
            dt_ntree_node *e = get_ith_elem_xpath(query, i);
            if (e == nullptr)
                out += "-";
            else if (get_tp_nxml_element(e) == NXML_TP_DATA)
                out += "#";
            else if (get_subtree_data_with_char_pos_nxml(text_, query->doc, e, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == 1)
                out += get_buff_d_string(text_);
            else
                out += std::string("<") + get_buff_d_string(e->name) + ">";
        }
        return out;
    }

    nxml_engine *xml_engine_ = nullptr;
    nxml_xpath_engine *engine_x_ = nullptr;
    nxml_xpath *query_ = nullptr;
    d_string *text_ = nullptr;
};

struct PathCase {
    const char *expression;
    const char *want;
};

TEST_F(NxmlXpath, StepsSelectInDocumentOrder)
{
    use("<a><b>1</b><c><b>2</b><d><b>3</b></d></c><b>4</b></a>");
    // Texts inside one element are joined by a space and entries by "|", so "1 2 3 4" is the
    // single element a while "1|4" is two b elements. A single slash takes children, so "//c/b"
    // finds only 2, whereas "/a/c[1]//b" goes down to 3 as well. A predicate that picks nothing,
    // such as "[0]" or "[x]", gives an empty selection and not a failure.
    const PathCase cases[] = {
        {"/a", "1 2 3 4"},
        {"/b", ""},
        {"/a/d", ""},                // a has no child d: nothing, not a
        {"/a/b", "1|4"},
        {"//b", "1|2|3|4"},
        {"/a[1]//b", "1|2|3|4"},
        {"/a/c[1]//b", "2|3"},
        {"//c/b", "2"},
        {"/a/b[2]", "4"},            // over the whole set
        {"//b[3]", "3"},
        {"/a/b[0]", ""},
        {"/a/b[3]", ""},
        {"/a/b[x]", ""},
        {"/a/c/*", "2|3"},
        {"/a /b", "fails"},
        {"/a//b", "fails"},          // "//" follows only "]" or starts the expression
        {"/a/b//c", "fails"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(select(c.expression), c.want);
    }
}

// A parse takes the sets of the parses before it again, emptied, before making more.
TEST_F(NxmlXpath, SetsAreKeptAcrossParsesAndEmptiedForReuse)
{
    use("<a><b>1</b><c><b>2</b></c><b>3</b></a>");
    // Each step fills a set of its own: //b holds 1, 2 and 3, the position test keeps 2 and 3, and
    // [1] keeps 2. That makes three sets.
    EXPECT_EQ(select("//b[position()>1][1]"), "2");
    EXPECT_EQ(query_->nb_made, 3U);
    // The address of the first set is kept to show below that the next parse uses the same object
    // again.
    nxml_xpath_node *first = static_cast<nxml_xpath_node *>(get_at_dp_tab(query_->sets, 0));
    EXPECT_EQ(select("/a/x"), "");
    EXPECT_EQ(query_->nb_made, 3U);
    // "/a/x" has two steps, so it uses two of the three sets already made.
    EXPECT_EQ(query_->nb_used, 2U);
    EXPECT_EQ(get_at_dp_tab(query_->sets, 0), first);
    // Entries left over from the earlier parses would show up here beside 1 and 3.
    EXPECT_EQ(select("/a/b"), "1|3");
}

// Each allocation of a parse refused in turn, on a fresh query whose sets must be made and
// grown: the parse either gives the whole selection or fails with no current set.
TEST_F(NxmlXpath, RefusedAllocationsNeverGiveAPartialSelection)
{
    // The items carry the texts 0 to 29, so "/l/i[position()>2][last()-1]" selects 28 and
    // "//i[first()+20]" selects 20.
    std::string xml = "<l>";
    for (int i = 0; i < 30; i++)
        xml += "<i>" + std::to_string(i) + "</i>";
    use((xml + "</l>").c_str());
    ASSERT_EQ(create_nxml_xpath_repository(), 1);   // the grammar is not built inside the loop
    for (const char *expression : {"/l/i[position()>2][last()-1]", "/*", "//i[first()+20]"}) {
        SCOPED_TRACE(expression);
        // The full answer is taken from the fixture's own query, with no allocation refused.
        const std::string want = select(expression);
        bool completed = false;
        // Each round refuses a later allocation, until a parse ends before the refusal is reached;
        // nth is then past the last allocation the parse makes. The upper limit keeps the loop
        // finite if that never happens.
        for (uint64_t nth = 1; !completed && nth < 100000; nth++) {
            nxml_xpath *query = init_nxml_xpath();
            ASSERT_NE(query, nullptr);
            set_nxml_doc_nxml_xpath(query, query_->doc);
            int rc = 0;
            {
                // This inner scope holds the refusal to the parse alone. The checks after it
                // allocate too, when they build strings, and must not be hit.
                qv_test::ErrorRecorder errors;
                qv_test::FailNthAllocation refuse(nth);
                rc = parse_str_nxml_xpath(query, expression, engine_x_);
                // Has to be read here, while refuse still exists.
                completed = !refuse.failed();
            }
            // A refusal may be survived, but a parse that reports success must then give the whole
            // selection.
            if (rc == 1) {
                EXPECT_EQ(selection(query), want) << nth;
            }
            if (query->failed) {
                EXPECT_TRUE(rc == 0 && query->current == nullptr) << nth;
            }
            // A round without a refusal has no reason to fail, so it must succeed.
            EXPECT_TRUE(!completed || rc == 1) << nth;
            rm_nxml_xpath(query, 0);
        }
        EXPECT_TRUE(completed);
    }
    EXPECT_EQ(delete_nxml_xpath_repository(), 1);
}

TEST_F(NxmlXpath, PositionFormsPickFromTheCurrentSet)
{
    use("<l><i>1</i><i>2</i><i>3</i><i>4</i></l>");
    // With four items, first()-k counts back from the end, so first()-1 is 4 and first()-4 is 1,
    // while first()-5 finds nothing. In the same way last()+k counts from the start: last()+1 is 1
    // and last()+2 is 2. Going past the other side does not wrap: first()+4 and last()-4 are
    // empty. Chained predicates count within the set already narrowed, so [position()>1][2] takes
    // the second of 2, 3 and 4, which is 3. Position() is accepted here although the syntax
    // checker refuses that spelling.
    const PathCase cases[] = {
        {"/l/i[last()]", "4"},         {"/l/i[LAST()]", "4"},          {"/l/i[first()]", "1"},
        {"/l/i[first()-1]", "4"},      {"/l/i[last()+1]", "1"},        {"/l/i[first()+1]", "2"},
        {"/l/i[last()-1]", "3"},       {"/l/i[last()+2]", "2"},        {"/l/i[first()-4]", "1"},
        {"/l/i[first()-5]", ""},       {"/l/i[last()-4]", ""},         {"/l/i[first()+4]", ""},
        {"/l/i[last()+0]", "1"},       {"/l/i[other()+2]", "1"},       {"/l/i[other()]", ""},
        {"/l/i[position()<=2]", "1|2"}, {"/l/i[position()=3]", "3"},   {"/l/i[Position()>2]", "3|4"},
        {"/l/i[position()>=4]", "4"},  {"/l/i[position()<2]", "1"},    {"/l/i[position()=0]", ""},
        {"/l/i[position()<0]", ""},    {"/l/i[other()>1]", "1|2|3|4"}, {"/l/i[2][first()]", "2"},
        {"/l/i[position()>1][2]", "3"},
        // A number without a leading digit reads as the integer 0.
        {"/l/i[position()>.55]", "1|2|3|4"}, {"/l/i[position()=.55]", ""}, {"/l/i[first()+.55]", "1"},
        {"/l/i[last()-.55]", "4"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(select(c.expression), c.want);
    }
}

TEST_F(NxmlXpath, NumericPredicatesReadTheLastChildOfTheName)
{
    // Book d has two prices and the last one, 15, decides: it passes price>10 but not price=10.
    // Book c, whose price opens with an element before the 20, and book g, which has no price,
    // appear in no result.
    use("<s><book>a<price>5</price></book><book>b<price>12.5</price></book>"
        "<book>c<price><x/>20</price></book><book>d<price>10</price><price>15</price></book>"
        "<book>e<price>10</price></book><book>f<price>-3</price></book><book>g</book></s>");
    // Values are compared as numbers and not as text: 10 satisfies >=10.0, and -3 is below -2.5.
    const PathCase cases[] = {
        {"/s/book[price>10]", "b 12.5|d 10 15"},
        {"/s/book[price=10]", "e 10"},
        {"/s/book[price>=10.0]", "b 12.5|d 10 15|e 10"},
        {"/s/book[price<0]", "f -3"},
        {"/s/book[price<-2.5]", "f -3"},
        {"/s/book[price<=5]", "a 5|f -3"},
        {"/s/book[cost>1]", ""},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(select(c.expression), c.want);
    }
}

TEST_F(NxmlXpath, NumbersReadTheSameUnderACommaDecimalLocale)
{
    // A reader that stopped at the full stop would see 10 in both values and in the limit, and
    // would select nothing.
    use("<s><p><v>10.25</v></p><p><v>10.75</v></p></s>");
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    const std::string got = select("/s/p[v>10.5]");
    // Restored before the comparison, so the comma locale does not outlast this test whatever the
    // result.
    setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(got, "10.75");
}

TEST_F(NxmlXpath, AttributePredicatesAndWildcards)
{
    use("<a><b id=\"x\">1</b><b id=\"y\" k=\"v\">2</b><b>3</b>t<c/></a>");
    const PathCase cases[] = {
        {"/a/b[@id]", "1|2"},
        {"/a/b[@id='x']", "1"},
        {"/a/b[@id=\"y\"]", "2"},
        {"/a/b[@id='z']", ""},
        {"/a/b[@*]", "1|2"},
        {"/a/b[@k][1]", "2"},
        {"/a/*", "1|2|3|#|<c>"},
        {"/*", "1 2 3 t|1|-|2|-|3|-|-|<c>"},
        {"/a/b[@id='x y']", "fails"},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(select(c.expression), c.want);
    }
}

TEST_F(NxmlXpath, CountIsOneForASelectionStartingAtTheRoot)
{
    use("<a><b>1</b><b>2</b></a>");
    // A null query and a query that has parsed nothing both count 0.
    EXPECT_EQ(get_nxml_xpath_nb_elems(nullptr), 0U);
    EXPECT_EQ(get_nxml_xpath_nb_elems(query_), 0U);
    ASSERT_EQ(parse_str_nxml_xpath(query_, "/*", engine_x_), 1);
    EXPECT_EQ(get_nxml_xpath_nb_elems(query_), 1U);
    ASSERT_EQ(parse_str_nxml_xpath(query_, "//b", engine_x_), 1);
    EXPECT_EQ(get_nxml_xpath_nb_elems(query_), 2U);
    // Valid indexes here are 0 and 1; one past the end answers null.
    EXPECT_EQ(get_ith_elem_xpath(query_, 2), nullptr);
    ASSERT_EQ(parse_str_nxml_xpath(query_, "/a", engine_x_), 1);
    EXPECT_EQ(get_nxml_xpath_nb_elems(query_), 1U);
    // A failed parse keeps what the steps before the error made.
    EXPECT_EQ(parse_str_nxml_xpath(query_, "/a/b[", engine_x_), 0);
    // The two b elements selected by "/a/b" are still the current set after the open bracket
    // failed.
    EXPECT_EQ(get_nxml_xpath_nb_elems(query_), 2U);
    d_string *message = init_d_string(100);
    // The message is fetched from the parser engine that belongs to the expression engine's regex
    // member.
    EXPECT_EQ(get_parse_error_message_ty(message, get_ty_engine_treg_engine(engine_x_->regex)), 1);
    EXPECT_NE(std::string(get_buff_d_string(message)).find("parse error"), std::string::npos);
    free_d_string(message);
}

TEST_F(NxmlXpath, SelectionTextJoinsElementsWithTheSeparatorAsWritten)
{
    // 1 at 6, 2 at 16 (after "<b>1</b><b>").
    use("<a><b>1</b><b>2 x</b><c>3</c></a>");
    tokenizer_o *words = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    dl_tab *positions = init_dl_tab(4);
    dl_tab *anchors = init_dl_tab(4);
    // Starts at a wrong value, so the 6 expected below shows that the call sets the count and does
    // not add to it.
    uint32_t nb_positions = 99;
    uint32_t nb_anchors = 0;
    ASSERT_EQ(parse_str_nxml_xpath(query_, "/a/b", engine_x_), 1);
    EXPECT_EQ(get_nxml_xpath_data_with_char_pos_and_separtor(text_, query_, &nb_anchors, anchors, &nb_positions,
                                                             positions, words, nullptr, "#S"),
              1);
    EXPECT_STREQ(get_buff_d_string(text_), "1#S2 x");
    ASSERT_EQ(nb_positions, 6U);
    // One position for each character of "1#S2 x". The separator has no place in the document, so
    // # and S take the position of the 1 before them, which is 6. The 2 is at 14, the space at 15
    // and the x at 16.
    const int32_t want_positions[] = {6, 6, 6, 14, 15, 16};
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(get_at_dl_tab(positions, i), want_positions[i]) << i;
    // 1, then the separator's token S at the end of 1, then 2 and x.
    ASSERT_EQ(nb_anchors, 4U);
    // Pairs of first and last position, one pair for each token, so four anchors fill eight
    // entries. The # is not in the tokenizer's character set and makes no token, while S does and
    // takes the pair 6, 6.
    const int32_t want_anchors[] = {6, 6, 6, 6, 14, 14, 16, 16};
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(get_at_dl_tab(anchors, i), want_anchors[i]) << i;
    // Positions alone, then anchors alone: each table as when both are asked for.
    EXPECT_EQ(get_nxml_xpath_data_with_char_pos_and_separtor(text_, query_, &nb_anchors, nullptr, &nb_positions,
                                                             positions, words, nullptr, "#S"),
              1);
    EXPECT_STREQ(get_buff_d_string(text_), "1#S2 x");
    ASSERT_EQ(nb_positions, 6U);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(get_at_dl_tab(positions, i), want_positions[i]) << i;
    EXPECT_EQ(nb_anchors, 4U);
    // Reset so that the 4 checked next has to come from this call and not from the one before.
    nb_anchors = 0;
    EXPECT_EQ(get_nxml_xpath_data_with_char_pos_and_separtor(text_, query_, &nb_anchors, anchors, nullptr, nullptr,
                                                             words, nullptr, "#S"),
              1);
    EXPECT_STREQ(get_buff_d_string(text_), "1#S2 x");
    ASSERT_EQ(nb_anchors, 4U);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(get_at_dl_tab(anchors, i), want_anchors[i]) << i;
    // A tagged element contributes nothing; the root stands alone.
    hash_string *tags = init_hash_string(16, 1);
    add_elt_hash_string(tags, "b", 1);
    // Of the children b, b and c only c is untagged, so the result is its 3, with no separator
    // left over from the two that were dropped.
    ASSERT_EQ(parse_str_nxml_xpath(query_, "/a/*", engine_x_), 1);
    EXPECT_EQ(get_nxml_xpath_data_with_char_pos_and_separtor(text_, query_, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, tags, "|"),
              1);
    EXPECT_STREQ(get_buff_d_string(text_), "3");
    ASSERT_EQ(parse_str_nxml_xpath(query_, "/*", engine_x_), 1);
    EXPECT_EQ(get_nxml_xpath_data_with_char_pos_and_separtor(text_, query_, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, tags, "|"),
              1);
    // Within the root's text the tagged elements keep their contents between their tags, and the
    // separator stands before the 3 of c.
    EXPECT_STREQ(get_buff_d_string(text_), "<b> 1 </b> <b> 2 x </b> | 3");
    ASSERT_EQ(parse_str_nxml_xpath(query_, "/z", engine_x_), 1);
    // An empty selection is reported by the return value 0, where the calls above returned 1.
    EXPECT_EQ(get_nxml_xpath_data_with_char_pos_and_separtor(text_, query_, nullptr, nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, "|"),
              0);
    rm_hash_string(tags, 0);
    free_dl_tab(positions);
    free_dl_tab(anchors);
    rm_tokenizer_o(words, 0);
}

TEST_F(NxmlXpath, WithoutADocumentEveryStepSelectsNothing)
{
    // The expression itself still parses, since select() answers "" and not "fails".
    EXPECT_EQ(select("/a/b[1]"), "");
    EXPECT_EQ(get_nxml_xpath_nb_elems(query_), 0U);
    qv_test::ErrorRecorder errors;
    set_nxml_doc_nxml_xpath(query_, nullptr);
    EXPECT_EQ(errors.last(), "NXML_DOC is invalid");
    qv_test::ScratchDir dir;
    const std::string bad = dir.write("bad.xml", "<a><b></c></a>");
    set_xml_file_nxml_xpath(query_, bad.c_str());
    // The parser's own reason must be part of the reported error, so a search is used in place of
    // an exact comparison.
    EXPECT_NE(errors.last().find("Start tag b doesn't match end tag c."), std::string::npos) << errors.last();
    set_xml_file_nxml_xpath(query_, dir.at("absent.xml").c_str());
    EXPECT_EQ(errors.last(), "Unable to parse the document " + dir.at("absent.xml"));
    // Neither the null document nor the two failed files gave the query a document.
    EXPECT_EQ(query_->doc, nullptr);
    set_xml_file_nxml_xpath(query_, dir.write("good.xml", "<a><b>1</b></a>").c_str());
    EXPECT_EQ(select("/a/b"), "1");
}

// The same answers from a private grammar, from the XPath repository, and from the
// built-in languages written to a file and read back.
TEST_F(NxmlXpath, RepositoriesAnswerTheSame)
{
    use("<l><i a=\"1\">1</i><i>2</i><i>3</i></l>");
    // The last expression does not parse, so refusals are compared between the repositories as
    // well as selections.
    const char *const expressions[] = {"/l/i[last()-1]", "//i[@a]", "/l/*", "/l/i[position()>1]", "/l/i x"};
    // Each call goes through the same query_ and engine_x_, which therefore have to cope with
    // repositories appearing, vanishing and being replaced between calls.
    auto answers = [&]() {
        std::string all;
        for (const char *e : expressions)
            all += select(e) + "\n";
        return all;
    };
    // No XPath repository exists yet, so these reference answers come from the private grammar.
    const std::string alone = answers();
    ASSERT_EQ(create_nxml_xpath_repository(), 1);
    // A second creation adds a use to the existing repository. The first deletion below therefore
    // leaves it in place, the second removes it, and the third finds nothing and returns 0.
    ASSERT_EQ(create_nxml_xpath_repository(), 1);
    EXPECT_NE(get_nxml_xpath_repository()->grammar, nullptr);
    EXPECT_EQ(answers(), alone);
    EXPECT_EQ(delete_nxml_xpath_repository(), 1);
    EXPECT_NE(get_nxml_xpath_repository(), nullptr);
    EXPECT_EQ(delete_nxml_xpath_repository(), 1);
    EXPECT_EQ(get_nxml_xpath_repository(), nullptr);
    EXPECT_EQ(delete_nxml_xpath_repository(), 0);

    qv_test::ScratchDir dir;
    const std::string path = dir.at("languages.bin");
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(write_rep_parse_repository(out), 1);
    p_fclose(out);
    ASSERT_NE(set_parse_repository(path.c_str()), nullptr);
    // First the private grammar answers over the languages read back from the file; then an XPath
    // repository created after the reload must give the same.
    EXPECT_EQ(answers(), alone);
    ASSERT_EQ(create_nxml_xpath_repository(), 1);
    EXPECT_EQ(answers(), alone);
    EXPECT_EQ(delete_nxml_xpath_repository(), 1);
}

} // namespace
