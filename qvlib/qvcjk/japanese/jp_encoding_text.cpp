// jp_encoding_text: detection, decoding, the UCS-2 line reader and the printers.
#include "qvcjk/japanese/jp_encoding_text.h"

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvuni/ucs2.h"
#include "zade/hash_string.h"
#include "zade/japanese_encoding/cjk_detect.h"

namespace {

// Guesses the encoding of Japanese text held one byte per 16-bit unit, turns byte strings into
// UCS-2, and reads and prints UCS-2 lines. Detection tries a byte-order mark, then the escape
// lookup, then a count of typical byte pairs. The byte decoders end in one append step that writes
// high byte first at a position the caller holds, so successive calls continue the same output.
// They stop at the first NUL byte. The line reader keeps its place in a caller-held byte offset in
// the same way.
constexpr uint16_t kEscape = 0x1B;
constexpr uint16_t kByteOrderMark = 0xFEFF;

// Units before the length or the first 0 unit.
uint32_t text_end(const d_ustring *text)
{
    // A null text counts as empty, and callers fetch the buffer only after a nonzero result.
    if (text == nullptr)
        return 0;
    const uint16_t *units = get_buff_d_ustring(text);
    const uint32_t length = last_c_d_ustring(text);
    uint32_t n = 0;
    while (n < length && units[n] != 0)
        n++;
    return n;
}

uint32_t lookup_escape(const char *key, const void *table)
{
    // The cast is unchecked, so the table handed along with this callback must be a hash_string.
    return get_info_hash_string(key, static_cast<const hash_string *>(table));
}

bool in(uint32_t value, uint32_t low, uint32_t high)
{
    return value >= low && value <= high;
}

// Appends one character at *position, high byte first, keeping out terminated after it.
bool put_unit(d_string *out, uint64_t *position, uint16_t unit)
{
    // U+3042 is stored as 0x30, 0x42, then a 0 that the next character overwrites. The position
    // moves only after all three writes succeed, so a failed append is never counted.
    if (set_at_d_string(out, *position, unit >> 8) == nullptr ||
        set_at_d_string(out, *position + 1, unit & 0xFF) == nullptr ||
        set_at_d_string(out, *position + 2, 0) == nullptr)
        return false;
    *position += 2;
    return true;
}

uint16_t row0(const maptable table, unsigned char byte)
{
    // A zero entry means no mapping and the byte stands for itself.
    const uint16_t value = table[0][byte];
    return value != 0 ? value : byte;
}

uint16_t pair(const maptable table, unsigned char first, unsigned char second)
{
    const uint16_t value = table[first][second];
    return value != 0 ? value : JP_UNMAPPED_UNI;
}

// A null next ends the decoder's loop, and ok then tells a cut pair (1) from output that could not
// grow (0).
struct decoded {
    const unsigned char *next;   // past the character; null when the decoder stops here
    int ok;                      // the decoder's result when it stops
};

// Appends the character at p: a pair through the table when wide, else a byte through row 0.
// A pair cut by the NUL stops the decoder with nothing appended.
decoded put_character(d_string *out, uint64_t *position, const unsigned char *p, const maptable table, bool wide)
{
    // Callers have checked that p[0] is not NUL, so p[1] is at worst the terminator and may be
    // read.
    if (wide && p[1] == 0)
        return {nullptr, 1};
    const uint16_t unit = wide ? pair(table, p[0], p[1]) : row0(table, p[0]);
    if (!put_unit(out, position, unit))
        return {nullptr, 0};
    return {p + (wide ? 2 : 1), 1};
}

// The escape sequences of the JIS decoder, after the ESC byte.
enum class jis_escape { none, two_byte, one_byte, skip, cut };

// What the bytes after an ESC at p start; cut when the text ends inside a known sequence.
jis_escape read_jis_escape(const unsigned char *p, size_t *used)
{
    // No sequence here is the start of another, so their order does not affect the result.
    static const struct {
        const char *bytes;
        jis_escape kind;
    } sequences[] = {
        {"$B", jis_escape::two_byte}, {"$@", jis_escape::two_byte}, {"$(D", jis_escape::two_byte},
        {"(B", jis_escape::one_byte}, {"(J", jis_escape::one_byte}, {"(H", jis_escape::one_byte},
        {"(I", jis_escape::one_byte}, {"&@", jis_escape::skip},
    };
    bool cut = false;
    for (const auto &s : sequences) {
        size_t k = 0;
        // Comparing stops at the first difference, so the text's NUL is never passed.
        while (s.bytes[k] != 0 && p[k] == static_cast<unsigned char>(s.bytes[k]))
            k++;
        // The length leaves out the ESC byte, which the caller adds itself.
        if (s.bytes[k] == 0) {
            *used = k;
            return s.kind;
        }
        // For "$(" at the end of the text, "$B" fails on '(' but "$(D" fails on the NUL, which
        // marks it cut. An ESC as the very last byte is cut too.
        if (p[k] == 0)
            cut = true;
    }
    return cut ? jis_escape::cut : jis_escape::none;
}

bool is_line_end(uint16_t unit)
{
    // The last two values are line feed and carriage return with their bytes swapped, so line ends
    // are recognized under either byte order.
    return unit == 0x000A || unit == 0x000D || unit == 0x0A00 || unit == 0x0D00;
}

}  // namespace

