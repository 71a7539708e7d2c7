// qv_index_arank: why one document of a legacy index is relevant to a query. The positions
// of a term in a document (from the occurrence data, plain table or .tocc file), and the
// term, phrase and combined relevance of the document, each query word weighted by its
// document frequency in a caller-given reference dictionary. Reads only; the dictionary
// and the engine are the caller's.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier;
struct classifier_engine;
struct dl_tab;
struct internal_query;
struct qv_index;
struct query_context;
struct query_engine;

constexpr double ARANK_REFERENCE_DOCS = 24649308.0;   // documents of the reference list
constexpr uint32_t ARANK_UNKNOWN_TERM = 100000000;   // a query word the index does not hold

// The positions of term in document doc into out (grown as needed); their number, 0 (out
// untouched) when the term does not occur there. Needs postings with occurrence offsets
// (td_width 3 or more); occurrence data that cannot be read raises and gives 0.
uint32_t get_tocc_qv_index(dl_tab *out, uint32_t term, uint32_t doc, const qv_index *index);

// The weight of a word: ln(24649308 / f), f the leading decimal number of the word's entry
// in dictionary (separator "/"); 1 when the word is absent, has no number or the number is
// 0. A null dictionary gives f = 1. engine is the dictionary's scratch (may be null).
double reference_weight_qv_index(const char *word, const classifier *dictionary, classifier_engine *engine);

// The three values of one document.
struct arank_values {
    double term;        // T: weighted share of the document's tokens
    double phrase;      // P: weight share of the terms next to another query term
    double combined;    // C
};

// Relevance of doc for a prepared query. Writes "term relevance=%f\nphrase relevance=%f\n
// combined relevance=%f\n" to out when out is not null and gives C. A document of length 0,
// or weights summing to 0, gives 0 for the values that would divide by them.
double get_arank_qv_index(const internal_query *query, const qv_index *index, uint32_t doc,
                          const classifier *dictionary, const query_context *context, FILE *out);
// The same, with the three values in values (may be null).
double get_arank_values_qv_index(arank_values *values, const internal_query *query, const qv_index *index,
                                 uint32_t doc, const classifier *dictionary);

// Prepares text in the engine's internal query and gives get_arank_qv_index of it; a query
// with no term the index holds writes the three values as 0 and gives 0.
double lookup_arank_doc_query_qv_index(uint32_t doc, const char *text, qv_index *index, query_engine *engine,
                                       const classifier *dictionary, query_context *context, FILE *out);
