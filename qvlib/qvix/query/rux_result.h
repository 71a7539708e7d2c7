// rux_result: a result set, the ranked virtual documents of one query over one index with
// what the reply needs about each, the counts and the side results. A local FSEARCH fills
// it from its accumulator (the collecting step); a result over several components glues
// their results as parts and merges them (the finishing step). Both rank with the
// engine's bounded heap, one comparison per sort mode, so n candidates cost
// O(n log(TO+1)) and the kept ranks are 0..TO (FROM is the reply writer's business).
#pragma once

#include <cstdint>

#include "qvix/index/rux.h"

struct accumulator;
struct bsockin;
struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct dp_tab;
struct qql_result;
struct rux;
struct rux_engine;
struct rux_global_info_result;
struct rux_query_alert_result;
struct rux_search_query;

// auth_value of an access-controlled document whose index keeps no authorisation type:
// RUX_AUTH_TYPE_NOT_STORED (rux.h); the authenticator decides where it goes.

// Sort modes (SORT) the result knows.
constexpr int32_t RUX_SORT_COUNT_NEWEST = 0;
constexpr int32_t RUX_SORT_COUNT_OLDEST = 1;
constexpr int32_t RUX_SORT_REL = 2;
constexpr int32_t RUX_SORT_NEWEST = 3;
constexpr int32_t RUX_SORT_OLDEST = 4;
constexpr int32_t RUX_SORT_TIME_SAMPLING_ONLY = 5;
constexpr int32_t RUX_SORT_FIELD_NUM_BIGGEST = 6;
constexpr int32_t RUX_SORT_FIELD_NUM_SMALLEST = 7;
constexpr int32_t RUX_SORT_FIELD_DESC = 8;
constexpr int32_t RUX_SORT_FIELD_ASC = 9;
constexpr int32_t RUX_SORT_TYPE_REL = 10;
constexpr int32_t RUX_SORT_TYPE_COUNT_NEWEST = 11;
constexpr int32_t RUX_SORT_FIELD_DESC_NEWEST = 12;
constexpr int32_t RUX_SORT_FIELD_ASC_NEWEST = 13;
constexpr int32_t RUX_SORT_COUNT_NEWEST_REL = 14;
constexpr int32_t RUX_SORT_COUNT_OLDEST_REL = 15;
constexpr int32_t RUX_SORT_INT_SORTER_DESC = 16;
constexpr int32_t RUX_SORT_INT_SORTER_ASC = 17;
constexpr int32_t RUX_SORT_COUNT_NEWEST_INT_SORTER = 18;
constexpr int32_t RUX_SORT_COUNT_OLDEST_INT_SORTER = 19;
constexpr int32_t RUX_SORT_COUNT_REL = 20;
constexpr int32_t RUX_SORT_PLANE_DISTANCE = 21;
constexpr int32_t RUX_SORT_FIELD_NUM_NEWEST = 22;
constexpr int32_t RUX_SORT_FIELD_NUM_REL = 23;
constexpr int32_t RUX_SORT_NONE = 24;
constexpr int32_t RUX_SORT_MATCH_COUNT_REL = 25;
constexpr int32_t RUX_SORT_SPHERE_DISTANCE = 26;
constexpr int32_t RUX_SORT_EXPRESSION = 27;

// Floats this close rank as equal (then collection order decides).
constexpr double RUX_RESULT_FLOAT_TOLERANCE = 1e-5;

struct rux_result {
    rux_query_alert_result *alerts;      // owned; null until alerts are collected
    int32_t state;                       // 0 empty, 1 filled from one index, 2 glued from parts
    uint32_t error;                      // 1 when a remote reply could not be read; carried up from parts
    uint32_t nb_parts;
    dp_tab *parts;                       // rux_result *, glue order; borrowed
    uint32_t nb_doc_returned;            // ranks held, at most TO+1
    uint32_t nb_doc;                     // matching documents
    // Per rank (0 best), valid below nb_doc_returned.
    dl_tab *doc_id;
    dl_tab *date;
    dl_tab *word_count;
    dl_tab *sort_value;                  // int sorter (modes 16 to 19) or a BSEARCH's integer key
    df_tab *wt;                          // relevance; the distance in modes 21, 26; types matched in 11
    df_tab *base_wt;
    df_tab *proximity;
    df_tab *position;
    df_tab *density;
    df_tab *freshness;
    dl_tab *types_matched;
    d_strings *url;
    d_strings *info;                     // "name=value" lines
    d_strings *bln;
    d_strings *auth;
    dl_tab *auth_value;
    d_strings *ccd;
    // Side results.
    uint32_t nb_blnrtns;
    d_strings *blnrtn;
    dl_tab *blnrtn_count;
    int32_t ping_version;                // -1 none
    d_string *get_doc_path;
    uint32_t get_doc;
    qql_result *qa_result;               // owned; null until a question is answered
    dl_tab *time_samples;
    uint32_t time_sampling_unit;         // 0 none, 1 day, 2 month (default), 3 year
    uint32_t nb_time_samples;
    d_string *info_request_words;
    uint32_t info_request;
    uint32_t nb_concept_types;
    dl_tab *concept_type_counts;
    uint32_t nb_concept_terms;
    dl_tab *concept_term_counts;
    rux_global_info_result *global_info; // owned; null until global information is asked for
    bsockin *remote_reader;              // the pending remote query's reader; never freed here
};

