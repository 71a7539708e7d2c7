// Conversions among Shift-JIS, CP932, EUC-JP, JIS and UCS-2 over the code maps, and the guess
// of an unlabelled text's encoding. Outputs are sized once for the worst case, then written.
#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/japanese_encoding/j_encoding.h"

namespace {

constexpr unsigned char kEsc = 0x1B;
// The same mark in three encodings: the EUC-JP code is the JIS code with 0x8080 added (0x222E +
// 0x8080 = 0xA2AE), while Shift-JIS has its own arithmetic. Each is written where the table has no
// entry for a character, so it has to match the encoding being produced.
constexpr uint16_t kGetaSjs = 0x81AC;
constexpr uint16_t kGetaEuc = 0xA2AE;
constexpr uint16_t kGetaJis = 0x222E;

// Zero passes this test too, so each caller decides for itself whether a zero byte is kept or
// dropped.
bool one_byte_char(unsigned c)
{
    return c <= 0x7E;
}
// Holds for Shift-JIS and CP932 only. In EUC-JP the same bytes open a two-byte character, so code
// that handles both sources must check the source first.
bool half_width_katakana(unsigned c)
{
    return c >= 0xA1 && c <= 0xDF;
}

// Row 0 holds the one-byte characters, the other rows are picked by the first byte of a pair or
// the high byte of a unit. An entry of 0 means "not mapped", and every caller chooses its own
// fallback for it.
uint16_t lookup(const maptable table, unsigned high, unsigned low)
{
    return table[high][low];
}

// A count of 0 means "up to the terminating zero", so bytes must then be zero-terminated. Callers
// check bytes for null before they come here.
uint64_t length_of(const char *bytes, uint64_t n)
{
    return n != 0 ? n : strlen(bytes);
}

// A byte output sized for its worst case: writes go straight into the buffer.
struct byte_writer {
    d_string *out;
    // Taken from out->buff once the buffer has its final size; resizing out while writing would
    // leave it stale.
    char *at;
    // Bytes written so far. out->length is not updated until finish_bytes, so out is not
    // consistent in between.
    uint64_t length;
    // Optional: entry p receives the input index that produced output byte p. Null when the caller
    // wants no map.
    dl_tab *positions;
    // Turns false when a position could not be stored. Writing carries on, and finish_bytes
    // reports the failure.
    bool ok;

