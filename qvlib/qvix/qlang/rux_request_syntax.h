// rux_request_syntax: the default protocol's request line as a lexer table and an LR
// grammar, both texts held by the program and compiled once per protocol object. The
// compiled pair is read-only and shared by every worker; each worker parses with its own
// ty_engine into its own parsed request (rux_protocol_parsed.h). Nothing here locks.
#pragma once

#include <cstdint>

struct rux_protocol_parsed_obj;
struct tlex;
struct treg_engine;
struct ty;
struct ty_engine;

// The request lexer, compiled with the engine; null when the table does not compile.
tlex *build_tlex_rux_protocol(treg_engine *engine);
// The request grammar over that lexer with every action bound; null when the rules do
// not compile (nothing is bound then).
ty *build_ty_rux_protocol(tlex *lexer, treg_engine *engine);
// A two-rule lexer that no request uses: "(" gives OPEN, then "ENDRQ" gives ENDRQ and
// leads to a state the table leaves undefined.
tlex *build_tlex_rux_fsearch_protocol_query(treg_engine *engine);

// One request: clears the parsed request, parses the line with the worker's engine and,
// when it is accepted, copies the line into the request text. 1 accepted, 0 not.
int parse_request_rux_protocol(rux_protocol_parsed_obj *parsed, const char *line, ty *grammar, ty_engine *engine);

// A request's digits value that must fit its field: 1 with the value when text is one or
// more digits and its value is at most most, else 0 and value untouched. The request
// syntax lets any run of digits through; what the field cannot hold fails the request
// rather than being cut to 32 bits.
int get_decimal_rux_request_syntax(uint64_t *value, const char *text, uint64_t most);
