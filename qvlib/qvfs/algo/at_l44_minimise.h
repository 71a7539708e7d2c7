// Minimisation of AT_L44 automata: the automaton is handed to the generic minimiser in a
// temporary fso record, released at the end, so its use count is what it was before.
#pragma once

#include <cstdint>

struct at_l44;
struct lset;
struct plmr;

// Minimises a in place (see gmnm_fso): the merged states stay, unreachable, until pruned.
void gmnm_at_l44(at_l44 *a, int flag, plmr *work, plmr *scratch, lset *tuples);
