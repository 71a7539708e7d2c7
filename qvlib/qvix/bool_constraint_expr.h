// bool_constraint_expr: the BLNCONSTR={...} value. Stand-in until the parser is built: the
// calls the search query makes, each failing.
#pragma once

#include <cstdint>

struct blnconstr_parser_engine;
struct rux_constraints;
struct rux_engine;
struct rux_router;

struct boolean_constraints_expr_parser;

// Parses text into the NORMBOOL groups and NBTERM exclusions of the set. 1, or 0.
int parse_into_rux_constraints_boolean_constraints_expr_parser(boolean_constraints_expr_parser *parser,
                                                               blnconstr_parser_engine *state, const char *text,
                                                               rux_constraints *constraints, rux_router *router,
                                                               rux_engine *engine);
// The same into the constraint set of a search query.
template <class SearchQuery>
int parse_into_rux_search_query_boolean_constraints_expr_parser(boolean_constraints_expr_parser *parser,
                                                                blnconstr_parser_engine *state, const char *text,
                                                                SearchQuery *query, rux_router *router,
                                                                rux_engine *engine)
{
    if (query == nullptr)
        return 0;
    return parse_into_rux_constraints_boolean_constraints_expr_parser(parser, state, text, query->constraints, router,
                                                                      engine);
}