// Life cycle. init_ gives an empty result (ping_version -1, time_sampling_unit 2) or null
// when no memory; rm_ frees every table, the alert and global-information records and the
// record, never the remote reader; null passes.
rux_result *init_rux_result();
void rm_rux_result(rux_result *result, int32_t owner);
// Empties for the next query: counts, state, flags and string tables; number tables
// indexed by rank are overwritten later and kept.
void clear_rux_result(rux_result *result);

// Getters of rank i; strings are borrowed ("" past the ranks).
uint32_t get_nb_doc_returned_rux_result(const rux_result *result);
uint32_t get_nb_doc_rux_result(const rux_result *result);
float get_wt_rux_result(const rux_result *result, uint32_t i);
const char *get_info_rux_result(const rux_result *result, uint32_t i);
const char *get_bln_rux_result(const rux_result *result, uint32_t i);
uint32_t get_date_rux_result(const rux_result *result, uint32_t i);
uint32_t get_word_count_rux_result(const rux_result *result, uint32_t i);
const char *get_url_rux_result(const rux_result *result, uint32_t i);
const char *get_ccd_rux_result(const rux_result *result, uint32_t i);
uint32_t get_nb_blnrtns_rux_result(const rux_result *result);
const char *get_blnrtn_rux_result(const rux_result *result, uint32_t i);
uint32_t get_blnrtn_count_rux_result(const rux_result *result, uint32_t i);
// Empties out, then copies the rest of the first info line of rank i that begins with
// name (a prefix match), one '=' right after the name skipped. No such line: out stays empty.
void get_info_field_rux_result(d_string *out, const rux_result *result, uint32_t i, const char *name);

// The collecting step of a local FSEARCH: ranks the accumulator's entries by the query's
// sort mode into ranks 0..TO and sets state 1. Modes 5, 24, 25 and unknown ones collect
// nothing (state stays 0). The distance modes without coordinates or query location raise
// "ERROR CODE 43897560: this sort method is not supported for the index" (code 0). Modes
// 10, 11, 21 and 26 rewrite the accumulator's hits or relevance as their keys. First, when
// the query has BLNRTN values (or asks for a concept return over an index with concept
// types), the Boolean return is computed. Access strings and authorisation types
// (general_get_auth_type_rux) go into auth and auth_value when the query needs authentication; Boolean terms and concordance lines are
// left out while it only collects documents to authorise.
void flush_from_accumulator_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                       const rux *index, rux_engine *engine);
// Its second half: pops the engine's heap into the ranks, worst first.
void pop_sheap_accumulator_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                      const rux *index, rux_engine *engine);
// Collecting steps of the modes whose keys are strings or packed records.
void sort_by_field_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                              const rux *index, rux_engine *engine, int descending);
void sort_by_field_newest_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                     const rux *index, rux_engine *engine, int descending);
void sort_by_type_and_count_and_newest_rux_result(rux_result *result, accumulator *acc,
                                                  const rux_search_query *query, const rux *index,
                                                  rux_engine *engine);
void sort_by_count_date_rel_rux_result(rux_result *result, accumulator *acc, const rux_search_query *query,
                                       const rux *index, rux_engine *engine, int newest);