    // Does no bounds check: the worst case given to start_bytes must cover every call. The
    // position is stored before length moves on, so it is filed under the offset of this very
    // byte.
    void put(unsigned byte, uint32_t index)
    {
        if (positions != nullptr && set_at_dl_tab(positions, static_cast<uint32_t>(length), static_cast<int32_t>(index)) ==
                                        nullptr)
            ok = false;
        at[length++] = static_cast<char>(byte);
    }
    // A value as one byte, or two (high first) when its high byte is set; 0 writes nothing.
    void put_value(uint16_t value, uint32_t index)
    {
        // For example 0xA4A2 writes A4 then A2, while 0x0041 writes the single byte 41.
        if (value > 0xFF)
            put(value >> 8, index);
        if (value != 0)
            put(value & 0xFF, index);
    }
    // Writes three bytes: ESC $ B enters two-byte mode and ESC ( B leaves it when final_byte is
    // 'B'. The worst-case sizes of the callers count on exactly three.
    void escape(unsigned final_byte, bool two_byte, uint32_t index)
    {
        put(kEsc, index);
        put(two_byte ? '$' : '(', index);
        put(final_byte, index);
    }
};

// Must succeed before the first put. out is emptied first, and worst excludes the terminating
// zero, for which one more byte is reserved here.
bool start_bytes(byte_writer *w, d_string *out, dl_tab *positions, uint64_t worst)
{
    *w = {out, nullptr, 0, positions, true};
    clear_d_string(out);
    if (worst + 1 > out->capacity && !d_string_adjust_size(out, worst + 1))
        return false;
    // Read only after the resize, which can change the buffer.
    w->at = out->buff;
    return true;
}

// Publishes the length and terminates the text; the zero is not counted. When a position was lost
// the bytes still stand in out, but the result is 0.
int finish_bytes(byte_writer *w)
{
    w->out->length = w->length;
    w->out->buff[w->length] = '\0';
    return w->ok ? 1 : 0;
}

// A UCS-2 output of at most worst units.
struct unit_writer {
    d_ustring *out;
    uint16_t *at;
    uint32_t length;
    // Unchecked like byte_writer::put, so the worst case given to start_units is the only limit.
    void put(uint16_t unit) { at[length++] = unit; }
};

// The 16-bit counterpart of start_bytes, with one extra unit reserved for the terminator.
bool start_units(unit_writer *w, d_ustring *out, uint64_t worst)
{
    *w = {out, nullptr, 0};
    clear_d_ustring(out);
    if (worst + 2 > 0xFFFFFFFFu)
        return false;   // beyond what a d_ustring can count
    // The range check above keeps worst + 1 within 32 bits, so the cast cannot cut the size down.
    if (worst + 1 > out->capacity && !d_ustring_adjust_size(out, static_cast<uint32_t>(worst + 1)))
        return false;
    w->at = out->buff;
    return true;
}

// Nothing can fail after start_units has succeeded, hence the constant 1.
int finish_units(unit_writer *w)
{
    w->out->length = w->length;
    w->out->buff[w->length] = 0;
    return 1;
}

// ---- JIS decoding

// What a JIS escape sequence at in[i] (in[i] == ESC) does.
struct escape_step {
    // two_byte and one_byte set the mode; skip leaves the mode alone and resumes at next;
    // convert_next also leaves it alone, but takes the byte at next as a one-byte character and
    // resumes after it.
    enum { two_byte, one_byte, skip, convert_next } kind;
    // Can lie at or past the end when the text stops inside a sequence, so it must be compared
    // with the length before it is used as an index.
    uint64_t next;   // where reading goes on
};

// Recognises the sequence at i over len bytes (bytes past len read as 0). In two-byte mode a
// broken sequence resumes at the byte that broke it, and ESC $ @ counts as broken at '@'.
escape_step read_escape(const unsigned char *in, uint64_t i, uint64_t len, bool two_byte_mode)
{
    // A sequence cut short by the end of the text sees zeros here, matches nothing and takes one
    // of the broken branches without reading outside the input.
    auto at = [&](uint64_t k) -> unsigned { return k < len ? in[k] : 0; };
    const unsigned b1 = at(i + 1);
    // Broken at position k: in two-byte mode resume there, in one-byte mode convert it.
    auto broken = [&](uint64_t k) -> escape_step {
        // Take ESC $ X: in one-byte mode X is converted as text, in two-byte mode reading resumes
        // at X, which then opens the next pair.
        return two_byte_mode ? escape_step{escape_step::skip, k} : escape_step{escape_step::convert_next, k};
    };
    if (b1 == '$') {
        const unsigned b2 = at(i + 2);
        if (b2 == 'B' || (b2 == '@' && !two_byte_mode))
            return {escape_step::two_byte, i + 3};
        // The four-byte form ESC $ ( D; it selects the same two-byte mode as ESC $ B, with no
        // record of which set was named.
        if (b2 == '(') {
            if (at(i + 3) == 'D')
                return {escape_step::two_byte, i + 4};
            return broken(i + 3);
        }
        return broken(i + 2);
    }
    if (b1 == '(') {
        const unsigned b2 = at(i + 2);
        // All four final bytes lead to the same one-byte mode, and the decoder does not tell them
        // apart afterwards.
        if (b2 == 'B' || b2 == 'J' || b2 == 'H' || b2 == 'I')
            return {escape_step::one_byte, i + 3};
        // An unknown final byte is swallowed with the sequence in one-byte mode, but in two-byte
        // mode it is kept as the place to resume.
        return two_byte_mode ? escape_step{escape_step::skip, i + 2} : escape_step{escape_step::skip, i + 3};
    }
    // Accepts the six-byte form ESC & @ ESC $ B only as a whole. In one-byte mode ESC & @ ESC $ A
    // drops the first five bytes and converts the 'A'.
    if (b1 == '&') {
        if (at(i + 2) != '@')
            return two_byte_mode ? escape_step{escape_step::skip, i + 2} : escape_step{escape_step::skip, i + 3};
        if (at(i + 3) != kEsc)
            return broken(i + 3);
        if (at(i + 4) != '$')
            return broken(i + 4);
        if (at(i + 5) != 'B')
            return broken(i + 5);
        return {escape_step::two_byte, i + 6};
    }
    // An ESC followed by anything else: one-byte mode drops both bytes, two-byte mode only the
    // ESC. Either way next is beyond i, so the decoding loop always advances.
    return two_byte_mode ? escape_step{escape_step::skip, i + 1} : escape_step{escape_step::skip, i + 2};
}

// Decodes one zero-free piece of JIS text; emit(value) gets each character's table value (or the
// byte itself in one-byte mode), replacement(c, next) each unmapped pair.
template <typename Emit, typename Replace>
void decode_jis_piece(const unsigned char *in, uint64_t len, const maptable table, Emit emit, Replace replace)
{
    // Each piece starts in one-byte mode, so a zero byte in the text also ends any two-byte mode
    // that was in force before it.
    bool two_byte = false;
    uint64_t i = 0;
    // Every one-byte character is converted, the last of the text too: ASCII ending a text is
    // text, not debris.
    auto one_byte = [&](unsigned c) {
        // Row 0 of the table has the first say; an unmapped character keeps its own value.
        const uint16_t v = lookup(table, 0, c);
        emit(v != 0 ? v : static_cast<uint16_t>(c));
    };
    while (i < len) {
        const unsigned c = in[i];
        if (c == kEsc) {
            const escape_step step = read_escape(in, i, len, two_byte);
            switch (step.kind) {
            case escape_step::two_byte:
                i = step.next;
                two_byte = true;
                // Left in two-byte mode, the newline would be taken as the first half of a pair
                // and swallow the byte after it. So the newline is emitted and the designation
                // undone.
                if (i < len && in[i] == '\n') {   // a designation right before a line end
                    emit('\n');
                    i++;
                    two_byte = false;
                }
                break;
            case escape_step::one_byte:
                i = step.next;
                two_byte = false;
                break;
            case escape_step::skip:
                i = step.next;
                break;
            case escape_step::convert_next:
                // The sequence may have been cut off by the end of the text, in which case there
                // is no byte to convert.
                if (step.next < len)
                    one_byte(in[step.next]);
                i = step.next + 1;
                break;
            }
            continue;
        }
        if (!two_byte) {
            // A newline in one-byte mode bypasses the table, so no entry can change it.
            if (c == '\n')
                emit('\n');
            else
                one_byte(c);
            i++;
            continue;
        }
        if (i + 1 >= len)
            return;   // a pair cut off by the end of the text
        const unsigned next = in[i + 1];
        // Both bytes index the table as they stand: the pair 24 22 reads row 0x24, column 0x22.
        const uint16_t v = lookup(table, c, next);
        if (v != 0)
            emit(v);
        else
            replace();
        i += 2;
    }
}

// Runs decode on each zero-terminated piece of the n bytes (n = 0: one piece), zero_at() for
// each zero byte.
template <typename Decode, typename Zero>
void for_each_jis_piece(const char *bytes, uint64_t n, Decode decode, Zero zero_at)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    // strlen stops at the first zero, so this text is a single piece and zero_at is never called.
    if (n == 0) {
        decode(in, strlen(bytes));
        return;
    }
    uint64_t start = 0;
    // Runs to i == n inclusive so that the last piece is decoded even without a zero behind it.
    // With "ab", zero, "c" and n = 4 the calls are decode(ab), zero_at, decode(c). Neighbouring
    // zeros give one zero_at each and no empty piece.
    for (uint64_t i = 0; i <= n; i++) {
        if (i < n && in[i] != 0)
            continue;
        if (i > start)
            decode(in + start, i - start);
        if (i < n)
            zero_at();
        start = i + 1;
    }
}

