// fpat_words: two further ways of matching with a phrase matcher. Lookups in a
// word-dictionary matcher (single_words; its forward automaton a word-number transducer,
// its tokenizer the character-set kind): each word of a text alone, or the longest phrase
// of the dictionary from each word. And matching over a lattice: an automaton whose paths
// are the texts, occurrences reported as pairs of lattice states. Read-only on the
// matcher; every table belongs to the calling thread.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fpat;
struct fpat_engine;
struct fso;

// Word-dictionary lookups. A word is a maximal run of the bytes the tokenizer's table marks
// as word bytes (with every byte of 128 and above, as the tokenizer cuts them); every other
// byte separates words, however many. Occurrences are appended after so_far:
// char_occ (first byte, one past the last byte), word_occ (first word, one past the last
// word for a phrase; the word's number twice for a word alone), infos the sum of the
// transducer's outputs along the walk. Positions are the caller's (less a start anchor).
// Any other matcher (no tokenizer of that kind, another forward representation) gives the
// occurrences found so far unchanged. match_type, scratch and engine are not used.

// The longest phrase (words joined by '/' in the dictionary) from each word, without
// overlap: scanning goes on after a recorded phrase, else after its first word. A walk
// that fails inside a later word keeps the longest phrase already accepted.
uint32_t match_s_word_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                           const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine,
                                           uint32_t so_far);
// The same over a union's members in order, appending; the total from index 0.
uint32_t match_s_word_string_fpat(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                  const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine);
// Each word alone: recorded when the whole word walks to an accepting state.
uint32_t match_fword_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                          const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine,
                                          uint32_t so_far);
uint32_t match_fword_string_fpat(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                 const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine);
// The text passed through tolower first.
uint32_t match_fword_string_fpat_insensitive(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                             const char *text, int32_t match_type, fpat *matcher,
                                             fpat_engine *engine);

// Lattice matching. The lattice's band-0 letters are the bytes the forward automaton steps
// on. occ receives (lattice state where an occurrence starts, lattice state where it ends),
// each pair once per call of the internal form; no information numbers. A lattice or
// forward automaton without states, or a matcher without failure table or reversed
// automaton, gives the count so far. The int32 argument is not used; scratch may be null.
uint32_t match_fso_fpat_internal(dl_tab *occ, d_string *scratch, fso *lattice, fpat *matcher, int32_t ignored,
                                 uint32_t so_far);
// A union's members in order, appending; the total from index 0.
uint32_t match_fso_fpat(dl_tab *occ, d_string *scratch, fso *lattice, fpat *matcher, int32_t ignored);
// The same with every letter below 256 read through tolower; every path of the lattice
// is kept, however many transitions of a state lower to one letter.
uint32_t match_fso_fpat_insensitive(dl_tab *occ, d_string *scratch, fso *lattice, fpat *matcher, int32_t ignored);
