// bool_constraint_expr: the BLNCONSTR={...} value, a Boolean constraint expression in
// prefix notation limited to conjunctive normal form (an AND of terms, negated terms and
// ORs of terms), parsed straight into the NORMBOOL groups and NBTERM exclusions of a
// constraint set, the lists NORMBOOL= and NBTERM= fill. The parser (lexer and grammar
// compiled once) is shared read-only; each engine parses with its own work state, whose
// nodes are recycled from parse to parse and freed only with it.
#pragma once

#include <cstdint>
#include <vector>

struct d_string;
struct rux_constraints;
struct rux_engine;
struct rux_router;
struct tlex;
struct ty;
struct ty_engine;

// Node kinds.
constexpr uint32_t BLNCONSTR_UNDECIDED = 0;   // a list whose operator is not read yet
constexpr uint32_t BLNCONSTR_TERM = 1;
constexpr uint32_t BLNCONSTR_NOT = 2;
constexpr uint32_t BLNCONSTR_OR = 3;
constexpr uint32_t BLNCONSTR_AND = 4;

struct blnconstr_node {
    uint32_t kind;
    uint32_t term;                            // word-table id; QV_NONE when the table lacks it
    std::vector<blnconstr_node *> children;   // room for 8 at creation
};

struct boolean_constraints_expr_parser {
    tlex *lexer;
    ty *grammar;   // every action bound
};

struct blnconstr_parser_engine {
    ty_engine *grammar;
    std::vector<blnconstr_node *> in_use;       // handed out during the current parse
    std::vector<blnconstr_node *> free_nodes;   // ready for the next
    d_string *value;                            // the unescaped value
    d_string *key;                              // the Boolean-term word
    // The parse in progress; borrowed.
    rux_constraints *constraints;
    rux_router *router;
    rux_engine *engine;
    int32_t failed;                             // memory ran out during the parse
};

// The compiled parser; needs the grammar store (parse_repository.h) while it is made.
// Null when the texts do not compile or memory ran out.
boolean_constraints_expr_parser *init_boolean_constraints_expr_parser();
void free_boolean_constraints_expr_parser(boolean_constraints_expr_parser *parser);   // null passes
blnconstr_parser_engine *init_boolean_constraints_expr_parser_engine();   // null when no memory
void free_boolean_constraints_expr_parser_engine(blnconstr_parser_engine *state);   // null passes

// Empties the required terms, their groups and the excluded terms of the set, then parses
// the text into them: required terms sorted by term id with their group numbers, the
// number of groups, excluded terms sorted. 1 when the text parsed; 0 otherwise (also for a
// missing argument or no memory), the three counts then 0. Terms are looked up in the
// router's word table without adding; a router without one leaves every term QV_NONE.
int parse_into_rux_constraints_boolean_constraints_expr_parser(boolean_constraints_expr_parser *parser,
                                                               blnconstr_parser_engine *state, const char *text,
                                                               rux_constraints *constraints, rux_router *router,
                                                               rux_engine *engine);
// The same into the constraint set of a search query. A template so that this header needs
// no layout of the search query: any record with a rux_constraints *constraints member.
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
