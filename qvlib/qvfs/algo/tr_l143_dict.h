// Dictionaries as TR_L143 transducers: the word-numbering transducer of an acyclic AT_L13
// (integer outputs adding up along a word's path to its rank) and its way back from a
// number to the word, and minimal transducers built from list files of (input, output)
// lines, one block at a time, merged like a binary counter so that memory stays near the
// size of the minimal result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct alph_o;
struct alp_dic_d143;
struct at_l13;
struct d_string;
struct lset;
struct plmr;
struct slp;
struct tr_l143;

// Fills tr (emptied first) with the numbering transducer of aut: integer outputs (kind
// 77927) whose sum along a word's path is the number of aut's words before it (a word comes
// before its extensions, otherwise the order of the transition lists: byte order when they
// are sorted). 1; 0 after the warning "The input automaton should be acyclic.\n" when aut is
// not marked acyclic (tr untouched), or after the cycle error when the mark was wrong.
int order_atl13_trl143(tr_l143 *tr, at_l13 *aut);

// The word of number n under a numbering transducer, into ds's buffer (NUL-terminated; ds
// grows as needed); the buffer, or null for a number no word has (after "The remain (%d) is
// inconsistent with the state %d", or silently when the path ends on a state that is neither
// final nor continued).
char *nb_to_dstring_tr_l143(d_string *ds, uint32_t n, const tr_l143 *tr);

// The number of word (up to its end, a CR or an LF) under a numbering transducer: the sum of
// the outputs along its path; QV_NONE when it has no path or ends on a non-final state.
uint32_t apply_trans_nadd(const char *word, const tr_l143 *tr);

// Adds the path input[0..n) : outputs[0..n) below state q of a tree transducer, following
// existing cells while both letters agree; the state reached gets type. An empty input adds
// nothing. 1, or 0 without memory (or past the 24-bit targets).
int add_path_tree_tr_l143(tr_l143 *tr, uint32_t q, const unsigned char *input, size_t n, const uint32_t *outputs,
                          uint32_t type);

// Reads up to count non-empty lines of in into tr (emptied first, state 0 added) as a tree:
// each line is INPUT, the separator byte, OUTPUT (to the end of line, CR and LF removed), one
// letter per byte, the shorter side padded with the pad byte. A line without the separator
// is reported ("the input line %s has no seperator %c") and skipped. The properties then say
// deterministic, tree, pruned, accessible, acyclic and ordered; not minimal; no P. pool is
// emptied first (line scratch). The number of lines read (the skipped ones included).
uint32_t lst_tr_l143_buff(tr_l143 *tr, FILE *in, int sep, int pad, plmr *pool, uint32_t count);

// Reads up to count non-empty aligned lines of in into tr (emptied first, state 0 added) as
// a tree. A line is a run of items: an input byte, bytes skipped up to the separator sep,
// then the output: for kind 8533 the text up to the terminator term, added to tr's output
// alphabet; for kind 77927 the decimal number up to term; otherwise the one byte after sep,
// the byte after it skipped. An item without separator or output, or a text the alphabet
// refuses, is reported and its line skipped. Properties as lst_tr_l143_buff. The number of
// lines read. Dictionary alphabets (kind 9977) are not available here.
uint32_t lst_aligned_tr_l143_buff(tr_l143 *tr, FILE *in, int sep, int term, uint32_t kind, plmr *pool,
                                  uint32_t count);
// A new transducer (room 10000) of the kind with alphabet (one use taken) read by
// lst_aligned_tr_l143_buff; null without memory, or after the error for a dictionary
// alphabet or a kind 8533 without alphabet.
tr_l143 *lst_aligned_tr_l143(FILE *in, int sep, int term, uint32_t kind, alph_o *alphabet, alp_dic_d143 *dictionary,
                             uint32_t count);

// The stack of blocks of the dictionary builder: slots[0 .. top] hold minimised blocks of
// strictly decreasing rank; the slots above are emptied transducers kept for reuse.
struct dictrans_stack {
    std::vector<tr_l143 *> slots;    // 1000 entries; null where none was made yet
    std::vector<uint32_t> ranks;
    uint32_t top = 0;                // the slot being filled
    uint32_t output_kind = 0;        // given to every transducer the stack makes
    alph_o *out_alph = nullptr;      // shared by every slot (one use each)
    plmr *work = nullptr;            // minimisation pools
    plmr *scratch = nullptr;
    slp *pairs = nullptr;            // union pair queue
    lset *tuples = nullptr;          // minimisation set
    bool failed = false;             // memory ran out; the stack is only fit for release
};
constexpr uint32_t DICTRANS_STACK_SLOTS = 1000;

// Merges the two top slots while their ranks are equal (union, then minimisation, rank + 1).
void red_stack_tr_l143(dictrans_stack *stack);
// Merges the top slots whatever their ranks until one is left.
void red_stack_final_tr_l143(dictrans_stack *stack);

// The minimal transducer of a list file read in blocks of block lines (lst_tr_l143_buff with
// sep and pad), marked acyclic and minimal; progress ("0...", "%d...", "done.\n") goes to
// standard error. Null without memory.
tr_l143 *dictrans_tr_l143(FILE *in, uint32_t block, int sep, int pad);
// The same over aligned lines (lst_aligned_tr_l143_buff): every block of the output kind,
// sharing alphabet (kind 8533). Null after the errors of lst_aligned_tr_l143.
tr_l143 *dictrans_aligned_tr_l143(FILE *in, uint32_t block, int sep, int term, uint32_t kind, alph_o *alphabet,
                                  alp_dic_d143 *dictionary);
