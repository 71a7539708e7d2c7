// Character maps: the configuration text, byte-map texts, the binary files and release.
// Every stored count is weighed against the bytes left before anything is allocated.
#include "qvcl/chmap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/checksum.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// The index is the slot in code_pages, and files store the pages by that index alone, so
// reordering would give saved pages other names. build_chmap compares names as text: "CP037="
// finds slot 0, while "CP37=" finds none.
const char *const kCodePages[CHMAP_CODE_PAGES] = {
    "037",  "10000", "10004", "10006", "10007", "10029", "1006", "10079", "10081", "1026",
    "1250", "1251",  "1252",  "1253",  "1254",  "1255",  "1256", "1257",  "1258",  "424",
    "437",  "500",   "737",   "775",   "850",   "852",   "855",  "856",   "857",   "860",
    "861",  "862",   "863",   "864",   "865",   "866",   "869",  "874",   "875",   "878",
};

// Indexed by slot, for messages and chmap_jp_slot_key. The order is not that of kJpFileOrder,
// which puts EUC_TO_JIS ahead of EUC_TO_SJS, so the two arrays must not be walked with one index.
const char *const kJpKeys[CHMAP_JP_TABLES] = {
    "EUC_TO_UNI", "JIS_TO_UNI", "SJS_TO_UNI", "UNI_TO_EUC", "UNI_TO_JIS", "UNI_TO_SJS",
    "EUC_TO_SJS", "EUC_TO_JIS", "JIS_TO_EUC", "JIS_TO_SJS", "SJS_TO_EUC", "SJS_TO_JIS",
};

// The configuration's (and the file's) order of the Japanese tables, each with its slot and
// the table kind read_jp_maptb makes.
struct jp_key {
    // Holds the "=" as well, so a prefix match covers the whole key and the file name starts right
    // behind it.
    const char *key;
    uint32_t slot;
    int32_t kind;
};
// write_chmap and read_chmap both walk this array, and a table's slot on reading follows from its
// position here. Reordering the rows would load existing files into the wrong slots. Configuration
// lines are matched by key and may come in any order.
const jp_key kJpFileOrder[CHMAP_JP_TABLES] = {
    {"EUC_TO_UNI=", CHMAP_EUC_TO_UNI, JP_EUC_TO_UNI}, {"JIS_TO_UNI=", CHMAP_JIS_TO_UNI, JP_JIS_TO_UNI},
    {"SJS_TO_UNI=", CHMAP_SJS_TO_UNI, JP_SJS_TO_UNI}, {"UNI_TO_EUC=", CHMAP_UNI_TO_EUC, JP_UNI_TO_EUC},
    {"UNI_TO_JIS=", CHMAP_UNI_TO_JIS, JP_UNI_TO_JIS}, {"UNI_TO_SJS=", CHMAP_UNI_TO_SJS, JP_UNI_TO_SJS},
    {"EUC_TO_JIS=", CHMAP_EUC_TO_JIS, JP_EUC_TO_JIS}, {"EUC_TO_SJS=", CHMAP_EUC_TO_SJS, JP_EUC_TO_SJS},
    {"JIS_TO_EUC=", CHMAP_JIS_TO_EUC, JP_JIS_TO_EUC}, {"JIS_TO_SJS=", CHMAP_JIS_TO_SJS, JP_JIS_TO_SJS},
    {"SJS_TO_EUC=", CHMAP_SJS_TO_EUC, JP_SJS_TO_EUC}, {"SJS_TO_JIS=", CHMAP_SJS_TO_JIS, JP_SJS_TO_JIS},
};

const char kCannotOpen[] = "%s: cannot open file\n";

bool starts_with(const std::string &line, const char *key)
{
    // A line shorter than the key compares unequal, so callers need no length check of their own.
    return line.compare(0, strlen(key), key) == 0;
}

