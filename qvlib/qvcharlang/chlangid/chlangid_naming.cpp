// Names of identification answers: the declared charset of a document, the names of CJK
// answers and language numbers, the byte tests among single-byte encodings, the list of
// what the identification supports.
#include "qvcharlang/chlangid/chlangid_naming.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

#include "qvstd/d_string.h"
#include "qvstd/str_services.h"
#include "qvtkzo/lingp_language.h"

namespace {

// Turns a declared charset, a pair of CJK codes or a language number into the two names an answer
// carries. A declaration is cut out of the text and matched against a table of name beginnings;
// CJK rows and detected CJK codes go through the same naming function. A language number gets its
// encoding from a fixed list, or from a scan of the text's high bytes when the number leaves
// several encodings open. Results are written into strings the caller owns, and some paths leave a
// string untouched, so callers must look at the return value first.
constexpr uint32_t kThai = 123;
constexpr uint32_t kTurkish = 128;
constexpr uint32_t kArabic = 28;
constexpr uint32_t kDeclaredValueSteps = 100;   // bytes of a declared value examined at most

// A declared charset: the names that begin a value, and what they mean. A CJK row gives its
// set and encoding codes; a row with a language number names that language.
struct declared_charset {
    // The longest row has five names, which leaves one place for the null that ends the walk. A
    // sixth name in a row needs a larger array.
    const char *names[6];   // null-ended
    int32_t set_code;       // -1: not a CJK row
    int32_t encoding_code;
    uint32_t language;      // for rows that are not CJK; 0 for the UTF-8 row
    const char *encoding;   // the encoding name of rows that are not CJK
};

// The first row with a matching beginning wins, so a longer name with another meaning would have
// to stand before its shorter form. BIG5-HKSCS, for example, is taken by the BIG5 row. The codes
// are those sprintf_charlang1_chlangid reads: set 0 Chinese, 1 Japanese, 2 Korean.
const declared_charset kDeclared[] = {
    {{"ISO-2022-JP"}, 1, 2, 0, nullptr},
    {{"X-SJIS", "shift_jis"}, 1, 0, 0, nullptr},
    {{"X-EUC-JP", "EUC-JP"}, 1, 1, 0, nullptr},
    {{"GB2312", "GB_2312-80", "GBK", "GB18030", "HZ-GB-2312"}, 0, 5, 0, nullptr},
    {{"BIG5"}, 0, 4, 0, nullptr},
    {{"X-CNS-11643-1", "X-CNS-11643-2"}, 0, 6, 0, nullptr},
    {{"ISO-2022-KR", "KS_C_5601-1987"}, 2, 9, 0, nullptr},
    {{"EUC-KR"}, 2, 11, 0, nullptr},
    {{"TIS-620"}, -1, 0, kThai, "TIS-620"},
    {{"WINDOWS-874", "CP-874", "CP874"}, -1, 0, kThai, "CP874"},
    {{"WINDOWS-1254", "CP-1254", "CP1254"}, -1, 0, kTurkish, "CP1254"},
    {{"WINDOWS-1256", "CP-1256", "CP1256"}, -1, 0, kArabic, "CP1256"},
    {{"UTF-8"}, -1, 0, 0, "UTF-8"},
};

// The value of the first declaration key found, blanks dropped, upper-cased.
void declared_value(char *value, const char *text)
{
    // Empty first, so a text without any key leaves an empty value, which the caller takes as no
    // declaration.
    value[0] = 0;
    const char *at = nullptr;
    for (const char *key : {"CHARSET=", "charset=", "encoding="}) {
        at = strstr(text, key);
        if (at != nullptr) {
            at += strlen(key);
            break;
        }
    }
    if (at == nullptr)
        return;
    uint32_t length = 0;
    // Reads directly after the key: charset=euc-kr"> gives EUC-KR. A value that opens with a
    // double quote ends at once and is empty, so it does not count as a declaration here. At most
    // 100 bytes are stored, and the caller's buffer has one more for the zero.
    for (uint32_t step = 0; step < kDeclaredValueSteps; step++) {
        const unsigned char byte = static_cast<unsigned char>(at[step]);
        if (byte == '>' || byte == 0 || byte == '"' || byte == ';')
            break;
        if (byte != ' ')
            value[length++] = static_cast<char>(toupper(byte));
    }
    value[length] = 0;
}

// Only the length of name is compared, and case is ignored, which is how the lower-case shift_jis
// in the table matches the upper-cased value.
bool begins_with(const char *value, const char *name)
{
    return qv_strncasecmp(value, name, strlen(name)) == 0;
}

// A language number's single-byte encoding name; null for the ones the text decides.
const char *single_byte_encoding(int32_t number)
{
    switch (number) {
    case 13: case 14: case 19: case 26: case 113: case 114:
        return "Latin2";
    case 20: case 24: case 25:
        return "Latin4";
    case 21:
        return "Greek";
    case 22:
        return "Hebrew";
    case 123:
        return "CP874";
    case 128:
        return "CP1254";
    case 15: case 132:
        return "CP1251";
    case 40: case 89:   // Bulgarian and Mongolian bytes would pass the byte test for UTF-8
        return "CP1251";
    case 141: case 147:
        return "ISO8859-5";
    case 142:
        return "KOI8R";
    case 131:
        return "KOI8U";
    default:
        return nullptr;
    }
}

// Each byte listed is a control code or has no character in ISO 8859-6, so a single one speaks for
// CP1256. Bytes that are letters in both encodings, such as 0xC7, are left out because they prove
// nothing.
bool is_cp1256_byte(unsigned char b)
{
    return (b >= 0x80 && b <= 0x9F) || (b >= 0xA1 && b <= 0xA3) || (b >= 0xA5 && b <= 0xAA) ||
           (b >= 0xB0 && b <= 0xBA) || (b >= 0xBC && b <= 0xBE) || b == 0xC0 || (b >= 0xDC && b <= 0xDF) ||
           b >= 0xF3;
}

const char *const kSupported[] = {
    "ARABIC (CP1256, ISO8859-6, UTF-8)",
    "ARMENIAN (UTF-8)",
    "BENGALI (UTF-8)",
    "BURMESE (UTF-8)",
    "CATALAN (ASCII, CP1252, Latin1, UTF-8)",
    "CHINESE (BIG5, GB, Unicode, UTF-8)",
    "CHEROKEE (UTF-8)",
    "CZECH (Latin2, UTF-8)",
    "DANISH (ASCII, CP1252, Latin1, UTF-8)",
    "DUTCH (ASCII, CP1252, Latin1, UTF-8)",
    "ENGLISH (ASCII, CP1252, Latin1)",
    "ESTONIAN (Latin4, UTF-8)",
    "FINNISH (ASCII, CP1252, Latin1, UTF-8)",
    "FRENCH (ASCII, CP1252, Latin1, UTF-8)",
    "GERMAN (ASCII, CP1252, Latin1, UTF-8)",
    "GEORGIAN (UTF-8)",
    "GREEK (Greek, UTF-8)",
    "GUJARATI (UTF-8)",
    "GURUMUKHI (UTF-8)",
    "HEBREW (Hebrew, UTF-8)",
    "HUNGARIAN (Latin2, UTF-8)",
    "ICELANDIC (ASCII, CP1252, Latin1, UTF-8)",
    "INDONESIAN (ASCII, CP1252, UTF-8)",
    "ITALIAN (ASCII, CP1252, Latin1, UTF-8)",
    "JAPANESE (EUC-JP, JIS, SJS, Unicode, UTF-8)",
    "KANNADA (UTF-8)",
    "KHMER (UTF-8)",
    "KOREAN (KSC, Unicode, UTF-8)",
    "LATVIAN (Latin4)",
    "LITHUANIAN (Latin4, UTF-8)",
    "LIMBU (UTF-8)",
    "MALAYALAM (UTF-8)",
    "MONGOLIAN (UTF-8)",
    "OGHAM (UTF-8)",
    "ORIYA (UTF-8)",
    "OROMO (UTF-8)",
    "NORWEGIAN (ASCII, CP1252, Latin1, UTF-8)",
    "PHILLIPINE (UTF-8)",
    "POLISH (Latin2, UTF-8)",
    "PORTUGUESE (ASCII, CP1252, Latin1, UTF-8)",
    "ROMANIAN (Latin2, UTF-8)",
    "RUNIC (UTF-8)",
    "RUSSIAN (CP1251, ISO8859-5, KOI8R, UTF-8)",
    "SAMARITAN (UTF-8)",
    "SANSKRIT (UTF-8)",
    "SINHALESE (UTF-8)",
    "SLOVAK (Latin2, UTF-8)",
    "SPANISH (ASCII, CP1252, Latin1, UTF-8)",
    "SWEDISH (ASCII, CP1252, Latin1, UTF-8)",
    "SYRIAC (UTF-8)",
    "TAMIL (UTF-8)",
    "TELUGU (UTF-8)",
    "THAI (CP874, UTF-8)",
    "THAANA (UTF-8)",
    "TIBETAN (UTF-8)",
    "TURKISH (CP1254, UTF-8)",
    "UKRAINIAN (CP1251, ISO8859-5, KOI8U, UTF-8)",
    "VIETNAMESE (UTF-8)",
};
// Stops the build when a line is added or removed without changing the number here.
static_assert(sizeof kSupported / sizeof kSupported[0] == 58);

}  // namespace

