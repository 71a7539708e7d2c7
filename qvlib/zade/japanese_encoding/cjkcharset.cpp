// cjkcharset: declared charsets of HTML texts and the diagnostic CJK-to-Unicode table.
#include "zade/japanese_encoding/cjkcharset.h"

#include <cctype>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "zade/japanese_encoding/cjklang.h"

namespace {

// Recognises the charset an HTML text declares, and builds a table between double-byte codes and
// Unicode for counting characters. For a declaration, get_charset_value_html cuts out and
// normalises the value, which get_charset and check_charset_lang_html look up by prefix in two
// separate lists. For the table, scan_cjk_code_table calls add_cjk_to_uni_entry, which fills a
// forward and a reverse map. get_freq_information loads such a table, walks a text with it, prints
// the counts and releases what it allocated.
constexpr uint32_t kUnicodeValues = 65536;

struct charset_name {
    const char *name;   // upper case; a value matches when it begins with it
    int32_t language;
    int32_t encoding;
};

// get_charset's list, in the order it is tried.
const charset_name kEncodingNames[] = {
    {"US-ASCII", CJK_LANG_NONE, CJK_ENC_NOT_CJK},  {"ISO-8859-1", CJK_LANG_NONE, CJK_ENC_NOT_CJK},
    {"ISO-2022-JP", CJK_LANG_NONE, CJK_ENC_JIS},   {"X-SJIS", CJK_LANG_NONE, CJK_ENC_SHIFT_JIS},
    {"X-EUC-JP", CJK_LANG_NONE, CJK_ENC_EUC_JP},   {"GB2312", CJK_LANG_NONE, CJK_ENC_GB},
    {"GB_2312-80", CJK_LANG_NONE, CJK_ENC_GB},     {"BIG5", CJK_LANG_NONE, CJK_ENC_BIG5},
    {"X-CNS-11643-1", CJK_LANG_NONE, CJK_ENC_CNS}, {"X-CNS-11643-2", CJK_LANG_NONE, CJK_ENC_CNS},
    {"ISO-2022-KR", CJK_LANG_NONE, CJK_ENC_KSC},   {"KS_C_5601-1987", CJK_LANG_NONE, CJK_ENC_KSC},
};

// check_charset_lang_html's list: no Latin names, and Shift-JIS also by its common name.
const charset_name kLanguageNames[] = {
    {"ISO-2022-JP", CJK_LANG_JAPANESE, CJK_ENC_JIS},   {"X-SJIS", CJK_LANG_JAPANESE, CJK_ENC_SHIFT_JIS},
    {"SHIFT_JIS", CJK_LANG_JAPANESE, CJK_ENC_SHIFT_JIS}, {"X-EUC-JP", CJK_LANG_JAPANESE, CJK_ENC_EUC_JP},
    {"GB2312", CJK_LANG_CHINESE, CJK_ENC_GB},          {"GB_2312-80", CJK_LANG_CHINESE, CJK_ENC_GB},
    {"BIG5", CJK_LANG_CHINESE, CJK_ENC_BIG5},          {"X-CNS-11643-1", CJK_LANG_CHINESE, CJK_ENC_CNS},
    {"X-CNS-11643-2", CJK_LANG_CHINESE, CJK_ENC_CNS},  {"ISO-2022-KR", CJK_LANG_KOREAN, CJK_ENC_KSC},
    {"KS_C_5601-1987", CJK_LANG_KOREAN, CJK_ENC_KSC},
};

// The first match in list order wins. The comparison is bounded by the length of the listed name,
// so a longer value still matches: BIG5-HKSCS is found as BIG5, while an empty value matches
// nothing.
template <size_t N> const charset_name *find_charset_name(const charset_name (&names)[N], const char *value)
{
    for (const charset_name &entry : names)
        if (strncmp(value, entry.name, strlen(entry.name)) == 0)
            return &entry;
    return nullptr;
}

// Returns the position just after the word, not its start. A hit at the very end gives text +
// length, so callers must compare with the end before reading.
const char *find_bytes(const char *text, uint64_t length, const char *word)
{
    const size_t n = strlen(word);
    const void *at = memmem(text, length, word, n);
    return at != nullptr ? static_cast<const char *>(at) + n : nullptr;
}

// Everything starts zeroed, which gives 0 its meaning of no entry and lets rm_cjk_to_uni_tab
// release a table whose rows were only partly allocated.
cjk_to_uni_tab *new_cjk_to_uni_tab()
{
    auto *table = static_cast<cjk_to_uni_tab *>(qv_alloc0(sizeof(cjk_to_uni_tab)));
    if (table == nullptr)
        return nullptr;
    table->code_to_uni = static_cast<uint16_t **>(qv_alloc0(256 * sizeof(uint16_t *)));
    table->uni_to_code = static_cast<uint16_t *>(qv_alloc0(kUnicodeValues * sizeof(uint16_t)));
    bool ok = table->code_to_uni != nullptr && table->uni_to_code != nullptr;
    for (uint32_t i = 0; ok && i < 256; i++)
        ok = (table->code_to_uni[i] = static_cast<uint16_t *>(qv_alloc0(256 * sizeof(uint16_t)))) != nullptr;
    if (!ok) {
        rm_cjk_to_uni_tab(table);
        return nullptr;
    }
    return table;
}

void add_cjk_to_uni_entry(const cjk_code_entry *entry, void *user)
{
    auto *table = static_cast<cjk_to_uni_tab *>(user);
    if (entry->unicode < 0) {
        qv_diag(QV_DIAG_WARNING, "Bad format table\n");   // an entry without its Unicode value
        return;
    }
    // Four hex digits give at most 255 * 256 + 255 = 65535, so the cast loses nothing.
    const auto unicode = static_cast<uint16_t>(entry->unicode);
    table->code_to_uni[entry->row][entry->column] = unicode;
    // Here the value is a high byte times 256 with no low byte. The forward cell keeps it, but the
    // reverse map is left alone, where it could replace a complete entry.
    if (entry->bad_unicode) {
        qv_diag(QV_DIAG_WARNING, "Bad Format! Might not Unicode.\n");
        return;
    }
    table->uni_to_code[unicode] = static_cast<uint16_t>(entry->row * 256 + entry->column);
    // The scanner passes flagged entries on only when both bytes are below 128, so adding 128
    // stays inside the table. For code 0x3021, cells [48][33] and [176][161] both get the value,
    // and the reverse map ends up with 176 * 256 + 161 = 45217.
    if (entry->jis || entry->gb) {
        // The EUC form replaces the 7-bit one in the reverse table.
        table->code_to_uni[entry->row + 128][entry->column + 128] = unicode;
        table->uni_to_code[unicode] = static_cast<uint16_t>((entry->row + 128) * 256 + entry->column + 128);
    }
}

}  // namespace

