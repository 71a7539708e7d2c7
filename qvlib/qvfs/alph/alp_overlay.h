// alp_overlay: an alphabet laid over a read-only base alphabet. Look-ups answer from the base
// first; strings the base lacks are numbered from the base's size upward in a table of the
// overlay's own, so a per-call lattice can grow letters without writing an alphabet shared
// by threads. One overlay belongs to one thread (a tag engine's, a call's); it is emptied
// per call and never written to files or images.
#pragma once

#include <cstdint>

#include "zade/alph_o.h"

constexpr uint32_t ALPH_OVERLAY = 7301977;   // kind tag of the overlay; never stored

// A new overlay shell over base (a use of base taken when its owner is 0, given back when
// the overlay goes). The shell's source field is base, so automata over base and over the
// overlay share letters without relabelling. A null base: an overlay over nothing (every
// letter its own) until rebased. Null when no memory was left.
alph_o *init_alp_overlay_alph_o(alph_o *base);
// Drops every added letter and lays the overlay over base (a use handled as above); the
// base's current size becomes the first added number. Same base: the letters are only
// dropped. base may be null, which leaves the overlay over nothing and holding no pointer
// into any other alphabet. 1, or 0 for an alphabet of another kind (argument warning).
int rebase_alp_overlay(alph_o *overlay, alph_o *base);
// The same without taking a use of base: for an overlay laid over a shared alphabet whose
// use count other threads read, when the caller keeps base alive while the overlay stands
// over it (rebasing, even to null, ends that).
int borrow_base_alp_overlay(alph_o *overlay, alph_o *base);
alph_o *base_alp_overlay(const alph_o *overlay);         // the base (borrowed), or null
uint32_t nb_added_alp_overlay(const alph_o *overlay);    // letters added since the last emptying

// Save point and return to it (also through set_point_alph_o and reset_alph_o once
// register_qvfs_kinds has added the kind's row).
int set_point_alp_overlay(alph_o *overlay);   // 1
int reset_alp_overlay(alph_o *overlay);       // drops the letters added since the point; 1

// Slot functions.
uint32_t nbStrings_alp_overlay(alph_o *a);                                  // base size + added
uint32_t inAddString_alp_overlay(alph_o *a, const char *text);              // QV_NONE when no memory
uint32_t inString_alp_overlay(alph_o *a, const char *text, void *engine);   // QV_NONE when absent
int getString_alp_overlay(alph_o *a, char *buffer, uint32_t size, uint32_t letter);   // 1, or 0 for no letter
int getDString_alp_overlay(alph_o *a, d_string *destination, uint32_t letter);        // 1, or QV_NONE
uint32_t epsilon_alp_overlay(alph_o *a);                                    // the base's, or QV_NONE
alph_o *getSubAlph_alp_overlay(alph_o *a);                                  // the base
void rmO_alp_overlay(alph_o *a, int32_t owner);
void clearO_alp_overlay(alph_o *a);                                         // drops every added letter
