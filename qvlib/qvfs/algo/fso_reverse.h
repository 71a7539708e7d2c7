// The mirror image of a finite-state object, and the extension of an automaton for L into
// one that finds L anywhere in a text (A* L A*) with default loops. Both work through the
// fso slots, so every editable representation serves; the mirror is made of the source's
// kind (AT_L13, AT_L44, TR_L143, MUL_L4 ...).
#pragma once

#include <cstdint>

struct fso;

// A new automaton of f's kind and alphabets accepting the mirror image of every word of f;
// its only final state (type 5) stands for f's initial state. Several final states, or a
// final state with transitions, give epsilon transitions from the new initial state, over
// epsilon letters created where f has none (unused by f's letters). With a default band,
// defaults keep their meaning: letters a default of f did not cover go to a new dead state,
// the result's trash state. f without states gives an empty automaton; f without a final
// state gives one non-final state. Null after the error of the model constructor, when no
// epsilon letter can be made, or when memory ran out.
fso *reverse_fso(fso *f);

// Edits f in place to recognise its language anywhere between text its default letters
// cover: state 0 becomes final with a default loop, final states with transitions take
// state 0's transitions, and transitions into final states without transitions go back to
// state 0. Without a default letter on every band, "The object does not have a default
// symbol in all dimensions\n" (code 0) and f is left unchanged; an automaton without states
// is left unchanged.
void ext_Astar_L_Astar(fso *f);
