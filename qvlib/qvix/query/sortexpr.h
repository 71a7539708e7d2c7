// sortexpr: the SORTEXPR sort expression, a prefix language over per-document values
// (relevancy, date, numeric info fields, distances, hit counts, proximity scores) with
// arithmetic, ranges, tie-breaking and reversal. The parser is compiled once from the
// lexer and grammar texts in query_syntax/ and shared read-only; each worker parses into
// its own pool (sortexpr_engine), where the tree lives until the next parse. The
// evaluators compare two documents by a tree, or give one document's numeric value.
#pragma once

#include <cstdint>

struct accumulator;
struct bsearch_result;
struct bsearch_result_engine;
struct d_string;
struct dp_tab;
struct field_mapping;
struct rux;
struct rux_result;
struct rux_search_query;
struct tlex;
struct ty;
struct ty_engine;

// Operators, as numbered in stored and forwarded trees.
constexpr int32_t SORTEXPR_COSINE = 1;
constexpr int32_t SORTEXPR_DATE = 2;
constexpr int32_t SORTEXPR_NFIELD = 3;
constexpr int32_t SORTEXPR_CARTESIAN_DIST = 4;   // squared plane distance from LOC_X, LOC_Y
constexpr int32_t SORTEXPR_GEO_DIST = 5;         // great-circle distance, miles
constexpr int32_t SORTEXPR_PLUS = 6;
constexpr int32_t SORTEXPR_MINUS = 7;
constexpr int32_t SORTEXPR_TIMES = 8;
constexpr int32_t SORTEXPR_DIVIDE = 9;
constexpr int32_t SORTEXPR_CONSTANT = 10;
constexpr int32_t SORTEXPR_INFO_FIELD = 11;
constexpr int32_t SORTEXPR_TIEBREAKER = 12;
constexpr int32_t SORTEXPR_REVERSE = 13;
constexpr int32_t SORTEXPR_RANGE = 14;
constexpr int32_t SORTEXPR_NTERM = 15;
constexpr int32_t SORTEXPR_NBFIELD = 16;
constexpr int32_t SORTEXPR_PROXIMITY = 17;
constexpr int32_t SORTEXPR_POSITION = 18;
constexpr int32_t SORTEXPR_DENSITY = 19;
constexpr int32_t SORTEXPR_FRESHNESS = 20;

// Argument kinds.
constexpr int32_t SORTEXPR_ARG_EXPR = 1;
constexpr int32_t SORTEXPR_ARG_STRING = 2;
constexpr int32_t SORTEXPR_ARG_NUMBER = 3;

// Nesting allowed in a parsed text: the evaluators recurse once per level.
constexpr uint32_t SORTEXPR_MAX_DEPTH = 200;

struct sortexpr;

struct sortexpr_arg {
    int32_t kind;        // SORTEXPR_ARG_
    sortexpr *expr;      // kind 1: the node, or null for a missing range bound
    char *string;        // kind 2: owned copy
    double number;       // kind 3
};

// One node. A range has six arguments: v, the left bracket ("<" or "["), the lower bound,
// the upper bound (expressions, null when missing), the right bracket (">" or "]"), r.
struct sortexpr {
    int32_t op;          // SORTEXPR_ operator
    uint32_t nb_args;
    dp_tab *args;        // sortexpr_arg *, room 3 at creation
    uint32_t depth;      // 1 for a node without expression arguments
};

// The compiled lexer and grammar, shared read-only by every worker.
struct sortexpr_parser {
    tlex *lexer;
    ty *grammar;
};

// One worker's pool: the nodes of its last parse, freed by the next parse.
struct sortexpr_engine {
    ty_engine *parse_engine;
    const field_mapping *mapping;   // of the last parse, borrowed
    sortexpr *root;                 // of the last parse, or null
    dp_tab *nodes;                  // every node made by the last parse
    uint32_t nb_nodes;
    uint32_t nb_strings;            // string arguments made by the last parse
};

// Parser and pool. Constructors give null when a text does not compile or memory ran out.
sortexpr_parser *init_sortexpr_parser();
void free_sortexpr_parser(sortexpr_parser *parser);   // null passes
sortexpr_engine *init_sortexpr_engine();
void free_sortexpr_engine(sortexpr_engine *pool);     // with every node of its last parse; null passes

