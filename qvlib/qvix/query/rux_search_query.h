// rux_search_query: what a FSEARCH or BSEARCH request asks of the local index: the term
// iterators with their types and weights, the document and date ranges and the other
// constraints, the sort, the Boolean-term and concordance display settings, the relevancy
// weights and the options of distributed search. One lives in every query record, cleared
// and refilled for each request from the request tree (dt_ntree_to_rux_search_query).
// Belongs to one worker and is never shared.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvix/query/rux_time_sampling.h"

struct bsearch_query_expr_parser;
struct boolean_constraints_expr_parser;
struct d_string;
struct d_strings;
struct df_tab;
struct dl_tab;
struct dt_ntree;
struct dt_ntree_node;
struct hash_string;
struct int_constraints_expr_parser;
struct rux;
struct rux_alph;
struct rux_constraints;
struct rux_engine;
struct rux_router;
struct simple_query_expr_parser;
struct sortexpr;
struct sortexpr_parser;
struct trie;
struct vterm;
struct vterm_set;

constexpr int32_t RUX_QUERY_NONE = 0;
constexpr int32_t RUX_QUERY_FSEARCH = 1;
constexpr int32_t RUX_QUERY_BSEARCH = 2;

// Concordance display defaults, after creation and after clearing.
constexpr uint32_t RUX_CCD_LINE_WIDTH = 72;
constexpr uint32_t RUX_CCD_PREV_WORDS = 3;
constexpr uint32_t RUX_CCD_NEXT_WORDS = 5;
constexpr uint32_t RUX_CCD_NB_SHOWN = 3;
constexpr uint32_t RUX_CCD_MAX_LINES = 9;
constexpr uint32_t RUX_CCD_MAX_LINES_PER_WORD = 4;
constexpr uint32_t RUX_CCD_DISP = 1;

constexpr uint32_t RUX_SEARCH_QUERY_ROOM = 100;   // first room of every container
constexpr int32_t RUX_SORT_BY_EXPRESSION = 27;
constexpr int32_t RUX_SORT_BY_DISTANCE = 21;

// Time sampling (RUX_TIME_SAMPLING_NONE is the result set's unit 0).
constexpr int32_t RUX_TIME_SAMPLING_BY_DAY = 1;
constexpr int32_t RUX_TIME_SAMPLING = 2;