void rm_jpencdct_tab(hash_string *table)
{
    if (table != nullptr)
        free_hash_string(table);
}

int32_t find_escape_sequence_original(const d_ustring *text, const hash_string *table)
{
    if (text == nullptr || table == nullptr)
        return JP_ESCAPE_NONE;
    return find_escape_sequence_by_lookup(get_buff_d_ustring(text), last_c_d_ustring(text), lookup_escape, table);
}

// Walks the text pair by pair and compares two tallies: 0x82 0xA0 adds one to sjis, 0xA4 0xA2 adds
// one to euc. A unit that cannot lead a pair is stepped over singly, while a lead takes its second
// unit along even when neither tally grows.
int32_t which_encoding_jp_sjs_or_euc(const d_ustring *text)
{
    const uint32_t end = text_end(text);
    const uint16_t *units = end > 0 ? get_buff_d_ustring(text) : nullptr;
    uint32_t sjis = 0, euc = 0;
    for (uint32_t i = 0; i < end;) {
        const uint32_t a = units[i];
        if (!in(a, 0x81, 0x9F) && !in(a, 0xA1, 0xFE)) {
            i++;
            continue;
        }
        const uint32_t c = i + 1 < end ? units[i + 1] : 0;
        // A lead unit at the end of the text has no partner and is not counted.
        if (c == 0)
            break;
        if (a == 0x82) {
            sjis += in(c, 0x4F, 0x9A) || in(c, 0x9F, 0xF1);
        } else if (a == 0x83) {
            sjis += in(c, 0x40, 0x96);
        } else if (a == 0xA3) {
            euc += in(c, 0xB0, 0xFA);
        } else if (a == 0xA4) {
            euc += in(c, 0xA1, 0xF3);
        } else if (a == 0xA5) {
            euc += in(c, 0xA1, 0xF6);
        } else if (in(a, 0x81, 0x9F) || in(a, 0xE0, 0xEF)) {
            // Leads 0xE0-0xEF fit both encodings. This test comes first, so such a pair counts as
            // euc only when its second unit is 0xFD or 0xFE.
            if (in(c, 0x40, 0x7E) || in(c, 0x80, 0xFC))
                sjis++;
            else if (in(a, 0xA1, 0xFE) && in(c, 0xA1, 0xFE))
                euc++;
        } else {
            euc += in(c, 0xA1, 0xFE);
        }
        i += 2;
    }
    if (sjis > euc)
        return JP_TEXT_SJIS;
    if (euc > sjis)
        return JP_TEXT_EUC;
    // The tallies are equal here, so a zero sjis means no pair was counted at all. An empty or
    // null text therefore comes out as ASCII.
    if (sjis == 0 && ascii_match_to_uni_dus(text))
        return JP_TEXT_ASCII;
    return JP_TEXT_UNDECIDED;
}

int ascii_match_to_uni_dus(const d_ustring *text)
{
    const uint32_t end = text_end(text);
    const uint16_t *units = end > 0 ? get_buff_d_ustring(text) : nullptr;
    for (uint32_t i = 0; i < end; i++)
        if (units[i] >= 128)
            return 0;
    return 1;
}

int32_t detect_jp_encoding_text(const d_ustring *text, const hash_string *table)
{
    // The length test keeps the first unit from being read in an empty text.
    if (text_end(text) > 0 && get_buff_d_ustring(text)[0] == kByteOrderMark)
        return JP_TEXT_UCS2;
    // This must precede the pair count: JIS text uses 7-bit bytes, which that count would report
    // as ASCII.
    if (find_escape_sequence_original(text, table) == JP_ESCAPE_CLASS_2)
        return JP_TEXT_JIS;
    return which_encoding_jp_sjs_or_euc(text);
}

int euc_to_uni(d_string *out, uint64_t *position, const char *bytes, const maptable table)
{
    if (out == nullptr || position == nullptr || bytes == nullptr || table == nullptr)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    while (*p != 0) {
        // Bytes from 127 up start a pair, the rest go through row 0. The bytes 41 A4 A2 give two
        // characters and move the position by 4.
        const decoded step = put_character(out, position, p, table, *p > 126);
        // A pair cut by the end of the text still returns 1, and the characters before it stay in
        // the output.
        if (step.next == nullptr)
            return step.ok;
        p = step.next;
    }
    return 1;
}

