// Conversions over a character map: the routine per encoding id, the two-step conversion
// through UCS-2 with its position maps, and the line-by-line file conversions.
#include "qvcl/chmap_convert.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/cjk_code_tab.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/temp_files.h"
#include "qvuni/utf_convert.h"
#include "zade/japanese_encoding/j_encoding.h"

namespace {

// Converts text between byte encodings, with UCS-2 as the usual middle form. An encoding id
// selects a byte map, a Big5, GB or KSC table or a Japanese slot of the chmap, which is only read
// here. map_map_chmap_with_len first tries the routes that need no middle string, then runs
// touni_map_chmap and fromuni_map_chmap_with_len in turn and joins their position tables. The file
// functions apply these line by line, through a temporary UCS-2 file, or to the whole input at
// once. Results are 1 for success and 0 for failure.
constexpr int32_t kBig5 = 58, kBig5Alias = 66, kJis = 67, kEucJp = 75, kSjis = 76, kKsc = 79;

// Five ids share the single gb table of the map; 63 and 64 are not among them.
bool is_gb(int32_t id)
{
    return (id >= 59 && id <= 62) || id == 65;
}

bool is_japanese(int32_t id)
{
    return id == kJis || id == kEucJp || id == kSjis;
}

// Where the byte map of an encoding id lives: an ISO-8859 part, a code-page slot or KOI8-R.
struct byte_map_place {
    int8_t kind = 0;     // 0 none, 1 ISO-8859 part, 2 code page, 3 KOI8-R
    uint8_t index = 0;
};

const std::array<byte_map_place, QV_ENCODING_MAX_ID + 1> &byte_map_places()
{
    // Built once, on the first call, and shared by later calls; initialisation of a local static
    // is thread-safe.
    static const std::array<byte_map_place, QV_ENCODING_MAX_ID + 1> places = [] {
        std::array<byte_map_place, QV_ENCODING_MAX_ID + 1> p{};
        // Ids 1 and 3 both use the map of ISO-8859 part 1.
        p[1] = p[3] = {1, 1};
        // Pairs of encoding id and ISO-8859 part. The part number is the index into map->iso, so
        // id 25 reads iso[13].
        const int iso[][2] = {{5, 2},   {7, 3},   {8, 4},   {10, 5},  {13, 6},  {16, 7},
                              {18, 8},  {20, 9},  {22, 10}, {25, 13}, {26, 14}, {27, 15}};
        for (const auto &e : iso)
            p[e[0]] = {1, static_cast<uint8_t>(e[1])};
        struct page {
            int id;
            const char *name;
        };
        // Names are matched against chmap_code_page_name rather than paired with slot numbers, so
        // the order of this list is free while the slots keep their own text order. A name that
        // matched no slot would leave its id at kind 0, and conversions with that id would return
        // 0.
        const page pages[] = {
            {28, "037"},   {29, "1006"},  {30, "1026"},  {31, "424"},   {32, "437"},   {33, "500"},
            {34, "737"},   {35, "775"},   {36, "850"},   {37, "852"},   {38, "855"},   {39, "856"},
            {40, "857"},   {41, "860"},   {42, "861"},   {43, "862"},   {44, "863"},   {45, "864"},
            {46, "865"},   {47, "866"},   {48, "869"},   {49, "874"},   {50, "875"},   {51, "10007"},
            {52, "10006"}, {53, "10079"}, {55, "10029"}, {56, "10000"}, {57, "10081"}, {15, "10004"},
            {12, "878"},   {6, "1250"},   {11, "1251"},  {4, "1252"},   {17, "1253"},  {21, "1254"},
            {19, "1255"},  {14, "1256"},  {9, "1257"},   {83, "1258"},
        };
        for (const page &e : pages)
            for (uint32_t slot = 0; slot < CHMAP_CODE_PAGES; slot++)
                if (strcmp(chmap_code_page_name(slot), e.name) == 0)
                    p[e.id] = {2, static_cast<uint8_t>(slot)};
        p[54] = {3, 0};
        return p;
    }();
    return places;
}

// Gives null both for an id without a byte map and for a map that was not filled in, so callers
// that must tell the two apart ask has_byte_map_place first.
const byte_map *byte_map_of(const chmap *map, int32_t id)
{
    // The range test has to come before the lookup, because operator[] of the array does not check
    // its index.
    if (map == nullptr || id < 0 || id > QV_ENCODING_MAX_ID)
        return nullptr;
    const byte_map_place place = byte_map_places()[id];
    switch (place.kind) {
    case 1:
        // The ISO table is only as long as iso_count, which varies from map to map, while the
        // code-page array has a fixed size. With iso_count 10, part 9 can be served but part 13
        // gives null.
        return map->iso != nullptr && place.index < map->iso_count ? map->iso[place.index] : nullptr;
    case 2:
        return map->code_pages[place.index];
    case 3:
        return map->koi8r;
    default:
        return nullptr;
    }
}

// Tells whether the id belongs to the single-byte family, whatever a given map holds. Callers use
// it to choose the route, then treat a null from byte_map_of as a failure.
bool has_byte_map_place(int32_t id)
{
    return id >= 0 && id <= QV_ENCODING_MAX_ID && byte_map_places()[id].kind != 0;
}

// Code page 1252 leaves these bytes undefined: a text holding one is refused.
bool cp1252_refused(const char *source, uint64_t length)
{
    for (uint64_t i = 0; i < length; i++) {
        const auto b = static_cast<unsigned char>(source[i]);
        // The same five bytes are listed in byte_map_to_utf8. Both lists must stay equal, or a
        // text would be refused on one route and converted on the other.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            return true;
    }
    return false;
}

// A byte map's text straight to UTF-8, without a UCS-2 middle string: each byte's UTF-8
// form from a 256-row table. A cp1252 text holding an undefined byte is refused, out
// untouched; a byte without a mapping gives one 0 byte, as through the middle string.
int byte_map_to_utf8(d_string *out, const char *source, uint64_t length, int32_t encoding, const byte_map *map)
{
    if (length > UINT32_MAX - 1)
        return 0;
    // A 16-bit code point takes at most three bytes in UTF-8, so three are enough for a row.
    struct utf8_row {
        uint8_t length;
        char bytes[3];
    };
    std::array<utf8_row, 256> rows{};
    std::array<bool, 256> refused{};
    for (uint32_t b = 0; b < 256; b++)
        rows[b].length = static_cast<uint8_t>(uni2utf8(rows[b].bytes, map->to_uni[b]));
    if (encoding == QV_ENCODING_CP1252)
        for (const unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
            refused[b] = true;
    // The first pass only measures and looks for refused bytes, so out is resized once, to the
    // exact size. With a map that gives U+0061 and U+20AC for the two bytes of a text, total is 1
    // + 3 = 4 and 5 bytes are asked for, the last for the terminator.
    uint64_t total = 0;
    bool any_refused = false;
    for (uint64_t i = 0; i < length; i++) {
        const auto b = static_cast<unsigned char>(source[i]);
        total += rows[b].length;
        any_refused |= refused[b];
    }
    // The refusal is tested before the resize; the other order would touch out for a text that is
    // then rejected.
    if (any_refused || !d_string_adapt_size(out, total + 1))
        return 0;
    char *bytes = get_buff_d_string(out);
    uint64_t at = 0;
    // The second pass adds the same row lengths as the first, so at ends equal to total and the
    // terminator falls in the extra byte.
    for (uint64_t i = 0; i < length; i++) {
        const utf8_row &row = rows[static_cast<unsigned char>(source[i])];
        for (uint32_t k = 0; k < row.length; k++)
            bytes[at + k] = row.bytes[k];
        at += row.length;
    }
    bytes[at] = 0;
    out->length = at;
    return 1;
}

void warn_positions(int32_t encoding)
{
    QV_RAISE(QV_ERR_WARNING, "Positions can only be returned for UTF-8. Source encoding is '%s'",
             id_to_iso_char_qv_encoding(encoding));
}

}  // namespace

// Writes exactly one unit per byte, so the unit count equals the byte count. A length of 0 means
// "up to the terminator", so a caller with an empty text must still pass a terminated one.
int touni_d_ustring_byte_map_with_len(d_ustring *out, const char *source, uint64_t length, const byte_map *map)
{
    if (out == nullptr || source == nullptr || map == nullptr)
        return 0;
    if (length == 0)
        length = strlen(source);
    // The unit count is 32 bits wide and one more unit is needed for the terminator, hence the
    // limit of UINT32_MAX - 1.
    if (length > UINT32_MAX - 1 || !d_ustring_adapt_size(out, static_cast<uint32_t>(length + 1)))
        return 0;
    uint16_t *units = get_buff_d_ustring(out);
    // A byte without a mapping becomes unit 0. It still counts in the length, but a reader that
    // stops at a zero unit ends there.
    for (uint64_t i = 0; i < length; i++)
        units[i] = map->to_uni[static_cast<unsigned char>(source[i])];
    units[length] = 0;
    out->length = static_cast<uint32_t>(length);
    return 1;
}

int touni_d_ustring_byte_map(d_ustring *out, const char *source, const byte_map *map)
{
    return touni_d_ustring_byte_map_with_len(out, source, 0, map);
}

// Gives one byte per unit, with a space for what the map cannot express. A length of 0 again means
// that the text is measured to its zero unit.
int fromuni_dstring_byte_map_with_len(d_string *out, const uint16_t *text, uint64_t length, const byte_map *map)
{
    if (out == nullptr || text == nullptr || map == nullptr)
        return 0;
    if (length == 0)
        length = uni_strlen_qvstd(text);
    if (!d_string_adapt_size(out, length + 1))
        return 0;
    char *bytes = get_buff_d_string(out);
    for (uint64_t i = 0; i < length; i++) {
        // The subtraction wraps round for a code point below lowest, so the next line compares
        // with lowest as well as with the length. With lowest 0x20 and highest 0xFF,
        // reverse_length is 0xE0: U+0041 reads reverse[0x21], while U+20AC gives 0x208C, outside
        // the table, and becomes a space. In an empty map reverse_length is 0, so the null reverse
        // is not read.
        const uint32_t at = static_cast<uint32_t>(text[i]) - map->lowest;
        const unsigned char b = text[i] >= map->lowest && at < map->reverse_length ? map->reverse[at] : 0;
        // Byte 0 in the reverse table means "none", so a zero unit inside the counted text also
        // comes out as a space.
        bytes[i] = b != 0 ? static_cast<char>(b) : ' ';
    }
    bytes[length] = 0;
    out->length = length;
    return 1;
}

int fromuni_dstring_byte_map(d_string *out, const uint16_t *text, const byte_map *map)
{
    return fromuni_dstring_byte_map_with_len(out, text, 0, map);
}

// Picks the routine for the source encoding. Positions are passed on only for UTF-8; for the other
// known encodings a request for them raises a warning and the table is not filled.
int touni_map_chmap(d_ustring *out, dl_tab *positions, const char *source, uint64_t length, int32_t encoding,
                    const chmap *map)
{
    if (out == nullptr || source == nullptr)
        return 0;
    // UTF-8 needs no table, so it is handled before the map is required and works with a null map.
    if (encoding == QV_ENCODING_UTF8)
        return utf8_to_ucs2_map_d_ustring_with_len(out, positions, source, length) != nullptr ? 1 : 0;
    if (positions != nullptr && (has_byte_map_place(encoding) || encoding == kBig5 || encoding == kBig5Alias ||
                                 is_gb(encoding) || encoding == kKsc || is_japanese(encoding)))
        warn_positions(encoding);
    if (map == nullptr)
        return 0;
    if (has_byte_map_place(encoding)) {
        const byte_map *bytes = byte_map_of(map, encoding);
        if (bytes == nullptr)
            return 0;
        // The converter below accepts a length of 0 as "measure it", but the scan for refused
        // bytes does not, so the length is worked out here for it.
        if (encoding == QV_ENCODING_CP1252 && cp1252_refused(source, length == 0 ? strlen(source) : length))
            return 0;
        return touni_d_ustring_byte_map_with_len(out, source, length, bytes);
    }
    if (encoding == kBig5 || encoding == kBig5Alias)
        return map->big5 != nullptr ? big52uni_string(out, source, length, map->big5) : 0;
    if (is_gb(encoding))
        return map->gb != nullptr ? gb2uni_string(out, source, length, map->gb) : 0;
    if (encoding == kKsc)
        return map->ksc != nullptr ? ksc2uni_string(out, source, length, map->ksc) : 0;
    if (encoding == kJis)
        return map->jp[CHMAP_JIS_TO_UNI] != nullptr
                   ? jp_jis_to_uni_with_len(out, source, length, map->jp[CHMAP_JIS_TO_UNI])
                   : 0;
    if (encoding == kEucJp)
        return map->jp[CHMAP_EUC_TO_UNI] != nullptr
                   ? jp_euc_to_uni_with_len(out, source, length, map->jp[CHMAP_EUC_TO_UNI])
                   : 0;
    if (encoding == kSjis)
        return map->jp[CHMAP_SJS_TO_UNI] != nullptr
                   ? jp_sjs_to_uni_with_len(out, source, length, map->jp[CHMAP_SJS_TO_UNI])
                   : 0;
    // Reached by ids that belong to no family above.
    return 0;
}

int touni_chmap(d_ustring *out, const char *source, uint64_t length, int32_t encoding, const chmap *map)
{
    return touni_map_chmap(out, nullptr, source, length, encoding, map);
}

// The counterpart of touni_map_chmap, which can fill positions for every target it supports: entry
// j tells which unit output byte j came from.
int fromuni_map_chmap_with_len(d_string *out, dl_tab *positions, const uint16_t *text, uint64_t length,
                               int32_t encoding, const chmap *map)
{
    if (out == nullptr || text == nullptr)
        return 0;
    // Handled before the map test, so a null map is allowed for UTF-8.
    if (encoding == QV_ENCODING_UTF8) {
        if (positions != nullptr)
            return ucs2_to_utf8_map_d_string_with_len(positions, out, text, length) != nullptr ? 1 : 0;
        return ucs2_to_utf8_d_string_with_len(out, text, length) != nullptr ? 1 : 0;
    }
    // This stands before the byte-map lookup so that no table can be picked for ASCII as a target.
    if (map == nullptr || encoding == QV_ENCODING_ASCII)
        return 0;   // ascii is a source only
    if (has_byte_map_place(encoding)) {
        const byte_map *bytes = byte_map_of(map, encoding);
        if (bytes == nullptr || !fromuni_dstring_byte_map_with_len(out, text, length, bytes))
            return 0;
        // A byte map writes one byte per unit, so byte j comes from unit j and the positions are
        // the identity.
        if (positions != nullptr)
            for (uint64_t j = 0; j < last_c_d_string(out); j++)
                if (set_at_dl_tab(positions, static_cast<uint32_t>(j), static_cast<int32_t>(j)) == nullptr)
                    return 0;
        return 1;
    }
    if (encoding == kBig5 || encoding == kBig5Alias)
        return map->big5 != nullptr ? uni2big5_string_map_with_len(positions, out, text, length, map->big5) : 0;
    if (is_gb(encoding))
        return map->gb != nullptr ? uni2gb_string_map_with_len(positions, out, text, length, map->gb) : 0;
    if (encoding == kKsc)
        return map->ksc != nullptr ? uni2ksc_map_string_with_len(positions, out, text, length, map->ksc) : 0;
    // Ties an encoding id to its slot in the map and to the kind that tells the shared Japanese
    // routine which conversion the table serves. The slot and the kind must name the same
    // conversion.
    struct jp_target {
        int32_t id;
        uint32_t slot;
        int32_t kind;
    };
    for (const jp_target &t : {jp_target{kJis, CHMAP_UNI_TO_JIS, JP_UNI_TO_JIS},
                               jp_target{kEucJp, CHMAP_UNI_TO_EUC, JP_UNI_TO_EUC},
                               jp_target{kSjis, CHMAP_UNI_TO_SJS, JP_UNI_TO_SJS}})
        if (encoding == t.id)
            return map->jp[t.slot] != nullptr
                       ? jp_uni_str_to_sej_map_with_len(positions, out, text, length, t.kind, map->jp[t.slot])
                       : 0;
    return 0;
}

// Length 0 makes the converters measure the text, so it must end with a zero unit.
int fromuni_map_chmap(d_string *out, dl_tab *positions, const uint16_t *text, int32_t encoding, const chmap *map)
{
    return fromuni_map_chmap_with_len(out, positions, text, 0, encoding, map);
}

int fromuni_chmap(d_string *out, const uint16_t *text, int32_t encoding, const chmap *map)
{
    return fromuni_map_chmap_with_len(out, nullptr, text, 0, encoding, map);
}

// Converts source to target and, on request, fills two tables: positions leads from an output byte
// back to the source, and unit_ends gives the last UTF-8 source byte of each UCS-2 unit. The
// scratch tables are work space for positions, and their contents are overwritten.
int map_map_chmap_with_len(d_string *out, dl_tab *positions, dl_tab *unit_ends, const char *source, uint64_t length,
                           int32_t target, int32_t source_encoding, const chmap *map, dl_tab *source_scratch,
                           dl_tab *middle_scratch)
{
    if (out == nullptr || source == nullptr)
        return 0;
    // An empty text succeeds before anything else is looked at, even with a null map or equal
    // encodings.
    if (length == 0 && source[0] == 0) {
        clear_d_string(out);
        return 1;
    }
    if (target == source_encoding)
        QV_RAISE(QV_ERR_WARNING, "Source and target encodings are the same");
    // These two pairs need no character map. They are skipped when unit_ends is wanted, because
    // that table is computed from the UCS-2 middle string, which they do not make.
    if (unit_ends == nullptr) {
        if (source_encoding == QV_ENCODING_ISO8859_1 && target == QV_ENCODING_UTF8)
            return iso_8859_1_to_utf8_map_d_string_with_len(out, positions, source, length) != nullptr ? 1 : 0;
        if (source_encoding == QV_ENCODING_UTF8 && target == QV_ENCODING_ISO8859_1)
            return utf8_to_iso_8859_1_map_d_string_with_len(out, positions, source, length) != nullptr ? 1 : 0;
    }
    if (map == nullptr)
        return 0;
    // Two different Japanese encodings are converted by a direct table, without UCS-2. The six
    // rows cover every ordered pair of the three, and a missing table gives 0 instead of falling
    // back to the two-step route. positions and unit_ends are not written here.
    if (is_japanese(source_encoding) && is_japanese(target) && source_encoding != target) {
        struct direct {
            int32_t from, to;
            uint32_t slot;
            int32_t kind;
        };
        const direct directs[] = {
            {kEucJp, kJis, CHMAP_EUC_TO_JIS, JP_EUC_TO_JIS}, {kEucJp, kSjis, CHMAP_EUC_TO_SJS, JP_EUC_TO_SJS},
            {kJis, kEucJp, CHMAP_JIS_TO_EUC, JP_JIS_TO_EUC}, {kJis, kSjis, CHMAP_JIS_TO_SJS, JP_JIS_TO_SJS},
            {kSjis, kEucJp, CHMAP_SJS_TO_EUC, JP_SJS_TO_EUC}, {kSjis, kJis, CHMAP_SJS_TO_JIS, JP_SJS_TO_JIS},
        };
        for (const direct &d : directs)
            if (d.from == source_encoding && d.to == target)
                return map->jp[d.slot] != nullptr
                           ? jp_conv_among_jpencoding_with_len(out, source, length, d.kind, map->jp[d.slot])
                           : 0;
    }
    // From here on the length is above 0: an empty source has already returned, so strlen finds at
    // least one byte.
    if (length == 0)
        length = strlen(source);
    // The middle string can be left out only when neither table is asked for, since both are
    // derived from it.
    if (positions == nullptr && unit_ends == nullptr && target == QV_ENCODING_UTF8 &&
        has_byte_map_place(source_encoding)) {
        const byte_map *bytes = byte_map_of(map, source_encoding);
        return bytes != nullptr ? byte_map_to_utf8(out, source, length, source_encoding, bytes) : 0;
    }
    // Positions need both scratch tables. If either is missing, the text is still converted and
    // positions is left alone.
    const bool with_positions = positions != nullptr && source_scratch != nullptr && middle_scratch != nullptr;
    // One unit per source byte plus the terminator is the starting size. A length that would be
    // cut by the 32-bit cast starts from 1 instead.
    d_ustring *middle = init_d_ustring(static_cast<uint32_t>(length < UINT32_MAX - 1 ? length + 1 : 1));
    if (middle == nullptr)
        return 0;
    int result = touni_map_chmap(middle, with_positions ? source_scratch : nullptr, source, length, source_encoding, map);
    if (result)
        result = fromuni_map_chmap_with_len(out, with_positions ? middle_scratch : nullptr, get_buff_d_ustring(middle),
                                            last_c_d_ustring(middle), target, map);
    // Joins the two steps: middle_scratch leads from output byte j to its unit, and source_scratch
    // from that unit to the source. For a single-byte target middle_scratch[j] is j, so
    // positions[j] is simply source_scratch[j]. The loop ends at the first zero byte of the
    // output.
    if (result && with_positions) {
        const char *bytes = get_buff_d_string(out);
        for (uint64_t j = 0; j < last_c_d_string(out) && bytes[j] != 0; j++)
            set_at_dl_tab(positions, static_cast<uint32_t>(j),
                          get_at_dl_tab(source_scratch, static_cast<uint32_t>(get_at_dl_tab(middle_scratch, j))));
    }
    // total is the number of UTF-8 bytes up to and including unit k, so total - 1 is the offset of
    // its last byte. For units of width 2 and 1, the first pass sets entries 0 and 1 to 1 and the
    // second sets entry 1 to 2, leaving 1, 2. Entry k keeps the value of unit k because later
    // units write only at higher indexes; a wide unit near the end can leave entries past the last
    // unit.
    if (result && unit_ends != nullptr && source_encoding == QV_ENCODING_UTF8) {
        const uint16_t *units = get_buff_d_ustring(middle);
        int64_t total = 0;
        for (uint32_t k = 0; k < last_c_d_ustring(middle) && units[k] != 0; k++) {
            const int width = uni_utf8_len(units[k]);
            total += width;
            for (int i = 0; i < width; i++)
                set_at_dl_tab(unit_ends, k + i, static_cast<int32_t>(total - 1));
        }
    }
    free_d_ustring(middle);
    return result;
}

int map_map_chmap(d_string *out, dl_tab *positions, dl_tab *unit_ends, const char *source, int32_t target,
                  int32_t source_encoding, const chmap *map, dl_tab *source_scratch, dl_tab *middle_scratch)
{
    return map_map_chmap_with_len(out, positions, unit_ends, source, 0, target, source_encoding, map, source_scratch,
                                  middle_scratch);
}

// Without tables to fill, each shortcut of map_map_chmap_with_len is open to this call.
int map_chmap_with_len(d_string *out, const char *source, uint64_t length, int32_t target, int32_t source_encoding,
                       const chmap *map)
{
    return map_map_chmap_with_len(out, nullptr, nullptr, source, length, target, source_encoding, map, nullptr,
                                  nullptr);
}

int map_chmap(d_string *out, const char *source, int32_t target, int32_t source_encoding, const chmap *map)
{
    return map_chmap_with_len(out, source, 0, target, source_encoding, map);
}

// ---- files

uint16_t touni_file_chmap_cb(const uint16_t *units, uint64_t count, FILE *file)
{
    uint16_t last = 0;
    for (uint64_t i = 0; i < count; i++) {
        if (putc(units[i] >> 8, file) == EOF || putc(units[i] & 0xFF, file) == EOF)
            return 0xFFFF;
        last = units[i];
    }
    return last;
}

// Converts one line at a time and stops at the first that fails; lines already written stay in
// out. An empty input gives 0, because result is set only by a converted line.
int touni_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map)
{
    if (out == nullptr || in == nullptr)
        return 0;
    d_ustring *units = init_d_ustring(256);
    if (units == nullptr)
        return 0;
    int result = 0;
    std::string line;
    for (int c = 0; c != EOF;) {
        line.clear();
        // The line is read by bytes into a growing string, so its length is not limited and zero
        // bytes are kept. The newline stays in the line and is converted with it.
        while ((c = getc(in)) != EOF) {
            line.push_back(static_cast<char>(c));
            if (c == '\n')
                break;
        }
        // Input that ends in a newline leads to one more pass with nothing read; leaving here
        // keeps the result of the last real line.
        if (line.empty())
            break;
        result = touni_chmap(units, line.data(), line.size(), encoding, map);
        if (!result)
            break;
        // A return of 0xFFFF counts as a failure only when the stream reports an error too, since
        // a line may end in that unit.
        if (last_c_d_ustring(units) > 0 &&
            touni_file_chmap_cb(get_buff_d_ustring(units), last_c_d_ustring(units), out) == 0xFFFF &&
            ferror(out)) {
            result = 0;
            break;
        }
    }
    free_d_ustring(units);
    return result;
}