// Only finds where a field ends; it accepts an x at any position and no capital X. The exact form
// is checked by parse_field.
bool is_field_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == 'x';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A field "0x" and digits hexadecimal digits, or -1 after "Incorrect format in %s." naming it.
int32_t parse_field(const std::string &run, size_t digits)
{
    // The exact length bounds the result: two digits give at most 255 and four at most 65535, so
    // callers can index their tables with it. "0x41" with digits 2 has length 4 and yields 4 * 16
    // + 1 = 65.
    bool ok = run.size() == digits + 2 && run[0] == '0' && run[1] == 'x';
    int32_t value = 0;
    for (size_t i = 2; ok && i < run.size(); i++) {
        const int d = hex_digit(run[i]);
        ok = d >= 0;
        // For a bad digit d is -1 and spoils value, but ok is already false, so the loop ends and
        // value is not returned.
        value = value * 16 + d;
    }
    if (ok)
        return value;
    QV_RAISE(QV_ERR_ERROR, "Incorrect format in %s.", run.c_str());
    return -1;
}

bool read_line(FILE *file, std::string &line)
{
    line.clear();
    int c = 0;
    while ((c = getc(file)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    // Drops the carriage return of CRLF files, which would otherwise become part of a file name in
    // the configuration.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // A last line without a newline is still delivered. An empty line inside the file gives true
    // with an empty string; false means the input is used up.
    return c != EOF || !line.empty();
}

// Copies both arrays, so the caller keeps its own. The result has owner 0 and count 0 from the
// zeroed allocation. Passing lowest above highest, or no reverse array, makes a map with no way
// back from Unicode.
byte_map *make_byte_map(const uint16_t *to_uni, uint32_t lowest, uint32_t highest, const unsigned char *reverse)
{
    auto *map = static_cast<byte_map *>(qv_alloc0(sizeof(byte_map)));
    if (map == nullptr)
        return nullptr;
    map->to_uni = static_cast<uint16_t *>(qv_alloc0(256 * 2));
    // Both bounds are inclusive: 0x20 to 0x7E gives 0x7E - 0x20 + 1 = 95 bytes, and the entry for
    // code point p lies at p - lowest.
    const uint32_t length = highest >= lowest && reverse != nullptr ? highest - lowest + 1 : 0;
    map->reverse = length > 0 ? static_cast<unsigned char *>(qv_alloc0(length)) : nullptr;
    // A missing reverse array is a failure only when one was asked for; with length 0 it is null
    // by design.
    if (map->to_uni == nullptr || (length > 0 && map->reverse == nullptr)) {
        rm_byte_map(map, 0);
        return nullptr;
    }
    memcpy(map->to_uni, to_uni, 256 * 2);
    map->lowest = length > 0 ? lowest : 0;
    map->highest = length > 0 ? highest : 0;
    map->reverse_length = length;
    if (length > 0)
        memcpy(map->reverse, reverse, length);
    return map;
}

void free_byte_map_now(byte_map *map)
{
    qv_free(map->to_uni);
    qv_free(map->reverse);
    qv_free(map);
}

// ---- files

template <typename T> void set_table(T *&slot, T *table, void (*release)(T *))
{
    // The old table goes first, so when a key occurs twice in the configuration the later line
    // wins and nothing leaks.
    release(slot);
    slot = table;
}

bool write_entry(qv_file_sink &sink, FILE *file, const byte_map *map)
{
    if (map == nullptr) {
        sink.u32(QV_NONE);
        return sink.ok;
    }
    // This marker comes in addition to the type number that write_byte_map puts at the start of
    // its own data. The number therefore stands twice in the file, and read_entry takes the first
    // while read_byte_map takes the second.
    sink.i32(BYTE_MAP_TYPE);
    return sink.ok && write_byte_map(file, map) != 0;
}

// One entry: true with *map set (null for an empty slot), false after an error.
bool read_entry(FILE *file, byte_map **map)
{
    qv_file_source source(file);
    int32_t marker = 0;
    *map = nullptr;
    if (!source.i32(&marker)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt character map: truncated byte-map entry\n");
        return false;
    }
    // Every marker but BYTE_MAP_TYPE leaves the slot null, and only the four marker bytes have
    // been consumed, so the next entry follows directly.
    if (marker != BYTE_MAP_TYPE)
        return true;
    *map = read_byte_map(file);
    return *map != nullptr;
}

}  // namespace

const char *chmap_code_page_name(uint32_t slot)
{
    return slot < CHMAP_CODE_PAGES ? kCodePages[slot] : nullptr;
}

const char *chmap_jp_slot_key(uint32_t slot)
{
    return slot < CHMAP_JP_TABLES ? kJpKeys[slot] : nullptr;
}

byte_map *read_txt_byte_map(FILE *text)
{
    if (text == nullptr)
        return nullptr;
    std::vector<uint16_t> to_uni(256, 0);
    // -1 marks code points that no line names. It is needed only while reading: in the finished
    // table such gaps hold 0, the same value as a code point mapped to byte 0.
    std::vector<int32_t> reverse(65536, -1);
    // Start values for an empty range: QV_NONE lies above every 16-bit code point, so if no line
    // maps anything lowest stays above highest and no reverse table is made.
    uint32_t lowest = QV_NONE, highest = 0;
    std::string line;
    while (read_line(text, line)) {
        // Data lines begin with the 0 of "0x"; comments, blank lines and anything else are passed
        // over without an error.
        if (line.empty() || line[0] != '0')
            continue;
        size_t end = 0;
        while (end < line.size() && is_field_char(line[end]))
            end++;
        int32_t byte = parse_field(line.substr(0, end), 2);
        // parse_field has raised its error by now; the -1 is replaced because the value is used as
        // an index below, and reading goes on.
        if (byte < 0)
            byte = 0;
        size_t at = end;
        // Skips separators up to the next field or a comment. For "0x80", a tab and "#UNDEFINED"
        // it stops at the "#", and byte 0x80 keeps the code point 0.
        while (at < line.size() && line[at] != '0' && line[at] != '#')
            at++;
        if (at >= line.size() || line[at] == '#')
            continue;   // an undefined byte
        size_t stop = at;
        while (stop < line.size() && is_field_char(line[stop]))
            stop++;
        int32_t point = parse_field(line.substr(at, stop - at), 4);
        if (point < 0)
            point = 0;
        to_uni[byte] = static_cast<uint16_t>(point);
        // When two bytes share a code point, to_uni keeps both, but the way back gives the byte of
        // the later line.
        reverse[point] = byte;
        lowest = std::min(lowest, static_cast<uint32_t>(point));
        highest = std::max(highest, static_cast<uint32_t>(point));
    }
    std::vector<unsigned char> table;
    // The table covers only the span in use. Code points 0x41 and 0x43 alone give three entries,
    // the middle one 0.
    if (lowest <= highest)
        for (uint32_t p = lowest; p <= highest; p++)
            table.push_back(reverse[p] < 0 ? 0 : static_cast<unsigned char>(reverse[p]));
    return make_byte_map(to_uni.data(), lowest, highest, table.empty() ? nullptr : table.data());
}

byte_map *load_txt_byte_map(const char *path)
{
    FILE *text = path != nullptr ? fopen(path, "rb") : nullptr;
    if (text == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path != nullptr ? path : "(null)");
        return nullptr;
    }
    byte_map *map = read_txt_byte_map(text);
    fclose(text);
    return map;
}

