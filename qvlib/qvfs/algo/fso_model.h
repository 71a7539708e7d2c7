// Empty editable automata made for a result without naming a representation: from a list
// of band alphabets, or of a model automaton's kind. The generic algorithms make every new
// automaton here, so the choice among the editable representations lives in one place.
#pragma once

#include <cstdint>

struct alph_o;
struct fso;

constexpr uint32_t FSO_MODEL_ROOM = 1000;   // initial state room of a result automaton

// A new empty record for n bands over the alphabets (null entries: no alphabet). The shape
// chooses the representation:
//   1 band CHAR                    AT_L13; with share band 0 is the given alphabet, else the
//                                  AT_L13 makes its own on first getAlph
//   1 band dictionary              AT_L44 over the given alphabet (share; one use taken when
//                                  its owner is 0) or a new one of its kind
//   1 band INT                     AT_L44 over a new INT alphabet whatever share says; its
//                                  epsilon letter becomes band 0's in props
//   2 bands CHAR, CHAR or INT      TR_L143 recording the output kind; with share the given
//                                  alphabets are its band alphabets (one use each), so a pool
//                                  finds it again; an INT output band's epsilon letter becomes
//                                  band 1's in props
//   anything else (n > 0)          MUL_L4 of n bands with the given alphabets (share) or new
//                                  ones of their kinds; each INT band's epsilon goes to props
// Null after "No editable representation for %u bands of kinds %s\n" (n = 0), the error of
// init_alph_o_from_model for a kind that cannot be made, or when memory ran out.
fso *init_fso_from_model(uint32_t n, alph_o *const *alphabets, int share);
// A new empty record of model's kind:
//   AT_L13   a new AT_L13; with share band 0 is the model's alphabet; props not copied
//   TR_L143  a TR_L143 with the model's capacity, props and output kind; with share the same
//            alphabets (the output alphabet with one more use), else new ones of their kinds
//   AT_L44   room for the model's states; with share the model's alphabet (one use taken),
//            without share none, so that the model is not written to; props not copied
//   others   init_fso_from_model with the model's bands and alphabets, then the model's props
// Null after the errors of init_fso_from_model or when memory ran out.
fso *init_fso_from_fso_model(fso *model, int share);