int fromuni_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map)
{
    if (out == nullptr || in == nullptr)
        return 0;
    d_ustring *line = init_d_ustring(256);
    d_string *bytes = init_d_string(256);
    int result = 0;
    // Declared outside the loop so that what the reader stores here for one line is handed back to
    // it for the next.
    int32_t byte_order = 0;
    while (line != nullptr && bytes != nullptr && d_ustring_fgets_strip(line, in, &byte_order, 0)) {
        if (last_c_d_ustring(line) == 0 || get_buff_d_ustring(line)[0] == 0)
            break;
        result = fromuni_chmap(bytes, get_buff_d_ustring(line), encoding, map);
        if (!result)
            continue;
        const char *text = get_buff_d_string(bytes);
        // Only the bytes before the first zero byte are written, even when the counted length is
        // greater.
        const size_t n = strnlen(text, last_c_d_string(bytes));
        if (fwrite(text, 1, n, out) != n) {
            result = 0;
            break;
        }
    }
    // The line reader also stops inside a line it could not hold.
    if (result && !feof(in))
        result = 0;
    free_d_ustring(line);
    free_d_string(bytes);
    return result;
}

namespace {

// Runs first(in → temporary), then second(temporary → out); the temporary file is removed.
template <typename First, typename Second> int through_temporary(FILE *out, FILE *in, First first, Second second)
{
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return 0;
    FILE *middle = nullptr;
    if (qv_tempfile(name, &middle, nullptr) != 0) {
        free_d_string(name);
        return 0;
    }
    int result = first(middle, in);
    // The temporary file must be closed before it is opened again by name, so that buffered data
    // reaches it; a failed close means that data may be lost and counts as a failure.
    if (fclose(middle) != 0)
        result = 0;
    // The second step runs only after a complete first one, so out receives nothing when the first
    // step fails.
    if (result) {
        FILE *back = fopen(get_buff_d_string(name), "rb");
        result = back != nullptr ? second(out, back) : 0;
        if (back != nullptr)
            fclose(back);
    }
    // Reached whether or not the steps succeeded, and after both handles are closed.
    remove(get_buff_d_string(name));
    free_d_string(name);
    return result;
}

}  // namespace