void rm_byte_map(byte_map *map, int32_t owner)
{
    if (map == nullptr || owner != map->top.owner)
        return;
    // A count of 0 or 1 is the last use, so a map fresh from make_byte_map is freed by its first
    // release.
    if (map->top.count > 1) {
        map->top.count--;
        return;
    }
    free_byte_map_now(map);
}

uint32_t rm_chmap(chmap *map, int32_t owner)
{
    if (map == nullptr || owner != map->top.owner)
        return 0;
    // The result is the number of uses left. 0 is returned after freeing, and also when map is
    // null or owner does not match and nothing was done.
    if (map->top.count > 1)
        return --map->top.count;
    for (jp_maptb *table : map->jp)
        rm_jp_maptb(table);
    rm_big5_tab(map->big5);
    rm_gb_tab(map->gb);
    rm_ksc_tab(map->ksc);
    // Unset parts are null entries, which rm_byte_map ignores. The array itself is freed only
    // after its maps.
    for (uint32_t i = 0; i < map->iso_count && map->iso != nullptr; i++)
        rm_byte_map(map->iso[i], owner);
    qv_free(map->iso);
    for (byte_map *page : map->code_pages)
        rm_byte_map(page, owner);
    rm_byte_map(map->spare, owner);
    rm_byte_map(map->koi8r, owner);
    qv_free(map);
    return 0;
}

