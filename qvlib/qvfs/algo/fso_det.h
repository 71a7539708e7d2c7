// Determinisation of finite-state objects of any representation, through the fso slots
// only, and removal of epsilon transitions in place. Result states are numbered in order
// of discovery: breadth first over the state sets, inside one set by member order and
// the source's transition order; set {0} is state 0. Label vectors are compared whole,
// so multi-band automata are determinised over letter tuples.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct hash_long;
struct long_heap;
struct lset;
struct plmr;

// A bound on the work of epsilon removals and determinisations on one thread, for callers
// whose automata come from outside text: each transition an epsilon removal adds and each
// transition a determinisation compares or adds spends one unit. Once none is left the
// removal stops with its epsilon transitions kept (the language unchanged, the automaton
// not marked free of them) and a determinisation gives null; exhausted then says why.
struct fso_work_budget {
    uint64_t left;
    int exhausted;
};
// This thread's budget, or null for none (the default); answers the one it replaces.
fso_work_budget *set_work_budget_fso(fso_work_budget *budget);

// Determinises in into out and gives out. A null out becomes a new empty automaton of
// in's kind. With final_flag 0 two final members of different types raise "Two different
// terminal states with different values cannot be merged during determinization\n" (the
// later type stands); otherwise the first final member's type is taken. A source with
// epsilon transitions (or not known to have none) loses them first: in is changed. A
// source without states leaves out unchanged. Null when out could not be made.
fso *det_fsobject(fso *out, fso *in, int final_flag);
// The same over the caller's working objects (reused across calls): a source with a
// default band goes to det_default_fsobject_buff, the others to det_simple_fsobject_buff.
fso *det_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                       hash_long *hash, int final_flag);
// Subset construction without default letters; pool may be null.
fso *det_simple_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                              int final_flag);

// Epsilon removal in place: every state gets the finality and the non-epsilon transitions
// of its epsilon closure, then every epsilon transition goes. A closure visits each state
// once, so epsilon cycles are handled. Afterwards the epsilon and determinism properties
// are 0 and no band is subsequential. pool and hash may be null (made and freed here);
// given ones are cleared on return.
void supp_epsi_fsobject(fso *f, plmr *pool);
void supp_epsi_simple_fsobject(fso *f, plmr *pool);
// With a default band, letters made explicit at a state with a default transition also
// lead to that default target, so the default keeps meaning what it meant.
void supp_epsi_default_fsobject(fso *f, plmr *pool, hash_long *hash);
