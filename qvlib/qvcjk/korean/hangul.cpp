// hangul: syllable decomposition and composition, the one-byte jamo code tables and the
// syllable record.
#include "qvcjk/korean/hangul.h"

#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"

namespace {

// Splits precomposed Hangul syllables into conjoining jamo and joins them again by code point
// arithmetic, codes jamo text as single bytes and back, and edits one syllable through a record.
// The string converters share one pattern: measure the input up to its 0, reserve the largest
// possible result, write straight into the buffer, then set terminator and length, so out is
// replaced and not appended to. The byte converters depend on the two tables that
// create_jamo_to_byte_map fills. In the record, the jamo setters refresh code only while all three
// jamo are in composing range.
constexpr uint16_t COMPAT_CONSONANT_FIRST = 0x3131;
constexpr uint16_t COMPAT_CONSONANT_LAST = 0x314E;
constexpr uint16_t COMPAT_VOWEL_FIRST = 0x314F;
constexpr uint16_t COMPAT_VOWEL_LAST = 0x3163;
constexpr uint16_t COMPAT_TO_CONJOINING_VOWEL = 0x1FEE;   // U+314F - U+1161

bool in(uint16_t unit, uint16_t first, uint16_t last)
{
    return unit >= first && unit <= last;
}

bool is_syllable(uint16_t unit)
{
    return in(unit, HANGUL_SYLLABLE_BASE, HANGUL_SYLLABLE_LAST);
}

// Leading and trailing jamo of each compatibility consonant U+3131-U+314E. Clusters map to
// nothing (both 0); the doubles that cannot end a syllable have no trailing (0).
struct compat_consonant {
    uint16_t leading;
    uint16_t trailing;
};
// Indexed by unit minus U+3131, so the rows must stay in code point order. A leading of 0 is the
// mark by which syllable_set_code recognises a cluster.
constexpr compat_consonant kCompatConsonants[COMPAT_CONSONANT_LAST - COMPAT_CONSONANT_FIRST + 1] = {
    {0x1100, 0x11A8},   // U+3131
    {0x1101, 0x11A9},   // U+3132
    {0, 0},             // U+3133 cluster
    {0x1102, 0x11AB},   // U+3134
    {0, 0},             // U+3135 cluster
    {0, 0},             // U+3136 cluster
    {0x1103, 0x11AE},   // U+3137
    {0x1104, 0},        // U+3138
    {0x1105, 0x11AF},   // U+3139
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},   // U+313A-U+3140 clusters
    {0x1106, 0x11B7},   // U+3141
    {0x1107, 0x11B8},   // U+3142
    {0x1108, 0},        // U+3143
    {0, 0},             // U+3144 cluster
    {0x1109, 0x11BA},   // U+3145
    {0x110A, 0x11BB},   // U+3146
    {0x110B, 0x11BC},   // U+3147
    {0x110C, 0x11BD},   // U+3148
    {0x110D, 0},        // U+3149
    {0x110E, 0x11BE},   // U+314A
    {0x110F, 0x11BF},   // U+314B
    {0x1110, 0x11C0},   // U+314C
    {0x1111, 0x11C1},   // U+314D
    {0x1112, 0x11C2},   // U+314E
};

// The units of text before its first 0, at most count.
uint32_t bounded_length(const uint16_t *text, uint32_t count)
{
    // The count is tested before the unit is read, so a text of exactly count units needs no
    // terminator.
    uint32_t n = 0;
    while (n < count && text[n] != 0)
        n++;
    return n;
}

uint64_t bounded_length(const char *text, uint64_t count)
{
    const void *nul = memchr(text, 0, count);
    return nul == nullptr ? count : static_cast<uint64_t>(static_cast<const char *>(nul) - text);
}

// Room for size units plus the terminator, as a 32-bit capacity.
bool reserve_units(d_ustring *out, uint64_t size)
{
    // The sum is taken in 64 bits, so a size near the 32-bit limit is refused instead of wrapping
    // to a small capacity.
    return size + 1 <= UINT32_MAX && d_ustring_adjust_size(out, static_cast<uint32_t>(size + 1));
}