chmap *build_chmap(const char *path)
{
    FILE *config = path != nullptr ? fopen(path, "rb") : nullptr;
    if (config == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path != nullptr ? path : "(null)");
        return nullptr;
    }
    auto *map = static_cast<chmap *>(qv_alloc0(sizeof(chmap)));
    if (map == nullptr) {
        fclose(config);
        return nullptr;
    }
    // Collects the ISO-8859 maps while the highest part number is still unknown. They belong to
    // this vector, not to map, until the array is made after the last line.
    std::vector<byte_map *> parts;
    bool failed = false;
    // Returns false so that a line handler can set the flag and leave in one statement; the flag
    // tells the end of the build that map must be discarded.
    auto fail = [&]() {
        failed = true;
        return false;
    };
    // One configuration line; false ends the build.
    auto apply = [&](const std::string &line) -> bool {
        for (const jp_key &k : kJpFileOrder) {
            if (!starts_with(line, k.key))
                continue;
            const std::string value = line.substr(strlen(k.key));
            const size_t comma = value.find(',');
            const std::string first = value.substr(0, comma);
            std::string second;
            // This one key takes two files, "SJS_TO_UNI=first,second". For the other kinds, text
            // after a comma is ignored, and without a comma first is the whole value.
            if (k.kind == JP_SJS_TO_UNI) {
                if (comma == std::string::npos) {
                    QV_RAISE(QV_ERR_ERROR, "Insufficient file names\n");
                    return fail();
                }
                second = value.substr(comma + 1);
            }
            FILE *a = fopen(first.c_str(), "rb");
            if (a == nullptr) {
                QV_RAISE(QV_ERR_ERROR, kCannotOpen, first.c_str());
                return fail();
            }
            FILE *b = nullptr;
            // The second file is opened only for the kind that needs it, and if that fails the
            // first has to be closed here, since the closes below are not reached.
            if (k.kind == JP_SJS_TO_UNI && (b = fopen(second.c_str(), "rb")) == nullptr) {
                fclose(a);
                QV_RAISE(QV_ERR_ERROR, kCannotOpen, second.c_str());
                return fail();
            }
            jp_maptb *table = read_jp_maptb(k.kind, a, b);
            fclose(a);
            if (b != nullptr)
                fclose(b);
            // A missing or unreadable Japanese, Big5, GB or KSC table ends the whole build, unlike
            // the byte maps further down, which are skipped.
            if (table == nullptr)
                return fail();
            set_table(map->jp[k.slot], table, rm_jp_maptb);
            return true;
        }
        struct code_key {
            const char *key;
            int which;
        };
        for (const code_key &k : {code_key{"BIG5=", 0}, code_key{"GB=", 1}, code_key{"KSC=", 2}}) {
            if (!starts_with(line, k.key))
                continue;
            const std::string name = line.substr(strlen(k.key));
            FILE *file = fopen(name.c_str(), "rb");
            if (file == nullptr) {
                QV_RAISE(QV_ERR_ERROR, kCannotOpen, name.c_str());
                return fail();
            }
            // Kept in a flag instead of returning at once, so the file is closed on every branch;
            // a table already in place is replaced only when the new one could be read.
            bool ok = true;
            if (k.which == 0) {
                big5_tab *t = read_big5_tab(file);
                ok = t != nullptr;
                if (ok)
                    set_table(map->big5, t, rm_big5_tab);
            } else if (k.which == 1) {
                gb_tab *t = read_gb_tab(file);
                ok = t != nullptr;
                if (ok)
                    set_table(map->gb, t, rm_gb_tab);
            } else {
                ksc_tab *t = read_ksc_tab(file);
                ok = t != nullptr;
                if (ok)
                    set_table(map->ksc, t, rm_ksc_tab);
            }
            fclose(file);
            return ok ? true : fail();
        }
        if (starts_with(line, "ISO_8859_") || starts_with(line, "CP")) {
            const bool iso = line[0] == 'I';
            // Starts behind the prefix: "ISO_8859_" has 9 characters and "CP" has 2. For
            // "ISO_8859_15=x" the digits are "15" and the path starts one past the "=".
            size_t at = iso ? 9 : 2;
            const size_t digits_at = at;
            while (at < line.size() && line[at] >= '0' && line[at] <= '9')
                at++;
            // A line whose digits are not directly followed by "=" is ignored without an error.
            if (at >= line.size() || line[at] != '=')
                return true;
            const std::string digits = line.substr(digits_at, at - digits_at);
            // The length is tested first, so std::stoul sees at most three digits and cannot throw
            // for a number too large. The bound also limits how far parts can grow below. Such a
            // line is reported and skipped, and the build goes on.
            if (iso && (digits.size() > 3 || (digits.empty() ? 0 : std::stoul(digits)) >= CHMAP_MAX_ISO_PARTS)) {
                QV_RAISE(QV_ERR_ERROR, "ISO-8859 part %s out of range\n", digits.c_str());
                return true;
            }
            byte_map *loaded = load_txt_byte_map(line.c_str() + at + 1);
            // load_txt_byte_map has raised its error; returning true leaves the slot as it was and
            // continues with the next line.
            if (loaded == nullptr)
                return true;
            if (iso) {
                const uint32_t part = digits.empty() ? 0 : static_cast<uint32_t>(std::stoul(digits));
                // Indexed by part number: part 5 as the first one seen makes six entries, with 0
                // to 4 null until their own lines come.
                if (parts.size() <= part)
                    parts.resize(part + 1, nullptr);
                // A part named twice keeps the map of the later line; the earlier one is released
                // here.
                rm_byte_map(parts[part], 0);
                parts[part] = loaded;
                return true;
            }
            for (uint32_t slot = 0; slot < CHMAP_CODE_PAGES; slot++)
                if (digits == kCodePages[slot]) {
                    rm_byte_map(map->code_pages[slot], 0);
                    map->code_pages[slot] = loaded;
                    return true;
                }
            rm_byte_map(loaded, 0);   // no code page of that number
            return true;
        }
        if (starts_with(line, "KOI8-R") && line.size() > 6 && line[6] == '=') {
            byte_map *loaded = load_txt_byte_map(line.c_str() + 7);
            if (loaded != nullptr) {
                rm_byte_map(map->koi8r, 0);
                map->koi8r = loaded;
            }
        }
        return true;
    };
    std::string line;
    while (!failed && read_line(config, line))
        if (!apply(line))
            break;
    fclose(config);
    // With no ISO-8859 line, iso stays null and iso_count 0, which the writer stores as a plain
    // count of 0.
    if (!failed && !parts.empty()) {
        map->iso = static_cast<byte_map **>(qv_alloc0(parts.size() * sizeof(byte_map *)));
        if (map->iso == nullptr) {
            failed = true;
        } else {
            map->iso_count = static_cast<uint32_t>(parts.size());
            memcpy(map->iso, parts.data(), parts.size() * sizeof(byte_map *));
            // Ownership has passed to map->iso. Without the clear, the loop below would release
            // maps that map still points to.
            parts.clear();
        }
    }
    for (byte_map *part : parts)
        rm_byte_map(part, 0);
    if (failed) {
        // The map is zero-filled from the start, so a partly filled one can be released the same
        // way as a complete one.
        rm_chmap(map, 0);
        return nullptr;
    }
    return map;
}

