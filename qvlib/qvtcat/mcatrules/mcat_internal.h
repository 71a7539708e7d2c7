// The per-document hit store of a match: the term-match records of every rule that has a
// hit, grouped by rule in slots, the slots of each macro level in order of first hit, and
// the word bounds of each field the operators read. Cleared at the start of each document;
// keeps its room, so a warm store stores without allocating.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_node.h"

struct mcatrules;
struct mcatrules_context;

// The store never holds more records than this: the further hits of a document are dropped.
constexpr uint64_t MCAT_MAX_STORED_RECORDS = 500000000;

struct mcat_internal_field {
  uint32_t first_word;
  uint32_t last_word;
  std::vector<int32_t> word_chars;   // two per word: first and last character offset
};

struct mcat_internal {
  int32_t ref_count;
  int32_t owner;
  int32_t nb_hit_rules;
  std::vector<int32_t> hit_rules;                   // slot -> rule
  std::vector<std::vector<mcat_record>> hit_records;  // per slot; rows past nb_hit_rules are spare
  uint64_t nb_records;                              // records stored over every slot
  std::vector<int32_t> slot_of_rule;                // rule -> slot, -1 for none
  std::vector<int32_t> level_counts;                // per macro level
  std::vector<std::vector<int32_t>> level_slots;    // per level: slots in order of first hit
  int32_t matched_terms;                            // counters of the evaluation, cleared here
  int32_t unmatched_terms;
  uint32_t nb_fields;
  std::vector<mcat_internal_field> fields;          // per field number; rows past nb_fields spare
  std::vector<mcat_field_words> field_views;
  int32_t word_span_flag;
  // Written by the unit step (mcat_unit_hits.h), read when hit positions are recorded.
  std::vector<int32_t> word_to_chars;               // 2w, 2w+1: first and last character of word w
  int32_t nb_phrases;                               // matched phrases, emptied with the store
  std::string phrases;                              // each ended by a NUL
  int32_t is_xml;                                   // set by the driver: offsets are XML document offsets
};

mcat_internal *init_mcat_internal();
void rm_mcat_internal(mcat_internal *store, int32_t owner);
// Empties the store for the next document of this rule set, its matched phrases too (once
// per document, so every unit's phrases reach the result).
void clear_mcat_internal(mcat_internal *store, const mcatrules *rules);

// Stores the hits of term t: n records of ten integers (word 0 is replaced by t), or, when
// n is 0, one record [t, 0, ..., 0, MCAT_NONE]. Nothing is stored without a rule set, for a
// term it does not enable or whose rule it lacks, a term of an inactive rule, or once the store
// holds MCAT_MAX_STORED_RECORDS; a call that would pass that count stores the first records
// up to it. 1 when stored.
int add_action_mcat_internal(mcat_internal *store, int32_t term, uint32_t n, const int32_t *hit_records,
                             const mcatrules_context *options, const mcatrules *rules);

// The slot of a rule, or -1 when it has no hit.
int32_t get_slot_mcat_internal(const mcat_internal *store, int32_t rule);

// Word bounds of field number f for the operators; word_chars (2 per word) may be null.
void set_field_words_mcat_internal(mcat_internal *store, uint32_t field, uint32_t first_word, uint32_t last_word,
                                   const int32_t *word_chars, uint32_t word_count);
void set_word_span_mcat_internal(mcat_internal *store, int32_t flag);
// Points view at the store's fields; valid until the store's fields change.
void get_action_store_view_mcat_internal(mcat_internal *store, mcat_action_store_view *view);
