// Union and reversal of AT_L13 automata, on the packed cells directly: the union walks pairs
// of states and merges two ordered lists per pair, which is what dictionary building does
// after every block. The generic forms for any representation are in fso_union.h and
// fso_reverse.h.
#pragma once

#include <cstdint>

struct at_l13;
struct slp;

constexpr uint32_t AT_L13_NO_STATE = 100000001;    // the absent side of a pair state
constexpr uint32_t AT_L13_NO_EPSILON = 100000000;  // reverse_at_l13: choose the epsilon letter

// A new automaton accepting the words of a and b (see union_l13_buff); null without memory.
at_l13 *union_l13(at_l13 *a, at_l13 *b);
// r (empty) receives the union of a and b, states numbered by the pairs met (pairs: empty,
// cleared again at the end). Both inputs need ordered lists: an input not marked ordered
// is checked, and an unordered one raises "<aut1> should have lexicographically ordered
// transitions\n" or the same for <aut2> (code 0), r left untouched. A terminal pair takes
// a's type when a's state is terminal, else b's. Deterministic inputs give a deterministic
// result; trees give a tree. Not minimised.
void union_l13_buff(at_l13 *r, at_l13 *a, at_l13 *b, slp *pairs);

// A new automaton (a.nb_states + 1 entries) accepting the mirror image of a's words; the
// epsilon letter is a's band-0 epsilon, else eps unless AT_L13_NO_EPSILON, else the smallest
// byte from 1 no cell uses ("I can't find an epsilson label in reverse_at_l13", code 0,
// and 0, when every byte is used). Null without memory.
at_l13 *reverse_at_l13(at_l13 *a, uint32_t eps);
// r, cleared first, receives the reverse of a: state i of a is state i + 1 of r, state 0 of
// r reads eps into every former terminal state, state 1 (a's initial state) is the only
// terminal state (type 5). r's band-0 epsilon letter becomes eps.
void reverse_at_l13_buff(at_l13 *r, at_l13 *a, uint32_t eps);
