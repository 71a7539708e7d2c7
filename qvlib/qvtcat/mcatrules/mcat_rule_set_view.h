// What a match reads of a compiled rule set while it stores hits, records positions and
// activates related rules: per-term and per-rule tables lent by the rule set, which owns
// them. Every table may be null; a null table answers as its comment says, and a number
// beyond a table's count is treated as absent.
#pragma once

#include <cstdint>

constexpr int32_t MCAT_LIST_END = 100000001;   // ends a reference list

struct mcat_rule_set_view {
  uint32_t term_count;
  const uint8_t *term_present;          // 1 when the term is in use; null: every term is
  const int32_t *rule_of_term;          // the rule a term belongs to; null: no rule
  const uint8_t *term_reports_position; // 1 when its hits are reported; null: all are
  const uint8_t *term_is_qualifier;     // 1 for a qualifier term; null: none is
  const int32_t *term_concept;          // concept number of the term; null: MCAT_NONE
  const char *const *term_output;       // output string of the term, or null; null: none
  uint32_t rule_count;
  const int32_t *rule_level;            // macro level of each rule; null: level 0
  uint32_t level_count;                 // macro levels (at least 1 counts as one)
  const int32_t *rule_concept;          // concept number of each rule; null: MCAT_NONE
  // Rule numbers each rule refers to, each list ended by MCAT_LIST_END; null: no lists.
  const int32_t *const *rule_references;
};
