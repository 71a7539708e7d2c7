// Automata built from another or edited in place through the fso slots alone, so that they
// serve every representation that fills the slots used: copies (plain, through the old
// handle interface, lower-cased, to a bare AT_L13), projections and band exchanges, an added
// weight band, letter replacement and removal, and path insertion into a tree.
// A record lacking a slot an operation needs gets "<fso> of type %u lacks the %s slot needed
// by %s\n" (code 0) and is left as it was.
#pragma once

#include <cstdint>

struct at_l13;
struct d_string;
struct fso;

// Copies. The destination is emptied first and takes the source's band alphabets (setAlph,
// over the bands both have); the source's states keep their numbers and types.
// Every transition through the X interface (a lazy source is reset first and grows as it is
// walked, so all its states are computed in number order); props copied too.
void cp_fso(fso *dst, fso *src);
// The same through the old handle interface (warned once per process); props not copied. A
// source that serves no handles gives its states and no transition.
void fso_cpy(fso *dst, fso *src);
// fso_cpy with every label between -128 and 255 lower-cased (the C library's case table).
// Of the transitions of a state with the same band-0 letter only the first is kept; a later
// one with another target raises "incompatible arrival states on transitions on %c and %c\n".
void fso_tolower(fso *dst, fso *src);
// A new bare AT_L13 (room 100): f's states and types, each transition labelled with the first
// byte of its band-0 letter's text (0 for an empty text; the letter's low byte when band 0
// has no alphabet); band 0's and the graph properties copied. Null when f has more states
// than an AT_L13 holds (after its error) or memory ran out.
at_l13 *to_at_l13_fsobject(fso *f);
// cp_fso without props: dst gets src's alphabets, states, types and transitions. The named
// auxiliary automata are not substituted: names and unused are not read.
void substitute_auxilliary_fsos_fsobject(fso *dst, fso *src, void *unused, d_string *const *names, uint32_t n);

// Bands. A band beyond f's raises "Band %u is outside the %u bands of <fso>\n" (projection)
// or the band messages below (exchange); the result is then null.
// A new automaton (init_fso_from_model over the chosen bands' alphabets, shared) filled by
// proj_fso_buff.
fso *proj_fso(fso *f, uint32_t n, const uint32_t *bands);
// dst emptied; band i takes src's band bands[i] alphabet and properties, the graph properties
// follow; every transition keeps letter bands[i] on band i. Equal transitions are not merged.
void proj_fso_buff(fso *dst, fso *src, uint32_t n, const uint32_t *bands);
// A new automaton with bands b1 and b2 exchanged (alphabets and letters); props not copied.
// Null after "Argument for first band is %u, but <fso> only has %u bands (dimensions)\n" or
// its second-band counterpart.
fso *swb_fso(fso *f, uint32_t b1, uint32_t b2);
// A new automaton of one more band over a new INT alphabet: each transition leaving state 0
// carries w on it, every other 0, so a path carries w once per departure from state 0.
// props not copied. Null after the errors of init_fso_from_model.
fso *add_weight_to_fso(fso *f, uint32_t w);

// Letters.
void replace_let_fso(fso *f, uint32_t from, uint32_t to, uint32_t b);   // every band-b label from becomes to
// Removes every transition of s whose band-b label is l (nb_transitions follows).
void remove_transitions_with_let_fsobject(fso *f, uint32_t s, uint32_t l, uint32_t b);

// Paths. path holds one tuple of spaceDim letters per position, ended by QV_END_OF_LIST.
// From s the existing transitions whose tuples match are followed (the first in order);
// the rest of the path is added through new states, and the end state gets type v. State 0
// is made first when s is 0 and f is empty. The tree flag of props becomes 1; an empty path
// changes nothing else.
void add_path_tree_fso(fso *f, uint32_t s, const uint32_t *path, int32_t v);
// The same with the caller's iterator (from f's getTransX) and label buffer (spaceDim letters).
void add_path_tree_fso_buff(fso *f, uint32_t s, const uint32_t *path, int32_t v, void *t, uint32_t *buffer);
