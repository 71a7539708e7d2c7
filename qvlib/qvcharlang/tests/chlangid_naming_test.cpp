// Result naming: declared charsets read from documents, names of CJK answers and language
// numbers with the byte tests among single-byte encodings, and the printed list.
#include <string>

#include <gtest/gtest.h>

#include "qvcharlang/chlangid/chlangid_naming.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using chlangid_test::Names;

// Checks how declarations, codes and language numbers turn into encoding and language names,
// mostly by running tables of cases. Each row gets its own Names, whose two strings receive the
// output. Where it matters, a marker word is written into them first, so that a row can tell a
// cleared string from one left alone. The functions differ in this: the declaration reader empties
// what it cannot name, while the language number lookup leaves both strings as they were. The last
// test compares the printed language list byte for byte.
TEST(ChlangidNaming, DeclaredCharsetsNameTheirLanguageAndEncoding)
{
    // text is a std::string, not a pointer, so that the rows with long runs of blanks can be built
    // by concatenation.
    struct Case {
        std::string text;
        int result;
        const char *encoding;
        const char *language;
    };
    // The result is 1 only when a language is named. A UTF-8 declaration fills in the encoding but
    // returns 0 with an empty language, since UTF-8 does not tell which language is written; a
    // caller that looks at the result alone would miss it. ISO-8859-1 gives 0 and no names. Both
    // the key and the value match in either case, as the CHARSET= and shift_jis rows show.
    const Case cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">", 1, "SJS", "JAPANESE"},
        {"<meta content=\"text/html; charset=shift_jis\">", 1, "SJS", "JAPANESE"},
        {"<meta content=\"text/html; CHARSET=ISO-2022-JP\">", 1, "JIS", "JAPANESE"},
        {"<meta content=\"text/html; charset=x-euc-jp\">", 1, "EUC-JP", "JAPANESE"},
        {"<meta charset=GB18030>", 1, "GB", "CHINESE"},
        {"<meta charset=HZ-GB-2312>", 1, "GB", "CHINESE"},
        {"<meta charset=big5>", 1, "BIG5", "CHINESE"},
        {"<meta charset=x-cns-11643-2>", 1, "CNS", "CHINESE"},
        {"<meta charset=ks_c_5601-1987>", 1, "KSC", "KOREAN"},
        {"<meta charset= EUC-KR>", 1, "EUC-KR", "KOREAN"},   // blanks inside are dropped
        {"<meta charset=E UC-K R>", 1, "EUC-KR", "KOREAN"},
        {"<meta charset=TIS-620>", 1, "TIS-620", "THAI"},
        {"<meta charset=windows-874>", 1, "CP874", "THAI"},
        {"<meta charset=cp1254>", 1, "CP1254", "TURKISH"},
        {"<meta charset=WINDOWS-1256>", 1, "CP1256", "ARABIC"},
        {"<meta charset=ISO-8859-1>", 0, "", ""},
        {"<meta charset=\"BIG5\">", 0, "", ""},   // the value stops at the quote
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0, "", ""},
        {"<?xml version=\"1.0\" encoding=UTF-8?>", 0, "UTF-8", ""},
        {"<meta charset=utf-8>", 0, "UTF-8", ""},
        {"CHARSET=BIG5 and later charset=EUC-KR", 1, "BIG5", "CHINESE"},   // the first key found decides
        {"charset=BIG5;EUC-KR", 1, "BIG5", "CHINESE"},
        {"no declaration at all", 0, "", ""},
        {"", 0, "", ""},
        // 100 bytes are examined: 96 blanks leave room for BIG5, 97 cut it to BIG
        {"<meta charset=" + std::string(96, ' ') + "BIG5>", 1, "BIG5", "CHINESE"},
        {"<meta charset=" + std::string(97, ' ') + "BIG5>", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Names names;
        // Rows that expect empty names pass only if the call clears both strings, even when it
        // returns 0.
        strcpy_d_string(names.encoding, "stale");
        strcpy_d_string(names.language, "stale");
        EXPECT_EQ(check_charset_lang_html_chlangid(names.encoding, names.language, c.text.c_str()), c.result);
        EXPECT_EQ(names.enc(), c.encoding);
        EXPECT_EQ(names.lang(), c.language);
    }
}

