// Table helpers shared by the readers and writers of the legacy index files: int32 words,
// tables of a known length and tables preceded by their count. Every count read from a file
// is checked against what the stream still holds before anything is allocated.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;

// One int32: 1, or 0 after "Truncated %s: ..." when the stream ends first.
int read_word_qv_index(FILE *file, int32_t *value, const char *what);
// n int32 into *table (replaced by a new table of n + 1 entries, the spare one 0): 1, or 0
// after raising (the old table stays when nothing could be read).
int read_table_qv_index(FILE *file, uint32_t n, dl_tab **table, const char *what);
// int32 count, then that many int32: *count and *table replaced; 1 or 0 as above.
int read_counted_ints_qv_index(FILE *file, uint32_t *count, dl_tab **table, const char *what);
// The first n entries of table (zeros past its end or for a null table): 1, or 0.
int write_table_qv_index(FILE *file, uint32_t n, const dl_tab *table);
// int32 n, then the first n entries: 1, or 0.
int write_counted_ints_qv_index(FILE *file, uint32_t n, const dl_tab *table);
// A NUL-ended string: a new qv_alloc copy (without the NUL) in *text, or null after raising.
int read_cstring_qv_index(FILE *file, char **text, const char *what);
int write_cstring_qv_index(FILE *file, const char *text);   // the bytes and one 0; 1, or 0