// ---- UCS-2 to bytes

enum class uni_target { sjs, euc, jis };

// Shared by all conversions from UCS-2. The target only selects the replacement mark and whether
// escapes are written; the codes themselves come from the table, so the caller must pass the table
// built for that target.
int uni_to_bytes(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table,
                 uni_target target)
{
    if (out == nullptr || units == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    // Without a count the text ends at 0 or at 0xFFFF. With a count neither value stops the loop
    // below.
    if (n == 0)
        while (units[n] != 0 && units[n] != 0xFFFF)
            n++;
    byte_writer w;
    // A unit costs at most five bytes, a three-byte escape and a two-byte code, and JIS may need
    // three more for the closing escape.
    if (!start_bytes(&w, out, positions, 5 * n + 3))
        return 0;
    const uint16_t replacement = target == uni_target::sjs ? kGetaSjs : target == uni_target::euc ? kGetaEuc : kGetaJis;
    bool two_byte = false;
    // Input index charged with the closing JIS escape, which belongs to no character of its own.
    uint32_t last_index = 0;
    for (uint64_t k = 0; k < n; k++) {
        const uint16_t u = units[k];
        const auto index = static_cast<uint32_t>(k);
        // Byte order marks, in either byte order, give no output. They are skipped before
        // last_index is set, so the closing escape is never charged to one.
        if (u == 0xFEFF || u == 0xFFFE)
            continue;
        last_index = index;
        uint16_t v = lookup(table->map, u >> 8, u & 0xFF);
        bool wide;
        // The size of the entry decides the width: 0x100 and above is a two-byte code, anything
        // lower but nonzero a single byte.
        if (v >= 0x100) {
            wide = true;
        } else if (v != 0) {
            wide = false;
        } else if (u < 0x100) {
            // An unmapped unit below 0x100 passes through as one byte. A zero inside a counted
            // text that has no entry also comes this way and is written as a zero byte.
            v = u;
            wide = false;
        } else if ((u & 0xFF) == 0) {
            continue;   // an unmapped unit with a zero low byte gives nothing
        } else {
            v = replacement;
            wide = true;
        }
        // An escape is written only when the width changes, and it carries the index of the
        // character that forced it. If U+3042 maps to 0x2422, "A", U+3042, "B" becomes 41, 1B 24
        // 42, 24 22, 1B 28 42, 42, and the two escapes carry the indexes 1 and 2.
        if (target == uni_target::jis && wide != two_byte) {
            w.escape('B', wide, index);
            two_byte = wide;
        }
        if (wide)
            w.put(v >> 8, index);
        // Written directly and not through put_value, which would lose a zero.
        w.put(v & 0xFF, index);
    }
    if (target == uni_target::jis && two_byte)
        w.escape('B', false, last_index);   // JIS text ends in one-byte mode
    return finish_bytes(&w);
}

// ---- among the byte encodings

enum class byte_source { sjs, euc };

// Shift-JIS or EUC-JP to EUC-JP, Shift-JIS or JIS (jis true) with table T.
int among_bytes(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table, byte_source source, bool jis,
                uint16_t replacement)
{
    if (out == nullptr || bytes == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    const uint64_t len = length_of(bytes, n);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    byte_writer w;
    // One input byte can cost five output bytes: a half-width katakana may need a three-byte
    // escape before its two-byte code. The last three are for the closing escape.
    if (!start_bytes(&w, out, nullptr, 5 * len + 3))
        return 0;
    const maptable T = table->map;
    bool two_byte = false;
    // Does nothing unless the output is JIS, so the branches below can call it for every target.
    auto mode = [&](bool wide) {
        if (jis && wide != two_byte) {
            w.escape('B', wide, 0);
            two_byte = wide;
        }
    };
    uint64_t i = 0;
    while (i < len) {
        const unsigned c = in[i];
        if (one_byte_char(c)) {
            const uint16_t v = lookup(T, 0, c);
            // Shift-JIS keeps the low byte of a one-byte character's entry, EUC-JP the whole entry.
            const uint16_t value = v == 0 ? static_cast<uint16_t>(c) : source == byte_source::sjs ? v & 0xFF : v;
            // A value of 0 writes nothing, and is tested before mode() so that it does not cause
            // an escape either. A zero byte without a table entry thus disappears from a counted
            // text.
            if (value != 0) {
                mode(false);
                w.put_value(value, 0);
            }
            i++;
            continue;
        }
        // The source test matters: in EUC-JP a byte such as 0xA4 is the first half of a pair and
        // has to reach the two-byte branch below.
        if (source == byte_source::sjs && half_width_katakana(c)) {
            const uint16_t v = lookup(T, 0, c);
            // An entry below 0x100, or none, is not a two-byte EUC-JP code, so the character
            // itself goes out behind the shift byte: 0xB1 becomes 8E B1.
            if (!jis && v < 0x100) {
                w.put(0x8E, 0);   // EUC-JP writes a half-width katakana after its single shift
                w.put(c, 0);
            } else {
                mode(true);
                w.put_value(v != 0 ? v : static_cast<uint16_t>(c), 0);
            }
            i++;
            continue;
        }
        if (i + 1 >= len)
            break;   // a character cut off by the end: only it is dropped
        const uint16_t v = lookup(T, c, in[i + 1]);
        mode(true);
        // put_value goes by the size of the entry, so a pair whose entry is below 0x100 comes out
        // as a single byte.
        w.put_value(v != 0 ? v : replacement, 0);
        i += 2;
    }
    if (jis && two_byte)
        w.escape('B', false, 0);   // JIS text ends in one-byte mode
    return finish_bytes(&w);
}

// ---- guessing

bool in_range(unsigned c, unsigned low, unsigned high)
{
    // Both ends belong to the range.
    return c >= low && c <= high;
}

// Counts the pairs that are plausible Shift-JIS. For first byte 0x82 only the hiragana and for
// 0x83 only the katakana range counts, which makes the score more telling. Half-width katakana are
// passed over without counting, since the same bytes are common in EUC-JP.
uint64_t count_sjs(const unsigned char *in, uint64_t len)
{
    uint64_t count = 0;
    for (uint64_t i = 0; i < len;) {
        const unsigned c = in[i];
        if (!in_range(c, 0x81, 0x9F) && !in_range(c, 0xE0, 0xEF)) {
            i++;
            continue;
        }
        if (i + 1 < len) {
            const unsigned d = in[i + 1];
            if (c == 0x82 ? in_range(d, 0x9F, 0xF1)
                : c == 0x83 ? in_range(d, 0x40, 0x96)
                            : in_range(d, 0x40, 0x7E) || in_range(d, 0x80, 0xFC))
                count++;
        }
        // A lead byte always takes its partner along, even when the pair does not count, so that a
        // second byte is not mistaken for a new lead.
        i += 2;
    }
    return count;
}

// The EUC-JP counterpart of count_sjs, with narrower ranges for the rows 0xA3, 0xA4 and 0xA5. The
// bytes A4 A2 score 1 here and 0 in count_sjs, while 82 A0 scores 0 here and 1 there.
uint64_t count_euc(const unsigned char *in, uint64_t len)
{
    uint64_t count = 0;
    for (uint64_t i = 0; i < len;) {
        const unsigned c = in[i];
        if (!in_range(c, 0xA1, 0xFE)) {
            i++;
            continue;
        }
        if (i + 1 < len) {
            const unsigned d = in[i + 1];
            if (c == 0xA4 ? in_range(d, 0xA1, 0xF3)
                : c == 0xA5 ? in_range(d, 0xA1, 0xF6)
                : c == 0xA3 ? in_range(d, 0xB0, 0xFA)
                            : in_range(d, 0xA1, 0xFE))
                count++;
        }
        i += 2;
    }
    return count;
}

// Scores only pairs with first byte 0x23, 0x24 or 0x25 that stand after a two-byte designation,
// using the same read_escape as the decoder. ESC $ B 24 22 scores 1; the same two bytes without
// the escape score 0.
uint64_t count_jis(const unsigned char *in, uint64_t len)
{
    // Without an ESC two-byte mode can never begin, so the walk is spared.
    if (memchr(in, kEsc, len) == nullptr)
        return 0;
    uint64_t count = 0;
    bool two_byte = false;
    for (uint64_t i = 0; i < len;) {
        const unsigned c = in[i];
        if (c == kEsc) {
            const escape_step step = read_escape(in, i, len, two_byte);
            if (step.kind == escape_step::two_byte) {
                // Mirrors decode_jis_piece: a designation right before a newline does not take
                // effect.
                two_byte = !(step.next < len && in[step.next] == '\n');
                i = step.next;
            } else if (step.kind == escape_step::one_byte) {
                two_byte = false;
                i = step.next;
            } else {
                i = step.next > i ? step.next : i + 1;
            }
            continue;
        }
        if (two_byte && (c == 0x24 || c == 0x25 || c == 0x23)) {
            if (i + 1 < len) {
                const unsigned d = in[i + 1];
                if (c == 0x24 ? in_range(d, 0x21, 0x73) : c == 0x25 ? in_range(d, 0x21, 0x76) : in_range(d, 0x30, 0x7A))
                    count++;
            }
            i += 2;
            continue;
        }
        i++;
    }
    return count;
}

// Looks for the byte 0x30 followed by 0x40 to 0xFE, that is U+3040 to U+30FE stored high byte
// first. Text stored low byte first is not searched for as such.
uint64_t count_ucs2(const unsigned char *in, uint64_t len)
{
    uint64_t count = 0;
    for (uint64_t i = 0; i < len;) {
        if (in[i] == 0x30 && i + 1 < len && in_range(in[i + 1], 0x40, 0xFE)) {
            count++;
            i += 2;
        } else {
            i++;
        }
    }
    return count;
}

}  // namespace

// ---- to UCS-2

int jp_cp932_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    if (out == nullptr || bytes == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    const uint64_t len = length_of(bytes, n);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    // Without a CP932 table the ordinary one serves, so this entry point works with either.
    const maptable C = table->cp932_map != nullptr ? table->cp932_map : table->map;
    unit_writer w;
    // Every character takes at least one byte and gives at most one unit, so the byte count is
    // enough.
    if (!start_units(&w, out, len))
        return 0;
    for (uint64_t i = 0; i < len;) {
        const unsigned c = in[i];
        if (one_byte_char(c) || half_width_katakana(c)) {
            const uint16_t v = lookup(C, 0, c);
            // Unmapped bytes differ: a half-width katakana becomes the geta mark, another one-byte
            // character keeps its value, and a zero is dropped.
            if (v != 0)
                w.put(v);
            else if (half_width_katakana(c))
                w.put(JP_GETA_UNI);
            else if (c != 0)
                w.put(static_cast<uint16_t>(c));
            i++;
            continue;
        }
        // A zero in second place ends the text just as a missing second byte does; what was
        // converted so far is kept and the call still succeeds.
        if (i + 1 >= len || in[i + 1] == 0)
            break;
        const uint16_t v = lookup(C, c, in[i + 1]);
        w.put(v != 0 ? v : JP_GETA_UNI);
        i += 2;
    }
    return finish_units(&w);
}

// Reads the text twice when a CP932 table is present: once to pick the table, once to convert. The
// choice is made for the whole text, so the two tables are never mixed in one result.
int jp_sjs_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    if (out == nullptr || bytes == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    const uint64_t len = length_of(bytes, n);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    const maptable T = table->map;
    if (const maptable C = table->cp932_map; C != nullptr) {
        // One code that only CP932 knows sends the whole text through the CP932 table.
        for (uint64_t i = 0; i < len;) {
            const unsigned c = in[i];
            if (one_byte_char(c) || half_width_katakana(c)) {
                // Zero in the plain table and nonzero in the CP932 one is what marks a code as
                // known to CP932 only. The scan comes before out is touched, and n is handed on
                // unchanged so that 0 keeps its meaning.
                if (lookup(T, 0, c) == 0 && lookup(C, 0, c) != 0)
                    return jp_cp932_to_uni_with_len(out, bytes, n, table);
                i++;
                continue;
            }
            // A pair cut off by the end cannot decide anything; the conversion below drops it as
            // well.
            if (i + 1 >= len)
                break;
            if (lookup(T, c, in[i + 1]) == 0 && lookup(C, c, in[i + 1]) != 0)
                return jp_cp932_to_uni_with_len(out, bytes, n, table);
            i += 2;
        }
    }
    unit_writer w;
    if (!start_units(&w, out, len))
        return 0;
    for (uint64_t i = 0; i < len;) {
        const unsigned c = in[i];
        if (one_byte_char(c)) {
            const uint16_t v = lookup(T, 0, c);
            if (v != 0)
                w.put(v);
            else if (c != 0 && i + 1 == len && c != '\n')
                break;   // an unmapped last byte ends the text
            else if (c != 0)
                w.put(static_cast<uint16_t>(c));
            i++;
            continue;
        }
        if (half_width_katakana(c)) {
            const uint16_t v = lookup(T, 0, c);
            w.put(v != 0 ? v : JP_GETA_UNI);
            i++;
            continue;
        }
        if (i + 1 >= len)
            break;
        const uint16_t v = lookup(T, c, in[i + 1]);
        w.put(v != 0 ? v : JP_GETA_UNI);
        i += 2;
    }
    return finish_units(&w);
}

int jp_euc_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    if (out == nullptr || bytes == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    const uint64_t len = length_of(bytes, n);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    const maptable T = table->map;
    unit_writer w;
    if (!start_units(&w, out, len))
        return 0;
    for (uint64_t i = 0; i < len;) {
        const unsigned c = in[i];
        if (c <= 0x7E) {
            const uint16_t v = lookup(T, 0, c);
            // Unlike the Shift-JIS readers, this one keeps an unmapped zero byte of a counted text
            // as a zero unit.
            w.put(v != 0 ? v : static_cast<uint16_t>(c));
            i++;
            continue;
        }
        // Every byte above 0x7E opens a pair here, and the text ends at a pair whose second byte
        // is missing or zero.
        if (i + 1 >= len || in[i + 1] == 0)
            break;
        const uint16_t v = lookup(T, c, in[i + 1]);
        w.put(v != 0 ? v : JP_GETA_UNI);
        i += 2;
    }
    return finish_units(&w);
}

int jp_jis_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    if (out == nullptr || bytes == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    unit_writer w;
    // Escapes give no units and a pair gives one, so the output never has more units than the
    // input has bytes.
    if (!start_units(&w, out, length_of(bytes, n)))
        return 0;
    // Zero bytes come out as zero units, so a counted text made of several zero-separated strings
    // keeps its separators.
    for_each_jis_piece(
        bytes, n,
        [&](const unsigned char *piece, uint64_t len) {
            decode_jis_piece(
                piece, len, table->map, [&](uint16_t v) { w.put(v); }, [&]() { w.put(JP_GETA_UNI); });
        },
        [&]() { w.put(0); });
    return finish_units(&w);
}

// Like the other converters without a length, it passes 0 for n, so the text has to be
// zero-terminated.
int jp_jis_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table)
{
    return jp_jis_to_uni_with_len(out, bytes, 0, table);
}
int jp_sjs_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table)
{
    return jp_sjs_to_uni_with_len(out, bytes, 0, table);
}
int jp_cp932_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table)
{
    return jp_cp932_to_uni_with_len(out, bytes, 0, table);
}
int jp_euc_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table)
{
    return jp_euc_to_uni_with_len(out, bytes, 0, table);
}

