// The HTML special-character table: the file's lines, decoding with and without ";",
// encoding of the whole text (a ";" inside it included), and the round trip of every byte
// the standard Latin-1 table names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/html_special_char.h"
#include "zade/hash_string.h"

namespace html_special_char_test {

hsc *table_of(const std::string &text)
{
    FILE *in = qv_test::stream_of(text);
    hsc *table = load_from_file_html_special_char(in);
    p_fclose(in);
    return table;
}

std::string decoded(const hsc *table, const std::string &text)
{
    d_string *out = init_d_string(4);
    const char *got = html_entity_to_char(out, text.c_str(), table);
    std::string result = got != nullptr ? got : "(null)";
    EXPECT_EQ(result.size(), last_c_d_string(out));
    free_d_string(out);
    return result;
}

std::string encoded(const hsc *table, const std::string &text)
{
    d_string *out = init_d_string(4);
    const char *got = char_to_html_entity(out, text.c_str(), table);
    std::string result = got != nullptr ? got : "(null)";
    free_d_string(out);
    return result;
}

// HTML 4 names of the ISO 8859-1 bytes 160-255, then the four markup characters.
const char *const kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// The standard table, leaving out the bytes in skip.
std::string latin1_file(const std::string &skip = "")
{
    std::string file = "34:&quot;\n38:&amp;\n60:&lt;\n62:&gt;\n";
    for (int b = 160; b < 256; b++)
        if (skip.find(static_cast<char>(b)) == std::string::npos)
            file += std::to_string(b) + ":&" + kLatin1Names[b - 160] + ";\n";
    return file;
}

TEST(HtmlSpecialChar, LinesOfOtherFormsAreSkippedAndLaterCodesWin)
{
    hsc *table = table_of("38:&amp;\n"
                          "x:&bad;\n"          // no digits
                          "39 :&apos;\n"       // no ":" right after the digits
                          "40:(&paren;\n"      // no "&" right after the colon
                          "\n"
                          "294:&low;\r\n"      // 294 & 0xFF = 38, the later line of that code
                          "65:&A\n");          // no ";": the text runs to the line end
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->nb_entries, 3);
    EXPECT_EQ(get_info_hash_string("&amp;", table->names), 38u);
    EXPECT_EQ(get_info_hash_string("&low;", table->names), 38u);
    EXPECT_EQ(get_info_hash_string("&A", table->names), 65u);
    EXPECT_EQ(get_info_hash_string("&bad;", table->names), QV_NONE);
    EXPECT_STREQ(table->texts + table->offsets[38], "&low;");
    EXPECT_EQ(table->offsets[39], HSC_NO_ENTITY);
    // Both texts of the code still decode, the earlier tried first.
    EXPECT_EQ(decoded(table, "&amp;&low;"), "&&");
    EXPECT_EQ(encoded(table, "&"), "&low;");
    rm_hsc(table);
}

TEST(HtmlSpecialChar, DecodingWithAndWithoutSemicolon)
{
    hsc *table = table_of(latin1_file() + "0:&zero;\n");
    ASSERT_NE(table, nullptr);
    struct Case {
        const char *text, *want;
    } kCases[] = {
        {"a &amp; b", "a & b"},
        {"a &amp b", "a & b"},
        {"&ampx", "&x"},                    // a prefix comparison
        {"&foo; &", "&foo; &"},             // unrelated letters and a lone "&" are copied
        {"&AMP;", "&AMP;"},                 // names are case-sensitive
        {"caf&eacute;s", "caf\xE9s"},
        {"&lt;p&gt;", "<p>"},
        {"&zero;", "&zero;"},               // code 0 never decodes
        {"&amp;&amp;;", "&&;"},             // one ";" is passed over, not two
        {"&#233; &#xE9;", "&#233; &#xE9;"}, // numeric references are not in the file
        {"", ""},
        {"&", "&"},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(decoded(table, c.text), c.want) << c.text;
    rm_hsc(table);
}

TEST(HtmlSpecialChar, AnEntryWithAnEmptyNameMatchesAtEveryAmpersandAfterEarlierEntries)
{
    hsc *table = table_of("60:&lt;\n33:&;\n62:&gt;\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(decoded(table, "&lt;&gt;&x"), "<!gt;!x");
    rm_hsc(table);
}

TEST(HtmlSpecialChar, EncodingConvertsTheWholeTextSemicolonsIncluded)
{
    hsc *table = table_of(latin1_file("\xB5"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(encoded(table, "a;b & c"), "a;b &amp; c");
    EXPECT_EQ(encoded(table, "x \"q\"; <caf\xE9>;"), "x &quot;q&quot;; &lt;caf&eacute;&gt;;");
    EXPECT_EQ(encoded(table, ";"), ";");
    EXPECT_EQ(encoded(table, "\xB5m"), "\xB5m");   // a byte without an entry is copied
    EXPECT_EQ(encoded(table, "'plain'"), "'plain'");
    rm_hsc(table);
    // An entry without its ";" is written with one.
    table = table_of("38:&amp\n");
    EXPECT_EQ(encoded(table, "a&b"), "a&amp;b");
    rm_hsc(table);
}

TEST(HtmlSpecialChar, EveryByteWithAnEntryComesBackFromItsEntity)
{
    hsc *table = table_of(latin1_file());
    ASSERT_NE(table, nullptr);
    std::string all;
    for (int b = 1; b < 256; b++) {
        const std::string byte(1, static_cast<char>(b));
        all += byte;
        const std::string entity = encoded(table, byte);
        if (table->offsets[b] != HSC_NO_ENTITY && (b >= 160 || byte.find_first_of("\"&<>") == 0))
            EXPECT_EQ(entity, std::string(table->texts + table->offsets[b])) << b;
        else
            EXPECT_EQ(entity, byte) << b;
        EXPECT_EQ(decoded(table, entity), byte) << b;
    }
    EXPECT_EQ(decoded(table, encoded(table, all)), all);
    rm_hsc(table);
}

TEST(HtmlSpecialChar, NullStreamFailedReadAndEveryAllocationFailureGiveNull)
{
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_from_file_html_special_char(nullptr), nullptr);
        EXPECT_EQ(errors.last(), "No stream to read the special characters from.");
    }
    {
        // Lines read before the failure must not pass for the whole table.
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_failing_after("233:&eacute;\n");
        ASSERT_NE(in, nullptr);
        hsc *table = load_from_file_html_special_char(in);
        EXPECT_EQ(table, nullptr);
        EXPECT_EQ(errors.last(), "Cannot read the special characters.");
        rm_hsc(table);
        p_fclose(in);
    }
    const std::string file = latin1_file();
    for (uint64_t nth = 1;; nth++) {
        qv_test::ErrorRecorder errors;   // pooled regions raise "Unable to allocate plmr memory."
        FILE *in = qv_test::stream_of(file);
        hsc *table = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(nth);
            table = load_from_file_html_special_char(in);
            failed = fail.failed();
        }
        p_fclose(in);
        if (!failed) {
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(decoded(table, "&eacute;"), "\xE9");
            rm_hsc(table);
            break;
        }
        EXPECT_EQ(table, nullptr) << nth;
        rm_hsc(table);
    }
}

}  // namespace html_special_char_test
