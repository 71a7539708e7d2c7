// Japanese encoding tables: the least set the character maps need to convert EUC-JP,
// Shift-JIS and JIS (ISO-2022-JP, JIS X 0208) to and from UCS-2 and among themselves. A
// table is a sorted list of code pairs read from text (the system carries no table content);
// it is stored in character-map files and memory images. It does not cover JIS X 0212 in JIS
// text, user-defined areas or vendor variants.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct d_string;
struct d_ustring;
struct dl_tab;
struct plmr;

// Table kinds: what a table's keys and values are.
constexpr int32_t JP_SJS_TO_EUC = 0;
constexpr int32_t JP_SJS_TO_JIS = 1;
constexpr int32_t JP_SJS_TO_UNI = 2;    // read from two files: the second one's pairs come second
constexpr int32_t JP_EUC_TO_SJS = 3;
constexpr int32_t JP_EUC_TO_JIS = 4;
constexpr int32_t JP_EUC_TO_UNI = 5;
constexpr int32_t JP_JIS_TO_EUC = 6;
constexpr int32_t JP_JIS_TO_SJS = 7;
constexpr int32_t JP_JIS_TO_UNI = 8;
constexpr int32_t JP_UNI_TO_SJS = 10;
constexpr int32_t JP_UNI_TO_EUC = 11;
constexpr int32_t JP_UNI_TO_JIS = 12;

constexpr int32_t JP_MAPTB_FILE_TYPE = 2398378;
constexpr uint16_t JP_UNDEFINED_UNIT = 0x3013;   // GETA MARK: what an undefined multi-byte code reads as
constexpr uint32_t JP_MAPTB_MAX_PAIRS = 1u << 20;

struct jp_maptb {
    mmap_top_words top;   // owner 0, or -1 in a header rebuilt over an image
    int32_t kind;         // one of the kinds above
    uint32_t count;       // pairs
    uint32_t *keys;       // count codes, ascending, each once
    uint32_t *values;     // the code each key maps to
    jp_maptb *second;     // consulted when the main pairs lack a key (kind 2's second file), or null
    uint32_t heap_header; // 1 in a rebuilt header taken from the heap
    uint32_t unused;
};
static_assert(offsetof(jp_maptb, keys) == 48);
static_assert(offsetof(jp_maptb, second) == 64);
static_assert(sizeof(jp_maptb) == 80);

// Life cycle. read_jp_maptb reads the kind's table from a pair text: one pair a line,
// "0x<source code> <white space> 0x<target code>", hexadecimal, '#' starting a comment,
// other lines ignored; for the to-UCS-2 and from-UCS-2 kinds the line is always "native code,
// code point" (a from-UCS-2 kind swaps the columns), so one text serves both directions.
// A later pair for a key replaces the earlier one. Kind 2 needs the second file (the first
// otherwise ignores it). New table, or null after "Unknown Japanese table kind (%d)\n",
// "Missing second Japanese table file\n" or "Too many Japanese code pairs\n".
jp_maptb *read_jp_maptb(int32_t kind, FILE *text, FILE *second);
void rm_jp_maptb(jp_maptb *table);   // frees a table made by a reader; a rebuilt header: only its heap copy
uint32_t lookup_jp_maptb(const jp_maptb *table, uint32_t key, int *found);   // the value, or 0 with *found 0

// Files: int32 2398378, int32 1, the main pairs (int32 kind, uint32 count, count × (uint32
// key, uint32 value)), then int32 0, or int32 1 and the second table's pairs. 1, or 0 on a
// write error or without a table. The reader gives a table or null after "unknown file type
// (%u)\n", "unknown version (%u)\n" or a corruption error.
int write_bin_jp_maptb(FILE *file, const jp_maptb *table);
jp_maptb *read_bin_jp_maptb(FILE *file);

// Decoding into UCS-2 (out cleared; length 0: up to the NUL byte). Undefined multi-byte codes
// read as U+3013, undefined bytes below 0x80 as themselves. 1, or 0 when out could not grow.
int jp_euc_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table);
int jp_sjs_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table);
int jp_jis_to_uni_with_len(d_ustring *out, const char *bytes, uint64_t length, const jp_maptb *table);
// Encoding UCS-2 with kind 10 (Shift-JIS), 11 (EUC-JP) or 12 (JIS; escapes around two-byte
// runs). out cleared; length 0: up to the first unit 0; a unit without a code is a space.
// The position map, when given, holds for each output byte its unit's index. 1, or 0.
int jp_uni_str_to_sej_map_with_len(dl_tab *map, d_string *out, const uint16_t *text, uint64_t length, int32_t kind,
                                   const jp_maptb *table);
// Direct conversion with a table of kind 0, 1, 3, 4, 6 or 7; out cleared; a code without a
// pair becomes a space. 1, or 0 for another kind.
int jp_conv_among_jpencoding_with_len(d_string *out, const char *bytes, uint64_t length, int32_t kind,
                                      const jp_maptb *table);
void jp_printf_sej(FILE *file, const char *bytes);   // the bytes up to the first NUL

// Memory image: the record, keys, values, then the second table's image. Rebuilt headers come
// from the region (the heap when null), their arrays stay in the image.
uint64_t mem_jp_maptb(const jp_maptb *table);
uint64_t serialize_jp_maptb(void *buffer, const jp_maptb *table);
uint64_t serialize_to_file_jp_maptb(FILE *file, const jp_maptb *table);
jp_maptb *offset_pointers_jp_maptb_with_plmr(const jp_maptb *image, const image_extent *extent, plmr *region);
