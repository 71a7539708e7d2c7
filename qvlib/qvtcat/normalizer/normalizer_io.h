// normalizer_io: normalisers in streams and files. The pattern data stores its normalisers
// with write_normalizer / read_normalizer; a normaliser file is the standard file header
// (version 1, type 20983843) and then the same record.
#pragma once

#include <cstdio>

struct normalizer;

// Record layout (little-endian):
//   int32   type code      20983843
//   int32   version        1
//   match_fso              its stream form: type tag, then body
//   normalize_fso          likewise
//   tokenizer              its write slot: kind tag, then body
//   uint32  reserved
//   uint32  mark_years
// 1, or 0 on a write error (or after a part's own refusal to be written).
int write_normalizer(FILE *file, const normalizer *n);
// A new normaliser (count 0, owner 0), or null after "Unknown file type.\n" (a version
// other than 1), a cut record or a part reader's error; nothing is left behind. The first
// word is not compared with the type code.
normalizer *read_normalizer(FILE *file);
// The normaliser of a normaliser file (its header's version is not checked); null after
// "%s: cannot open file\n", "%s: unknown file type (%u)\n" or read_normalizer's error. The
// file is closed in every case.
normalizer *load_normalizer(const char *path);
// Writes the header and the record into path ("wb"); 1, or 0 after
// "%s: cannot open file for writing\n" or "%s: write error\n", the partial file removed.
int save_normalizer(const char *path, const normalizer *n);