struct rux_search_query {
    int32_t kind;                     // RUX_QUERY_NONE, _FSEARCH or _BSEARCH
    int32_t mergeable;                // one component's part of a distributed search
    rux_constraints *constraints;     // owned
    vterm_set *vterms;                // the query's term iterators, owned
    uint32_t nb_terms;                // the OR terms of an FSEARCH
    dl_tab *term_ids;                 // per term: its iterator's number in vterms
    df_tab *term_weights;             // per term: its type's weight, normalised
    dl_tab *term_types;               // per term: its type number
    uint32_t nb_types;                // the TYPE groups of an FSEARCH
    int32_t root_vterm_id;            // the root iterator of a BSEARCH
    uint32_t from;                    // FROM and TO: the result ranks asked for
    uint32_t to;
    int32_t sort;                     // SORT
    d_string *sort_field;             // STFD
    int32_t blndisp;                  // BLNDISP
    int32_t maxbln;                   // MAXBLN
    d_strings *blnrtn;                // BLNRTN values
    uint32_t nb_blnrtn;
    dl_tab *blnsort;                  // BLNSORT values
    uint32_t nb_blnsort;
    df_tab *blnfbal;                  // BLNFBAL values
    uint32_t nb_blnfbal;
    d_string *request;                // the request line as received
    int32_t ping;                     // PING request
    trie *ccd_trie;                   // the concordance paths (runs of word ids), numbered from 1
    uint32_t nb_ccd_paths;
    int32_t get_doc;                  // GETDOC request
    d_string *get_doc_url;
    d_string *query_text;             // QUERY or SQUERY text of the last TYPE group read
    int32_t language;                 // phrase-recogniser slot of SQUERY groups
    d_string *field_row;              // byte f is "1" when field f was named by a TYPE
    int32_t ccd_wanted;               // 1 at creation; clearing keeps it
    int32_t next_min_match;           // FSEARCH takes the minimal-match loops
    int32_t time_sampling;            // RUX_TIME_SAMPLING_*
    int32_t isearch;                  // ISEARCH request
    d_string *isearch_terms;
    uint32_t concept_return;          // concept type id, or QV_NONE
    int32_t nb_concept_return;        // NB_CONCEPT_RETURN
    float rel_cosine;                 // relevancy weights (REL), 0 after clearing: base,
    float rel_proximity;              //   proximity,
    float rel_position;               //   position,
    float rel_density;                //   density,
    float rel_freshness;              //   freshness
    int32_t rel_display;              // REL_DISPLAY
    int32_t field_weights_given;      // FIELD_WEIGHTS was given
    df_tab *field_weights;            // per standard field id
    uint32_t nb_global_ft;
    dl_tab *global_ft;                // per term, in term order
    uint32_t global_nb_docs;          // GLOBAL_NB_DOCS
    d_string *dump_field;             // DUMP_FIELD
    d_string *dump_term;              // DUMP_TERM
    d_string *index_prefix;           // INDEX_PREFIX
    uint32_t ccd_line_width;          // CCD_LINE_WIDTH
    uint32_t ccd_prev_words;          // CCD_PREV_WORDS
    uint32_t ccd_next_words;          // CCD_NEXT_WORDS
    uint32_t ccd_nb_shown;            // CCD_NB_SHOWN, 0 for no limit
    uint32_t ccd_max_lines;           // CCD_MAX_LINES, 0 for no limit
    uint32_t ccd_max_lines_per_word;  // CCD_MAX_LINES_PER_WORD
    uint32_t ccd_disp;                // CCD_DISP: 0 none, 1 one-line snippets, 2 snippet lines
    d_string *clustering_field;       // CLUSTERING_FIELD
    int32_t reldoc;                   // related-document mode
    int32_t global_info_reply;        // "_FSEARCH" without GLOBAL_NB_DOCS
    // Filled and read by the related-document road.
    hash_string *reldoc_terms;
    dl_tab *reldoc_term_ids;
    d_strings *reldoc_fields;
    d_strings *reldoc_values;
    uint32_t reldoc_nb_entries;
    d_string *reldoc_query;
    d_string *reldoc_query_field;
    d_string *reldoc_constraints;
    hash_string *reldoc_ignore;       // field name, colon, value
    int32_t reldoc_from;
    int32_t reldoc_to;
    int32_t reldoc_from_date;
    int32_t reldoc_to_date;
    d_string *session_key;            // SESSION_KEY
    sortexpr *sort_expression;        // borrowed from the worker's pool; null for none
    int32_t type_logic_and;           // TYPE_QUERY_LOGIC "AND"
    int32_t auth_pass;                // set while the query runs only to collect documents to authorise
};

// The worker's query-expression parsers, shared read-only; any may be null, and a request
// that needs a missing one does not convert.
struct rux_query_parsers {
    bsearch_query_expr_parser *bsearch;
    simple_query_expr_parser *simple;
    boolean_constraints_expr_parser *blnconstr;
    int_constraints_expr_parser *intconstr;
    sortexpr_parser *sortexpr;
};

// Life cycle. init_ gives every container empty, the display defaults, concept return
// QV_NONE and the concordance wanted; null when memory ran out.
rux_search_query *init_rux_search_query();
// Empties it for the next request. Sort mode, MAXBLN, REL_DISPLAY, the global number of
// documents, the root term id and the concordance-wanted flag keep their values. A text
// that a long request made pass RUX_SEARCH_QUERY_KEEP bytes goes back to its first room.
constexpr uint64_t RUX_SEARCH_QUERY_KEEP = 65536;
void clear_rux_search_query(rux_search_query *query);
void rm_rux_search_query(rux_search_query *query, int32_t owner);   // null passes

// Adds one concordance path of n word ids; its number (from 1), or 0 when the trie could not grow.
uint32_t add_ccd_path_rux_search_query(rux_search_query *query, const int32_t *ids, uint32_t n);

