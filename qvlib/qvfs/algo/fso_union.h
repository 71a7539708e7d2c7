// Union of finite-state objects of any representation, through their slots alone: the
// synchronised walk over pairs of states (with its variant for default letters), the union
// of a stream of stored automata, the join at a shared start state, the merge of a tree
// into another in place, and the alphabet unification that must come first whenever two
// automata are to share letters (intersection, composition and the rule compilers call it
// too).
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct fso;
struct slp;

constexpr uint32_t UNION_BEGIN_LETTER = 2;   // the letter words are preceded by (start_anchor)
constexpr uint32_t UNION_END_LETTER = 3;     // the letter words are followed by (end_anchor)

// A new automaton (from init_fso_from_model over A's alphabets, shared) accepting the words
// of A and of B. A is first relabelled into B's alphabets and keeps its new labels; neither
// operand is freed. Null after "The alphabets of the objects to be unified are incompatible"
// (code 0) or when no result could be made.
fso *union_fso(fso *A, fso *B);
// union_fso for automata whose final types must combine: a state final in both operands
// takes merge(type in A, type in B, context); a state final on one side keeps that type.
using union_type_merge = int32_t (*)(int32_t type_a, int32_t type_b, void *context);
fso *union_fso_merge_types(fso *A, fso *B, union_type_merge merge, void *context);
// C, emptied first, receives the union of A and B; states are numbered by the pairs of
// states reached (pairs, cleared at the end). Transition lists sorted by label make a
// deterministic union of deterministic operands; unsorted ones only lose determinism.
// Operands whose anchors differ receive loops on the other's anchor letters. A or B with a
// default band hands over to union_fso_default_buff.
void union_fso_buff(fso *C, fso *A, fso *B, slp *pairs);
// The union when A or B has a default letter: a state's default transition also answers
// the letters the other operand's state names and it does not. A final pair takes B's type.
void union_fso_default_buff(fso *C, fso *A, fso *B, slp *pairs);

// A united with every automaton stored after a header 106, 543 in the stream, until the end
// or another header. The result is the caller's; A itself when the stream held none. Null,
// with nothing kept, after "The alphabets of the objects to be unified are incompatible"
// (code 0) or a reader's error.
fso *union_infile_fso(fso *A, FILE *stream);
// Loads two automaton files, unites them and saves the union (106, 543, the automaton) to
// out. 1, or 0 after the loaders' errors, the union's, "I can't open %s in write mode."
// or "%s: write error\n" (code 0).
int union_fso_file(const char *out, const char *in1, const char *in2);

// C (emptied first) receives A's states as they are and B's after them, B's start state
// merged into A's: the union when neither comes back to its start state. No property set.
void join_start_fso_buff(fso *C, fso *A, fso *B);
// As union_infile_fso with join_start_fso_buff.
fso *join_start_infile_fso(fso *A, FILE *stream);
// Merges the acyclic automaton S into T in place, following T's transitions where labels
// agree and adding the rest; a state of S reached by several paths is copied once per path.
void union_tree_fso(fso *T, fso *S);

// 1 when every state lists its transitions in non-decreasing label order (cell_fso_cmp);
// otherwise 0, and the first offending state is stored through state (when not null).
int are_trans_ordered_for_union_fso(fso *f, uint32_t *state);
// Lexicographic comparison of n unsigned cells: 1, -1 or 0.
int cell_fso_cmp(const uint32_t *x, const uint32_t *y, uint32_t n);

// Makes band b of F use alphabet T: nothing to do for the same or a linked alphabet or for
// kinds whose letters mean the same everywhere; a dictionary alphabet (kinds 9977, 11112)
// is relabelled through its strings, T gaining the strings it lacked, and F's transitions
// are re-sorted (orderTrans). 1, or 0 without a message when the alphabets cannot agree
// (F then unchanged, though T may have gained strings).
int unify_alph_o_for_fso(fso *F, alph_o *T, uint32_t b);
// unify_alph_o_for_fso of each band of F with G's alphabet of that band; 0 at the first
// refusal, or when G has fewer bands than F.
int make_alph_agree_for_union_fso(fso *F, fso *G);
// 1 when band b of G may share letters with alphabet T without relabelling.
int is_unified_with_alph_fso(fso *G, alph_o *T, uint32_t b);
// is_unified_with_alph_fso of G with F's alphabet of every band of F.
int are_alph_unified_fso(fso *F, fso *G);
