// li_trigset: the trigger automaton of one level of a compiled rule set, which the
// trigger-set walk follows over the token lattice. The compact form, built once from an
// automaton and stored in rule-set files, packs the transitions into a row-displacement
// table for constant-time lookup; the list form wraps a list automaton owned by a match
// result, to which dynamic triggers are added while matching.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct at_l44_trans;
struct dl_tab;
struct fso;

constexpr int32_t LI_TRIGSET_TYPE = 2039839;   // block type inside rule-set files
constexpr int32_t LI_TRIGSET_VERSION = 1;
constexpr uint32_t LI_TRIGSET_FINAL = 5;       // type of a dynamic trigger's last state

// Owner tag then use count; arrays in file order. A list form has only n and list.
struct li_trigset {
    uint32_t owner;
    uint32_t count;
    uint32_t n;                // states; 0 is the start state
    int32_t *state_types;      // n, or null in the list form
    int32_t *out_degrees;      // n
    uint8_t *or_flags;         // n: 1 when the state has a transition on LI_TOP_START_RTN
    uint32_t *trans_starts;    // n offsets into trans
    uint32_t trans_length;
    uint32_t *trans;           // per state (letter, target) pairs ended by 100000001
    uint32_t *bases;           // n row bases
    uint32_t m;                // slots of check and targets
    uint32_t *check;           // m letters; 0 in unused slots
    uint32_t *targets;         // m target states; 0 in unused slots
    at_l44 *list;              // the list form's automaton (not owned), or null
};

// One step through a state's transitions: letter and target of the current transition.
struct li_trigset_cursor {
    uint32_t letter;
    uint32_t target;
    uint32_t at;               // compact form: index in trans of the next pair
    at_l44_trans *list_next;   // list form: the next transition
};

// Life cycle.
// The compact form of f, checked, with owner and count 0; null for an automaton without
// states or after a raised error (consistency check, memory).
li_trigset *build_from_fso_li_trigset(fso *f);
// A list form over list (which the caller keeps), its states counted; null without memory.
li_trigset *init_list_li_trigset(at_l44 *list);
// Nothing unless owner matches; a count above 1 drops; otherwise everything is freed but
// the list automaton.
void rm_li_trigset(li_trigset *trigset, uint32_t owner);

// Files: the block of type 2039839, version 1. write gives 1, or 0 on a write error or for
// a list form. read gives a new compact form (owner and count 0) or null after "Incorrect
// file type", "Unknown version", the truncation error, or a corruption error naming name
// (the file read, or "trigger automaton" when null).
int write_li_trigset(FILE *file, const li_trigset *trigset);
li_trigset *read_li_trigset(FILE *file, const char *name = nullptr);

// Transition access, both forms. Each gives 1 and fills the cursor, or 0 when there is none
// (a state out of range has none). After a letter lookup, next_trans goes on with the
// state's later transitions in the list form and finds none in the compact form.
int first_trans_li_trigset(const li_trigset *trigset, li_trigset_cursor *cursor, uint32_t state);
int next_trans_li_trigset(const li_trigset *trigset, li_trigset_cursor *cursor);
int first_trans_with_let_li_trigset(const li_trigset *trigset, li_trigset_cursor *cursor, uint32_t state,
                                    uint32_t letter);
int32_t out_degree_li_trigset(const li_trigset *trigset, uint32_t state);   // 1 for the list form
int state_has_rtn_li(const li_trigset *trigset, uint32_t state);            // 0 without flags
int32_t state_type_li_trigset(const li_trigset *trigset, uint32_t state);   // 0 out of range

// Every stored transition found by letter with the same target, else "Incompatible set of
// transitions" or "Incompatible arrival state" is raised and 0 given; 1.
int check_consistency_li_trigset(const li_trigset *trigset);

// Dynamic triggers (list form). path is the caller's scratch (its engine's), or null for a
// table of the call's own. Each gives 1, or 0 for a compact form, without memory, or when
// the list automaton refused the path.
// 2 4 words 5 label 3 7 29 argument trailing... 100000001, its end of type 5.
int add_match_to_dynamic_li_trigset(li_trigset *trigset, const uint32_t *words, uint32_t nb_words,
                                    const uint32_t *trailing, uint32_t nb_trailing, uint32_t argument,
                                    uint32_t label, dl_tab *path);
// 27 t 21 2 4 t 5 t 3 2 words 3 22 7 30 10 100000001: removes an item of type t aligned with the words.
int add_remove_item_to_dynamic_li_trigset(li_trigset *trigset, const uint32_t *words, uint32_t nb_words,
                                          uint32_t type, dl_tab *path);
// From from, new states on the letters, then on LI_TOP_END_PUSH, then on last to to.
int add_partial_match_to_dynamic_li_trigset(li_trigset *trigset, uint32_t from, uint32_t to, const uint32_t *letters,
                                            uint32_t nb_letters, uint32_t last);

// "TRIGSET %d states\n", then with state types per state "[%d,%d(out=%d)]:" and one
// "-  %s(%d) -> %d," per transition and "\n", on out. 1, or 0 on a write error.
int display_li_trigset_std(FILE *out, const li_trigset *trigset, alph_o *alphabet);
