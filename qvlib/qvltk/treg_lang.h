// The language regular expressions are written in: its lexer and LR grammar, both built in
// code (the lexer-specification and grammar-text languages are themselves built on
// regular expressions), and the fifteen actions that build the syntax tree (treg_tree.h).
// The actions take the tree as the parser's user object; with none (a syntax check) they
// build nothing. Values passed between actions are node ids, never null.
#pragma once

#include <cstdint>

#include "qvltk/ty_lri.h"

struct tlex;
struct ty;

// Token codes of the language's lexer; node kinds reuse them (treg_tree.h).
constexpr int32_t TREG_TOK_CS = 0;
constexpr int32_t TREG_TOK_TEXT = 1;
constexpr int32_t TREG_TOK_IGNORE = 2;
constexpr int32_t TREG_TOK_STAR = 3;
constexpr int32_t TREG_TOK_PLUS = 4;
constexpr int32_t TREG_TOK_OS = 5;
constexpr int32_t TREG_TOK_OSNOT = 6;
constexpr int32_t TREG_TOK_OPIGNORE = 7;
constexpr int32_t TREG_TOK_OP = 8;
constexpr int32_t TREG_TOK_CP = 9;
constexpr int32_t TREG_TOK_OR = 11;
constexpr int32_t TREG_TOK_SPECIAL_CHAR = 12;
constexpr int32_t TREG_TOK_QMARK = 13;
constexpr int32_t TREG_TOK_OB = 14;
constexpr int32_t TREG_TOK_CB = 15;
constexpr int32_t TREG_TOK_MIN_NUM = 16;
constexpr int32_t TREG_TOK_MAX_NUM = 17;
constexpr int32_t TREG_TOK_FILENAME = 18;
constexpr int32_t TREG_TOK_NAME = 19;
constexpr int32_t TREG_TOK_COMMA = 20;
constexpr int32_t TREG_TOK_HEX = 21;
constexpr int32_t TREG_TOK_OCTAL_0 = 22;
constexpr int32_t TREG_TOK_OCTAL_1 = 23;
constexpr int32_t TREG_TOK_START_ANCHOR = 24;
constexpr int32_t TREG_TOK_END_ANCHOR = 25;

// The language's lexer (twelve lexer states), or null when memory ran out.
tlex *build_tlex_regex();
// The language's grammar (root "corva_regex", actions bound) on a new lexer of the
// language; null after an error.
ty *build_tyacc_regex();
// The same on the given lexer (one use taken), so that a store of the built-in languages
// keeps one lexer for the grammar and beside it.
ty *build_tyacc_regex_with_tlex(tlex *lexer);
// Binds the fifteen action names and the accept function: for a grammar read from a file.
void set_ty_regex_callbacks(ty *grammar);

// The actions (user object: the treg_tree, or null).
void *create_single_treg_tree_o(void *user, void **values);
void *create_regset_treg_tree_o(void *user, void **values);
void *create_notregset_treg_tree_o(void *user, void **values);
void *join_1_treg_tree_o(void *user, void **values);
void *join_num_treg_tree_o(void *user, void **values);
void *join_num_min_treg_tree_o(void *user, void **values);
void *join_num_exact_treg_tree_o(void *user, void **values);
void *create_cat_treg_tree_o(void *user, void **values);
void *make_or_treg_tree_o(void *user, void **values);
void *create_backref_cat_treg_tree_o(void *user, void **values);
void *identity_on_arg_1_treg_tree_o(void *user, void **values);
void *add_filename_treg_tree_o(void *user, void **values);
void *add_start_anchor_o(void *user, void **values);
void *add_end_anchor_o(void *user, void **values);
void *add_both_anchors_o(void *user, void **values);
void *close_tree_treg_tree_o(void *user, void **values);   // the accept function
