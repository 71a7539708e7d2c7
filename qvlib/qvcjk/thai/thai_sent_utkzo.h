// thai_sent_utkzo: cuts 16-bit Thai text into sentences. A sentence ends before a line break
// or after the longest match of a punctuation automaton whose accepting states close a
// sentence-ending string.
#pragma once

#include <cstdint>
#include <cstdio>

class dic_walker;
struct fso;

constexpr uint32_t THAI_SENT_NONE = 100000000;   // no last character yet / text exhausted

// Read-only once built or read; shared by every thread.
struct thai_sent_utkzo {
    fso *punctuation;   // 16-bit strings that end a sentence; owned (null: only line breaks)
};

// One caller's position in a text: its own scratch, never shared.
struct thai_sent_utoken {
    uint32_t first;   // first character of the sentence
    uint32_t last;    // last character (inclusive), THAI_SENT_NONE while none is known
    uint32_t next;    // next scan position, THAI_SENT_NONE once the text is exhausted
};

thai_sent_utkzo *init_thai_sent_utkzo();   // no automaton; null when memory ran out
// Releases the automaton through its rm slot and frees the record; null passes.
void rm_thai_sent_utkzo(thai_sent_utkzo *tokenizer, int32_t owner);
// File form: the automaton as its write slot stores it. 1, or 0 on a write error or with no
// automaton.
int write_thai_sent_utkzo(const thai_sent_utkzo *tokenizer, FILE *file);
// A new tokenizer (automaton read with read_fsobject), or null after that reader's error.
thai_sent_utkzo *read_thai_sent_utkzo(FILE *file);

thai_sent_utoken *init_thai_sent_utoken();   // all fields 0; null when memory ran out
void clear_thai_sent_utoken(thai_sent_utoken *token);
void rm_thai_sent_utoken(thai_sent_utoken *token);

// Clears the token and gives the first sentence of the 0-terminated text.
thai_sent_utoken *first_sent_thai_sent_utkzo(const thai_sent_utkzo *tokenizer, thai_sent_utoken *token,
                                             const uint16_t *text);
// The next sentence in token (first .. last, inclusive), or null when the text has no more.
// Empty lines give none; every character outside line breaks belongs to one sentence.
thai_sent_utoken *next_sent_thai_sent_utkzo(const thai_sent_utkzo *tokenizer, thai_sent_utoken *token,
                                            const uint16_t *text);
// The same scan through the caller's walker of the punctuation automaton, so that a text of
// many sentences takes one transition cursor instead of one per sentence.
thai_sent_utoken *next_sent_thai_sent_utkzo(const dic_walker &punctuation, thai_sent_utoken *token,
                                            const uint16_t *text);
