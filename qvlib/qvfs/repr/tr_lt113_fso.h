// The byte-table transducer seen as an fso: state numbers are run offsets, a transition
// handle is the position of its five bytes. Read-only but for targets (chgArrStateX). The
// old interface's handles are positions + 1, so that 0 stays "none".
#pragma once

#include <cstdint>

struct tr_lt113;
struct fso;
struct image_extent;
struct plmr;

constexpr uint32_t TR_LT113_TRANS_X_SIZE = 8;   // a handle: the position of the transition

// Empty records (slots filled, tag 29, no transducer, counts 0); null without memory.
fso *init_fso_tr_lt113();
fso *init_fso_tr_lt113_with_plmr(plmr *pool);
// A wrapper over a new TR_LT113 whose table has as many bytes as model has states.
fso *init_new_fso_tr_lt113(fso *model);
// A new fso over tr (its counts copied); takes one use of tr when tr's owner is 0.
fso *tr_lt113_to_fsobject(tr_lt113 *tr);

int assert_specific_tr_lt113(tr_lt113 *tr);   // the props checked; 1
int assert_struct_tr_lt113(tr_lt113 *tr);     // and the common checks on a wrapper; 1

uint64_t memFSO_tr_lt113(fso *f);
uint64_t serializeFSO_tr_lt113(fso *f, void *buffer);
// A new wrapper (owner -1) around the relocated transducer; the relocator of the kind row.
fso *offset_pointersFSO_tr_lt113_with_plmr(const void *image, const image_extent *extent, plmr *pool);
