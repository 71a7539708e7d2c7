// Transformations of one TR_L143: union and minimisation through the generic algorithms,
// projection onto one band, exchange of the bands, pruning, heights of an acyclic
// transducer, reduction of final outputs and a search for an unused letter. The type_
// functions tell a generic caller what the matching operation would produce.
#pragma once

#include <cstdint>

struct at_l13;
struct dl_tab;
struct lset;
struct plmr;
struct slp;
struct tr_l143;

// The union of first and second (union_fso over their wrappers) as a new transducer, or null
// after the union's error or when the union is not a TR_L143. first may be relabelled into
// second's alphabets; neither is freed.
tr_l143 *union_tr_l143(tr_l143 *first, tr_l143 *second);
// The union written into result (emptied first); pairs is lent and left empty.
void union_tr_l143_buff(tr_l143 *result, tr_l143 *first, tr_l143 *second, slp *pairs);

// Minimises tr in place (gmnm_fso on a wrapper; flag, the pools and the set are passed on),
// then prunes away the states merged into others.
void gmnm_tr_l143(tr_l143 *tr, int flag, plmr *work, plmr *scratch, lset *tuples);
// check_min_fsobject on a wrapper: 1 when no two states agree, else 0 with the pair found.
int check_min_tr_l143(uint32_t *pos, uint32_t *other, tr_l143 *tr);

// The tag of the projection onto n bands: 24 (AT_L13) for one band, except 0 for band 1 when
// the outputs are not bytes; 17765 for more than two bands; 0 otherwise.
uint32_t type_proj_tr_l143(const tr_l143 *tr, uint32_t n, const uint32_t *bands);
// The projection onto bands[0] as a new AT_L13 (band 1 only for byte outputs), states and
// types kept, cells in label order; null for any other request or without memory.
at_l13 *proj_tr_l143(const tr_l143 *tr, uint32_t n, const uint32_t *bands);

uint32_t type_swb_tr_l143(const tr_l143 *tr);   // 154 for byte outputs, else 0
// A new transducer with the bands exchanged (byte outputs only: (in, out) -> t becomes
// (out, in) -> t, the bands' properties exchanged too); null otherwise or without memory.
tr_l143 *swb_tr_l143(const tr_l143 *tr);

// Removes in place the states that state 0 does not reach; the others keep their order,
// types, cells and final outputs and are renumbered from 0. The transition count drops by
// the cells of the removed states.
void prune_tr_l143(tr_l143 *tr);

// The height of state 0 of an acyclic transducer: the longest path to a final state, 0 for
// a final state without cells; QV_NONE for a state from which no final state is reached.
// table, when given, receives every state's height (grown to the number of states). A
// cycle raises "The transducer has a cycle: its height is not defined.\n" and gives QV_NONE.
uint32_t height_tr_l143(const tr_l143 *tr, dl_tab *table);
// h = height_tr_l143; table's first h + 1 entries become the number of states of each height
// 0 .. h (states that reach no final state are not counted). Returns h; QV_NONE (table
// holding the heights) when state 0 has none.
uint32_t height_histo_tr_l143(const tr_l143 *tr, dl_tab *table);

// Keeps the first final output of every final state on band; that band's P becomes 1.
void mkfunc_tr_l143(tr_l143 *tr, uint32_t band);
// Turns final outputs into transitions: a new final state f; every older final state becomes
// non-final with a transition (end : r) -> f per final output r on band 1, or (end : w) -> f
// without one, w the band-1 epsilon letter (found with unused_char and recorded when the
// byte outputs have none). 1, or 0 without memory.
int desub_tr_l143(tr_l143 *tr, uint32_t end);
// The smallest letter from 1 that no cell uses on band (band 0: 1 .. 255; band 1: below the
// output alphabet's size, 256 for bytes), or QV_NONE when every one is used.
uint32_t unused_char(const tr_l143 *tr, uint32_t band);
