// HTML to text: every entity form byte for byte (names from an independent transcription,
// all 1000 three-digit numeric forms), the markup states, the control table, UTF-8 output
// for UTF-8 text, and the UCS-2 routines. Every 8-bit input is run through both entry
// points from the very end of an exactly sized heap buffer, so the sanitizer sees any
// read past the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/html_to_text.h"
#include "qvuni/utf_convert.h"

namespace {

using Units = std::vector<uint16_t>;

// Names in code-point order: quot amp lt gt, then nbsp (160) to yuml (255).
const char *const kNames[] = {
    "quot",   "amp",    "lt",     "gt",     "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",
    "brvbar", "sect",   "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",
    "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",
    "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde",
    "ouml",   "divide", "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// Maps an index in kNames to its code point. The first four have no regular spacing and are looked
// up; from index 4 on the names run without gaps, so nbsp at 4 gives 156 + 4 = 160 and yuml at 99
// gives 255. A name inserted or moved in kNames shifts each expected value behind it.
unsigned value_of_name(size_t i)
{
    static const unsigned markup[] = {34, 38, 60, 62};
    return i < 4 ? markup[i] : static_cast<unsigned>(156 + i);
}

// The control tables handed to the converter, one flag byte per value 0 to 255. With zero no
// decoded value is replaced, with all each flag is set, and standard is the library's own table.
// The struct owns standard and frees it in the destructor, so it must not be copied: a copy would
// free the same block twice.
struct Tables {
    unsigned char zero[256] = {};
    unsigned char all[256];
    // Allocated through the library, hence qv_free and not delete in the destructor.
    unsigned char *standard = create_control_char_loc();
    Tables() { memset(all, 1, sizeof all); }
    ~Tables() { qv_free(standard); }
};

// Picks the bounded entry point: detect lets the converter choose Latin-1 or UTF-8 output from the
// input, utf8 forces UTF-8. It has no effect on a terminated run, which has a single entry point.
enum class Entry { detect, utf8 };

// One conversion through one entry point, the input alone at the end of its heap block.
std::string run(const std::string &html, const unsigned char *table, bool terminated, Entry entry = Entry::detect)
{
    // The terminator counts as part of the input only when the called function is meant to find
    // it; a bounded run gets no byte after its last one.
    const size_t size = html.size() + (terminated ? 1 : 0);
    // An empty bounded input still gets a block of one byte, because a block of size zero would
    // leave no defined edge to place the input against.
    std::unique_ptr<char[]> block(new char[size == 0 ? 1 : size]);
    // Puts the last input byte on the last byte of the block. For "ab" without terminator, size is
    // 2 and input is the block start; for an empty bounded input it is block + 1, one past the
    // end, so even a single read is out of bounds.
    char *input = block.get() + (size == 0 ? 1 : size) - size;
    memcpy(input, html.data(), html.size());
    if (terminated)
        input[html.size()] = '\0';
    // Starts far smaller than most inputs, so the conversion has to make its own room.
    d_string *out = init_d_string(4);
    // The terminated form is tested first, so entry counts only for bounded runs.
    const char *text = terminated ? fast_html_to_text_loc(out, input, 1, table)
                     : entry == Entry::utf8 ? fast_html_to_text_utf8_loc_with_len(out, input, html.size(), table)
                                            : fast_html_to_text_loc_with_len(out, input, html.size(), 1, table);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_NE(text, nullptr);
    EXPECT_EQ(get_buff_d_string(out)[last_c_d_string(out)], '\0');
    // Decoding can only shrink the text, even in UTF-8: the shortest names, such as "&lt", take
    // three bytes and give one, and a value above 127 gives two bytes for at least five.
    EXPECT_LE(last_c_d_string(out), html.size());
    // Built from the length and not from the terminator, so that 0 bytes copied from a bounded
    // input stay in the result.
    std::string result(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return result;
}

// Both entry points; they must agree on an input without 0 bytes.
std::string convert(const std::string &html, const unsigned char *table)
{
    // The bounded result is the reference. An input with a 0 byte inside must go to run directly,
    // since the terminated form would stop at that byte and the two results would differ.
    const std::string bounded = run(html, table, false);
    EXPECT_EQ(run(html, table, true), bounded) << html;
    return bounded;
}

std::string byte(unsigned value)
{
    // The cast goes through char, so values above 127 become the single Latin-1 byte, not a UTF-8
    // sequence.
    return std::string(1, static_cast<char>(value));
}

TEST(HtmlToText, EveryNamedEntityGivesItsByteWithAndWithoutSemicolon)
{
    Tables tables;
    for (size_t i = 0; i < std::size(kNames); i++) {
        const std::string name = kNames[i];
        const std::string want = byte(value_of_name(i));
        SCOPED_TRACE(name);
        EXPECT_EQ(convert("&" + name + ";", tables.zero), want);
        // An "x" continues none of the names, so it must come out as ordinary text right after the
        // decoded byte.
        EXPECT_EQ(convert("&" + name + "x", tables.zero), want + "x");
        EXPECT_EQ(convert("&" + name, tables.zero), want);          // at the very end
        EXPECT_EQ(convert("&" + name + ";;", tables.zero), want + ";");   // one ";" only
        // Case matters: the name with its first letter's case flipped is not an entity
        // unless that spelling is a name of its own.
        std::string flipped = name;
        // "Agrave" becomes "agrave", which is listed and so is skipped below; "ETH" becomes "eTH",
        // which is not listed and must come out unchanged, with its "&" and ";".
        flipped[0] = static_cast<char>(islower(flipped[0]) ? toupper(flipped[0]) : tolower(flipped[0]));
        bool listed = false;
        // A full scan of the names, since upper and lower case pairs stand far apart in code-point
        // order.
        for (const char *other : kNames)
            listed = listed || flipped == other;
        if (!listed) {
            EXPECT_EQ(convert("&" + flipped + ";", tables.zero), "&" + flipped + ";");
        }
    }
}

// With each flag set, a decoded value becomes one space. Two names are exempt, and only when their
// ";" is there: "&Agrave;" gives byte 192, but "&Agravex" gives a space and "x". The numeric forms
// of the same two values get no exemption.
TEST(HtmlToText, ControlTableTurnsDecodedValuesIntoSpacesExceptAgraveAndAacuteWithSemicolon)
{
    Tables tables;
    for (size_t i = 0; i < std::size(kNames); i++) {
        const std::string name = kNames[i];
        SCOPED_TRACE(name);
        // The exemption belongs to the spelling and not to the value, which is why the numeric
        // check after the loop expects spaces for 192 and 193.
        const bool kept = name == "Agrave" || name == "Aacute";
        EXPECT_EQ(convert("&" + name + ";", tables.all), kept ? byte(value_of_name(i)) : " ");
        EXPECT_EQ(convert("&" + name + "x", tables.all), " x");
    }
    EXPECT_EQ(convert("&#192;&#193;", tables.all), "  ");
    // Value 32 is a space with or without the table, so this only shows that the flag adds or
    // drops nothing.
    EXPECT_EQ(convert("&#032;", tables.all), " ");
    // The table is about decoded entities only: bytes standing as they are pass unchanged.
    EXPECT_EQ(convert("\xA0\x01\t", tables.all), "\xA0\x01\t");
}

TEST(HtmlToText, OnlyThreeDigitNumericFormsOfAllowedValuesAreDecoded)
{
    Tables tables;
    for (unsigned v = 0; v < 1000; v++) {
        // Large enough for the six characters of "&#999;" and the terminator.
        char form[8];
        // The padding makes each form exactly three digits: 9 is written as "&#009;".
        snprintf(form, sizeof form, "&#%03u;", v);
        SCOPED_TRACE(form);
        // Tab, line feed, carriage return and 32 to 255 are decoded. Values such as 0, 31 and 256
        // leave the whole form in the text, ";" included. Unlike a name, 127 to 159 have no named
        // form but are decoded here too.
        const bool decoded = v == 9 || v == 10 || v == 13 || (v >= 32 && v <= 255);
        EXPECT_EQ(convert(form, tables.zero), decoded ? byte(v) : std::string(form));
    }
    // Each form breaks one condition: two or four digits, no ";", hexadecimal, or digits that stop
    // early or hold a letter. A numeric form needs its ";", while a name does not.
    static const char *const kNotEntities[] = {"&#65;", "&#0065;", "&#065", "&#x41;", "&#X41;", "&#", "&#06", "&#0a5;"};
    for (const char *form : kNotEntities)
        EXPECT_EQ(convert(form, tables.zero), form);
}

// An input and its expected text. html is a C string, so a case can't hold a 0 byte; such inputs
// are built as std::string with a length. The HTML to text tests compare want as raw bytes, the
// UCS-2 tests read both members as UTF-8 and convert them to units first.
struct Case {
    const char *html;
    std::string want;
};

TEST(HtmlToText, MarkupAndEntityCases)
{
    Tables tables;
    // Literals such as "a\xE9" "b" are split because a hex escape takes in all hex digits that
    // follow, and "b" is one. Among the rules fixed here: a script opens and closes in all lower
    // or all upper case, in any pairing; "<scriptx>" opens one as well, as only the start of the
    // tag is matched; an unclosed tag, comment or script drops the rest; and the ">" in "<!-->"
    // does not end the comment.
    const Case cases[] = {
        {"", ""},
        {"a&eacute;b", "a\xE9" "b"},
        {"&Eacutet", "\xC9t"},
        {"&Ccedil;", "\xC7"},
        {"&#65;", "&#65;"},
        {"&#065;", "A"},
        {"1 &lt; 2", "1 < 2"},
        {"&foo;", "&foo;"},
        {"& &; &&amp;", "& &; &&"},
        {"&amp;lt;", "&lt;"},                 // one pass: not decoded again
        {"&notin;", "\xACin;"},
        {"&ltx", "<x"},
        {"&", "&"},
        {"<p>one</p><!-- a comment --><script>var a;</script>two", "onetwo"},
        {"<Script>x</Script>y", "xy"},        // mixed case: two ordinary tags
        {"<SCRIPT>x</script>y", "y"},
        {"<script>x</SCRIPT>y", "y"},
        {"<scriptx>a<b>c</script>d", "d"},
        {"<script>a</scrip", ""},
        {"a<script>b", "a"},
        {"<style>p{}</style>t", "p{}t"},      // style content stays
        {"a<b", "a"},
        {"a<", "a"},
        {"a<!-- b", "a"},
        {"<!-->x-->y", "y"},
        {"<!--->x--->y", "y"},
        {"a<!b>c", "ac"},
        {"a<!DOCTYPE html>b", "ab"},
        {"<a href=\"x>y\">z", "y\">z"},       // quotes do not protect a ">"
        {"a>b", "a>b"},
        {"a<p>b</p>\n\tc", "ab\n\tc"},        // no space for tags, white space kept
        {"\x01\x7F\x80\xFF", "\x01\x7F\x80\xFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(convert(c.html, tables.zero), c.want);
    }
}

// Plain text is copied a word at a time: markup must be found at every offset of a word.
TEST(HtmlToText, MarkupIsFoundAtEveryPositionOfLongPlainRuns)
{
    Tables tables;
    // Runs of 0 to 19 bytes put the markup at every offset of an 8-byte word, after zero, one and
    // two full words.
    for (size_t k = 0; k < 20; k++) {
        SCOPED_TRACE(k);
        const std::string x(k, 'x'), y(k, 'y'), z(k, 'z');
        // For k = 1 the input is "x<b>y&amp;z&x<" and the result "xy&z&x": the tag goes, "&amp;"
        // is decoded, the bare "&" stays and the "<" cut by the end is dropped. For k = 0 the
        // constructs touch each other and "&&" remains.
        EXPECT_EQ(convert(x + "<b>" + y + "&amp;" + z + "&" + x + "<", tables.zero), x + y + "&" + z + "&" + x);
    }
}

TEST(HtmlToText, StandardControlTableMakesNoBreakSpacesPlain)
{
    Tables tables;
    // Value 160 is the only one flagged in the standard table, so the named and the numeric form
    // both end as an ordinary space; with the zero table byte 160 itself comes through.
    EXPECT_EQ(convert("x&nbsp;y&#160;z", tables.standard), "x y z");
    EXPECT_EQ(convert("x&nbsp;y", tables.zero), "x\xA0y");
    for (int v = 0; v < 256; v++)
        EXPECT_EQ(tables.standard[v], v == 160 ? 1 : 0) << v;
}

TEST(HtmlToText, BoundedInputStopsAtItsLengthAndCopiesZeroBytes)
{
    Tables tables;
    // The lengths 7 and 4 are given because a string built from the bare literal would end at the
    // 0 byte.
    EXPECT_EQ(run(std::string("a\0b&lt;", 7), tables.zero, false), std::string("a\0b<", 4));
    // An entity cut by the end is not decoded; a name without its ";" still is.
    const std::string page = "x&eacute;&#233;";
    // The cuts fall inside "&eacute", right after its last letter, and just before the ";" of
    // "&#233;". The second is decoded and the third is not, as only names may lack the ";".
    EXPECT_EQ(run(page.substr(0, 7), tables.zero, false), "x&eacut");
    EXPECT_EQ(run(page.substr(0, 8), tables.zero, false), "x\xE9");
    EXPECT_EQ(run(page.substr(0, 14), tables.zero, false), "x\xE9&#233");
}

// Every cut of a page that holds each construct, through both entry points, each from the
// end of an exact buffer: no lookahead may pass the end, and the output never outgrows the
// input.
TEST(HtmlToText, EveryCutOfAPageReadsOnlyItsOwnBytes)
{
    Tables tables;
    // Holds names with and without ";", numeric forms, scripts in both cases, a "<" inside a
    // script, a comment with a false ending, and a "&#" followed by bytes that are no digits. It
    // ends in an open tag.
    const std::string page = "x&eacute;&Agrave;&#233;&#09;<script>a<b</script><SCRIPT>q</SCRIPT><!-- c -- >-->"
                             "<b>t</b>&amp&lt;&quot&yuml;&#\xC3\xA9<p";
    // Includes n = 0, the empty input, and the full page.
    for (size_t n = 0; n <= page.size(); n++) {
        SCOPED_TRACE(n);
        // The text itself is not compared with a fixed value; the checks inside run and the
        // agreement of the two entry points are what count.
        convert(page.substr(0, n), tables.standard);
        // Forced UTF-8 writes two bytes for each decoded value above 127, the tightest case for
        // the bound on the output length. Many cuts are plain ASCII or end inside the last
        // two-byte character, where detection alone would give Latin-1.
        run(page.substr(0, n), tables.standard, false, Entry::utf8);
    }
}

TEST(HtmlToText, EntitiesInUtf8TextAreWrittenInUtf8)
{
    Tables tables;
    // Detection needs at least one multi-byte sequence and no invalid one anywhere in the input.
    // One bad sequence, even after good ones, switches the entities to single Latin-1 bytes, while
    // the bytes already in the text are copied unchanged in both cases.
    const Case cases[] = {
        {"caf\xC3\xA9 &eacute;", "caf\xC3\xA9 \xC3\xA9"},
        {"&eacute; caf\xC3\xA9", "\xC3\xA9 caf\xC3\xA9"},          // the whole input decides
        {"\xE4\xB8\xAD&copy;&lt;", "\xE4\xB8\xAD\xC2\xA9<"},
        {"\xF0\x9F\x98\x80&yuml", "\xF0\x9F\x98\x80\xC3\xBF"},
        {"caf\xE9 &eacute;", "caf\xE9 \xE9"},                        // Latin-1 text stays Latin-1
        {"\xC3\xA9\xE9&eacute;", "\xC3\xA9\xE9\xE9"},                // not valid UTF-8
        {"\xC0\xAF&eacute;", "\xC0\xAF\xE9"},                        // overlong form
        {"\xED\xA0\x80&eacute;", "\xED\xA0\x80\xE9"},                // surrogate
        {"\xC3&eacute;", "\xC3\xE9"},                                // sequence cut by the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(convert(c.html, tables.zero), c.want);
    }
    // The table acts before the encoding: the flagged 160 becomes a one-byte space, and the exempt
    // "&Agrave;" is still written as the two bytes C3 80.
    EXPECT_EQ(convert("\xC3\xA9&nbsp;&Agrave;", tables.all), "\xC3\xA9 \xC3\x80");
    // Pure ASCII input gives detection nothing to go by, so "a&eacute;b" yields byte E9 there; the
    // explicit UTF-8 entry point writes C3 A9 for the same input.
    EXPECT_EQ(run("a&eacute;b", tables.zero, false, Entry::utf8), "a\xC3\xA9" "b");
}

// In UTF-8 output every entity must come back as its own code point through the UTF-8
// decoder, including entities written next to each other.
TEST(HtmlToText, Utf8OutputDecodesToEveryEntitysCodePoint)
{
    Tables tables;
    std::string html;
    Units want;
    // Even indexes are written with ";" and odd ones without, so "&quot;&amp|" starts the text and
    // both spellings pass through the encoder.
    for (size_t i = 0; i < std::size(kNames); i++) {
        html += std::string("&") + kNames[i] + (i % 2 == 0 ? ";" : "");
        want.push_back(static_cast<uint16_t>(value_of_name(i)));
        if (i % 2 == 1) {   // a name without ";" needs a byte after it that continues no name
            html += "|";
            want.push_back('|');
        }
    }
    // The page is pure ASCII, so the UTF-8 entry point has to be named; detection would choose
    // Latin-1 and the decoder below would meet invalid sequences.
    const std::string text = run(html, tables.zero, false, Entry::utf8);
    d_ustring *units = init_d_ustring(8);
    // Stops the test on failure, because the units read below would mean nothing.
    ASSERT_NE(utf8_to_ucs2_d_ustring(units, text.c_str()), nullptr);
    EXPECT_EQ(Units(units->buff, units->buff + units->length), want);
    free_d_ustring(units);
}

TEST(HtmlToText, OutputStringIsRewrittenFromTheStart)
{
    Tables tables;
    // Longer than the new result, so leftovers would show if the text were appended or not
    // terminated again.
    d_string *out = strdup_d_string("an earlier and much longer content");
    EXPECT_STREQ(fast_html_to_text_loc(out, "<i>ab</i>", 1, tables.zero), "ab");
    EXPECT_EQ(last_c_d_string(out), 2u);
    // The input has 9 bytes, and the output buffer is given at least 1000 more than the input
    // length.
    EXPECT_GE(out->capacity, 9u + 1000u);
    free_d_string(out);
}

TEST(HtmlToText, NullArgumentsAreRefused)
{
    // Each refused call must raise exactly one error, hence the count of 3 for the three calls
    // below.
    qv_test::ErrorRecorder errors;
    Tables tables;
    d_string *out = init_d_string(10);
    EXPECT_EQ(fast_html_to_text_loc(nullptr, "a", 1, tables.zero), nullptr);
    EXPECT_EQ(fast_html_to_text_loc(out, nullptr, 1, tables.zero), nullptr);
    EXPECT_EQ(fast_html_to_text_loc_with_len(out, "a", 1, 1, nullptr), nullptr);
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_TRUE(errors.any_starts_with("Condition failed"));
    free_d_string(out);
}

TEST(HtmlToText, MemoryFailureLeavesTheOutputUntouched)
{
    Tables tables;
    d_string *out = strdup_d_string("kept");
    {
        // Created after out, so that the first allocation to fail is the one made by the
        // conversion. The block ends before out is read and freed.
        qv_test::FailNthAllocation failing(1);
        EXPECT_EQ(fast_html_to_text_loc(out, "<b>x</b>", 1, tables.zero), nullptr);
        // Shows that an allocation was really attempted; without this a null returned for another
        // reason would pass too.
        EXPECT_TRUE(failing.failed());
    }
    EXPECT_STREQ(get_buff_d_string(out), "kept");
    free_d_string(out);
    // The Tables object above already has its standard table, so the failure hits only the call
    // below.
    qv_test::FailNthAllocation failing(1);
    EXPECT_EQ(create_control_char_loc(), nullptr);
}

// ---------------------------------------------------------------- UCS-2

Units units_of(const std::string &utf8)
{
    // Turns readable UTF-8 text into units for inputs and expected values alike. It reads a C
    // string, so the units end at the first 0 byte, and the result carries no terminating 0.
    d_ustring *s = init_d_ustring(8);
    utf8_to_ucs2_d_ustring(s, utf8.c_str());
    Units units(s->buff, s->buff + s->length);
    free_d_ustring(s);
    return units;
}

// A d_ustring whose buffer holds exactly the units, with no room for a terminator.
d_ustring *exact_ustring(const Units &units)
{
    // The capacity equals the number of units, so a function that looks for a terminator instead
    // of using length reads past the block.
    d_ustring *s = init_d_ustring(static_cast<uint32_t>(units.size()));
    // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
    if (!units.empty())
        memcpy(s->buff, units.data(), units.size() * sizeof(uint16_t));
    s->length = static_cast<uint32_t>(units.size());
    return s;
}

Units text_of(const d_ustring *s)
{
    // The terminator lies outside length, so the output needs room for one unit more than its
    // text.
    EXPECT_EQ(s->buff[s->length], 0);
    return Units(s->buff, s->buff + s->length);
}

TEST(UnicodeHtmlToText, EntitiesGiveTheirCodePoints)
{
    // Both columns are UTF-8 and pass through units_of, so "\xC2\xA0" stands for the single unit
    // 160. The zero-page argument of the 8-bit tests has no counterpart here: "&nbsp;" keeps its
    // code point.
    const Case cases[] = {
        {"caf&eacute;", "caf\xC3\xA9"},
        {"&nbsp;|&#160;|&#009;", "\xC2\xA0|\xC2\xA0|\t"},
        {"&lt;b&gt; &amp;amp;", "<b> &amp;"},
        {"&Agrave;&Aacute", "\xC3\x80\xC3\x81"},
        {"\xE4\xB8\xAD\xE6\x96\x87<b>x</b>&copy;", "\xE4\xB8\xAD\xE6\x96\x87x\xC2\xA9"},
        {"a<script>b</script>c<!--d-->e", "ace"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        Units html = units_of(c.html);
        // This function gets a bare pointer without a length, so the 0 unit is what ends the
        // input.
        html.push_back(0);
        // Room for one unit, so nearly every case makes the output grow.
        d_ustring *out = init_d_ustring(1);
        ASSERT_NE(fast_unihtml_to_txt(out, html.data(), 1), nullptr);
        EXPECT_EQ(text_of(out), units_of(c.want));
        free_d_ustring(out);
    }
}

TEST(UnicodeHtmlToText, UnitsOutsideLatin1SurviveTheRoundTrip)
{
    // Written as units because the surrogate pair D83D DE00 and FFFF must reach the function
    // exactly as they are. They and 0x0080 must come out unchanged, neither cut to a byte nor
    // combined, while "&amp;" between them is decoded.
    const uint16_t html[] = {0x4E2D, '&', 'a', 'm', 'p', ';', 0xD83D, 0xDE00, 0xFFFF, 0x0080, 0};
    d_ustring *out = init_d_ustring(1);
    ASSERT_NE(fast_unihtml_to_txt(out, html, 0), nullptr);
    EXPECT_EQ(text_of(out), (Units{0x4E2D, '&', 0xD83D, 0xDE00, 0xFFFF, 0x0080}));
    free_d_ustring(out);
}

TEST(UnicodeHtmlToText, AllocationFailuresEndInNullAndLeakNothing)
{
    Units html = units_of("<p>caf&eacute; \xE4\xB8\xAD</p>");
    html.push_back(0);
    qv_test::run_fault_loop(
        [&]() -> d_ustring * {
            d_ustring *out = init_d_ustring(1);
            // A failed conversion leaves out with the caller, so it is freed here before null is
            // reported. If init_d_ustring itself fails, out is null and is returned as it is.
            if (out != nullptr && fast_unihtml_to_txt(out, html.data(), 0) == nullptr) {
                free_d_ustring(out);
                return nullptr;
            }
            return out;
        },
        [](d_ustring *out) { free_d_ustring(out); });
}

// Differs from the conversions above in that the content of a style element goes too:
// "<style>p{}</style>t" gives "t" here and "p{}t" there. Opening and closing tags may again differ
// in case, and anything left open swallows the rest of the text.
TEST(ClearTagUnihtml, DropsScriptsStylesCommentsAndTags)
{
    const Case cases[] = {
        {"<script>x</script>Hello <b>World", "Hello World"},
        {"<SCRIPT>x</SCRIPT>a<script>y</SCRIPT>b", "ab"},
        {"<style>p{}</style>t<STYLE>q</style>u", "tu"},
        {"a<!-- <b> -->b", "ab"},
        {"<Script>x</Script>y", "xy"},
        {"<p class=\"c\">\xE4\xB8\xAD</p>", "\xE4\xB8\xAD"},
        {"a > b", "a > b"},
        {"a<script>x", "a"},
        {"a<script>x</script", "a"},
        {"a<style>x", "a"},
        {"a<!--x--", "a"},
        {"a<b", "a"},
        {"a<", "a"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        // The input has no terminator, so cases cut inside a construct, such as "a<" or
        // "a<!--x--", must be ended by length alone.
        d_ustring *in = exact_ustring(units_of(c.html));
        d_ustring *out = init_d_ustring(1);
        ASSERT_NE(clear_tag_unihtml(out, in), nullptr);
        EXPECT_EQ(text_of(out), units_of(c.want));
        free_d_ustring(in);
        free_d_ustring(out);
    }
}

// The names amp, lt, gt, nbsp, quot and copy are removed and not decoded, with one ";" if it is
// there: "&gt;;" leaves ";". Other names, numeric forms and incomplete names stay in the text.
TEST(ReplaceSpecialCharUnihtml, DropsSixEntitiesAndKeepsEverythingElse)
{
    const Case cases[] = {
        {"a&amp;b&lt c&x", "ab c&x"},
        {"&nbsp;x&nbspy", "xy"},
        {"&quot;&copy;&gt;;", ";"},
        {"&eacute;&#38;", "&eacute;&#38;"},
        {"&;&", "&;&"},
        {"&am", "&am"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        d_ustring *in = exact_ustring(units_of(c.html));
        d_ustring *out = init_d_ustring(1);
        ASSERT_NE(replace_special_char_unihtml(out, in), nullptr);
        EXPECT_EQ(text_of(out), units_of(c.want));
        free_d_ustring(in);
        free_d_ustring(out);
    }
}

TEST(ClearTagUnihtml, RefusesToWriteOverItsOwnInput)
{
    qv_test::ErrorRecorder errors;
    // Input and output are the same object here. Both functions must notice this before writing,
    // and each raises one error.
    d_ustring *s = exact_ustring(units_of("a<b>c"));
    EXPECT_EQ(clear_tag_unihtml(s, s), nullptr);
    EXPECT_EQ(replace_special_char_unihtml(s, s), nullptr);
    EXPECT_EQ(errors.count(), 2u);
    free_d_ustring(s);
}

// The result is 1 for equal and 0 for different, the reverse of the strcmp convention. Comparison
// ends at n or at a common terminator, so n = 20 on two equal seven-letter texts still gives 1,
// and n = 0 gives 1 for any pair.
TEST(DUstringNcompare, ComparesUnitsWithZeroExtendedBytes)
{
    const uint16_t script[] = {'<', 's', 'c', 'r', 'i', 'p', 't', 0};
    // 0xE9 must equal the byte E9, which fails if a signed char is widened to FFE9. 0x100 must
    // differ from a 0 byte, which fails if the unit is cut to its low byte.
    const uint16_t high[] = {0xE9, 0x100, 0};
    struct NcompareCase {
        const uint16_t *units;
        const char *bytes;
        uint64_t n;
        int want;
    } cases[] = {
        {script, "<script", 7, 1}, {script, "<SCRIPT", 7, 0}, {script, "<scrap", 3, 1},
        {script, "<scrap", 5, 0},  {script, "<script", 0, 1}, {script, "<script", 20, 1},
        {high, "\xE9", 1, 1},      {high, "\xE9\x00", 2, 0},
    };
    for (const NcompareCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(d_ustring_ncompare(c.units, c.bytes, c.n), c.want);
    }
}

}   // namespace
