// rux_result_side: the side results of a search under the search query's and the result
// set's own names: time cells, concept counts, the merging of the glued parts' alerts,
// Boolean returns and time cells, and the global-information exchange of a distributed
// search. Each is a thin step over its core (rux_time_sampling, rux_concept_counts,
// rux_query_alert, rux_global_info), run on the result set's or query's own tables.
#pragma once

#include <cstdint>

#include "qvix/query/rux_boolean_return.h"

struct accumulator;
struct boolean_term_counts;
struct d_string;
struct dl_tab;
struct rux;
struct rux_concept_types;
struct rux_engine;
struct rux_global_info_result;
struct rux_result;
struct rux_search_query;

// Counts the date of virtual document vdoc (0 when the index has no date for it) in its
// time cell; nothing when the result's unit is 0. 0 when the table could not grow.
int add_time_sample_rux_result(rux_result *result, uint32_t vdoc, const rux *index);
// Adds the time cells of the glued parts in state 1, taking each one's unit.
int finish_time_sampling_rux_result(rux_result *result);

int populate_concept_type_mask_rux_result(rux_result *result, const rux_concept_types *types, uint32_t type_id);
int count_concept_boolean_term_rux_result(rux_result *result, const rux_concept_types *types, uint32_t word_id);
void count_concept_type_rux_result(rux_result *result, const rux_concept_types *types, uint32_t type_id);

// Merges the glued parts' alerts (the first MAPPING one) and Boolean returns, each field
// cut to the query's MAXBLN. The result's alert record is made when it has none. 1, or 0
// when memory ran out.
int finish_query_alert_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                  rux_engine *engine);

// The Boolean terms of an index as the Boolean return reads them: the document table or a
// live builder (the patched lists when the index has a patch), the word table's strings and
// the standard forms' frequencies. Every search path over an index counts through this one.
struct index_boolean_terms {
    const rux *index;
    rux_engine *engine;
    rux_result *concepts;   // the terms are also counted for this result's concepts; null: not
    dl_tab *patched;        // the caller's scratch for the patched lists (needed with a patch)
};
boolean_term_source boolean_term_source_of_index(index_boolean_terms *terms);
// What the request asks of the Boolean return.
boolean_return_request boolean_return_request_of(const rux_search_query *query);

// The Boolean return of a local search into the result's list (cleared first): the terms of
// the accumulated virtual documents (patched when the index has a patch) under the query's
// BLNRTN prefixes, scored by each prefix's BLNSORT measure, at most MAXBLN per prefix, counts
// scaled by the result's nb_doc per accumulated document. Concept terms are counted for the
// result when the query asks for a concept return and the index has concept types. 1, or 0
// when memory ran out (the list is then incomplete).
int compute_boolean_return_rux_search_query(rux_result *result, const accumulator *acc,
                                            const rux_search_query *query, const rux *index, rux_engine *engine);
// The score of a term counted count times under BLNRTN entry (from 1), by that entry's
// BLNSORT and BLNFBAL; stats gives the scaled count and the estimated hits (its other
// fields are filled here). df is that of the term's standard form; a live builder that does
// not hold that form scores 0.
uint32_t boolean_term_count_to_relevancy(uint32_t term, uint32_t count, uint32_t entry, boolean_term_counts *stats,
                                         const rux *index, const rux_search_query *query, rux_engine *engine);

// A component's global information: the frequency of every query term (in term order, each
// iterator initiated over the index) and the index's number of documents. An index other
// than a single local one raises "global information needs a single index" (code 0) and
// leaves info alone: 0. 1 otherwise, or 0 when memory ran out.
int do_global_information_request_search_query_rux(rux_global_info_result *info, const rux_search_query *query,
                                                   rux *index, rux_engine *engine);

// The query takes info's number of documents and term frequencies as its global values,
// then its request text carries them after the command word. A request text without a
// blank raises "query structure malformated" (code 0) and is kept: 0.
int update_global_information_rux_search_query(rux_search_query *query, const rux_global_info_result *info);
// out becomes "NB_GLOBAL_DOCS=n\nNB_ORS=k\n" and one line per global frequency of the query.
int global_information_to_string_rux_search_query(d_string *out, const rux_search_query *query);
// Points the request text at one component index (its INDEX_PREFIX value replaced or
// inserted); a malformed text raises "query structure malformated" (code 0): 0.
int set_index_path_rux_search_query(rux_search_query *query, const char *prefix);
