// porter_stemmer: the English five-step suffix stripper, driven by tables of suffix,
// replacement, measure bound and condition. The word splitter's stemming modes call
// get_stem. A failed condition passes on to the next rule of the step rather than ending it.
// Letters are the current locale's; no state outside the call, so threads may stem at once.
#pragma once

#include <cstdint>

struct d_string;
struct mdic;

// Rule identifiers: the hundreds give the step (1 for 1a, 1b, 1b1 and 1c; 5 for 5a and 5b).
constexpr int32_t PORTER_RULE_EED = 105;   // eed -> ee
constexpr int32_t PORTER_RULE_ED = 106;    // ed -> (nothing), opens step 1b1
constexpr int32_t PORTER_RULE_ING = 107;   // ing -> (nothing), opens step 1b1

// The steps in the order they run; step 1b1 only after the ed or the ing rule.
enum porter_step : int32_t {
    PORTER_STEP_1A,
    PORTER_STEP_1B,
    PORTER_STEP_1B1,
    PORTER_STEP_1C,
    PORTER_STEP_2,
    PORTER_STEP_3,
    PORTER_STEP_4,
    PORTER_STEP_5A,
    PORTER_STEP_5B,
    PORTER_STEPS
};

// What each step did to one word, for callers that explain a stem.
struct porter_trace {
    int32_t applied[PORTER_STEPS];   // the rule that applied, 0 when none did (or the step did not run)
    int32_t passed[PORTER_STEPS];    // the first rule whose suffix matched but whose bound or condition failed, else 0
};

// Stems the NUL-terminated word in place (it never grows). 1, or 0 at the first byte that is
// not a letter: the bytes before it are then lower-cased, the rest left as they were.
int Stem(char *word);
// The same, recording each step's rules into trace (filled whole; untouched on 0).
int stem_trace_porter(char *word, porter_trace *trace);

// The word copied into out and stemmed there. With check set, a stem the dictionary lacks
// (or no dictionary at all) gives out the word again as it was given. The two middle
// arguments are not used. 1: one result, in every case.
int get_stem(d_string *out, const char *word, const mdic *md, int unused_flag, d_string *unused_scratch, int check);

// Conditions on a NUL-terminated stem: 1 true, 0 false.
int ContainsVowel(const char *stem);   // a first letter in aeiou, or a later one in aeiouy
int AddAnE(const char *stem);          // measure 1 and the stem ends consonant-vowel-consonant
int RemoveAnE(const char *stem);       // measure 1 and it does not

// The measure of the stem's first n bytes: the changes from vowel to consonant.
int32_t measure_porter(const char *stem, uint64_t n);
