// Pruning of AT_L13 automata: the automaton is handed to the generic passes in a
// temporary fso record, released at the end, so its use count is what it was before.
#pragma once

#include <cstdint>

struct at_l13;
struct dl_tab;

// Transitions into useless states are deleted in place (the states stay, unreachable);
// a marked pruned. 1 when a has a final or trash state and its initial state is not dead.
int prune_at_l13(at_l13 *a);
// The same with tab as the work table; it is left holding every state's number in the
// pruned automaton, or QV_NONE for a useless one.
int prune_at_l13_buff(at_l13 *a, dl_tab *tab);
// A new automaton of a's co-accessible states, marked pruned and co-accessible; an empty
// automaton when a's initial state is not co-accessible. Null without memory.
at_l13 *reduc_coacc_at_l13(at_l13 *a);
// With dst: a's co-accessible states into dst (renumbered), dst marked pruned and
// co-accessible. Without: a loses its transitions into states that are not co-accessible
// and is marked co-accessible. 1 when a's initial state is co-accessible, else 0.
int reduc_coacc_at_l13_buff(at_l13 *dst, at_l13 *a, dl_tab *tab);
// 1 when every state that is neither final nor the trash state has a transition; a is
// then marked co-accessible.
int check_coacc_at_l13(at_l13 *a);
