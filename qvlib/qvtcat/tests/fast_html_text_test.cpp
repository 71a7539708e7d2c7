// Fast HTML to text: the converter's byte-exact behaviour on tags, scripts, references,
// line breaks, meta tags and the length limit; reference decoding; the two tag tables.
#include "qvtcat/html_text/fast_html_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtcat/html_text/html_entities.h"

namespace {

// Pins down the HTML converter by comparing its output bytes with literal expectations, so a
// change in spacing, full stops or encoding shows up as a failed case. Whole documents go through
// convert, which fills a fresh Out under a set of Options and returns the text as a string. The
// reference decoder, the two tag tests and the prefix test are also called directly, which
// explains the results seen in whole documents. Out frees its buffer when it leaves scope, also
// when an ASSERT ends a test early.
struct Out {
    d_string *s = init_d_string(4);
    ~Out() { free_d_string(s); }
    std::string text() const { return std::string(s->buff, s->length); }
};

// The defaults give one output byte per character, no length limit (max 0), meta tags left out and
// a full stop before the line feed of tags such as "<br>". With stop at 0, "one<br>two" becomes
// "one\ntwo" instead of "one.\ntwo".
struct Options {
    const unsigned char *table = nullptr;
    int32_t meta = 0;
    uint64_t max = 0;
    int32_t utf8 = 0;
    int32_t stop = 1;
};

// Converts html into a buffer that already holds text, so a converter that appended instead of
// replacing would fail every case. The terminator is checked apart because text() goes by the
// length and would not notice a missing one.
std::string convert(const std::string &html, Options o = {})
{
    Out out;
    strcpy_d_string(out.s, "stale content that must go");
    new_fast_html_to_text_ex(out.s, html.c_str(), 0, o.table, o.meta, nullptr, o.max, o.utf8, o.stop);
    EXPECT_EQ(out.s->buff[out.s->length], '\0');
    return out.text();
}

struct Case {
    const char *html;
    const char *text;
    Options options;
};

TEST(FastHtmlText, ConvertsEveryListedCaseByteForByte)
{
    unsigned char *control = create_control_char();
    Options utf8;
    utf8.utf8 = 1;
    Options control_bytes;
    // With this table the 0xA0 of "&nbsp;" comes out as a plain space; without a table the decoder
    // test below gets the byte 0xA0 itself.
    control_bytes.table = control;
    Options max5;
    // The limit does not cut a word: five bytes into "abc defgh" the output is at "abc d", and the
    // rest of the word is still written.
    max5.max = 5;
    Options meta;
    meta.meta = 1;
    const char *meta_html = "<meta name=\"keywords\" content=\"a, b\">rest";
    // The line break cases mirror the tag tables tested below. A tag known to
    // is_line_break_tag_html gives ".\n", as "<br>" does; one known only to
    // is_start_line_break_tab_html gives a bare "\n", as "<br/>" and "<p class=a>" do. Spelling
    // counts: "<script>" drops its body, while "<Script>" is an ordinary tag whose body stays and
    // which leaves a space on each side.
    const Case cases[] = {
        {"a<b>b</b>c", "abc", {}},
        {"a<i>b</i>c", "a b c", {}},
        {"one<br>two", "one.\ntwo", {}},
        {"one<br/>two", "one\ntwo", {}},
        {"x<p class=a>y", "x\ny", {}},
        {"x<p>y", "x.\ny", {}},
        {"<script>if (a<b) x();</script>z", "z", {}},
        {"<Script>q</Script>z", " q z", {}},
        {"<td>x</td>y", ".\nx.\ny", {}},
        {"<TD>x</TD>y", ".\nx.\ny", {}},
        {"<code>x", ".\nx", {}},
        {"<cite>x", "\nx", {}},
        {"\n\nx", " x", {}},
        {"&amp;&lt;&#65;&#x42;&eacute;", "&<AB\xC3\xA9", utf8},
        {"&amp;&lt;&#65;&#x42;&eacute;", "&<AB\xE9", {}},
        {"&nbsp;", " ", control_bytes},
        {"&euro;", " ", {}},
        {"&notin", "\xAC" "in", {}},
        {"&notin;", "\xE2\x88\x89", utf8},
        {"&AMP;", "&AMP;", {}},
        {"a\nb", "a b", {}},
        {"a\n b", "a\n b", {}},
        {"abcdefgh", "abcdefgh", max5},
        {"abc defgh", "abc defgh", max5},
        {meta_html, "a, b\nrest", meta},
        {meta_html, " rest", {}},
        // Beyond the list: no full stop, comments, style bodies, unterminated constructs.
        {"one<br>two", "one\ntwo", {nullptr, 0, 0, 0, 0}},
        {"a<!-- <p> -->b", "ab", {}},
        {"<style>p{}</style>x<STYLE>q</STYLE>y", "xy", {}},
        {"a<!-- open", "a", {}},
        {"a<span", "a", {}},
        {"a<style", "a", {}},
        {"a<br", "a", {}},
        {"a&", "a&", {}},
        {"&#;&#x;&unknown;", "&#;&#x;&unknown;", {}},
        {"<meta name=\"description\" content=\"x &amp; y\" lang=en>z", "x & y\nz", meta},
        {"<meta name=\"author\" content=\"no\">z", "z", meta},
        {"<meta name=\"keywords\" content=\"open", "open\n", meta},
    };
    for (const Case &c : cases)
        EXPECT_EQ(convert(c.html, c.options), c.text) << c.html;
    // The control_bytes cases point at this table, so it is released only after the last
    // conversion.
    qv_free(control);
}

TEST(FastHtmlText, ShortFormHasByteOutputAndFullStops)
{
    Out out;
    new_fast_html_to_text(out.s, "caf&eacute;<br>x", 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(out.text(), "caf\xE9.\nx");
    // A null text must empty the buffer, which still holds the previous result.
    new_fast_html_to_text(out.s, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(out.text(), "");
    // There is no output to compare with a null destination; the call just has to return.
    new_fast_html_to_text(nullptr, "x", 0, nullptr, 0, nullptr, 0);
}

TEST(FastHtmlText, NumericReferencesNeverMakeInvalidUtf8)
{
    Options utf8;
    utf8.utf8 = 1;
    const std::string fffd = "\xEF\xBF\xBD";
    // 0xD800 and 57343 (0xDFFF) are the two ends of the surrogate range, which UTF-8 may not
    // encode; each becomes one U+FFFD.
    EXPECT_EQ(convert("&#xD800;&#57343;", utf8), fffd + fffd);
    // 0x110000 is the first value past the last code point, and 4294967295 is the largest that
    // fits 32 bits.
    EXPECT_EQ(convert("&#x110000;&#4294967295;", utf8), fffd + fffd);
    // The last code points of the four, two and three byte forms. 0xFFFF is a noncharacter, yet it
    // is encoded and not replaced.
    EXPECT_EQ(convert("&#x10FFFF;&#x7FF;&#xFFFF;", utf8), "\xF4\x8F\xBF\xBF\xDF\xBF\xEF\xBF\xBF");
    // 2^32 + 65 wraps to 65.
    EXPECT_EQ(convert("&#4294967361;", utf8), "A");
    // In byte output a code above 255 becomes a single space, not one per UTF-8 byte.
    EXPECT_EQ(convert("&#x1F600;", {}), " ");
}

TEST(FastHtmlText, GrowsPastTheReservedRoom)
{
    // Every "<br>" (4 bytes) writes 2, so the text stays short; many references with a
    // small limit still have to fit the writes that pass the limit.
    std::string html;
    for (int k = 0; k < 5000; k++)
        html += "&#x10000;";
    Options o;
    o.utf8 = 1;
    // Each reference is 9 bytes of input and 4 of output, so 45000 bytes become 20000.
    EXPECT_EQ(convert(html, o).size(), 4U * 5000);
    // The first character already takes the output from 0 to 4 bytes, past the limit of 3; it is
    // kept whole and nothing follows it.
    o.max = 3;
    EXPECT_EQ(convert(html, o), "\xF0\x90\x80\x80");
}

TEST(FastHtmlText, DecodesOneReference)
{
    Out out;
    uint64_t consumed = 0;
    struct Ref {
        const char *text;
        int found;
        // Bytes to move past, counted from the "&" and including a ";" when there is one: 5 for
        // "&amp;x", 4 for "&ampx". When nothing is recognised it is 1 and the output is the "&"
        // itself, so the rest can be read as plain text.
        uint64_t consumed;
        const char *bytes;
    };
    const Ref refs[] = {
        {"&amp;x", 1, 5, "&"},       {"&ampx", 1, 4, "&"},     {"&#65;", 1, 5, "A"},
        {"&#65x", 1, 4, "A"},        {"&#X41;", 1, 6, "A"},    {"&#x;", 0, 1, "&"},
        {"&#;", 0, 1, "&"},          {"&", 0, 1, "&"},         {"&AMP;", 0, 1, "&"},
        {"&notin;", 1, 7, " "},      {"&notin", 1, 4, "\xAC"}, {"&apos;", 1, 6, "'"},
        {"&sup2;", 1, 6, "\xB2"},    {"&sup", 1, 4, " "},      {"&nbsp", 1, 5, "\xA0"},
    };
    for (const Ref &r : refs) {
        EXPECT_EQ(is_special_html_char(out.s, r.text, &consumed, nullptr), r.found) << r.text;
        EXPECT_EQ(consumed, r.consumed) << r.text;
        EXPECT_EQ(out.text(), r.bytes) << r.text;
    }
    // The same decoder with UTF-8 output: 8721 is 0x2211, three bytes, where the byte form could
    // only give a space.
    EXPECT_EQ(is_special_html_char_ex(out.s, "&sum;", &consumed, nullptr, 1), 1);
    EXPECT_EQ(out.text(), "\xE2\x88\x91");
}

TEST(FastHtmlText, TagTables)
{
    struct Tag {
        const char *text;
        int first;
        uint64_t consumed;
        int second;
    };
    // Neither table contains the other: "<p class=x>" is only in the second, "</IMG>" only in the
    // first. The first one's count runs through the ">" even with attributes, 12 for "<center
    // x=1>". The second accepts a mere beginning, so "<tablet>" and the unfinished "<cente" pass.
    // Case matters in both: "<Body>" is known, "<bODY>" is not.
    const Tag tags[] = {
        {"<br>", 1, 4, 1},           {"<br/>", 0, 0, 1},         {"</br>", 0, 0, 0},
        {"</TD>x", 1, 5, 1},         {"<Body>", 1, 6, 1},        {"<bODY>", 0, 0, 0},
        {"<p class=x>", 0, 0, 1},    {"<tablet>", 0, 0, 1},      {"<TBody>", 1, 7, 1},
        {"<center x=1>", 1, 12, 1},  {"<cente", 0, 0, 1},        {"<embed src=a>", 1, 13, 1},
        {"</embed>", 0, 0, 0},       {"<code>", 1, 6, 1},        {"</COde", 1, 6, 1},
        {"<cite>", 0, 0, 1},         {"</Cx>", 0, 0, 1},         {"<img>", 1, 5, 1},
        {"<Img>", 0, 0, 0},          {"</IMG>", 1, 6, 0},        {"</img x>", 0, 0, 1},
        {"<span>", 0, 0, 0},         {"<i>", 0, 0, 0},           {"<isinde", 0, 0, 1},
        {"<IsIndex q>", 1, 11, 1},   {"<hr>", 1, 4, 1},          {"</hr>", 0, 0, 0},
        {"<h7>", 0, 0, 0},           {"br>", 0, 0, 0},           {"", 0, 0, 0},
    };
    for (const Tag &t : tags) {
        uint64_t consumed = 0;
        EXPECT_EQ(is_line_break_tag_html(t.text, &consumed), t.first) << t.text;
        EXPECT_EQ(consumed, t.consumed) << t.text;
        EXPECT_EQ(is_start_line_break_tab_html(t.text), t.second) << t.text;
    }
}

TEST(FastHtmlText, PrefixTest)
{
    uint32_t length = 99;
    EXPECT_EQ(match_prefix_html("<script x", &length, "<script"), 1);
    EXPECT_EQ(length, 7U);
    // Set back to a value no match would give, to show that a failed match leaves the length
    // alone. "<scr" ends before the prefix does, so the comparison has to stop at the end of the
    // text.
    length = 99;
    EXPECT_EQ(match_prefix_html("<scr", &length, "<script"), 0);
    EXPECT_EQ(length, 99U);
}

// The 252 named references of HTML 4.01 and "apos", as listed by Python's html.entities.
const std::map<std::string, uint32_t> kExpectedEntities = {
    {"AElig", 198}, {"Aacute", 193}, {"Acirc", 194}, {"Agrave", 192}, {"Alpha", 913}, {"Aring", 197},
    {"Atilde", 195}, {"Auml", 196}, {"Beta", 914}, {"Ccedil", 199}, {"Chi", 935}, {"Dagger", 8225},
    {"Delta", 916}, {"ETH", 208}, {"Eacute", 201}, {"Ecirc", 202}, {"Egrave", 200}, {"Epsilon", 917},
    {"Eta", 919}, {"Euml", 203}, {"Gamma", 915}, {"Iacute", 205}, {"Icirc", 206}, {"Igrave", 204},
    {"Iota", 921}, {"Iuml", 207}, {"Kappa", 922}, {"Lambda", 923}, {"Mu", 924}, {"Ntilde", 209},
    {"Nu", 925}, {"OElig", 338}, {"Oacute", 211}, {"Ocirc", 212}, {"Ograve", 210}, {"Omega", 937},
    {"Omicron", 927}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214}, {"Phi", 934}, {"Pi", 928},
    {"Prime", 8243}, {"Psi", 936}, {"Rho", 929}, {"Scaron", 352}, {"Sigma", 931}, {"THORN", 222},
    {"Tau", 932}, {"Theta", 920}, {"Uacute", 218}, {"Ucirc", 219}, {"Ugrave", 217}, {"Upsilon", 933},
    {"Uuml", 220}, {"Xi", 926}, {"Yacute", 221}, {"Yuml", 376}, {"Zeta", 918}, {"aacute", 225},
    {"acirc", 226}, {"acute", 180}, {"aelig", 230}, {"agrave", 224}, {"alefsym", 8501}, {"alpha", 945},
    {"amp", 38}, {"and", 8743}, {"ang", 8736}, {"apos", 39}, {"aring", 229}, {"asymp", 8776},
    {"atilde", 227}, {"auml", 228}, {"bdquo", 8222}, {"beta", 946}, {"brvbar", 166}, {"bull", 8226},
    {"cap", 8745}, {"ccedil", 231}, {"cedil", 184}, {"cent", 162}, {"chi", 967}, {"circ", 710},
    {"clubs", 9827}, {"cong", 8773}, {"copy", 169}, {"crarr", 8629}, {"cup", 8746}, {"curren", 164},
    {"dArr", 8659}, {"dagger", 8224}, {"darr", 8595}, {"deg", 176}, {"delta", 948}, {"diams", 9830},
    {"divide", 247}, {"eacute", 233}, {"ecirc", 234}, {"egrave", 232}, {"empty", 8709}, {"emsp", 8195},
    {"ensp", 8194}, {"epsilon", 949}, {"equiv", 8801}, {"eta", 951}, {"eth", 240}, {"euml", 235},
    {"euro", 8364}, {"exist", 8707}, {"fnof", 402}, {"forall", 8704}, {"frac12", 189}, {"frac14", 188},
    {"frac34", 190}, {"frasl", 8260}, {"gamma", 947}, {"ge", 8805}, {"gt", 62}, {"hArr", 8660},
    {"harr", 8596}, {"hearts", 9829}, {"hellip", 8230}, {"iacute", 237}, {"icirc", 238},
    {"iexcl", 161}, {"igrave", 236}, {"image", 8465}, {"infin", 8734}, {"int", 8747}, {"iota", 953},
    {"iquest", 191}, {"isin", 8712}, {"iuml", 239}, {"kappa", 954}, {"lArr", 8656}, {"lambda", 955},
    {"lang", 9001}, {"laquo", 171}, {"larr", 8592}, {"lceil", 8968}, {"ldquo", 8220}, {"le", 8804},
    {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674}, {"lrm", 8206}, {"lsaquo", 8249},
    {"lsquo", 8216}, {"lt", 60}, {"macr", 175}, {"mdash", 8212}, {"micro", 181}, {"middot", 183},
    {"minus", 8722}, {"mu", 956}, {"nabla", 8711}, {"nbsp", 160}, {"ndash", 8211}, {"ne", 8800},
    {"ni", 8715}, {"not", 172}, {"notin", 8713}, {"nsub", 8836}, {"ntilde", 241}, {"nu", 957},
    {"oacute", 243}, {"ocirc", 244}, {"oelig", 339}, {"ograve", 242}, {"oline", 8254}, {"omega", 969},
    {"omicron", 959}, {"oplus", 8853}, {"or", 8744}, {"ordf", 170}, {"ordm", 186}, {"oslash", 248},
    {"otilde", 245}, {"otimes", 8855}, {"ouml", 246}, {"para", 182}, {"part", 8706}, {"permil", 8240},
    {"perp", 8869}, {"phi", 966}, {"pi", 960}, {"piv", 982}, {"plusmn", 177}, {"pound", 163},
    {"prime", 8242}, {"prod", 8719}, {"prop", 8733}, {"psi", 968}, {"quot", 34}, {"rArr", 8658},
    {"radic", 8730}, {"rang", 9002}, {"raquo", 187}, {"rarr", 8594}, {"rceil", 8969}, {"rdquo", 8221},
    {"real", 8476}, {"reg", 174}, {"rfloor", 8971}, {"rho", 961}, {"rlm", 8207}, {"rsaquo", 8250},
    {"rsquo", 8217}, {"sbquo", 8218}, {"scaron", 353}, {"sdot", 8901}, {"sect", 167}, {"shy", 173},
    {"sigma", 963}, {"sigmaf", 962}, {"sim", 8764}, {"spades", 9824}, {"sub", 8834}, {"sube", 8838},
    {"sum", 8721}, {"sup", 8835}, {"sup1", 185}, {"sup2", 178}, {"sup3", 179}, {"supe", 8839},
    {"szlig", 223}, {"tau", 964}, {"there4", 8756}, {"theta", 952}, {"thetasym", 977},
    {"thinsp", 8201}, {"thorn", 254}, {"tilde", 732}, {"times", 215}, {"trade", 8482}, {"uArr", 8657},
    {"uacute", 250}, {"uarr", 8593}, {"ucirc", 251}, {"ugrave", 249}, {"uml", 168}, {"upsih", 978},
    {"upsilon", 965}, {"uuml", 252}, {"weierp", 8472}, {"xi", 958}, {"yacute", 253}, {"yen", 165},
    {"yuml", 255}, {"zeta", 950}, {"zwj", 8205}, {"zwnj", 8204},
};

TEST(FastHtmlText, EntityTableIsHtml401PlusApos)
{
    uint32_t count = 0;
    const html_entity *table = get_html_entities(&count);
    std::map<std::string, uint32_t> got;
    for (uint32_t k = 0; k < count; k++)
        got[table[k].name] = table[k].value;
    // The map keeps one entry per name, so a repeated name would be invisible in got; the plain
    // count catches it.
    EXPECT_EQ(count, 253U);
    EXPECT_EQ(got, kExpectedEntities);
    // Every name decodes to its value through the converter too.
    Out out;
    for (const auto &[name, value] : kExpectedEntities) {
        uint64_t consumed = 0;
        const std::string ref = "&" + name + ";";
        // Stops the test before expected is allocated, so nothing is left unreleased.
        ASSERT_EQ(is_special_html_char_ex(out.s, ref.c_str(), &consumed, nullptr, 1), 1) << name;
        // A full count proves that the whole name was matched and not a shorter one it starts
        // with: "&thetasym;" must consume 10 bytes, not the 6 of "&theta".
        EXPECT_EQ(consumed, ref.size()) << name;
        d_string *expected = init_d_string(8);
        const std::string numeric = "&#" + std::to_string(value) + ";";
        // The numeric form of the same value supplies the expected bytes. Both calls ask for
        // UTF-8, since in byte output all values above 255 would turn into the same space and
        // wrong ones would compare equal.
        is_special_html_char_ex(expected, numeric.c_str(), &consumed, nullptr, 1);
        EXPECT_EQ(out.text(), std::string(expected->buff, expected->length)) << name;
        free_d_string(expected);
    }
}

}  // namespace
