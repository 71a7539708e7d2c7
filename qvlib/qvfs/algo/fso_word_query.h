// Word queries that dictionaries and spellers run on a word automaton of any representation:
// the words matching a wildcard pattern, the completions of a prefix, path counts telling
// which states every word passes through, and membership and insertion of 16-bit words.
// The dictionary is only read; the queries keep their work state in their arguments.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct fso;
struct slp;

constexpr uint32_t STAR_WORD_ANY = 63;               // '?': any one letter, and the pattern's default letter
constexpr uint32_t STAR_WORD_MAX_STATES = 1u << 14;  // pattern automata above this are refused

// Wildcard patterns: '*' any sequence of letters, '?' any one letter, every other byte itself
// (no escapes). The dictionary's band-0 letters must be byte values. out is cleared and gets,
// per matching word in path order, a newline (byte 10) and the word; the number of words.
// 0 when nothing matches, and after "Pattern \"%s\" is too complex for a word query\n"
// (code 0) when the pattern's automaton would pass STAR_WORD_MAX_STATES states.
uint32_t star_word_fsobject(d_string *out, const char *pattern, fso *D);
// The same with the caller's scratch: P gets the pattern automaton, M the intersection (both
// of D's model with its band-0 alphabet), pairs (may be null) is lent to the intersection.
uint32_t star_word_fsobject_buff(d_string *out, const char *pattern, fso *D, fso *P, fso *M, slp *pairs);
// The pattern as a deterministic automaton into P (cleared): state 0 first, the default letter
// STAR_WORD_ANY on band 0 standing for every byte a state does not spell out, final states of
// type 5. 1, or 0 after the too-complex error (P then holds no state).
int star_word_pattern_fso(fso *P, const char *pattern);

// Prefix completion. The prefix is followed letter by letter from state 0 (the first
// transition of each byte). out is cleared and gets one NUL-ended word per word of D that
// begins with the prefix: the prefix itself first when it is a word, then the prefix followed
// by each path's text (band separator ":", letter separator "/") in path order; info entry i
// gets word i's final type. The number of words; 0 (out empty) when the prefix is not spelt.
uint32_t word_prefix_fsobject(d_string *out, dl_tab *info, const char *prefix, fso *D);

// Path counts of an acyclic automaton of n states: F[s] the paths from state 0 to s, B[s]
// the paths from s to the sink (the final state without transitions popped last; 0 when
// none), both tables grown to n. flags, when given, gets n bytes: 0 for each state every path
// from 0 to the sink passes through (F[s] * B[s] equal to B[0]), 1 for the others.
void compute_state_ambiguity_fso(d_string *flags, dl_tab *F, dl_tab *B, fso *A);

// 16-bit texts (up to their 0 unit), each code unit a band-0 letter.
// What isin_num_fso answers for those letters: the final type reached, or QV_NONE.
uint32_t isin_ustr_fso(fso *f, const uint16_t *text);
// Adds the text as a path from s whose end gets the type (add_path_tree_fso).
void add_ustr_tree_fso(fso *tree, uint32_t s, const uint16_t *text, int32_t type);

// The dictionary of a 16-bit word list (dicnum_unicode_at_l44 with the same options) as a new
// fso over its AT_L44; null when it could not be built.
fso *dicnum_unicode_fso(FILE *file, uint16_t separator, uint32_t count, uint32_t mode);