void finish_units(d_ustring *out, uint32_t length)
{
    // Relies on reserve_units having left room for one unit beyond the longest result.
    out->buff[length] = 0;
    out->length = length;
}

// 16-bit recomposition, the setters' rule: the record's jamo are known to be in range.
void recompose(syllable *record)
{
    record->code = static_cast<uint16_t>(HANGUL_SYLLABLE_BASE +
                                         (record->leading - HANGUL_LEADING_BASE) * HANGUL_VOWEL_TRAILING_BLOCK +
                                         (record->vowel - HANGUL_VOWEL_BASE) * HANGUL_TRAILING_BLOCK +
                                         (record->trailing - HANGUL_TRAILING_BASE));
}

// Trailing must be at least U+11A7, the "no trailing" value. A record whose trailing is 0 is
// therefore not composable, even with a good leading and vowel.
bool composable(const syllable *record)
{
    return in(record->leading, HANGUL_LEADING_BASE, HANGUL_LEADING_LAST) &&
           in(record->vowel, HANGUL_VOWEL_BASE, HANGUL_VOWEL_LAST) &&
           in(record->trailing, HANGUL_TRAILING_BASE, HANGUL_TRAILING_LAST);
}

// On 0 the code keeps its former value, so it may disagree with the jamo until the missing one is
// set.
int recompose_if_composable(syllable *record)
{
    if (!composable(record))
        return 0;
    recompose(record);
    return 1;
}

}  // namespace

// A syllable's offset is leading index * 588 + vowel index * 28 + trailing index. For U+D55C the
// offset is 10588, which gives 18, 0 and 4: U+1112, U+1161, U+11AB. For any other unit the three
// outputs are left unwritten.
int decompose_character_korean(uint16_t *leading, uint16_t *vowel, uint16_t *trailing, uint16_t unit)
{
    if (!is_syllable(unit))
        return 0;
    const uint32_t s = unit - HANGUL_SYLLABLE_BASE;
    const uint32_t t = s % HANGUL_TRAILING_BLOCK;
    *leading = static_cast<uint16_t>(HANGUL_LEADING_BASE + s / HANGUL_VOWEL_TRAILING_BLOCK);
    *vowel = static_cast<uint16_t>(HANGUL_VOWEL_BASE + (s % HANGUL_VOWEL_TRAILING_BLOCK) / HANGUL_TRAILING_BLOCK);
    *trailing = t > 0 ? static_cast<uint16_t>(HANGUL_TRAILING_BASE + t) : 0;
    return 1;
}

// A trailing of 0 and U+11A7 mean the same here, so the output of decompose_character_korean can
// be passed back unchanged. The result 0 signals a jamo out of range.
uint16_t compose_character_korean(uint16_t leading, uint16_t vowel, uint16_t trailing)
{
    if (trailing == 0)
        trailing = HANGUL_TRAILING_BASE;
    if (!in(leading, HANGUL_LEADING_BASE, HANGUL_LEADING_LAST) || !in(vowel, HANGUL_VOWEL_BASE, HANGUL_VOWEL_LAST) ||
        !in(trailing, HANGUL_TRAILING_BASE, HANGUL_TRAILING_LAST))
        return 0;
    return static_cast<uint16_t>(HANGUL_SYLLABLE_BASE +
                                 ((leading - HANGUL_LEADING_BASE) * HANGUL_VOWEL_COUNT + (vowel - HANGUL_VOWEL_BASE)) *
                                     HANGUL_TRAILING_BLOCK +
                                 (trailing - HANGUL_TRAILING_BASE));
}

// The text must not lie in out's own buffer: reserving may move it, and three units written for
// one read would overrun the input.
int decompose_n_str_korean(d_ustring *out, const uint16_t *text, uint32_t count)
{
    const uint32_t n = bounded_length(text, count);
    if (!reserve_units(out, uint64_t{n} * 3))   // three jamo at most per unit
        return 0;
    uint16_t *to = out->buff;
    uint32_t length = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t leading, vowel, trailing;
        if (!decompose_character_korean(&leading, &vowel, &trailing, text[i])) {
            to[length++] = text[i];
            continue;
        }
        to[length++] = leading;
        to[length++] = vowel;
        if (trailing != 0)
            to[length++] = trailing;
    }
    finish_units(out, length);
    return 1;
}

