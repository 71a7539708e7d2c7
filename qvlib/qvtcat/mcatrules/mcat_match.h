// Matching one document against a compiled rule set: the field texts are cut into units,
// every unit's term hits reach the hit store, the candidate rules of each macro level are
// decided by the rule walker, weighed, thresholded and sorted, and the result is filled.
// Every scratch is the engine's or local to the call; the rule set and options are only read
// (apart from the switches the options document keeps).
#pragma once

#include <cstdint>

struct case_mapping;
struct mcat_engine;
struct mcat_input;
struct mcat_result;
struct mcatrules;
struct mcatrules_context;
struct static_hash_string;
struct uni_punc_mapping;

// Matches the input and fills result; the number of matched rules. Nothing is an error: a
// missing field, matcher or tokenizer only narrows what is matched.
int match_mcatrules_2(mcat_result *result, mcat_input *input, const mcatrules *rules, mcatrules_context *options,
                      mcat_engine *engine, const case_mapping *cases, int ignore_concepts,
                      const uni_punc_mapping *punctuation, const static_hash_string *term_normalization);

// A plain text with match positions on (they stay on in the options): the number of
// positions, sorted. An XML input record whose text does not parse is matched as plain text.
int matchpos_mcatrules(mcat_result *result, const char *text, const mcatrules *rules, mcatrules_context *options,
                       mcat_engine *engine, const static_hash_string *term_normalization, const case_mapping *cases);
// The same with concept extraction run without categoriser references.
int matchpos_mcatrules_ignore_mcat(mcat_result *result, const char *text, const mcatrules *rules,
                                   mcatrules_context *options, mcat_engine *engine,
                                   const static_hash_string *term_normalization, const case_mapping *cases);
int matchpos_mcatrules_real(mcat_result *result, const char *text, const mcatrules *rules, mcatrules_context *options,
                            mcat_engine *engine, int ignore_concepts, const static_hash_string *term_normalization,
                            const case_mapping *cases);

// The earlier position matcher: the text through the term matcher of the first field that
// has one (the macro field skipped). Each hit goes to the result's positions as its first
// and last word, under the rule of the first enabled term of its action set whose rule is
// active; each such rule is listed once, with the indexes of its positions. The number of
// positions; 0 without fields or matcher.
int matchpos_mcatrules_old(mcat_result *result, const char *text, const mcatrules *rules,
                           const mcatrules_context *options, mcat_engine *engine);

// Signed 32-bit integers ascending.
int compare_ints(const void *a, const void *b);

// One matched rule of a weighted relevancy mode. The rule number stays an integer.
struct mcat_weighted_rule {
    int32_t rule;
    float weight;
    int32_t order;
};
// Larger weight first; equal or unordered weights compare equal.
int compare_by_weight(const void *a, const void *b);

// One unit of a field text as the match cuts it: its text among the engine's unit texts
// (NUL-ended; MCAT_UNIT_WHOLE_TEXT: the field text itself), where it starts in the field
// text, and its numbers.
constexpr uint32_t MCAT_UNIT_WHOLE_TEXT = 0xFFFFFFFFu;
struct mcat_match_unit {
    uint32_t text_start;
    uint32_t text_length;
    int32_t offset;
    int32_t sentence;
    int32_t paragraph_id;
    int32_t paragraph_number;
    int32_t token_offset;   // words of the field text before the unit's paragraph (XML)
};
