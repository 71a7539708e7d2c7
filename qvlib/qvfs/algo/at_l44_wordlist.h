// Word-list dictionaries in AT_L44 from 16-bit (UCS-2) word lists: the list is read in
// blocks of lines, each block a prefix tree that is minimised, and the minimal blocks are
// merged pairwise by union and minimisation like the digits of a binary counter, so that
// only about log2(blocks) automata wait at once. Letters are the code units (INT alphabet) of
// 16-bit lines, or the strings of an alphabet between letter separators of byte lines.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct fso;
struct lset;
struct plmr;
struct slp;

constexpr uint32_t WORDLIST_PLAIN = 0;      // mode 0: the whole line is a word, type 5
constexpr uint32_t WORDLIST_NUMBERED = 1;   // mode 1: word, separator unit, decimal n; type n + 1

// a is cleared and gets state 0 and at most count words read from the stream (one a line,
// d_ustring_fgets with *byte_order); in mode 1 a line without the separator is skipped and
// not counted; no line is read past the count-th word. Props: deterministic, accessible,
// co-accessible, acyclic, transitions ordered, unambiguous, band 0 subsequential. The
// number of words added.
uint32_t lst_unicode_at_l44_buff(at_l44 *a, FILE *file, uint32_t mode, uint16_t separator, uint32_t count,
                                 int32_t *byte_order);
// The minimal dictionary of the whole list (blocks of count lines, count 0 taken as 1), its
// states all reachable, over a new INT alphabet, band 0 marked subsequential. Progress
// "0...", "%d..." per block and "done.\n" on standard error. Null when memory ran out.
at_l44 *dicnum_unicode_at_l44(FILE *file, uint16_t separator, uint32_t count, uint32_t mode);

// Byte lines: letters separated by letter_sep, each made a letter with the alphabet's
// inAddString (adjacent separators give the empty string's letter, a trailing one nothing);
// mode 1 then has number_sep and a decimal n (type n + 1), mode 0 none (type 5). A line that
// starts with number_sep adds nothing.
// a (which must have an alphabet) is cleared and gets state 0 and the words of at most count
// lines, stopping early at the end of the file or after an empty line. A mode-1 line without
// number_sep raises "Incorrectly formatted line, expected a separator character '%c'\n=> %s\n"
// and is left out. Props as lst_unicode_at_l44_buff. The lines read, the empty one included.
uint32_t lst_at_l44_buff(at_l44 *a, FILE *file, char letter_sep, uint32_t mode, char number_sep, uint32_t count,
                         plmr *pool);
// At most 10000 lines into a new automaton over a new dictionary alphabet; null without memory.
at_l44 *lst_at_l44(FILE *file, char letter_sep, uint32_t mode, char number_sep);

// The merge stack: stack[0 .. *top) waiting automata, levels[k] the level of stack[k] (2^(level
// - 1) blocks), stack[*top] and the slots above it spares (or null). alph is the alphabet of a
// spare made here; pool, pool2 and tuples are the minimiser's work memory (may be null).
constexpr uint32_t WORDLIST_STACK_SLOTS = 1000;
// While the top two have the same level: their union, minimised, takes the lower slot one
// level up; both are cleared and kept above the top as spares. 0 when memory ran out.
int red_stack_at_l44(at_l44 **stack, uint32_t *levels, uint32_t *top, slp *pairs, plmr *pool, plmr *pool2,
                     alph_o *alph, lset *tuples);
// The same whatever the levels, until one automaton is left.
int red_stack_final_at_l44(at_l44 **stack, uint32_t *top, slp *pairs, plmr *pool, plmr *pool2, alph_o *alph,
                           lset *tuples);

// The minimal dictionary of the byte lines of the whole list, over alph (a use is taken while
// building; count 0 taken as 1), its states all reachable. Progress on standard error as
// dicnum_unicode_at_l44. Null without memory or when alph is null.
at_l44 *dicnc_at_l44(FILE *file, uint32_t count, char letter_sep, char number_sep, uint32_t mode, alph_o *alph);

// Compound-word dictionary: the letter strings of the list at path (the part of each line
// before its first number_sep, lines that are empty or start with number_sep left out) are
// numbered in a word dictionary whose words become the letters of an alphabet; the list is then
// built with dicnc_at_l44 over it and compiled into a MUL_DIR_4, returned wrapped in an fso.
// The strings pass through a temporary file made exclusively (mode 0600) in a private
// directory under $TMPDIR (else /tmp); both are removed before the return. Null after
// "%s: cannot open file\n" (path), "%s: cannot create temp file\n" or "%s: cannot re-open temp
// file\n" (the temporary directory), or when a step fails.
fso *dicnc_complete_fso(const char *path, uint32_t count, char letter_sep, char number_sep, uint32_t mode);
