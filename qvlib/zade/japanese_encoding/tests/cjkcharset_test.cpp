// Declared charsets of HTML texts and the CJK-to-Unicode table with its frequency listing.
#include "zade/japanese_encoding/cjkcharset.h"

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/tests/cjk_tables_test_support.h"

namespace {

// Each row goes through both readers: get_charset takes a d_string, check_charset_lang_html a
// plain C string. Their answers are kept in separate columns because they differ: the shift_jis
// row expects 18 from the first and 0 from the second, the us-ascii row 13 and 18.
TEST(CjkCharset, ClassifiesDeclaredCharsets)
{
    struct Case {
        std::string html;
        int32_t encoding;   // get_charset
        // 7 is the answer when no language is recognised, as 18 is for an encoding.
        int32_t language;   // check_charset_lang_html
        int32_t html_encoding;
        int recognised;
    };
    // The limit counts from just after the '=': 96 spaces and the four characters of big5 make
    // exactly 100, while 99 spaces leave room for one letter.
    const std::string spaces96(96, ' '), spaces99(99, ' ');
    const Case cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">", 18, 1, 0, 1},
        {"<meta charset=ks_c_5601-1987>", 9, 2, 9, 1},
        {"charset =big5", 18, 7, 18, 0},   // a space before '=' hides the declaration
        {"charset= big5", 4, 0, 4, 1},     // one after it is skipped
        {"charset=ISO-8859-1\"", 13, 7, 18, 0},
        {"charset=us-ascii", 13, 7, 18, 0},
        {"charset=euc-kr; CHARSET=BIG5", 4, 0, 4, 1},   // the upper-case form is searched first
        {"charset=BIG5-HKSCS", 4, 0, 4, 1},
        {"charset=BIG", 18, 7, 18, 0},     // shorter than every name
        {"charset=x-sjis", 0, 1, 0, 1},
        {"charset=x-euc-jp>", 1, 1, 1, 1},
        {"charset=ISO-2022-JP", 2, 1, 2, 1},
        {"charset=gb_2312-80", 5, 0, 5, 1},
        {"charset=GB2312", 5, 0, 5, 1},
        {"charset=x-cns-11643-2", 6, 0, 6, 1},
        {"charset=iso-2022-kr", 9, 2, 9, 1},
        {"charset=utf-8", 18, 7, 18, 0},
        {"<html>no declaration</html>", 18, 7, 18, 0},
        {"", 18, 7, 18, 0},
        {"charset=" + spaces96 + "big5", 4, 0, 4, 1},   // 100 characters examined reach the 5
        {"charset=" + spaces99 + "big5", 18, 7, 18, 0},   // only the B is within them
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.html);
        d_string *html = strdup_d_string(c.html.c_str());
        EXPECT_EQ(get_charset(html), c.encoding);
        free_d_string(html);
        // Preset to -1, which no row expects, so a result that is left unwritten fails even where
        // 0 is the right answer.
        int32_t language = -1, encoding = -1;
        EXPECT_EQ(check_charset_lang_html(&language, &encoding, c.html.c_str()), c.recognised);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(encoding, c.html_encoding);
    }
}

TEST(CjkCharset, CutsTheValueAtItsEndCharacters)
{
    // One more than the limit, for the terminating 0 that EXPECT_STREQ relies on.
    char value[CJK_CHARSET_VALUE_LIMIT + 1];
    // Covers three rules at once: the space after '=' is skipped, letters are raised to upper
    // case, and neither the space nor the quote after the name is kept.
    const std::string html = "content=\"text/html; charset= x-Euc-Jp \">";
    get_charset_value_html(value, html.data(), html.size());
    EXPECT_STREQ(value, "X-EUC-JP");
    const std::string cut = "charset=big5";   // the value ends with the given length
    // 8 of the 10 characters are "charset=", so two letters of the value remain.
    get_charset_value_html(value, cut.data(), 10);
    EXPECT_STREQ(value, "BI");
}

