// qv_index_fsearch_query: the ranked fielded search of the legacy index. A parsed query of
// sub-queries (ranking terms, an optional group of required Boolean terms, an optional
// document-type filter, a weight each) is run over a date range with a bounded accumulator
// per sub-query; the weighted sums become a query_result, the documents of one file joined
// into one hit, and the total number of matches is estimated when an accumulator filled.
// Also the older generations of the accumulation and conversion (their merges are in
// qv_index_fsearch_merge_old.h; the phrase check in qv_index_fsearch_phrase.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvidx/qv_index/qv_index_query_statics.h"   // the statistics of one accumulation

struct boolean_term_result;
struct d_string;
struct dd_string;
struct df_tab;
struct dl_tab;
struct internal_bool_query;
struct norm_bool_query;
struct qv_index;
struct query_accumulator;
struct query_context;
struct query_engine;
struct query_result;

constexpr uint32_t FSEARCH_NO_DATE = 100000000;        // "no date filter" and "no position yet"
constexpr uint32_t FSEARCH_DEFAULT_ACCUMULATORS = 1000;
constexpr uint32_t FSEARCH_WIDE_ACCUMULATORS = 15000;   // sort modes 2 and 5

// The query a caller fills; dates are YYYYMMDD numbers, 0 when not given. Text buffers,
// strings and bool_result are the producers' own: the evaluation does not read them.
struct fsearch_parsed_query {
    uint32_t value_a;
    uint32_t nb_accumulators;       // requested accumulator count
    uint32_t value_b;
    uint32_t value_c;
    d_string *text_a;
    d_string *text_b;
    uint32_t date_from;
    uint32_t date_to;
    uint32_t sort_mode;             // 1, 4: date slices; 2, 5: 15000 accumulators
    d_string *text_c;
    uint32_t nb_queries;            // sub-queries
    dl_tab *type_starts;            // per sub-query: first entry in types
    dl_tab *type_counts;            // per sub-query: its document types
    dl_tab *types;                  // flat list of document-type values
    df_tab *weights;                // per sub-query weight
    dl_tab *terms;                  // flat list of ranking term ids
    dl_tab *term_counts;            // per sub-query
    dl_tab *term_starts;            // per sub-query
    d_string *text_d;
    dl_tab *bool_terms;             // flat list of the sub-queries' Boolean terms
    dl_tab *bool_counts;
    dl_tab *bool_starts;
    dl_tab *excluded;               // excluded Boolean terms
    uint32_t nb_excluded;
    dd_string *strings;
    uint32_t ranking_mode;          // 1, 3, 5: relevance first (sort mode below 2); 2: second switch
    uint32_t exhaustiveness;        // 2 or more: every term must match, no early stop
    d_string *text_e;
    boolean_term_result *bool_result;
    // Filled by the query text analysis: words absent from the word table and the closed
    // quoted phrases, NUL-ended in phrase_buffer (its length is the used size) at the
    // offsets of phrase_offsets.
    dd_string *not_found;           // one word per entry
    uint32_t nb_not_found;
    d_string *phrase_buffer;
    dl_tab *phrase_offsets;
    uint32_t nb_phrases;
    norm_bool_query *norm;          // the normalised Boolean query
    uint32_t searchable_bool;       // chooses the estimate of Boolean restrictions
};
// Every table with room for 100, every number 0; null when memory ran out.
fsearch_parsed_query *init_fsearch_parsed_query();
void rm_fsearch_parsed_query(fsearch_parsed_query *query);   // null passes through

// The fielded query attached to a Boolean query: one Boolean query per sub-query.
struct fsearch_query {
    internal_bool_query **queries;   // one per sub-query (owned)
    uint32_t nb_queries;
    norm_bool_query *norm;           // shared with the parsed query (not owned)
    dl_tab *excluded;                // excluded Boolean terms (shared)
    uint32_t nb_excluded;
};

