// Japanese encoding tables: pair texts, files, memory images and the conversions over them.
// Byte structure: EUC-JP (0x8E + one byte, 0x8F + two, 0xA1-0xFE + one), Shift-JIS
// (0x81-0x9F and 0xE0-0xFC lead a pair; 0xA1-0xDF are single), JIS (ESC $ B / ESC $ @ open
// two-byte runs, ESC ( B / ESC ( J close them).
#include "zade/japanese_encoding/j_encoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

enum class jp_form { euc, sjs, jis, uni };

// What next_code gives when only JIS escapes were left.
constexpr uint32_t kOnlyEscapes = 0xFFFFFFFFu;

bool known_kind(int32_t kind)
{
    return (kind >= JP_SJS_TO_EUC && kind <= JP_JIS_TO_UNI) || (kind >= JP_UNI_TO_SJS && kind <= JP_UNI_TO_JIS);
}

jp_maptb *make_table(int32_t kind, const std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    auto *table = static_cast<jp_maptb *>(qv_alloc0(sizeof(jp_maptb)));
    if (table == nullptr)
        return nullptr;
    table->kind = kind;
    table->count = static_cast<uint32_t>(pairs.size());
    const uint64_t entries = pairs.empty() ? 1 : pairs.size();
    table->keys = static_cast<uint32_t *>(qv_alloc0(entries * 4));
    table->values = static_cast<uint32_t *>(qv_alloc0(entries * 4));
    if (table->keys == nullptr || table->values == nullptr) {
        rm_jp_maptb(table);
        return nullptr;
    }
    for (size_t i = 0; i < pairs.size(); i++) {
        table->keys[i] = pairs[i].first;
        table->values[i] = pairs[i].second;
    }
    return table;
}

// Sorted by key, the last pair of each key kept.
void settle_pairs(std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); i++) {
        if (kept > 0 && pairs[kept - 1].first == pairs[i].first)
            pairs[kept - 1] = pairs[i];
        else
            pairs[kept++] = pairs[i];
    }
    pairs.resize(kept);
}

// "0x" and up to 8 hexadecimal digits at *at; moves past them. -1 when absent.
int64_t hex_field(const std::string &line, size_t *at)
{
    size_t i = *at;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        i++;
    if (i + 2 > line.size() || line[i] != '0' || (line[i + 1] != 'x' && line[i + 1] != 'X'))
        return -1;
    i += 2;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < line.size() && digits < 9; i++, digits++) {
        const char c = line[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * 16 + d;
    }
    if (digits == 0 || digits > 8)
        return -1;
    *at = i;
    return value;
}

bool read_pairs(FILE *text, bool swap, std::vector<std::pair<uint32_t, uint32_t>> &pairs)
{
    std::string line;
    int c = 0;
    while (c != EOF) {
        line.clear();
        while ((c = getc(text)) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        size_t at = 0;
        const int64_t first = hex_field(line, &at);
        const int64_t second = first < 0 ? -1 : hex_field(line, &at);
        if (first < 0 || second < 0)
            continue;
        if (pairs.size() >= JP_MAPTB_MAX_PAIRS) {
            QV_RAISE(QV_ERR_ERROR, "Too many Japanese code pairs\n");
            return false;
        }
        if (swap)
            pairs.emplace_back(static_cast<uint32_t>(second), static_cast<uint32_t>(first));
        else
            pairs.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(second));
    }
    return true;
}

jp_maptb *table_from_text(int32_t kind, FILE *text)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    if (!read_pairs(text, kind >= JP_UNI_TO_SJS, pairs))
        return nullptr;
    settle_pairs(pairs);
    return make_table(kind, pairs);
}

uint32_t find_value(const jp_maptb *table, uint32_t key, bool *found)
{
    for (; table != nullptr; table = table->second) {
        const uint32_t *begin = table->keys, *end = table->keys + table->count;
        const uint32_t *at = std::lower_bound(begin, end, key);
        if (at != end && *at == key) {
            *found = true;
            return table->values[at - table->keys];
        }
    }
    *found = false;
    return 0;
}

// ---- byte structure of the three encodings

struct jp_code {
    uint32_t code;    // the bytes as one big-endian number
    uint64_t next;    // the offset after them
};

