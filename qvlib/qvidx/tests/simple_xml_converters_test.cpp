// The converters to simple XML: the HTML switch, separators, comments, scripts, meta
// elements and nested tags of the three HTML converters, the text converter, the clean-up's
// one level of elements, and the three entities written and read back.
#include "qvidx/general_collection/simple_xml_converters.h"

#include <gtest/gtest.h>

#include <string>

#include "qvidx/general_collection/idx_parser.h"
#include "qvstd/d_string.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_parser.h"

namespace {

// Runs the HTML, text and clean-up converters over tables of source and wanted strings, comparing
// each output whole, so separators and blanks count as much as the text. The three HTML converters
// and the text converter share one signature and go through convert_to_simple_xml, which owns the
// buffer for one call. The odd meta names test instead feeds converter output to the XML parser,
// because its concern is whether the page can still be read. The last test takes the entity
// functions both ways and checks that escaping followed by unescaping gives back the input.
struct SimpleXmlCase {
    const char *source;
    const char *want;
};

// The buffer starts at size 10, so nearly every case also makes the converter grow it. The text is
// copied into a std::string before the buffer is freed, so the result may outlive it.
std::string convert_to_simple_xml(int (*convert)(d_string *, const char *), const char *source)
{
    d_string *out = init_d_string(10);
    EXPECT_EQ(convert(out, source), 1);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

TEST(SimpleXmlConverters, SimpleHtmlKeepsTheHtmlElementsText)
{
    // Each tag or line end inside html leaves one " . ", so "<p>Hi</p>" becomes " . Hi . ". Metas
    // become elements ahead of the body wherever they stand, yet still leave their separator in
    // it: two metas around "t" give " . t . ". In a meta's content "&" is escaped and "<" dropped.
    static const SimpleXmlCase kCases[] = {
        {"<p>Hi</p>", "<body></body>"},                                  // outside html: nothing
        {"Hi", "<body></body>"},
        {"<html lang=\"en\"><p>Hi</p></html>", "<body></body>"},         // attributes: an ordinary tag
        {"<html><p>Hi</p></html>", "<body> . Hi . </body>"},
        {"<HTML>a\nb\r</Html>tail", "<body>a . b . </body>"},             // line ends separate; case ignored
        {"<html><!-- x <p> -->a</html>", "<body> . a</body>"},
        {"<html>a<!-- never closed", "<body>a . </body>"},
        {"<html><script type=\"x\">if (a<b) {}</SCRIPT>b</html>", "<body> . b</body>"},
        {"<html><script>x</script></html>", "<body> . x . </body>"},     // no attributes: ordinary
        {"<html><script src=x>never closed", "<body> . </body>"},
        {"<html><meta name=\"author\" content=\"Bob & <Al\">t<meta name=\"b\" content=\"2\"></html>",
         "<author>Bob &amp; Al</author><b>2</b><body> . t . </body>"},
        {"<html><meta content=\"x\">t</html>", "<body> . t</body>"},     // no name: no element
        {"<html>R&D</html>", "<body>R&amp;D</body>"},
        {"<html>a<b <c>> d</html>", "<body>a .  d</body>"},               // nested "<" inside a tag
        {"<html>x > y</html>", "<body>x  y</body>"},                      // ">" is never text
        {"<html><p unterminated", "<body> . </body>"},
        {"", "<body></body>"},
    };
    for (const SimpleXmlCase &c : kCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert_to_simple_xml(parse_simple_html_to_simple_xml, c.source), c.want);
    }
}

TEST(SimpleXmlConverters, CleanedSimpleHtmlUsesSingleBlanks)
{
    // A run of tags and line ends shrinks to one blank, and a run before the first text gives
    // none: in the second case two closing tags and two line ends between "a" and "b" yield "a b".
    // Only separators are merged, not blanks of the source.
    static const SimpleXmlCase kCases[] = {
        {"<html><p>Hi</p><p>there</p>\n</html>", "<body>Hi there </body>"},
        {"<html><p><b>a</b></p>\n\nb</html>", "<body>a b</body>"},
        {"<html>a  b</html>", "<body>a  b</body>"},   // the text's own blanks stay
        {"<p>x</p>", "<body></body>"},
    };
    for (const SimpleXmlCase &c : kCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert_to_simple_xml(parse_simple_html_to_cleaned_simple_xml, c.source), c.want);
    }
}

