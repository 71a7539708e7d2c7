// int_constraint_expr: the INTCONSTR= value, equalities, lower and upper bounds and ranges
// of integer fields under AND, OR and NOT in prefix notation, parsed into a tree of
// integer-constraint records taken from the engine's pool (rux_int_constraint.h). The parser
// (lexer and grammar compiled once) is shared read-only; each engine parses with its own
// work state over its own pool.
#pragma once

#include <cstdint>
#include <vector>

struct field_mapping;
struct rux_int_constraint;
struct rux_int_constraint_engine;
struct tlex;
struct ty;
struct ty_engine;

struct int_constraints_expr_parser {
    tlex *lexer;
    ty *grammar;   // every action bound
};

struct intconstr_parser_engine {
    rux_int_constraint_engine *pool;               // borrowed; records come from here
    ty_engine *grammar;
    std::vector<rux_int_constraint *> handed_out;  // taken during the current parse; room for 16
    rux_int_constraint *root;                      // set on acceptance
    const field_mapping *mapping;                  // of the current parse; borrowed
    int32_t failed;                                // memory ran out during the parse
};

// The compiled parser; needs the grammar store (parse_repository.h) while it is made.
// Null when the texts do not compile or memory ran out.
int_constraints_expr_parser *init_int_constraints_expr_parser();
void free_int_constraints_expr_parser(int_constraints_expr_parser *parser);   // null passes
// A work state over the pool, which must outlive it; null when no memory or no pool.
intconstr_parser_engine *init_int_constraints_expr_parser_engine(rux_int_constraint_engine *pool);
void free_int_constraints_expr_parser_engine(intconstr_parser_engine *state);   // null passes

// The root of the tree the text describes, its records from the state's pool and owned by
// the tree (release it to the pool recursively, or store it in a constraint set, which
// does). Null when the text does not parse, an argument is missing or memory ran out;
// every record taken is then back in the pool. A field the mapping (or a null mapping)
// lacks gives QV_NONE as field number; numbers above 32 bits keep the largest 32-bit value.
rux_int_constraint *parse_int_constraints_expr_parser(int_constraints_expr_parser *parser,
                                                      intconstr_parser_engine *state, const char *text,
                                                      const field_mapping *mapping);
