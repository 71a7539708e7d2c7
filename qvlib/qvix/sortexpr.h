// sortexpr: the SORTEXPR expression. Stand-in until the parser is built: the calls the
// search query makes, the parse failing.
#pragma once

#include <cstdint>

struct field_mapping;
struct sortexpr;
struct sortexpr_engine;
struct sortexpr_parser;

// The root node of the parsed text from the pool, or null when it does not parse.
sortexpr *parse_sortexpr_parser(sortexpr_parser *parser, sortexpr_engine *pool, const char *text,
                                const field_mapping *mapping);
// 1 when the node or an expression below it is a plane distance.
int has_cartesian_dist_operator_sortexpr(const sortexpr *node);
