// Pruning: removing the states of an automaton that the initial state does not reach or
// from which no final state is reached, for any representation, through the fso slots
// alone. Co-accessibility and accessibility come from repeated passes over the states with
// one 32-bit mark per state in a table the caller gives and may reuse: no reverse graph is
// built. The trash state of the props record always counts as useful. Transitions are
// walked with the X cursors when the representation has them, else with the old handles.
// No locks: one thread edits an automaton; the trace switch is the only process-wide state.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;

// Modes of prune_fso_buff and reduc_coacc_fso_buff.
constexpr uint32_t PRUNE_INTO_RESULT = 0;   // the useful part into a new or given result
constexpr uint32_t PRUNE_IN_PLACE = 1;      // transitions into useless states deleted from the source

// Mode 0: a new fso of f's representation sharing f's band alphabets, holding f pruned
// (left empty and untouched when f has no state). Other modes: f itself, treated in place
// by prune_fso_buff with that mode. Null when the call could not finish (no memory, or a
// slot it needs is missing: f's representation cannot make an editable result).
fso *prune_fso(fso *f, uint32_t mode);
// 1 when f has a final or a trash state and its initial state is not dead, else 0.
// tab is resized to f's states and left holding, for every state, its number in the
// result or QV_NONE when it was removed (a temporary is used when tab is null).
// Mode 0: result is cleared and receives the useful states renumbered in their order,
// f's props with pruned 1 and the trash state renumbered. Mode 1: f keeps its states and
// loses its transitions into removed ones; marked pruned (emptied when its initial state
// is dead). Other modes: only tab is computed.
int prune_fso_buff(fso *result, fso *f, dl_tab *tab, uint32_t mode);
// The co-accessible states only. Mode 0: into result, renumbered (tab as above), its
// props f's with pruned 1 and the trash state renumbered. Other modes: transitions into
// states that are not co-accessible are deleted from f, props untouched. 1 when the
// initial state is co-accessible, else 0: a result of 0 has no initial state.
int reduc_coacc_fso_buff(fso *result, fso *f, dl_tab *tab, uint32_t mode);
// The same, but -1 when the call could not finish (no memory, or a slot the mode needs is
// missing), so that a caller tells a failure from an initial state not co-accessible.
int reduc_coacc_fso_buff_status(fso *result, fso *f, dl_tab *tab, uint32_t mode);
// 1 when every state that is neither final nor the trash state has a transition (exact
// co-accessibility for acyclic automata; 1 without states), else 0.
int check_coacc_fso(fso *f);
// A quick answer to whether f's transitions need no pruning: 1 for direct-access
// representations and for an fso without states; without final states, 1 only when state
// 0 has no transition; otherwise 1 when state 0 is co-accessible (what hangs off the
// states it reaches is not looked at). 0 when the state count is QV_NONE.
int are_trans_pruned_fso(fso *f);
// counts[s] = number of accepted paths from s (unsigned, wrapping), for every state of an
// acyclic automaton; states on or before a cycle keep QV_NONE. counts has nb_states entries.
void pthnb_fsobject(uint32_t *counts, fso *f);
// Trace of prune_fso_buff's decisions on standard error ("states:" and one line a state).
void set_trace_prune_fso_buff(int flag);
