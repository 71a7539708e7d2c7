// li_parse_rule: the language of operator rule bodies, such as (AND, "a", (OR, "b", _TITLE:"c")):
// the operator lexer and LR grammar texts the grammar toolkit builds, the twenty grammar
// actions that turn one parse into a tree of triggers, the parse state those actions work
// on, the pool they draw triggers from, and the flattening of a trigger tree into plain
// sequences, one for the rule and one per alternative of every OR.
//
// The same grammar text also serves the rule-text validator, bound to other action names.
// Lexer and grammar are built once per process and kept in the grammar repository; they
// are read-only and shared. A parse state and its pool belong to one builder engine and are
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

struct d_string;
struct dp_tab;
struct li_builder;
struct li_builder_engine;
struct li_trigger;
struct lstack;
struct pstack;
struct tlex;
struct treg_engine;
struct ty;
struct ty_engine;

constexpr uint32_t LI_PARSE_FIRST_CAPACITY = 100;
constexpr uint32_t LI_PARSE_RULE_KIND_PLAIN = 0;
constexpr uint32_t LI_PARSE_RULE_KIND_REMOVE_ITEM = 1;
constexpr uint32_t LI_PARSE_RULE_KIND_UNLESS = 2;
constexpr int32_t LI_PARSE_NO_ALTERNATIVE = 100000000;   // flatten the rule rather than an OR's set
constexpr uint32_t LI_PARSE_NB_ACTIONS = 20;

// The pool the actions take their triggers from. Handed-out triggers live until the next
// reset, when they are handed out again without being cleared.
struct li_parse_trigger_set {
    uint32_t owner;       // owner tag, 0 at creation
    uint32_t count;       // use count, 0 at creation
    uint32_t nb_used;     // triggers handed out since the last reset
    uint32_t nb_made;     // triggers made
    dp_tab *triggers;     // li_trigger, owned
};

// The user data of the compiling grammar's actions: one per builder engine.
struct li_parse_rule_idata {
    uint32_t owner;                   // owner tag
    uint32_t count;                   // use count
    li_builder *builder;              // borrowed; set for each rule
    li_builder_engine *engine;        // the builder engine whose rule scratch is used; borrowed
    ty *grammar;                      // the current repository's compiling grammar, or null; borrowed
    ty_engine *parser;                // one use held
    int32_t named;                    // the rule has a name
    d_string *concept_name;           // the rule's concept name
    int32_t kind;                     // LI_PARSE_RULE_KIND_
    li_parse_trigger_set *pool;       // one use held
    li_trigger *top;                  // the whole rule's trigger; null after a reset
    uint32_t nb_alternative_sets;     // ORs reduced in this rule
    dp_tab *alternative_sets;         // each OR's argument-list trigger, in reduction order
    pstack *walk_triggers;            // flattening stacks
    lstack *walk_ops;
    lstack *walk_nested;
    uint32_t nb_coref_strings;        // string arguments counted by the coreference compiler
    int32_t coref;                    // string arguments go to the coreference compiler
    int32_t or_unless;                // the rule holds an OR or an UNLESS
    uint32_t nb_strings;              // string arguments counted by the plain compiler
};

// The language's texts, exactly as the grammar toolkit reads them.
const char *get_lexer_text_li_rules();
const char *get_grammar_text_li_rules();
// The twenty action names, in binding order (names[LI_PARSE_NB_ACTIONS]).
const char *const *get_action_names_li_rules();

// The text a quoted-string token stands for: \" and "" become one double quote; any other
// backslash pair stays as written. 1, or 0 for a null out.
int unescape_quoted_li_rules(std::string *out, const char *raw);

// Building. The engine compiles the lexer's expressions. build_ty_ uses the current
// repository's lexer when it has one, builds and stores one there (one use) when it has
// none, or builds a lexer of its own without a repository; null when the toolkit rejects
// a text. The actions are bound before it returns.
tlex *build_tlex_li(treg_engine *engine);
ty *build_ty_li_rules(treg_engine *engine);
// Binds the twenty names again, as a grammar read from a file stores names only. Null passes.
void set_ty_li_rules_callbacks(ty *grammar);

// Pool. init_ gives an empty pool, or null without memory. new_trigger_ hands out the next
// kept trigger, or a new empty one when all are out; null without memory.
li_parse_trigger_set *init_li_parse_trigger_set();
li_trigger *new_trigger_li_parse_trigger_set(li_parse_trigger_set *pool);
// Nothing unless owner matches; below a count of 2 every kept trigger and the pool are
// freed, else the count is lowered. Null passes.
void rm_li_parse_trigger_set(li_parse_trigger_set *pool, uint32_t owner);

// Parse state. init_ takes the current repository's grammar (null without one), a new
// parser engine and a new pool; null without memory. clear_ releases the pool's triggers
// and forgets the top trigger, the alternative sets, the name flag and the rule kind; the
// rule compiler calls it before each rule; 1. It takes the current repository's grammar
// again (null without one), as replacing or deleting a repository frees the one the state
// had. rm_ does nothing unless owner matches, lowers a count of 2 or more, else frees
// everything but the borrowed grammar. Null passes.
li_parse_rule_idata *init_li_parse_rule_idata();
int clear_li_parse_rule_idata(li_parse_rule_idata *state);
void rm_li_parse_rule_idata(li_parse_rule_idata *state, uint32_t owner);
li_trigger *get_top_trigger_li_parse_rule_idata(const li_parse_rule_idata *state);
// The builder engine's parse state, made on first use and released with the engine; null
// without memory.
li_parse_rule_idata *get_li_parse_rule_idata(li_builder_engine *engine);

// Flattening. alternative is LI_PARSE_NO_ALTERNATIVE to copy the whole tree into target as
// one sequence without nested triggers, or k-1 to cut root, the argument list of the rule's
// OR set k, into one segment per alternative, 18 m ... 19 m with m = k + offset, each appended
// to target as a nested trigger. offset is added to every OR set number (the operand of 17)
// met before the program part (from its 7 on letters are copied as they stand). Operands
// are never read as codes. Segments come from the state's pool. 1, or 0 when memory ran out.
int flatten_trigger_li_trigger(li_trigger *target, li_trigger *root, li_parse_rule_idata *state, int32_t offset,
                               int32_t alternative);

// The compiling grammar's actions: user is the parse state, values the production's symbol
// values; each returns the left side's trigger (null stops nothing, but yields no trigger).
void *and_rule_tty(void *user, void **values);
void *aligned_rule_tty(void *user, void **values);
void *sent_rule_tty(void *user, void **values);
void *sentstart_rule_tty(void *user, void **values);
void *sentend_rule_tty(void *user, void **values);
void *para_rule_tty(void *user, void **values);
void *ord_rule_tty(void *user, void **values);
void *or_rule_tty(void *user, void **values);
void *dist_rule_tty(void *user, void **values);
void *orddist_rule_tty(void *user, void **values);
void *before_rule_tty(void *user, void **values);
void *after_rule_tty(void *user, void **values);
void *not_rule_tty(void *user, void **values);
void *unless_rule_tty(void *user, void **values);
void *op_rule_tty(void *user, void **values);
void *remove_item_tty(void *user, void **values);
void *string_arg_tty(void *user, void **values);
void *field_string_arg_tty(void *user, void **values);
void *comma_arg_tty(void *user, void **values);
void *combine_args_tty(void *user, void **values);
