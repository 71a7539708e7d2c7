// HTML to text: the conversion rules byte for byte (tags, scripts, comments, dump markers,
// entities, meta text), inputs cut by an explicit length, the entity decoder alone.
#include "qvstd/html_text.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"

namespace {

// StringPtr calls this when it goes out of scope, so a string is released through free_d_string
// even when an ASSERT leaves the test body early. unique_ptr does not call its deleter on a null
// pointer.
struct FreeString {
    void operator()(d_string *s) const { free_d_string(s); }
};
using StringPtr = std::unique_ptr<d_string, FreeString>;

// Serves both tables below: the one from qv_alloc0 and the one from create_control_char are
// released with qv_free, not with delete.
struct FreeTable {
    void operator()(unsigned char *t) const { qv_free(t); }
};
using TablePtr = std::unique_ptr<unsigned char, FreeTable>;

// The rows of kConvert are built before any test runs, so they name a table by this tag;
// Tables::get turns the tag into a pointer once the tables exist.
enum class Table { zero, standard };

constexpr uint32_t kWhole = HTML_TEXT_TO_NUL;

// The test passes input as a bare pointer, so the size of the string never reaches the converter.
// A row with a NUL inside needs an explicit length, as kWhole would end the walk at that NUL. An
// explicit length must not exceed the bytes that input holds.
struct ConvertCase {
    std::string input;
    // Otherwise a count of input bytes, not of output: 4 on "x<br>y" covers "x<br", whose tag is
    // not closed within the range, and gives "x".
    uint32_t length;     // kWhole: up to the NUL
    // With 1, a description or keywords tag yields its decoded content; with 0 the same tag leaves
    // a single space. The upper-case META NAME=keywords form is taken with either value and keeps
    // its quotes and entities.
    int32_t meta;
    Table table;
    std::string want;
};

// Written as std::string so that NUL and high bytes stay exact.
const ConvertCase kConvert[] = {
    // Tags and the single space they leave.
    {"", kWhole, 0, Table::zero, ""},
    {"a<p>b", kWhole, 0, Table::zero, "a b"},
    {"a <p>b", kWhole, 0, Table::zero, "a b"},
    {"a<p><p>b", kWhole, 0, Table::zero, "a b"},
    {"<p>text", kWhole, 0, Table::zero, " text"},
    {"<p></p>", kWhole, 0, Table::zero, " "},
    {"<!DOCTYPE html>a", kWhole, 0, Table::zero, " a"},
    {"a<b", kWhole, 0, Table::zero, "a"},
    {"a < b", kWhole, 0, Table::zero, "a "},
    {"<a href=\"x>y\">z", kWhole, 0, Table::zero, " y\">z"},   // quotes inside a tag are not respected
    // Scripts, comments and styles are dropped; without their end, so is the rest.
    {"a<script>x</script>b", kWhole, 0, Table::zero, "ab"},
    {"a<SCRIPT>x</script>b", kWhole, 0, Table::zero, "ab"},
    {"a<script type=x>x</SCRIPT>b", kWhole, 0, Table::zero, "ab"},
    {"a<Script>x</Script>b", kWhole, 0, Table::zero, "a x b"},
    {"a<script>x", kWhole, 0, Table::zero, "a"},
    {"a<script>x</scrip></style></SCRIPT>b", kWhole, 0, Table::zero, "ab"},
    {"a<style>x</script></STYLE>b</style>c", kWhole, 0, Table::zero, "ab c"},
    {"a<!-- x -->b", kWhole, 0, Table::zero, "ab"},
    {"a<!-- <p> -->b", kWhole, 0, Table::zero, "ab"},
    {"a<!-- x", kWhole, 0, Table::zero, "a"},
    {"a<style>p{}</STYLE>b", kWhole, 0, Table::zero, "ab"},
    {"a<STYLE>p{}", kWhole, 0, Table::zero, "a"},
    // Bold is dropped; a few tags become line breaks, other spellings are plain tags.
    {"a<b>b</b>", kWhole, 0, Table::zero, "ab"},
    {"a<\\b>b", kWhole, 0, Table::zero, "ab"},
    {"x<br>y", kWhole, 0, Table::zero, "x\ny"},
    {"x<tr>y", kWhole, 0, Table::zero, "x\ny"},
    {"x<td>y", kWhole, 0, Table::zero, "x\ny"},
    {"x<\\tr>y", kWhole, 0, Table::zero, "x\ny"},
    {"x<\\td>y", kWhole, 0, Table::zero, "x\ny"},
    {"x <br>y", kWhole, 0, Table::zero, "x \ny"},
    {"x</td>y", kWhole, 0, Table::zero, "x y"},
    {"x</tr>y", kWhole, 0, Table::zero, "x y"},
    {"x<BR>y", kWhole, 0, Table::zero, "x y"},
    {"x<br/>y", kWhole, 0, Table::zero, "x y"},
    {"x<td class=c>y", kWhole, 0, Table::zero, "x y"},
    // Everything else is copied: whitespace, line ends, control bytes, high bytes.
    {"a \t\r\n\x01\xE9 b", kWhole, 0, Table::zero, "a \t\r\n\x01\xE9 b"},
    // Crawler dump markers.
    {"__KESTRAND DOC 12 http://x/\n__CONTENT\n<p>hi__ENDCONTENT\n", kWhole, 0, Table::zero, " hi"},
    {"__KESTRAND DOC 12 no content marker", kWhole, 0, Table::zero, ""},
    {"a__b", kWhole, 0, Table::zero, "a__b"},
    {"a_", kWhole, 0, Table::zero, "a_"},
    {"___ENDCONTENT\nz", kWhole, 0, Table::zero, "_z"},
    {"__ENDCONTENT", kWhole, 0, Table::zero, "__ENDCONTENT"},
    // Named entities: with or without ';', case-sensitive, one pass.
    {"&eacute;", kWhole, 0, Table::zero, "\xE9"},
    {"&eacute", kWhole, 0, Table::zero, "\xE9"},
    {"&#233;", kWhole, 0, Table::zero, "\xE9"},
    {"&Ccedil;", kWhole, 0, Table::zero, "\xC7"},
    {"&quot;&amp;&lt;&gt;", kWhole, 0, Table::zero, "\"&<>"},
    {"&iexcl;&yuml;&times;&divide;&THORN;&szlig;", kWhole, 0, Table::zero, "\xA1\xFF\xD7\xF7\xDE\xDF"},
    {"&frac34;&sup1;&AElig;&ETH;", kWhole, 0, Table::zero, "\xBE\xB9\xC6\xD0"},
    {"&amp;lt;", kWhole, 0, Table::zero, "&lt;"},
    {"&ltx", kWhole, 0, Table::zero, "<x"},
    {"&notin;", kWhole, 0, Table::zero, "\xACin;"},
    {"&AMP;", kWhole, 0, Table::zero, "&AMP;"},
    {"&#39;", kWhole, 0, Table::zero, "&#39;"},
    {"&hellip;", kWhole, 0, Table::zero, "&hellip;"},
    {"& b", kWhole, 0, Table::zero, "& b"},
    {"a&", kWhole, 0, Table::zero, "a&"},
    {"&&amp;", kWhole, 0, Table::zero, "&&"},
    // Numeric entities: exactly three digits and ';', for 9, 10, 13 and 32 to 255.
    {"&#009;&#010;&#013;&#032;&#255;", kWhole, 0, Table::zero, "\t\n\r \xFF"},
    {"&#011;", kWhole, 0, Table::zero, "&#011;"},
    {"&#031;", kWhole, 0, Table::zero, "&#031;"},
    {"&#256;", kWhole, 0, Table::zero, "&#256;"},
    {"&#0233;", kWhole, 0, Table::zero, "&#0233;"},
    {"&#x41;", kWhole, 0, Table::zero, "&#x41;"},
    {"&#233", kWhole, 0, Table::zero, "&#233"},
    // The control-character table turns decoded entities only into spaces.
    {"&nbsp;", kWhole, 0, Table::standard, " "},
    {"&nbsp;", kWhole, 0, Table::zero, "\xA0"},
    {"&#160;x", kWhole, 0, Table::standard, " x"},
    {"\xA0", kWhole, 0, Table::standard, "\xA0"},
    // Upper-case keyword meta tags, whatever meta says: content copied as it stands.
    {"<META NAME='keywords' CONTENT='red, blue'>x", kWhole, 0, Table::zero, "'red, blue'x"},
    {"<META NAME=\"keywords\" CONTENT=\"a&amp;b\">x", kWhole, 0, Table::zero, "\"a&amp;b\"x"},
    {"<META NAME=keywords CONTENT=red", kWhole, 0, Table::zero, "red"},
    {"<META NAME=description CONTENT=x>y", kWhole, 1, Table::zero, " y"},
    {"<META NAME=\"keywords\" CONTENT=\"k\">", kWhole, 1, Table::zero, "\"k\""},
    // Meta text: keyword and description content, decoded, only with meta on.
    {"<meta name=\"description\" content=\"caf&eacute; &amp; bar\">x", kWhole, 1, Table::zero, "caf\xE9 & barx"},
    {"<meta name=\"description\" content=\"caf&eacute; &amp; bar\">x", kWhole, 0, Table::zero, " x"},
    {"<meta name=\"keywords\" content=\"a, b\">x", kWhole, 1, Table::zero, "a, bx"},
    {"<Meta name=Description Content=\"d\">", kWhole, 1, Table::zero, "d"},
    {"<META name=\"Keywords\" CONTENT=\"k&nbsp;w\">", kWhole, 1, Table::standard, "k w"},
    {"<meta content=\"x\" name=\"keywords\">y", kWhole, 1, Table::zero, "y"},
    {"<meta name=\"author\" content=\"x\">y", kWhole, 1, Table::zero, "y"},
    {"<meta name=\"keywords\" content='x'>y", kWhole, 1, Table::zero, "y"},
    {"<meta name=\"keywords\" content=\"a>b\">", kWhole, 1, Table::zero, "ab\">"},
    {"<meta name=\"keywords\" content=\"open", kWhole, 1, Table::zero, "open"},
    {"a<meta name=\"keywords\">b", kWhole, 1, Table::zero, "ab"},
    // An explicit length: the walk stops there, and nothing cut by it is recognised.
    {"abcdef", 3, 0, Table::zero, "abc"},
    {"abc&eacute;", 3, 0, Table::zero, "abc"},
    {"&eacute;", 4, 0, Table::zero, "&eac"},
    {"&#233;", 5, 0, Table::zero, "&#233"},
    {"&amp;", 4, 0, Table::zero, "&"},
    {"x<br>y", 4, 0, Table::zero, "x"},
    {"a<b>c", 3, 0, Table::zero, "a"},
    {"<script>x</script>y", 17, 0, Table::zero, ""},
    {"a<!-- x -->b", 10, 0, Table::zero, "a"},
    {"__ENDCONTENT\nz", 12, 0, Table::zero, "__ENDCONTENT"},
    {"__KESTRAND DOC 1\n__CONTENT\nbody", 26, 0, Table::zero, ""},
    {"<META NAME='keywords' CONTENT='red'>x", 33, 0, Table::zero, "'re"},
    {"<meta name=\"keywords\" content=\"a&eacute;\">", 37, 1, Table::zero, "a&eacu"},
    {"ab", 0, 0, Table::zero, ""},
    {std::string("a\0<p>b", 6), 6, 0, Table::zero, std::string("a\0 b", 4)},
};

// Owns both tables for the length of one test. The pointers that get returns are borrowed and
// valid while this object lives.
struct Tables {
    // One zero byte for each unsigned char value, so no decoded byte is replaced: "&nbsp;" stays
    // 0xA0.
    TablePtr zero{static_cast<unsigned char *>(qv_alloc0(256))};
    TablePtr standard{create_control_char()};
    const unsigned char *get(Table t) const { return t == Table::zero ? zero.get() : standard.get(); }
};

// Goes by length, not by the terminator: the row that expects "a", NUL, space, "b" compares as
// four bytes, where a C string would end after the "a".
std::string text_of(const d_string *s)
{
    return std::string(s->buff, s->length);
}

}  // namespace

