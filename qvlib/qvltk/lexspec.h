// lexspec: lexers written as texts. A lexer specification is a text of bracketed items,
//   [start state, "literal" or /expression/, "token name", next state]
// one per rule, with at most one blank on either side of each comma; anything outside the
// items (comments, blank lines) is skipped as long as it holds no "[". The language's own
// lexer and grammar are built in code and kept in the language repository
// (parse_repository.h); its lexer uses regular expressions, so those come first.
#pragma once

#include <cstdint>

struct tlex;
struct tlex_builder;
struct ty;
struct treg_engine;
struct hash_string;

// The user object of the grammar's actions while one specification is compiled.
struct tlex_tlex_builder {
    uint32_t count;          // use count
    int32_t owner;
    tlex_builder *builder;   // the lexer being built
    treg_engine *engine;     // compiles the items' expressions; not owned
    hash_string *names;      // token name -> code given (251 buckets)
    uint32_t next_code;      // codes go 0, 1, 2 ... in order of first appearance
};

tlex_tlex_builder *init_tlex_tlex_builder(treg_engine *engine);   // null after a memory error
void rm_tlex_tlex_builder(tlex_tlex_builder *builder, int32_t owner);

// Compiles a specification into a lexer; null when the text does not parse, an item
// cannot be built, or empty matches would lead a lexer state back to itself (it would
// read empty tokens for ever): the reason stays in the engine's parser. The engine is required: it
// compiles the expressions and lends its parser.
tlex *string_to_tlex_obj(const char *text, treg_engine *engine);
// The same from a whole file; null when it does not open, cannot be measured or is empty.
tlex *tlex_file_to_tlex_obj(const char *path, treg_engine *engine);

// The language's lexer, built in code; its expressions are compiled with the engine.
tlex *build_tlex_tlex(treg_engine *engine);
// The language's grammar over the repository's lexer of this language (over a new one,
// stored there when a repository without one is current), its actions bound.
ty *build_ty_tlex(treg_engine *engine);
// Binds the grammar's two action names again (a grammar read from a file has none bound).
void set_ty_tlex_callbacks(ty *grammar);
