// uni_alph: which code points of the Basic Multilingual Plane's first six blocks (Latin,
// Greek, Cyrillic, Armenian, Hebrew) count as letters for the identification training tools,
// a 256 × 256 table of those flags, and the four-digit hexadecimal form the tools write
// code points in. No state.
#pragma once

#include <cstdint>

// Flags indexed [high byte][low byte] of a code point: 1 for a letter, else 0.
struct uni_alph_tab {
    uint8_t flags[256][256];
};

// 1 when the code point high × 256 + low is a letter of the tools' table, else 0.
int isunialph(unsigned high, unsigned low);

// A new table filled from isunialph; null when memory ran out (raised by the allocator).
uni_alph_tab *create_uni_alph_tab();
void rm_uni_alph_tab(uni_alph_tab *tab);   // null passes

// Hexadecimal forms. short_to_hexstring writes the four upper-case digits of value, most
// significant first, and a NUL into buffer (at least 5 bytes) and returns buffer.
char *short_to_hexstring(char *buffer, uint16_t value);
// "0" to "9" for 0 to 9, "A" to "F" for 10 to 15, "0" for anything else: a static text.
const char *short_to_hexchar(int value);