TEST(HtmlText, ConvertsEveryRuleByteForByte)
{
    Tables tables;
    for (const ConvertCase &c : kConvert) {
        SCOPED_TRACE("input: " + c.input + " length " + std::to_string(c.length));
        // A new output for each row keeps the rows independent of each other and of their order.
        StringPtr out(init_d_string(0));
        const char *text = fast_html_to_text_w_len(out.get(), c.input.c_str(), c.length, 1, tables.get(c.table), c.meta);
        // Compares the two pointers, not the characters. buff is read after the call, so a buffer
        // that moved while growing still matches.
        ASSERT_EQ(text, out->buff);
        EXPECT_EQ(text_of(out.get()), c.want);
        // The terminator sits just past the counted text and is not part of length.
        EXPECT_EQ(out->buff[out->length], 0);
        // Rows with an explicit length are left out, because fast_html_to_text takes no length and
        // would read on to the NUL.
        if (c.length == kWhole) {
            // The NUL-terminated entry gives the same bytes.
            StringPtr again(init_d_string(0));
            fast_html_to_text(again.get(), c.input.c_str(), 1, tables.get(c.table), c.meta);
            EXPECT_EQ(text_of(again.get()), c.want);
        }
    }
}

TEST(HtmlText, ControlTableMarksOnlyTheNoBreakSpace)
{
    TablePtr table(create_control_char());
    // Must stop the test here, since the loop below indexes the table.
    ASSERT_NE(table, nullptr);
    // v is an int so that it can reach 256 and end the loop; an unsigned char would wrap from 255
    // to 0 and run forever.
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(table.get()[v], v == 0xA0 ? 1 : 0) << v;
}

