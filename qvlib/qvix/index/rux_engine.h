// rux_engine: the scratch space of one thread that answers queries: parser states, reusable
// result sets and heaps, small tables and strings, object pools, the pools of an index
// loaded on demand and a few per-thread settings. Never shared between threads and so never
// locked. Made once per thread and reused for every request: the result-set and heap
// tables only grow, so a steady stream of queries allocates almost nothing.
//
// Members whose records other modules own stay null here until those modules make them.
// Also here: the query trace (rux_trace) and the result cache (rux_cache), which caches
// nothing.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/string_pools.h"

struct afpheap;
struct boolean_return_f_measure;
struct bsearch_parser_engine;
struct bsearch_result_engine;
struct bsockin_engine;
struct d_bits;
struct d_string;
struct d_strings;
struct dl_tab;
struct dp_tab;
struct dt_engine;
struct hash_long;
struct intconstr_parser_engine;
struct blnconstr_parser_engine;
struct parsed_wildcard_term_engine;
struct plmr;
struct proximity_info;
struct qa_result;
struct query_mapping;
struct query_speller;
struct query_speller_context;
struct query_speller_engine;
struct query_speller_result;
struct rux;
struct rux_context;
struct rux_global_info_result;
struct rux_hquery;
struct rux_int_constraint_engine;
struct rux_loader;
struct rux_protocol_parsed_obj;
struct rux_query;
struct rux_query_stat;
struct rux_result;
struct rux_simple_command;
struct rux_word_orders;
struct sheap;
struct simple_query_parser_engine;
struct sortexpr_engine;
struct tis_engine;
struct trie;
struct ty_engine;

constexpr uint32_t RUX_ENGINE_NB_TABS = 11;
constexpr uint32_t RUX_ENGINE_NB_STRINGS = 5;
// The constraint tests own the last scratch table and string, so a search loop that holds
// the others while it calls them keeps its contents.
constexpr uint32_t RUX_ENGINE_CONSTRAINT_TAB = RUX_ENGINE_NB_TABS - 1;
constexpr uint32_t RUX_ENGINE_CONSTRAINT_STRING = RUX_ENGINE_NB_STRINGS - 1;
constexpr int32_t RUX_ENGINE_MAX_WILDCARD_EXPANSIONS = 50;

// Bounds on the work one request may ask for, checked while its text is read, before any
// search: a small line must not buy unbounded time or memory. Each can be set per server.
constexpr uint32_t RUX_REQUEST_MAX_DEPTH = 100;        // nesting of a query expression
constexpr uint32_t RUX_REQUEST_MAX_TERMS = 1000;       // query terms and operators, every part together
constexpr uint32_t RUX_REQUEST_MAX_VALUES = 1000;      // values of the request's lists: fields, Boolean terms, options
constexpr uint32_t RUX_REQUEST_MAX_EXPANSIONS = 100;   // wildcard terms expanded over the word tables

// Why the socket reader gave no query, for the reply the server sends instead.
constexpr int32_t RUX_REQUEST_NOTHING = 0;       // nothing came (end, time-out before any byte): no reply
constexpr int32_t RUX_REQUEST_NOT_PARSED = 1;    // the line is not a request
constexpr int32_t RUX_REQUEST_NOT_VALID = 2;     // parsed, but it cannot be turned into a query
constexpr int32_t RUX_REQUEST_TOO_LONG = 3;      // the line passed the longest a request may be
constexpr int32_t RUX_REQUEST_INCOMPLETE = 4;    // the line did not end within the request time-out
constexpr int32_t RUX_REQUEST_NO_INDEX = 5;      // the index could not be had in time
// The reason the error reply gives for one of the above ("request does not parse", ...).
const char *reason_rux_request_failure(int32_t failure);

struct rux_request_limits {
    uint32_t max_depth;
    uint32_t max_terms;
    uint32_t max_values;
    uint32_t max_expansions;
};

struct rux_request_usage {   // what the current request has taken so far
    uint32_t terms;
    uint32_t values;
    uint32_t expansions;
};

struct rux_trace {
    dp_tab *contexts;       // d_string * per trace context, 100 at first
    uint32_t nb_contexts;
};

struct rux_cache {
    uint64_t word;          // zero: nothing is ever cached
};

