// qv_index_accumulator_query: the ranked queries of the legacy index. A free-text query
// becomes word ids, rarest first; every document holding query words scores the sum, over
// those words, of tf x (ln((N + 1) / F))^2; the best documents go to a query_result. Three
// variants share one accumulation: the standard query, the weighted query (caller-given word
// and document-word weights) and the Boolean accumulator query (document filters and
// transparency). The accumulation steps over plain arrays are public so that the
// variants, and their tests, share one exact implementation.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct internal_bool_query;
struct internal_query;
struct qv_index;
struct query_context;
struct query_engine;
struct query_result;

// The weight of a word of document frequency ft in a query over nb_docs documents:
// (ln((nb_docs + 1) / ft))^2 in double precision; 0 for ft 0 (such a word is never scored).
double word_weight_qv_index(uint32_t nb_docs, uint32_t ft);

// Always 1.0: scores are not normalised by document length.
double get_doc_weight_qv_index(const qv_index *index, uint32_t doc);
int next_doc_internal_qv_index();   // 1

// postings: count postings of width numbers each (document first, then tf), ascending by
// document. The first posting at or after pos whose document is at least doc, or QV_NONE.
uint32_t skip_doc_doc_list(const uint32_t *postings, uint32_t count, uint32_t width, uint32_t pos, uint32_t doc);
// docs: the document ids of an accumulation, ascending. The first position after pos and
// below bound whose document is at least doc, or 0 when there is none.
uint32_t skip_pos_accumulator(const uint32_t *docs, uint32_t bound, uint32_t pos, uint32_t doc);

// One term's contribution to the accumulation. The posting at f adds
// tf x (1 + doc_word_weights[base + d]) x weight when doc_word_weights is set (d the
// posting's document), else tf x weight. accept, when set, is asked for every posting that
// would open or raise an entry in a merge pass; the update pass asks nothing (its documents
// have passed already).
struct accumulation_term {
    const uint32_t *postings;        // count x width numbers
    uint32_t count;
    uint32_t width;                  // 2 or more; tf is the second number
    double weight;
    const float *doc_word_weights;   // or null
    uint64_t doc_word_weights_size;  // entries of doc_word_weights; beyond them G is 0
    uint32_t base;                   // this word's first entry in doc_word_weights
    bool (*accept)(void *data, uint32_t doc);  // or null: every document passes
    void *data;
};

// The accumulation itself: docs/scores of n entries, room for capacity (M) entries.
struct accumulation {
    uint32_t *docs;
    double *scores;
    uint32_t n;
};

// Adds a term to cur. While cur has room (n < M) a merge pass writes cur and the postings,
// both in document order, into next (room for M entries) and returns 1: next is then the
// current accumulation; once full (n >= M), or for the part of a merge left when next fills,
// postings only raise entries already there (update pass). Returns 0 when cur was updated in
// place (next untouched).
int accumulate_term_qv_index(accumulation *cur, accumulation *next, uint32_t capacity, const accumulation_term *term);
// The update pass alone over acc from entry k and posting f on.
void update_accumulation_qv_index(accumulation *acc, uint32_t capacity, const accumulation_term *term, uint32_t k,
                                  uint32_t f);

// The accumulation of a whole query over one index: two accumulations of room M that take
// turns and a postings table, made once per query (or kept by a thread between queries).
struct accumulator_buffers {
    uint32_t capacity;          // M
    uint32_t *docs[2];
    double *scores[2];
    dl_tab *postings;
};
int init_accumulator_buffers(accumulator_buffers *buffers, uint32_t capacity);   // 1, or 0 when no memory
void rm_accumulator_buffers(accumulator_buffers *buffers);

// How a query scores. N counts the index's and other's documents; F(w) adds other's ft[w]
// for a w not above its max_term.
struct accumulation_options {
    int limit_first;                 // the first term reads at most M postings
    const float *word_weights;       // per word id, replacing W(w); or null
    uint32_t word_weights_size;
    const float *doc_word_weights;   // G, or null
    uint64_t doc_word_weights_size;
    const int32_t *bases;            // per word id, with G
    uint32_t bases_size;
    bool (*accept)(void *data, uint32_t doc);   // merge-pass filter, or null
    void *data;
    void (*before_term)(void *data);            // called before each term, or null
    void *before_term_data;
    const query_context *context;    // its relevance test runs before accept; or null
};

