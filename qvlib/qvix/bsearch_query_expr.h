// bsearch_query_expr: the BSEARCH QUERY={...} expression parser. Stand-in until the parser
// is built: the calls the search query makes, each failing.
#pragma once

#include <cstdint>

struct bsearch_parser_engine;
struct rux;
struct rux_engine;
struct rux_router;
struct rux_search_query;

struct bsearch_query_expr_parser;

// Parses text into the query's iterator pool under its constraints and stores the root
// iterator's number in the query. 1, or 0 when the text does not parse.
int parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_query_expr_parser *parser,
                                                          bsearch_parser_engine *state, const char *text,
                                                          rux_search_query *query, rux_router *router, rux *index,
                                                          rux_engine *engine);
