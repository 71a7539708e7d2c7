// Default letters of the bands: a transition whose letter on the default band is that band's
// default letter stands for every letter its state does not spell out. The letter lives in
// the automaton's props; a new one is chosen so that it is no real letter of the automaton.
#pragma once

#include <cstdint>

struct fso;

// band becomes f's default band; every band's default letter is reset to QV_NONE, then each
// of the n listed bands takes letter as its default letter.
void sets_default_char(fso *f, uint32_t band, uint32_t n, const uint32_t *bands, uint32_t letter);

// When f has no default band, chooses a letter the listed bands do not use and makes it their
// default letter with band as the default band (sets_default_char); with a default band
// already set nothing changes. A CHAR band takes the highest byte that no transition of f
// carries on a listed band and that is no listed band's epsilon letter (255, never a byte of
// UTF-8 text, when it is free); a dictionary band the first of "D", "<D>", "<D?", "<D??" ...
// it does not know. A listed band beyond f's raises "band_with_default[%d]=%d is greater than
// dim-1=%d" (code 0); another alphabet kind "Unknown alphabet type.\n"; nothing is set then.
void create_default_symbol_if_absent_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands);
// The same, where the CHAR letter must also be unused by the transitions of letters (an
// automaton whose letters f will carry, as the source of a compiled rule).
void create_default_symbol_if_absent_avoiding_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands,
                                                  fso *letters);
