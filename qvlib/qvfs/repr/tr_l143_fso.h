// A TR_L143 seen as a finite-state object: the constructor of the empty record for tag 154
// (the kinds registry's row), the wrapper every caller uses to hand a transducer to the
// generic algorithms, and the whole-transducer check. The slot functions are private to
// tr_l143_fso.cpp; callers go through f->slots.
#pragma once

#include <cstdint>

struct tr_l143;
struct tr_l143_cell;
struct fso;
struct image_extent;
struct plmr;

constexpr uint32_t TR_L143_TRANS_X_SIZE = 8;   // an iterator: one pointer to the current cell

// A new empty record with the TR_L143 slots and tag 154, no surface; null without memory.
// Its slots are those of the wrapper, deletions included, so a record filled by a container
// file's reader edits like any other.
fso *init_fso_tr_l143();
// A new record over tr (its counts copied), taking one use of tr when tr's owner is 0; the
// generic free_fso_surface gives it back. Null without memory.
fso *tr_l143_to_fsobject(tr_l143 *tr);
// The relocator of the kind row: a new record over the transducer offset_pointers_tr_l143_with_plmr
// rebuilds from the fso image at image (its counts those of the rebuilt transducer). Null
// after its errors. memFSO and serializeFSO give that image (tr_l143.h draws its layout).
fso *offset_pointersFSO_tr_l143(const void *image, const image_extent *extent, plmr *pool);
// A new record over a new TR_L143 with room for as many states as model has.
fso *init_new_fso_tr_l143(fso *model);
// assert_specific_tr_l143, then the common checks on a temporary record; 1.
int assert_struct_tr_l143(tr_l143 *tr);
// The handle of the old interface's label, labels, arrState, chgLabel and chgArrState slots
// for a cell of tr: the cell's place in the pool's 8-byte units from 1, valid until tr is
// cleared; 0 for a cell not in the pool.
uint32_t cell_handle_tr_l143(const tr_l143 *tr, const tr_l143_cell *cell);