TEST(HtmlText, NullTableReplacesNothing)
{
    StringPtr out(init_d_string(0));
    fast_html_to_text(out.get(), "&nbsp;<p>", 1, nullptr, 0);
    // Two bytes: the entity decodes to 0xA0 and stays so, while the tag still leaves its space.
    // The table has a say in decoded entities, not in tags.
    EXPECT_EQ(text_of(out.get()), "\xA0 ");
}

TEST(HtmlText, ReusedOutputHoldsOnlyTheNewText)
{
    Tables tables;
    StringPtr out(init_d_string(0));
    fast_html_to_text(out.get(), "a long first text<p>with a tag", 1, tables.zero.get(), 0);
    // The first text is longer than the second, so bytes left over from it would show in the
    // comparison or in the length below.
    clear_d_string(out.get());
    fast_html_to_text(out.get(), "<i>ok</i>", 1, tables.zero.get(), 0);
    EXPECT_STREQ(out->buff, " ok ");
    // One space for each of the two tags plus "ok": 1 + 2 + 1. The string comparison above stops
    // at the NUL, so the count is checked apart.
    EXPECT_EQ(out->length, 4u);
}

TEST(HtmlText, ManyMetaTagsShareOneScratchAndLeakNothing)
{
    Tables tables;
    std::string html;
    std::string want;
    // The number in each value makes a lost, repeated or swapped one visible. The values follow
    // each other without a space, because a meta tag taken for its content leaves none. The whole
    // comes to 75,140 bytes: 50 times 1500 'x', 50 'k' and 90 digits, so an output that started
    // from init_d_string(0) has to grow far.
    for (int i = 0; i < 50; i++) {
        html += "<meta name=\"keywords\" content=\"k" + std::to_string(i) + std::string(1500, 'x') + "\">";
        want += "k" + std::to_string(i) + std::string(1500, 'x');
    }
    StringPtr out(init_d_string(0));
    fast_html_to_text(out.get(), html.c_str(), 1, tables.zero.get(), 1);
    EXPECT_EQ(text_of(out.get()), want);
}

