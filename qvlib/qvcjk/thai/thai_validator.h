// thai_validator: for each character of the Thai block, whether some dictionary word starts,
// continues or ends with it. The Thai tokenizer joins two pieces whose joint is not a valid
// end followed by a valid start.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr uint32_t THAI_VALIDATOR_BASE = 0x0E00;    // code point of flag word 0
constexpr uint32_t THAI_VALIDATOR_SIZE = 256;       // flag words, U+0E00 .. U+0EFF
constexpr uint32_t THAI_VALID_START = 1;            // starts some dictionary word
constexpr uint32_t THAI_VALID_INSIDE = 2;           // occurs inside some dictionary word
constexpr uint32_t THAI_VALID_END = 4;              // ends some dictionary word

// Read-only once built or read; shared by every thread.
struct thai_validator {
    uint32_t flags[THAI_VALIDATOR_SIZE];   // word c - 0x0E00 for code point c
};

thai_validator *init_thai_validator();              // every flag 0; null when memory ran out
void rm_thai_validator(thai_validator *validator);  // null passes
// File form: the 256 flag words, 1024 bytes, little-endian. 1, or 0 on a write error.
int write_thai_validator(const thai_validator *validator, FILE *file);
// A new validator, or null after "Truncated Thai validator.\n" (code 0).
thai_validator *read_thai_validator(FILE *file);

// Marks the 0-terminated word: bit 1 on its first character, bit 2 on those between, bit 4
// on its last (a one-character word gets 1 and 4); only U+0E01 .. U+0E5B are marked.
void add_valid_word_thai_validator(thai_validator *validator, const uint16_t *word);
// 1 for every character outside U+0E01 .. U+0E3A and U+0E3F .. U+0E5B; inside them, whether
// the character has bit 1 (start), respectively bit 4 (end).
int is_valid_word_start_block_thai_validator(const thai_validator *validator, uint16_t c);
int is_valid_word_end_block_thai_validator(const thai_validator *validator, uint16_t c);