// Runs the terms, in order, over index; the final accumulation (pointing into buffers).
// terms_weights, when not null, receives W(w) (or the given weight) of each term and
// terms_ft F(w); a term without postings gets 0 in both.
accumulation accumulate_terms_qv_index(accumulator_buffers *buffers, const uint32_t *terms, uint32_t count,
                                       const qv_index *index, const qv_index *other,
                                       const accumulation_options *options, double *terms_weights,
                                       uint32_t *terms_ft);

// Clears heap and pushes every entry (d, score / 1.0) of acc in document order, so that of
// equal scores at the cut-off the lower document ids stay. The entries pushed.
struct qv_query_heap;
uint32_t fill_heap_qv_index(qv_query_heap *heap, const accumulation *acc, const qv_index *index);

// Term ranking over plain arrays: order receives the positions (into freqs) of the terms
// kept, rarest first (equal frequencies in their query order); the number kept. max_terms
// 100000000 keeps them all; with divisor D not 0 and the kept frequencies summing below
// T = min(nb_docs / D, 100), raised to 20 when at most 20, one more term is appended: the
// first of the rest whose frequency brings the sum to T, else the most frequent of all.
uint32_t rank_terms_qv_index(uint32_t *order, const uint32_t *freqs, uint32_t count, uint32_t max_terms,
                             uint32_t divisor, uint32_t nb_docs);

// The document filters of the Boolean accumulator query, in their order: the relevance
// test (when set), the Boolean groups (each group 1 .. group_count must hold a term among
// the Boolean terms of the document's group; an empty group rejects everything; a document
// beyond the groups table has no Boolean terms), the document types, the required sets
// (an index without fast_sets passes none) and the disabled flags (with other). Usable as
// accumulation_term::accept with the filter as data.
struct bool_doc_filter {
    const internal_bool_query *query;
    const qv_index *index;
    const qv_index *other;                       // or null
    bool (*relevant)(void *data, uint32_t doc);  // or null
    void *relevant_data;
    dl_tab *terms;                               // scratch for the Boolean terms; made by init_
};
// Fills the filter; 1, or 0 when memory ran out. rm_ frees its scratch only.
int init_bool_doc_filter(bool_doc_filter *filter, const internal_bool_query *query, const qv_index *index,
                         const qv_index *other);
void rm_bool_doc_filter(bool_doc_filter *filter);
bool accept_bool_doc_filter(void *filter, uint32_t doc);

// The queries. Each returns the number of result documents, except the Boolean query (0;
// the count is the result's).
int query_standard_qv_index(d_string *out, const char *text, qv_index *index);
int query_qv_index(query_result *result, const char *text, qv_index *index, query_context *context,
                   query_engine *engine);
void preprocess_query_qv_index(internal_query *query, const char *text, qv_index *index, query_context *context,
                               query_engine *engine);
void sort_ranking_terms_internal_query(internal_query *query, qv_index *index, query_context *context,
                                       query_engine *engine);
int internal_query_qv_index(query_result *result, internal_query *query, qv_index *index, query_context *context,
                            query_engine *engine);
int accumulator_query_simple_qv_index(query_result *result, internal_query *query, qv_index *index,
                                      query_context *context, query_engine *engine, qv_index *other);
int internal_weighted_query_qv_index(query_result *result, internal_query *query, qv_index *index,
                                     query_context *context, query_engine *engine, const float *word_weights,
                                     const float *doc_word_weights, const int32_t *bases);
int accumulator_weighted_query_qv_index(query_result *result, internal_query *query, qv_index *index,
                                        query_context *context, query_engine *engine, const float *word_weights,
                                        const float *doc_word_weights, const int32_t *bases, qv_index *other);
int accumulator_bool_query_qv_index(query_result *result, internal_bool_query *query, qv_index *index,
                                    query_context *context, query_engine *engine, qv_index *other,
                                    int transparency);
