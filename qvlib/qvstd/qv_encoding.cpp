// Encoding names and ids: one table of accepted names, one of names by id, the printed
// list, quotation marks per encoding, and the UTF-8 offset-to-character table.
#include "qvstd/qv_encoding.h"

#include <cstring>

#include "qvstd/pup_exception.h"
#include "qvstd/str_services.h"

namespace {

// Row of both tables. kAccepted is searched by name and may give one id several spellings; kNames
// is searched by id and may give several ids one name, so the two do not mirror each other.
struct encoding_name {
    const char *name;
    int32_t id;
};

// Every name users may give, compared without regard to case; the first match wins.
constexpr encoding_name kAccepted[] = {
    {"ascii", 1},
    {"iso8859-1", 3}, {"iso-8859-1", 3}, {"iso88591", 3}, {"latin1", 3}, {"latin-1", 3},
    {"cp1252", 4}, {"windows-1252", 4},
    {"iso8859-2", 5}, {"iso-8859-2", 5}, {"iso88592", 5}, {"latin2", 5}, {"latin-2", 5},
    {"cp1250", 6}, {"windows-1250", 6},
    {"iso8859-3", 7}, {"iso-8859-3", 7}, {"iso88593", 7}, {"latin3", 7}, {"latin-3", 7},
    {"iso8859-4", 8}, {"iso-8859-4", 8}, {"iso88594", 8}, {"latin4", 8}, {"latin-4", 8},
    {"cp1257", 9}, {"windows-1257", 9},
    {"iso8859-5", 10}, {"iso-8859-5", 10}, {"iso88595", 10},
    {"cp1251", 11}, {"windows-1251", 11},
    {"cp878", 12}, {"windows-878", 12},
    {"iso8859-6", 13}, {"iso-8859-6", 13}, {"iso88596", 13}, {"arabic", 13},
    {"cp1256", 14}, {"windows-1256", 14},
    {"cp10004", 15}, {"windows-10004", 15},
    {"iso8859-7", 16}, {"iso-8859-7", 16}, {"iso88597", 16}, {"greek", 16},
    {"cp1253", 17}, {"windows-1253", 17},
    {"iso8859-8", 18}, {"iso-8859-8", 18}, {"iso88598", 18}, {"hebrew", 18},
    {"cp1255", 19}, {"windows-1255", 19},
    {"iso8859-9", 20}, {"iso-8859-9", 20}, {"iso88599", 20}, {"latin5", 20}, {"latin-5", 20},
    {"cp1254", 21}, {"windows-1254", 21},
    {"iso8859-10", 22}, {"iso-8859-10", 22}, {"iso885910", 22}, {"latin6", 22}, {"latin-6", 22},
    {"iso8859-11", 23}, {"iso-8859-11", 23}, {"iso885911", 23}, {"tis-620", 23}, {"tis620", 23},
    {"iso8859-13", 25}, {"iso-8859-13", 25}, {"iso885913", 25}, {"latin7", 25}, {"latin-7", 25},
    {"iso8859-14", 26}, {"iso-8859-14", 26}, {"iso885914", 26}, {"latin8", 26}, {"latin-8", 26},
    {"iso8859-15", 27}, {"iso-8859-15", 27}, {"iso885915", 27}, {"latin9", 27}, {"latin-9", 27},
    {"cp037", 28}, {"windows-037", 28},
    {"cp1006", 29}, {"windows-1006", 29},
    {"cp1026", 30}, {"windows-1026", 30},
    {"cp424", 31}, {"windows-424", 31},
    {"cp437", 32}, {"windows-437", 32},
    {"cp500", 33}, {"windows-500", 33},
    {"cp737", 34}, {"windows-737", 34},
    {"cp775", 35}, {"windows-775", 35},
    {"cp850", 36}, {"windows-850", 36},
    {"cp852", 37}, {"windows-852", 37},
    {"cp855", 38}, {"windows-855", 38},
    {"cp856", 39}, {"windows-856", 39},
    {"cp857", 40}, {"windows-857", 40},
    {"cp860", 41}, {"windows-860", 41},
    {"cp861", 42}, {"windows-861", 42},
    {"cp862", 43}, {"windows-862", 43},
    {"cp863", 44}, {"windows-863", 44},
    {"cp864", 45}, {"windows-864", 45},
    {"cp865", 46}, {"windows-865", 46},
    {"cp866", 47}, {"windows-866", 47},
    {"cp869", 48}, {"windows-869", 48},
    {"cp874", 49}, {"windows-874", 49},
    {"cp875", 50}, {"windows-875", 50},
    {"cp10007", 51}, {"windows-10007", 51},
    {"cp10006", 52}, {"windows-10006", 52},
    {"cp10079", 53}, {"windows-10079", 53},
    // "koi8-r" is the spelling the printed list gives.
    {"koi8", 54}, {"koi8r", 54}, {"koi8-r", 54},
    {"cp10029", 55}, {"windows-10029", 55},
    {"cp10000", 56}, {"windows-10000", 56},
    {"cp10081", 57}, {"windows-10081", 57},
    {"big5", 58},
    {"gb", 59}, {"euc-cn", 59}, {"euccn", 59},
    {"cns", 63},
    {"jis", 67},
    {"euc-jp", 75}, {"eucjp", 75},
    {"sjs", 76}, {"sjis", 76},
    {"cp932", 77}, {"windows-932", 77},
    {"ksc", 79}, {"ks", 79}, {"euc-kr", 79}, {"euckr", 79},
    {"cp1258", 83}, {"windows-1258", 83},
    {"unicode", 84}, {"ucs-2", 84}, {"ucs2", 84},
    {"utf-8", 85}, {"utf8", 85},
    {"koi8u", 89}, {"koi8-u", 89},
};

// Names by id; ids absent here give "xx".
constexpr encoding_name kNames[] = {
    {"ascii", 1},       {"iso8859-1", 3},  {"cp1252", 4},      {"iso8859-2", 5},   {"cp1250", 6},
    {"iso8859-3", 7},   {"iso8859-4", 8},  {"cp1257", 9},      {"iso8859-5", 10},  {"cp1251", 11},
    {"iso8859-6", 13},  {"cp1256", 14},    {"iso8859-7", 16},  {"cp1253", 17},     {"iso8859-8", 18},
    {"cp1255", 19},     {"iso8859-9", 20}, {"cp1254", 21},     {"iso8859-10", 22}, {"iso8859-11", 23},
    {"iso8859-13", 25}, {"iso8859-14", 26}, {"iso8859-15", 27}, {"koi8r", 54},     {"big5", 58},
    {"gb", 59},         {"jis", 67},       {"eucjp", 75},      {"sjis", 76},       {"euckr", 79},
    {"euckr", 80},      {"euckr", 81},     {"euckr", 82},      {"cp1258", 83},     {"ucs2", 84},
    {"utf8", 85},       {"koi8u", 89},
};

// The list users see. Latin-7, CP878, CP932 and CP10004 are accepted but not listed.
constexpr const char *kListed[] = {
    "ASCII", "BIG5", "CNS", "CP037", "CP424", "CP437", "CP500", "CP737", "CP775", "CP850",
    "CP852", "CP855", "CP856", "CP857", "CP860", "CP861", "CP862", "CP863", "CP864", "CP865",
    "CP866", "CP869", "CP874", "CP875", "CP1006", "CP1026", "CP1250", "CP1251", "CP1252", "CP1253",
    "CP1254", "CP1255", "CP1256", "CP1257", "CP1258", "CP10000", "CP10006", "CP10007", "CP10029", "CP10079",
    "CP10081", "EUC-JP", "EUC-KR", "GB", "Greek", "Hebrew", "ISO-8859-1", "ISO-8859-2", "ISO-8859-3",
    "ISO-8859-4", "ISO-8859-5", "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10",
    "ISO-8859-11", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "JIS", "KOI8-R", "KOI8-U", "KS", "KSC",
    "Latin-1", "Latin-2", "Latin-3", "Latin-4", "Latin-5", "Latin-6", "Latin-8", "Latin-9", "SJIS", "SJS",
    "TIS-620", "UCS-2", "Unicode", "UTF-8",
};

// Quotation marks beyond the two ASCII ones.
constexpr const char *kLatin1Quotes[] = {"\xAB", "\xBB"};
// Strings rather than single chars, since each mark here takes two or three bytes. These ten and
// the two ASCII marks make the 12 that generate_quote_strs_encoding returns for UTF-8.
constexpr const char *kUtf8Quotes[] = {
    "\xC2\xAB",     "\xC2\xBB",                      // U+00AB, U+00BB guillemets
    "\xE2\x80\xB9", "\xE2\x80\xBA",                  // U+2039, U+203A single guillemets
    "\xE2\x80\x9C", "\xE2\x80\x9D",                  // U+201C, U+201D double quotes
    "\xE2\x80\x98", "\xE2\x80\x99",                  // U+2018, U+2019 single quotes
    "\xE2\x80\x9A", "\xE2\x80\x9E",                  // U+201A, U+201E low quotes
};

// Bytes of the UTF-8 character that starts with byte (a stray byte counts as one).
constexpr uint32_t utf8_length(unsigned char byte)
{
    // The first byte alone decides: 0xE2 is below 0xF0 but not below 0xE0, so 3. Everything under
    // 0xC0 gives 1, ASCII and stray continuation bytes alike, as do 0xFE and 0xFF. The result is
    // never 0, which the loop of the offset table needs to move forward.
    return byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : byte < 0xF8 ? 4 : byte < 0xFC ? 5 : byte < 0xFE ? 6 : 1;
}

}  // namespace

