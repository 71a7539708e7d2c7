// hangul: the arithmetic between precomposed Hangul syllables (U+AC00-U+D7A3), their
// conjoining jamo (U+1100-U+11FF) and the one-byte jamo code that lets byte automata hold
// decomposed Korean words; and the syllable record the verb-form generator edits one jamo at
// a time. Pure computation over UTF-16 units and bytes: no state between calls except the
// code tables a caller builds and keeps.
#pragma once

#include <cstdint>

struct d_string;
struct d_ustring;

// The Unicode conjoining-jamo arithmetic.
constexpr uint16_t HANGUL_SYLLABLE_BASE = 0xAC00;     // first precomposed syllable (44032)
constexpr uint32_t HANGUL_SYLLABLE_COUNT = 11172;     // the last is U+D7A3
constexpr uint16_t HANGUL_SYLLABLE_LAST = 0xD7A3;
constexpr uint16_t HANGUL_LEADING_BASE = 0x1100;      // 19 leading consonants, U+1100-U+1112
constexpr uint16_t HANGUL_LEADING_LAST = 0x1112;
constexpr uint16_t HANGUL_VOWEL_BASE = 0x1161;        // 21 vowels, U+1161-U+1175
constexpr uint16_t HANGUL_VOWEL_LAST = 0x1175;
constexpr uint16_t HANGUL_TRAILING_BASE = 0x11A7;     // "no trailing"; 27 trailing U+11A8-U+11C2
constexpr uint16_t HANGUL_TRAILING_LAST = 0x11C2;
constexpr uint32_t HANGUL_VOWEL_COUNT = 21;
constexpr uint32_t HANGUL_TRAILING_BLOCK = 28;        // syllables per leading-vowel pair
constexpr uint32_t HANGUL_VOWEL_TRAILING_BLOCK = 588; // 21 x 28 syllables per leading consonant
constexpr uint16_t HANGUL_SILENT_LEADING = 0x110B;    // coded 253: its place falls on byte 13

// One-byte jamo code: table sizes, and the byte the silent leading consonant takes.
constexpr uint32_t JAMO_TO_BYTE_SIZE = 65536;         // unsigned bytes indexed by a code unit
constexpr uint32_t BYTE_TO_JAMO_SIZE = 256;           // 16-bit units indexed by a byte
constexpr uint8_t JAMO_BYTE_SILENT_LEADING = 253;

// Syllables and strings. decompose_character_korean: 1 when unit is a precomposed syllable,
// its jamo then in the outputs (trailing 0 when it has none); else 0, outputs untouched.
int decompose_character_korean(uint16_t *leading, uint16_t *vowel, uint16_t *trailing, uint16_t unit);
// The precomposed syllable of leading U+1100-U+1112, vowel U+1161-U+1175 and trailing
// U+11A7-U+11C2 (U+11A7 or 0 for none); 0 when a jamo lies out of that range.
uint16_t compose_character_korean(uint16_t leading, uint16_t vowel, uint16_t trailing);

// The string writers empty out first and leave it zero-terminated. Each gives 1, or 0 when
// out could not grow (out then holds the part written). The _n forms read at most count
// units (or bytes) of text, stopping earlier at a 0; the others read up to text's 0. text
// must not lie inside out's own buffer, which may move.
// decompose: each syllable as leading, vowel and (when present) trailing jamo; other units
// copied. compose: the inverse; a leading consonant then a vowel make a syllable, with the
// next unit as trailing when it is U+11A7-U+11C2; everything else copied.
int decompose_str_korean(d_ustring *out, const uint16_t *text);
int decompose_n_str_korean(d_ustring *out, const uint16_t *text, uint32_t count);
int compose_str_korean(d_ustring *out, const uint16_t *text);
int compose_n_str_korean(d_ustring *out, const uint16_t *text, uint32_t count);

// One-byte code. create_jamo_to_byte_map: both tables, new (JAMO_TO_BYTE_SIZE bytes and
// BYTE_TO_JAMO_SIZE units), exact inverses; 0 in either means no code. Newline, comma and
// digits code as themselves, the 240 jamo U+1100-U+1159, U+115F-U+11A2, U+11A8-U+11F9 take
// bytes 1-252 and 253 in order (passing over 10, 13, 44, 48-57), and bytes 0, 13, 254, 255
// have no jamo. 1; 0 when no memory (both outputs null then). The caller frees them with
// free_jamo_to_byte_map (or qv_free each).
int create_jamo_to_byte_map(uint8_t **jamo_to_byte, uint16_t **byte_to_jamo);
void free_jamo_to_byte_map(uint8_t *jamo_to_byte, uint16_t *byte_to_jamo);   // nulls pass
// simplify: one byte per unit through jamo_to_byte; a unit without code ends the bytes
// there. convert: one unit per byte through byte_to_jamo; a byte without jamo ends the units
// there. Both zero-terminated; 1, or 0 when out could not grow.
int simplify_onebyte_korean(d_string *out, const uint16_t *text, const uint8_t *jamo_to_byte);
int simplify_n_onebyte_korean(d_string *out, const uint16_t *text, uint32_t count, const uint8_t *jamo_to_byte);
int convert_byte2korean(d_ustring *out, const char *bytes, const uint16_t *byte_to_jamo);
int convert_n_byte2korean(d_ustring *out, const char *bytes, uint64_t count, const uint16_t *byte_to_jamo);

// The syllable record: one unit and the conjoining jamo it stands for.
struct syllable {
    uint16_t code;       // the unit: a precomposed syllable, a compatibility jamo, or anything
    uint16_t leading;    // U+1100-U+1112, or 0
    uint16_t vowel;      // U+1161-U+1175, or 0
    uint16_t trailing;   // U+11A8-U+11C2, U+11A7 for none, or 0
};

// Life cycle: a new record, all fields 0 (null when no memory); syllable_free: null passes.
syllable *init_syllable();
void syllable_free(syllable *record);

// syllable_set_code: sets code and derives the jamo. A precomposed syllable sets all three
// (trailing U+11A7 for none) and gives 1; a compatibility consonant U+3131-U+314E sets
// leading and, when it can end a syllable, trailing, and gives 1 (clusters set nothing and
// give 0); a compatibility vowel U+314F-U+3163 sets the vowel only and gives 0; any other
// unit changes code alone and gives 0.
int syllable_set_code(syllable *record, uint16_t unit);
// Set one jamo; when leading, vowel and trailing then all lie in range (U+1100-U+1112,
// U+1161-U+1175, U+11A7-U+11C2) code is recomposed from them and the result is 1, else 0.
int syllable_set_leading(syllable *record, uint16_t jamo);
int syllable_set_vowel(syllable *record, uint16_t jamo);
int syllable_set_trailing(syllable *record, uint16_t jamo);

// Tests, 0 or 1.
int syllable_is_jamo_vowel(const syllable *record);      // code U+314F-U+3163
int syllable_is_jamo_consonant(const syllable *record);  // code U+3131-U+314E
int syllable_is_end_vowel(const syllable *record);       // no trailing (U+11A7), vowel U+1161-U+11A2
int syllable_is_end_consonant(const syllable *record);   // trailing U+11A8-U+11F9
int syllable_is_start_vowel(const syllable *record);     // leading U+110B, 0 or outside the consonants
int syllable_has_ao_vowel(const syllable *record);       // vowel U+1161, U+1169 or U+116A

// Merges vowel into the record's: o+a, o+i, u+eo, u+e, u+i, eu+i give their compound and
// recompose code as the setters do; 1 when merged or equal to the record's, else 0 (unchanged).
int syllable_combine_vowels(syllable *record, uint16_t vowel);
