// Look-ups in a Japanese dictionary for the lattices and tokenizers: the dictionary words
// that begin a text, the longest of them, the analyses of a whole word and the info text of
// a segment; and a listing of the automaton. They only read the dictionary and keep their
// work in their arguments, so any number of threads may call them at once.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_ustring;
struct dl_tab;
struct fso;
struct j_mdic;

// Prefix walks over text[0 .. length - 1] from the automaton's state 0, one transition per
// character, stopping at the first character without one (or at length). At each state
// reached after j characters whose type is not 0, the pair (j, type) is stored at the next
// index of lengths and infos from index 0 (lengths increase). The number of pairs stored
// (the walk ends where a table could not grow); 0 for a dictionary without automaton. The fast walk takes the transition with the character
// directly; the plain walk scans the state's transitions for one whose first label is it.
uint32_t prefixes_in_num_j_mdic_fso_fast(dl_tab *lengths, const uint16_t *text, uint32_t length, const j_mdic *d,
                                         dl_tab *infos);
uint32_t prefixes_in_num_j_mdic_fso(dl_tab *lengths, const uint16_t *text, uint32_t length, const j_mdic *d,
                                    dl_tab *infos);
// The length of the longest dictionary word that begins text[0 .. length - 1], its state
// type in *info; 0 (and *info 0) when none does.
uint32_t j_longest_prefixes_ustring_fso(const uint16_t *text, uint32_t length, const j_mdic *d, uint32_t *info);

// Analyses of the whole NUL-terminated word: 0 (out untouched) when the word does not end on
// a final state. Otherwise out is cleared and gets, for each analysis of its info string
// ("," between analyses), the word less its last N characters (N the analysis' one-digit
// count, which a longer number does not change; 0 at first) and the analysis text, with ","
// between analyses; the number of analyses.
uint32_t morpho_analyze_j_mdic(d_ustring *out, const uint16_t *word, const j_mdic *d);
// The info text of a segment: the class text of a class info number ("ASCII", "KATAKANA",
// "HIRAGANA", "NUM", "UNKNOWN"; 0 gives "UNKN"), or the analyses of info string info - 2
// expanded against the word as morpho_analyze_j_mdic does. An info number of no string
// gives an empty text. out is cleared first and stays NUL-terminated; 1, or 0 when it could
// not grow.
int get_wddicinfo_j_state_ustring(d_ustring *out, const uint16_t *word, uint32_t info, const j_mdic *d);

// Listing of the automaton into file: per state "[%d,%d]:" (number, type), each transition
// "- %x -> %d," (band-0 label in hexadecimal, target), then "\n". 1, or 0 on a write error.
int display_dicjapanese_fso(FILE *file, fso *dic);
