// Japanese encodings: the 65536-entry code maps (one per conversion type) read from text map
// tables and kept in binary files, and the conversions among Shift-JIS, CP932, EUC-JP, JIS
// (ISO-2022-JP, JIS X 0208) and UCS-2 over them, with a guess of an unlabelled text's encoding.
// The character maps hold these tables. Memory images are in j_encoding_serialized.h. No
// table content is built in: every code comes from the text tables.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct d_string;
struct d_ustring;
struct dl_tab;
struct plmr;

// Conversion types.
constexpr int32_t JP_SJS_TO_EUC = 0;
constexpr int32_t JP_SJS_TO_JIS = 1;
constexpr int32_t JP_SJS_TO_UNI = 2;   // with a second table for the CP932 extension
constexpr int32_t JP_EUC_TO_SJS = 3;
constexpr int32_t JP_EUC_TO_JIS = 4;
constexpr int32_t JP_EUC_TO_UNI = 5;
constexpr int32_t JP_JIS_TO_EUC = 6;
constexpr int32_t JP_JIS_TO_SJS = 7;
constexpr int32_t JP_JIS_TO_UNI = 8;
constexpr int32_t JP_UNI_TO_SJS = 10;
constexpr int32_t JP_UNI_TO_EUC = 11;
constexpr int32_t JP_UNI_TO_JIS = 12;
constexpr int32_t JP_GUESS_TO_UNI = 13;   // jp_sej_to_uni_text only

// Guesses of which_encoding_buff_to_uni.
constexpr int32_t JP_GUESS_SJS = 0;
constexpr int32_t JP_GUESS_EUC = 1;
constexpr int32_t JP_GUESS_JIS = 2;
constexpr int32_t JP_GUESS_NONE = 3;
constexpr int32_t JP_GUESS_ASCII = 5;
constexpr int32_t JP_GUESS_UCS2 = 6;

constexpr int32_t JP_MAPTB_FILE_TYPE = 2398378;
constexpr int32_t JP_MAPTB_VERSION = 1;
constexpr int32_t JP_MAPTABLE_FILE_TYPE = 77723743;
constexpr int32_t JP_MAPTABLE_VERSION = 1;
constexpr uint16_t JP_GETA_UNI = 0x3013;   // GETA MARK: an unmapped character in UCS-2

// 256 rows of 256 values: entry [code >> 8][code & 0xFF] is the target of a source code, 0 for
// none; a one-byte code lies in row 0. A built or read table keeps its rows in one zeroed
// block of 65536 values (row r at 256 × r, the block at row 0); a relocated one points its
// absent rows at a shared zero row, so every lookup is two indexings.
using maptable = uint16_t **;

struct jp_maptb {
    mmap_top_words top;    // owner 0 when built or read; -1 once relocated over an image, count 1
                           // then when the copy came from the heap. Its words
                           // 1-4: the image's own address, the mapping and its length, the region
    maptable map;          // the table of the conversion type
    maptable cp932_map;    // the CP932 table of type 2, else null
};
static_assert(offsetof(jp_maptb, map) == 40);
static_assert(sizeof(jp_maptb) == 56);

// Three tables, any of them null; only images of it exist.
struct to_uni {
    maptable first;
    maptable second;
    maptable third;
};
static_assert(sizeof(to_uni) == 24);

// Life cycle. init_jp_maptb: every field 0, a zeroed map (and cp932_map for type 2); null
// when no memory. rm_jp_maptb frees the record and what it owns; null does nothing; a
// relocated record from a region is left to the region.
jp_maptb *init_jp_maptb(int32_t type);
void rm_jp_maptb(jp_maptb *table);
maptable init_maptable();           // a pointer array over one zeroed block; null when no memory
void rm_maptable(maptable table);   // frees a table made by init_maptable; null does nothing

// Text map tables: lines of TAB-ended fields, '#' lines comments; a code field is "0x" and
// two or four hexadecimal digits (either case), any other length reads as 0. read_jp_maptb
// fills a new table of the type from the file (and, for type 2, the CP932 table from second:
// without it "Can't open mapping table.\n" is raised as a warning and cp932_map stays empty);
// type 9 and types above 12 give an empty table. Null only when no memory.
jp_maptb *read_jp_maptb(int32_t type, FILE *file, FILE *second);
// Opens "jpconv_jis2.tab" / "jpconv_sjs.tab" (and "cp932.tab" for type 2) in directory (empty:
// the current one) and reads them. Null after "Unknown contype.\n" or "%s: cannot open file\n".
jp_maptb *load_jp_maptb(const char *directory, int32_t type);
// The value of the 2 (length 4) or 4 (length 6) digits after the field's "0x", else 0.
uint32_t Cal_hex_general(int length, const char *field);
uint32_t Cal_jis_euc(int length, const char *field);   // length 6: that value + 0x8080, else 0

// Binary files, little-endian: type code 2398378, version 1, map as a maptable block (77723743,
// 1, 65536 values), then 1 and cp932_map's block, or 0. Writers: 1, or 0 on a write error or
// a null table. Readers: a new table, or null after "unknown file type (%u)\n", "unknown
// version (%u)\n", "incorrect file type (%u)\n" or a read error.
int write_bin_jp_maptb(FILE *file, const jp_maptb *table);
int write_bin_maptable(FILE *file, const maptable table);
jp_maptb *read_bin_jp_maptb(FILE *file);
maptable read_bin_maptable(FILE *file);

