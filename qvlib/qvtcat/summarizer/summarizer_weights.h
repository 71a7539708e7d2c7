// Concept weights, sentence weights and keyword collection of one summary run, over the
// working state filled by segmentation. Concepts come from a concept source: the phrase
// matcher over the lower-cased sentence, or the concept extractor over the sentence as it
// is; both report occurrences in the phrase matcher's form (token span, byte span, one
// information string each). An information string with '|' carries an explicit sentence
// weight: the decimal number after the first '|'.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct clmatcher;
struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct dl_tab;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_input;
struct summarizer_internal;

// Occurrences of one text: per occurrence its first and last token (word_bounds), its
// first and last byte (char_bounds) and its information string (infos, each ended by a
// byte 0), all from index 0, as match_string_clmatcher gives them.
struct summarizer_matches {
    dl_tab *word_bounds;
    dl_tab *char_bounds;
    d_string *infos;
};
summarizer_matches init_summarizer_matches();   // null members when memory ran out
void free_summarizer_matches(summarizer_matches *matches);

// A concept source: the occurrences of text into matches; their number.
using summarizer_match_fn = uint32_t (*)(summarizer_matches *matches, const char *text, const void *source);
// The phrase matcher as a source (source is a const clmatcher *; all matches, in its order).
uint32_t match_clmatcher_summarizer(summarizer_matches *matches, const char *text, const void *source);

// The concept extractor as a source for one run: the extractor's saved options, a fresh
// engine and result; occurrences are the result's concept strings with their spans.
struct summarizer_extractor_source {
    const concepts *extractor;
    concepts_context *options;
    concepts_engine *engine;
    concepts_result *result;
    d_string *text;
};
int init_summarizer_extractor_source(summarizer_extractor_source *source, const concepts *extractor);  // 1, or 0
void free_summarizer_extractor_source(summarizer_extractor_source *source);
uint32_t match_extractor_summarizer(summarizer_matches *matches, const char *text, const void *source);

// Keyword clean-up: text (a scratch copy, may be changed) into out; 1 on success.
using summarizer_clean_fn = int (*)(d_string *out, char *text, void *arg);

// What one run's weighting is given: the summary run fills it from the summariser, the
// input, the context and the engine.
struct summarizer_weigh_setup {
    summarizer_match_fn match;     // the concept source
    const void *source;
    int lower_case;                // 1: sentences lower-cased before matching (matcher path)
    int extractor_rules;           // 1: an explicit weight sets the raw weight and ends the sentence
    const char *title;             // or null
    uint32_t nb_fields;            // weighted fields, in order
    const char *const *field_texts;
    const float *field_weights;
    uint32_t k;                    // concept-weight multiplier
    int keywords;                  // collect keywords
    alph_o *keyword_alphabet;      // the engine's; numbers persist across runs
    summarizer_clean_fn clean;     // null: the text is kept as it is
    void *clean_arg;
    int sentence_info;             // explanation strings (matcher path only)
};

// Explicit weight of an information string: 1 with *weight set when it has a '|'.
int explicit_weight_summarizer(const char *info, uint32_t *weight);
// trunc(100 / sqrt(M) x sqrt(count)), 1 when that is 0.
uint32_t concept_weight_summarizer(uint32_t count, uint32_t M);
// trunc(uint32(raw x 100) / (R + 0.01)), 1 when raw is not 0 and that is 0, plus the rank
// bonus 20 - 2j below the eleventh sentence.
uint32_t normalise_sentence_weight_summarizer(uint32_t raw, uint32_t R, uint32_t j);
uint32_t rank_bonus_summarizer(uint32_t j);

// Empties the state's concept table, counts every concept of the sentences, applies the
// title's 1.5 and the fields' weights to concepts of the body, and turns counts into
// weights (state->concept_weights by concept number). 1, or 0 when memory ran out.
int compute_concepts_summarizer_internal(summarizer_internal *state, const summarizer_weigh_setup *setup);
// Raw weight of every sentence from the concept weights, normalised with the rank bonus
// into state->sentence_weights; keywords and sentence information as asked. 1, or 0 when
// memory ran out.
int compute_sentence_weight_summarizer_internal(summarizer_internal *state, const summarizer_weigh_setup *setup);

// One run's weighting from its parts: the concept matcher when the summariser holds one
// (sentences lower-cased), else the concept extractor; the input's title and weighted
// fields; the context's keyword and explanation flags; the engine's keyword alphabet and
// the summariser's clean-up of keyword texts. k multiplies the concept weights. 1, or 0
// when memory ran out or the summariser has no concept source.
int weigh_summarizer_internal(summarizer_internal *state, const summarizer_input *input, const summarizer *sum,
                              const summarizer_context *context, summarizer_engine *engine, uint32_t k);

// Process-wide trace: a stream switches it on, null off. Set while no run is in progress.
void set_trace_summarizer_internal(FILE *stream);
FILE *get_trace_summarizer_internal();
