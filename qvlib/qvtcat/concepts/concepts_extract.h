// Concept extraction over one document: the body prepared at the input's byte offsets (text,
// HTML, or chosen XML fields), synonyms and the string mapping applied, the pattern matcher
// run, the categorisers' restricted concepts and relations added, the concepts selected,
// scored, cut, their conditional information decided and positions mapped back.
#pragma once

#include <cstdint>

#include "qvtcat/concepts/concepts_engine.h"

struct concepts_context;

// The core: ignore_mcat 1 leaves the relations categoriser out; sort 1 orders by relevancy
// when relevancies were computed. The number of concepts before the relevancy cut and the
// conditional information (the result's count gives what is left); 0 for a null extractor.
uint32_t extract_concepts_real(concepts_result *result, const char *text, const concepts *extractor,
                               concepts_context *options, concepts_engine *engine, int ignore_mcat, int sort);
uint32_t extract_concepts(concepts_result *result, const char *text, const concepts *extractor,
                          concepts_context *options, concepts_engine *engine);
uint32_t extract_concepts_ignore_mcat(concepts_result *result, const char *text, const concepts *extractor,
                                      concepts_context *options, concepts_engine *engine);
uint32_t extract_concepts_with_sent_info(concepts_result *result, const char *text, const concepts *extractor,
                                         concepts_context *options, concepts_engine *engine);
// Reads the file, extracts, writes the tagged document into out; the result's count.
uint32_t extract_file_concepts(concepts_result *result, d_string *out, const char *path, const concepts *extractor,
                               concepts_context *options, concepts_engine *engine);
// The body: the input's length, every byte at its offset (markup blanked or a break "`").
int parse_body_for_concepts(d_string *body, const char *text, concepts_context *options, concepts_engine *engine);
// Words of the result's sentence; they raise "SENT_INFO not created in CONCEPTS_RESULT object.
// Call extract_concepts_with_sent_info." when none was made.
uint32_t get_nb_words_concepts_result(const concepts_result *result);
const char *get_word_concepts_result(const concepts_result *result, uint32_t word);
