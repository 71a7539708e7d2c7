// cjk_detect: decides the language (Chinese, Japanese, Korean) and the encoding of a CJK text
// of undeclared encoding: a UCS-2 byte-order mark, the escape sequences of 7-bit encodings,
// then counts of the text's byte pairs over the language-map tables (cjklang.h), with a
// fall-back to Unicode ranges. Reads the tables only; counters live on the caller's stack.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/japanese_encoding/cjklang.h"

struct d_ustring;
struct static_hash_string;

// Counters of the pair statistics; see count_pairs_cjk.
struct cjk_pair_counts {
    uint32_t total = 0;    // units examined, a pair counting 2
    uint32_t one = 0;      // bytes that could stand alone
    uint32_t space1 = 0;   // 0x20 units outside pairs
    uint32_t space2 = 0;   // 0x20 second bytes after a first byte of 0xA1 or more
    uint32_t high = 0;     // pairs whose both bytes are 0xA1 or more
    uint32_t c = 0, j = 0, k = 0, cj = 0, ck = 0, jk = 0, cjk = 0;   // pairs by lang_of_pair 0 to 6
    uint32_t p = 0;        // known pairs (lang_of_pair not 7)
    uint32_t hira = 0;     // known pairs A4 A1-F3 (EUC-JP hiragana)
    uint32_t fc = 0, fj = 0, fk = 0;   // pairs by frequent_lang_of_pair 0, 1, 2
    uint32_t gb = 0, big5 = 0;         // pairs by chinese_encoding 5, 4
    uint32_t euc = 0, sjs = 0;         // pairs by japanese_encoding 1, 0
    uint32_t ksc = 0, ksx = 0;         // pairs by korean_encoding 9, 10
};

// The language set code (0, 1, 2 or 7) of text, its encoding code through encoding. text
// holds 16-bit units ended by a 0 unit: UCS-2 after a first unit 0xFEFF, else one byte per
// unit. escapes maps the bytes after an ESC to 1, 2, 3 (null: none known). Verbosity 1
// writes the statistics on out (null: the diagnostics sink's output stream).
int32_t get_lang(int32_t *encoding, const d_ustring *text, const cjk_langmap_tab *tables,
                 const static_hash_string *escapes, int verbosity, FILE *out = nullptr);
// 6, 2, 9 for an escape of Chinese, Japanese, Korean info; 18 when none matches.
int32_t find_escape_sequence(const d_ustring *text, const static_hash_string *escapes);
// The escape walk itself, over any table of escape keys: lookup(key, table) gives the info of a
// NUL-terminated key, QV_NONE when absent. For each ESC before the text's end (length units or
// its first 0 unit): the info of the low bytes of the two following units, else of the three
// following (a key that would pass the end or hold a 0 byte is absent); a found non-zero info
// ends the walk with 6, 2, 9 for Chinese, Japanese, Korean info (18 for another), else the walk
// resumes four units after the ESC. 18 when nothing is found.
using cjk_escape_lookup = uint32_t (*)(const char *key, const void *table);
int32_t find_escape_sequence_by_lookup(const uint16_t *units, uint32_t length, cjk_escape_lookup lookup,
                                       const void *table);
// Counting and deciding over the tables; may set the encoding (left alone when undecided).
int32_t find_lang_with_charmap(int32_t *encoding, const d_ustring *text, const cjk_langmap_tab *tables, int verbosity,
                               FILE *out = nullptr);
// Counts length units (stopping at a 0 unit) into counts, which it zeroes first.
void count_pairs_cjk(cjk_pair_counts *counts, const uint16_t *units, uint32_t length, const cjk_langmap_tab *tables);
// The decision rules over counts: a language set code (0, 1, 2, 7); sets the encoding as the
// chosen language's encoding choice says, leaves it otherwise (13 when nothing is known).
int32_t decide_lang_cjk_counts(int32_t *encoding, const cjk_pair_counts *counts);
void fprintf_cjk_pair_counts(FILE *out, const cjk_pair_counts *counts);   // the ten statistics lines

// UCS-2 language by Unicode ranges over up to length units (ending at 0 or 0xFFFF): 1, 2, 0
// or 7, with the encoding set to 3, 12, 8 or 17.
int32_t find_lang_of_unicode(int32_t *encoding, const uint16_t *units, uint32_t length);
int check_freq_c_uni(uint32_t unit);   // 1 for the 30 frequent Chinese characters
