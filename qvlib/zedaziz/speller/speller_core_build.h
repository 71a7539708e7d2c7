// speller_core_build: a speller core made from a word list and a phonetic coder, and the
// English speller data folder generated from a word list (core files, phases, accent table,
// speller initialisation file). Main words go in as two-band paths (letter, phonetic letter)
// from state 0, as user words do, so state 0's transitions come grouped by first letter.
//
// The English coder gives one symbol per letter, '-' for a silent one. For each lower-case
// letter, in order of the rules:
//   a letter outside a-z                              '-'
//   a vowel (a e i o u y) first in the word           'a'
//   a vowel elsewhere, h and w after the first letter '-'
//   p followed by h                                   'f'
//   c before e, i or y                                's'
//   c, g, k, q → 'k'; b → 'p'; d → 't'; v → 'f'; z → 's'; any other consonant itself
//   then a consonant whose symbol equals the one the letter just before it had by these
//   rules (silent or not)                                                    '-'
// so "kitten" gives "k-t--n", "check" "k--k-" and "phone" "f--n-".
#pragma once

#include <cstdint>
#include <cstdio>

struct at_dir_13;
struct fso;
struct gene_map_fso;
struct speller_core;

constexpr char SPELLER_SILENT_LETTER = '-';   // the phonetic symbol of a letter without sound
constexpr int32_t SPELLER_WORD_END = 5;        // the state type of a word's end

// Writes the codes of the length bytes of word (read as lower case) into code (length bytes).
using speller_phonetic_coder = void (*)(const char *word, uint32_t length, char *code);
void english_phonetic_code(const char *word, uint32_t length, char *code);

// ------------------------------------------------------------------ the four objects
// Words are NUL-terminated; empty ones are skipped. Results are new (use count 0); null
// after the error of the step that failed or when memory ran out.
// The phonetic map learned from the pairs (word, code) and compiled; deletion '-'.
gene_map_fso *build_gene_map_speller_core(const char *const *words, uint32_t n, speller_phonetic_coder coder);
// A TR_L143 of the words, band 1 the map's code of each (mode 1, as user words get theirs),
// ends of words typed 5, band 1's epsilon '-'.
fso *build_main_fso_speller_core(const char *const *words, uint32_t n, const gene_map_fso *map);
// A minimal deterministic AT_L13 of the words (band 0 only).
fso *build_checking_fso_speller_core(const char *const *words, uint32_t n);
at_dir_13 *build_fcheck_speller_core(const char *const *words, uint32_t n);
// All of them made into a core; with_checking 0 leaves out the checking automaton and fcheck.
speller_core *build_speller_core(const char *const *words, uint32_t n, speller_phonetic_coder coder, int with_checking);

// ------------------------------------------------------------------ the data folder
// The words a data folder is made of: every every-th line of list (counted from 0, empty
// lines included) that is 2 to 8 letters a-z, in the list's order.
constexpr uint32_t SPELLER_DATA_EVERY = 12;
constexpr uint32_t SPELLER_DATA_MAX_LETTERS = 8;
// The files written into dir (which must exist), named from fixed bases: "core.zip",
// "core.map", "core.checking", "core.fcheck", "core.ini", "cheap.phase", "phonetic.phase",
// "space.phase", "accents.alph" and "speller.ini"; the initialisation files name the others
// by their bare names. The same list gives the same bytes. 1, or 0 after "%s: cannot write
// file\n", a builder's error or when memory ran out.
int save_speller_data(const char *dir, FILE *list, uint32_t every);
