// int_constraint_expr: the INTCONSTR= value. Stand-in until the parser is built: the call
// the search query makes, failing.
#pragma once

#include <cstdint>

struct field_mapping;
struct intconstr_parser_engine;
struct rux_int_constraint;

struct int_constraints_expr_parser;

// The root of the tree the text describes, or null when it does not parse.
rux_int_constraint *parse_int_constraints_expr_parser(int_constraints_expr_parser *parser,
                                                      intconstr_parser_engine *state, const char *text,
                                                      const field_mapping *mapping);
