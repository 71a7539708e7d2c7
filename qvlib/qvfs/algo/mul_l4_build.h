// Building and reshaping MUL_L4 automata: word lists of letter tuples read into a tree of
// paths, band projection and exchange, the conversion of two bands into a TR_L143, and thin
// wrappers running the generic algorithms on a MUL_L4 through a temporary fso record.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct dl_tab;
struct lset;
struct mul_l4;
struct plmr;
struct slp;
struct tr_l143;

constexpr uint32_t MUL_L4_PATH_END = 100000001;   // closes a path of letter tuples
constexpr uint32_t MUL_L4_LINE_BUFFER = 10000;    // the expected line length, for sizing sets
constexpr uint32_t MUL_L4_LIST_BLOCK = 10000;     // capacity and pool block of a list reader's automaton
constexpr uint32_t MUL_L4_MERGE_STACK = 1000;     // slots of the dictionary builder's merge stack
constexpr uint32_t MUL_L4_BLOCK_CAPACITY = 200000;   // capacity of the builder's automata

// Word lists. A line is tuples of exactly n letters: letters are separated by letter_sep,
// tuples by tuple_sep (empty tuples are skipped); each letter text becomes a number through
// its band alphabet's inAddString. A malformed line raises "Line %u has malformed input
// syntax:\n----\n%s----\n" (an empty letter, a tuple of fewer or more than n letters, an
// unfinished last tuple); a letter the alphabet refuses raises "The input line does not
// match the alphabet\n". Either way the line adds nothing and reading goes on.
//
// Empties m, gives it the start state 0 and adds each line (at most max_lines) as a path
// from 0 whose last state gets type 5. scratch, when given, is cleared at the end. The lines
// read, or QV_NONE when memory ran out.
uint32_t lst_mul_l4_buff(mul_l4 *m, FILE *stream, char letter_sep, char tuple_sep, uint32_t nb_bands, plmr *scratch,
                         uint32_t max_lines);
// A new automaton (capacity 10000) over the given alphabets (a use taken on each, as every
// MUL_L4 holds its alphabets), filled by lst_mul_l4_buff. Null without memory.
mul_l4 *lst_mul_l4(FILE *stream, char letter_sep, char tuple_sep, uint32_t nb_bands, alph_o **alphabets,
                   uint32_t max_lines);
// Adds path (n letters per tuple, ended by MUL_L4_PATH_END) from state start as a branch of a
// tree: existing cells equal to the next tuple are followed, then one new state per
// remaining tuple; the last state takes type. 1, or 0 when memory ran out.
int add_path_tree_mul_l4(mul_l4 *m, uint32_t start, const uint32_t *path, int32_t type);

// Dictionaries of any length. Each block of lines_per_block lines is read into a fresh
// tree, minimised, and merged with the automaton below it on the stack while both have the
// same level (a base-2 counter of blocks), so at most about log2(blocks) automata live at
// once. Progress ("0...", "%d..." per block, "done.\n") goes to standard error. The minimal
// automaton of every line; null without memory or after "The merge stack of %u automata is
// full\n".
mul_l4 *dictrans_mul_l4(FILE *stream, uint32_t lines_per_block, char letter_sep, char tuple_sep, uint32_t nb_bands,
                        alph_o **alphabets);
// Merges the two top automata of stack while their levels are equal: the spare slot above
// the top (made when empty, with the alphabets) becomes their minimised union at the lower
// slot, one level up; the two merged ones are cleared and kept as spares; *height drops by
// one per merge. 1, or 0 without memory.
int red_stack_mul_l4(mul_l4 **stack, uint32_t *levels, uint32_t *height, slp *pairs, plmr *work, plmr *scratch,
                     uint32_t nb_bands, alph_o **alphabets, lset *tuples);
// The same merge on the two top slots whatever their levels, until one automaton is left.
int red_stack_final_mul_l4(mul_l4 **stack, uint32_t *height, slp *pairs, plmr *work, plmr *scratch,
                           uint32_t nb_bands, alph_o **alphabets, lset *tuples);

// Reshaping. Projection onto k bands (bands[i] the source band of new band i; a band may be
// named twice or left out): state types, props, the alphabets (a use taken on each) and
// every cell with the chosen letters, equal cells stored once. Null without memory or after
// "Band %u is outside the %u bands of the automaton\n".
mul_l4 *proj_mul_l4(mul_l4 *m, uint32_t k, const uint32_t *bands);
// Bands a and b exchanged, with a new props; null after "Argument for first band is %u, but
// <mul> only has %u bands (dimensions)\n" (or second) or without memory.
mul_l4 *swb_mul_l4(mul_l4 *m, uint32_t a, uint32_t b);
// The two-band transducer of the input and output bands. The input alphabet must be of
// kind CHAR; the output kind follows the output band's alphabet. Null after the band or
// alphabet error (raised through pup_exeption) or without memory.
tr_l143 *mul_l4_tr_l143(mul_l4 *m, uint32_t input_band, uint32_t output_band);

// Wrappers: the generic function over a temporary record of m.
void gmnm_mul_l4(mul_l4 *m, int flag, plmr *work, plmr *scratch, lset *tuples);
// A new automaton of the words of a and b (a is first relabelled into b's alphabets); null
// after the union's error.
mul_l4 *union_mul_l4(mul_l4 *a, mul_l4 *b);
// target, emptied first, receives the union of a and b.
void union_mul_l4_buff(mul_l4 *target, mul_l4 *a, mul_l4 *b, slp *pairs);
void lst_paths_mul_l4(FILE *stream, mul_l4 *m);
uint32_t isin_mul_l4(const char *text, mul_l4 *m, char band_separator, char field_separator, dl_tab *buffer);
// apply_trans_file_fso of fso_transduce_file.h on m: 1, or 0 when nothing could be done.
int apply_trans_file_mul_l4(FILE *out, FILE *in, mul_l4 *m, uint32_t input_band, int c, int flag);
uint32_t isin_undet_mul_l4(const char *text, mul_l4 *m, char band_separator, char field_separator,
                           dl_tab *buffer, slp *pairs);
int check_min_mul_l4(uint32_t *pos, uint32_t *other, mul_l4 *m);
// The sequential form of m read on input band (outputs delayed into rho lists), as a new
// MUL_L4; null after the sequentialisation's error or "unexpected object type (%u)\n" when
// the result is of another representation (it is released).
mul_l4 *sequ_mul_l4(mul_l4 *m, uint32_t band);
// Not served for this representation: nothing is done, 0.
int apply_trans_string_mul_l4(mul_l4 *m, const char *text, FILE *out);
int apply_trans_string_file_mul_l4(mul_l4 *m, FILE *in, FILE *out);
