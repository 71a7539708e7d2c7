// The speller's own tokenizer kinds: the word tokenizer (kind 234338) and the TeX tokenizer
// (kind 2343389), which also skips TeX commands and words holding digits. They fill the
// caller's token with the word and its first and last character positions; their separator
// sets are process-wide tables (set_keep_hyphens keeps hyphens inside words from then on).
#pragma once

#include <cstdint>

struct plmr;
struct tokenizer_o;

constexpr uint32_t SPELLER_TOKENIZER_KIND = 234338;
constexpr uint32_t SPELLER_TEX_TOKENIZER_KIND = 2343389;

struct speller_tokenizer {
    uint32_t count;   // use count
    int32_t owner;    // -1 over a memory image
};
static_assert(sizeof(speller_tokenizer) == 8);

tokenizer_o *init_tokenizer_o_speller_tokenizer();       // a new word tokenizer object
tokenizer_o *init_tokenizer_o_speller_tex_tokenizer();   // a new TeX tokenizer object
void set_keep_hyphens();                                  // process-wide, permanent
// Registers both kinds with the tokenizer reader. 1; a second call does nothing.
int register_zedaziz_kinds();