void get_charset_value_html(char value[CJK_CHARSET_VALUE_LIMIT + 1], const char *html, uint64_t length)
{
    uint32_t n = 0;
    const char *at = find_bytes(html, length, "CHARSET=");
    if (at == nullptr)
        at = find_bytes(html, length, "charset=");
    if (at != nullptr) {
        const char *end = html + length;
        // Spaces count as examined though they are not stored, so n stays at or below 100 and the
        // closing NUL fits.
        for (uint32_t examined = 0; at < end && examined < CJK_CHARSET_VALUE_LIMIT; at++, examined++) {
            if (*at == '>' || *at == '"' || *at == ';' || *at == '\0')
                break;
            // toupper is undefined for negative values other than EOF, hence the cast to unsigned
            // char.
            if (*at != ' ')
                value[n++] = static_cast<char>(toupper(static_cast<unsigned char>(*at)));
        }
    }
    value[n] = '\0';
}

// The two lookups differ on Latin names: a declared US-ASCII gives 13 here, but (7, 18) and 0 from
// check_charset_lang_html.
int32_t get_charset(const d_string *html)
{
    if (html == nullptr)
        return CJK_ENC_UNDETERMINED;
    char value[CJK_CHARSET_VALUE_LIMIT + 1];
    get_charset_value_html(value, get_buff_d_string(html), last_c_d_string(html));
    const charset_name *found = find_charset_name(kEncodingNames, value);
    return found != nullptr ? found->encoding : CJK_ENC_UNDETERMINED;
}

int check_charset_lang_html(int32_t *language, int32_t *encoding, const char *html)
{
    // Starting empty covers a null html: the lookup then finds nothing and both outputs are still
    // stored.
    char value[CJK_CHARSET_VALUE_LIMIT + 1] = "";
    if (html != nullptr)
        get_charset_value_html(value, html, strlen(html));
    const charset_name *found = find_charset_name(kLanguageNames, value);
    *language = found != nullptr ? found->language : CJK_LANG_NONE;
    *encoding = found != nullptr ? found->encoding : CJK_ENC_UNDETERMINED;
    return found != nullptr ? 1 : 0;
}

