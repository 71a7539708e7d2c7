// Japanese character classes shared by the lattice builders, the cost model and the
// tokenizers: numerals, katakana, hiragana and full-width Latin letters, and the
// half-width katakana normalisation. Pure functions of one UCS-2 code unit.
#pragma once

#include <cstdint>

// Numerals. A start is U+3007, the kanji digits and multipliers (一 二 三 四 五 六 七 八 九
// 十 百 千 万 億 兆 零) or a full-width digit U+FF10-U+FF19; a run continues with any start or
// U+2015, U+30FB, U+FF0E, U+FF65.
int is_j_numeral_start(uint16_t c);          // 1 for a numeral start, else 0
int is_jp_full_width_numeral(uint16_t c);    // the same set as is_j_numeral_start
int is_j_numeral_continuation(uint16_t c);   // 1 inside a numeral run, else 0
int is_j_numeral_end(uint16_t c);            // 1 for a character outside the continuation set, else 0

// Katakana. A run opens at U+30A1-U+30FA or a half-width katakana U+FF66-U+FF9F and goes on
// with U+30A1-U+30FE (U+30FB excluded) or U+FF66-U+FF9F.
int is_j_katakana_start(uint16_t c);
int is_j_katakana_continuation(uint16_t c);
int is_j_half_width_katakana(uint16_t c);    // U+FF66-U+FF9F
// Katakana in the one-character cost rule: U+30A1-U+30FA, U+FF66-U+FF9F or U+30FC.
int is_j_katakana_cost(uint16_t c);

int is_j_hiragana(uint16_t c);               // U+3041-U+3093
int is_j_full_width_latin(uint16_t c);       // U+FF21-U+FF3A, U+FF41-U+FF5A

// Half-width katakana U+FF66-U+FF9D to their full-width (compatibility) forms, U+FF70 to
// U+30FC; U+FF9E, U+FF9F and every other character unchanged.
uint16_t jp_char_normalize(uint16_t c);
