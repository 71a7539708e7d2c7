// A MUL_L4 seen as a finite-state object: the constructors of the empty record for tag
// 17765 (plain and for files whose dictionaries are stored compressed), the wrapper every
// caller uses to hand an automaton to the generic algorithms, and what needs a record: the
// whole-automaton check, the display and duplication. The slot functions are private to
// mul_l4_fso.cpp; callers go through f->slots.
#pragma once

#include <cstdint>
#include <cstdio>

struct mul_l4;
struct fso;
struct image_extent;
struct plmr;

constexpr uint32_t MUL_L4_TRANS_X_SIZE = 8;   // an iterator: one pointer to the current node
constexpr uint32_t MUL_L4_LABEL_BUFFER = 1000; // vlabel's text is cut to this

// What firstRho and nextRho answer: the rho letters are read out through the file form or
// the automaton itself, never by this cursor, which is never dereferenced.
inline void *mul_l4_rho_cursor_end() { return reinterpret_cast<void *>(static_cast<uintptr_t>(100000000)); }

// A new empty record with the MUL_L4 slots and tag 17765, no surface; null without memory.
fso *init_fso_mul_l4();
fso *init_fso_mul_l4_compress();   // its read slot reads alphabets stored compressed
// A new record over m (its counts copied), taking one use of m when m's owner is 0; the
// generic free_fso_surface gives it back. Null without memory.
fso *mul_l4_to_fsobject(mul_l4 *m);
// A new record over a new empty automaton with room for capacity states and nb_bands bands;
// null without memory (nothing left allocated).
fso *new_fso_mul_l4(uint32_t capacity, uint32_t nb_bands);
// The relocator of the kind row: a new record over the automaton offset_pointers_mul_l4_with_plmr
// rebuilds from the fso image at image (its counts those of the rebuilt automaton). Null
// after its errors. memFSO and serializeFSO give that image (mul_l4.h draws its layout).
fso *offset_pointersFSO_mul_l4(const void *image, const image_extent *extent, plmr *pool);
// Props, pool and the common checks on a temporary record; 1.
int assert_struct_mul_l4(mul_l4 *m);
void display_mul_l4(FILE *file, mul_l4 *m);   // "MUL_L4\n", then display_fso