// Scans kAccepted from the top, so "Latin-1" meets the row "latin-1" and gives 3. An id found here
// need not have a name to go back to: "cp878" gives 12, for which id_to_iso_char_qv_encoding
// answers "xx".
int32_t str_to_id_qv_encoding(const char *name)
{
    if (name == nullptr)
        return QV_ENCODING_UNKNOWN;
    for (const encoding_name &entry : kAccepted)
        if (qv_strcasecmp(name, entry.name) == 0)
            return entry.id;
    return QV_ENCODING_UNKNOWN;
}

// The result points to a string literal, so it lasts for the whole run and must not be freed or
// written to. Going to a name and back can change the id: 80 gives "euckr", which
// str_to_id_qv_encoding turns into 79.
const char *id_to_iso_char_qv_encoding(int32_t id)
{
    for (const encoding_name &entry : kNames)
        if (entry.id == id)
            return entry.name;
    return "xx";
}

int id_to_iso_qv_encoding(d_string *out, int32_t id)
{
    if (QV_FAILED(out != nullptr))
        return 0;
    return strcpy_d_string(out, id_to_iso_char_qv_encoding(id)) ? 1 : 0;
}

// Prints the spellings of kListed, whose capitals differ from kAccepted; they are found again only
// because the lookup ignores case. A name added to kListed needs a row in kAccepted too, or users
// are shown one that is refused.
void list_all_qv_encoding(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return;
    for (const char *name : kListed)
        fprintf(stream, "%s\n", name);
}

