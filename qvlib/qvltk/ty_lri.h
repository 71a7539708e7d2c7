// ty_lri: the canonical LR(1) parse tables of a grammar over the tokens of a lexer, with one
// named action per rule. The tables are a two-band MUL_L4 automaton (band 0 the symbol,
// band 1 the action kind); ty_lri_builder.h makes them, ty.h runs them. Read-only once
// built except for binding the action functions, which happens before the first parse.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct d_strings;
struct fso;
struct tlex;
struct ty_lri;

constexpr int32_t TY_LRI_TYPE = 62475473;   // file type of the tables
constexpr int32_t TY_LRI_VERSION = 1;
constexpr int32_t TY_LRI_ACCEPTING = 5;      // state type of an accepting parser state
// Band-1 letters of the table: a shift, a goto, and reductions by rule r as r + 2.
constexpr uint32_t TY_LRI_SHIFT = 0;
constexpr uint32_t TY_LRI_GOTO = 1;
constexpr uint32_t TY_LRI_REDUCE_BASE = 2;
// Readers refuse more rules or symbols than this: a grammar of the system has a few hundred.
constexpr uint32_t TY_LRI_MAX_RULES = 1u << 24;

// An action: (user object, one value per right-hand symbol) gives the head's value, or null.
// A terminal's entry is a tlex_token, a nonterminal's the value its reduction produced. The
// accept function has the same form, with the root's value in entry 0.
using ty_action = void *(*)(void *user, void **values);
// Per-engine instance data: made once from the tables, reset before each later use.
using ty_idata_start = void *(*)(ty_lri *tables);
using ty_idata_reset = void (*)(void *idata);

struct ty_lri {
    uint32_t count;            // uses held; 0 at creation
    int32_t owner;             // owner tag
    tlex *lexer;               // one use held, or null
    uint32_t nb_symbols;       // letters of the symbol alphabet when built
    alph_o *alph;              // optional further alphabet (one use held), or null
    uint32_t end_letter;       // "$$$"
    uint32_t root_letter;      // "__ROOT"
    uint32_t nb_rules;         // rule 0 is __ROOT -> root
    uint32_t *lengths;         // per rule: right-hand symbols
    uint32_t *heads;           // per rule: head letter
    d_strings *action_names;   // per rule; empty for a rule without action
    ty_action *functions;      // per rule; null until bound
    uint8_t *no_action;        // per rule: 1 written without action, 0 with an action name
    ty_action accept;          // called with the root's value, or null
    ty_idata_start start;      // instance data of an engine, or null
    ty_idata_reset reset;      // applied to instance data before reuse, or null
    fso *table;                // MUL_L4 over (symbol alphabet, integer alphabet); one use held
    // The parser's index of the table, made when the tables are built or read: per state
    // the first action on each symbol, as (symbol, kind, target) triples sorted by symbol,
    // contiguous so that a step reads no list. Not stored in files.
    uint32_t indexed_states;   // states covered by the index; 0 without one
    uint32_t *action_rows;     // indexed_states + 1 offsets into actions, in triples
    uint32_t *actions;         // the triples
};

// Life cycle. init_ty_lri gives an empty record (no rules, no table), null without memory.
ty_lri *init_ty_lri();
// Owner first: nothing unless it matches; then one use less, or everything released
// (lexer, alphabet, table, names, tables of rules).
void rm_ty_lri(ty_lri *tables, int32_t owner);
// Room for n rules (lengths, heads, functions, no-action bytes; names emptied); 1, or 0
// without memory. The builder and the reader fill the rows afterwards.
int alloc_rules_ty_lri(ty_lri *tables, uint32_t n);

// Builds the parser's index from the table again (after the table was changed); 1, or 0
// without memory or without a walkable table (the parser then walks the table itself).
int index_actions_ty_lri(ty_lri *tables);

// Actions.
// Binds function to every rule whose action name is name; none: "Unable to map callback
// \"%s\" to any known name.\n" (code 0). 1 when at least one rule was bound, else 0.
int map_callback_to_name_ty_lri(ty_lri *tables, const char *name, ty_action function);
void set_accept_callback_ty_lri(ty_lri *tables, ty_action function);
ty_action get_accept_callback_ty_lri(const ty_lri *tables);
// The rule's bound function (null when none or past the rules); its no-action byte in
// *no_action when given (1 past the rules).
ty_action get_callback_ty_lri(uint8_t *no_action, uint32_t rule, const ty_lri *tables);
// The rule's action name (borrowed; "" for none or past the rules).
const char *get_action_name_ty_lri(const ty_lri *tables, uint32_t rule);
uint32_t get_text_token_id_ty_lri(const ty_lri *tables);   // the lexer's "__text" letter, QV_NONE without lexer
// Always 0: the table holds the actions.
int action_shift_ty_lri();
int action_reduce_ty_lri();

// Files. Record layout (little-endian int32):
//   62475473, 1
//   lexer flag 1 then the lexer (write_tlex: a lexer already in the stream is a reference), or 0
//   number of symbols
//   alphabet flag 1 then write_alph_o, or 0
//   "$$$" letter, "__ROOT" letter
//   m rules, then m lengths, then m head letters
//   the action names (a frozen string table, write_static_d_strings)
//   m no-action values
//   the table through its write slot
// 1, or 0 on a write error or for tables without a table automaton.
int write_ty_lri(FILE *file, ty_lri *tables);
// New tables with no function bound, or null after "Incorrect file type (%u)\n",
// "Unknown version (%u)\n" or a corruption error (code 0).
ty_lri *read_ty_lri(FILE *file);
// A file with the header (106, 62475473) then the record; null after "%s: cannot open
// file\n" or "%s: incorrect file type (%u)\n" (code 0) or the reader's errors.
ty_lri *load_ty_lri(const char *path);
int save_ty_lri(const char *path, ty_lri *tables);   // header and record; 1, or 0 after "Unable to open %s.\n"
