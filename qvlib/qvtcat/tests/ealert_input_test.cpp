#include "qvtcat/alerts/ealert_input.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ealert_input_fixture.h"
#include "qvstd/d_string.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvzp/xml_doc.h"

using ealert_test::Routing;

namespace {

TEST(EalertInput, FormatNamesAreExact)
{
    ealert_input *input = init_ealert_input();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->use_doc_xml, 1);
    struct Case {
        const char *name;
        int ok;
        int32_t format;
    };
    const Case cases[] = {{"txt", 1, 1}, {"html", 1, 2},  {"xml", 1, 3},   {"pqd_html", 1, 4},
                          {"XML", 0, 4}, {"text", 0, 4},  {"", 0, 4},      {"pqd_html ", 0, 4}};
    for (const Case &c : cases) {
        EXPECT_EQ(set_format_ealert_input(input, c.name), c.ok) << c.name;
        EXPECT_EQ(input->input_format, c.format) << c.name;
    }
    EXPECT_EQ(set_string_ealert_input(input, "abc"), 1);
    EXPECT_EQ(input->text_length, 3u);
    EXPECT_STREQ(get_buff_d_string(input->text), "abc");
    rm_ealert_input(input, 0);
}

// Categories named by rule numbers come back as rows whatever the format, and text with
// markup characters ('&' here) still makes a document.
TEST(EalertInput, DocumentsOfEachFormatRouteToTheirRules)
{
    Routing r;
    struct Case {
        const char *format;
        std::string text;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"xml", "<doc><text>a pear and a kiwi</text></doc>", {"0", "3"}},
        {"xml", "<doc><text>nothing</text></doc>", {}},
        // Plain text goes through the HTML conversion too: an unclosed '<' ends it.
        {"txt", "plum & pear < apple", {"1", "0"}},
        {"html", "<html><body><b>apple</b> &amp; kiwi</body></html>", {"2", "3"}},
        {"pqd_html",
         "<html><head><meta name=\"author\" content=\"x\"><script type=\"a\">pear</script></head>\r\n"
         "<body>plum<pqd_text class=\"a\">the <i>kiwi</i> & co<!-- apple --></pqd_text></body></html>",
         {"3"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> got = r.route(c.text, c.format);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.ids;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.format << ": " << c.text;
    }
}

TEST(EalertInput, TheParsersDocumentServesWhenTheSmallModelIsOff)
{
    Routing r;
    r.input->use_doc_xml = 0;
    EXPECT_EQ(r.route("<doc><text>plum</text></doc>", "xml"), std::vector<std::string>{"1"});
    // Decoded entities are text, not markup: the wrapped text has its markup characters
    // escaped.
    EXPECT_EQ(r.route("pear &lt;plum&gt; &amp; more", "html"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(r.route("AT&T pear", "txt"), std::vector<std::string>{"0"});
    // The engine's own input keeps its documents.
    EXPECT_EQ(r.route("<doc><text>apple</text></doc>", "xml"), std::vector<std::string>{"2"});
}

// Restrict tags (from a routing run's restrict-tags file) shape XML documents and pages; the
// text formats' own wrapper still routes.
TEST(EalertInput, RestrictTagsLeaveTheTextFormatsRouting)
{
    Routing r;
    add_restrict_tags_options_xml(r.input->options, "text");
    EXPECT_EQ(r.route("<doc><text>pear</text><body>kiwi</body></doc>", "xml"), std::vector<std::string>{"0"});
    EXPECT_EQ(r.route("pear", "txt"), std::vector<std::string>{"0"});
    EXPECT_EQ(r.route("<p>plum</p>", "html"), std::vector<std::string>{"1"});
    EXPECT_EQ(r.route("<pqd_text>pear</pqd_text>", "pqd_html"), std::vector<std::string>{});
}

TEST(EalertInput, PqdPagesKeepTheirMetaElementsAndArticle)
{
    Routing r;
    const std::string page = "<META name=\"Title\" content=\"a <b> c\"><meta name=\"bad name\" content=\"y\">"
                             "<meta name=\"og:site\" content=\"S&amp;P\"><meta name=\"lonely\"><meta content=\"z\">"
                             "<Pqd_Text>one<br>two</PQD_TEXT>three";
    ASSERT_EQ(set_string_ealert_input(r.input, page.c_str()), 1);
    ASSERT_EQ(set_format_ealert_input(r.input, "pqd_html"), 1);
    ASSERT_NE(format_in_xml_ealert_input(r.input, r.engine), 0);
    // The meta tag ends at its first '>', inside the content; a meta tag without both a name
    // and a content gives no element.
    EXPECT_STREQ(get_buff_d_string(r.engine->scratch), "<Title>a b</Title><og:site>S&amp;P</og:site><pqd_text>one two</pqd_text>");
    // A meta name no tag can carry is left out rather than losing the page.
    EXPECT_EQ(r.route("<meta name=\"a b\" content=\"y\"><pqd_text>kiwi</pqd_text>", "pqd_html"),
              std::vector<std::string>{"3"});
}

TEST(EalertInput, NoCategoriserOrNoDocumentGivesNoRows)
{
    Routing r;
    EXPECT_EQ(r.route("", "xml"), std::vector<std::string>{"unparsed"});
    EXPECT_EQ(r.route("   ", "pqd_html"), std::vector<std::string>{});
    rm_mcatobj(r.set->categoriser, 0);
    r.set->categoriser = nullptr;
    EXPECT_EQ(r.route("<doc><text>pear</text></doc>", "xml"), std::vector<std::string>{});
    EXPECT_EQ(route_ealert(nullptr, r.input, r.set, r.engine), 0);
}

}  // namespace


