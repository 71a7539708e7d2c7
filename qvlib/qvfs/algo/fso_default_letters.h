// Default letters of the bands: a transition whose letter on the default band is that band's
// default letter stands for every letter its state does not spell out. The letter lives in
// the automaton's props; a new one is chosen so that it is no real letter of the automaton.
#pragma once

#include <cstdint>

struct fso;

// band becomes f's default band; every band's default letter is reset to QV_NONE, then each
// of the n listed bands takes letter as its default letter.
void sets_default_char(fso *f, uint32_t band, uint32_t n, const uint32_t *bands, uint32_t letter);

// A letter of the default band's alphabet that no transition of f carries on a listed band.
// A CHAR alphabet gives '?' when it is free, else the first free byte from 1 to 254 (the
// listed bands' epsilon letters count as used), else 255 after the warning "I can't find
// any unused symbol to create a default ymbol.\n" (code 1). A dictionary alphabet gives
// "?", added when it is unknown; when it is known and used, "??", "???" ... up to 99
// characters, then 0 after a warning. Another alphabet kind raises "Unknown alphabet
// type.\n" and gives 0. A listed band beyond f's, or a default band already set, raises
// its error (code 0) and the search goes on.
uint32_t find_potential_default_char(fso *f, uint32_t band, uint32_t n, const uint32_t *bands);

// When f has no default band: the listed bands (each below f's band count, else
// "band_with_default[%d]=%d is greater than dim-1=%d", code 0, and nothing is set) are made
// to share the default band's alphabet, and find_potential_default_char's letter becomes
// their default letter with band as the default band. With a default band already set
// nothing changes.
void create_default_symbol_if_absent_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands);
// The same, where the letter must also be unused by the transitions of letters (an
// automaton whose letters f will carry, as the source of a compiled rule), and where a CHAR
// band takes the highest free byte (255 first): letters of automata met later, as a rule's
// contexts, are not known yet and rarely hold it.
void create_default_symbol_if_absent_avoiding_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands,
                                                  fso *letters);

// QV_NONE when f has no default band or fewer than two bands; otherwise the last state with
// a transition that carries a band's default letter on another band while its letter on
// the default band is not the default band's default letter, or QV_NONE when none does.
// verbose: "check_default_semantic" first, then one message per such transition (code 4).
uint32_t check_default_semantic(fso *f, int verbose);
