// cjk_segment_codes: the values the Chinese and Japanese segmenters give the segments no
// dictionary word supplies. Any other value v >= 2 is a dictionary entry whose info string
// is number v - 2; 0 is a segment without a dictionary value.
#pragma once

#include <cstdint>

constexpr int32_t CJK_SEG_ASCII = 28347298;        // run of ASCII or Latin-1 characters ("ASCII")
constexpr int32_t CJK_SEG_FULL_LATIN = 18978987;   // run of full-width Latin letters, Japanese ("ASCII")
constexpr int32_t CJK_SEG_KATAKANA = 38928758;     // katakana run ("KATAKANA")
constexpr int32_t CJK_SEG_HIRAGANA = 68329084;     // hiragana in full-width parentheses ("HIRAGANA")
constexpr int32_t CJK_SEG_NUM = 89187589;          // number ("NUM")
constexpr int32_t CJK_SEG_UNKNOWN = 71283947;      // unlisted character or run ("UNKNOWN")
