// HTML conversions into strings: each conversion's zone, blanks, line ends, scripts,
// comments, meta and title tags over a table of small pages, and the two page-to-text forms.
#include "qvix/build/ig_doc_parsers.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvstd/html_text.h"

namespace {

// Owns one string for the length of a test and frees it on every way out, including the early
// return of a failed ASSERT.
struct DString {
    d_string *s = init_d_string(16);
    ~DString() { free_d_string(s); }
    // Reads up to the first zero byte, which is enough for the plain text compared here.
    std::string text() const { return get_buff_d_string(s); }
};

using conversion = int (*)(d_string *out, const char *html);

struct ConversionCase {
    // Printed when a row fails; the prefix names the conversion and the rest the rule the row
    // fixes.
    const char *what;
    conversion convert;
    const char *html;
    const char *want;
};

// The test framework prints a parameter through this operator; without it a failing row would be
// shown as raw bytes.
std::ostream &operator<<(std::ostream &os, const ConversionCase &c)
{
    return os << c.what;
}

class HtmlConversion : public testing::TestWithParam<ConversionCase> {};

// Runs once per row of kConversions and compares the whole output, blanks included.
TEST_P(HtmlConversion, GivesTheDocumentedString)
{
    const ConversionCase &c = GetParam();
    DString out;
    // Old content in the output shows whether a conversion replaces it; one that appended would
    // give "stale" in front of the wanted text.
    strcpy_d_string(out.s, "stale");
    ASSERT_EQ(c.convert(out.s, c.html), 1);
    EXPECT_EQ(out.text(), c.want);
}

// Short names for the table. The four functions share one signature, an output string and a page,
// and give 1 on success.
const conversion kSimple = ig_parse_simple_html_to_simple_xml;
const conversion kClean = ig_parse_simple_html_clean_to_xml;
const conversion kZone = ig_parse_zone_html_to_xml;
const conversion kChinese = chinese_miposearch_html_to_xml;

// Blanks are counted exactly. In the simple form CR and LF each become " . ", so "a\nb\r\nc" gives
// "a . b .  . c". In the zone form tags before the zone leave their blanks too: the two html tags
// ahead of PQD_TEXT give the two blanks before "y", while the opening tag of the zone adds none.
// The cleaning form joins "</p>\n\n<br><p>" into one blank and drops a leading one, but keeps the
// blank a last tag leaves, hence "a b " with a blank at its end.
const ConversionCase kConversions[] = {
    // The simple conversion: every tag one blank, wherever it stands; only the zone's text.
    {"simple: no html element, blanks only", kSimple, "<p>Hello</p>", "<?xml?><body>  </body>"},
    {"simple: html with an attribute opens the zone", kSimple, "<html lang=\"en\">Hello<br>world</html>",
     "<?xml?><body>Hello world</body>"},
    {"simple: a line end is a full stop", kSimple, "<html>a\nb\r\nc</html>", "<?xml?><body>a . b .  . c</body>"},
    {"simple: a bare script is an ordinary tag", kSimple, "<html><script>x</script>y</html>",
     "<?xml?><body> x y</body>"},
    {"simple: a script with attributes is skipped", kSimple, "<html><script type=\"t\">x<b></script>y</html>",
     "<?xml?><body> y</body>"},
    {"simple: meta tags are dropped", kSimple, "<html><meta name=\"author\" content=\"Jo\">t</html>",
     "<?xml?><body> t</body>"},
    {"simple: a comment ends after the > following --", kSimple, "<html>a<!-- b > -- c >d</html>",
     "<?xml?><body>a d</body>"},
    {"simple: an unclosed comment ends the scan", kSimple, "<html>a<!-- b -- c", "<?xml?><body>a</body>"},
    {"simple: nested < > inside a tag", kSimple, "<html>a<b <c>>d</html>", "<?xml?><body>a d</body>"},
    {"simple: > outside tags is dropped", kSimple, "<html>a>b</html>", "<?xml?><body>ab</body>"},
    {"simple: tag names in any case", kSimple, "<HTML>x</Html>y<HtMl>z", "<?xml?><body>xz</body>"},
    {"simple: entities stay as written", kSimple, "<html>&amp;&lt;</html>", "<?xml?><body>&amp;&lt;</body>"},
    {"simple: an unclosed tag runs to the end", kSimple, "<html>a<b c", "<?xml?><body>a </body>"},
    {"simple: empty page", kSimple, "", "<?xml?><body></body>"},
    {"simple: null page", kSimple, nullptr, "<?xml?><body></body>"},

    // The cleaning conversion: one blank, never doubled nor leading; only "<html>" opens.
    {"clean: html with an attribute does not open", kClean, "<html lang=\"en\">Hello<br>world</html>",
     "<body></body>"},
    {"clean: a line end is one blank", kClean, "<html>a\nb</html>", "<body>a b</body>"},
    {"clean: blanks never doubled", kClean, "<html><p>a</p>\n\n<br><p>b</p></html>", "<body>a b </body>"},
    {"clean: meta elements come first, in order", kClean,
     "<meta name=\"author\" content=\"Jo\"><html>t<META NAME=\"kw\" content=\"x<y\"></html>",
     "<author>Jo</author><kw>xy</kw><body>t </body>"},
    {"clean: a meta without a quoted name is not kept", kClean, "<meta name=author content=\"Jo\"><html>t</html>",
     "<body>t</body>"},
    {"clean: a meta name must stand as an attribute", kClean, "<meta itemname=\"a\" content=\"b\"><html>t</html>",
     "<body>t</body>"},

    // The zone-based conversion: pqd_text is the zone, each CR and LF a blank first (dropped,
    // they would join the words on either side).
    {"zone: meta then zone", kZone, "<meta name=\"author\" content=\"Jo\"><pqd_text>a\r\nb</pqd_text>x",
     "<author>Jo</author><pqd_text> a  b</pqd_text>"},
    {"zone: never closed collects to the end", kZone, "<pqd_text>abc<i>d", "<pqd_text>abc d</pqd_text>"},
    {"zone: the html element plays no part", kZone, "<html>x</html><PQD_TEXT>y</pqd_text>",
     "<pqd_text>  y</pqd_text>"},
    {"zone: a bare script stays text", kZone, "<pqd_text><script>s</script></pqd_text>",
     "<pqd_text> s </pqd_text>"},

    // The Chinese-search form: title apart, bare scripts and styles skipped, unquoted names.
    {"chinese: a whole page", kChinese,
     "<html><head><title>T</title><meta name=author content=\"Jo\"></head>"
     "<body>Hi<script>x</script><style>s</style> there</body></html>",
     "<author>Jo</author>\n<body>\nHi  there \n</body>\n<title>T</title>\n"},
    {"chinese: a bare script leaves nothing", kChinese, "<html>a<script>b</script>c</html>",
     "<body>\na c\n</body>\n<title></title>\n"},
    {"chinese: quoted meta name", kChinese, "<meta name=\"author\" content=\"Jo\"><html>t</html>",
     "<author>Jo</author>\n<body>\nt\n</body>\n<title></title>\n"},
    {"chinese: a title outside the zone and unclosed", kChinese, "<html>a</html><title>Open",
     "<body>\na\n</body>\n<title>Open</title>\n"},
    {"chinese: html with attributes opens", kChinese, "<html dir=\"rtl\">x\ny</html>",
     "<body>\nx y\n</body>\n<title></title>\n"},
};

// Each row becomes a test of its own, numbered by its place, so a row put in the middle shifts the
// numbers after it. The description is the steadier way to find a row.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlConversion, testing::ValuesIn(kConversions));

// The meta tag adds no element here, unlike in the cleaning form, and the blank it would leave is
// a leading one, so none appears. The skipped style leaves one blank between its neighbours: "x
// z".
TEST(HtmlToText, TitleApartAndMetaAsAnOrdinaryTag)
{
    DString title, text;
    // Only the text is filled beforehand, since the text is what must be replaced; the title
    // starts empty.
    strcpy_d_string(text.s, "stale");
    ASSERT_EQ(tqx_html_to_text(title.s, text.s,
                               "<html><TITLE>Page</TITLE><meta name=\"a\" content=\"b\">x<style>y</style>z</html>"),
              1);
    EXPECT_EQ(title.text(), "Page");
    EXPECT_EQ(text.text(), "x z");
}

// This form writes the title only when it finds one, so a caller that reuses a title string must
// empty it between pages. NewFormTakesTheFirstTitleAsWrittenAndConvertsTheWholePage shows the
// other form emptying it.
TEST(HtmlToText, APageWithoutTitleLeavesTheTitleAlone)
{
    DString title, text;
    // A known value tells a title left alone from one that was cleared.
    strcpy_d_string(title.s, "before");
    ASSERT_EQ(tqx_html_to_text(title.s, text.s, "<html>only text</html>"), 1);
    EXPECT_EQ(title.text(), "before");
    EXPECT_EQ(text.text(), "only text");
    // A "<title>" inside a skipped script is no title either.
    ASSERT_EQ(tqx_html_to_text(title.s, text.s, "<html><script><title>no</title></script>t</html>"), 1);
    // The value has now survived two calls, the second with a title element that was skipped along
    // with its script.
    EXPECT_EQ(title.text(), "before");
}

TEST(HtmlToText, NewFormTakesTheFirstTitleAsWrittenAndConvertsTheWholePage)
{
    // Mixed case in the tags checks that they are matched in any case, and the second title that
    // the first one wins.
    const char *page = "<HTML><Title>My Page</TITLE><body>a &amp; b<title>second</title></body></HTML>";
    DString title, text, direct;
    // Must be gone afterwards, so the new title replaces the old one.
    strcpy_d_string(title.s, "stale");
    ASSERT_EQ(new_tqx_html_to_text(title.s, text.s, page), 1);
    EXPECT_EQ(title.text(), "My Page");
    static const unsigned char zeros[256] = {};
    // The expected text comes from converting the whole page directly with the same function
    // family, so the comparison follows that converter instead of repeating its rules here.
    ASSERT_NE(fast_html_to_text(direct.s, page, 1, zeros, 0), nullptr);
    EXPECT_EQ(text.text(), direct.text());
    // Equal strings alone could both be wrong, so one fact is fixed by hand: "&amp;" arrives
    // decoded as "&".
    EXPECT_NE(text.text().find("a & b"), std::string::npos);

    // A closing tag before the opening one, or none at all: no title.
    for (const char *untitled : {"</title>x<title>y", "<title>never closed", "plain"}) {
        SCOPED_TRACE(untitled);
        // The title still holds "My Page" on the first pass, so an empty result shows that it was
        // cleared and not merely left unset. In the first page a closing tag stands before the
        // opening one, so the search for the end has to start after the opening tag.
        ASSERT_EQ(new_tqx_html_to_text(title.s, text.s, untitled), 1);
        EXPECT_EQ(title.text(), "");
    }
}

}  // namespace
