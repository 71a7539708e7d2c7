// Stand-in of the Boolean-constraint parser: nothing parses yet.
#include "qvix/bool_constraint_expr.h"

int parse_into_rux_constraints_boolean_constraints_expr_parser(boolean_constraints_expr_parser *,
                                                               blnconstr_parser_engine *, const char *,
                                                               rux_constraints *, rux_router *, rux_engine *)
{
    return 0;
}
