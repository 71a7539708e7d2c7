// UTF-8, UCS-2 and ISO-8859-1 conversions. Each converter into a dynamic string measures
// its input first, grows the output and the map once, then fills them in a single pass
// over raw buffers: nothing is allocated per character. Every decoder is given the bytes
// that remain, so a character cut by the end of the input is read as single bytes.
#include "qvuni/utf_convert.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

const char kTooLong[] = "Text too long to convert (%llu)";

inline bool is_continuation(uint32_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// One character of at most available (>= 1) bytes. The continuation bytes are tested in
// order and a test fails on a 0 byte, so with available 3 a 0-terminated text is never
// read past its terminator.
inline uint32_t decode_utf8(const unsigned char *p, uint64_t available, uint32_t *width)
{
    const uint32_t b0 = p[0];
    if (b0 >= 0xC0 && b0 <= 0xDF) {
        if (available >= 2 && is_continuation(p[1])) {
            *width = 2;
            return (b0 & 0x1F) << 6 | (p[1] & 0x3F);
        }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (available >= 3 && is_continuation(p[1]) && is_continuation(p[2])) {
            *width = 3;
            return (b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        }
    }
    // ASCII, and every byte that begins no character: read as ISO-8859-1.
    *width = 1;
    return b0;
}

inline int encode_utf8(unsigned char *out, uint32_t unit)
{
    if (unit < 0x80) {
        out[0] = static_cast<unsigned char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | unit >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | unit >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (unit >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    return 3;
}

inline const unsigned char *bytes_of(const char *text)
{
    return reinterpret_cast<const unsigned char *>(text);
}

bool fits_input(uint64_t n)
{
    if (n <= UTF_CONVERT_MAX_INPUT)
        return true;
    QV_RAISE(QV_ERR_ERROR, kTooLong, static_cast<unsigned long long>(n));
    return false;
}

// Room for units + 1 units (the terminator); the buffer, or null.
uint16_t *room_d_ustring(d_ustring *out, uint64_t units)
{
    const auto need = static_cast<uint32_t>(units + 1);
    if (need > out->capacity && d_ustring_adapt_size(out, need) == 0)
        return nullptr;
    return out->buff;
}

// Room for bytes + 1 bytes (the terminator); the buffer, or null.
unsigned char *room_d_string(d_string *out, uint64_t bytes)
{
    if (bytes + 1 > out->capacity && d_string_adapt_size(out, bytes + 1) == 0)
        return nullptr;
    return reinterpret_cast<unsigned char *>(out->buff);
}

// At least entries entries; the values, or null (a lent map cannot grow either).
int32_t *room_map(dl_tab *map, uint64_t entries)
{
    if (entries > 0xFFFFFFFFull) {
        QV_RAISE(QV_ERR_ERROR, kTooLong, static_cast<unsigned long long>(entries));
        return nullptr;
    }
    if (entries > map->size && dl_tab_adjust_size(map, static_cast<uint32_t>(entries)) == 0)
        return nullptr;
    return get_pointer_dl_tab(map);
}

// The input's extent: length bytes when given, else up to the 0 byte.
uint64_t extent_of(const char *text, uint64_t length)
{
    return length != 0 ? length : strlen(text);
}

uint64_t extent_of_units(const uint16_t *units, uint64_t count)
{
    if (count != 0)
        return count;
    uint64_t n = 0;
    while (units[n] != 0)
        ++n;
    return n;
}

// UTF-8 to UCS-2 over exactly n bytes; out holds n + 1 units, map (with Mapped) n + 1
// entries. The number of units. Runs of ASCII take a loop of their own: most text is ASCII.
template <bool Mapped>
uint64_t decode_to_units_as(const unsigned char *in, uint64_t n, uint16_t *out, int32_t *map)
{
    uint64_t consumed = 0;
    uint64_t i = 0;
    while (consumed < n) {
        while (consumed < n && in[consumed] < 0x80) {
            if constexpr (Mapped)
                map[i] = static_cast<int32_t>(consumed);
            out[i++] = in[consumed++];
        }
        if (consumed == n)
            break;
        uint32_t width = 1;
        const uint32_t unit = decode_utf8(in + consumed, n - consumed, &width);
        if constexpr (Mapped)
            map[i] = static_cast<int32_t>(consumed);
        out[i++] = static_cast<uint16_t>(unit);
        consumed += width;
    }
    if constexpr (Mapped)
        map[i] = static_cast<int32_t>(consumed);
    out[i] = 0;
    return i;
}

uint64_t decode_to_units(const unsigned char *in, uint64_t n, uint16_t *out, int32_t *map)
{
    return map != nullptr ? decode_to_units_as<true>(in, n, out, map) : decode_to_units_as<false>(in, n, out, map);
}

// UTF-8 to UCS-2 with the reverse map: every byte of a character gets the character's
// unit index, and entry n the number of units.
uint64_t decode_with_revmap(const unsigned char *in, uint64_t n, uint16_t *out, int32_t *unit_of)
{
    uint64_t consumed = 0;
    uint64_t i = 0;
    while (consumed < n) {
        uint32_t width = 1;
        const uint32_t b0 = in[consumed];
        out[i] = static_cast<uint16_t>(b0 < 0x80 ? b0 : decode_utf8(in + consumed, n - consumed, &width));
        for (uint32_t k = 0; k < width; ++k)
            unit_of[consumed + k] = static_cast<int32_t>(i);
        consumed += width;
        ++i;
    }
    unit_of[consumed] = static_cast<int32_t>(i);
    out[i] = 0;
    return i;
}

// UTF-8 to ISO-8859-1 over exactly n bytes; out holds n + 1 bytes, map (or null) n + 1
// entries. A character above 0xFF gives one space per byte, each mapped to its byte.
uint64_t decode_to_latin1(const unsigned char *in, uint64_t n, unsigned char *out, int32_t *map)
{
    uint64_t consumed = 0;
    uint64_t o = 0;
    while (consumed < n) {
        uint32_t width = 1;
        const uint32_t b0 = in[consumed];
        const uint32_t value = b0 < 0x80 ? b0 : decode_utf8(in + consumed, n - consumed, &width);
        if (value > 0xFF) {
            for (uint32_t k = 0; k < width; ++k) {
                if (map != nullptr)
                    map[o] = static_cast<int32_t>(consumed + k);
                out[o++] = ' ';
            }
        } else {
            if (map != nullptr)
                map[o] = static_cast<int32_t>(consumed);
            out[o++] = static_cast<unsigned char>(value);
        }
        consumed += width;
    }
    if (map != nullptr)
        map[o] = static_cast<int32_t>(consumed);
    out[o] = 0;
    return o;
}

// UCS-2 (Unit = uint16_t) or ISO-8859-1 (Unit = unsigned char) to UTF-8 over exactly n
// characters; out holds the encoded bytes + 1, map (with Mapped) one entry per output byte.
// The number of bytes.
template <bool Mapped, class Unit>
uint64_t encode_as(const Unit *in, uint64_t n, unsigned char *out, int32_t *map)
{
    uint64_t o = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t unit = in[i];
        if (unit < 0x80) {
            if constexpr (Mapped)
                map[o] = static_cast<int32_t>(i);
            out[o++] = static_cast<unsigned char>(unit);
            continue;
        }
        const int written = encode_utf8(out + o, unit);
        if constexpr (Mapped)
            for (int k = 0; k < written; ++k)
                map[o + k] = static_cast<int32_t>(i);
        o += written;
    }
    out[o] = 0;
    return o;
}

template <class Unit>
uint64_t encode(const Unit *in, uint64_t n, unsigned char *out, int32_t *map)
{
    return map != nullptr ? encode_as<true>(in, n, out, map) : encode_as<false>(in, n, out, map);
}

}  // namespace

// ---------------------------------------------------------------- single characters

uint16_t utf8_uni(int *width, const char *bytes)
{
    uint32_t w = 1;
    const uint32_t unit = decode_utf8(bytes_of(bytes), 3, &w);
    *width = static_cast<int>(w);
    return static_cast<uint16_t>(unit);
}

uint16_t utf8_uni_with_len(int *width, const char *bytes, uint64_t available)
{
    uint32_t w = 1;
    const uint32_t unit = decode_utf8(bytes_of(bytes), available, &w);
    *width = static_cast<int>(w);
    return static_cast<uint16_t>(unit);
}

int uni2utf8(char *buffer, uint16_t unit)
{
    return encode_utf8(reinterpret_cast<unsigned char *>(buffer), unit);
}

int uni_utf8_len(uint16_t unit)
{
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

int utf8_iso_8859_1_with_len(int *width, const char *bytes, uint64_t available)
{
    uint32_t w = 1;
    const uint32_t value = decode_utf8(bytes_of(bytes), available, &w);
    if (value > 0xFF) {
        *width = 0;
        return ' ';
    }
    *width = static_cast<int>(w);
    return static_cast<int>(value);
}

int utf8_iso_8859_1(int *width, const char *bytes)
{
    return utf8_iso_8859_1_with_len(width, bytes, 3);
}

int iso88591toutf8(char *buffer, unsigned char byte)
{
    return encode_utf8(reinterpret_cast<unsigned char *>(buffer), byte);
}

// ---------------------------------------------------------------- UTF-8 to UCS-2

uint16_t *utf8_to_ucs2_map_d_ustring_with_len(d_ustring *out, dl_tab *map, const char *text, uint64_t length)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(text != nullptr))
        return nullptr;
    const uint64_t n = extent_of(text, length);
    if (!fits_input(n))
        return nullptr;
    uint16_t *units = room_d_ustring(out, n);
    if (units == nullptr)
        return nullptr;
    int32_t *offsets = nullptr;
    if (map != nullptr && (offsets = room_map(map, n + 1)) == nullptr)
        return nullptr;
    out->length = static_cast<uint32_t>(decode_to_units(bytes_of(text), n, units, offsets));
    return units;
}

uint16_t *utf8_to_ucs2_map_d_ustring(d_ustring *out, dl_tab *map, const char *text)
{
    return utf8_to_ucs2_map_d_ustring_with_len(out, map, text, 0);
}

uint16_t *utf8_to_ucs2_d_ustring(d_ustring *out, const char *text)
{
    return utf8_to_ucs2_map_d_ustring_with_len(out, nullptr, text, 0);
}

uint16_t *utf8_to_ucs2_revmap_d_ustring(d_ustring *out, dl_tab *revmap, const char *text)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(text != nullptr))
        return nullptr;
    const uint64_t n = strlen(text);
    if (!fits_input(n))
        return nullptr;
    uint16_t *units = room_d_ustring(out, n);
    if (units == nullptr)
        return nullptr;
    int32_t *unit_of = nullptr;
    if (revmap != nullptr && (unit_of = room_map(revmap, n + 1)) == nullptr)
        return nullptr;
    const uint64_t count = unit_of != nullptr ? decode_with_revmap(bytes_of(text), n, units, unit_of)
                                              : decode_to_units_as<false>(bytes_of(text), n, units, nullptr);
    out->length = static_cast<uint32_t>(count);
    return units;
}

