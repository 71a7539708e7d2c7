// tokenizer_file: the stand-alone tokenizer file (".tkzo") and its loaders. A file is the
// common header and one tokenizer as its write slot stores it; load_ reads the kinds of
// this subsystem, universal_load_ also those of other subsystems (phrase-matcher, tagger
// and CJK kinds). The readers by kind tag are read_tokenizer_o and universal_read_tokenizer_o
// (tokenizer_o.h); the kinds they build are those registered at start-up.
#pragma once

#include <cstdint>
#include <cstdio>

struct tokenizer_o;

constexpr int32_t TOKENIZER_FILE_TYPE = 8872393;

// File layout (little-endian int32):
//   int32   version      1
//   int32   file type    8872393
//   int32   kind tag
//   the kind's stream, as its write slot puts it after the tag
// The header, then the write slot; 1, or 0 when a write failed.
int savef_tokenizer_o(FILE *file, tokenizer_o *tk);
// savef_tokenizer_o into a new file at path; 1, or 0 when the file cannot be opened,
// written or closed.
int save_tokenizer_o(const char *path, tokenizer_o *tk);

// A new tokenizer (the caller releases it with rm_tokenizer_o), or null after an error:
// "%s: cannot open file\n", "%s: unrecognized file type (%u)\n", or read_tokenizer_o's.
tokenizer_o *load_tokenizer_o(const char *path);
// The same through universal_read_tokenizer_o; its own texts "Unable to open %s." and
// "Unknown file type in %s.".
tokenizer_o *universal_load_tokenizer_o(const char *path);