// The bytes are needed during the call alone, since the table keeps just numbers. A scan that
// fails partway discards the half-filled table.
cjk_to_uni_tab *init_cjk_to_uni_tab_from_bytes(const char *bytes, uint64_t length, const char *name)
{
    cjk_to_uni_tab *table = new_cjk_to_uni_tab();
    if (table == nullptr)
        return nullptr;
    if (!scan_cjk_code_table(bytes, length, name, add_cjk_to_uni_entry, table)) {
        rm_cjk_to_uni_tab(table);
        return nullptr;
    }
    return table;
}

cjk_to_uni_tab *init_cjk_to_uni_tab(int32_t kind, const char *path)
{
    if (kind != CJK_TO_UNI_KOREAN) {
        QV_RAISE(0, "No file specified.");
        return nullptr;
    }
    const char *file = path != nullptr ? path : CJK_TO_UNI_KOREAN_FILE;
    d_string *bytes = init_d_string(1024);
    if (bytes == nullptr)
        return nullptr;
    if (load_binary_filename_d_string(bytes, file) == 0) {
        qv_diag(QV_DIAG_WARNING, "File not found! %s\n", file);
        free_d_string(bytes);
        QV_RAISE(0, "No file specified.");
        return nullptr;
    }
    cjk_to_uni_tab *table = init_cjk_to_uni_tab_from_bytes(get_buff_d_string(bytes), last_c_d_string(bytes), file);
    free_d_string(bytes);
    return table;
}

void rm_cjk_to_uni_tab(cjk_to_uni_tab *table)
{
    if (table == nullptr)
        return;
    // The rows can be reached only through code_to_uni, so they are freed before it.
    if (table->code_to_uni != nullptr)
        for (uint32_t i = 0; i < 256; i++)
            qv_free(table->code_to_uni[i]);
    qv_free(table->code_to_uni);
    qv_free(table->uni_to_code);
    qv_free(table);
}

void fprintf_freq_information(FILE *out, const uint32_t *counts, const cjk_to_uni_tab *table)
{
    if (out == nullptr)
        out = qv_diag_stream(QV_DIAG_OUTPUT);
    fprintf(out, "\tUnicode\t  CJK  \tFrequency\n");
    uint64_t total = 0;
    for (uint32_t u = 0; u < kUnicodeValues; u++) {
        total += counts[u];
        // Characters seen 100 times or more get no line but stay in the total: counts of 3 and 250
        // give one line and a total of 253.
        if (counts[u] > 0 && counts[u] < 100) {
            const uint32_t code = table->uni_to_code[u];
            // Both numbers are split into their two bytes, so code 45217 prints as 176 161.
            fprintf(out, "\t%u %u: %u %u, %u\n", u >> 8, u & 0xFF, code >> 8, code & 0xFF, counts[u]);
        }
    }
    fprintf(out, "Total                         %llu\n", static_cast<unsigned long long>(total));
}

int get_freq_information(FILE *out, const char *text, int32_t kind, const char *path)
{
    cjk_to_uni_tab *table = init_cjk_to_uni_tab(kind, path);
    if (table == nullptr)
        return 0;
    auto *counts = static_cast<uint32_t *>(qv_alloc0(kUnicodeValues * sizeof(uint32_t)));
    if (counts == nullptr) {
        rm_cjk_to_uni_tab(table);
        return 0;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(text);
    for (uint64_t i = 0; b[i] != 0; i++) {
        // A byte below 0x81 stands alone; from 0x81 on, a byte and its successor are read as one
        // character.
        if (b[i] < 0x81)
            continue;
        // b[i + 1] is at worst the terminating NUL, so the read stays inside the text.
        const uint16_t unicode = table->code_to_uni[b[i]][b[i + 1]];
        // A pair without an entry goes uncounted, yet both its bytes are consumed.
        if (unicode != 0)
            counts[unicode]++;
        if (b[i + 1] == 0)
            break;   // a first byte at the end pairs with the NUL
        i++;
    }
    fprintf_freq_information(out, counts, table);
    qv_free(counts);
    rm_cjk_to_uni_tab(table);
    return 1;
}
