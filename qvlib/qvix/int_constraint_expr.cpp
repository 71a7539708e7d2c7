// Stand-in of the integer-constraint parser: nothing parses yet.
#include "qvix/int_constraint_expr.h"

rux_int_constraint *parse_int_constraints_expr_parser(int_constraints_expr_parser *, intconstr_parser_engine *,
                                                      const char *, const field_mapping *)
{
    return nullptr;
}
