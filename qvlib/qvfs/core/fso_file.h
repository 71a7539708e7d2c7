// fso_file: automata in streams and files without knowing their representation in advance.
// The stream form is the representation's int32 type tag, then its body (the write slot
// makes both); a saved fso file is the header 106, 543 and then the stream form. Readers
// build the empty record of the tag's kind (fso_kinds) and let its read slot do the rest.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfs/core/fso.h"

// The stream form of f: its tag and body through its write slot; nothing for a null f.
// 1, or 0 on a write error or after "The fso representation %u cannot be written\n" (a
// representation without a write slot; nothing is written).
int write_fso_stream(FILE *file, fso *f);
// The header 106, 543, then the stream form; 1, or 0 on a write error.
int save_fso_std(FILE *file, fso *f);
// Opens path for binary writing and saves f there; 1, or 0 after "I can't open %s in write
// mode." (nothing written) or a write error ("%s: write error\n").
int save_fso(const char *path, fso *f);
// Debugging helper: save_fso into the file the caller names; nothing for a null path.
int save_fso_stsd(fso *f, const char *path);

// Reads the int32 tag (a stream that ends gives 0), then the body: read_internal_fsobject.
fso *read_fsobject(FILE *file);
// The empty record of the tag's kind, its read slot run on the stream; null after "Unknown
// object type: ..." (a tag without a readable kind; nothing more is read) or the
// representation's own error.
fso *read_internal_fsobject(FILE *file, uint32_t tag);
// Opens path and reads what its two-word header announces: a saved fso (543) or one bare
// representation (AT_L13 24, AT_TAB_L13 147, MUL_L4 17765, AT_L44 649345, read through the
// kind of that tag). Null after "%s: Cannot open file", "%s: File does not have a
// compatible file type" or the reader's error; the file is closed.
fso *load_fsobject(const char *path);
