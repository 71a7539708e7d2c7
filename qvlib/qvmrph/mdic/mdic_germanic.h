// mdic_germanic: German compound analysis over a germanic dictionary (its words automaton a
// determinised loop automaton). A word is split into factors by the factor search, refined
// through the compound and split tables, and every factor gets an analysis: the dictionary's,
// a prefix root's, or the bare factor marked ":PREFIX" or ":SUFFIX". The fact engine, the
// language packages, the lookup results and the taggers call it; stemming lives beside it.
#pragma once

#include <cstdint>

struct d_string;
struct mdic;
struct mrph_engine;

// Outputs. factors receives the factors one after the other, each followed by a NUL byte;
// analyses one analysis text per factor, in the same order, each followed by a NUL byte. Both
// are overwritten from position 0 (their length covers every byte written). The result is the
// number of factors, or 0 when the word cannot be analysed: both outputs are then left as they
// were. A search path's elision boundary "@" (a doubled consonant written once) also cuts: the
// right factor gets the elided consonant back, so "schiff@ahrt" gives schiff and fahrt.
// Scratch strings and tables come from the engine and go back before the call returns.

// split non-zero enables the compound tables and the split table.
uint32_t analyze_gcompound_mdic(d_string *factors, d_string *analyses, const char *word, const mdic *md,
                                mrph_engine *engine, int split);
// prefer_split: a word the dictionary accepts whole is split when a split exists; raw: the word
// is taken as it stands (no normaliser, no lower-casing).
uint32_t analyze_gcompound_internal_mdic(d_string *factors, d_string *analyses, const char *word, const mdic *md,
                                         mrph_engine *engine, int split, int prefer_split, int raw);
// The words-only form: both outputs emptied first; analyses is one text made of each factor's
// analysis up to its first ':', joined by '#', ended by a NUL byte.
uint32_t analyze_gcompound_mdic_words_only(d_string *factors, d_string *analyses, const char *word,
                                           const mdic *md, mrph_engine *engine, int split);
uint32_t analyze_gcompound_internal_mdic_words_only(d_string *factors, d_string *analyses, const char *word,
                                                    const mdic *md, mrph_engine *engine, int split,
                                                    int prefer_split, int raw);
// The earlier analysis: lower-casing only, no hyphen rules; an unanalysed factor always ends
// in ":PREFIX". Kept for callers of the old behaviour.
uint32_t analyze_gcompound_mdic_old(d_string *factors, d_string *analyses, const char *word, const mdic *md,
                                    mrph_engine *engine, int split);

// out receives the word's new spelling when the dictionary's spelling table has it, else a
// copy of the word.
void old_to_new_spelling(d_string *out, const char *word, const mdic *md, mrph_engine *engine);

// The analyses of word as lookup_word_mdic gives them; for a germanic dictionary that does not
// know the word, those of the compound's head, each prefixed with the other factors and joined
// by ',' in out. The number of analyses, 0 when none (out then as lookup_word_mdic left it).
uint32_t lookup_g_word_mdic(d_string *out, const char *word, const mdic *md, mrph_engine *engine);

void display_analyze_gcompound_mdic();   // does nothing

// A factor search path ("#" and "@" between factors) made into NUL-terminated factors appended
// to out; the number of factors. The stemmer shares it so both cut paths the same way.
uint32_t path_to_factors_germanic(d_string *out, const char *path);