// One code of text at i (i < length); jis_two_byte carries the JIS state across calls.
jp_code next_code(const unsigned char *in, uint64_t i, uint64_t length, jp_form form, bool *jis_two_byte)
{
    const uint32_t b = in[i];
    switch (form) {
    case jp_form::euc:
        if (b == 0x8F && i + 2 < length)
            return {0x8F0000u | (uint32_t{in[i + 1]} << 8) | in[i + 2], i + 3};
        if ((b == 0x8E || (b >= 0xA1 && b <= 0xFE)) && i + 1 < length)
            return {(b << 8) | in[i + 1], i + 2};
        return {b, i + 1};
    case jp_form::sjs:
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < length)
            return {(b << 8) | in[i + 1], i + 2};
        return {b, i + 1};
    case jp_form::jis:
        while (i < length && in[i] == 0x1B && i + 2 < length) {
            if (in[i + 1] == '$' && (in[i + 2] == 'B' || in[i + 2] == '@'))
                *jis_two_byte = true;
            else if (in[i + 1] == '(' && (in[i + 2] == 'B' || in[i + 2] == 'J'))
                *jis_two_byte = false;
            else
                break;
            i += 3;
        }
        if (i >= length)
            return {kOnlyEscapes, i};   // only escapes were left
        if (*jis_two_byte && in[i] >= 0x21 && in[i] <= 0x7E && i + 1 < length)
            return {(uint32_t{in[i]} << 8) | in[i + 1], i + 2};
        return {in[i], i + 1};
    case jp_form::uni:
        break;
    }
    return {b, i + 1};
}

int decode(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table, jp_form form)
{
    if (out == nullptr)
        return 0;
    clear_d_ustring(out);
    if (bytes == nullptr)
        return 1;
    if (length == 0)
        length = strlen(bytes);
    if (length > UINT32_MAX - 1 || !d_ustring_adapt_size(out, static_cast<uint32_t>(length + 1)))
        return 0;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    uint16_t *units = get_buff_d_ustring(out);
    uint32_t n = 0;
    bool two_byte = false;
    for (uint64_t i = 0; i < length;) {
        const jp_code c = next_code(in, i, length, form, &two_byte);
        i = c.next;
        if (c.code == kOnlyEscapes)
            break;
        bool found = false;
        const uint32_t value = find_value(table, c.code, &found);
        if (found)
            units[n++] = static_cast<uint16_t>(value);
        else
            units[n++] = c.code < 0x80 ? static_cast<uint16_t>(c.code) : JP_UNDEFINED_UNIT;
    }
    units[n] = 0;
    out->length = n;
    return 1;
}

// Appends code's bytes in the target form; JIS escapes as the run changes. Records the
// producing index in map for each byte. false when out could not grow.
bool put_code(d_string *out, dl_tab *map, uint32_t index, uint32_t code, jp_form form, bool *jis_two_byte)
{
    unsigned char bytes[8];
    int n = 0;
    const bool wide = code > 0xFF;
    if (form == jp_form::jis && wide != *jis_two_byte) {
        bytes[n++] = 0x1B;
        bytes[n++] = wide ? '$' : '(';
        bytes[n++] = 'B';
        *jis_two_byte = wide;
    }
    if (code > 0xFFFF)
        bytes[n++] = static_cast<unsigned char>(code >> 16);
    if (wide)
        bytes[n++] = static_cast<unsigned char>(code >> 8);
    bytes[n++] = static_cast<unsigned char>(code);
    const uint64_t first = out->length;
    if (!memcat_d_string(out, bytes, n))
        return false;
    if (map != nullptr)
        for (int j = 0; j < n; j++)
            if (set_at_dl_tab(map, static_cast<uint32_t>(first + j), static_cast<int32_t>(index)) == nullptr)
                return false;
    return true;
}

bool close_jis(d_string *out, dl_tab *map, uint32_t index, jp_form form, bool jis_two_byte)
{
    if (form != jp_form::jis || !jis_two_byte)
        return true;
    const unsigned char escape[3] = {0x1B, '(', 'B'};
    const uint64_t first = out->length;
    if (!memcat_d_string(out, escape, 3))
        return false;
    if (map != nullptr)
        for (int j = 0; j < 3; j++)
            if (set_at_dl_tab(map, static_cast<uint32_t>(first + j), static_cast<int32_t>(index)) == nullptr)
                return false;
    return true;
}

jp_form target_form(int32_t kind)
{
    switch (kind) {
    case JP_UNI_TO_SJS:
    case JP_EUC_TO_SJS:
    case JP_JIS_TO_SJS:
        return jp_form::sjs;
    case JP_UNI_TO_EUC:
    case JP_SJS_TO_EUC:
    case JP_JIS_TO_EUC:
        return jp_form::euc;
    default:
        return jp_form::jis;
    }
}

void release_table(jp_maptb *table)
{
    if (table == nullptr)
        return;
    if (table->top.owner == -1) {
        // A rebuilt header: its arrays lie in the image.
        release_table(table->second);
        if (table->heap_header)
            qv_free(table);
        return;
    }
    release_table(table->second);
    qv_free(table->keys);
    qv_free(table->values);
    qv_free(table);
}

// ---- files

