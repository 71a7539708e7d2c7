// Local determinisation with default letters of a list transducer (TR_L143): result
// transitions keyed by their pair of letters, the default letter of the default band
// merged into the explicit letters of the states that lack them, default transitions kept
// as default transitions, and marks carried (a result cell is marked when every source cell
// that built it was). Transducers it does not fit go to the generic entry.
#pragma once

#include <cstdint>

struct dl_tab;
struct hash_long;
struct long_heap;
struct lset;
struct plmr;
struct tr_l143;

// Whether the list form applies: byte outputs (kind 72923) and a default band with its
// default letter.
int tr_l143_local_det_applies(const tr_l143 *source);
// Fills result from source; 1, or 0 after an error. Marks are hash tables keyed by cell
// handle (cell_handle_tr_l143); result_marks is emptied, then filled with info 1. Either
// table null: the global determinisation with default letters on the two transducers,
// nothing marked. A transducer the list form does not fit goes to det_default_loc_fsobject_buff.
// Terminal types merged into one state give the warning "[fsobject_loc_det %d] error 0
// det_default_fsobject_buff \n" then "Merging states with different terminal types"; the
// later type stands. The working objects may be null (made and freed here).
int det_default_loc_tr_l143_buff(tr_l143 *result, hash_long *result_marks, tr_l143 *source, hash_long *source_marks,
                                 plmr *table_pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *epsilon_hash,
                                 plmr *pool);
// Trace on standard error of the construction (shared with det_default_fsobject_buff's switch).
void set_trace_det_default_loc_tr_l143_buff(int flag);
