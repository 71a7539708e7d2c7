// Determinisation of automata with a default letter on their default band: a transition on
// the default letter D is taken for every letter without an explicit transition at its
// state; on other bands a band's default letter copies the letter read on the default
// band. The result keeps that meaning; the source's trash state, when it has one, becomes
// result state 1 and is dropped from every other target set.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct hash_long;
struct long_heap;
struct lset;
struct plmr;

// Determinises in into out over the caller's working objects; out is given back. Without
// a default band this is det_simple_fsobject_buff with final flag 0. Final members of
// different types raise "Merging states with different terminal types" (the later type
// stands). list_pool serves only the byte-alphabet form and may be null.
fso *det_default_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                               hash_long *hash, plmr *list_pool);
// The same construction for a byte alphabet on the default band (same result and
// numbering); its type conflict is a warning.
fso *det_default_ascii_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                                     hash_long *hash, plmr *list_pool);
// The same construction carrying marks (the local determinisation): a source transition is
// marked when its handle is in in_marks; a result transition whose every contributing
// source transition is marked enters out_marks (emptied first) with info 1. Handles are
// those of TR_L143 cells and MUL_L4 nodes; transitions of other representations are never
// marked. Without a default band it is the plain subset construction, marks carried; the
// trash state is an ordinary state; merged terminal types give the warning "[fsobject_loc_det
// %d] error 0 det_default_fsobject_buff \n" followed by "Merging states with different
// terminal types". Null (after the error) without mark tables.
fso *det_default_marked_fsobject_buff(fso *out, hash_long *out_marks, fso *in, hash_long *in_marks, plmr *pool,
                                      lset *sets, long_heap *heap, dl_tab *dl, hash_long *hash);

// Trace switches (0 by default): the sets and transitions made, on standard error.
void set_trace_det_default_fsobject_buff(int value);
void set_trace_det_default_ascii_fsobject_buff(int value);