// Byte-map layout (little-endian):
//   int32 82793431, int32 1, 256 × uint16 to-Unicode, int32 lowest, int32 highest,
//   int32 reverse length, reverse-length bytes
int write_byte_map(FILE *file, const byte_map *map)
{
    if (file == nullptr || map == nullptr)
        return 0;
    qv_file_sink sink(file);
    sink.i32(BYTE_MAP_TYPE);
    sink.i32(BYTE_MAP_VERSION);
    for (int i = 0; i < 256; i++)
        sink.u16(map->to_uni[i]);
    sink.u32(map->lowest);
    sink.u32(map->highest);
    sink.u32(map->reverse_length);
    // The length written just before tells the reader how many bytes follow; a map without a
    // reverse table writes 0 and no bytes.
    sink.bytes(map->reverse, map->reverse_length);
    return sink.ok ? 1 : 0;
}

byte_map *read_byte_map(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    int32_t type = 0, version = 0;
    if (!source.i32(&type) || type != BYTE_MAP_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type.");
        return nullptr;
    }
    if (!source.i32(&version) || version != BYTE_MAP_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    // Read into a local array, so none of the early returns up to make_byte_map has anything to
    // free.
    uint16_t to_uni[256];
    for (uint16_t &unit : to_uni)
        if (!source.u16(&unit)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt byte map: truncated\n");
            return nullptr;
        }
    uint32_t lowest = 0, highest = 0, length = 0;
    if (!source.u32(&lowest) || !source.u32(&highest) || !source.u32(&length)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt byte map: truncated\n");
        return nullptr;
    }
    // The reverse range covers UCS-2 code points only and matches its bounds.
    const bool empty = length == 0;
    // Bounds the length before the vector is sized: with highest at most 0xFFFF it cannot exceed
    // 65536. Stored bounds 0x20 and 0x7E are accepted only with length 95. With length 0 the lower
    // bound is not looked at.
    if (highest > 0xFFFF || (!empty && (lowest > highest || length != highest - lowest + 1))) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt byte map: reverse range %u..%u of %u bytes\n", lowest, highest, length);
        return nullptr;
    }
    std::vector<unsigned char> reverse(length);
    if (length > 0 && !source.bytes(reverse.data(), length)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt byte map: truncated\n");
        return nullptr;
    }
    // An empty range is passed as 1 and 0, lowest above highest, because 0 and 0 would mean one
    // entry for code point 0.
    return make_byte_map(to_uni, empty ? 1 : lowest, empty ? 0 : highest, empty ? nullptr : reverse.data());
}

