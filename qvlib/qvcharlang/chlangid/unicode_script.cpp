// The script tables (built at the first reference, freed at the last, both under one lock) and
// the script counting that identifies UTF-8 text without a word list.
#include "qvcharlang/chlangid/unicode_script.h"

#include <cstring>
#include <mutex>

#include "qvcl/chmap_convert.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/qv_encoding.h"

#include "qvcharlang/chlangid/chinese_variants_data.inc"

namespace {

// One row of the character-type table: a category over a closed range of code points.
struct script_range {
    int32_t category;
    uint16_t first;
    uint16_t last;
};

// The rows in order: the first row that holds a code point gives its category. Rows of
// category 0 (the rest of Cyrillic, everything else) need no entry: the table starts at 0.
constexpr script_range kScriptRanges[] = {
    {SCRIPT_IGNORED, 0x0009, 0x000D}, {SCRIPT_IGNORED, 0x0020, 0x0040}, {SCRIPT_IGNORED, 0x005B, 0x0060},
    {SCRIPT_IGNORED, 0x007B, 0x007F}, {SCRIPT_IGNORED, 0x00A1, 0x00BF}, {SCRIPT_IGNORED, 0x2000, 0x204D},
    {SCRIPT_IGNORED, 0x3000, 0x303F},
    {1, 0x0600, 0x06FF}, {1, 0xFB50, 0xFDFF}, {1, 0xFE70, 0xFEFC},
    {3, 0x4E0A, 0x4E0B}, {3, 0x5728, 0x5728}, {3, 0x5730, 0x5730}, {3, 0x7684, 0x7684},
    {2, 0x2E80, 0x2FD5}, {2, 0x3220, 0x322F}, {2, 0x3280, 0x32CB}, {2, 0x3400, 0x9FA5}, {2, 0xF900, 0xFA2D},
    {4, 0x0370, 0x03FF}, {4, 0x1F00, 0x1FFF},
    {5, 0x0590, 0x05FF}, {5, 0xFB1D, 0xFB4F},
    {6, 0x3041, 0x312C}, {6, 0x3230, 0x3243}, {6, 0x32D0, 0x32FE}, {6, 0x3300, 0x337F}, {6, 0xFF61, 0xFF9F},
    {7, 0x1100, 0x11F9}, {7, 0x3131, 0x321C}, {7, 0x3260, 0x327B}, {7, 0xAC00, 0xD7A3}, {7, 0xFF81, 0xFFDC},
    {8, 0x0E00, 0x0E7F},
    {9, 0x1EA0, 0x1EF9},
    {40, 0x0401, 0x0401}, {40, 0x0410, 0x044F}, {40, 0x0451, 0x0451},
    {35, 0x04AE, 0x04AF}, {35, 0x04E8, 0x04E9},
    {41, 0x0404, 0x0404}, {41, 0x0406, 0x0407}, {41, 0x0454, 0x0454}, {41, 0x0456, 0x0457}, {41, 0x0490, 0x0491},
    {0, 0x0400, 0x052F},
    {11, 0x0530, 0x058F}, {12, 0x10A0, 0x10FF}, {13, 0x0700, 0x074F}, {14, 0x0780, 0x07BF},
    {15, 0x0900, 0x097F}, {16, 0x0980, 0x09FF}, {17, 0x0A00, 0x0A7F}, {18, 0x0A80, 0x0AFF},
    {19, 0x0B00, 0x0B7F}, {20, 0x0B80, 0x0BFF}, {21, 0x0C00, 0x0C7F}, {22, 0x0C80, 0x0CFF},
    {23, 0x0D00, 0x0D7F}, {24, 0x0D80, 0x0DFF}, {25, 0x0F00, 0x0FFF}, {26, 0x1900, 0x194F},
    {28, 0x0E80, 0x0EFF}, {29, 0x1000, 0x109F}, {30, 0x1780, 0x17FF}, {30, 0x19E0, 0x19FF},
    {31, 0x1950, 0x197F}, {32, 0x1700, 0x177F}, {33, 0xA000, 0xA4CF}, {34, 0x1200, 0x137F},
    {35, 0x1800, 0x18AF}, {36, 0x13A0, 0x13FF}, {37, 0x1680, 0x169F}, {38, 0x16A0, 0x16F0},
    {39, 0x0800, 0x083F},
    {SCRIPT_LATIN, 0x0041, 0x005A}, {SCRIPT_LATIN, 0x0061, 0x007A},
};

constexpr uint32_t kCounters = 50;         // categories 0 to 49 are counted
constexpr int32_t kHighestPicked = 48;     // the winner is chosen among 1 to 48

// UTF-8 language number of each counted category; 0 where a category names none.
constexpr int32_t kLanguageOfCategory[kCounters] = {
    0,   178, 166, 0,   171, 172, 167, 168, 273, 285,   // 0-9
    295, 177, 206, 296, 297, 253, 185, 246, 209, 243,   // 10-19
    270, 272, 219, 233, 261, 274, 299, 0,   226, 191,   // 20-29
    193, 300, 301, 302, 244, 239, 303, 304, 305, 306,   // 30-39
    165, 282, 0,   0,   0,   0,   0,   0,   0,   0,     // 40-49; 40 is refined below
};

// The process-wide tables and the references that keep them. Every change, and every
// reference taken or dropped, happens under table_lock; between a reference's acquire and its
// release the tables are never written, so readers holding one need no lock.
std::mutex table_lock;
int32_t *character_type = nullptr;
uint8_t *simplified_traditional = nullptr;
uint32_t table_references = 0;

// Builds the simplified/traditional table when absent; under table_lock. 1, or 0 when no
// memory was had.
int build_simplified_traditional_locked()
{
    if (simplified_traditional != nullptr)
        return 1;
    auto *table = static_cast<uint8_t *>(qv_alloc0(UNICODE_SCRIPT_CODE_POINTS));
    if (table == nullptr)
        return 0;
    for (uint16_t c : chinese_simplified_only)
        table[c] = CHINESE_SIMPLIFIED_ONLY;
    for (uint16_t c : chinese_traditional_only)
        table[c] = CHINESE_TRADITIONAL_ONLY;
    simplified_traditional = table;
    return 1;
}

// Builds what is absent; under table_lock. 1, or 0 when no memory was had.
int build_tables_locked()
{
    if (character_type == nullptr) {
        auto *table = static_cast<int32_t *>(qv_alloc0(UNICODE_SCRIPT_CODE_POINTS * sizeof(int32_t)));
        if (table == nullptr)
            return 0;
        // Later rows first, so the first row holding a code point writes last; U+FFFF stays 0.
        for (size_t r = std::size(kScriptRanges); r-- > 0;) {
            const script_range &row = kScriptRanges[r];
            for (uint32_t c = row.first; c <= row.last && c < 0xFFFF; c++)
                table[c] = row.category;
        }
        character_type = table;
    }
    return build_simplified_traditional_locked();
}

void free_tables_locked()
{
    qv_free(character_type);
    qv_free(simplified_traditional);
    character_type = nullptr;
    simplified_traditional = nullptr;
}

// A reference for the span of one call, for the lookups that may run without a model.
struct table_reference {
    int held = init_character_type_langid();
    ~table_reference()
    {
        if (held)
            rm_character_type_langid();
    }
};

// The category of every unit up to the first 0, counted; the tables must be held.
int32_t find_ucs2_lang_held(const uint16_t *units)
{
    int32_t counts[kCounters] = {};
    int32_t latin = 0;
    int32_t total = 0;
    for (const uint16_t *u = units; *u != 0; u++) {
        const int32_t t = character_type[*u];
        total++;
        if (t == SCRIPT_IGNORED)
            total--;
        else if (t == SCRIPT_LATIN)
            latin++;
        else if (t == SCRIPT_FREQUENT_CHINESE) {
            counts[SCRIPT_FREQUENT_CHINESE]++;
            counts[SCRIPT_CHINESE]++;
        } else if (t >= 1 && t <= SCRIPT_UKRAINIAN)   // 41 too: Ukrainian letters must be seen
            counts[t]++;
    }
    if (counts[SCRIPT_CHINESE] > 0 &&
        static_cast<float>(counts[SCRIPT_JAPANESE]) / static_cast<float>(counts[SCRIPT_CHINESE]) > 0.15f)
        counts[SCRIPT_JAPANESE] += counts[SCRIPT_CHINESE];
    if (counts[SCRIPT_MONGOLIAN] > 0)
        counts[SCRIPT_MONGOLIAN] += counts[SCRIPT_RUSSIAN];

    int32_t best = 0;
    int32_t most = 0;
    for (int32_t k = 1; k <= kHighestPicked; k++)
        if (counts[k] > most) {
            best = k;
            most = counts[k];
        }
    if (best == 0)
        return UTF8_LANG_NONE;
    int32_t result = kLanguageOfCategory[best];
    if (best == SCRIPT_RUSSIAN && counts[SCRIPT_UKRAINIAN] > 0)
        result = UTF8_LANG_UKRAINIAN;
    if (total == 0)
        return result;

    const float share = static_cast<float>(most) / static_cast<float>(total);
    if (result == UTF8_LANG_CHINESE) {
        if (share < 0.45f && counts[SCRIPT_FREQUENT_CHINESE] < 10)
            return UTF8_LANG_NONE;
    } else if (result == UTF8_LANG_HEBREW) {
        if (share < 0.35f)
            return UTF8_LANG_NONE;
    } else if (result == UTF8_LANG_ARABIC) {
        // A text of Arabic and Latin letters only stays Arabic.
        if (share < 0.3f && total > latin + counts[SCRIPT_ARABIC])
            return UTF8_LANG_NONE;
    } else if (share < 0.3f)
        return UTF8_LANG_NONE;

    if (result == UTF8_LANG_CHINESE) {
        int32_t simplified = 0;
        int32_t traditional = 0;
        for (const uint16_t *u = units; *u != 0; u++) {
            simplified += simplified_traditional[*u] == CHINESE_SIMPLIFIED_ONLY;
            traditional += simplified_traditional[*u] == CHINESE_TRADITIONAL_ONLY;
        }
        if (simplified > traditional)
            return UTF8_LANG_CHINESE_SIMPLIFIED;
        if (traditional > simplified)
            return UTF8_LANG_CHINESE_TRADITIONAL;
    }
    return result;
}

}  // namespace

