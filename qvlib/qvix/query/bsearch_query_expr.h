// bsearch_query_expr: the BSEARCH QUERY={...} expression, a prefix tree of Boolean,
// proximity, order and structure operators over quoted terms, field terms and Boolean terms,
// parsed straight into query-term iterators; and its validator, a stricter grammar that
// only says whether a text is well formed. Both are compiled once from the texts in
// query_syntax/ (while the process-wide parse repository exists) and shared read-only; each
// worker parses with a work state of its own.
//
// Operators: (AND, e...), (OR, e...), (NOT, e), (MIN_n, e...), (MINOC_n, e...),
// (DIST_n, e...), (NOTDIST_n, e...), (ORD, e...), (ORDDIST_n, e...), (START_n, e...),
// (END_n, e...), (SENT, e...), (NOTSENT, e...), (PAR, e...), (NOTPAR, e...),
// (NOTIN, e, e). Terms: ^text^ or "text", _field:^text^, and the Boolean term _field=^value^.
#pragma once

#include <cstdint>

struct d_string;
struct parsed_wildcard_term_engine;
struct rux;
struct rux_constraints;
struct rux_engine;
struct rux_router;
struct rux_search_query;
struct tlex;
struct ty;
struct ty_engine;
struct vterm;
struct vterm_set;

struct bsearch_query_expr_parser {
    tlex *lexer;
    ty *grammar;   // every action bound
};

// One per engine.
struct bsearch_parser_engine {
    ty_engine *grammar;
    d_string *value;                            // an unescaped Boolean-term value
    d_string *key;                              // the Boolean term's word
};

struct bsearch_query_expr_validator {
    tlex *lexer;
    ty *grammar;   // no actions
};

struct bsearch_validator_engine {
    ty_engine *grammar;
};

// Null when memory ran out or the texts do not compile (no parse repository).
bsearch_query_expr_parser *init_bsearch_query_expr_parser();
void free_bsearch_query_expr_parser(bsearch_query_expr_parser *parser);   // null passes
bsearch_parser_engine *init_bsearch_query_expr_parser_engine();           // null when no memory
void free_bsearch_query_expr_parser_engine(bsearch_parser_engine *state);   // null passes

// The text into the query's iterator pool with the query's constraints; on success the
// root iterator's number becomes the query's root_vterm_id. 1, or 0 when the text does not
// lex or parse (root_vterm_id is then left; iterators already made stay in the pool), or
// after raising when it asks for more than the engine's request bounds allow (nesting,
// terms and operators, wildcard terms).
int parse_into_rux_search_query_bsearch_query_expr_parser(bsearch_query_expr_parser *parser,
                                                          bsearch_parser_engine *state, const char *text,
                                                          rux_search_query *query, rux_router *router, rux *index,
                                                          rux_engine *engine);
// The same, answering the root iterator (null on failure) and storing nothing in the query.
vterm *parse_into_vterm_bsearch_query_expr_parser(bsearch_query_expr_parser *parser, bsearch_parser_engine *state,
                                                  const char *text, rux_search_query *query, rux_router *router,
                                                  rux *index, rux_engine *engine);
// The caller names the pool and the constraints (which may be null).
vterm *parse_into_vterm2_bsearch_query_expr_parser(bsearch_query_expr_parser *parser, bsearch_parser_engine *state,
                                                   const char *text, vterm_set *pool,
                                                   const rux_constraints *constraints, rux_router *router,
                                                   rux *index, rux_engine *engine);

// The deepest nesting of parentheses in text, those inside terms and field names left out.
// Expressions are refused past the engine's depth limit before they are parsed.
uint32_t nesting_depth_bsearch_query_expr(const char *text);

// One query term as the expression builds it: a new iterator from pool for the raw text
// (escapes kept) in field (QV_NONE: any), through the wildcard term parser when the engine's
// wildcard distance is not 0, else through the word and phrase expansion. Null when memory
// ran out, the wildcard term parser refused the text or the request has no terms left
// (raised).
vterm *new_term_vterm_bsearch_query_expr(const char *text, uint32_t field, vterm_set *pool,
                                         const rux_constraints *constraints, rux_router *router, rux *index,
                                         bsearch_parser_engine *state, rux_engine *engine);

// Validator. The pair of life cycles as above; 1 when the text is accepted, else 0.
bsearch_query_expr_validator *init_bsearch_query_expr_validator();
void free_bsearch_query_expr_validator(bsearch_query_expr_validator *validator);
bsearch_validator_engine *init_bsearch_query_expr_validator_engine();
void free_bsearch_query_expr_validator_engine(bsearch_validator_engine *state);
int query_expr_is_valid_bsearch_query_expr_validator(bsearch_query_expr_validator *validator,
                                                      bsearch_validator_engine *state, const char *text);
