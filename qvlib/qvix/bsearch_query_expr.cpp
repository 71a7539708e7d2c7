// Stand-in of the BSEARCH expression parser: nothing parses yet.
#include "qvix/bsearch_query_expr.h"

int parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_query_expr_parser *, bsearch_parser_engine *,
                                                          const char *, rux_search_query *, rux_router *, rux *,
                                                          rux_engine *)
{
    return 0;
}
