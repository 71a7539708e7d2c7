// Membership tests over any fso: a letter sequence, a byte word, or a text whose fields
// name letters of several bands. The answer is the state type where the word ends, or
// QV_NONE when it is not accepted. Representations with a faster walk of their own
// (AT_DIR_13 for words, AT_L13 for texts, the AT_L13 and AT_L44 cells for words and letter
// sequences) are dispatched to it by type tag; those walks allocate nothing, nor does the
// generic walk over a kind whose fresh iterator is all zeros. Also the prefix lister and
// the determinism test. The functions only read the automaton.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct slp;

// Letter sequences: one tuple of spaceDim letters per position, ended by QV_END_OF_LIST.
// The first matching transition is always taken: no search among alternatives.
uint32_t isin_num_fso(fso *f, const uint32_t *letters);
uint32_t isin_from_state_num_fso(fso *f, const uint32_t *letters, uint32_t s);

// Byte words (bytes as unsigned letters of band 0).
uint32_t isin_asword_det_fso(fso *f, const char *word);
uint32_t isin_asword_from_state_det_fso(fso *f, const char *word, uint32_t s);

// Texts cut into fields at band_separator or field_separator, the fields going to bands
// 0, 1, ... in turn and looked up in the bands' alphabets (a one-band CHAR automaton takes
// the bytes themselves). buffer, when given, holds the letters; an unknown field gives QV_NONE.
uint32_t isin_det_fso(const char *text, fso *f, char band_separator, char field_separator, dl_tab *buffer);
// The same for a non-deterministic f: the pairs of states of f and positions in the text
// reachable together from (0, 0) are explored (interned in pairs, cleared first, when given);
// the type of f's state in the first pair that ends the text on a final state, QV_NONE when
// there is none, 0 when the text cannot be turned into letters.
uint32_t isin_undet_fso(const char *text, fso *f, char band_separator, char field_separator, dl_tab *buffer,
                        slp *pairs);
// isin_det_fso unless f's props say it is not deterministic (0).
uint32_t isin_fso(const char *text, fso *f, char band_separator, char field_separator, dl_tab *buffer);

// The accepted prefixes of word[0 .. length], shortest first: their lengths and types
// written into lengths and values from index 0; their number.
uint32_t get_prefixes_asword_det_fso(dl_tab *lengths, dl_tab *values, fso *f, const char *word, uint32_t length);
// 1 when no state has two transitions with the same labels on all bands; else 0 and the
// first such state through state.
int is_det_fso(fso *f, uint32_t *state);

void set_trace_isin_num_fso(int value);