// With the largest count only the 0 unit ends the scan, so the text must be terminated.
int decompose_str_korean(d_ustring *out, const uint16_t *text)
{
    return decompose_n_str_korean(out, text, UINT32_MAX);
}

int compose_n_str_korean(d_ustring *out, const uint16_t *text, uint32_t count)
{
    const uint32_t n = bounded_length(text, count);
    if (!reserve_units(out, n))   // composing never lengthens
        return 0;
    uint16_t *to = out->buff;
    uint32_t length = 0;
    uint32_t i = 0;
    while (i < n) {
        const uint16_t a = text[i];
        // A missing next unit reads as 0, which sends a leading jamo at the end of the text to the
        // plain copy below.
        const uint16_t b = i + 1 < n ? text[i + 1] : 0;
        // Only a leading jamo followed by a vowel starts a syllable. Everything else is copied, so
        // a precomposed U+AC00 followed by U+11A8 stays two units.
        if (b == 0 || !in(a, HANGUL_LEADING_BASE, HANGUL_LEADING_LAST) || !in(b, HANGUL_VOWEL_BASE, HANGUL_VOWEL_LAST)) {
            to[length++] = a;
            i++;
            continue;
        }
        uint32_t unit = HANGUL_SYLLABLE_BASE +
                        ((a - HANGUL_LEADING_BASE) * HANGUL_VOWEL_COUNT + (b - HANGUL_VOWEL_BASE)) * HANGUL_TRAILING_BLOCK;
        // Past the end this is 0, and subtracting U+11A7 wraps it to 0xEE59, far above the
        // trailing range, so nothing is consumed for it.
        const uint16_t d = i + 2 < n ? text[i + 2] : 0;
        // Unsigned, so U+11A7 itself counts: an explicit "no trailing" is consumed.
        if (static_cast<uint16_t>(d - HANGUL_TRAILING_BASE) < HANGUL_TRAILING_BLOCK) {
            unit += d - HANGUL_TRAILING_BASE;
            i += 3;
        } else {
            i += 2;
        }
        to[length++] = static_cast<uint16_t>(unit);
    }
    finish_units(out, length);
    return 1;
}

int compose_str_korean(d_ustring *out, const uint16_t *text)
{
    return compose_n_str_korean(out, text, UINT32_MAX);
}

// Both tables use 0 for "no mapping", and the converters stop on it, so every entry not filled
// here has to start as 0.
int create_jamo_to_byte_map(uint8_t **jamo_to_byte, uint16_t **byte_to_jamo)
{
    *jamo_to_byte = static_cast<uint8_t *>(qv_alloc0(JAMO_TO_BYTE_SIZE));
    *byte_to_jamo = static_cast<uint16_t *>(qv_alloc0(BYTE_TO_JAMO_SIZE * sizeof(uint16_t)));
    if (*jamo_to_byte == nullptr || *byte_to_jamo == nullptr) {
        // Either pointer may be null at this point, so the release must accept null. Both are then
        // cleared so that the caller is not left with a freed block.
        free_jamo_to_byte_map(*jamo_to_byte, *byte_to_jamo);
        *jamo_to_byte = nullptr;
        *byte_to_jamo = nullptr;
        return 0;
    }
    uint8_t *to_byte = *jamo_to_byte;
    uint16_t *to_jamo = *byte_to_jamo;
    // Newline, comma and digits keep their ASCII bytes so coded words sit in CSV lines.
    for (const uint16_t unit : {uint16_t{'\n'}, uint16_t{','}}) {
        to_byte[unit] = static_cast<uint8_t>(unit);
        to_jamo[unit] = unit;
    }
    for (uint16_t unit = '0'; unit <= '9'; unit++) {
        to_byte[unit] = static_cast<uint8_t>(unit);
        to_jamo[unit] = unit;
    }
    static constexpr struct {
        uint16_t first, last;
    } kCodedRanges[] = {{0x1100, 0x1159}, {0x115F, 0x11A2}, {0x11A8, 0x11F9}};
    // Counting starts at 1 because 0 means unmapped. U+1100 to U+1108 take 1 to 9, 10 is skipped,
    // U+1109 and U+110A take 11 and 12, and U+110C takes 14. The last jamo, U+11F9, gets 252, so
    // the counter stays within a byte; adding units to the ranges uses up the few values left.
    uint32_t byte = 1;
    for (const auto &range : kCodedRanges) {
        for (uint32_t unit = range.first; unit <= range.last; unit++) {
            // These bytes belong to the characters mapped to themselves above, and to carriage
            // return. Handing one out would make the reverse table ambiguous.
            while (byte == '\n' || byte == 13 || byte == ',' || (byte >= '0' && byte <= '9'))
                byte++;
            // U+110B's turn falls on byte 13, which a decomposed word must never hold.
            const uint32_t code = unit == HANGUL_SILENT_LEADING ? JAMO_BYTE_SILENT_LEADING : byte++;
            to_byte[unit] = static_cast<uint8_t>(code);
            to_jamo[code] = static_cast<uint16_t>(unit);
        }
    }
    return 1;
}

