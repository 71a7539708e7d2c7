// The direct-access transducer seen as an fso: the read-only slots (state types, the X
// transition interface over both bands, the byte alphabet, props, stream form, memory
// image), the wrapper and the empty-record constructors. State numbers are bases, so
// states are not consecutive.
#pragma once

#include <cstdint>

struct tr_d143;
struct fso;
struct image_extent;
struct plmr;

constexpr uint32_t TR_D143_TRANS_X_SIZE = 12;   // a handle: base, letter, output

// Empty records (slots filled, tag 164, no transducer, counts 0); null without memory.
fso *init_fso_tr_d143();
fso *init_fso_tr_d143_with_plmr(plmr *pool);   // the record from pool when given
fso *init_new_fso_tr_d143(fso *model);         // wrapping a new empty transducer
// A new fso over tr (its counts copied); takes one use of tr when tr's owner is 0.
fso *tr_d143_to_fsobject(tr_d143 *tr);

int assert_struct_tr_d143(tr_d143 *tr);   // the generic check of a temporary wrapper; 1

// Memory image of the wrapper: the fso record (slots and alphabets zeroed, its own address
// kept), then the transducer's image.
uint64_t memFSO_tr_d143(fso *f);
uint64_t serializeFSO_tr_d143(fso *f, void *buffer);   // the bytes used
// A new wrapper (owner -1) around the relocated transducer; null after "%s: corrupt
// image\n" or without memory. The relocator of the kind row.
fso *offset_pointersFSO_tr_d143_with_plmr(const void *image, const image_extent *extent, plmr *pool);
