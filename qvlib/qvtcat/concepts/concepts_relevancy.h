// Relevancy of the selected concepts: how often each concept's value occurs in the document
// (frequency) or a zone relevancy weighing how often and where it occurs, with the per-type
// cut-off test. Scratch comes from the engine's pool.
#pragma once

#include <cstdint>

struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;

// Fills match_frequencies (key: information, or the matched string when there is none, with
// the type appended); for relevancy type 1 also relevancies and above_cutoff (at or above
// the cut-off passes).
void compute_frequency_concepts_result(concepts_result *result, const concepts *extractor,
                                       const concepts_context *options, concepts_engine *engine);
// Fills relevancies and above_cutoff with zone relevancies (above the cut-off passes);
// match_frequencies then numbers the distinct keys instead of counting them.
void compute_zone_relevancy_concepts_result(concepts_result *result, const concepts *extractor,
                                            const concepts_context *options, concepts_engine *engine);
// The count stored for key, 0 when absent.
uint32_t get_match_frequency_concepts_result(const char *key, const concepts_result *result);
