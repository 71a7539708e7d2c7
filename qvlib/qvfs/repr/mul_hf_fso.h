// The Huffman-coded multi-band automaton seen as an fso: the read-only slots (state types,
// the X transition interface, alphabets, props, stream form, memory image), the wrapper
// and the empty-record constructor, and the relocator of its fso image. It cannot be
// edited and has no old-interface transition functions.
#pragma once

#include <cstdint>

struct fso;
struct image_extent;
struct mul_hf;
struct plmr;

// A transition iterator: source, target, the bit position of the next transition, the end
// of the state's bits, then the current transition's letters, one per band.
constexpr uint32_t MUL_HF_TRANS_X_HEAD = 16;

// An empty record (slots filled, tag 28343, no automaton); null when no memory.
fso *init_fso_mul_hf();
// A new fso over m (its counts copied), taking one use of m when m's owner is 0; null
// when no memory.
fso *mul_hf_to_fsobject(mul_hf *m);

// Memory image of the wrapper: the fso record, then the automaton's image.
uint64_t memFSO_mul_hf(fso *f);
uint64_t serializeFSO_mul_hf(fso *f, void *buffer);   // the bytes used
// A new wrapper (owner -1) around the relocated automaton, both from pool when one is given
// (they then go with the pool); null after "%s: corrupt image\n" or when no memory. The
// relocator of the kind row.
fso *offset_pointersFSO_mul_hf(const void *image, const image_extent *extent, plmr *pool);
