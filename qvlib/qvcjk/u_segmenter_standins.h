// Stand-in Unicode segmenters: until the real Chinese lattice segmenter is built (its issue
// replaces this module), its kind tag gets the least
// segmenter its tag needs — one word per CJK character, runs of letters and runs of digits
// as words, any other non-blank unit a word of its own — with a write slot and a reader, so
// the records holding a segmenter round-trip. A token's information is its class: N
// (letters, ideographs), NUM (digits) or PUC (anything else).
#pragma once

#include <cstdint>

struct u_tokenizer_o;

constexpr int32_t U_SEGMENTER_STANDIN_VERSION = 1;   // the body: int32 version

// Registers the stand-in under each segmenter tag no other kind holds; register_qvcjk_kinds
// makes this call. Start-up only. 1; 0 after a registry's error.
int register_u_segmenter_standins();
// A new stand-in of kind tag (use count 0), or null for a tag without a stand-in (its real
// segmenter is built) or when memory ran out.
u_tokenizer_o *init_u_segmenter_standin(uint32_t tag);

// Segmenter files: int32 kind tag, then the kind's body. load_: a new segmenter (use count
// 0), or null after "Unable to open %s." or the kind's errors; save_: 1, or 0 after
// "%s: cannot open file for writing\n" or a write error (the partial file removed).
u_tokenizer_o *load_u_tokenizer_o(const char *path);
int save_u_tokenizer_o(const char *path, u_tokenizer_o *segmenter);
