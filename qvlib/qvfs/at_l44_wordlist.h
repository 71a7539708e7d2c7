// Word-list dictionaries in AT_L44 from 16-bit (UCS-2) word lists: the list is read in
// blocks of lines, each block a prefix tree that is minimised, and the minimal blocks are
// merged pairwise by union and minimisation like the digits of a binary counter, so that
// only about log2(blocks) automata wait at once. Letters are the code units (INT alphabet).
// The byte-line builder of the same family is not here.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l44;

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
