// tx_parse_clean: the analysis of a grammar level match: the part of the text automaton the
// match spans is cut out, parsed with the pattern's network and reduced to the matched words
// and the pattern's bracket letters, whose first path is the analysis text. The reduction
// and the path writer are declared with the match sources (tx_sources.h). Also the pool
// borrowing both modules use.
#pragma once

#include <cstdint>

#include "zade/dt_engine.h"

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

// A table or string borrowed from a container pool for one scope and given back on every
// way out; t or s is null when the pool ran out of memory.
struct tx_pooled_tab {
    dt_engine *pool;
    dl_tab *t;
    explicit tx_pooled_tab(dt_engine *p) : pool(p), t(get_dl_dt_engine(p)) {}
    ~tx_pooled_tab()
    {
        if (t != nullptr)
            release_dl_dt_engine(pool, t);
    }
    tx_pooled_tab(const tx_pooled_tab &) = delete;
    tx_pooled_tab &operator=(const tx_pooled_tab &) = delete;
};

struct tx_pooled_string {
    dt_engine *pool;
    d_string *s;
    explicit tx_pooled_string(dt_engine *p) : pool(p), s(get_ds_dt_engine(p)) {}
    ~tx_pooled_string()
    {
        if (s != nullptr)
            release_ds_dt_engine(pool, s);
    }
    tx_pooled_string(const tx_pooled_string &) = delete;
    tx_pooled_string &operator=(const tx_pooled_string &) = delete;
};
