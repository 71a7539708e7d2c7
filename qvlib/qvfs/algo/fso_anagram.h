// fso_anagram: the automaton of the words of an automaton (any fso, typically a word list)
// that are anagrams of a multiset of letters, or, in the extended mode, that contain all
// those letters among others. The morphology's lexicon conversion uses it.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct lset;

constexpr int ANAGRAM_EXTENDED = 2;   // any other mode is the exact one
constexpr int ANAGRAM_FAILED = -1;    // anagram_fso_buff could not finish

// A new automaton of source's model (init_fso_from_fso_model, alphabets shared) filled by
// anagram_fso_buff; null when memory ran out or no result could be made.
fso *anagram_fso(fso *source, const uint32_t *letters, int mode, uint32_t n);
// letters: n band-0 letters of source, a repeated letter used once per occurrence. result
// is emptied, takes source's band-0 alphabet and receives the words of source that use
// every letter exactly once on band 0 (exact mode) or at least once (extended mode: the
// other transitions are kept too), each transition with source's full letter vector and
// each end state with source's type. A result state stands for a source state and the set
// of positions of letters already used, numbered through pairs (cleared first; scratch is
// its work table); iterator is one of source's (getTransX). props: determinism, tree and
// minimality 3, no epsilon transitions and acyclic (1) in the exact mode, source's
// epsilon and acyclicity flags in the extended one; then pruned in place (prune_fso_buff,
// table its work table), so a result without words keeps no transition. 1 when at least one
// accepted word uses every letter, else 0; ANAGRAM_FAILED when memory ran out (result then
// partial) or an argument is missing.
int anagram_fso_buff(fso *result, fso *source, const uint32_t *letters, uint32_t n, int mode, lset *pairs,
                     dl_tab *table, dl_tab *scratch, void *iterator);