bool write_pairs(qv_file_sink &sink, const jp_maptb *table)
{
    sink.i32(table->kind);
    sink.u32(table->count);
    for (uint32_t i = 0; i < table->count && sink.ok; i++) {
        sink.u32(table->keys[i]);
        sink.u32(table->values[i]);
    }
    return sink.ok;
}

jp_maptb *read_pairs_bin(qv_file_source &source)
{
    int32_t kind = 0;
    uint32_t count = 0;
    if (!source.i32(&kind) || !source.u32(&count)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt Japanese table: truncated\n");
        return nullptr;
    }
    if (!known_kind(kind)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown Japanese table kind (%d)\n", kind);
        return nullptr;
    }
    if (count > JP_MAPTB_MAX_PAIRS || !source.need(uint64_t{count} * 8, "Japanese table"))
        return nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> pairs(count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (!source.u32(&pairs[i].first) || !source.u32(&pairs[i].second)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt Japanese table: truncated\n");
            return nullptr;
        }
        // Look-ups search the keys: they must ascend.
        if (i > 0 && pairs[i].first <= previous) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt Japanese table: keys out of order\n");
            return nullptr;
        }
        previous = pairs[i].first;
    }
    return make_table(kind, pairs);
}

// ---- memory image

uint64_t key_bytes(const jp_maptb *t)
{
    return uint64_t{t->count} * 4;
}

}  // namespace

jp_maptb *read_jp_maptb(int32_t kind, FILE *text, FILE *second)
{
    if (!known_kind(kind)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown Japanese table kind (%d)\n", kind);
        return nullptr;
    }
    if (text == nullptr)
        return nullptr;
    if (kind == JP_SJS_TO_UNI && second == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Missing second Japanese table file\n");
        return nullptr;
    }
    jp_maptb *table = table_from_text(kind, text);
    if (table == nullptr || kind != JP_SJS_TO_UNI)
        return table;
    table->second = table_from_text(kind, second);
    if (table->second == nullptr) {
        rm_jp_maptb(table);
        return nullptr;
    }
    return table;
}

void rm_jp_maptb(jp_maptb *table)
{
    release_table(table);
}

uint32_t lookup_jp_maptb(const jp_maptb *table, uint32_t key, int *found)
{
    bool hit = false;
    const uint32_t value = find_value(table, key, &hit);
    if (found != nullptr)
        *found = hit ? 1 : 0;
    return value;
}

// Layout (little-endian):
//   int32 2398378, int32 1
//   int32 kind, uint32 count, count × (uint32 key, uint32 value)
//   int32 0 | int32 1, int32 kind, uint32 count, count × (uint32 key, uint32 value)
int write_bin_jp_maptb(FILE *file, const jp_maptb *table)
{
    if (file == nullptr || table == nullptr)
        return 0;
    qv_file_sink sink(file);
    sink.i32(JP_MAPTB_FILE_TYPE);
    sink.i32(1);
    if (!write_pairs(sink, table))
        return 0;
    sink.i32(table->second != nullptr ? 1 : 0);
    if (table->second != nullptr)
        write_pairs(sink, table->second);
    return sink.ok ? 1 : 0;
}

jp_maptb *read_bin_jp_maptb(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    int32_t type = 0, version = 0;
    if (!source.i32(&type) || !source.i32(&version)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt Japanese table: truncated\n");
        return nullptr;
    }
    if (type != JP_MAPTB_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "unknown file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (version != 1) {
        QV_RAISE(QV_ERR_ERROR, "unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    jp_maptb *table = read_pairs_bin(source);
    if (table == nullptr)
        return nullptr;
    int32_t more = 0;
    if (!source.i32(&more) || (more != 0 && more != 1)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt Japanese table: second table marker\n");
        rm_jp_maptb(table);
        return nullptr;
    }
    if (more == 1 && (table->second = read_pairs_bin(source)) == nullptr) {
        rm_jp_maptb(table);
        return nullptr;
    }
    return table;
}

int jp_euc_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table)
{
    return decode(out, bytes, length, table, jp_form::euc);
}

int jp_sjs_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table)
{
    return decode(out, bytes, length, table, jp_form::sjs);
}

int jp_jis_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table)
{
    return decode(out, bytes, length, table, jp_form::jis);
}

int jp_uni_str_to_sej_map_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length, int32_t kind,
                                   const jp_maptb *table)
{
    if (out == nullptr || (kind != JP_UNI_TO_SJS && kind != JP_UNI_TO_EUC && kind != JP_UNI_TO_JIS))
        return 0;
    clear_d_string(out);
    if (map != nullptr)
        clear_dl_tab(map);
    if (text == nullptr)
        return 1;
    if (length == 0)
        length = uni_strlen_qvstd(text);
    const jp_form form = target_form(kind);
    bool two_byte = false;
    for (uint64_t i = 0; i < length; i++) {
        bool found = false;
        uint32_t code = find_value(table, text[i], &found);
        if (!found)
            code = text[i] < 0x80 ? text[i] : ' ';
        if (!put_code(out, map, static_cast<uint32_t>(i), code, form, &two_byte))
            return 0;
    }
    return close_jis(out, map, static_cast<uint32_t>(length == 0 ? 0 : length - 1), form, two_byte) ? 1 : 0;
}

