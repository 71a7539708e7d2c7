// simple_query_expr: the SQUERY text parser of FSEARCH type groups. Stand-in until the
// parser is built: the call the search query makes, failing.
#pragma once

#include <cstdint>

struct bsearch_parser_engine;
struct bsearch_query_expr_parser;
struct rux;
struct rux_engine;
struct rux_router;
struct rux_search_query;
struct simple_query_parser_engine;

struct simple_query_expr_parser;

// Parses text and adds its iterator to the query as one OR term of the given weight. 1, or
// 0 when it does not parse (nothing is added then).
int parse_into_rux_search_query_simple_query_expr_parser(simple_query_expr_parser *parser,
                                                         simple_query_parser_engine *state, const char *text,
                                                         rux_search_query *query, rux_router *router, rux *index,
                                                         float weight, bsearch_query_expr_parser *expression_parser,
                                                         bsearch_parser_engine *expression_state, rux_engine *engine);
