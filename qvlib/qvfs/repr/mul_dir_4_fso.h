// The direct-access multi-band automaton seen as an fso: the read-only slots (state types,
// the X transition interface, band alphabets, props, stream form, memory image), the
// wrapper and the empty-record constructor. States are bases, so they are not consecutive.
#pragma once

#include <cstdint>

struct mul_dir_4;
struct fso;
struct image_extent;
struct plmr;

constexpr uint64_t MUL_DIR_4_RECORD_BYTES = 544;   // what memFSO counts for the record

fso *init_fso_mul_dir_4();   // slots filled, type tag 2039843, no automaton; null without memory
// A new fso over a (its counts copied); takes one use of a when a's owner is 0.
fso *mul_dir_4_to_fsobject(mul_dir_4 *a);
// A new record over the relocated automaton image of the fso image at image; its counters
// stay 0. Null after "%s: corrupt image\n" or without memory. The relocator of the kind row.
fso *offset_pointersFSO_mul_dir_4(const void *image, const image_extent *extent, plmr *pool);
// The fso image: the record, then the automaton's image; the bytes used.
uint64_t serialize_mul_dir_4_fsobject(fso *f, void *buffer);

// Debug checks: the props and the common checks of a temporary record; both answer 1.
int assert_struct_mul_dir_4(mul_dir_4 *a);
int assert_specific_mul_dir_4(mul_dir_4 *a);