// Returns 1 only when encoding and language are both named. A return of 0 has two forms: both
// strings empty, or encoding set to "UTF-8" with the language left open. identify tells them apart
// by the length of encoding, so both must be emptied before anything else.
int check_charset_lang_html_chlangid(d_string *encoding, d_string *language, const char *text)
{
    strcpy_d_string(encoding, "");
    strcpy_d_string(language, "");
    if (text == nullptr)
        return 0;
    char value[kDeclaredValueSteps + 1];
    declared_value(value, text);
    if (value[0] == 0)
        return 0;
    for (const declared_charset &row : kDeclared) {
        bool matched = false;
        for (const char *const *name = row.names; *name != nullptr && !matched; name++)
            matched = begins_with(value, *name);
        if (!matched)
            continue;
        if (row.set_code >= 0) {
            // A CJK charset implies its language, so the text itself is not examined any further.
            sprintf_charlang1_chlangid(encoding, language, row.set_code, row.encoding_code);
            return 1;
        }
        strcpy_d_string(encoding, row.encoding);
        if (row.language == 0)
            return 0;   // UTF-8: the identification still decides the language
        id_to_str_lingp_language(language, row.language);
        return 1;
    }
    return 0;
}

// The encoding code alone picks the names, except for 14, 15, 16 and 18, where the set code gives
// the language: set 1 with code 18 is "JAPANESE" in "Unicode".
void sprintf_charlang1_chlangid(d_string *encoding, d_string *language, int32_t set_code, int32_t encoding_code)
{
    const char *lang = "Unknown";
    const char *enc = "Unknown";
    switch (encoding_code) {
    case 0: lang = "JAPANESE"; enc = "SJS"; break;
    case 1: lang = "JAPANESE"; enc = "EUC-JP"; break;
    case 2: lang = "JAPANESE"; enc = "JIS"; break;
    case 3: lang = "JAPANESE"; enc = "Unicode"; break;
    case 4: lang = "CHINESE"; enc = "BIG5"; break;
    case 5: lang = "CHINESE"; enc = "GB"; break;
    case 6: lang = "CHINESE"; enc = "CNS"; break;
    case 8: lang = "CHINESE"; enc = "Unicode"; break;
    case 9: lang = "KOREAN"; enc = "KSC"; break;
    case 11: lang = "KOREAN"; enc = "EUC-KR"; break;
    case 12: lang = "KOREAN"; enc = "Unicode"; break;
    case 13: enc = "ASCII"; break;
    case 17: enc = "Unicode"; break;
    case 14: case 15: case 16: case 18:
        lang = set_code == 0 ? "CHINESE" : set_code == 1 ? "JAPANESE" : set_code == 2 ? "KOREAN" : "Unknown";
        enc = set_code >= 0 && set_code <= 2 ? "Unicode" : nullptr;   // null: left as it was
        break;
    default:   // 7, 10, 19 and above, and anything negative
        break;
    }
    strcpy_d_string(language, lang);
    if (enc != nullptr)
        strcpy_d_string(encoding, enc);
}