int jis_to_uni(d_string *out, uint64_t *position, const char *bytes, const maptable table)
{
    if (out == nullptr || position == nullptr || bytes == nullptr || table == nullptr)
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    // The mode is local, so each call starts in one-byte mode whatever the previous call ended in.
    bool two_byte = false;
    while (*p != 0) {
        if (*p == kEscape) {
            size_t used = 0;
            switch (read_jis_escape(p + 1, &used)) {
            case jis_escape::two_byte: two_byte = true; p += 1 + used; continue;
            case jis_escape::one_byte: two_byte = false; p += 1 + used; continue;
            // The mode stays as it was; only the sequence is dropped.
            case jis_escape::skip: p += 1 + used; continue;
            case jis_escape::cut: return 1;
            case jis_escape::none: break;   // decoded as an ordinary byte below
            }
        }
        // A line feed at a character boundary returns to one-byte mode, so a missing closing
        // escape does not garble the following lines.
        if (*p == '\n') {
            two_byte = false;
            if (!put_unit(out, position, 0x000A))
                return 0;
            p++;
            continue;
        }
        const decoded step = put_character(out, position, p, table, two_byte);
        if (step.next == nullptr)
            return step.ok;
        p = step.next;
    }
    return 1;
}

int euc_to_uni_for_cjk(d_string *out, uint64_t *position, const char *bytes, const jp_maptb *table)
{
    // The null test is needed here because table->map is taken before euc_to_uni can check
    // anything.
    return table != nullptr ? euc_to_uni(out, position, bytes, table->map) : 0;
}

int jis_to_uni_for_cjk(d_string *out, uint64_t *position, const char *bytes, const jp_maptb *table)
{
    return table != nullptr ? jis_to_uni(out, position, bytes, table->map) : 0;
}

int ascii2uni_d_ustring_for_cjk(d_string *out, uint64_t *position, const char *bytes)
{
    if (out == nullptr || position == nullptr || bytes == nullptr)
        return 0;
    // Each byte is widened unchanged, including values of 128 and above.
    for (const auto *p = reinterpret_cast<const unsigned char *>(bytes); *p != 0; p++)
        if (!put_unit(out, position, *p))
            return 0;
    return 1;
}

// Reads one line from the byte offset *position. With big-endian 00 41 00 0A 00 42 and a line feed
// terminator, the first call gives "A" and position 4, the second "B" and position 6, the third
// returns 0. An odd last byte is never read.
int j_d_ustring_gets(d_ustring *out, const char *bytes, uint64_t length, uint64_t *position, uint16_t terminator,
                     int little_endian)
{
    if (out == nullptr || position == nullptr)
        return 0;
    clear_d_ustring(out);
    if (bytes == nullptr)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    auto unit_at = [&](uint64_t at) {
        return little_endian ? static_cast<uint16_t>(b[at + 1] << 8 | b[at]) : static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
    };
    auto is_mark = [&](uint64_t at) {
        return (b[at] == 0xFE && b[at + 1] == 0xFF) || (b[at] == 0xFF && b[at + 1] == 0xFE);
    };
    uint64_t at = *position;
    // Line ends and byte-order marks before the line are passed over, so a leading mark
    // cannot hold the reader in place.
    while (at + 1 < length && (is_line_end(unit_at(at)) || is_mark(at)))
        at += 2;
    *position = at;
    uint64_t end = at;
    bool met = false;
    while (end + 1 < length) {
        const uint16_t unit = unit_at(end);
        if (unit == terminator) {
            met = true;
            break;
        }
        // A 0 unit or a mark ends the line without being consumed. The next call passes over a
        // mark but stays at a 0 unit and returns 0.
        if (unit == 0 || is_mark(end))
            break;
        end += 2;
    }
    // A terminator other than line feed is part of the result, so a line holding nothing else
    // still counts.
    if (end == at && !(met && terminator != 0x000A))
        return 0;
    for (uint64_t k = at; k < end; k += 2) {
        const uint16_t unit = unit_at(k);
        // Line feeds inside the line, possible under another terminator, are dropped; a carriage
        // return is kept.
        if (unit != 0x000A && !d_ustring_add_char(out, unit))
            return 0;
    }
    // The position is advanced only after this last append, so a failure leaves it at the start of
    // the line.
    if (met && terminator != 0x000A && !d_ustring_add_char(out, terminator))
        return 0;
    *position = met ? end + 2 : end;
    return 1;
}

uint16_t fprintf_jp_ustring(FILE *file, const uint16_t *text, int little_endian)
{
    if (file == nullptr || text == nullptr || text[0] == 0)
        return 0;
    return putunis(text, file, little_endian);
}

uint16_t printf_jp_ustring(const uint16_t *text, int little_endian, FILE *console)
{
    return fprintf_jp_ustring(console, text, little_endian);
}

int if_j_uni_whitespace(const uint16_t *text)
{
    if (text == nullptr)
        return 1;
    // 0xFFFF ends the text just as 0 does, and 0x3000 is the ideographic space. Null or empty text
    // counts as whitespace.
    for (const uint16_t *u = text; *u != 0 && *u != 0xFFFF; u++)
        if (*u != '\t' && *u != '\n' && *u != '\r' && *u != ' ' && *u != 0x3000)
            return 0;
    return 1;
}
