// chlangid_text_stats: the byte counts by which the identification tells text in a
// single-byte European encoding from CJK, Arabic or Thai bytes, and the Thai byte test.
#pragma once

#include <cstdint>

struct chlangid_byte_stats {
    int64_t letters;       // classified bytes the model's eu_char table marks
    int64_t non_letters;   // classified bytes it does not
    int64_t spaces;        // classified spaces
    int64_t non_spaces;    // classified bytes that are not spaces
    int64_t bytes;         // every byte
    int64_t high;          // every byte in 0xC1..0xEA
};

// Variants of the statistics: which bytes are spaces, which are left unclassified.
enum : unsigned {
    CHLANGID_STATS_TAB_IS_SPACE = 1,        // byte 9 counts as a space, as byte 32 does
    CHLANGID_STATS_SKIP_UNDERSCORE = 2,     // byte 95 is not classified either
};

// Walks text to its NUL. Bytes 10, 13 and & ( ) , - . / : @ are not classified; at the end,
// for prose (non-spaces / spaces at most 7 in integer division) the spaces are taken off
// the letters, eu_char marking spaces as letters.
chlangid_byte_stats byte_stats_chlangid(const char *text, const unsigned char *eu_char, unsigned flags);

// 1 when there is no letter or more than 0.35 non-letters per letter (double precision): bytes
// that may not be text in a single-byte European encoding.
int many_non_letters_chlangid(const chlangid_byte_stats &stats);
// 1 when there are non-letters and at least 89 % of them (single precision) are bytes
// 0xC1..0xEA: the mark of Arabic in its single-byte encodings.
int arabic_share_chlangid(const chlangid_byte_stats &stats);

// 1 when every byte at or above 0x80 lies in the Thai set of the Thai single-byte encodings,
// there is at least one, and not every one of them is at or above 0xC0; else 0.
int is_thai_text_chlangid(const char *text);