// Character-map layout (little-endian), version 2:
//   int32 29347938, int32 2
//   twelve Japanese tables (write_bin_jp_maptb: 65536-value code maps), in the configuration's key order
//   Big5, GB and KSC tables (524,288 bytes each)
//   int32 ISO-8859 part count, one entry per part; forty code-page entries; the KOI8-R entry
// An entry: int32 82793431 and the byte map, or int32 100000000 for an empty slot.
// Version 1 ends after the KSC table.
int write_chmap(FILE *file, const chmap *map)
{
    if (file == nullptr || map == nullptr)
        return 0;
    // All fifteen fixed tables are checked before the first byte is written, because the format
    // has no marker for an absent one; only byte maps may be missing.
    for (const jp_key &k : kJpFileOrder)
        if (map->jp[k.slot] == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Character map without its %s table: not written\n", kJpKeys[k.slot]);
            return 0;
        }
    const char *missing = map->big5 == nullptr ? "BIG5" : map->gb == nullptr ? "GB" : map->ksc == nullptr ? "KSC" : nullptr;
    if (missing != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Character map without its %s table: not written\n", missing);
        return 0;
    }
    qv_file_sink sink(file);
    sink.i32(CHMAP_TYPE);
    sink.i32(CHMAP_VERSION);
    if (!sink.ok)
        return 0;
    for (const jp_key &k : kJpFileOrder)
        if (!write_bin_jp_maptb(file, map->jp[k.slot]))
            return 0;
    if (!write_big5_tab(file, map->big5) || !write_gb_tab(file, map->gb) || !write_ksc_tab(file, map->ksc))
        return 0;
    sink.u32(map->iso_count);
    bool ok = sink.ok;
    // Null entries are written as well, so a part keeps its number: its position is all that
    // identifies it in the file.
    for (uint32_t i = 0; i < map->iso_count && ok; i++)
        ok = write_entry(sink, file, map->iso[i]);
    for (uint32_t i = 0; i < CHMAP_CODE_PAGES && ok; i++)
        ok = write_entry(sink, file, map->code_pages[i]);
    ok = ok && write_entry(sink, file, map->koi8r);
    return ok ? 1 : 0;
}