TEST(SimpleXmlConverters, HtmlKeepsPqdTextAndPutsMetasFirst)
{
    // Text outside pqd_text is dropped, but metas are collected from anywhere, even after the
    // closing tag. A tag inside becomes one blank, while a line end vanishes without one, so
    // "in\nside" joins to "inside". The opening tag must match as a whole name: "pqd_textx" opens
    // nothing.
    static const SimpleXmlCase kCases[] = {
        {"<meta name=\"a\" content=\"1\">out<pqd_text>in<b>x</b></pqd_text>tail<META name=\"b\" content=\"2\">",
         "<a>1</a><b>2</b><pqd_text>in x </pqd_text>"},
        {"<PQD_TEXT class=\"y\">in\nside</pqd_text>", "<pqd_text>inside</pqd_text>"},   // attributes, case, line ends
        {"<pqd_textx>no</pqd_text>", "<pqd_text></pqd_text>"},
        {"<html>dropped</html>", "<pqd_text></pqd_text>"},
        {"<pqd_text>a &amp; b</pqd_text>", "<pqd_text>a &amp;amp; b</pqd_text>"},   // the source's entity kept as text
    };
    for (const SimpleXmlCase &c : kCases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(convert_to_simple_xml(parse_html_to_simple_xml, c.source), c.want);
    }
}

TEST(SimpleXmlConverters, TextIsOneEscapedBody)
{
    // Nothing is taken as markup here: each "&", "<" and ">" is escaped. Null input counts as
    // empty text and still yields a body element.
    EXPECT_EQ(convert_to_simple_xml(parse_text_to_simple_xml, "R&D a < b > c"), "<body>R&amp;D a &lt; b &gt; c</body>");
    EXPECT_EQ(convert_to_simple_xml(parse_text_to_simple_xml, ""), "<body></body>");
    EXPECT_EQ(convert_to_simple_xml(parse_text_to_simple_xml, nullptr), "<body></body>");
}

// A meta tag whose name cannot be an element name is left out; before, one such tag made
// the whole page unreadable and its collection skipped it.
TEST(SimpleXmlConverters, OddMetaNamesNeverMakeThePageUnreadable)
{
    struct Converter {
        int (*convert)(d_string *, const char *);
        const char *open;    // the page up to the meta tag
        const char *close;   // the text and the page's end after it
        const char *element;
    };
    static const Converter kConverters[] = {
        {parse_simple_html_to_simple_xml, "<html>", "kept</html>", "body"},
        {parse_simple_html_to_cleaned_simple_xml, "<html>", "kept</html>", "body"},
        {parse_html_to_simple_xml, "<pqd_text>", "kept</pqd_text>", "pqd_text"},
        {parse_html_to_simple_xml_idx_parser, "<pqd_text>", "kept</pqd_text>", "pqd_text"},
    };
    // Blank, tab, slash at either end or in the middle, and a leading "!" each make a name
    // unusable as an element. A colon is allowed, which the og:title meta on each page relies on.
    static const char *const kOddNames[] = {"Author Name", "a\tb", "/x", "x/", "a/b", "!--", "!x"};
    d_string *out = init_d_string(10);
    d_string *text = init_d_string(10);
    doc_xml *xml = init_doc_xml();
    options_xml *options = init_options_xml();
    ASSERT_TRUE(out != nullptr && text != nullptr && xml != nullptr && options != nullptr);
    // The converters' output starts straight with an element and carries no XML header, so the
    // parser must not insist on one.
    set_require_header_options_xml(options, 0);
    for (const Converter &c : kConverters) {
        for (const char *name : kOddNames) {
            // The odd meta comes first and a usable one follows, so a converter that gave up on
            // metas at the odd name would lose og:title and fail.
            std::string page = std::string(c.open) + "<meta name=\"" + name + "\" content=\"1\">" +
                               "<meta name=\"og:title\" content=\"T\">" + c.close;
            SCOPED_TRACE(page);
            // One output buffer, one text buffer and one XML document serve all 28 pages, so no
            // call may depend on finding them empty.
            ASSERT_EQ(c.convert(out, page.c_str()), 1);
            ASSERT_EQ(parse_with_options_xml(xml, get_buff_d_string(out), options), 1) << get_buff_d_string(out);
            get_element_data_doc_xml(text, xml, c.element);
            // Searched rather than compared, since the converters put different separators around
            // the same text.
            EXPECT_NE(std::string(get_buff_d_string(text)).find("kept"), std::string::npos);
            get_element_data_doc_xml(text, xml, "og:title");
            EXPECT_STREQ(get_buff_d_string(text), "T");
        }
    }
    free_options_xml(options);
    free_doc_xml(xml);
    free_d_string(text);
    free_d_string(out);
}

