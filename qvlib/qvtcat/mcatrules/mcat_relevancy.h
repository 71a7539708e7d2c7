// Relevancy of a rule that holds: the local and global count/length tables (pure, also called
// by concept extraction for its own zones), max3, and the two rule-level steps the match
// driver applies after the rule walker: the weight threshold of relevancy mode 2 and the
// zone score of relevancy mode 3. The zone state lives in the match result; nothing here
// allocates once that result's tables have grown.
#pragma once

#include <cstdint>

struct mcat_result;
struct mcatrules;
struct mcatrules_context;

constexpr uint32_t MCAT_ZONE_COUNT = 3;          // zones of a document in relevancy mode 3
constexpr uint32_t MCAT_ZONE_QUIET_WORDS = 10;   // first words up to here add to no zone
constexpr uint32_t MCAT_ZONE_BOOST_WORDS = 11;   // a rule first met up to here is boosted
constexpr uint32_t MCAT_ZONE_NO_WINDOW = 100000000;  // span and start when no window exists

// Relevancy tables: pure functions of their unsigned arguments.
// Local: count capped at 6 by length band (50, 200, 500, 1000, 2000, 5000 words); 1.0 from 12.
float compute_local_relevancy(uint32_t count, uint32_t length);
// Global: count capped at 20 by length band (100, 500, 1000, 2000, 5000, 10000); 1.0 from 40.
float compute_global_relevancy(uint32_t count, uint32_t length);
// a when a is greater than both others, else the larger of b and c.
uint32_t max3(uint32_t a, uint32_t b, uint32_t c);
// The zone score of three zone counts before its density factor and early raise: the global
// and local tables mixed as the document's size asks (zone size total_words / 3), times 10.
double zone_mix_mcatrules(uint32_t z0, uint32_t z1, uint32_t z2, uint32_t total_words);
// A score below 10 raised for an early first occurrence: 0.1 from 9.5, 0.2 from 9, 0.5
// from 7, else 1.0.
float raise_early_score_mcatrules(float score);

// Relevancy mode 2: 1 when a rule of this weight is dropped, else 0. The threshold is the
// options' count_threshold when count_threshold_on is set, else the rule set's
// relevancy_threshold; a threshold of 0 drops nothing. Null options or rules: the other's
// threshold, or none.
int weight_dropped_mcatrules(float weight, const mcatrules *rules, const mcatrules_context *options);

// Relevancy mode 3: the zone score of the rule that holds at position `held` among the rules
// that hold in this document (0 for the first, which sets the zone bounds from total_words).
// records: the rule's term-match records as the walker returned them (10 integers each).
// Fills the result's zone-sum row `held`; the returned score replaces the rule's weight.
// A field-weight index beyond the options' table weighs 1.0, as one without an index does.
float zone_score_mcatrules(mcat_result *result, uint32_t held, const int32_t *records, uint32_t nb_records,
                           uint32_t total_words, const mcatrules *rules, const mcatrules_context *options);
