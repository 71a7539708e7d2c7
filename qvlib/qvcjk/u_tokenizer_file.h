// u_tokenizer_file: Unicode tokenizer files, whichever segmenter kind they hold. The
// categoriser, the taggers, the summarisers and the per-language tokenizer table load them
// here; records that embed a segmenter in their own files read it through the kind table
// (u_segmenter_kinds.h) instead. Kinds register their rows there; this module keeps no list.
#pragma once

#include <cstdint>

struct u_tokenizer_o;

// File layout (int32 little-endian):
//   optional checksum header (qvstd/checksum.h: int32 1212121212, int32 checksum)
//   int32   kind tag
//   rest    the kind's body
// Tags read here directly: the Chinese dictionary tag 32120324 (a longest-prefix tokenizer
// over the c_mdic body) and the Japanese tag 252342356 (a jmdic tokenizer over the j_mdic
// body). Any other tag is read by its row's reader in the kind table.

// A new tokenizer (use count 0), or null. Raises (code 0) "%s: cannot open file\n" and
// "%s: incorrect file type\n" with the path and gives null; with the checksum switch on, a
// mismatch raises "%s: corrupted file\n" and the file is then read from its first byte (a
// missing file is then first reported by the checksum as "Unable to open %s.").
u_tokenizer_o *load_u_tokenizer_o(const char *path);

// Writes the file load_u_tokenizer_o reads back as the same kind: its file tag, then the
// write slot. The file tag is the shell tag, or the second tag the kind's reader is
// registered under (89134133 spcmdic, 28394847 spjmdic, 23098 Korean), or nothing for the
// bare dictionary kinds (their write slots begin with the tag). 1, or 0 after
// "%s: cannot open file for writing\n" or "%s: write error\n" (the partial file removed).
int save_u_tokenizer_o(const char *path, u_tokenizer_o *tokenizer);