chmap *read_chmap(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    qv_file_source source(file);
    int32_t type = 0, version = 0;
    // type starts at 0, so a stream that ends too early is reported as type 0.
    if (!source.i32(&type) || type != CHMAP_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!source.i32(&version) || (version != 1 && version != 2)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    auto *map = static_cast<chmap *>(qv_alloc0(sizeof(chmap)));
    if (map == nullptr)
        return nullptr;
    bool ok = true;
    // After a failure the loop runs on without reading, since ok is tested before each read; the
    // slots left over stay null for rm_chmap.
    for (const jp_key &k : kJpFileOrder)
        if (ok && (map->jp[k.slot] = read_bin_jp_maptb(file)) == nullptr)
            ok = false;
    ok = ok && (map->big5 = read_big5_tab(file)) != nullptr;
    ok = ok && (map->gb = read_gb_tab(file)) != nullptr;
    ok = ok && (map->ksc = read_ksc_tab(file)) != nullptr;
    // A version 1 file ends here, leaving iso null, iso_count 0 and every code page and koi8r
    // empty.
    if (ok && version == 2) {
        qv_file_source rest(file);
        uint32_t count = 0;
        // Each part takes at least its 4-byte marker.
        if (!rest.u32(&count) || count > CHMAP_MAX_ISO_PARTS || !rest.need(uint64_t{count} * 4)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt character map: ISO-8859 part count %u\n", count);
            ok = false;
        } else if (count > 0) {
            map->iso = static_cast<byte_map **>(qv_alloc0(uint64_t{count} * sizeof(byte_map *)));
            ok = map->iso != nullptr;
            // Set only once the array exists, so iso_count never promises entries that are not
            // there. Entries not yet read are null, which lets rm_chmap release a half-read map.
            if (ok)
                map->iso_count = count;
        }
        for (uint32_t i = 0; ok && i < map->iso_count; i++)
            ok = read_entry(file, &map->iso[i]);
        for (uint32_t i = 0; ok && i < CHMAP_CODE_PAGES; i++)
            ok = read_entry(file, &map->code_pages[i]);
        ok = ok && read_entry(file, &map->koi8r);
    }
    if (!ok) {
        rm_chmap(map, 0);
        return nullptr;
    }
    return map;
}

chmap *load_chmap(const char *path)
{
    if (path == nullptr)
        return nullptr;
    bool skip = false;
    // With checking on, the checksum call decides whether there is a header to skip; with it off,
    // the first number of the file is compared with the magic further down.
    if (qv_do_checksum) {
        const int check = qv_checksum_filename(path);
        if (check == QV_CHECKSUM_MISMATCH) {
            QV_RAISE(QV_ERR_ERROR, "Corrupted file: %s.\n", path);
            return nullptr;
        }
        // Any result other than match or mismatch leaves skip false, and the file is then read
        // from its first byte.
        skip = check == QV_CHECKSUM_MATCH;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    if (!qv_do_checksum) {
        int32_t first = 0;
        skip = qv_try_read_int32_t(file, &first) && first == QV_CHECKSUM_MAGIC;
        // The probe has consumed four bytes; without going back, a file that has no checksum
        // header would be read from the wrong place.
        rewind(file);
    }
    if (skip)
        fseek(file, QV_CHECKSUM_HEADER_SIZE, SEEK_SET);
    int32_t version = 0;
    // This is the outer file header. read_chmap then reads the map's own type and version, so
    // CHMAP_TYPE is checked at both levels.
    if (read_file_type(file, &version) != CHMAP_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.", path);
        fclose(file);
        return nullptr;
    }
    chmap *map = read_chmap(file);
    fclose(file);
    return map;
}

int save_chmap(const char *path, const chmap *map)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", path != nullptr ? path : "(null)");
        return 0;
    }
    const bool ok = write_file_type(file, 1, CHMAP_TYPE) && write_chmap(file, map);
    // fclose runs whether or not the writing succeeded, and its result counts because buffered
    // data may fail to reach the disk only at that point.
    return fclose(file) == 0 && ok ? 1 : 0;
}
