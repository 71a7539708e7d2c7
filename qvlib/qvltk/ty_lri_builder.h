// ty_lri_builder: collects the symbols and numbered rules of a grammar, with an action per
// rule, and builds its canonical LR(1) tables (ty_lri.h): one parser state per distinct set
// of LR(1) items, never merged. Conflicts are not reported: every action stays in the
// table and the parser's fixed order chooses (shift first, then the lowest rule). Used once,
// by one thread; the build releases it.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>

#include "qvltk/ty_lri.h"

struct alph_o;
struct tlex;
struct ty_lri_builder_work;

constexpr uint32_t TY_LRI_BUILDER_ALPH_ROOM = 100;   // a new symbol alphabet's room
// Rule numbers are dense from 0; a number this far past the count is refused.
constexpr uint32_t TY_LRI_BUILDER_MAX_RULE_GAP = 1u << 16;

// An LR(1) item: rule, dot position (symbols before it), lookahead letter.
struct ty_lri_item {
    uint32_t rule;
    uint32_t dot;
    uint32_t lookahead;
    // Item sets are sorted by rule, then dot, then lookahead.
    auto operator<=>(const ty_lri_item &) const = default;
};

struct ty_lri_builder {
    uint32_t count;              // uses held; 0 at creation
    int32_t owner;               // owner tag
    tlex *lexer;                 // one use held, or null
    alph_o *symbols;             // symbol alphabet, one use held
    uint32_t end_letter;         // "$$$", a terminal
    uint32_t root_letter;        // "__ROOT", head of rule 0
    ty_action accept;            // the accept function, or null
    ty_lri_builder_work *work;   // rules, FIRST sets, item sets and states
};

// Life cycle. init_ty_lri_builder gives a cleared builder, null without memory.
ty_lri_builder *init_ty_lri_builder();
void rm_ty_lri_builder(ty_lri_builder *b, int32_t owner);   // owner first; then one use less or all freed
// A new symbol alphabet holding "$$$" (terminal) and "__ROOT" (nonterminal); no rule, no lexer kept.
// 1, or 0 without memory.
int clear_ty_lri_builder(ty_lri_builder *b);
// Keeps the lexer (one use) and takes its token alphabet as the symbol alphabet: every
// letter it holds becomes a terminal, "$$$" and "__ROOT" are entered. 1, or 0 after an error.
int set_tlex_ty_lri_builder(ty_lri_builder *b, tlex *lexer);

// Rules. Names are entered in the symbol alphabet when new; a name first seen on a right
// side is a terminal until it heads a rule. Rule and position numbers too far past the
// rules so far raise "Rule number %u is out of range\n" / "Symbol position %u is out of
// range\n" (code 0) and change nothing; the functions then answer 0, otherwise 1.
int set_root_ty_lri_builder(ty_lri_builder *b, const char *name);   // rule 0 __ROOT -> name; only while no rule
int set_head_ty_lri_builder(ty_lri_builder *b, uint32_t rule, const char *name);
int set_rule_term_ty_lri_builder(ty_lri_builder *b, uint32_t rule, uint32_t position, const char *name);   // position from 1
// The rule gets an action: its function and, when given, its name. The form text is not kept.
int set_callback_ty_lri_builder(ty_lri_builder *b, uint32_t rule, ty_action function, const char *name,
                                const char *form);
int set_callback_name_ty_lri_builder(ty_lri_builder *b, uint32_t rule, const char *name);
void set_accept_callback_ty_lri_builder(ty_lri_builder *b, ty_action function);
// The next rule: head, the symbols (a null-terminated list of names), the action name or null.
// Its number, or QV_NONE after an error.
uint32_t add_rule_to_ty_builder(ty_lri_builder *b, const char *head, const char *const *symbols,
                                const char *action);

// Building. The item sets, then the tables; the builder is released (owner 0) whatever
// happens. New tables, or null after an error.
ty_lri *build_from_num_rules_ty_lri(ty_lri_builder *b);
// Plain rule files: one rule a line, "head:symbol symbol ...", rules numbered from 1, the
// first head the root; the first line without ":" ends the file. Prints the builder on
// standard output. 1, or 0 after "Unable to open %s.\n" (code 0).
int load_basic_rules_ty_lri_builder(ty_lri_builder *b, const char *path);
ty_lri *build_basic_ty_lri(const char *path);   // new tables, or null after an error

// Inspection, valid until the build.
uint32_t nb_rules_ty_lri_builder(const ty_lri_builder *b);
uint32_t nb_states_ty_lri_builder(const ty_lri_builder *b);   // 0 before the item sets are built
int is_symbol_terminal_ty_lri_builder(const ty_lri_builder *b, uint32_t letter);   // 1 terminal, 0 not
// The rule's length, with its head and symbols (borrowed, length entries) when asked; QV_NONE
// past the rules.
uint32_t get_rule_ty_lri_builder(const ty_lri_builder *b, uint32_t rule, uint32_t *head, const uint32_t **symbols);
// Builds the FIRST sets and the canonical collection of item sets, keeping them in the builder.
// 1, or 0 without memory.
int lr_z_kernel_ty_lri(ty_lri_builder *b);
// Turns the item sets into tables and releases the builder. New tables, or null.
ty_lri *compile_ty_lri_builder(ty_lri_builder *b);
// FIRST set of a symbol (borrowed, *n entries), valid after lr_z_kernel_ty_lri.
const uint32_t *first_lri_builder(const ty_lri_builder *b, uint32_t letter, uint32_t *n);
// The items of a state, sorted by rule, dot, lookahead (borrowed, *n entries).
const ty_lri_item *get_state_from_id_ty_lri_builder(const ty_lri_builder *b, uint32_t state, uint32_t *n);

// Listings (formats of the system's trace).
void display_ty_lri_builder(FILE *file, const ty_lri_builder *b);
void display_ty_lri_builder_std(const ty_lri_builder *b);
void display_state_ty_lri_builder(FILE *file, const ty_lri_builder *b, uint32_t state);
void display_state_ty_lri_builder_std(const ty_lri_builder *b, uint32_t state);
void display_state_transitions_ty_lri_builder(FILE *file, const ty_lri_builder *b, uint32_t state);
// Process-wide trace switch (set once, never cleared): each state is printed on standard
// output before and after it is processed while item sets are built.
void set_trace_build_lri(int flag);