TEST(HtmlText, RefusesMissingArgumentsAndReportsGrowthFailure)
{
    // Has to exist before the refused calls, so that it sees the errors they raise.
    qv_test::ErrorRecorder errors;
    Tables tables;
    StringPtr out(init_d_string(0));
    EXPECT_EQ(fast_html_to_text(nullptr, "a", 1, tables.zero.get(), 0), nullptr);
    EXPECT_EQ(fast_html_to_text(out.get(), nullptr, 1, tables.zero.get(), 0), nullptr);
    // One error for each null argument. The count is taken before the allocation failure below, so
    // it covers these two calls alone.
    EXPECT_EQ(errors.count(), 2u);
    {
        // Built after tables and out, whose own allocations are then already done; the failure
        // falls on one made by the conversion. The block ends the injection before the last check.
        qv_test::FailNthAllocation failing(1);
        EXPECT_EQ(fast_html_to_text(out.get(), "<b>x</b>", 1, tables.zero.get(), 0), nullptr);
        // Shows that an allocation was really made and refused, so the null result above has that
        // cause.
        EXPECT_TRUE(failing.failed());
    }
    // The failed call leaves no partial text, and the string remains valid for StringPtr to free.
    EXPECT_EQ(out->length, 0u);
}

TEST(HtmlText, EntityDecoderWritesNoTerminator)
{
    Tables tables;
    struct DecodeCase {
        const char *text;
        Table table;
        std::string want;
    };
    // The cases show that the decoder copies tags as they are, makes one pass ("&amp;amp;" gives
    // "&amp;") and leaves "&#233" without its ';' alone. The literal "a\xA0" "b" is split because
    // a hex escape takes in all hex digits that follow, and b is one.
    const DecodeCase cases[] = {
        {"", Table::zero, ""},
        {"plain <b> text", Table::zero, "plain <b> text"},
        {"caf&eacute; &amp;amp; &#233", Table::zero, "caf\xE9 &amp; &#233"},
        {"a&nbsp;b&#160;", Table::standard, "a b "},
        {"a&nbsp;b", Table::zero, "a\xA0" "b"},
        {"&lt", Table::zero, "<"},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.text);
        char dest[64];
        // The filler makes a stray terminator visible: "a&nbsp;b&#160;" writes 4 bytes, so dest[4]
        // must still be 'Z'.
        memset(dest, 'Z', sizeof dest);
        // The result points just past the last byte written. With no terminator in dest, it is the
        // one way to know where the text ends.
        char *after = remove_html_symbols_new(dest, c.text, tables.get(c.table));
        EXPECT_EQ(std::string(dest, static_cast<size_t>(after - dest)), c.want);
        EXPECT_EQ(*after, 'Z');
    }
}