void free_jamo_to_byte_map(uint8_t *jamo_to_byte, uint16_t *byte_to_jamo)
{
    qv_free(jamo_to_byte);
    qv_free(byte_to_jamo);
}

// Coding ends at the first unit without a byte, and the coded prefix still counts as success. A
// caller who needs the whole text coded must compare out's length with the input's. The unit
// itself is the index, so the table must reach every unit the text can hold.
int simplify_n_onebyte_korean(d_string *out, const uint16_t *text, uint32_t count, const uint8_t *jamo_to_byte)
{
    const uint32_t n = bounded_length(text, count);
    clear_d_string(out);
    if (!d_string_adjust_size(out, uint64_t{n} + 1))
        return 0;
    char *to = out->buff;
    uint32_t length = 0;
    while (length < n && jamo_to_byte[text[length]] != 0) {
        to[length] = static_cast<char>(jamo_to_byte[text[length]]);
        length++;
    }
    to[length] = 0;
    out->length = length;
    return 1;
}

int simplify_onebyte_korean(d_string *out, const uint16_t *text, const uint8_t *jamo_to_byte)
{
    return simplify_n_onebyte_korean(out, text, UINT32_MAX, jamo_to_byte);
}

int convert_n_byte2korean(d_ustring *out, const char *bytes, uint64_t count, const uint16_t *byte_to_jamo)
{
    const uint64_t n = bounded_length(bytes, count);
    if (!reserve_units(out, n))
        return 0;
    uint16_t *to = out->buff;
    uint32_t length = 0;
    // The cast keeps bytes of 128 and more from becoming negative indexes where char is signed. As
    // in the other direction, the first unmapped byte ends the result without an error.
    while (length < n && byte_to_jamo[static_cast<uint8_t>(bytes[length])] != 0) {
        to[length] = byte_to_jamo[static_cast<uint8_t>(bytes[length])];
        length++;
    }
    finish_units(out, length);
    return 1;
}

int convert_byte2korean(d_ustring *out, const char *bytes, const uint16_t *byte_to_jamo)
{
    return convert_n_byte2korean(out, bytes, strlen(bytes), byte_to_jamo);
}

syllable *init_syllable()
{
    return static_cast<syllable *>(qv_alloc0(sizeof(syllable)));
}

void syllable_free(syllable *record)
{
    qv_free(record);
}

