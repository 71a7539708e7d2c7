// Structural questions asked of any fso through its slots: which slots a record fills,
// whether every transition leads to a state, whether the automaton is a tree, whether two
// states look alike (minimality), where the epsilon transitions are, and how many words
// start at each state. The record-level checks and the transition count are in fso.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct fso;

// One line per slot, "name: 1" when set and "name: 0" when empty.
void check_protocol_fso(FILE *file, fso *f);
// 1 when every transition leads below nb_states; otherwise 0 with the source and target
// of the first one that does not (states in order, then transitions). The X interface
// core is checked first (assert_fso_x).
int arr_state_exists_fso(fso *f, uint32_t *s, uint32_t *x);
// 1 when no transition leads to state 0 and no state reachable from 0 is the target of
// two transitions (1 for an automaton without states); else 0.
int is_tree_fso(fso *f);
// Prints where the epsilon transitions are (or why there can be none).
void log_has_epsi_fso(FILE *file, fso *f);
// The signature of state s into out: its type, then each transition's letters (one per
// band) and target, ended by QV_END_OF_LIST. Transitions in the old interface's order
// when f has it, else in the X interface's.
void converts_state_to_long_buff_fso(dl_tab *out, fso *f, uint32_t s);
// 1 when no two states have the same signature; otherwise 0 with *pos the later and
// *other the earlier state of the first pair found (both QV_NONE when there is none).
int check_min_fsobject(uint32_t *pos, uint32_t *other, fso *f);
// Word counts of an acyclic automaton: cards (grown to nb_states) receives for each state
// the number of accepted paths from it (unsigned 32-bit sums). 1, or 0 after "The
// automaton has a cycle through state %u: its words cannot be counted.\n" when a sweep
// completes no state.
int state_card_fso(dl_tab *cards, fso *f);
void mnm_ac_fso();
