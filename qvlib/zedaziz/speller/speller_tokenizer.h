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

// Records. A new record has count 0 and owner 0; release drops the owner's reference and
// frees the record at the last (a record over an image, owner -1, passes).
speller_tokenizer *init_speller_tokenizer();       // null when no memory
speller_tokenizer *init_speller_tex_tokenizer();
void rm_speller_tokenizer(speller_tokenizer *record, int32_t owner);
void rm_speller_tex_tokenizer(speller_tokenizer *record, int32_t owner);
// New tokenizer objects over a record, taking a reference when its owner is 0; null when no memory.
tokenizer_o *speller_tokenizer_to_tokenizer_o(speller_tokenizer *record);
tokenizer_o *speller_tex_tokenizer_to_tokenizer_o(speller_tokenizer *record);

tokenizer_o *init_tokenizer_o_speller_tokenizer();       // a new word tokenizer object
tokenizer_o *init_tokenizer_o_speller_tex_tokenizer();   // a new TeX tokenizer object
void set_keep_hyphens();                                  // process-wide, permanent

// Images: the tokenizer record block, then count and owner (-1). Relocation makes an object
// with owner -1 (from pool when given; without one rm_client_shmem frees it): the word kind
// over a copy of the record, the TeX kind over the record in the image. Null after the
// corruption error or when no memory.
struct image_extent;
tokenizer_o *offset_pointers_speller_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tokenizer_o *offset_pointers_speller_tex_tokenizer(const void *image, const image_extent *extent, plmr *pool);
// Registers both kinds with the tokenizer reader. 1; a second call does nothing.
int register_zedaziz_kinds();