// The temporary file holds UCS-2 as touni_file_chmap writes it, and fromuni_file_chmap then reads
// it back line by line.
int toutf_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map)
{
    return through_temporary(
        out, in, [&](FILE *o, FILE *i) { return touni_file_chmap(o, i, encoding, map); },
        [&](FILE *o, FILE *i) { return fromuni_file_chmap(o, i, QV_ENCODING_UTF8, map); });
}

int fromutf_file_chmap(FILE *out, FILE *in, int32_t encoding, const chmap *map)
{
    return through_temporary(
        out, in, [&](FILE *o, FILE *i) { return touni_file_chmap(o, i, QV_ENCODING_UTF8, map); },
        [&](FILE *o, FILE *i) { return fromuni_file_chmap(o, i, encoding, map); });
}

// Reads the whole input into memory and converts it in one call, so lines play no part and memory
// use grows with the file. An empty input succeeds and writes nothing, unlike in touni_file_chmap.
int map_file_chmap(FILE *out, FILE *in, int32_t target, int32_t source_encoding, const chmap *map)
{
    if (out == nullptr || in == nullptr)
        return 0;
    std::string text;
    char chunk[65536];
    for (size_t n = 0; (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
        text.append(chunk, n);
    d_string *bytes = init_d_string(text.size() + 1);
    if (bytes == nullptr)
        return 0;
    const int result = map_chmap_with_len(bytes, text.c_str(), text.size(), target, source_encoding, map);
    const char *data = get_buff_d_string(bytes);
    // For two Japanese encodings the output is cut at its first zero byte. Other pairs write the
    // full counted length, because a zero byte can belong to it: an unmapped byte turned into
    // UTF-8 gives one.
    const size_t n = result && is_japanese(target) && is_japanese(source_encoding)
                         ? strnlen(data, last_c_d_string(bytes))
                         : last_c_d_string(bytes);
    const bool written = fwrite(data, 1, n, out) == n;
    free_d_string(bytes);
    return result && written ? 1 : 0;
}

// The result points into the map and must not be used after the map is freed. It is null for the
// multi-byte encodings and for a byte map that the chmap does not hold.
const byte_map *get_byte_map_chmap(const chmap *map, int32_t encoding)
{
    return byte_map_of(map, encoding);
}