int init_character_type_langid()
{
    std::lock_guard<std::mutex> guard(table_lock);
    if (!build_tables_locked()) {
        if (table_references == 0)
            free_tables_locked();   // a half-built pair is never left behind
        return 0;
    }
    table_references++;
    return 1;
}

void rm_character_type_langid()
{
    std::lock_guard<std::mutex> guard(table_lock);
    if (table_references == 0)
        return;   // an unmatched release must not free tables another holder still reads
    if (--table_references == 0)
        free_tables_locked();
}

int init_chinese_simplified_traditional_table()
{
    std::lock_guard<std::mutex> guard(table_lock);
    return build_simplified_traditional_locked();
}

uint32_t references_character_type_langid()
{
    std::lock_guard<std::mutex> guard(table_lock);
    return table_references;
}

int built_character_type_langid()
{
    std::lock_guard<std::mutex> guard(table_lock);
    return character_type != nullptr && simplified_traditional != nullptr ? 1 : 0;
}

int32_t character_type_langid(uint32_t code_point)
{
    table_reference ref;
    if (!ref.held)
        return -1;
    return code_point < UNICODE_SCRIPT_CODE_POINTS ? character_type[code_point] : SCRIPT_OTHER;
}

uint8_t chinese_simplified_traditional_langid(uint32_t code_point)
{
    table_reference ref;
    if (!ref.held)
        return 0xFF;
    return code_point < UNICODE_SCRIPT_CODE_POINTS ? simplified_traditional[code_point] : CHINESE_BOTH;
}