TEST(HtmlText, CutAtEveryLengthReadsNothingPastTheEnd)
{
    // Every rule's pattern appears here; each cut is copied into a block of exactly that
    // many bytes, so the sanitizer sees any look-ahead past the end.
    const std::string html =
        "__KESTRAND DOC 7 u\n__CONTENT\n<html><!-- c --><script>s</SCRIPT><STYLE>y</style>"
        "<META NAME=\"keywords\" CONTENT=\"k\"><meta name=\"description\" content=\"d&eacute;\">"
        "<b>t</b><\\b><br><tr><td><\\tr><\\td>&amp;&#233;&nbsp&lt;&notin;&#x41;<p>x__ENDCONTENT\n";
    Tables tables;
    // Starts at 0 and includes the full size, so the empty input and the uncut text are run as
    // well.
    for (size_t length = 0; length <= html.size(); length++) {
        SCOPED_TRACE(length);
        std::unique_ptr<char[]> exact(new char[length == 0 ? 1 : length]);
        // No NUL is added, so the length argument alone tells the converter where to stop.
        memcpy(exact.get(), html.data(), length);
        // Both values are needed, as the lower-case meta tag is read for its content with 1 and
        // handled as a plain tag with 0.
        for (int32_t meta : {0, 1}) {
            StringPtr out(init_d_string(0));
            ASSERT_NE(fast_html_to_text_w_len(out.get(), exact.get(), static_cast<uint32_t>(length), 1,
                                              tables.standard.get(), meta),
                      nullptr);
            // For this input the output cannot outgrow what was read: a tag leaves at most one
            // byte ("<p>" 3 to 1), an entity one ("&lt;" 4 to 1), and the rest is copied or
            // dropped.
            EXPECT_LE(out->length, length);
        }
    }
}
