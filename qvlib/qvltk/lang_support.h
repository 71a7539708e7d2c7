// lang_support: what the built-in languages share: grammars built in code from a table of
// rules, action binding by name, stopping a parse from an action with a formatted message,
// and whole-file reading of texts to compile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvltk/ty_lri.h"

struct d_string;
struct tlex;
struct ty;
struct ty_engine;
struct treg_engine;

// Longest right side of a rule the built-in grammars write.
constexpr size_t LANG_MAX_RULE_SYMBOLS = 7;

struct lang_rule {
    const char *head;
    const char *symbols[LANG_MAX_RULE_SYMBOLS];   // the used ones first, the rest null
    const char *action;                           // name, or null for a rule without action
    ty_action function;                           // bound at once; null with a null name
};

struct lang_action {
    const char *name;
    ty_action function;
};

// A grammar over lexer with root symbol root and the rules numbered 1, 2, ... in table
// order, actions bound; accept is the accept function or null. Null after an error.
ty *lang_build_grammar(tlex *lexer, const char *root, const lang_rule *rules, size_t nb_rules, ty_action accept);
// Binds the actions by name (the names a grammar read from a file keeps) and sets accept
// when given. 1, or 0 when memory ran out (nothing bound then); a null grammar gives 1.
int lang_bind_actions(ty *grammar, const lang_action *actions, size_t nb_actions, ty_action accept);
// The grammar text compiled over lexer. Takes the caller's use of lexer: the grammar holds
// its own, so the lexer goes with the grammar. Null when lexer is null or the text does not
// compile; no actions are bound.
ty *lang_compile_grammar(const char *text, tlex *lexer, treg_engine *engine);

// Stops the parse in progress on this thread with the formatted message.
void lang_stop_parse(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The parser an expression engine lends to the languages' compilers.
ty_engine *lang_ty_engine(treg_engine *engine);

// Copies the status and error text of the parse that source ran into destination.
void lang_copy_parse_outcome(ty_engine *destination, const ty_engine *source);

// The whole file, with two NUL bytes after it; null when it does not open, its size cannot
// be read or it is empty.
d_string *lang_load_text_file(const char *path);
