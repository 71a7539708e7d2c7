// Stand-in of the simple query parser: nothing parses yet.
#include "qvix/simple_query_expr.h"

// Returns 0 for every call and leaves all its arguments untouched, so a caller sees each text as
// one that does not parse.
int parse_into_rux_search_query_simple_query_expr_parser(simple_query_expr_parser *, simple_query_parser_engine *,
                                                         const char *, rux_search_query *, rux_router *, rux *, float,
                                                         bsearch_query_expr_parser *, bsearch_parser_engine *,
                                                         rux_engine *)
{
    return 0;
}
