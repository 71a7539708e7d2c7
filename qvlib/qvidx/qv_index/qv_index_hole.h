// qv_index_hole: hole queries over a legacy index with tc lists. A word pattern with the
// token "HOLE" at a gap ("capital of HOLE") is matched against the windows of term numbers
// kept around each occurrence of its rarest word; the words found at the gap (fillers) are
// counted per document and listed by the number of documents they fill. The index is only
// read; an engine serves one thread.
#pragma once

#include <cstdint>

struct d_string;
struct df_tab;
struct dl_tab;
struct long_info_heap;
struct qv_index;
struct qv_query_heap;

constexpr uint32_t HOLE_GAP = 100000000;            // pattern id of the gap; ranking value of gaps
constexpr uint32_t HOLE_MAX_DRIVER_FT = 20000000;   // a driver with more postings gives no answer
constexpr uint32_t HOLE_TABLE_ROOM = 1000;          // initial room of the term tables and texts
constexpr uint32_t HOLE_ENGINE_KEYS = 10;           // fillers an engine records
constexpr uint32_t HOLE_ENGINE_VALUES = 10;         // documents per filler

// Fillers (keys) with their documents (values) and match counts (counters).
struct hole_accumulator {
    uint32_t key_capacity;
    uint32_t value_capacity;
    uint32_t key_count;
    uint32_t *value_counts;   // key_capacity entries: values held by each key
    uint32_t *values;         // key_capacity x value_capacity
    uint32_t *counters;       // parallel to values
    uint32_t *keys;           // key_capacity entries
};

struct hole_context {
    uint32_t use_count;
    int32_t owner;
    int32_t result_limit;     // 200; not read by the hole query
    int32_t switch_value;     // 1; not read by the hole query
    uint32_t max_rank_terms;  // 0: no limit
    uint32_t freq_divisor;    // 0: no extra term
    char *bytes;              // optional byte area, freed with the context
};

// The query's terms.
struct internal_hole {
    uint32_t use_count;
    int32_t owner;
    dl_tab *token_offsets;    // start of each token; then the total length and 0
    d_string *token_texts;    // the tokens, each NUL-ended
    uint32_t value_a;         // not used here
    uint32_t value_b;
    dl_tab *table_a;
    dl_tab *table_b;
    uint32_t nb_terms;
    dl_tab *term_ids;         // ranked order; the first is the driver
    dl_tab *pattern_ids;      // query order, HOLE_GAP at a gap
    dl_tab *term_values;      // 1 per term
    dl_tab *term_freqs;       // after ranking
    uint64_t value_c;         // not used here
    dl_tab *table_c;
    dl_tab *table_d;
};

// The answer: the documents and frequencies of filler i follow those of fillers 0 .. i-1.
struct hole_result {
    uint32_t nb_fillers;
    dl_tab *filler_ids;
    dl_tab *doc_counts;
    dl_tab *docs;
    df_tab *freqs;
    uint64_t value_a;         // 0
    uint64_t value_b;         // 0
};

struct hole_result_format {
    uint32_t use_count;
    int32_t owner;
    int32_t value;            // read by nothing
};

// Per-thread scratch. Its accumulator is kept from query to query: a second query adds to
// the fillers of the first.
struct hole_engine {
    uint32_t use_count;
    int32_t owner;
    qv_query_heap *heap;      // none made; released with the engine when set
    hole_accumulator *acc;    // HOLE_ENGINE_KEYS x HOLE_ENGINE_VALUES
    hole_result *result;
    internal_hole *hole;
    long_info_heap *rank_heap;
    dl_tab *scratch_a;
    dl_tab *scratch_b;
    dl_tab *scratch_c;
};

// Records. init_ gives null when memory ran out; rm_ follows the sharing rule (nothing for a
// wrong owner, frees at a count below 2, else lowers the count).
hole_accumulator *init_hole_accumulator(uint32_t key_capacity, uint32_t value_capacity);
void rm_hole_accumulator(hole_accumulator *acc);
hole_context *init_hole_context();
void rm_hole_context(hole_context *context, int32_t owner);
hole_engine *init_hole_engine();
void rm_hole_engine(hole_engine *engine, int32_t owner);
internal_hole *init_internal_hole();
void rm_internal_hole(internal_hole *hole, int32_t owner);
hole_result *init_hole_result();
void clear_hole_result(hole_result *result);   // empties the four tables; the filler count stays
void rm_hole_result(hole_result *result);
hole_result_format *init_hole_result_format();
void rm_hole_result_format(hole_result_format *format, int32_t owner);
void format_result();                          // does nothing

// Counts one (key, value) pair: 0 when the key holds value_capacity values and the value is
// new, else 1 (a new key beyond key_capacity is ignored and gives 1).
int add_hole_accumulator(uint32_t key, uint32_t value, hole_accumulator *acc);
// The accumulator into result: fillers by document count, descending, each with its
// documents by counter, descending.
void get_result_hole_accumulator(hole_result *result, const hole_accumulator *acc);
// Sorts count values descending by repeated selection of the first largest; order receives
// their former positions.
void sort_long_array(uint32_t *values, uint32_t count, uint32_t *order);

// The query. hole_qv_index and hole_simple_qv_index give the number of documents the pattern
// matched in, 0 when there is no answer, -1 after raising on tc records that do not fit
// their postings ("data corrupt: term=%d doc=%d"). hole_qv_index sets the result's filler
// count to 0 first: only an answer written by this query shows.
int preprocess_hole_qv_index(internal_hole *hole, const char *text, const qv_index *index,
                             const hole_context *context, hole_engine *engine);   // 1, or 0: a word is unknown
void sort_ranking_terms_internal_hole(internal_hole *hole, const qv_index *index, const hole_context *context,
                                      hole_engine *engine);
int hole_qv_index(hole_result *result, const char *text, const qv_index *index, const hole_context *context,
                  hole_engine *engine);
int internal_hole_qv_index(hole_result *result, internal_hole *hole, const qv_index *index,
                           const hole_context *context, hole_engine *engine);   // 0 with an aux index
int hole_simple_qv_index(hole_result *result, internal_hole *hole, const qv_index *index,
                         const hole_context *context, hole_engine *engine, int ignored);
// Over the text files of an index with kept texts; the driver's document frequency.
int hole_simple_qv_index_old(hole_result *result, internal_hole *hole, const qv_index *index, int ignored,
                             hole_engine *engine);
// "%d: wordid=%d word=%s\n" per filler, then "  (%d) doc=%d fdt=%f url=%s\n" per document;
// out is cleared first. 1, or 0 when growth failed.
int to_string_hole_result(d_string *out, const hole_result *result, const qv_index *index);
// A fresh result, context, format and engine around hole_qv_index; its text form into out.
int hole_standard_qv_index(d_string *out, const char *text, const qv_index *index);
