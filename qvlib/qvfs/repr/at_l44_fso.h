// An AT_L44 seen as a finite-state object: the constructor of the empty record for tag
// 649345 (the kinds registry's row), the wrapper every caller uses to hand an automaton to
// the generic algorithms, and the whole-automaton check. The slot functions themselves are
// private to at_l44_fso.cpp; callers go through f->slots.
#pragma once

#include <cstdint>

struct at_l44;
struct fso;

constexpr uint32_t AT_L44_TRANS_X_SIZE = 8;   // an iterator: one pointer to the current transition

// A new empty record with the AT_L44 slots and tag 649345, no surface; null without memory.
fso *init_fso_at_l44();
// A new record over a (its counts copied), taking one use of a when a's owner is 0; the
// generic free_fso_surface gives it back. Null without memory.
fso *at_l44_to_fsobject(at_l44 *a);
// A new record over a new AT_L44 with room for model's states and model's alphabet.
fso *init_new_fso_at_l44(fso *model);
// assert_specific_at_l44, then the common checks on a temporary record; 1.
int assert_struct_at_l44(at_l44 *a);
