// matcher_o_lmatcher: the lexical matcher as a matcher object (kind code 439383): its matches
// are those of match_large_str_lmatcher with the caller's pattern and line mode; it has no
// substitution of its own, so the generic substitution fills $1 templates with the matched
// text. Its row among the readable matcher kinds reads the lexical matcher after the code.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvtcat/matcher_o_2/matcher_o_2.h"

struct dl_tab;
struct lmatcher;

// getMatcherType: 1 over a word tagger or a word dictionary, 0 over a lexical automaton.
constexpr int32_t LMATCHER_DICTIONARY_MATCHER_TYPE = 1;
constexpr int32_t LMATCHER_LEXICAL_MATCHER_TYPE = 0;

// An empty matcher with the lexical matcher's slots and no object; null without memory.
matcher_o *init_matcher_o_lmatcher();
// A new matcher over lm, taking one use of lm only when lm's owner is 0; null for a null lm
// (argument warning) or without memory.
matcher_o *lmatcher_to_matcher_o(lmatcher *lm);
// A new matcher over the lexical matcher read from file; null after read_lmatcher's error
// or without memory (the lexical matcher released then).
matcher_o *read_matcher_o_lmatcher(FILE *file);

// Slot functions.
// The code 439383, then write_lmatcher (which writes the code once more); 1, or 0 on a
// write error.
int writeO_lmatcher(matcher_o *m, FILE *file);
// Nothing unless owner is the matcher's owner tag; with 2 uses or more the count drops;
// otherwise the lexical matcher is released (owner 0) when its owner is 0, as the wrapper
// took a use only then, and the matcher freed.
void rmO_lmatcher(matcher_o *m, int32_t owner);
// match_large_str_lmatcher with the pattern (argument, a NUL-terminated text) and line mode.
int32_t matchLargeStr_lmatcher(matcher_o *m, dl_tab *matches, const char *text, void *argument, uint8_t flag);
int32_t getMatcherType_lmatcher(matcher_o *m);

extern const matcher_o_kind lmatcher_matcher_o_kind;
