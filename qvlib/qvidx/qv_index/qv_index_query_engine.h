// The per-caller objects of ranked queries over a legacy index: the query engine (per-thread
// scratch reused from query to query), the query context (the query's settings), the
// internal query (terms as word ids), the accumulator (document-ordered (id, score) entries)
// and the bounded result heap. None of them reads or writes files; none is shared between
// threads while in use.
#pragma once

#include <cstdint>

struct d_string;
struct dd_string;
struct dl_tab;
struct long_info_heap;
struct qv_index;
struct query_result;
struct query_speller;
struct query_speller_context;
struct query_speller_engine;
struct query_speller_result;
struct tx_context;
struct tx_engine;
struct tx_result;

constexpr uint32_t QUERY_NO_LIMIT = 100000000;        // "no limit", and ends a phrase's word ids
constexpr uint32_t QUERY_SET_LIST_END = 100000001;    // ends one family's list of type sets
constexpr uint32_t QUERY_ENGINE_SCRATCH = 15000;      // term-ranking and fsearch scratch entries
constexpr uint32_t QUERY_ENGINE_TEXT = 100000;        // bytes of the text and concordance buffers
constexpr uint32_t QUERY_ENGINE_FSEARCH_ACCS = 7;

struct query_accumulator {
    uint32_t use_count;
    int32_t owner;
    uint32_t capacity;      // entries every column has room for
    uint32_t *docs;         // document ids, ascending within the n entries in use
    double *scores;
    d_string *bytes;        // capacity x 10 bytes for the fsearch accumulators
    char *bytes_buff;       // bytes->buff
    int32_t *signed_col;
    uint32_t *unsigned_col;
};

struct qv_query_heap {
    uint32_t use_count;
    int32_t owner;
    uint32_t count;         // entries held, in slots 1 .. count
    uint32_t capacity;
    int32_t *ids;           // capacity + 1 slots; slot 0 unused
    double *weights;        // parallel to ids
    int32_t order;          // 0 keeps the largest weights (root: smallest kept), 1 the smallest
};

struct query_context {
    uint32_t use_count;
    int32_t owner;
    uint32_t max_accumulators;     // 1000
    uint32_t max_results;          // 200: the result heap's capacity
    int32_t normalise;             // weights divided by the top weight + 1
    uint32_t rank_terms;           // preprocessing reorders and limits the terms
    uint32_t max_rank_terms;       // QUERY_NO_LIMIT: no limit
    uint32_t freq_divisor;         // 0: no extra term
    uint32_t restrict_types;       // search-type restriction on
    uint8_t *type_bitmap;          // type_bytes bytes of the index, owned; null until set
    uint32_t type_bitmap_length;
    uint32_t sort_by_date;
    uint32_t date_order;           // 1 ascending, 2 descending, else unsorted
    uint32_t fsearch_a;            // carried for fsearch [0]
    uint32_t fsearch_b;            // carried for fsearch [QUERY_NO_LIMIT]
    uint32_t concordance_width;    // characters
    uint32_t concordance_limit;    // snippets
    int32_t relevance_first_a;
    int32_t relevance_first_b;
    uint32_t fsearch_term;
};

struct internal_query {
    uint32_t use_count;
    int32_t owner;
    dl_tab *token_offsets;         // term i's text offset; then the total length and a 0
    d_string *token_texts;         // the kept terms' texts, concatenated
    uint32_t count_a;              // carried for fsearch; left 0 by preprocessing
    dl_tab *table_a;
    uint32_t count_b;
    dl_tab *table_b;
    uint32_t nb_terms;
    dl_tab *term_ids;
    dl_tab *term_values;           // 1 for every term of the text preprocessing
    dl_tab *term_freqs;            // document frequency of each kept term after ranking
    uint32_t nb_compounds;         // quoted phrases
    dl_tab *compound_starts;       // phrase c's first position in compound_words
    dl_tab *compound_words;        // word ids of all phrases, each ended by QUERY_NO_LIMIT
};

