// Empty editable automata made for a result without naming a representation: from a list
// of band alphabets, or of a model automaton's kind. Only the one-band byte case (AT_L13)
// has an editable representation in this library so far; any other shape raises "No
// editable representation for %u bands of kinds %s\n" and gives null.
#pragma once

#include <cstdint>

struct alph_o;
struct fso;

// A new empty record for n bands over the alphabets (shared when share is set: the record
// holds one use of each; otherwise it gets alphabets of its own). Null after the error.
fso *init_fso_from_model(uint32_t n, alph_o *const *alphabets, int share);
// A new empty record of model's kind. An AT_L13 model gives an AT_L13 whose band 0 is
// the model's alphabet when share is set; props are not copied. Null after the error.
fso *init_fso_from_fso_model(fso *model, int share);
