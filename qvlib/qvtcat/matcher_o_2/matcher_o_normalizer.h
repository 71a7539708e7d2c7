// matcher_o_normalizer: the normaliser as a matcher object (kind code 20983843): its matches
// are the spans of the normaliser's recogniser; it has no substitution of its own, so the
// generic substitution fills $1 templates with the matched text. Its row among the readable
// matcher kinds reads the normaliser that follows the code.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvtcat/matcher_o_2/matcher_o_2.h"

struct d_string;
struct dl_tab;
struct normalizer;

constexpr int32_t NORMALIZER_MATCHER_TYPE = 0;   // getMatcherType of the normaliser's matcher

// An empty matcher with the normaliser's slots and no object; null without memory.
matcher_o *init_matcher_o_normalizer();
// A new matcher over n, taking one use of n only when n's owner is 0 (a normaliser rebuilt
// over an image is left as it is); null for a null n (argument warning) or without memory.
matcher_o *normalizer_to_matcher_o(normalizer *n);
// A new matcher over the normaliser read from file; null after read_normalizer's error or
// without memory (the normaliser released then).
matcher_o *read_matcher_o_normalizer(FILE *file);

// Slot functions.
// The code 20983843, then write_normalizer (which writes the code once more); 1, or 0 on a
// write error.
int writeO_normalizer(matcher_o *m, FILE *file);
// Nothing unless owner is the matcher's owner tag; with 2 uses or more the count drops;
// otherwise rm_normalizer(held normaliser, owner) and the matcher freed.
void rmO_normalizer(matcher_o *m, int32_t owner);
// lgrep_str_normalizer with a tag engine made for the call; argument and flag are not read.
int32_t matchLargeStr_normalizer(matcher_o *m, dl_tab *matches, const char *text, void *argument, uint8_t flag);
int32_t getMatcherType_normalizer(matcher_o *m);   // NORMALIZER_MATCHER_TYPE

extern const matcher_o_kind normalizer_matcher_o_kind;
