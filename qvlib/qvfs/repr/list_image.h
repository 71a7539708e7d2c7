// The block the list-automaton images share: state types, cell starts, cells of a fixed
// width, rho starts and rho letters, as 32-bit words; writing, checking and rebuilding.
#pragma once

#include <cstdint>

#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "zade/l_list.h"

// Words of the block before the rho letters: types, cell starts, cells, rho starts.
uint64_t fixed_words_list_image(uint64_t states, uint64_t bands, uint64_t cells, uint64_t cell_words);

// Letters on all rho lists, bands by states.
uint64_t rho_letters_list_image(l_list **const *rho, uint32_t bands, uint32_t states);

void put_word_list_image(image_sink &sink, uint64_t word);

// The rho starts then the letters, bands by states, and the block's closing alignment.
void emit_rho_list_image(image_sink &sink, l_list **const *rho, uint32_t bands, uint32_t states);

// Cells are sound when cell_sound holds for each (it sees one cell's words, their count and
// the state count).
using cell_check_list_image = bool (*)(const uint32_t *cell, uint64_t cell_words, uint64_t states);

// The whole block checked before anything is built from it: starts that rise, sound cells,
// every letter inside the extent. On 1, *words names the block in the extent; 0 as
// image_place_bytes, or image_corrupt's answer.
int relocate_list_image(const image_extent *extent, const void *stored, uint64_t states, uint64_t bands,
                        uint64_t cells, uint64_t cell_words, cell_check_list_image cell_sound,
                        const uint32_t **words);

// Rho lists of a checked block into pool, in stored order; false when the pool runs out.
bool fill_rho_list_image(plmr *pool, l_list **const *rho, const uint32_t *words, uint32_t bands, uint32_t states,
                         uint32_t cells, uint64_t cell_words);