fsearch_query *init_fsearch_query();   // zeroed; null when memory ran out
// Releases every sub-query with rm_internal_bool_query, the array and the record.
void rm_fsearch_query(fsearch_query *query);

// The whole query: sub-queries over index (and its aux index, merged), concordances where
// the index holds them. The number of results.
uint32_t fsearch_query_qv_index(query_result *result, fsearch_parsed_query *parsed, qv_index *index,
                                query_context *context, query_engine *engine);
// Builds and attaches the fielded query and sets the context. 1, or 0 when memory ran out.
int fsearch_preprocess_query_qv_index(internal_bool_query *query, const fsearch_parsed_query *parsed,
                                      qv_index *index, query_context *context, query_engine *engine);
// Every sub-query (date slices for sort modes 1 and 4, or with recent set), weighted,
// summed and converted into result. The number of results.
uint32_t fsearch_multi_acc_qv_index(query_result *result, internal_bool_query *query, qv_index *index,
                                    query_context *context, query_engine *engine, qv_index *other,
                                    uint32_t recent, const fsearch_parsed_query *parsed);
// One sub-query over [date_from, date_to] (date_from FSEARCH_NO_DATE: no date filter) into
// acc; adds the estimate to *total and the full flag to *full. The number of entries.
// The columns of an accumulator: docs the document id (the file id once grouped), scores,
// signed_col the matched-term count, unsigned_col the internal document, and a mask byte
// per ranking term in bytes_buff at entry x terms.
uint32_t fsearch_accumulator_qv_index(query_accumulator *acc, internal_bool_query *query, qv_index *index,
                                      query_context *context, uint32_t sub_query, query_engine *engine,
                                      qv_index *other, uint32_t date_from, uint32_t date_to, uint32_t *total,
                                      uint32_t *full);
// Entries of both by internal document; equal documents (or ids) summed. The count.
uint32_t merge_accumulators_qv_index(query_accumulator *dest, const query_accumulator *first, uint32_t n1,
                                     const query_accumulator *second, uint32_t n2, uint32_t max_count,
                                     const qv_index *index, uint32_t sort_mode);
// The first count entries and the whole mask buffer, dest grown first. The count.
uint32_t cp_accumulator_qv_index(query_accumulator *dest, const query_accumulator *source, uint32_t count);
void apply_weight_field_accumulator(query_accumulator *acc, uint32_t count, float weight);
// Result entries in internal-document order; the files holding the context's fsearch term
// are left out and the total estimate scaled. The number kept.
uint32_t fsearch_accumulator_to_result_qv_index(query_result *result, const query_accumulator *acc,
                                                uint32_t count, const qv_index *index,
                                                const query_context *context);
uint32_t nb_ranking_terms_for_field(const internal_bool_query *query, uint32_t sub_query);   // 0 past them
uint32_t term_for_field(const internal_bool_query *query, uint32_t sub_query, uint32_t position);  // QV_NONE past them

// The same day one calendar month before a YYYYMMDD date (January gives December of the
// year before; a day past the shorter month's end becomes its last day). The recent
// switch ends its first slice there, counted from today's local date.
uint32_t month_before_date_fsearch(uint32_t date);

// Older generations, kept for their callers.
uint32_t fsearch_accumulator_qv_index_old(query_accumulator *acc, internal_bool_query *query, qv_index *index,
                                          query_context *context, uint32_t sub_query, query_engine *engine,
                                          qv_index *other, uint32_t date_from, uint32_t date_to,
                                          uint32_t *total, uint32_t *full);
uint32_t fsearch_accumulator_to_result_qv_index_old(query_result *result, const query_accumulator *acc,
                                                    uint32_t count, const qv_index *index,
                                                    const query_context *context, query_engine *engine);
// Copies without growing: dest must already hold count entries. The count copied.
uint32_t cp_accumulator_qv_index_old(query_accumulator *dest, const query_accumulator *source, uint32_t count);
