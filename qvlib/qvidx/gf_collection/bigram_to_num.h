// bigram_to_num: the hash of a word pair, the number behind the "__c%d" pair terms that the
// tagged-file, general and XML documents index and that Boolean queries and complete
// Boolean expressions look up. Callers join the two words with one blank first.
#pragma once

#include <cstdint>

constexpr uint32_t BIGRAM_MODULUS = 1000000;   // numbers lie in 0 .. 999999
constexpr uint32_t BIGRAM_FACTOR = 1999;

// h = (h × 1999 + tolower(byte)) mod 1000000 over the bytes up to the NUL, in unsigned 32-bit
// arithmetic, C-locale lower case; 0 for an empty or null text.
uint32_t bigram_to_num(const char *text);