int jp_conv_among_jpencoding_with_len(d_string *out, const char *bytes, uint64_t length, int32_t kind,
                                      const jp_maptb *table)
{
    jp_form source_form;
    switch (kind) {
    case JP_SJS_TO_EUC:
    case JP_SJS_TO_JIS:
        source_form = jp_form::sjs;
        break;
    case JP_EUC_TO_SJS:
    case JP_EUC_TO_JIS:
        source_form = jp_form::euc;
        break;
    case JP_JIS_TO_EUC:
    case JP_JIS_TO_SJS:
        source_form = jp_form::jis;
        break;
    default:
        return 0;
    }
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (bytes == nullptr)
        return 1;
    if (length == 0)
        length = strlen(bytes);
    const jp_form form = target_form(kind);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    bool in_two_byte = false, out_two_byte = false;
    for (uint64_t i = 0; i < length;) {
        const jp_code c = next_code(in, i, length, source_form, &in_two_byte);
        i = c.next;
        if (c.code == kOnlyEscapes)
            break;
        bool found = false;
        uint32_t code = find_value(table, c.code, &found);
        if (!found)
            code = c.code < 0x80 ? c.code : ' ';
        if (!put_code(out, nullptr, 0, code, form, &out_two_byte))
            return 0;
    }
    return close_jis(out, nullptr, 0, form, out_two_byte) ? 1 : 0;
}

void jp_printf_sej(FILE *file, const char *bytes)
{
    if (file != nullptr && bytes != nullptr)
        fputs(bytes, file);
}

namespace {

uint64_t serialize_nested(void *buffer, const jp_maptb *t)
{
    return serialize_jp_maptb(buffer, t);
}

constexpr image_nested_ops kJpOps = nested_image_ops<jp_maptb, mem_jp_maptb, serialize_nested,
                                                     serialize_to_file_jp_maptb, offset_pointers_jp_maptb_with_plmr>;

const image_field<jp_maptb> kJpFields[] = {
    image_array<jp_maptb>(offsetof(jp_maptb, keys), key_bytes),
    image_array<jp_maptb>(offsetof(jp_maptb, values), key_bytes),
    image_nested<jp_maptb>(offsetof(jp_maptb, second), kJpOps),
};

void fill_jp(jp_maptb *record, const jp_maptb *table)
{
    record->kind = table->kind;
    record->count = table->count;
}
const image_record_fill<jp_maptb> kJpFill = {fill_jp};

}  // namespace

uint64_t mem_jp_maptb(const jp_maptb *table)
{
    return mem_image_fields(table, kJpFields);
}

uint64_t serialize_jp_maptb(void *buffer, const jp_maptb *table)
{
    const uint64_t used = serialize_image_fields(buffer, table, kJpFields, kJpFill);
    static_cast<jp_maptb *>(buffer)->top.self_address = reinterpret_cast<uintptr_t>(buffer);
    return used;
}

uint64_t serialize_to_file_jp_maptb(FILE *file, const jp_maptb *table)
{
    return serialize_to_file_image_fields(file, table, kJpFields, kJpFill);
}

jp_maptb *offset_pointers_jp_maptb_with_plmr(const jp_maptb *image, const image_extent *extent, plmr *region)
{
    if (!image_holds(extent, image, sizeof(jp_maptb), 8))
        return nullptr;
    auto *table = static_cast<jp_maptb *>(image_copy_alloc(region, 1, sizeof(jp_maptb)));
    if (table == nullptr)
        return nullptr;
    memcpy(static_cast<void *>(table), image, sizeof(jp_maptb));
    table->top.owner = -1;
    table->top.map_address = nullptr;
    table->top.map_length = 0;
    table->top.region = nullptr;
    table->heap_header = region == nullptr ? 1 : 0;
    const int ok = relocate_image_fields(extent, image, table, region, kJpFields);
    bool sorted = ok != 0 && (table->count == 0 || (table->keys != nullptr && table->values != nullptr));
    // Look-ups search the keys: a damaged image whose keys do not ascend is refused.
    for (uint32_t i = 1; sorted && i < table->count; i++)
        sorted = table->keys[i - 1] < table->keys[i];
    if (ok && !sorted)
        image_corrupt(extent);
    if (!sorted) {
        if (region == nullptr)
            rm_jp_maptb(table);
        return nullptr;
    }
    return table;
}
