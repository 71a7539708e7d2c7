// The explanation of a ranked query's scores: the returned documents with their relevances,
// the terms used with their frequency and weight, and per term the documents it contributed
// to. Filled by the queries when their transparency switch is on; owned by a query result.
#pragma once

#include <cstdint>

struct d_string;
struct dd_string;
struct df_tab;
struct dl_tab;
struct dp_tab;

struct idx_transparency {
    uint32_t nb_terms;
    dl_tab *term_ids;
    dd_string *term_tokens;        // one text per term
    dl_tab *term_freqs;
    df_tab *term_weights;
    dl_tab *nb_docs_term_contributed;
    dp_tab *term_docs;             // per term a dl_tab, owned
    dp_tab *term_relevances;       // per term a df_tab, owned
    uint32_t nb_docs;
    dl_tab *docs;
    df_tab *relevances;
};

// Null only when memory ran out. Every table starts with room for 1000 entries.
idx_transparency *init_idx_transparency();
void free_idx_transparency(idx_transparency *record);   // every table it owns; null passes
// Term t's document list / relevance list, made on first use; null when memory ran out.
dl_tab *term_docs_idx_transparency(idx_transparency *record, uint32_t term);
df_tab *term_relevances_idx_transparency(idx_transparency *record, uint32_t term);
// Empties text and writes the record's text form into it; 1, or 0 when growth failed.
int to_string_idx_transparency(d_string *text, const idx_transparency *record);