TEST(SimpleXmlConverters, CleanUpKeepsOneLevelOfElements)
{
    // Inside an element only its own closing tag counts as markup; other "<" and ">" are dropped
    // and their letters stay, so "<i>b</i>" becomes "ib/i". Between elements ">" is kept. "</bo"
    // does not match body and ends up as "/bo", whereas "</a" matches but lacks its ">", so the
    // output stops before it.
    static const SimpleXmlCase kCases[] = {
        {"<body>a<i>b</i>c</body>", "<body>aib/ic</body>"},
        {"<a>1</a>\n<b>2 > 1</b>", "<a>1</a>\n<b>2  1</b>"},
        {"x > y<a>1</a>", "x > y<a>1</a>"},
        {"<a>x</a><b", "<a>x</a>"},             // an unterminated tag ends the output
        {"<a>x</a", "<a>x"},
        {"<body>x</bo", "<body>x/bo"},
        {"<body>&amp;</body>", "<body>&amp;</body>"},
        {"", ""},
    };
    for (const SimpleXmlCase &c : kCases) {
        SCOPED_TRACE(c.source);
        d_string *out = init_d_string(10);
        EXPECT_EQ(clean_up_xml_document(out, c.source, 0), 1);
        EXPECT_STREQ(get_buff_d_string(out), c.want);
        free_d_string(out);
    }
}

TEST(SimpleXmlConverters, EntitiesRoundTrip)
{
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;" and is not read again as "<". Other
    // entities and unfinished ones, even a lone "&" at the end, stay as they are.
    static const SimpleXmlCase kDecode[] = {
        {"R&amp;D", "R&D"},       {"a &lt; b &gt; c", "a < b > c"}, {"&amp;lt;", "&lt;"},
        {"&nbsp;&am&", "&nbsp;&am&"}, {"&lt", "&lt"},                {"", ""},
    };
    for (const SimpleXmlCase &c : kDecode) {
        SCOPED_TRACE(c.source);
        d_string *s = strdup_d_string(c.source);
        unescape_simple_xml_d_string(s);
        EXPECT_STREQ(get_buff_d_string(s), c.want);
        // Decoding shortens the string in place, so the stored length must shrink with the text,
        // not just the terminator move.
        EXPECT_EQ(last_c_d_string(s), strlen(c.want));
        free_d_string(s);
    }
    // Holds an "&amp;" of its own, which must be escaped to "&amp;amp;"; left alone, it would come
    // back as a plain "&" and break the round trip.
    const std::string plain = "a&b<c>d &amp; &&<<>>";
    d_string *s = init_d_string(1);
    ASSERT_EQ(append_escaped_simple_xml(s, plain.data(), plain.size()), 1);
    EXPECT_STREQ(get_buff_d_string(s), "a&amp;b&lt;c&gt;d &amp;amp; &amp;&amp;&lt;&lt;&gt;&gt;");
    unescape_simple_xml_d_string(s);
    EXPECT_EQ(std::string(get_buff_d_string(s)), plain);
    free_d_string(s);
}

}   // namespace