int32_t find_ucs2_lang_chlangid(const uint16_t *units)
{
    if (units == nullptr)
        return UTF8_LANG_NONE;
    table_reference ref;
    return ref.held ? find_ucs2_lang_held(units) : UTF8_LANG_NONE;
}

int32_t find_utf8_lang_bytes_chlangid(const char *text, uint64_t length, const chmap *map)
{
    if (text == nullptr)
        return UTF8_LANG_NONE;
    const void *nul = memchr(text, 0, length);
    const uint64_t bytes = nul != nullptr ? static_cast<uint64_t>(static_cast<const char *>(nul) - text) : length;
    if (bytes == 0)
        return UTF8_LANG_NONE;
    // Room for the units and the margin the conversion likes; it grows the string when needed.
    const uint64_t room = bytes < (1u << 20) ? bytes + 100 : (1u << 20);
    d_ustring *units = init_d_ustring(static_cast<uint32_t>(room));
    if (units == nullptr)
        return UTF8_LANG_NONE;
    int32_t result = UTF8_LANG_NONE;
    if (touni_chmap(units, text, bytes, QV_ENCODING_UTF8, map))
        result = find_ucs2_lang_chlangid(get_buff_d_ustring(units));
    free_d_ustring(units);
    return result;
}

int32_t find_utf8_lang_chlangid(const d_string *text, const chmap *map)
{
    if (text == nullptr)
        return UTF8_LANG_NONE;
    return find_utf8_lang_bytes_chlangid(get_buff_d_string(text), last_c_d_string(text), map);
}

int test_traditional_or_simplified_ucs2_chinese(const uint16_t *units)
{
    if (units == nullptr)
        return 0;
    table_reference ref;
    if (!ref.held)
        return 0;
    int32_t simplified = 0;
    int32_t traditional = 0;
    for (const uint16_t *u = units; *u != 0; u++) {
        simplified += simplified_traditional[*u] == CHINESE_SIMPLIFIED_ONLY;
        traditional += simplified_traditional[*u] == CHINESE_TRADITIONAL_ONLY;
    }
    return simplified > traditional ? 1 : traditional > simplified ? 2 : 0;
}

void count_places_tmp(int32_t *arabic, int32_t *chinese, int32_t *frequent_chinese, int32_t *greek, int32_t *hebrew,
                      int32_t *japanese, int32_t *korean, int32_t *thai, int32_t *vietnamese, int32_t *other,
                      int32_t *total, const d_ustring *text)
{
    if (text == nullptr || get_buff_d_ustring(text) == nullptr)
        return;
    table_reference ref;
    if (!ref.held)
        return;
    int32_t *by_category[10] = {other, arabic, chinese, chinese, greek, hebrew, japanese, korean, thai, vietnamese};
    const uint16_t *units = get_buff_d_ustring(text);
    for (uint32_t i = 0; i < last_c_d_ustring(text) && units[i] != 0; i++) {
        const uint16_t u = units[i];
        const int32_t t = character_type[u];
        // Vertical tab and form feed are blanks to the identification but counted here.
        if (t == SCRIPT_IGNORED && u != 0x0B && u != 0x0C)
            continue;
        int32_t *counter = t >= 1 && t <= 9 ? by_category[t] : other;
        (*counter)++;
        if (t == SCRIPT_FREQUENT_CHINESE)
            (*frequent_chinese)++;
        (*total)++;
    }
}