// Conversions. Every converter clears its output first and returns 1 (0 only for a null
// output or when it cannot grow). Byte input of length n, n = 0 up to the first zero byte;
// UCS-2 input of n units, n = 0 up to the first unit 0 or 0xFFFF. Byte outputs end with a zero
// byte after the last byte written. Unmapped characters become the geta mark of the target
// (U+3013, Shift-JIS 81 AC, EUC-JP A2 AE, JIS 22 2E); a character cut off at the end of the
// input is dropped. Source positions, when given, get for output byte k its unit's index.
int jp_sjs_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table);     // type 2
int jp_cp932_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table);   // type 2
int jp_euc_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table);     // type 5
int jp_jis_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table);                          // type 8
// The n bytes may hold several zero-terminated pieces: each decoded alone, each zero kept.
int jp_jis_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t n, const jp_maptb *table);
int jp_sjs_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table);
int jp_cp932_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table);
int jp_euc_to_uni(d_ustring *out, const char *bytes, const jp_maptb *table);

// UCS-2 to bytes with a table of type 10, 11 or 12; a leading (or any) U+FEFF / U+FFFE is
// skipped. The JIS writer ends with ESC ( B when it is left in two-byte mode.
int jp_uni_to_sjs_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n,
                               const jp_maptb *table);
int jp_uni_to_euc_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n,
                               const jp_maptb *table);
int jp_uni_to_jis_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n,
                               const jp_maptb *table);
int jp_uni_to_sjs_with_len(d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table);
int jp_uni_to_euc_with_len(d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table);
int jp_uni_to_jis_with_len(d_string *out, const uint16_t *units, uint64_t n, const jp_maptb *table);
int jp_uni_to_sjs(d_string *out, const uint16_t *units, const jp_maptb *table);
int jp_uni_to_euc(d_string *out, const uint16_t *units, const jp_maptb *table);
int jp_uni_to_jis(d_string *out, const uint16_t *units, const jp_maptb *table);

// Among the byte encodings, with a table of the named type. Shift-JIS half-width katakana go
// to EUC-JP as 8E c; the JIS writers end with ESC ( B when left in two-byte mode.
int jp_sjs_to_euc_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table);   // type 0
int jp_sjs_to_jis_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table);   // type 1
int jp_euc_to_sjs_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table);   // type 3
int jp_euc_to_jis_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table);   // type 4
int jp_jis_to_euc_or_sjs(d_string *out, const char *bytes, const jp_maptb *table);                 // type 6 or 7
int jp_jis_to_euc_or_sjs_with_len(d_string *out, const char *bytes, uint64_t n, const jp_maptb *table);
int jp_sjs_to_euc(d_string *out, const char *bytes, const jp_maptb *table);
int jp_sjs_to_jis(d_string *out, const char *bytes, const jp_maptb *table);
int jp_euc_to_sjs(d_string *out, const char *bytes, const jp_maptb *table);
int jp_euc_to_jis(d_string *out, const char *bytes, const jp_maptb *table);

// Dispatchers. jp_sej_to_uni: types 2, 5, 8 (else the warning "Invalid conversion type.\n" and
// 0). jp_uni_str_to_sej*: types 10, 11, 12; jp_conv_among_jpencoding*: 0, 1, 3, 4, 6, 7; any
// other type leaves the output empty and gives 0.
int jp_sej_to_uni(d_ustring *out, const char *bytes, int32_t type, const jp_maptb *table);
int jp_uni_str_to_sej_map_with_len(dl_tab *positions, d_string *out, const uint16_t *units, uint64_t n, int32_t type,
                                   const jp_maptb *table);
int jp_uni_str_to_sej_with_len(d_string *out, const uint16_t *units, uint64_t n, int32_t type, const jp_maptb *table);
int jp_uni_str_to_sej(d_string *out, const uint16_t *units, int32_t type, const jp_maptb *table);
int jp_uni_to_sej(d_string *out, const d_ustring *text, int32_t type, const jp_maptb *table);
int jp_conv_among_jpencoding_with_len(d_string *out, const char *bytes, uint64_t n, int32_t type,
                                      const jp_maptb *table);
int jp_conv_among_jpencoding(d_string *out, const char *bytes, int32_t type, const jp_maptb *table);
// Loads the type's table from directory (type 13: guessed first), converts, frees it; out
// always ends with a unit 0. 1, or 0 after the warning for a type or guess it cannot convert.
int jp_sej_to_uni_text(d_ustring *out, const char *bytes, int32_t type, const char *directory);

// The guess (JP_GUESS_*) for the n bytes (n = 0: up to the first zero byte); every count
// stays within those bytes.
int32_t which_encoding_buff_to_uni(const char *bytes, uint64_t n);
int jp_ascii_to_uni(d_ustring *out, const char *bytes);   // each byte up to the zero a unit; 1
// Writes the bytes up to the zero to stream; the last fputc result, 0 for an empty text.
int jp_printf_sej(FILE *stream, const char *bytes);
// ESC ( B (kind 1) or ESC $ B (kind 3) at *position, which moves by 3, each byte recorded with
// input_index; other kinds write nothing. 1, or 0 when out cannot grow.
int set_escape_sequence_map_d_string(dl_tab *positions, uint32_t input_index, d_string *out, uint64_t *position,
                                     int kind);
int set_escape_sequence_d_string(d_string *out, uint64_t *position, int kind);
