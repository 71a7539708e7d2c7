// simple_query_expr: the SQUERY text of an FSEARCH type group, as a user types it: words,
// phrases between double quotes, required terms marked "+", excluded terms marked "-" and
// BSEARCH expressions embedded between "\(" and "\)". The text becomes one OR tree of
// query-term iterators added to the search query as a weighted OR term. Compiled once from
// the texts in query_syntax/ (while the process-wide parse repository exists) and shared
// read-only; each worker parses with a work state of its own.
#pragma once

#include <cstdint>

#include "qvstd/string_pools.h"

struct bsearch_parser_engine;
struct bsearch_query_expr_parser;
struct rux;
struct rux_engine;
struct rux_router;
struct rux_search_query;
struct tlex;
struct ty;
struct ty_engine;
struct vterm;

struct simple_query_expr_parser {
    tlex *lexer;
    ty *grammar;   // every action bound
};

// One per engine.
struct simple_query_parser_engine {
    ty_engine *grammar;
    ds_engine *strings;    // the rebuilt query text
    dds_engine *vectors;   // the six term lists of one call
};

// Null when memory ran out or the texts do not compile (no parse repository).
simple_query_expr_parser *init_simple_query_expr_parser();
void free_simple_query_expr_parser(simple_query_expr_parser *parser);      // null passes
simple_query_parser_engine *init_simple_query_expr_parser_engine();       // null when no memory
void free_simple_query_expr_parser_engine(simple_query_parser_engine *state);   // null passes

// Tokenizes text with the index's tokenizer (when it has one), parses it and adds one OR
// tree of its terms to the query with the given weight (as a child of the query's AND root
// under TYPE_QUERY_LOGIC=AND). Terms are built as BSEARCH terms, embedded expressions with
// the expression parser and its work state. Sets the query's next_min_match when the text
// embeds an expression or a term already in the query holds a positional operator.
// 1; 0 when the text does not lex or parse, an embedded expression does not parse, a term
// cannot be built or memory ran out: nothing is added to the query then (iterators already
// made stay in its pool).
int parse_into_rux_search_query_simple_query_expr_parser(simple_query_expr_parser *parser,
                                                         simple_query_parser_engine *state, const char *text,
                                                         rux_search_query *query, rux_router *router, rux *index,
                                                         float weight, bsearch_query_expr_parser *expression_parser,
                                                         bsearch_parser_engine *expression_state, rux_engine *engine);

// 1 when the iterator, or one below it, is an operator other than OR, AND and NOT.
int vterm_contains_bsearch_operators(const vterm *v);