// The caller owns the result and releases it with rm_cjk_to_uni_tab; it is null when the text is
// refused.
cjk_to_uni_tab *table_of(const std::string &text)
{
    return init_cjk_to_uni_tab_from_bytes(text.data(), text.size(), "test.tab");
}

TEST(CjkCharset, ReadsCodeTableEntries)
{
    // Must exist before the table is read, since the messages counted below are reported during
    // parsing.
    cjk_test::DiagRecorder diag;
    cjk_to_uni_tab *table = table_of("# comment\n0x8140\t0x3000\n0x81a0\t0x30a2\n0x41\t0x0041\n"
                                     "0x8241\t0x30\t41\n\nab\n");
    ASSERT_NE(table, nullptr);
    // A code is split into row and column, 0x8140 into 0x81 and 0x40, while the reverse array
    // holds it whole. A cell without an entry stays 0.
    EXPECT_EQ(table->code_to_uni[0x81][0x40], 0x3000);
    EXPECT_EQ(table->uni_to_code[0x3000], 0x8140);
    // Lower-case digits read as their values.
    EXPECT_EQ(table->code_to_uni[0x81][0xA0], 0x30A2);
    EXPECT_EQ(table->code_to_uni[0x81][0x00], 0);
    EXPECT_EQ(table->code_to_uni[0][0x41], 0x41);
    EXPECT_EQ(table->uni_to_code[0x41], 0x41);
    // A TAB after two digits of the value: the first byte is kept, the reverse is not recorded.
    EXPECT_EQ(table->code_to_uni[0x82][0x41], 0x3000);
    EXPECT_EQ(diag.count("Bad Format! Might not Unicode.\n"), 1u);
    // Still the code of the first entry: 0x8241 also ended up with 0x3000 but did not take over
    // the reverse cell.
    EXPECT_EQ(table->uni_to_code[0x3000], 0x8140);
    // The blank line gives one message, the stray line one per character and its line feed.
    EXPECT_EQ(diag.count("Bad format table\n"), 4u);
    rm_cjk_to_uni_tab(table);
}

TEST(CjkCharset, FlagsAddTheEucFormAndRefuseCodesOutsideTheTable)
{
    cjk_test::DiagRecorder diag;
    // The JIS0208 line makes the reader store each entry a second time with 0x80 added to both
    // bytes: 0x3021 also fills 0xB0A1, and 0x41, whose high byte is 0, also fills row 0x80, column
    // 0xC1.
    cjk_to_uni_tab *table = table_of("JIS0208\n0x41\t0x0041\n0x3021\t0x4E9C\n0xB0A1\t0x4E9C\n0x21C1\t0x3001\n");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->code_to_uni[0][0x41], 0x41);
    EXPECT_EQ(table->code_to_uni[0x80][0xC1], 0x41);
    EXPECT_EQ(table->code_to_uni[0x30][0x21], 0x4E9C);
    EXPECT_EQ(table->code_to_uni[0xB0][0xA1], 0x4E9C);
    EXPECT_EQ(table->uni_to_code[0x4E9C], 0xB0A1);   // the EUC form replaces the 7-bit one
    // 0xB0A1 and 0x21C1 would land at row 0x130 and column 0x141: refused.
    EXPECT_EQ(diag.count("Bad format table\n"), 2u);
    EXPECT_EQ(table->uni_to_code[0x3001], 0);
    rm_cjk_to_uni_tab(table);
}