// The order of the tests is the precedence: UTF-8 numbers, then a CJK answer, then the plain
// number. Number 163 is thus "UTF-8" even with the CJK flag set. The text is read only for numbers
// without a fixed encoding.
int get_lang_encoding_chlangid(d_string *language, d_string *encoding, int32_t number, int cjk_flag,
                               int32_t set_code, int32_t encoding_code, const char *text)
{
    if (number >= 152 && number <= 306) {
        id_to_str_lingp_language(language, static_cast<uint32_t>(number));
        strcpy_d_string(encoding, "UTF-8");
        return 1;
    }
    // Set 7 with code 18 is the "no answer" pair and falls through to the number. If just one of
    // the two differs, the codes are named and the number is ignored.
    if (cjk_flag && (set_code != 7 || encoding_code != 18)) {
        sprintf_charlang1_chlangid(encoding, language, set_code, encoding_code);
        return 1;
    }
    // Nothing is written for number 0, so the strings keep what they held before.
    if (number == 0)
        return 0;
    // These numbers stand for a language in one particular encoding, so the language is written
    // directly and single_byte_encoding supplies the rest. In the last branch a negative number is
    // passed as 0, since a cast would turn it into a very large one.
    if (number == 141 || number == 142)
        strcpy_d_string(language, "RUSSIAN");
    else if (number == 147 || number == 131)
        strcpy_d_string(language, "UKRAINIAN");
    else
        id_to_str_lingp_language(language, number < 0 ? 0u : static_cast<uint32_t>(number));
    if (const char *name = single_byte_encoding(number); name != nullptr)
        strcpy_d_string(encoding, name);
    else if (number == static_cast<int32_t>(kArabic))
        get_arabic_encoding(encoding, text);
    else
        get_ascii_encoding(encoding, text);
    return 1;
}