uint64_t utf8_to_ucs2_string(uint16_t *units, const char *text)
{
    return decode_to_units(bytes_of(text), strlen(text), units, nullptr);
}

// ---------------------------------------------------------------- UCS-2 to UTF-8

char *ucs2_to_utf8_map_d_string_with_len(dl_tab *map, d_string *out, const uint16_t *units, uint64_t count)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(units != nullptr))
        return nullptr;
    const uint64_t n = extent_of_units(units, count);
    if (!fits_input(n))
        return nullptr;
    uint64_t bytes = 0;
    for (uint64_t i = 0; i < n; ++i)
        bytes += static_cast<uint64_t>(uni_utf8_len(units[i]));
    unsigned char *buffer = room_d_string(out, bytes);
    if (buffer == nullptr)
        return nullptr;
    int32_t *owner = nullptr;
    if (map != nullptr && (owner = room_map(map, bytes)) == nullptr)
        return nullptr;
    out->length = encode(units, n, buffer, owner);
    return out->buff;
}

char *ucs2_to_utf8_map_d_string(dl_tab *map, d_string *out, const uint16_t *units)
{
    if (QV_FAILED(map != nullptr))
        return nullptr;
    return ucs2_to_utf8_map_d_string_with_len(map, out, units, 0);
}

char *ucs2_to_utf8_d_string_with_len(d_string *out, const uint16_t *units, uint64_t count)
{
    return ucs2_to_utf8_map_d_string_with_len(nullptr, out, units, count);
}

