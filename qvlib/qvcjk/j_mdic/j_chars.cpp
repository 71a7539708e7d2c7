// Japanese character classes: small fixed sets, tested without tables.
#include "qvcjk/j_mdic/j_chars.h"

namespace {

// The kanji numerals and multipliers, besides U+3007 and the full-width digits.
constexpr uint16_t kKanjiNumerals[] = {0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B,
                                       0x4E5D, 0x5341, 0x767E, 0x5343, 0x4E07, 0x5104, 0x5146, 0x96F6};

// Full-width forms of the half-width katakana U+FF66 to U+FF9D, in code order (NFKC).
constexpr uint16_t kHalfWidthKatakana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3,   // FF66-FF6F
    0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1,   // FF70-FF79
    0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6,   // FF7A-FF83
    0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8,   // FF84-FF8D
    0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,   // FF8E-FF97
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,                                   // FF98-FF9D
};
static_assert(sizeof(kHalfWidthKatakana) / sizeof(kHalfWidthKatakana[0]) == 0xFF9D - 0xFF66 + 1);

}  // namespace

int is_j_numeral_start(uint16_t c)
{
    if (c == 0x3007 || (c >= 0xFF10 && c <= 0xFF19))
        return 1;
    for (uint16_t k : kKanjiNumerals)
        if (c == k)
            return 1;
    return 0;
}

int is_jp_full_width_numeral(uint16_t c)
{
    return is_j_numeral_start(c);
}

int is_j_numeral_continuation(uint16_t c)
{
    return c == 0x2015 || c == 0x30FB || c == 0xFF0E || c == 0xFF65 || is_j_numeral_start(c);
}

int is_j_numeral_end(uint16_t c)
{
    return is_j_numeral_continuation(c) ? 0 : 1;
}

int is_j_half_width_katakana(uint16_t c)
{
    return c >= 0xFF66 && c <= 0xFF9F;
}

int is_j_katakana_start(uint16_t c)
{
    return (c >= 0x30A1 && c <= 0x30FA) || is_j_half_width_katakana(c);
}

int is_j_katakana_continuation(uint16_t c)
{
    return (c >= 0x30A1 && c <= 0x30FE && c != 0x30FB) || is_j_half_width_katakana(c);
}

int is_j_katakana_cost(uint16_t c)
{
    return c == 0x30FC || is_j_katakana_start(c);
}

int is_j_hiragana(uint16_t c)
{
    return c >= 0x3041 && c <= 0x3093;
}

int is_j_full_width_latin(uint16_t c)
{
    return (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

uint16_t jp_char_normalize(uint16_t c)
{
    if (c >= 0xFF66 && c <= 0xFF9D)
        return kHalfWidthKatakana[c - 0xFF66];
    return c;
}
