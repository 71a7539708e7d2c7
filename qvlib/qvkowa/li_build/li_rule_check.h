// li_rule_check: whether one rule line is well formed, for authoring hosts. One LR grammar
// over the whole line (kind, concept name, body) with a few error productions whose
// actions record numbered codes a host turns into short messages; REGEX lines are checked
// as regular expressions. The checker's lexer and grammar live in the grammar repository
// (li_repository), shared read-only; a check object is used by one thread at a time.
#pragma once

#include <cstdint>

struct dl_tab;
struct tlex;
struct treg_engine;
struct ty;
struct ty_engine;

constexpr uint32_t LI_RULE_CHECK_CAPACITY = 10;
constexpr uint32_t LI_RULE_CHECK_NB_ACTIONS = 5;

// Error codes the actions record; 0 is a line that does not parse.
constexpr int32_t LI_CHECK_SYNTAX = 0;
constexpr int32_t LI_CHECK_NO_COMMA = 1;
constexpr int32_t LI_CHECK_UNKNOWN_OP = 2;
constexpr int32_t LI_CHECK_NO_OP = 3;
constexpr int32_t LI_CHECK_NESTED = 4;
constexpr int32_t LI_CHECK_UNDERSCORE = 5;
constexpr int32_t LI_CHECK_INVALID_CHARS = 6;

struct li_rule_check_data {
    uint32_t owner;      // owner tag
    uint32_t count;      // use count
    ty *grammar;         // the repository's checker grammar; borrowed
    ty_engine *parser;   // one use held
    int32_t nb_errors;
    dl_tab *errors;      // the codes, in the order recorded
};

// The checker's texts, exactly as the grammar toolkit reads them, and the five action names
// in binding order (names[LI_RULE_CHECK_NB_ACTIONS]).
const char *get_lexer_text_li_rule_check();
const char *get_grammar_text_li_rule_check();
const char *const *get_action_names_li_rule_check();

// Building. build_parsable_ty_ takes the current repository's checker lexer when it has
// one, builds and stores one there (one use) when it has none, or builds a lexer of its own
// without a repository; the five actions are bound. Null when the toolkit rejects a text.
tlex *build_parsable_tlex_li(treg_engine *engine);
ty *build_parsable_ty_li_rules(treg_engine *engine);
// Binds the five names again, as a grammar read from a file stores names only. Null passes.
void set_parsable_ty_li_rules_callbacks(ty *grammar);

// Check objects. init_ takes the current repository's checker grammar; without a current
// repository (or one without that grammar) it raises "No li repository: create or load one
// before checking rules" and gives null, as it does without memory.
li_rule_check_data *init_li_rule_check_data();
// Nothing unless owner matches; below a count of 2 the parser, the codes and the record are
// freed, else the count is lowered. Null passes.
void rm_li_rule_check_data(li_rule_check_data *data, uint32_t owner);
// Empties the codes; 1.
int clear_li_rule_check_data(li_rule_check_data *data);

// 1 when the line is well formed, 0 otherwise. The codes of the previous call are cleared
// first, so each answer and each code list is the line's own. An empty line is well formed.
// A null object or line gives 0.
int li_check_one_rule(const char *line, li_rule_check_data *data);
int32_t get_nb_errors_li_rule_check_data(const li_rule_check_data *data);
// The code at index, or 0 past the end.
int32_t get_error_code_li_rule_check_data(const li_rule_check_data *data, int32_t index);
// A constant message for code; "syntax error" for any unknown code, 0 included.
const char *get_li_syntax_error_msg(int32_t code);

// The error actions: user is the check object; each records its code and returns null.
void *error_no_comma_tty(void *user, void **values);
void *error_unknown_op_tty(void *user, void **values);
void *error_no_op_tty(void *user, void **values);
void *error_nested_tty(void *user, void **values);
void *error_invalid_underscore_tty(void *user, void **values);
