// rux_result_side: the side results of a search under the search query's and the result
// set's own names: time cells, concept counts, the merging of the glued parts' alerts,
// Boolean returns and time cells, and the global-information exchange of a distributed
// search. Each is a thin step over its core (rux_time_sampling, rux_concept_counts,
// rux_query_alert, rux_global_info), run on the result set's or query's own tables.
#pragma once

#include <cstdint>

struct d_string;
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

// The query takes info's number of documents and term frequencies as its global values,
// then its request text carries them after the command word. A request text without a
// blank raises "query structure malformated" (code 0) and is kept: 0.
int update_global_information_rux_search_query(rux_search_query *query, const rux_global_info_result *info);
// out becomes "NB_GLOBAL_DOCS=n\nNB_ORS=k\n" and one line per global frequency of the query.
int global_information_to_string_rux_search_query(d_string *out, const rux_search_query *query);
// Points the request text at one component index (its INDEX_PREFIX value replaced or
// inserted); a malformed text raises "query structure malformated" (code 0): 0.
int set_index_path_rux_search_query(rux_search_query *query, const char *prefix);
