// Local determinisation with default letters for objects of any representation: the subset
// construction of fso_det_default.h in which a default letter stands for every letter a
// state does not spell out, carrying marks from source transitions to the result (a result
// transition is marked when every source transition that built it was). Two list
// transducers go to their own entry (tr_l143_local_det.h); without marks this is the
// global determinisation with default letters.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct hash_long;
struct long_heap;
struct lset;
struct plmr;

// Fills result from source and gives result, or null after an error. Marks are hash tables
// keyed by transition handle (TR_L143 cells, MUL_L4 nodes); result_marks is emptied, then
// filled with info 1. Either table null: det_default_fsobject_buff instead, nothing marked.
// A source with epsilon transitions loses them first (it is changed). The working objects
// may be null (made and freed here); list_pool serves the list-transducer entry.
fso *det_default_loc_fsobject_buff(fso *result, hash_long *result_marks, fso *source, hash_long *source_marks,
                                   plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *epsilon_hash,
                                   plmr *list_pool);
// The same without handing list transducers to their entry (what that entry runs).
fso *det_default_loc_any_fsobject_buff(fso *result, hash_long *result_marks, fso *source, hash_long *source_marks,
                                       plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *epsilon_hash,
                                       plmr *list_pool);