// Nothing is cleared first, so the returned count, not the size of quotes, tells which positions
// this call filled.
uint32_t generate_quote_strs_encoding(d_strings *quotes, int32_t id)
{
    if (QV_FAILED(quotes != nullptr))
        return 0;
    // Both the next position to fill and, at the end, the count.
    uint32_t n = 0;
    set_at_d_strings(quotes, n++, "\"");
    set_at_d_strings(quotes, n++, "'");
    // One list serves both ids because cp1252 and ISO 8859-1 agree on bytes 0xAB and 0xBB. Ids
    // that match neither branch, unknown ones included, keep the two ASCII marks.
    if (id == QV_ENCODING_ISO8859_1 || id == QV_ENCODING_CP1252) {
        for (const char *mark : kLatin1Quotes)
            set_at_d_strings(quotes, n++, mark);
    } else if (id == QV_ENCODING_UTF8) {
        for (const char *mark : kUtf8Quotes)
            set_at_d_strings(quotes, n++, mark);
    }
    return n;
}

// Walks the text character by character and gives each byte of a character the same number. For
// the bytes 61 C3 A9 the entries are 0, 1, 1 and, at the NUL, 2; the return value is 2.
uint32_t generate_utf8_byte_offset_to_abstract_character_position_table(const char *text, dl_tab *table)
{
    if (QV_FAILED(table != nullptr))
        return 0;
    // Entries of an earlier, longer text must go, since this call writes only the offsets up to
    // the NUL.
    clear_dl_tab(table);
    if (text == nullptr)
        text = "";
    uint32_t offset = 0;
    uint32_t character = 0;
    while (text[offset] != 0) {
        const uint32_t length = utf8_length(static_cast<unsigned char>(text[offset]));
        // The NUL test keeps a cut character from carrying offset past the end: E2 82 NUL claims 3
        // bytes but sets two entries to 0, then the NUL's entry to 1. The bytes after the first
        // are not checked to be continuation bytes.
        for (uint32_t i = 0; i < length && text[offset] != 0; i++)
            set_at_dl_tab(table, offset++, static_cast<int32_t>(character));
        character++;
    }
    // offset now stands on the NUL, so the end of a range that runs to the end of the text can be
    // looked up like any other offset. Empty or null text gets just this entry, 0.
    set_at_dl_tab(table, offset, static_cast<int32_t>(character));
    return character;
}