TEST(CjkCharset, RefusesATableThatEndsInsideAnEntry)
{
    // The first two texts hold a complete entry before the cut, so a good start does not save the
    // table: the result is null, not a partial table.
    const char *cut[] = {"0x8140\t0x3000\n0x81", "0x8140\t0x3000\n0x8141\t0x30", "0x8"};
    for (const char *text : cut) {
        SCOPED_TRACE(text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(table_of(text), nullptr);
        EXPECT_TRUE(errors.any_contains("ends inside an entry"));
    }
}

// A refused kind and a missing Korean file give the same error text. Only the diagnostic with the
// path shows that the file was looked for.
TEST(CjkCharset, ServesOnlyTheKoreanTable)
{
    qv_test::ScratchDir dir;
    for (int32_t kind : {CJK_TO_UNI_CHINESE, CJK_TO_UNI_JAPANESE, 5}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(init_cjk_to_uni_tab(kind, dir.at("ksc5601.tab").c_str()), nullptr);
        EXPECT_EQ(errors.last(), "No file specified.");
    }
    qv_test::ErrorRecorder errors;
    cjk_test::DiagRecorder diag;
    const std::string missing = dir.at("ksc5601.tab");
    EXPECT_EQ(init_cjk_to_uni_tab(CJK_TO_UNI_KOREAN, missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "No file specified.");
    EXPECT_EQ(diag.count("File not found! " + missing + "\n"), 1u);
}

TEST(CjkCharset, KoreanTableAgreesWithIconv)
{
    qv_test::ScratchDir dir;
    const auto &pairs = cjk_test::pairs_of("EUC-KR", false);
    // Keeps the loop below from passing on an empty or truncated enumeration.
    ASSERT_GT(pairs.size(), 8000u);
    const std::string path = dir.write("ksc5601.tab", cjk_test::code_table_text(pairs));
    cjk_to_uni_tab *table = init_cjk_to_uni_tab(CJK_TO_UNI_KOREAN, path.c_str());
    ASSERT_NE(table, nullptr);
    for (const cjk_test::code_pair &pair : pairs) {
        ASSERT_EQ(table->code_to_uni[pair.code >> 8][pair.code & 0xFF], pair.unicode) << pair.code;
        // Holds only while no two codes in the list share a Unicode value, because a later entry
        // would replace the reverse code.
        ASSERT_EQ(table->uni_to_code[pair.unicode], pair.code) << pair.unicode;
    }
    rm_cjk_to_uni_tab(table);
}

TEST(CjkCharset, ListsFrequenciesOfDoubleByteCharacters)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("ksc5601.tab", cjk_test::code_table_text(cjk_test::pairs_of("EUC-KR", false)));
    // 가 twice, 나 once, ASCII passed over, a last lead byte looked up with 0 (no value).
    const std::string text = cjk_test::convert("가a나가", "UTF-8", "EUC-KR") + "\xB0";
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    // The listing shows each value as two decimal bytes: 가 is U+AC00, 172 0, with code 0xB0A1, 176
    // 161; 나 is U+B098, 176 152, with code 0xB3AA, 179 170. The total is 2 + 1, so neither the
    // ASCII letter nor the dangling lead byte is counted.
    EXPECT_EQ(get_freq_information(out, text.c_str(), CJK_TO_UNI_KOREAN, path.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_stream(out), "\tUnicode\t  CJK  \tFrequency\n"
                                              "\t172 0: 176 161, 2\n"
                                              "\t176 152: 179 170, 1\n"
                                              "Total                         3\n");
    fclose(out);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(get_freq_information(nullptr, text.c_str(), CJK_TO_UNI_CHINESE), 0);
}

TEST(CjkCharset, ListingSumsButDoesNotListCountsOfAHundred)
{
    cjk_to_uni_tab *table = table_of("0xB0A1\t0xAC00\n");
    ASSERT_NE(table, nullptr);
    // One counter for each 16-bit Unicode value, indexed by the value itself.
    std::vector<uint32_t> counts(65536, 0);
    counts[0xAC00] = 100;
    // 99 is the largest count still listed. U+0041 has no entry in this table, so its code prints
    // as 0 0, and the total is 100 + 99.
    counts[0x41] = 99;
    FILE *out = tmpfile();
    fprintf_freq_information(out, counts.data(), table);
    EXPECT_EQ(qv_test::bytes_of_stream(out),
              "\tUnicode\t  CJK  \tFrequency\n\t0 65: 0 0, 99\nTotal                         199\n");
    fclose(out);
    rm_cjk_to_uni_tab(table);
}

}  // namespace