TEST(ChlangidNaming, CjkAnswersAreNamedByEncodingCode)
{
    struct Case {
        int32_t set;
        int32_t code;
        const char *language;
        const char *encoding;   // "kept" when the encoding is left as it was
    };
    // The code alone settles most rows, but some need the set as well. Code 16 with set 2 is
    // KOREAN in Unicode, while with set 7 the language is Unknown and the encoding is not written.
    // Code 18 likewise gives JAPANESE with set 1 and nothing but Unknown with set 7. Codes outside
    // the known ones, such as 19 and -3, set both names to Unknown.
    const Case cases[] = {
        {1, 0, "JAPANESE", "SJS"},   {1, 1, "JAPANESE", "EUC-JP"}, {1, 2, "JAPANESE", "JIS"},
        {1, 3, "JAPANESE", "Unicode"}, {0, 4, "CHINESE", "BIG5"},  {0, 5, "CHINESE", "GB"},
        {0, 6, "CHINESE", "CNS"},    {7, 7, "Unknown", "Unknown"}, {0, 8, "CHINESE", "Unicode"},
        {2, 9, "KOREAN", "KSC"},     {2, 10, "Unknown", "Unknown"}, {2, 11, "KOREAN", "EUC-KR"},
        {2, 12, "KOREAN", "Unicode"}, {7, 13, "Unknown", "ASCII"}, {0, 14, "CHINESE", "Unicode"},
        {1, 15, "JAPANESE", "Unicode"}, {2, 16, "KOREAN", "Unicode"}, {7, 16, "Unknown", "kept"},
        {7, 17, "Unknown", "Unicode"}, {7, 18, "Unknown", "kept"},  {1, 18, "JAPANESE", "Unicode"},
        {0, 19, "Unknown", "Unknown"}, {0, -3, "Unknown", "Unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Names names;
        // Only the encoding is marked beforehand, because every row expects the language to be
        // written, if only as Unknown.
        strcpy_d_string(names.encoding, "kept");
        sprintf_charlang1_chlangid(names.encoding, names.language, c.set, c.code);
        EXPECT_EQ(names.lang(), c.language);
        EXPECT_EQ(names.enc(), c.encoding);
    }
}

TEST(ChlangidNaming, LanguageNumbersNameLanguageAndEncoding)
{
    // set and code are the CJK answer and count only when cjk is nonzero; text is what the byte
    // tests look at for numbers that do not fix an encoding by themselves.
    struct Case {
        int32_t number;
        int cjk;
        int32_t set;
        int32_t code;
        const char *text;
        int result;
        const char *language;
        const char *encoding;
    };
    // Several numbers can share a language and differ in encoding: 165, 142, 141 and 15 are all
    // RUSSIAN, as UTF-8, KOI8R, ISO8859-5 and CP1251. Number 2 is ENGLISH whatever the text, and
    // its bytes choose the encoding: none above 0x7F gives ASCII, the pair C3 A9 gives UTF-8, and
    // a lone E9 before a blank gives Latin1. Number 152 is ENGLISH in UTF-8 even for an empty
    // text. Number 0 names nothing, so without a usable CJK answer the result is 0.
    const Case cases[] = {
        {165, 0, 7, 18, "", 1, "RUSSIAN", "UTF-8"},
        {142, 0, 7, 18, "", 1, "RUSSIAN", "KOI8R"},
        {141, 0, 7, 18, "", 1, "RUSSIAN", "ISO8859-5"},
        {147, 0, 7, 18, "", 1, "UKRAINIAN", "ISO8859-5"},
        {131, 0, 7, 18, "", 1, "UKRAINIAN", "KOI8U"},
        {15, 0, 7, 18, "", 1, "RUSSIAN", "CP1251"},
        // Single-byte Cyrillic bytes pair up like UTF-8 sequences; the byte test would say UTF-8.
        {40, 0, 7, 18, "òîâà êîèòî", 1, "BULGARIAN", "CP1251"},
        {89, 0, 7, 18, "ìîíãîë", 1, "MONGOLIAN", "CP1251"},
        {2, 0, 7, 18, "plain words", 1, "ENGLISH", "ASCII"},
        {2, 0, 7, 18, "caf\xC3\xA9", 1, "ENGLISH", "UTF-8"},
        {2, 0, 7, 18, "caf\xE9 noir", 1, "ENGLISH", "Latin1"},
        {14, 0, 7, 18, "", 1, "POLISH", "Latin2"},
        {24, 0, 7, 18, "", 1, "LITHUANIAN", "Latin4"},
        {21, 0, 7, 18, "", 1, "GREEK", "Greek"},
        {22, 0, 7, 18, "", 1, "HEBREW", "Hebrew"},
        {123, 0, 7, 18, "", 1, "THAI", "CP874"},
        {128, 0, 7, 18, "", 1, "TURKISH", "CP1254"},
        {28, 0, 7, 18, "\xC7\xE1\xDF\xCA\xC7\xC8", 1, "ARABIC", "CP1256"},
        {28, 0, 7, 18, "\xC7\xE1\xD9\xD1\xC8\xEA\xC9", 1, "ARABIC", "ISO8859-6"},
        {152, 0, 7, 18, "", 1, "ENGLISH", "UTF-8"},
        {0, 1, 1, 0, "", 1, "JAPANESE", "SJS"},   // a CJK answer when the flag is set
        {2, 1, 0, 4, "", 1, "CHINESE", "BIG5"},
        {2, 1, 7, 18, "", 1, "ENGLISH", "ASCII"},   // the empty CJK answer is passed over
        {0, 0, 1, 0, "", 0, "untouched", "untouched"},
        {0, 1, 7, 18, "", 0, "untouched", "untouched"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        Names names;
        // The rows with result 0 expect this word back: a failed lookup must not write to either
        // string.
        strcpy_d_string(names.encoding, "untouched");
        strcpy_d_string(names.language, "untouched");
        // The language string comes first here and the encoding second, the reverse of the other
        // naming calls. Both have the same type, so the compiler would not notice a swap.
        EXPECT_EQ(get_lang_encoding_chlangid(names.language, names.encoding, c.number, c.cjk, c.set, c.code, c.text),
                  c.result);
        EXPECT_EQ(names.lang(), c.language);
        EXPECT_EQ(names.enc(), c.encoding);
    }
}

TEST(ChlangidNaming, ByteTestsChooseSingleByteEncodings)
{
    struct Case {
        const char *text;
        const char *ascii;
        const char *arabic;
    };
    // Both functions see the same bytes but decide differently. A lone E9 is Latin1 for the first
    // and ISO8859-6 for the second. In the row with one three-byte sequence against two lone high
    // bytes, the first function goes with the majority and says Latin1, yet the second still
    // answers CP1256. Byte 92 lies in the range 80 to 9F, where CP1252 has printable characters
    // and Latin-1 only control codes.
    const Case cases[] = {
        {"", "ASCII", "ISO8859-6"},
        {"it\x92s", "CP1252", "CP1256"},
        {"\xE9 ", "Latin1", "ISO8859-6"},
        {"\xE9", "Latin1", "ISO8859-6"},                    // a high byte before the end
        {"\xC3\xA9 \xC3\xA8 et \xE9 ", "UTF-8", "CP1256"},   // 2 UTF-8 pairs over 1 Latin-1 byte
        {"\xC3\xA9\xC3\xA8", "Latin1", "CP1256"},   // the walk takes the second lead byte with the first pair
        {"\xE2\x80\x99 \xE9 \xE8", "Latin1", "CP1256"},      // 1 over 2
        {"\xE6\x97\xA5\xE6\x9C\xAC", "UTF-8", "CP1256"},
        {"\xF0\x9F\x98\x80", "UTF-8", "CP1256"},
        {"\xA4\xA4", "Latin1", "ISO8859-6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Names names;
        get_ascii_encoding(names.encoding, c.text);
        EXPECT_EQ(names.enc(), c.ascii);
        // The same string is reused without clearing, so the second name must replace the first
        // and not be appended to it.
        get_arabic_encoding(names.encoding, c.text);
        EXPECT_EQ(names.enc(), c.arabic);
    }
}

TEST(ChlangidNaming, ListsSupportedLanguagesExactly)
{
    // The order is part of what is checked, and it is not strictly alphabetical: CHINESE comes
    // before CHEROKEE and GERMAN before GEORGIAN. Sorting the printed list would fail here.
    const char expected[] =
        "ARABIC (CP1256, ISO8859-6, UTF-8)\nARMENIAN (UTF-8)\nBENGALI (UTF-8)\nBURMESE (UTF-8)\n"
        "CATALAN (ASCII, CP1252, Latin1, UTF-8)\nCHINESE (BIG5, GB, Unicode, UTF-8)\nCHEROKEE (UTF-8)\n"
        "CZECH (Latin2, UTF-8)\nDANISH (ASCII, CP1252, Latin1, UTF-8)\nDUTCH (ASCII, CP1252, Latin1, UTF-8)\n"
        "ENGLISH (ASCII, CP1252, Latin1)\nESTONIAN (Latin4, UTF-8)\nFINNISH (ASCII, CP1252, Latin1, UTF-8)\n"
        "FRENCH (ASCII, CP1252, Latin1, UTF-8)\nGERMAN (ASCII, CP1252, Latin1, UTF-8)\nGEORGIAN (UTF-8)\n"
        "GREEK (Greek, UTF-8)\nGUJARATI (UTF-8)\nGURUMUKHI (UTF-8)\nHEBREW (Hebrew, UTF-8)\n"
        "HUNGARIAN (Latin2, UTF-8)\nICELANDIC (ASCII, CP1252, Latin1, UTF-8)\nINDONESIAN (ASCII, CP1252, UTF-8)\n"
        "ITALIAN (ASCII, CP1252, Latin1, UTF-8)\nJAPANESE (EUC-JP, JIS, SJS, Unicode, UTF-8)\nKANNADA (UTF-8)\n"
        "KHMER (UTF-8)\nKOREAN (KSC, Unicode, UTF-8)\nLATVIAN (Latin4)\nLITHUANIAN (Latin4, UTF-8)\n"
        "LIMBU (UTF-8)\nMALAYALAM (UTF-8)\nMONGOLIAN (UTF-8)\nOGHAM (UTF-8)\nORIYA (UTF-8)\nOROMO (UTF-8)\n"
        "NORWEGIAN (ASCII, CP1252, Latin1, UTF-8)\nPHILLIPINE (UTF-8)\nPOLISH (Latin2, UTF-8)\n"
        "PORTUGUESE (ASCII, CP1252, Latin1, UTF-8)\nROMANIAN (Latin2, UTF-8)\nRUNIC (UTF-8)\n"
        "RUSSIAN (CP1251, ISO8859-5, KOI8R, UTF-8)\nSAMARITAN (UTF-8)\nSANSKRIT (UTF-8)\nSINHALESE (UTF-8)\n"
        "SLOVAK (Latin2, UTF-8)\nSPANISH (ASCII, CP1252, Latin1, UTF-8)\nSWEDISH (ASCII, CP1252, Latin1, UTF-8)\n"
        "SYRIAC (UTF-8)\nTAMIL (UTF-8)\nTELUGU (UTF-8)\nTHAI (CP874, UTF-8)\nTHAANA (UTF-8)\nTIBETAN (UTF-8)\n"
        "TURKISH (CP1254, UTF-8)\nUKRAINIAN (CP1251, ISO8859-5, KOI8U, UTF-8)\nVIETNAMESE (UTF-8)\n";
    const std::string listed = qv_test::bytes_written_by([](FILE *f) { list_all_chlangid(f); });
    EXPECT_EQ(listed, expected);
    list_all_chlangid(nullptr);   // writes nothing, and does not fail

    // This call returns 1 with the encoding empty although the text declares BIG5, so its result
    // does not mean that a name was filled in. The two query calls take no arguments and return 0.
    Names names;
    EXPECT_EQ(find_char_and_lang_html_chlangid(names.encoding, names.language, "charset=BIG5"), 1);
    EXPECT_EQ(names.enc(), "");
    EXPECT_EQ(query_find_lang_chlangid(), 0);
    EXPECT_EQ(identify_lang_query_chlangid(), 0);
}

}  // namespace