// A token cursor the text analysis makes on first use and frees with the engine through
// its own release.
struct query_engine_slot {
    void *object;
    void (*release)(void *object, int32_t arg);
};

struct query_engine {
    uint32_t use_count;
    int32_t owner;
    qv_query_heap *heap;                       // cached result heap, or null
    int32_t acc1_in_use;
    query_accumulator *acc1;
    int32_t acc2_in_use;
    query_accumulator *acc2;
    query_result *result;                      // scratch for the run over an index
    query_result *aux_result;                  // and over its aux index
    internal_query *query;
    long_info_heap *rank_heap;                 // minimum heap of QUERY_ENGINE_SCRATCH entries
    dl_tab *rank_offsets;
    dl_tab *rank_ids;
    dl_tab *rank_values;
    d_string *text_buffer;                     // document texts and info strings
    d_string *concordance_buffer;
    dd_string *concordance_words;              // room for 100 query words
    query_accumulator *fsearch[QUERY_ENGINE_FSEARCH_ACCS];
    query_engine_slot index_cursor;            // token cursors, made on first use
    query_engine_slot bool_cursor;
    query_speller_engine *speller_engine;      // held for users; one use taken
    query_speller_result *speller_result;      // held for users; one use taken
    query_speller_context *speller_context;    // never made by the engine; a user may set it
    tx_engine *analysis_engine;                // held for users
    tx_context *analysis_context;              // tagging and analysis off
    tx_result *analysis_result;
};

// Engine. rm_ follows the sharing rule; speller goes to the speller engine's release.
query_engine *init_query_engine();
void rm_query_engine(query_engine *engine, const query_speller *speller, int32_t owner);
// which 1: the first accumulator, else the second; null while it is taken. Both are (re)made
// with capacity size when absent or smaller; contents are not cleared.
query_accumulator *get_accumulator_query_engine(query_engine *engine, int which, uint32_t size);
void release_accumulators_query_engine(query_engine *engine);
// The held heap when its capacity matches (not cleared), else a new one the engine keeps.
qv_query_heap *get_tqheap_query_engine(query_engine *engine, uint32_t capacity);
void release_tqheap_query_engine(query_engine *engine, qv_query_heap *heap);   // keeps it

// Accumulator.
query_accumulator *init_query_accumulator(uint32_t capacity);
void clear_query_accumulator(query_accumulator *acc);
void set_at_query_accumulator(query_accumulator *acc, uint32_t position, uint32_t doc, double score);
// Number columns made afresh with room for capacity; the byte area keeps its bytes and grows.
void adjust_size_query_accumulator(query_accumulator *acc, uint32_t capacity, int32_t ignored);
void rm_query_accumulator(query_accumulator *acc, int32_t owner);

// Result heap.
qv_query_heap *init_qv_query_heap(uint32_t capacity);
void clear_qv_query_heap(qv_query_heap *heap);   // zeroes slots; the count stays
int push_qv_query_heap(qv_query_heap *heap, int32_t id, double weight);   // 1 stored, 0 rejected
int pop_qv_query_heap(qv_query_heap *heap, int32_t *id, double *weight);  // 0 when empty
void exchange_qv_query_heap(qv_query_heap *heap, uint32_t i, uint32_t j);
void rm_qv_query_heap(qv_query_heap *heap, int32_t owner);

// Context.
query_context *init_query_context();
void clear_query_context(query_context *context);
void rm_query_context(query_context *context, int32_t owner);
void set_long_queries_query_context(query_context *context, int strict, int on);
// count families (entries of families) each take values from set_lists until
// QUERY_SET_LIST_END; every value sets that set's bit in the context's bitmap.
void set_search_types_query_context(query_context *context, const qv_index *index, uint32_t count,
                                    const int32_t *families, const int32_t *set_lists);
// 1 when document passes the context's type restriction; scratch holds type_bytes bytes.
int is_doc_relevant_qv_index(const query_context *context, const qv_index *index, uint32_t document,
                             uint8_t *scratch);

// Internal query.
internal_query *init_internal_query();
void clear_internal_query(internal_query *query);
void rm_internal_query(internal_query *query, int32_t owner);
