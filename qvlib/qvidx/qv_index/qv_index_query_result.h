// What a ranked query over a legacy index returns: the documents with their weights and
// external ids, per-document information and concordances, the normalised Boolean query,
// the transparency record and alerts; the two ways the result heap is emptied into it (by
// weight, by date), the two merges of a result over an index with one over its aux index,
// and the text forms. Getters do not check the position they are given.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct d2_strings;
struct dd_string;
struct df_tab;
struct dl_tab;
struct dl2_tab;
struct idx_transparency;
struct qv_index;
struct qv_query_heap;
struct query_context;
struct query_engine;

// The conjunction over the groups of the disjunction of each group's term ids.
struct norm_bool_query {
    uint32_t nb_groups;
    dl_tab *group_sizes;           // entry i: terms of group i
    dl2_tab *terms;                // entry (i, j): the j-th term id of group i
};

struct query_alert_result {
    uint32_t nb_alerts;
    d_strings *names;
    dl_tab *line_counts;           // entry a: lines of alert a
    d2_strings *lines;             // entry (a, j): line j of alert a
};

struct query_result {
    uint32_t use_count;
    int32_t owner;
    uint32_t total;                // matching documents, possibly more than returned
    uint32_t count;                // returned documents
    dl_tab *docs;                  // internal ids; aux documents offset in a merged result
    dl_tab *extern_ids;
    df_tab *weights;
    dl_tab *doc_values;            // per-document values of the fsearch query
    norm_bool_query *bool_query;
    d_string *text;
    idx_transparency *transparency;
    dd_string *infos;              // entry i: information string of returned document i
    dd_string *concordances;       // entry i: concordance text of returned document i
    int64_t syntax_error;
    query_alert_result *alerts;
};

struct query_result_format {
    uint32_t use_count;
    int32_t owner;
    int32_t value;                 // 0; read by nothing
};

// The triple the date flush sorts.
struct query_date_triple {
    uint32_t date;
    uint32_t pop;                  // pop number, 0 for the smallest weight
    uint32_t weight;               // integer part of the weight
};

// Result. init_ gives null only when memory ran out; rm_ follows the sharing rule.
query_result *init_query_result();
void clear_query_result(query_result *result);
void rm_query_result(query_result *result, int32_t owner);
uint32_t get_nb_doc_query_result(const query_result *result);
int32_t get_external_doc_id_query_result(const query_result *result, uint32_t i);
void get_doc_cosine_query_result(const query_result *result, uint32_t i, float *weight);
idx_transparency *get_transparency_query_result(const query_result *result);   // borrowed

query_result_format *init_query_result_format();
void rm_query_result_format(query_result_format *format, int32_t owner);
// "Number of documents: N" then "\nDoc: <extern id>\t<weight>" per document; 1, or 0 when
// growth failed.
int format_query_result(d_string *out, const query_result *result, const qv_index *index,
                        const query_result_format *format);

// Both flushes leave the heap empty and give the number of documents written.
uint32_t flush_tqheap_into_query_result(query_result *result, qv_query_heap *heap,
                                        const query_context *context, int transparency);
// dates2 (may be null) holds the dates of documents from offset on.
uint32_t flush_sortedbyDate_tqheap_into_query_result(query_result *result, qv_query_heap *heap,
                                                     const dl_tab *dates, const dl_tab *dates2,
                                                     uint32_t offset, const query_context *context);
// Concatenation: first's documents, then second's with offset added; not re-ranked.
uint32_t merge_query_result_qv_index(query_result *result, const query_result *first,
                                     const query_result *second, query_engine *engine, uint32_t offset,
                                     const query_context *context, const qv_index *index,
                                     const qv_index *aux, int32_t ignored);
// Re-ranking through the engine's heap and the date flush; the context's maximum results kept.
uint32_t merge_query_result_qv_index_old(query_result *result, const query_result *first,
                                         const query_result *second, query_engine *engine, uint32_t offset,
                                         const query_context *context, const qv_index *index,
                                         const qv_index *aux, int transparency);

// Normalised Boolean query.
norm_bool_query *init_norm_bool_query();
void clear_norm_bool_query(norm_bool_query *query);
void copy_norm_bool_query(norm_bool_query *dest, const norm_bool_query *source);
void free_norm_bool_query(norm_bool_query *query);

// Alerts.
query_alert_result *init_query_alert_result();
void clear_query_alert_result(query_alert_result *alerts);
void free_query_alert_result(query_alert_result *alerts);
int add_query_alert_result(query_alert_result *alerts, const char *name, const char *line);   // 1
// "ALERT=name\n", its lines each followed by "\n", "END_ALERT\n" per alert; 1, or 0 when
// growth failed.
int to_string_query_alert_result(d_string *out, const query_alert_result *alerts);

// The four date orders as qsort-style comparisons (negative: a first).
int compare1(const void *a, const void *b);   // integer weight descending, then date descending
int compare2(const void *a, const void *b);   // date descending, then pop number descending
int compare3(const void *a, const void *b);   // integer weight descending, then date ascending
int compare4(const void *a, const void *b);   // date ascending, then pop number ascending