char *ucs2_to_utf8_d_string(d_string *out, const uint16_t *units)
{
    return ucs2_to_utf8_map_d_string_with_len(nullptr, out, units, 0);
}

uint64_t ucs2_to_utf8_string(char *bytes, const uint16_t *units)
{
    return encode(units, extent_of_units(units, 0), reinterpret_cast<unsigned char *>(bytes), nullptr);
}

// ---------------------------------------------------------------- UTF-8 and ISO-8859-1

char *utf8_to_iso_8859_1_map_d_string_with_len(d_string *out, dl_tab *map, const char *text, uint64_t length)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(text != nullptr))
        return nullptr;
    const uint64_t n = extent_of(text, length);
    if (!fits_input(n))
        return nullptr;
    unsigned char *buffer = room_d_string(out, n);
    if (buffer == nullptr)
        return nullptr;
    int32_t *offsets = nullptr;
    if (map != nullptr && (offsets = room_map(map, n + 1)) == nullptr)
        return nullptr;
    out->length = decode_to_latin1(bytes_of(text), n, buffer, offsets);
    return out->buff;
}

char *utf8_to_iso_8859_1_map_d_string(d_string *out, dl_tab *map, const char *text)
{
    return utf8_to_iso_8859_1_map_d_string_with_len(out, map, text, 0);
}

