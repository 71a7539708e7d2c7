// The slot-table transducer seen as an fso: states 0 .. n-1, a transition handle is a
// slot number. Read-only but for targets (chgArrStateX).
#pragma once

#include <cstdint>

struct tr_lt114;
struct fso;
struct image_extent;
struct plmr;

constexpr uint32_t TR_LT114_TRANS_X_SIZE = 4;   // a handle: the slot number

// Empty records (slots filled, tag 2308039); null without memory.
fso *init_fso_tr_lt114();
fso *init_fso_tr_lt114_with_plmr(plmr *pool);
// A new fso over tr (its counts copied); takes one use of tr when tr's owner is 0.
fso *tr_lt114_to_fsobject(tr_lt114 *tr);
int assert_specific_tr_lt114(tr_lt114 *tr);   // the props checked; 1
int assert_struct_tr_lt114(tr_lt114 *tr);     // and the common checks on a wrapper; 1
uint64_t memO_tr_lt114(fso *f);                    // 544 + mem_tr_lt114
uint64_t serializeO_tr_lt114(fso *f, void *buffer);
// A new wrapper (owner -1) around the relocated transducer; the relocator of the kind row.
fso *offset_pointersFSO_tr_lt114_with_plmr(const void *image, const image_extent *extent, plmr *pool);
