// Epsilon letters of a finite-state object's bands: reading, setting and creating them.
// The letter of a band lives in the automaton's props; a new one is chosen so that it is
// no real letter of the automaton (a fresh text of a dictionary alphabet, an unused byte of
// a CHAR alphabet). The reversal and the determinisation rely on these to add and find
// transitions that consume nothing.
#pragma once

#include <cstdint>

struct fso;

// The epsilon letter of band b, or QV_NONE when the band has none.
uint32_t get_epsilon_fso(fso *f, uint32_t b);
// Band b's epsilon letter becomes l; band b's alphabet, when there is one, takes l as its
// epsilon too when it had none or another one.
void set_epsilon_fso(fso *f, uint32_t b, uint32_t l);
// Adds text to band b's alphabet and makes its letter band b's epsilon. Without an alphabet,
// or one that refuses the text, "The text %s cannot become a letter of band %u\n" (code 0)
// and nothing changes.
void set_epsilon_string_fso(fso *f, uint32_t b, const char *text);
// dst's epsilon letter of band db becomes src's of band sb (props only).
void epsicpy_fso(fso *dst, uint32_t db, fso *src, uint32_t sb);

// Gives band b an epsilon letter when it has none. Band QV_NONE stands for band 0, and the
// letter found is then given to every band. A dictionary alphabet gets the first of "E",
// "<E>", "<?", "<??" ... that it does not know; a CHAR alphabet the smallest byte no
// transition of f uses (255 with a warning when all are used). Any other alphabet raises
// "Unknown alphabet type.\n" and sets nothing, as does a band past f's bands ("Band %u
// is out of range: the automaton has %u bands\n"). The epsilon-transition flag of f's
// props becomes 1 in every case.
void create_epsilon_if_absent_fso(fso *f, uint32_t b);
// The same, but a CHAR letter is chosen unused by the transitions of letters (an automaton
// with f's alphabets whose letters f will carry, as the source of a reversal).
void create_epsilon_if_absent_avoiding_fso(fso *f, uint32_t b, fso *letters);
void create_epsilons_if_absent_fso(fso *f);    // every band in turn
void create_epsilon_for_bands_if_absent_fso(fso *f, uint32_t n, const uint32_t *bands);
