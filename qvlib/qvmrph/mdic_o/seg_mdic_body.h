// seg_mdic_body: what the file bodies of the per-language word dictionaries share (the
// segmenting kinds and the Thai kind): the version word, counted words, lists of offsets
// and the pool of strings. Each reader raises its own dictionary's texts.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// The texts a body's reader raises with.
struct mdic_o_body_texts {
    const char *what;      // the dictionary as the check of remaining bytes names it
    const char *corrupt;   // "Corrupt ... dictionary: %s", filled with what went wrong
};

// The nb lists and their array; null passes.
void free_lists_mdic_o(int32_t **lists, uint32_t nb);

// Per list: uint32 count, then count offsets (pairs of first and second when second is
// given). 1, or 0 after a write error.
int write_lists_mdic_o(FILE *file, const int32_t *const *first, const int32_t *const *second, const uint32_t *counts,
                       uint32_t nb);
// uint32 text_len, then text_len bytes of text. 1, or 0 after a write error.
int write_pool_mdic_o(FILE *file, const d_string *text, uint32_t text_len);

// The version word: true when it is version; false after the body's "cut short" or
// "can't read this version".
bool read_version_mdic_o(FILE *file, int32_t version, const mdic_o_body_texts &texts);
// A count word; false after "cut short".
bool read_u32_mdic_o(FILE *file, uint32_t *value, const mdic_o_body_texts &texts);
// nb lists as write_lists_mdic_o wrote them; arrays of nb slots, allocated only after the
// bytes they announce are known to follow. false after the error; what was made stays in
// the arrays for the caller's free.
bool read_lists_mdic_o(FILE *file, uint32_t nb, int32_t ***first, int32_t ***second, uint32_t **counts,
                       const mdic_o_body_texts &texts);
// The pool as write_pool_mdic_o wrote it, into a new string; false after the error.
bool read_pool_mdic_o(FILE *file, d_string **text, uint32_t *text_len, const mdic_o_body_texts &texts);