// Frees the previous parse's nodes, then parses text into the pool. The root, or null when
// the text does not lex or parse, nests deeper than SORTEXPR_MAX_DEPTH or memory ran out
// (every node of this parse is freed then).
sortexpr *parse_sortexpr_parser(sortexpr_parser *parser, sortexpr_engine *pool, const char *text,
                                const field_mapping *mapping);

// Nodes and arguments, for the parser's actions and for callers building trees by hand.
sortexpr *init_sortexpr();                   // no arguments; null when no memory
void free_sortexpr(sortexpr *node);          // with its argument records, never their expressions; null passes
// value by kind: a sortexpr * (null allowed), a const char * (copied) or a const double *.
// Null when no memory or the kind is unknown.
sortexpr_arg *init_sortexpr_arg(const void *value, int32_t kind);
void free_sortexpr_arg(sortexpr_arg *arg);   // null passes
int append_arg_sortexpr(sortexpr *node, const void *value, int32_t kind);   // 1, or 0 when no memory
uint32_t get_nb_args_sortexpr(const sortexpr *node);
sortexpr_arg *get_nth_arg_sortexpr(const sortexpr *node, uint32_t i);   // null past the end

// 1 when the node or an expression below it is a plane distance; 0 for null.
int has_cartesian_dist_operator_sortexpr(const sortexpr *node);
// 1 when the index and the query's constraints can give every value the tree asks for;
// else "ERROR CODE 9234560: this sort method is not supported for the index" is raised
// (code 0) and 0 returned: the request is refused before any document is compared.
int check_index_sortexpr(const sortexpr *node, const rux_search_query *query, const rux *index);

// Comparison of two entries of the final accumulator of an FSEARCH: *comparison is 1 when
// a ranks first, -1 when b does, 0 for a tie. 1, or 0 after an error (code 0) raised with
// one of "not supported sort operator", "wrong format sortexpr", "arguments mismatch",
// "not support numeric operator" or the ERROR CODE 9234560 line; *comparison is 0 then.
// scratch is a string the info fields are read into.
int evaluate_by_accumulator_fsearch_sortexpr(int32_t *comparison, const sortexpr *node, uint32_t a, uint32_t b,
                                             const accumulator *acc, const rux_search_query *query,
                                             const rux *index, d_string *scratch);
// The numeric value of one entry; 1, or 0 after the same errors (*value is 0 then).
int numeric_evaluate_by_accumulator_fsearch_sortexpr(double *value, const sortexpr *node, uint32_t entry,
                                                     const accumulator *acc, const rux_search_query *query,
                                                     const rux *index, d_string *scratch);

// Comparison of two BSEARCH result records: cosine is the record's weight, date its date,
// nfield and info its document's info fields; the distances need the query's location as
// above; the other leaves raise "not support numeric operator". context is the pool of the
// running evaluation (its query, index and first scratch string). Returns and errors as the
// accumulator's evaluators.
int evaluate_sortexpr(int32_t *comparison, const sortexpr *node, const bsearch_result *a, const bsearch_result *b,
                      bsearch_result_engine *context);
int numeric_evaluate_sortexpr(double *value, const sortexpr *node, const bsearch_result *record,
                              bsearch_result_engine *context);

// Text order of two info values: 1 when a sorts before b (bytes), -1 after, 0 when equal.
int info_field_evaluate_sortexpr(const char *a, const char *b);

// Comparison of rank a of result_a (over index_a) with rank b of result_b (over index_b),
// each valued from its result's tables: cosine the relevancy (wt), date, nfield and info
// from the rank's info text (get_info_field_rux_result), nterm the hits, nbfield the types
// matched, proximity, position, density and freshness their tables; distances from the
// coordinates of the rank's doc_id in its index. Results and errors as for the accumulator;
// a rank at or past its result's nb_doc_returned is an error.
int evaluate_by_rux_result_sortexpr(int32_t *comparison, const sortexpr *node, uint32_t a, const rux_result *result_a,
                                    const rux *index_a, uint32_t b, const rux_result *result_b, const rux *index_b,
                                    const rux_search_query *query, d_string *scratch);
// The numeric value of one rank; 1, or 0 after the same errors (*value is 0 then).
int numeric_evaluate_by_rux_result_sortexpr(double *value, const sortexpr *node, uint32_t rank,
                                            const rux_result *result, const rux_search_query *query,
                                            const rux *index, d_string *scratch);