char *utf8_to_iso_8859_1_d_string(d_string *out, const char *text)
{
    return utf8_to_iso_8859_1_map_d_string_with_len(out, nullptr, text, 0);
}

uint64_t utf8_to_iso_8859_1_string(char *bytes, const char *text)
{
    return decode_to_latin1(bytes_of(text), strlen(text), reinterpret_cast<unsigned char *>(bytes), nullptr);
}

char *iso_8859_1_to_utf8_map_d_string_with_len(d_string *out, dl_tab *map, const char *text, uint64_t count)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(text != nullptr))
        return nullptr;
    const uint64_t n = extent_of(text, count);
    if (!fits_input(n))
        return nullptr;
    const unsigned char *in = bytes_of(text);
    uint64_t bytes = n;
    for (uint64_t i = 0; i < n; ++i)
        bytes += in[i] >> 7;
    unsigned char *buffer = room_d_string(out, bytes);
    if (buffer == nullptr)
        return nullptr;
    int32_t *owner = nullptr;
    if (map != nullptr && (owner = room_map(map, bytes)) == nullptr)
        return nullptr;
    out->length = encode(in, n, buffer, owner);
    return out->buff;
}

char *iso_8859_1_to_utf8_map_d_string(d_string *out, dl_tab *map, const char *text)
{
    return iso_8859_1_to_utf8_map_d_string_with_len(out, map, text, 0);
}

char *iso_8859_1_to_utf8_d_string(d_string *out, const char *text)
{
    return iso_8859_1_to_utf8_map_d_string_with_len(out, nullptr, text, 0);
}

uint64_t iso_8859_1_to_utf8_string(char *bytes, const char *text)
{
    return encode(bytes_of(text), strlen(text), reinterpret_cast<unsigned char *>(bytes), nullptr);
}
