// speller_suggest: the suggestion runs of a speller: for each correction phase the word
// becomes a small weighted input automaton holding its likely case changes (and phonetic
// labels when the phase asks), the search matches it against the dictionary, and the
// phases' lists are merged and laid out flat. The trace switches are speller_search's.
#pragma once

#include <cstdint>

#include "zedaziz/speller/speller_search.h"

struct d_string;
struct df_tab;
struct dl_tab;
struct editd_float_engine;
struct fso;
struct speller;
struct speller_phase;
struct speller_word_state;

// The longest word turned into an input automaton: its states (2n at most) stay in 16 bits.
constexpr uint32_t SPELLER_MAX_INPUT_WORD = 32000;

// ---------------------------------------------------------------- runs
// The suggestions of word laid out in text and offsets (separator between words), at most
// the context's max_suggestions within its global_threshold; their number. Phases after
// the first run while nothing was found or when they are mandatory. search may be null
// (the speller's automaton), editd too. 0 when the speller's scratch is lent.
uint32_t suggest_correction_speller(d_string *text, dl_tab *offsets, char separator, const char *word, speller *sp,
                                    fso *search, editd_float_engine *editd);
// The same over a word state the caller has borrowed (its engine attached).
uint32_t internal_suggest_correction_speller(d_string *text, dl_tab *offsets, char separator, const char *word,
                                            speller *sp, fso *search, editd_float_engine *editd,
                                            speller_word_state *state);
// The same with every phase run and the costs in costs.
uint32_t suggest_correction_with_cost_speller(d_string *text, dl_tab *offsets, df_tab *costs, char separator,
                                              const char *word, speller *sp, fso *search, editd_float_engine *editd);
// The same over a word state the caller has borrowed (its engine attached).
uint32_t internal_suggest_correction_with_cost_speller(d_string *text, dl_tab *offsets, df_tab *costs,
                                                       char separator, const char *word, speller *sp, fso *search,
                                                       editd_float_engine *editd, speller_word_state *state);
// One phase's search into the word state's phase list; the search's count (0 without the
// phase). states receives the states the search explored.
uint32_t phase_suggestion(speller_word_state *state, const char *word, uint32_t phase_index, speller *sp,
                          fso *search, uint32_t *states, editd_float_engine *editd);

// ---------------------------------------------------------------- input automaton
// The case hypotheses, then the phonetic labels when the phase's do_phonetics is on; 1, or
// 0 when the automaton could not be built.
int speller_input_preparation(speller_word_state *state, const char *word, const speller_phase *phase,
                              const speller *sp);
// The word engine's input automaton rebuilt for word: the word as written, a lower-case
// reading of an all-capital word, capitals offered for a lower-case one, lower case for the
// capitals of a mixed one (weights from the phase); it becomes the word state's input and
// the four case flags are set. 1, or 0 for a word over SPELLER_MAX_INPUT_WORD bytes or
// without an engine.
int make_case_hypothesis(speller_word_state *state, const char *word, const speller *sp, const speller_phase *phase);
