// Cartesian product and concatenation of finite-state objects of any representation.
// The product reads a word of A on its first bands and a word of B on the others, in
// parallel, the shorter side padded with epsilon letters; AT_L13 makes its transducers out
// of pairs of automata with it. The concatenation accepts a word of A followed by a word
// of B. Both read their operands through the X interface and leave them unchanged (but for
// the alphabet agreement of concat_fso).
#pragma once

#include <cstdint>

struct fso;
struct slp;

// A new automaton of A's bands then B's over their alphabets (shared), holding the product;
// null when no result can be made (the error is raised).
fso *carte_product_fso(fso *A, fso *B);
// The product written into result, emptied first; pairs numbers its states and is cleared
// first. A result whose band count is not A's plus B's raises "[file,line] error 0
// carte_product_fso_buff.\nthe output fso3=%d should be of dim_fso1 (%d) + dim_fso2 (%d)"
// and is filled all the same, the bands it lacks dropped and those it has more getting
// its epsilon letters.
void carte_product_fso_buff(fso *result, fso *A, fso *B, slp *pairs);

// A new automaton over A's alphabets (shared) accepting a word of A followed by one of B;
// null after "The alphabets of the objects to be unified are incompatible" (A's alphabets
// cannot be made B's) or when no result can be made. Empty when A or B has no state.
fso *concat_fso(fso *A, fso *B);
// result (emptied first) accepts A's words followed by B's; 0 and result untouched when A
// or B has no state, else 1. B's words are those from its state 0, also when that state is
// final (A's words alone are then accepted with its type) or a target of B's transitions.
int concat_fso_buff(fso *result, fso *A, fso *B);