// Counts three kinds of evidence in one pass and weighs them at the end. ASCII bytes and 0xA0
// count for nothing, and a null text is read as empty and comes out as "ASCII".
void get_ascii_encoding(d_string *encoding, const char *text)
{
    uint32_t utf8 = 0, latin = 0, cp1252 = 0;
    const auto *t = reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
    for (uint64_t i = 0; t[i] != 0; i++) {
        const unsigned char b = t[i];
        if (b <= 0xA0) {
            if (b >= 0x80 && b <= 0x9F)
                cp1252++;
        } else if (b <= 0xC1) {
            latin++;
        } else if (t[i + 1] < 0x80) {
            // A high byte before an ASCII byte cannot start a UTF-8 sequence. The closing NUL is
            // below 0x80 too, so a high byte at the very end lands here and nothing past the text
            // is read.
            latin++;
        } else {
            utf8++;
            const unsigned char c1 = t[++i];
            const unsigned char c2 = t[i + 1];   // c1 is not NUL, so this byte exists
            // Skips the rest of the sequence so that its bytes are not counted as Latin. For E2 82
            // AC and a space, c1 is 82 and c2 is AC, the second branch steps over AC, and the
            // counts are utf8 1, latin 0.
            if (c1 >= 0xA0 && c1 <= 0xBF && c2 >= 0x80) {
                i++;
                if (c2 <= 0xBF && t[i + 1] >= 0x80)
                    i++;
            } else if (c1 <= 0xBF && c2 >= 0x80) {
                i++;
            }
        }
    }
    // UTF-8 needs more sequences than Latin bytes: 1 against 1 is "Latin1", or "CP1252" if there
    // was a byte from 0x80 to 0x9F. One such byte outweighs any number of Latin ones, as those
    // positions hold only control codes in Latin1.
    strcpy_d_string(encoding, utf8 > latin ? "UTF-8" : cp1252 > 0 ? "CP1252" : latin > 0 ? "Latin1" : "ASCII");
}

void get_arabic_encoding(d_string *encoding, const char *text)
{
    const auto *t = reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
    bool cp1256 = false;
    // Stops at the first byte that settles it. An empty or null text has none and is named
    // ISO8859-6.
    for (; *t != 0 && !cp1256; t++)
        cp1256 = is_cp1256_byte(*t);
    strcpy_d_string(encoding, cp1256 ? "CP1256" : "ISO8859-6");
}

void list_all_chlangid(FILE *stream)
{
    if (stream == nullptr)
        return;
    for (const char *line : kSupported) {
        fputs(line, stream);
        fputc('\n', stream);
    }
}

int find_char_and_lang_html_chlangid(d_string *, d_string *, const char *)
{
    return 1;
}

int query_find_lang_chlangid()
{
    return 0;
}

int identify_lang_query_chlangid()
{
    return 0;
}
