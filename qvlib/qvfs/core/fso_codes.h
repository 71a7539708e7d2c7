// Integer codes for the fields of a compressed automaton, chosen from the statistics of
// one automaton read through its fso slots: transition offsets (target minus source),
// state types and the letters of each band. Also the alpha0 offset code with its cost,
// and a listing of the offsets.
#pragma once

#include <cstdint>
#include <cstdio>

struct alpha0;
struct code_o;
struct fso;
struct hf_ascii;

// Ends the band list of hf_ascii_of_fso.
constexpr uint32_t FSO_CODES_END_OF_BANDS = 100000001;

// The best integer code (level 0) over every transition offset, states in order and each
// state's transitions in the representation's order. Null when memory ran out or the fso
// offers no way to walk its transitions (after its error).
code_o *build_best_offset_code_o_fso(fso *f);
// A byte Huffman code of the types while every type is below 256; else the best integer
// code (level 1) over all types. Null when memory ran out.
code_o *build_best_stype_code_o_fso(fso *f);
// The byte Huffman code of the state types. A type above 255 raises "The type %d of the
// state %d is bigger than 255 and cannot be encoded with a HF_ASCII code" (code 0) and is
// left out of the counts; the code is still built.
hf_ascii *build_hf_ascii_stype_fso(fso *f);
// Fills types (room for nb_states entries) with the state types in state order; their number.
uint32_t build_type_array_fso(int32_t *types, fso *f);
// The byte Huffman code of one band's letters (a byte alphabet). Null after "The letter %u
// of the band %u is bigger than 255 and cannot be encoded with a HF_ASCII code" (code 0).
hf_ascii *make_hf_ascii_from_band_fso(fso *f, uint32_t band);
// Fills labels (room for nb_transitions entries) with the band's letter of every
// transition in order; their number. Stops at the room, so a count that lags behind the
// automaton never writes past the table.
uint32_t build_label_array_fso(int32_t *labels, fso *f, uint32_t band);
// One byte Huffman code over the letters of every listed band (list ended by
// FSO_CODES_END_OF_BANDS). Null after "The band %d is too large for the dimension : %d",
// "The band %d is not an alphabet of type T_ALP_ASCII" or the letter error above (code 0).
hf_ascii *hf_ascii_of_fso(fso *f, const uint32_t *bands);
// An alpha0 code trained on every offset in order; null when memory ran out.
alpha0 *build_code_fso_alpha0(fso *f);
// Σ num_cost_alpha0 of every offset under code; with a null code, one is made and freed here.
uint64_t cost_state_offset_fso_alpha0(fso *f, const alpha0 *code);
// Every offset, one "%d\n" line each.
void display_offset_fso(FILE *file, fso *f);