// ---- from UCS-2

int jp_uni_to_sjs_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n,
                               const jp_maptb *table)
{
    // The three map variants differ only in the target; positions gets one entry per output byte,
    // the escapes included.
    return uni_to_bytes(positions, out, units, n, table, uni_target::sjs);
}
int jp_uni_to_euc_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n,
                               const jp_maptb *table)
{
    return uni_to_bytes(positions, out, units, n, table, uni_target::euc);
}
int jp_uni_to_jis_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n,
                               const jp_maptb *table)
{
    return uni_to_bytes(positions, out, units, n, table, uni_target::jis);
}
int jp_uni_to_sjs_with_len(d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table)
{
    return uni_to_bytes(nullptr, out, units, n, table, uni_target::sjs);
}
int jp_uni_to_euc_with_len(d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table)
{
    return uni_to_bytes(nullptr, out, units, n, table, uni_target::euc);
}
int jp_uni_to_jis_with_len(d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table)
{
    return uni_to_bytes(nullptr, out, units, n, table, uni_target::jis);
}
// Here the units end at the first 0 or 0xFFFF, whichever comes first.
int jp_uni_to_sjs(d_string *out, const uint16_t *units, const jp_maptb *table)
{
    return jp_uni_to_sjs_with_len(out, units, 0, table);
}
int jp_uni_to_euc(d_string *out, const uint16_t *units, const jp_maptb *table)
{
    return jp_uni_to_euc_with_len(out, units, 0, table);
}
int jp_uni_to_jis(d_string *out, const uint16_t *units, const jp_maptb *table)
{
    return jp_uni_to_jis_with_len(out, units, 0, table);
}