// Terms. Appends the iterator as the next OR term with its type and weight and records the
// type in the iterator; 1, or 0 when memory ran out.
int add_or_vterm_rux_search_query(rux_search_query *query, vterm *v, int32_t type, float weight);
// Divides every term weight by the sum, over the types, of each type's first term weight.
// A zero sum leaves the weights as they are.
void normalize_type_weights_rux_search_query(rux_search_query *query);
// The concordance paths of the terms (FSEARCH) or of the root iterator (BSEARCH).
void add_ccd_rux_search_query(rux_search_query *query);

// 0 after a warning when a maximum distance has no location or sort 27 has no expression.
int query_is_valid_rux_search_query(const rux_search_query *query);
// 1 when the worker asks for result authentication, the request carries a user value
// (SESSION_KEY) and the index keeps access values. Without a user value the constraints
// show only unrestricted documents, so there is nothing to authorise.
int require_authentication_rux_search_query(const rux_search_query *query, const rux *index);
// The request text begins with "_" afterwards; the mergeable flag is set. 1, or 0 without memory.
int set_mergeable_rux_search_query(rux_search_query *query, rux_engine *engine);
int long_comp_rux_search_query(const uint32_t *a, const uint32_t *b);   // -1, 0 or 1
void display_rux_search_query(const rux_search_query *query, const rux_alph *alph, FILE *file, uint32_t depth);

// Values with an inner syntax.
// REL: "COSINE:"a",PROXIMITY:"b",POSITION:"c",DENSITY:"d",FRESHNESS:"e, each part optional,
// in this order. Each weight is its number over the sum of the numbers; without any number
// (nothing recognised, or all zero) the weights are left as they were, so no weight is ever
// NaN or infinite.
void set_rel_rux_search_query(rux_search_query *query, const char *text);
// FIELD_WEIGHTS: "name:number" pairs separated by one blank, up to the end or a double quote.
// 1; 0 after "wrong field weight format" on the error log for a pair without ":".
int set_field_weights_rux_search_query(rux_search_query *query, const char *text, const rux_router *router);
// GLOBAL_FT: decimal numbers separated by commas, appended in order. 1; 0 for any other
// character or an empty number.
int add_global_ft_rux_search_query(rux_search_query *query, const char *text);

// Conversion of a request tree's "query" node. 1, or 0 when any part cannot be used (the
// query is then partly filled). index may be null (the router then comes from an index
// loaded on demand from INDEX_PREFIX, when there is one).
int dt_ntree_to_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree, rux_router *router,
                                 const rux_query_parsers *parsers, rux_engine *engine, rux *index);

// The tree setters, each reading one node and, where said, its descendants.
void set_blndisp_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree,
                                                rux_engine *engine);
int set_boolean_constraints_expr_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                                rux_router *router, const rux_query_parsers *parsers,
                                                                rux_engine *engine);
int set_bsearch_query_expr_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                          rux_router *router, const rux_query_parsers *parsers,
                                                          rux_engine *engine, rux *index);
int set_type_query_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree,
                                                  rux_router *router, const rux_query_parsers *parsers,
                                                  rux_engine *engine, rux *index);
void set_type_type_query_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                        dt_ntree *tree, rux_router *router, rux_engine *engine);
int set_bterm_type_query_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node,
                                                        dt_ntree *tree, rux_router *router, rux_engine *engine);
int set_nbterm_dt_ntree_node_rux_search_query(rux_search_query *query, dt_ntree_node *node, dt_ntree *tree,
                                              rux_router *router, rux_engine *engine);

// The first query of a related-document request into out: the BSEARCH that finds the
// document whose field holds value in the index of prefix (named only when not empty). The
// value is escaped (backslash before \ ^ " { } *) so that any value reads back as one quoted
// term. 1; 0 when the prefix or the field name holds a character the request cannot carry (a
// double quote, or for the field a blank, colon, equals sign, brace or backslash), or memory
// ran out.
int compose_reldoc_query_rux_search_query(d_string *out, const char *prefix, const char *field, const char *value);
