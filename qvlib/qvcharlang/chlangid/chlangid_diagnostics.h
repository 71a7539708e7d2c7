// chlangid_diagnostics: two diagnostics of the identification model kept in the library's
// interface (nothing in the system calls them): the per-language word counts of a file, and
// the squeezing of white-space runs in a text made ready for statistics.
#pragma once

#include <cstddef>
#include <cstdio>

struct chlangid;

constexpr size_t PREFORMAT_STAT_LANG_BYTES = 4096;   // size of preformat_stat_lang's destination

// For each language of the model's identifier, in its order, "LANGUAGE %s: %d\n" with the
// language's name and how many of the first 1000 tokens of the file (the model's tokenizer
// over its bytes, which end at the first NUL) the identifier lists in it, written on out.
// Always 1; nothing is written when the file does not open or cannot be read whole, or for a
// null out, path, model or identifier.
int test_wordstat_file_chlangid(FILE *out, const char *path, const chlangid *model);

// Copies source into the PREFORMAT_STAT_LANG_BYTES bytes of destination with every run of
// white space (the current locale's) cut to its first byte; at most
// PREFORMAT_STAT_LANG_BYTES - 1 bytes are copied and the rest of destination is zeroed, so it
// is always terminated. A null source leaves destination empty; a null destination is ignored.
void preformat_stat_lang(char *destination, const char *source);