// ---- among the byte encodings

int jp_sjs_to_euc_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    // The replacement mark given here belongs to the output encoding, not to the source; the same
    // holds for the three functions that follow.
    return among_bytes(out, bytes, n, table, byte_source::sjs, false, kGetaEuc);
}
int jp_sjs_to_jis_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    return among_bytes(out, bytes, n, table, byte_source::sjs, true, kGetaJis);
}
int jp_euc_to_sjs_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    return among_bytes(out, bytes, n, table, byte_source::euc, false, kGetaSjs);
}
int jp_euc_to_jis_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    return among_bytes(out, bytes, n, table, byte_source::euc, true, kGetaJis);
}
int jp_sjs_to_euc(d_string *out, const char *bytes, const jp_maptb *table)
{
    return jp_sjs_to_euc_with_len(out, bytes, 0, table);
}
int jp_sjs_to_jis(d_string *out, const char *bytes, const jp_maptb *table)
{
    return jp_sjs_to_jis_with_len(out, bytes, 0, table);
}
int jp_euc_to_sjs(d_string *out, const char *bytes, const jp_maptb *table)
{
    return jp_euc_to_sjs_with_len(out, bytes, 0, table);
}
int jp_euc_to_jis(d_string *out, const char *bytes, const jp_maptb *table)
{
    return jp_euc_to_jis_with_len(out, bytes, 0, table);
}