// Code is stored first and stays even when the result is 0. A compatibility vowel also updates the
// vowel yet returns 0, while a cluster or an unrelated unit changes nothing but code.
int syllable_set_code(syllable *record, uint16_t unit)
{
    record->code = unit;
    if (in(unit, COMPAT_VOWEL_FIRST, COMPAT_VOWEL_LAST)) {
        record->vowel = static_cast<uint16_t>(unit - COMPAT_TO_CONJOINING_VOWEL);
        return 0;
    }
    if (in(unit, COMPAT_CONSONANT_FIRST, COMPAT_CONSONANT_LAST)) {
        const compat_consonant &jamo = kCompatConsonants[unit - COMPAT_CONSONANT_FIRST];
        if (jamo.leading == 0)
            return 0;
        record->leading = jamo.leading;
        // A double such as U+3138 cannot end a syllable, so the record's earlier trailing
        // survives.
        if (jamo.trailing != 0)
            record->trailing = jamo.trailing;
        return 1;
    }
    uint16_t leading, vowel, trailing;
    if (!decompose_character_korean(&leading, &vowel, &trailing, unit))
        return 0;
    record->leading = leading;
    record->vowel = vowel;
    // The record holds "no trailing" as U+11A7, not 0, because composable and
    // syllable_is_end_vowel test for that value.
    record->trailing = trailing != 0 ? trailing : HANGUL_TRAILING_BASE;
    return 1;
}

// The jamo is stored whatever its value; 1 means that code was recomposed too. The three setters
// may be called in any order, and the one that completes a valid set updates code. From U+AC00,
// setting trailing U+11AB gives U+AC04.
int syllable_set_leading(syllable *record, uint16_t jamo)
{
    record->leading = jamo;
    return recompose_if_composable(record);
}

int syllable_set_vowel(syllable *record, uint16_t jamo)
{
    record->vowel = jamo;
    return recompose_if_composable(record);
}

int syllable_set_trailing(syllable *record, uint16_t jamo)
{
    record->trailing = jamo;
    return recompose_if_composable(record);
}

// Looks at code, not at the vowel field, so it answers for a lone compatibility letter and not for
// a syllable containing a vowel.
int syllable_is_jamo_vowel(const syllable *record)
{
    return in(record->code, COMPAT_VOWEL_FIRST, COMPAT_VOWEL_LAST);
}

int syllable_is_jamo_consonant(const syllable *record)
{
    return in(record->code, COMPAT_CONSONANT_FIRST, COMPAT_CONSONANT_LAST);
}

// A trailing of 0 does not count as open; it has to be U+11A7. The vowel range includes old vowels
// that no precomposed syllable contains.
int syllable_is_end_vowel(const syllable *record)
{
    return record->trailing == HANGUL_TRAILING_BASE && in(record->vowel, 0x1161, 0x11A2);
}

int syllable_is_end_consonant(const syllable *record)
{
    return in(record->trailing, 0x11A8, 0x11F9);
}

// The two excluded ranges leave out U+110B, the silent leading, which therefore counts as a vowel
// start. So does any value outside U+1100 to U+1160, including an unset 0.
int syllable_is_start_vowel(const syllable *record)
{
    return !in(record->leading, 0x1100, 0x110A) && !in(record->leading, 0x110C, 0x1160);
}

int syllable_has_ao_vowel(const syllable *record)
{
    return record->vowel == 0x1161 || record->vowel == 0x1169 || record->vowel == 0x116A;
}

// Order matters: the stored vowel must be the first part. With U+ACE0 in the record, adding U+1161
// turns U+1169 into U+116A and code into U+ACFC. An equal vowel returns 1 with no change, and a
// pair not listed returns 0 and leaves the record alone.
int syllable_combine_vowels(syllable *record, uint16_t vowel)
{
    const uint16_t v = record->vowel;
    if (vowel == v)
        return 1;
    static constexpr struct {
        uint16_t first, second, compound;
    } kCompounds[] = {
        {0x1169, 0x1161, 0x116A}, {0x1169, 0x1175, 0x116C}, {0x116E, 0x1165, 0x116F},
        {0x116E, 0x1166, 0x1170}, {0x116E, 0x1175, 0x1171}, {0x1173, 0x1175, 0x1174},
    };
    for (const auto &pair : kCompounds) {
        if (pair.first == v && pair.second == vowel) {
            record->vowel = pair.compound;
            // The result is ignored, since the vowels are combined even when the other jamo do not
            // yet allow a code.
            recompose_if_composable(record);
            return 1;
        }
    }
    return 0;
}
