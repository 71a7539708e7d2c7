// query_syntax_compile: the compile step every query-text parser shares: its lexer and LR grammar
// made from the texts the program holds, each action bound by name, the accept callback set.
#pragma once

#include <cstddef>

#include "qvltk/ty_lri.h"

struct tlex;
struct ty;

struct query_syntax_action {
    const char *name;
    ty_action function;
};

// 1 when both texts compile; 0 otherwise, with whatever was made left in *lexer and
// *grammar for free_query_syntax. accept may be null.
int compile_query_syntax(tlex **lexer, ty **grammar, const char *lexer_text, const char *grammar_text,
                         const query_syntax_action *actions, size_t nb_actions, ty_action accept);
// The same for the exported syntaxes, which may be made before anyone holds the grammar
// store: a reference to it is taken around the compilation and given back (the store's
// count is locked, so threads may make parsers at once).
int compile_query_syntax_holding_repository(tlex **lexer, ty **grammar, const char *lexer_text,
                                            const char *grammar_text, const query_syntax_action *actions,
                                            size_t nb_actions, ty_action accept);
void free_query_syntax(tlex *lexer, ty *grammar);   // either may be null
