// lei_fst_build: finite-state fact rules compiled from a four-band automaton (input label,
// output label, operator id, weight). Output labels of the form concept_name|position|predicate
// describe fact arguments; the others describe nothing.
#pragma once

#include <cstdint>

struct alph_o;
struct d_string;
struct fso;
struct lei_fst_rules;
struct ssem_db;

// New rules over automaton (bands 0 and 1 brought onto alphabet when given, else onto the
// automaton's band-0 alphabet), holding one use of the automaton and of a start matcher
// made from its band-0 projection. Null when the automaton has fewer than two bands, its
// alphabets cannot agree or memory ran out.
lei_fst_rules *fso_to_lei_fst_rules(fso *automaton, const ssem_db *db, alph_o *alphabet);

// Splits concept_name|digits|predicate: 1 with the parts (position 0 for no digits), or 0 when
// the first "|" or the one right after the digits is missing, or the digits pass 32 bits.
int parse_lei_fs_label(d_string *concept_name, uint32_t *position, d_string *predicate_name, const char *label);
