// fpat_words: lookups in a word-dictionary matcher, whose forward automaton numbers whole
// words and phrases. Word matching hands such a matcher over to the lookup here.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fpat;
struct fpat_engine;

// The longest phrase of the dictionary from each word of the text, without overlap,
// appended after so_far occurrences; the new total. Not built yet: every matcher gives
// the occurrences found so far unchanged.
uint32_t match_s_word_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                           const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine,
                                           uint32_t so_far);
