// jp_encoding_text: Japanese text at the byte level for embedding programs: telling Shift-JIS,
// EUC-JP, ISO-2022-JP (JIS), plain ASCII and UCS-2 apart, decoding EUC-JP and JIS bytes to
// UCS-2 through a 256 × 256 code table (maptable, see zade/japanese_encoding/j_encoding.h),
// reading UCS-2 lines out of a byte buffer and printing UCS-2 text in either byte order.
// The Japanese tokenizers do not use it. Nothing here keeps state between calls.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/japanese_encoding/cjkcharset.h"
#include "zade/japanese_encoding/j_encoding.h"

struct d_string;
struct d_ustring;
struct hash_string;

// Detection results.
constexpr int32_t JP_TEXT_SJIS = 0;
constexpr int32_t JP_TEXT_EUC = 1;
constexpr int32_t JP_TEXT_JIS = 2;         // an escape sequence of class 2 was found
constexpr int32_t JP_TEXT_UNDECIDED = 3;   // equal evidence, or non-ASCII bytes without any
constexpr int32_t JP_TEXT_ASCII = 5;       // no byte of 128 or more
constexpr int32_t JP_TEXT_UCS2 = 6;        // the text starts with U+FEFF

// Results of the escape search, by the class the escape table gives: the shared escape walk's
// codes, so its answer passes through unchanged.
constexpr int32_t JP_ESCAPE_CLASS_1 = CJK_ENC_CNS;            // 6
constexpr int32_t JP_ESCAPE_CLASS_2 = CJK_ENC_JIS;            // 2
constexpr int32_t JP_ESCAPE_CLASS_3 = CJK_ENC_KSC;            // 9
constexpr int32_t JP_ESCAPE_NONE = CJK_ENC_UNDETERMINED;      // 18

constexpr uint16_t JP_UNMAPPED_UNI = 0x3013;   // GETA MARK for a pair the table does not map

// Escape table: the bytes after an ESC (two or three) to their class 1, 2 or 3. The table
// itself comes from load_jpencdct_tab (zade/japanese_encoding/cjklang.h); this releases it;
// null passes.
void rm_jpencdct_tab(hash_string *table);

// Detection. The texts hold one byte value per 16-bit unit and end at their length or at
// their first 0 unit.
// JP_TEXT_UCS2 for a first unit U+FEFF; else JP_TEXT_JIS when the escape search finds class
// 2; else which_encoding_jp_sjs_or_euc. A null table skips the escape search.
int32_t detect_jp_encoding_text(const d_ustring *text, const hash_string *table);
// For each ESC: the class of the two following bytes, else of the three following; a found
// non-zero class ends the search, else it resumes four units after the ESC. JP_ESCAPE_*
// (JP_ESCAPE_NONE for a null text or table). The walk of find_escape_sequence_by_lookup
// (cjk_detect.h), which the language detector's search shares.
int32_t find_escape_sequence_original(const d_ustring *text, const hash_string *table);
// Shift-JIS and EUC-JP evidence over the byte pairs: JP_TEXT_SJIS, JP_TEXT_EUC,
// JP_TEXT_UNDECIDED, or JP_TEXT_ASCII when there is no evidence and no unit of 128 or more.
int32_t which_encoding_jp_sjs_or_euc(const d_ustring *text);
int ascii_match_to_uni_dus(const d_ustring *text);   // 1 when every unit is below 128, else 0

// Decoders of a NUL-terminated byte text. Each character is appended to out at *position as
// two bytes, high byte first, and *position moves by 2; a 0 byte is kept after the last
// character (not counted). A lead byte just before the NUL gives nothing. 1, or 0 when out could not grow (or a null argument).
// euc_to_uni: a byte above 126 and the next one map through table[first][second], an
// unmapped pair giving U+3013; a byte of 126 or less maps through row 0, or stays itself
// when row 0 has nothing for it.
int euc_to_uni(d_string *out, uint64_t *position, const char *bytes, const maptable table);
// jis_to_uni: ISO-2022-JP. ESC $ B, ESC $ @ and ESC $ ( D enter two-byte mode; ESC ( B,
// ESC ( J, ESC ( H and ESC ( I leave it; ESC & @ is skipped. In two-byte mode each pair maps
// through the table (U+3013 when unmapped); in one-byte mode each byte maps through row 0 or
// stays itself. A line feed gives U+000A and leaves two-byte mode. An ESC that starts none of
// those sequences is decoded as an ordinary byte of the current mode.
int jis_to_uni(d_string *out, uint64_t *position, const char *bytes, const maptable table);
// The same through the record's code table (its map member).
int euc_to_uni_for_cjk(d_string *out, uint64_t *position, const char *bytes, const jp_maptb *table);
int jis_to_uni_for_cjk(d_string *out, uint64_t *position, const char *bytes, const jp_maptb *table);
// Each byte up to the NUL as the character of that code. 1, or 0 when out could not grow.
int ascii2uni_d_ustring_for_cjk(d_string *out, uint64_t *position, const char *bytes);

// Line reader over length bytes of UCS-2 (low byte first when little_endian). From *position
// it skips line-end units (CR or LF, in either byte order) and takes the units up to the
// terminator unit, a 0 unit or a byte-order mark (FE FF or FF FE), or the end of the bytes.
// out gets the line's units without line feeds, the terminator kept unless it is the line
// feed (a line that met no terminator ends as if at a line feed), then a 0 unit; *position
// moves past the line and its terminator. Line ends and byte-order marks before a line are
// skipped. 1 with a line (a terminator other than the line feed met at once is a line of its
// own); 0 when no unit is left for a line (out then empty).
int j_d_ustring_gets(d_ustring *out, const char *bytes, uint64_t length, uint64_t *position, uint16_t terminator,
                     int little_endian);

// Printers: each unit before text's 0 unit as two bytes, low byte first when little_endian.
// The last unit written, 0 for an empty text, 0xFFFF on a write error.
uint16_t fprintf_jp_ustring(FILE *file, const uint16_t *text, int little_endian);
uint16_t printf_jp_ustring(const uint16_t *text, int little_endian, FILE *console);   // console: stdout

// 1 when every unit before the 0 unit (or before a first U+FFFF) is a tab, line feed,
// carriage return, space or U+3000, else 0 (1 for an empty text).
int if_j_uni_whitespace(const uint16_t *text);
