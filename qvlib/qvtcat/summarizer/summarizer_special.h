// Special codes 1 to 10 of the sentences: from the quotation test and the labels of the
// special-concept matcher; applied to the sentence weights, and read by the selection's
// sentence tests (lead, continuation, forced, free-standing, not excluded, can precede).
#pragma once

#include <cstdint>

#include "qvtcat/summarizer/summarizer_weights.h"

struct d_string;
struct summarizer;
struct summarizer_context;
struct summarizer_internal;

constexpr uint32_t SUMMARIZER_QUOTE_REACH = 25;        // a closing mark further away fails the test
constexpr uint32_t SUMMARIZER_FORCED = 100000000;       // weight that forces a sentence in
constexpr uint32_t SUMMARIZER_EXCLUDED = 4294967295u;   // weight -1 stored unsigned

// 1 when sentence passes the quotation test (every opening double quotation mark closed
// within the next 25 bytes, so quotations of at most 24; or "information that" in it), else 0.
int checkquotes_summarizer_internal(const char *sentence);
// The code of a matched label given the match's first token and the lower-cased sentence; 0 for none.
uint32_t compute_special_concept_code(const char *label, uint32_t first_token, const char *lowered);

// Codes of every sentence into state->code_counts and state->codes: the quotation code 5
// first, then the special matcher's labels (match may be null: quotation code only). With
// sentence_info the "Spl: [...]" text is appended. 1, or 0 when memory ran out.
int check_internal_summarizer_internal(summarizer_internal *state, summarizer_match_fn match, const void *special,
                                       int sentence_info);

// The codes of sentence i applied to its weight w (previous: the weight of sentence i - 1,
// already updated; ignored for i = 0), special factor f; info (or null) gets "; code=[...]:d".
uint32_t apply_special_codes_summarizer(uint32_t w, uint32_t previous, uint32_t i, const int32_t *codes,
                                        uint32_t nb_codes, float f, d_string *info);
// Every sentence with codes, in order, into state->sentence_weights. 1.
int update_weight_with_special_summarizer_internal(summarizer_internal *state, float f, int sentence_info);

// Codes from the summariser's special-concept matcher and the quotation test, then applied
// with the context's special factor; explanations when the context asks. 1, or 0 when
// memory ran out.
int special_codes_summarizer_internal(summarizer_internal *state, const summarizer *sum,
                                      const summarizer_context *context);

// Test 1 lead, 2 continuation, 3 forced, 4 free-standing, 5 not excluded, 6 can precede:
// 1 when the codes pass it; any other test 0.
int check_sent_state_codes_summarizer(int test, uint32_t sentence, const int32_t *codes, uint32_t nb_codes);
int check_sent_state_summarizer_internal(const summarizer_internal *state, int test, uint32_t sentence);
// The same with the state as an untyped argument (the selection's test hook).
int sentence_test_summarizer_internal(const void *state, int test, uint32_t sentence);