// One function for both targets, because JIS decoding is the same and only the entries of the
// table differ. A table built for the other target goes unnoticed and gives text in that encoding.
int jp_jis_to_euc_or_sjs_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table)
{
    if (out == nullptr || bytes == nullptr || table == nullptr || table->map == nullptr)
        return 0;
    byte_writer w;
    // No escapes are written, so two bytes for each input byte cover the worst case.
    if (!start_bytes(&w, out, nullptr, 2 * length_of(bytes, n)))
        return 0;
    // The table maps the JIS geta mark to the target encoding's own: that is the replacement.
    const uint16_t replacement = lookup(table->map, kGetaJis >> 8, kGetaJis & 0xFF);
    // If the table has no entry for the JIS geta mark the replacement is 0, and put_value then
    // lets an unmapped pair vanish. Zero bytes go through put directly, since put_value would drop
    // them.
    for_each_jis_piece(
        bytes, n,
        [&](const unsigned char *piece, uint64_t len) {
            decode_jis_piece(
                piece, len, table->map, [&](uint16_t v) { w.put_value(v, 0); },
                [&]() { w.put_value(replacement, 0); });
        },
        [&]() { w.put(0, 0); });
    return finish_bytes(&w);
}

int jp_jis_to_euc_or_sjs(d_string *out, const char *bytes, const jp_maptb *table)
{
    return jp_jis_to_euc_or_sjs_with_len(out, bytes, 0, table);
}

