// The rule walker: decides one rule of a compiled rule set over the document's term-match
// records and weighs it. It condenses the rule's records into the engine's action store,
// walks the rule program building evaluation nodes, decides each with evaluate_mcat_mode
// and passes results, weights and records up to the root. The match driver calls it per
// candidate rule; every scratch it uses is the engine's, so a warm engine allocates nothing.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dl2_tab;
struct mcat_engine;
struct mcat_internal;
struct mcatrules;
struct mcatrules_context;

// Decides rule number rule, whose records are in the hit store's slot (-1: none). 1 when the
// rule holds, else 0. *weight is written in every relevancy mode but 0. Only when the rule
// holds: *record_count and records (40 bytes per record; may be null), *group_count, the
// group sizes and the group records (may be null), and, with rule term positions, the rule's
// term count (term_counts[rule]) and row of term ordinals (may be null). A rule number or
// program the rule set does not hold gives 0 and writes nothing.
int evaluate_rule_mcatrules_2(int32_t rule, int32_t slot, mcat_internal *store, float *weight, uint32_t *record_count,
                              d_string *records, int32_t mode, const mcatrules *rules,
                              const mcatrules_context *options, mcat_engine *engine, uint32_t *group_count,
                              dl_tab *group_sizes, dl_tab *group_records, dl_tab *term_counts,
                              dl2_tab *term_ordinals);

// The rule's positional flag: 1 when it needs positions whatever the options; 0 for a rule
// the rule set does not hold.
int rule_has_matches_mcatrules(const mcatrules *rules, int32_t rule);

// Order of a rule's records while they are condensed: term number, then first word, both
// unsigned; -1, 0 or 1.
int mcat_matches_compare(const void *a, const void *b);