struct rux_engine {
    boolean_return_f_measure *f_measure;
    rux_simple_command *simple_command;
    rux_protocol_parsed_obj *parsed;           // filled by the protocol readers
    rux_result **result_sets;                  // grown on demand
    uint32_t nb_result_sets;
    rux_result *result;
    sheap *heap;                               // 10 entries
    sheap **heaps;                             // grown on demand
    uint32_t nb_heaps;
    trie *trie100;
    dl_tab *tabs[RUX_ENGINE_NB_TABS];          // 100 entries each, scratch of the search loops
    d_string *strs[RUX_ENGINE_NB_STRINGS];     // 100 bytes each
    dl_engine *tab_pool;
    ds_engine *strings;                        // the word table's lookups take scratch strings here
    d_strings *string_table;                   // 100 entries
    hash_long *hash;                           // 10,000 buckets
    rux_query_stat *query_stat;
    bsearch_result_engine *bsearch_results;
    afpheap *afp_heap;                         // 200 entries
    ty_engine *grammar;
    bsearch_parser_engine *bsearch_parser;
    simple_query_parser_engine *simple_parser;
    blnconstr_parser_engine *blnconstr_parser;
    rux_int_constraint_engine *int_constraints;   // pool of the integer-constraint records
    intconstr_parser_engine *intconstr_parser;
    sortexpr_engine *sortexpr;
    parsed_wildcard_term_engine *wildcard_parser;
    pcre_matcher_engine *matchers;
    rux_word_orders *word_orders;              // word tables in text order for prefixes, made on first use
    d_bits *bits;                              // 100 bits
    tis_engine *question_router;               // made on the first question
    query_speller_context *speller_context;
    query_speller_engine *speller_engine;
    query_speller_result *speller_result;
    rux_hquery *hquery;
    qa_result *qa_answers;                     // 10 answers
    rux_context *context;
    proximity_info *prox_info;                 // made on first use
    dt_engine *objects;
    rux_query *inner_query;                    // for requests that run inner queries
    rux_result *inner_result;
    rux_global_info_result *global_info;
    rux_loader *loader;                        // on-demand loading
    plmr *demand_record_pool;                  // 100-byte blocks
    plmr *demand_alph_pool;
    rux *demand_index;                         // loaded for the current request, or null
    int32_t trace_flag;
    rux_trace *trace;
    bsockin_engine *socket_readers;            // 4,096-byte buffers
    query_mapping *mapping;                    // servers without a fixed index
    int32_t on_demand;                         // a dynamic remote configuration was read for this request
    int32_t max_wildcard_expansions;           // 50
    int32_t wildcard_distance;                 // 0
    rux_request_limits limits;                 // the RUX_REQUEST_MAX_ defaults
    rux_request_usage usage;                   // emptied before every request is parsed
    d_string *request_line;                    // a request line the server's reader took off its connection
    int32_t request_line_ready;                // 1: the socket reader parses request_line instead of reading
    int32_t request_failure;                   // RUX_REQUEST_: why the last socket read gave no query
};

// Request bounds. Each take_ counts what the current request asks for against the engine's
// limit: 1, or 0 after raising "Request refused: ..." (code 0) once the limit is passed.
// A null engine has no limits.
void clear_usage_rux_engine(rux_engine *engine);
int take_terms_rux_engine(rux_engine *engine, uint32_t n);
int take_values_rux_engine(rux_engine *engine, uint32_t n);
int take_expansion_rux_engine(rux_engine *engine);
// The nesting depth of an expression about to be read; 0 after raising when it is too deep.
int check_depth_rux_engine(rux_engine *engine, uint32_t depth);


rux_query_stat *get_rux_query_stat_rux_engine(rux_engine *engine);
// Members of the question router engine's inner record; null while there is none.
void *get_tqd_question_lei_result_rux_engine(rux_engine *engine);
void *get_tqd_question_lei_engine_rux_engine(rux_engine *engine);
void *get_tqd_trace_rux_engine(rux_engine *engine);
rux_trace *get_rux_trace_rux_engine(rux_engine *engine);
void set_trace_rux_engine(rux_engine *engine, int32_t flag);

// Trace.
rux_trace *init_rux_trace();   // null when no memory
void clear_rux_trace(rux_trace *trace);   // no contexts, every string emptied
// The string of context i, made (empty) when missing; the count covers it. Null when no memory.
d_string *get_context_rux_trace(rux_trace *trace, uint32_t i);
uint32_t get_nb_contexts_rux_trace(const rux_trace *trace);
void rm_rux_trace(rux_trace *trace, int32_t owner);   // null passes

// Cache: nothing is cached.
rux_cache *init_rux_cache();
void rm_rux_cache(rux_cache *cache, int32_t owner);
void clear_rux_cache(rux_cache *cache);
void add_result_rux_cache(rux_cache *cache, const char *key, uint32_t result);
uint32_t get_result_rux_cache(const rux_cache *cache, const char *key);   // always 100000000
