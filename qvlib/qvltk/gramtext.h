// gramtext: grammars written as texts, compiled over a given lexer into LR(1) grammars.
// A grammar text is "#ROOT ::= root" on its first line, then one rule per line:
//   head ::= symbol symbol ... {action_name}
// (blanks or tabs between the parts, the action optional). The root line makes rule 0 and
// the rules that follow are numbered 1, 2, 3 ... in text order. Names already in the
// lexer's token alphabet are terminals. The language's own lexer comes from a lexer
// specification (lexspec.h), its grammar is built in code; both live in the language
// repository (parse_repository.h).
#pragma once

#include <cstdint>

struct d_string;
struct tlex;
struct ty;
struct treg_engine;

// The right-hand names an action collects, kept in text order.
struct ty_parse_arg_list_item {
    d_string *name;                  // capacity 100
    ty_parse_arg_list_item *next;
};
struct ty_parse_arg_list {
    ty_parse_arg_list_item *first;
    ty_parse_arg_list_item *last;
    uint32_t length;
};

ty_parse_arg_list *init_ty_parse_arg_list();
ty_parse_arg_list_item *init_ty_parse_arg_list_item(const char *name);   // null after a memory error
// A new list holding one name; null after a memory error.
ty_parse_arg_list *make_single_term_list_ty_builder(const char *name);
// Puts the name in front, so that lists built from the right keep text order. 1 or 0.
int prepend_to_term_list_ty_builder(ty_parse_arg_list *list, const char *name);
void free_ty_parse_arg_list(ty_parse_arg_list *list);            // with its items
void free_ty_parse_arg_list_item(ty_parse_arg_list_item *item);

// Compiles a grammar text over the lexer. The result carries the action names and no bound
// function: the caller binds them. Null when the text does not parse (the reason stays in
// the engine's parser). The engine is required.
ty *string_to_ty_obj(const char *text, tlex *lexer, treg_engine *engine);
// The same from a whole file; null when it does not open, cannot be measured or is empty.
ty *ty_file_to_ty_obj(const char *path, tlex *lexer, treg_engine *engine);

// The language's lexer, compiled from its specification text.
tlex *build_tlex_ty(treg_engine *engine);
// The language's grammar over the repository's lexer of this language (over a new one,
// stored there when a repository without one is current), its actions bound.
ty *build_ty_ty(treg_engine *engine);
// Binds the grammar's five action names again (a grammar read from a file has none bound).
void set_ty_ty_callbacks(ty *grammar);
