// Re-joining a fragment of text from its tokens with normalised spacing: the clean-up of
// keyword texts and paragraph-summary sentences (bracketed material removed), and the word
// replacement through the summariser's abbreviation or first-mention dictionary. Both
// tokenize with the summariser's word tokenizer.
#pragma once

#include <cstdint>

struct classifier;
struct d_string;
struct hash_string;
struct summarizer;
struct summarizer_engine;
struct tokenizer_o;

constexpr int SUMMARIZER_ABBREV_COMPRESS = 1;       // abbreviation dictionary
constexpr int SUMMARIZER_ABBREV_FIRST_MENTION = 2;  // first-mention dictionary

// Blanks bracketed material of text in place and re-joins its tokens into out; a
// continuation of 0 also empties the engine's first-mention set. 1.
int cleanup_sentence_summarizer(d_string *out, char *text, uint32_t continuation, const summarizer *sum,
                                summarizer_engine *engine);
// Kind 1 replaces words through the abbreviation dictionary, kind 2 a word's first mention
// through the first-mention dictionary (a continuation of 0 starts a fresh mention set);
// 1. Any other kind, or a missing dictionary, copies text into out and gives 0.
int abbrev_char_summarizer(d_string *out, const char *text, int kind, uint32_t continuation,
                           const summarizer *sum, summarizer_engine *engine);

// Older variants, kept without a caller: kind 1 only, and the clean-up that also removes a
// leading dateline when continuation is 0. Both 1.
int abbrev_char_summarizer_old(d_string *out, const char *text, const summarizer *sum);
int cleanup_sentence_summarizer_old(d_string *out, char *text, uint32_t continuation, const summarizer *sum);

// The same operations over plain arguments (what the summariser forms call).
// Blanks '(' / '[' ... ')' / ']' of text in place, nesting; an unclosed opening blanks the rest.
void remove_brackets_summarizer(char *text);
int cleanup_text_summarizer(d_string *out, char *text, tokenizer_o *tokenizer);
// dictionary may be null (then text is copied, 0). mentions is the first-mention set (kind 2).
int abbrev_text_summarizer(d_string *out, const char *text, int kind, tokenizer_o *tokenizer,
                           const classifier *dictionary, hash_string *mentions);