// ---- dispatchers

int jp_sej_to_uni(d_ustring *out, const char *bytes, int32_t type, const jp_maptb *table)
{
    switch (type) {
    case JP_SJS_TO_UNI: return jp_sjs_to_uni(out, bytes, table);
    case JP_EUC_TO_UNI: return jp_euc_to_uni(out, bytes, table);
    case JP_JIS_TO_UNI: return jp_jis_to_uni(out, bytes, table);
    // An unknown type is reported and leaves out as it was; the byte-producing dispatchers below
    // clear out and stay silent.
    default: qv_diag(QV_DIAG_WARNING, "Invalid conversion type.\n"); return 0;
    }
}

int jp_uni_str_to_sej_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n, int32_t type,
                                   const jp_maptb *table)
{
    switch (type) {
    case JP_UNI_TO_SJS: return jp_uni_to_sjs_map_with_len(positions, out, units, n, table);
    case JP_UNI_TO_EUC: return jp_uni_to_euc_map_with_len(positions, out, units, n, table);
    case JP_UNI_TO_JIS: return jp_uni_to_jis_map_with_len(positions, out, units, n, table);
    default:
        // No converter has checked out on this path, so it is tested here.
        if (out != nullptr)
            clear_d_string(out);
        return 0;
    }
}

int jp_uni_str_to_sej_with_len(d_string *out, const uint16_t *units, uint64_t n, int32_t type, const jp_maptb *table)
{
    return jp_uni_str_to_sej_map_with_len(nullptr, out, units, n, type, table);
}

int jp_uni_str_to_sej(d_string *out, const uint16_t *units, int32_t type, const jp_maptb *table)
{
    return jp_uni_str_to_sej_map_with_len(nullptr, out, units, 0, type, table);
}

// Only the buffer is handed on, not the text's length, so conversion ends at the first 0 or 0xFFFF
// in it.
int jp_uni_to_sej(d_string *out, const d_ustring *text, int32_t type, const jp_maptb *table)
{
    if (text == nullptr)
        return 0;
    return jp_uni_str_to_sej_map_with_len(nullptr, out, text->buff, 0, type, table);
}

int jp_conv_among_jpencoding_with_len(d_string *out, const char *bytes, uint64_t n, int32_t type,
                                      const jp_maptb *table)
{
    switch (type) {
    case JP_SJS_TO_EUC: return jp_sjs_to_euc_with_len(out, bytes, n, table);
    case JP_SJS_TO_JIS: return jp_sjs_to_jis_with_len(out, bytes, n, table);
    case JP_EUC_TO_SJS: return jp_euc_to_sjs_with_len(out, bytes, n, table);
    case JP_EUC_TO_JIS: return jp_euc_to_jis_with_len(out, bytes, n, table);
    // Both types share one converter, so it is the table that must agree with the type.
    case JP_JIS_TO_EUC:
    case JP_JIS_TO_SJS: return jp_jis_to_euc_or_sjs_with_len(out, bytes, n, table);
    default:
        if (out != nullptr)
            clear_d_string(out);
        return 0;
    }
}

int jp_conv_among_jpencoding(d_string *out, const char *bytes, int32_t type, const jp_maptb *table)
{
    return jp_conv_among_jpencoding_with_len(out, bytes, 0, type, table);
}

// Scores the text once for each encoding and takes the highest score, with ties settled by the
// order of the tests below. Empty text has no score and no high byte, and therefore counts as
// ASCII.
int32_t which_encoding_buff_to_uni(const char *bytes, uint64_t n)
{
    if (bytes == nullptr)
        return JP_GUESS_NONE;
    const uint64_t len = length_of(bytes, n);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes);
    const uint64_t sjs = count_sjs(in, len), euc = count_euc(in, len), jis = count_jis(in, len),
                   ucs2 = count_ucs2(in, len);
    bool ascii = true;
    // Looks only up to the first zero byte, whereas the four scores cover all len bytes.
    for (uint64_t i = 0; i < len && in[i] != 0 && ascii; i++)
        ascii = in[i] < 0x80;
    if (sjs == 0 && euc == 0 && jis == 0 && ucs2 == 0 && ascii)
        return JP_GUESS_ASCII;
    // UCS-2 and JIS have to beat their rivals outright. With jis = 2, euc = 2 and sjs = 0 the
    // answer is EUC-JP, and with euc = sjs = 2 it is Shift-JIS.
    if (ucs2 > sjs && ucs2 > euc && ucs2 > jis)
        return JP_GUESS_UCS2;
    if (jis > sjs && jis > euc)
        return JP_GUESS_JIS;
    if (euc > sjs)
        return JP_GUESS_EUC;
    // Zero here means that all four scores are zero, since any other nonzero score would have
    // returned above; the text then has bytes from 0x80 up that fit no pattern.
    return sjs > 0 ? JP_GUESS_SJS : JP_GUESS_NONE;
}

