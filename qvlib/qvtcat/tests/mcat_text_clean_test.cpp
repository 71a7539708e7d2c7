/*
 * Checks the text cleaners against tables of exact outputs, byte for byte. The HTML cleaner works
 * in place and puts blanks over markup, so what remains keeps its offset in the input. The XML
 * cleaner may shorten the text, so it writes to a separate string and fills a map from each output
 * byte back to its source offset. The last test covers the check for blank sentences and the
 * lowering of a term, which appends to the string it is given.
 */
#include "qvtcat/mcatrules/mcat_text_clean.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

namespace {

// Takes the text by value because the cleaner overwrites its buffer. The cleaner gets no length
// and relies on the closing NUL that data() guarantees, also for an empty text.
std::string cleaned(std::string text, int keep_meta)
{
    cleanup_html_mcatrules(text.data(), keep_meta);
    return text;
}

std::string spaces(size_t n) { return std::string(n, ' '); }

struct HtmlCase {
    std::string input;
    int keep_meta;
    std::string want;
};

// Blank counts are the byte lengths of what was removed: "<script>", "var x=1;" and "</script>"
// give 8 + 8 + 9 = 25. A bare "<" also opens markup that runs to the next ">", and "&lt;" stays as
// it is. With keep_meta, a content value survives only where a double-quoted name of keywords or
// description, in any case, comes before it; reversed order, single quotes or a blank after
// "name=" blank the whole tag.
const std::vector<HtmlCase> kHtml = {
    {"a<b>c</b>d", 0, "a" + spaces(3) + "c" + spaces(4) + "d"},
    {"x&nbsp;y&amp;z&lt;w", 0, "x" + spaces(6) + "y" + spaces(5) + "z&lt;w"},
    {"<script>var x=1;</script>word", 0, spaces(25) + "word"},
    {"<SCRIPT>a>b</SCRIPT>w", 1, spaces(20) + "w"},
    {"1 < 2 and 3 > 2", 0, "1" + spaces(13) + "2"},
    {"<>x", 0, spaces(2) + "x"},
    {"<!-- c -->t", 0, spaces(10) + "t"},
    {"<meta name=\"keywords\" content=\"red, blue\">", 1, spaces(31) + "red, blue" + spaces(2)},
    {"<meta name=\"keywords\" content=\"red, blue\">", 0, spaces(42)},
    {"<META NAME=\"Description\" CONTENT=\"ab\">", 1, spaces(34) + "ab" + spaces(2)},
    {"<meta content=\"ab\" name=\"description\">", 1, spaces(38)},
    {"<meta content=\"ab\" name=\"description\">", 0, spaces(38)},
    {"<meta name='keywords' content=\"ab\">", 1, spaces(35)},
    {"<meta name= \"keywords\" content=\"ab\">", 1, spaces(36)},
    {"<meta name=\"KeyWords\" content=\"open", 1, spaces(31) + "open"},
    {"<script><meta name=\"keywords\" content=\"k\">x</script>y", 1, spaces(39) + "k" + spaces(12) + "y"},
    // "meta" in script code ends at the script's end tag: the text after the script stays.
    {"<script>q('meta[x]');</script>body", 1, spaces(30) + "body"},
    {"<script>meta name=\"keywords\" content=\"a</script>b\"", 1, spaces(38) + "a" + spaces(9) + "b\""},
    {"ends in <a tag", 0, "ends in" + spaces(7)},
    {"ends in <script> x", 0, "ends in" + spaces(11)},
    {"", 1, ""},
    {"Meta<b>", 1, "Meta" + spaces(3)},
};

TEST(McatTextClean, HtmlIsBlankedInPlaceKeepingLength)
{
    for (const HtmlCase &c : kHtml) {
        SCOPED_TRACE(c.input);
        const std::string out = cleaned(c.input, c.keep_meta);
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(out.size(), c.input.size());
    }
}

TEST(McatTextClean, HtmlBytesOutsideMarkupKeepTheirPlace)
{
    const std::string input = "one <i>two</i> th&amp;ree <p class=\"x\">four</p>";
    const std::string out = cleaned(input, 1);
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < out.size(); i++)
        if (out[i] != ' ') {
            // A byte may turn into a blank but never into another character, nor move.
            EXPECT_EQ(out[i], input[i]) << i;
        }
    // The loop above would accept a text blanked entirely, so this makes sure that a word between
    // tags survives.
    EXPECT_EQ(out.find("four"), input.find("four"));
}

