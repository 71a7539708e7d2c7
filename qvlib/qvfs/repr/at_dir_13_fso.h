// The direct-access automaton seen as an fso: the read-only slots (state types, the X
// transition interface, the byte alphabet, props, stream form, memory image), the wrapper
// and the empty-record constructors, and the entry points that wrap an automaton for a
// generic operation. State numbers are base indices, so states are not consecutive.
#pragma once

#include <cstdint>

struct at_dir_13;
struct fso;
struct image_extent;
struct plmr;

// Empty records (slots filled, type tag 486949, no automaton); null when no memory.
fso *init_fso_at_dir_13();
fso *init_fso_at_dir_13_with_plmr(plmr *pool);   // the record from pool when given
fso *init_new_fso_at_dir_13();                    // wrapping a new empty automaton
// A new fso over a (its counts copied); takes one use of a when a's owner is 0.
fso *at_dir_13_to_fsobject(at_dir_13 *a);
// An AT_L13 fso (tag 24) compiled and wrapped; null for any other tag.
fso *at_l13_fso_to_at_dir_13_fso(fso *f);

int assert_struct_at_dir_13(at_dir_13 *a);   // the generic check of a temporary wrapper; 1
void display_at_dir_13_std(at_dir_13 *a);    // "AT_DIR_13:\n", then the generic display

// Memory image of the wrapper: the fso record (slots and alphabets zeroed, its own address
// kept), then the automaton's image.
uint64_t memFSO_at_dir_13(fso *f);
uint64_t serializeFSO_at_dir_13(fso *f, void *buffer);   // the bytes used
// A new wrapper (owner -1) around the relocated automaton; null after "%s: corrupt image\n"
// or when no memory. From pool when one is given, the alphabet getAlph gives too: all of it
// then goes with the pool. The relocator of the kind row.
fso *offset_pointersFSO_at_dir_13_with_plmr(const void *image, const image_extent *extent, plmr *pool);
