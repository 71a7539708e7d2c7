// tx_parse_clean: the analysis of a grammar level match: the part of the text automaton the
// match spans is cut out, parsed with the pattern's network and reduced to the matched words
// and the pattern's bracket letters, whose first path is the analysis text. The reduction
// and the path writer are declared with the match sources (tx_sources.h).
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct fso;
struct sent_info;
struct tx_data;
struct tx_engine;

// The analysis of pattern p's match from state `from` to state `to` of text_fso into out
// (emptied first). 1 with an analysis, 0 when the part does not parse (out empty), -1 after
// an error (a memory error, or the reduction's "Inconsisten state type\n").
int grammar_analysis_tx(d_string *out, fso *text_fso, uint32_t from, uint32_t to, uint32_t p,
                        const sent_info *sentence, const dl_tab *word_of_state, const tx_data *data,
                        tx_engine *engine);