int jp_ascii_to_uni(d_ustring *out, const char *bytes)
{
    if (out == nullptr || bytes == nullptr)
        return 0;
    unit_writer w;
    const uint64_t len = strlen(bytes);
    if (!start_units(&w, out, len))
        return 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended: 0xE9 gives 0x00E9, not
    // 0xFFE9.
    for (uint64_t i = 0; i < len; i++)
        w.put(static_cast<unsigned char>(bytes[i]));
    return finish_units(&w);
}

int jp_sej_to_uni_text(d_ustring *out, const char *bytes, int32_t type, const char *directory)
{
    if (out == nullptr || bytes == nullptr)
        return 0;
    clear_d_ustring(out);
    // Stays negative when no table is needed or the type is refused; only a real choice leads to a
    // table being loaded.
    int32_t chosen = -1;
    int done = 0;
    if (type == JP_GUESS_TO_UNI) {
        switch (which_encoding_buff_to_uni(bytes, 0)) {
        case JP_GUESS_SJS: chosen = JP_SJS_TO_UNI; break;
        case JP_GUESS_EUC: chosen = JP_EUC_TO_UNI; break;
        case JP_GUESS_JIS: chosen = JP_JIS_TO_UNI; break;
        // ASCII is converted on the spot and needs no table, so directory plays no part.
        case JP_GUESS_ASCII: done = jp_ascii_to_uni(out, bytes); break;
        case JP_GUESS_UCS2:
            qv_diag(QV_DIAG_WARNING, "This input is already Unicode.\n");
            qv_diag(QV_DIAG_WARNING, "Invalid conversion type.\n");
            break;
        default: qv_diag(QV_DIAG_WARNING, "Invalid encoding.\n"); break;
        }
    } else if (type == JP_SJS_TO_UNI || type == JP_EUC_TO_UNI || type == JP_JIS_TO_UNI) {
        chosen = type;
    } else {
        qv_diag(QV_DIAG_WARNING, "Invalid conversion type.\n");
        qv_diag(QV_DIAG_WARNING, "Invalid encoding.\n");
    }
    if (chosen >= 0) {
        // The table lives only for this one call: it is loaded for the chosen direction, used and
        // released before returning.
        jp_maptb *table = load_jp_maptb(directory, chosen);
        if (table != nullptr)
            done = jp_sej_to_uni(out, bytes, chosen, table);
        rm_jp_maptb(table);
    }
    // Reached on every path past the null checks, so the zero is added after a failed conversion
    // too. If adding it fails, the result is 0 even when the conversion succeeded.
    if (!d_ustring_add_char(out, 0))
        return 0;
    return done;
}

// Returns what the last fputc gave: the value of the final byte, EOF if that write failed, or 0
// for an empty text.
int jp_printf_sej(FILE *stream, const char *bytes)
{
    if (stream == nullptr || bytes == nullptr)
        return 0;
    int last = 0;
    for (const char *at = bytes; *at != '\0'; at++)
        last = fputc(static_cast<unsigned char>(*at), stream);
    return last;
}

// Puts an escape into out at *position: kind 1 writes ESC ( B, kind 3 writes ESC $ B. Any other
// kind counts as success and changes nothing.
int set_escape_sequence_map_d_string(dl_tab *positions, uint32_t input_index, d_string *out, uint64_t *position,
                                     int kind)
{
    if (out == nullptr || position == nullptr)
        return 0;
    if (kind != 1 && kind != 3)
        return 1;
    const char sequence[3] = {static_cast<char>(kEsc), kind == 1 ? '(' : '$', 'B'};
    if (!memcpy_pos_d_string(out, *position, sequence, 3))
        return 0;
    // The length grows only when the escape reaches past the old end. With length 10, position 4
    // leaves it at 10, while position 9 makes it 12.
    if (out->length < *position + 3) {
        out->length = *position + 3;
        out->buff[out->length] = '\0';
    }
    // All three bytes are charged to the same input index. *position moves on only after this
    // loop, so when an entry cannot be stored the caller's position is unchanged although the
    // bytes are already in out.
    for (uint64_t k = 0; k < 3 && positions != nullptr; k++)
        if (set_at_dl_tab(positions, static_cast<uint32_t>(*position + k), static_cast<int32_t>(input_index)) == nullptr)
            return 0;
    *position += 3;
    return 1;
}

int set_escape_sequence_d_string(d_string *out, uint64_t *position, int kind)
{
    // The index 0 is never used, because without a position table nothing is recorded.
    return set_escape_sequence_map_d_string(nullptr, 0, out, position, kind);
}
