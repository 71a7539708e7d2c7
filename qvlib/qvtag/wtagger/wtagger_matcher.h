// wtagger_matcher: the word tagger standing in a matcher object, as the categorisation
// rules' matchers read it from their files: its "matches" are the words of a text, found
// sentence by sentence (or line by line), and its substitutions the words with their first
// tagging. The tagger is only read; each call makes its own scratch.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct matcher_o;
struct wtagger;

constexpr int32_t WTAGGER_MATCHER_TYPE = 1;   // getMatcherType of the tagger's matcher

// An empty matcher with the tagger's slots and no object; null without memory.
matcher_o *init_matcher_o_wtagger();
// A new matcher over t (a use of t taken when its owner is 0); null for a null t (argument
// warning) or without memory.
matcher_o *wtagger_to_matcher_o(wtagger *t);

// Every token of text, sentence by sentence (line by line with by_lines set): token c gets
// positions 2c (its first byte in text) and 2c + 1 (one past its last byte). unused is not
// read. The number of tokens; no tagging happens.
int32_t match_large_str_wtagger(dl_tab *positions, const char *text, wtagger *t, void *unused, int by_lines);
// Each sentence (or line) tagged; for word c: positions as above, offsets[c] the output's
// length before its entry, then the entry "word/(first tagging)" and a NUL. The output is
// emptied first. The number of words.
int32_t match_substitute_large_wtagger(dl_tab *positions, d_string *output, dl_tab *offsets, const char *text,
                                       void *unused, wtagger *t, int by_lines);

// Slot functions.
// The record's type (int32 430238) and the tagger's record; 1, or 0 on a write error.
int writeO_wtagger(matcher_o *m, FILE *file);
// Nothing unless owner matches; with 2 uses or more the count drops; otherwise the tagger is
// released (owner 0) when its owner is 0, as the wrapper took a use only then, and the
// matcher freed.
void rmO_wtagger(matcher_o *m, int32_t owner);
int32_t matchLargeStr_wtagger(matcher_o *m, dl_tab *matches, const char *text, void *argument, uint8_t flag);
int32_t matchSubstituteLargeStr_wtagger(matcher_o *m, dl_tab *matches, d_string *replacements, dl_tab *offsets,
                                        const char *text, void *argument, const char *templ, uint8_t flag);
int32_t getMatcherType_wtagger(matcher_o *m);   // WTAGGER_MATCHER_TYPE