// Entry o of map is the offset in input of the character or entity that output byte o came from.
struct XmlCase {
    std::string input;
    int keep;
    std::string want;
    std::vector<int32_t> map;
};

// In "&lt;p&gt;" the entity takes bytes 0 to 3, so "p" maps to 4 and ">" to 5. Without keep, a
// decoded character is replaced in turn: "&apos;" becomes an apostrophe and then a blank. The two
// bytes of a no-break space give two blanks, while unknown or unfinished entities pass through
// unchanged.
const std::vector<XmlCase> kXml = {
    {"a,b/c", 0, "a b c", {0, 1, 2, 3, 4}},
    {"it's?", 0, "it s.", {0, 1, 2, 3, 4}},
    {"it's?", 1, "it's?", {0, 1, 2, 3, 4}},
    {"&lt;p&gt;", 0, "<p>", {0, 4, 5}},
    {"&copy;", 0, "&copy;", {0, 1, 2, 3, 4, 5}},
    {"&lx", 0, "&lx", {0, 1, 2}},
    {"abcdefg\xC2\xA0z", 0, "abcdefg  z", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"&amp;&apos;&quot;x", 0, "& \"x", {0, 5, 11, 17}},
    {"&apos;", 1, "'", {0}},
    {"a  b", 0, "a  b", {0, 1, 2, 3}},
    {"\xC2", 0, "\xC2", {0}},
    {"", 0, "", {}},
};

TEST(McatTextClean, XmlCharactersAreReplacedWithASourceMap)
{
    // One string and one map serve all cases, so anything left from an earlier case would show up
    // in the next.
    d_string *out = init_d_string(4);
    dl_tab *map = init_dl_tab(2);
    for (const XmlCase &c : kXml) {
        SCOPED_TRACE(c.input);
        ASSERT_EQ(remove_special_xml_characters(out, c.input.c_str(), c.keep, map), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out)), c.want);
        EXPECT_EQ(last_c_d_string(out), c.want.size());
        for (size_t o = 0; o < c.map.size(); o++)
            EXPECT_EQ(get_at_dl_tab(map, static_cast<uint32_t>(o)), c.map[o]) << o;
    }
    // The out string is emptied first, also after a longer text.
    ASSERT_EQ(remove_special_xml_characters(out, "a long text first", 0, map), 1);
    ASSERT_EQ(remove_special_xml_characters(out, "b", 0, map), 1);
    EXPECT_STREQ(get_buff_d_string(out), "b");
    free_d_string(out);
    free_dl_tab(map);
}

TEST(McatTextClean, EmptySentenceAndLoweredTerm)
{
    EXPECT_EQ(is_empty_sentence_mcatrules(""), 1);
    EXPECT_EQ(is_empty_sentence_mcatrules(" \t\n\v\f\r"), 1);
    EXPECT_EQ(is_empty_sentence_mcatrules(" a"), 0);
    EXPECT_EQ(is_empty_sentence_mcatrules("\xA0"), 0);   // not white space in the C locale

    d_string *s = strdup_d_string("x");
    ASSERT_EQ(normalize_term_mcatrules("ABC", s), 1);
    // Compares five bytes to include the closing NUL. The "x" in front shows that the term is
    // appended, not written over the string.
    EXPECT_EQ(std::string(get_buff_d_string(s), 5), std::string("xabc\0", 5));
    ASSERT_EQ(normalize_term_mcatrules("\xC3\x89Z", s), 1);   // only A to Z change
    EXPECT_STREQ(get_buff_d_string(s), "xabc\xC3\x89z");
    free_d_string(s);
}

}  // namespace
