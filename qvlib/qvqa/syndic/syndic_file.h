// The synonym dictionary file (type 2398743, version 1): the extractor, tokenizer, word
// alphabet, noise words and flags, key automaton, packed entries and canonical-form tables.
#pragma once

#include <cstdio>

struct syndic;

// The body without file header; 1, or 0 on a write error.
int write_syndic(FILE *file, const syndic *dic);
// Null after "Incorrect file type.", "unknown version" or a corruption error.
syndic *read_syndic(FILE *file);
// Null when the file cannot be opened or holds another type (silently), or after read_syndic's errors.
syndic *load_syndic(const char *path);
// The header and the body at path; 1, or 0 when the file cannot be written.
int save_syndic(const char *path, const syndic *dic);