// Heap comparisons over packed keys: 1 when a ranks before b, -1 after, 0 only for the same
// key; equal keys rank by address (collection order).
int cmp_by_count_newest_rux_result(const void *a, const void *b);
int cmp_by_count_oldest_rux_result(const void *a, const void *b);
int cmp_by_pure_rel_rux_result(const void *a, const void *b);
int cmp_by_pure_newest_rux_result(const void *a, const void *b);
int cmp_by_pure_oldest_rux_result(const void *a, const void *b);
int cmp_by_numerical_field_biggest_rux_result(const void *a, const void *b);
int cmp_by_numerical_field_smallest_rux_result(const void *a, const void *b);
int cmp_by_field_rux_result(const void *a, const void *b);
int cmp_by_field_reverse_rux_result(const void *a, const void *b);
int cmp_by_type_and_rel_rux_result(const void *a, const void *b);
int cmp_by_type_count_newest_rux_result(const void *a, const void *b);
int cmp_by_field_newest_rux_result(const void *a, const void *b);
int cmp_by_field_reverse_newest_rux_result(const void *a, const void *b);
int cmp_by_count_newest_rel_rux_result(const void *a, const void *b);
int cmp_by_count_oldest_rel_rux_result(const void *a, const void *b);
int cmp_by_count_newest_int_sorter_rux_result(const void *a, const void *b);
int cmp_by_count_oldest_int_sorter_rux_result(const void *a, const void *b);
int cmp_by_count_rel_rux_result(const void *a, const void *b);
int cmp_by_distance_rux_result(const void *a, const void *b);
int cmp_by_numerical_field_biggest_and_newest_first_rux_result(const void *a, const void *b);
int cmp_by_numerical_field_smallest_and_newest_first_rux_result(const void *a, const void *b);
int cmp_by_numerical_field_biggest_and_relevancy_rux_result(const void *a, const void *b);
int cmp_by_numerical_field_smallest_and_relevancy_rux_result(const void *a, const void *b);
// Mode 27: the query's sort expression over two key records of the collecting step.
int cmp_by_sortexpr_rux_result(const void *a, const void *b);

// Compares two pairs of unsigned integers: -1 when pair a is greater (first value, then
// second), 1 when smaller; equal pairs by address (1 when a is lower), 0 for the same pair.
int compare_two_int(const void *a, const void *b);

// Iterators for an embedding host over a caller's string, cut in place with NULs and
// repaired on the next call. A first call has a null name (line). 1 with the outputs set
// while an item is found, else 0 with null outputs and the string as it was.
int info_iterator_rux_result(char **cursor, char **name, char **value);    // "name=value\n..."
int bln_iterator_rux_result(char **cursor, char **name, char **value);     // "name:value; ..."
int ccdline_iterator_rux_result(char **cursor, char **line);               // after each "ccdline="

// Merging the results of the components of an index.
// Appends every source in state 1 to the parts (in source order), carries any source's
// error and sets the state to 2.
void glue_rux_result(rux_result *result, rux_result *const *sources, uint32_t n);
// The finishing step chosen by the query's sort mode: mode 24 concatenates, 5 and unknown
// modes merge nothing.
void finish_rux_result(rux_result *result, const rux_search_query *query, const rux *index, rux_engine *engine);
// The finishing steps of one mode each: the parts' ranks in part then rank order ranked
// into 0..TO, nb_doc the parts' sum; auth, auth_value and doc_id come along when the query
// needs authentication.
void finish_by_count_date_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                     rux_engine *engine, int newest);
void finish_by_pure_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                   rux_engine *engine);
void finish_by_date_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                               rux_engine *engine, int newest);
void finish_by_numerical_field_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                          rux_engine *engine, int biggest);
void finish_by_field_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                rux_engine *engine, int descending);
void finish_by_type_and_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                       rux_engine *engine);
void finish_by_type_and_count_and_newest_rux_result(rux_result *result, const rux_search_query *query,
                                                    const rux *index, rux_engine *engine);
void finish_by_field_newest_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                       rux_engine *engine, int descending);
void finish_by_count_date_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                         rux_engine *engine, int newest);
void finish_by_int_sorter_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                     rux_engine *engine, int descending);
void finish_by_count_date_int_sorter_rux_result(rux_result *result, const rux_search_query *query,
                                                const rux *index, rux_engine *engine, int newest);
void finish_by_count_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                    rux_engine *engine);
void finish_by_distance_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                   rux_engine *engine);
void finish_by_numerical_field_and_newest_first_rux_result(rux_result *result, const rux_search_query *query,
                                                           const rux *index, rux_engine *engine, int biggest);
void finish_by_numerical_field_and_relevancy_rux_result(rux_result *result, const rux_search_query *query,
                                                        const rux *index, rux_engine *engine, int biggest);
void finish_by_match_count_rel_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                          rux_engine *engine);
// Mode 27: the query's sort expression valued over each part's tables (distances over the
// coordinates of the part's own component index). No expression, or an index of a part that
// cannot give a value the tree needs (after "ERROR CODE 9234560: ..."), merges nothing.
void finish_by_sortexpr_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                   rux_engine *engine);
// Mode 24: url, info, ccd (and bln with BLNDISP) of every part's ranks in order; the
// ranks kept are capped at TO+1.
void finish_without_sort_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                                    rux_engine *engine);
// Their common second half: pops the engine's heap into the ranks, worst first.
void finish_sheap_rux_result(rux_result *result, const rux_search_query *query, const rux *index,
                             rux_engine *engine);
