// Stand-in of the sort-expression parser: nothing parses yet.
#include "qvix/sortexpr.h"

sortexpr *parse_sortexpr_parser(sortexpr_parser *, sortexpr_engine *, const char *, const field_mapping *)
{
    return nullptr;
}

int has_cartesian_dist_operator_sortexpr(const sortexpr *) { return 0; }
