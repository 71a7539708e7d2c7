// rux_boolean_return: the Boolean return of a search. For each BLNRTN prefix of a request,
// the Boolean terms (field-value terms of the virtual documents) found among the
// accumulated documents, scored by the prefix's BLNSORT measure, at most MAXBLN per prefix,
// best first.
#pragma once

#include <cstdint>

struct d_strings;
struct df_tab;
struct dl_tab;

// The list a result set carries: term strings and their counts, in output order.
struct rux_boolean_return {
    uint32_t nb_terms;
    d_strings *terms;
    dl_tab *counts;
};

rux_boolean_return *init_rux_boolean_return();   // empty; null when no memory
void clear_rux_boolean_return(rux_boolean_return *list);
void rm_rux_boolean_return(rux_boolean_return *list, int32_t owner);   // null passes
// Appends one term; 0 when a table could not grow.
int add_rux_boolean_return(rux_boolean_return *list, const char *term, int32_t count);

// What the request asks: the BLNRTN values in order, and per value (same index) its
// BLNSORT measure and BLNFBAL balance; missing ones count as 0.
struct boolean_return_request {
    const d_strings *prefixes;
    uint32_t nb_prefixes;
    const dl_tab *sorts;
    const df_tab *fbals;
    uint32_t max_bln;   // MAXBLN: 0 keeps none, 100000000 or more keeps all
    // Values given of each; the tables may hold stale values of an earlier request past them.
    uint32_t nb_sorts;
    uint32_t nb_fbals;
};

// Where the terms come from: the document table (patched when the index has a patch), the
// word table, and the frequencies of the terms' standard forms.
struct boolean_term_source {
    void *context;
    // The Boolean term ids of virtual document vdoc; their number.
    uint32_t (*terms_of)(void *context, uint32_t vdoc, const uint32_t **ids);
    // The term's string; null for an unknown id, which is then skipped.
    const char *(*term_string)(void *context, uint32_t id);
    // Document frequency of the term's standard form ("st" in place of its first two
    // characters); -1 when a live builder does not hold that form, which scores 0.
    int64_t (*std_df)(void *context, uint32_t id);
    // Optional: counts the term for the result's concepts (asked for a concept return).
    void (*count_concept)(void *context, uint32_t id);
    uint32_t nb_docs;   // N: documents (posting units) of the index
};

// Fills out (cleared first) from the accumulated virtual documents. estimated_hits is the
// result's estimated number of hits; counts are written scaled by hits per accumulated
// document. 1, or 0 when memory ran out (out is then incomplete). It is the two steps
// below: every document counted, then one ranking.
int compute_boolean_return(rux_boolean_return *out, const uint32_t *vdocs, uint32_t nb_vdocs,
                           uint32_t estimated_hits, const boolean_return_request &request,
                           const boolean_term_source &source);

// The two steps apart, for a search that meets its documents one at a time. The counts
// keep one slot per Boolean term met, in order of first occurrence; clearing keeps their
// room, so a worker reuses one record for every query.
struct boolean_return_counts;
boolean_return_counts *init_boolean_return_counts();   // null when no memory
void clear_boolean_return_counts(boolean_return_counts *counts);
void free_boolean_return_counts(boolean_return_counts *counts);   // null passes
// Counts the Boolean terms of one virtual document (and offers each to the concept count).
// 1, or 0 when memory ran out.
int count_boolean_terms_boolean_return(boolean_return_counts *counts, uint32_t vdoc,
                                       const boolean_return_request &request, const boolean_term_source &source);

// How the ranking scales: the measures read count × count_scale (truncated) as the scaled
// count and estimated_hits as the hits; each kept term is written with its score ×
// output_scale (truncated; 1 writes the score itself).
struct boolean_return_scale {
    uint32_t estimated_hits;
    float count_scale;
    float output_scale;
};
// Appends to out, prefix by prefix in BLNRTN order, at most MAXBLN terms each, greatest
// score first (of equal scores the term first met later). 1, or 0 when memory ran out.
int rank_boolean_return(rux_boolean_return *out, const boolean_return_counts *counts,
                        const boolean_return_scale &scale, const boolean_return_request &request,
                        const boolean_term_source &source);

// The entry (from 1) of the shortest prefix of term among the BLNRTN values, 0 for none.
// An empty value prefixes nothing; of equal values the later one decides.
uint32_t boolean_return_entry(const char *term, const d_strings *prefixes, uint32_t nb_prefixes);
