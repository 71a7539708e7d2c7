// An AT_L13 seen as a finite-state object: the constructor of the empty record for tag 24
// (the kinds registry's row), the wrapper every caller uses to hand an automaton to the
// generic algorithms, and the whole-automaton check. The slot functions themselves are
// private to at_l13_fso.cpp; callers go through f->slots.
#pragma once

#include <cstdint>

struct at_l13;
struct fso;

constexpr uint32_t AT_L13_TRANS_X_SIZE = 8;   // an iterator: one pointer to the current cell node

// A new empty record with the AT_L13 slots and tag 24, no surface; null without memory.
fso *init_fso_at_l13();
// A new record over a (its counts copied), taking one use of a when a's owner is 0; the
// generic free_fso_surface gives it back. Null without memory.
fso *at_l13_to_fsobject(at_l13 *a);
// A new record over a new AT_L13 whose table has as many entries as model has states.
fso *init_new_fso_at_l13(fso *model);
// assert_specific_at_l13, then the common checks on a temporary record; 1.
int assert_struct_at_l13(at_l13 *a);
