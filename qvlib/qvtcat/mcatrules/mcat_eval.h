// Deciding one evaluation node: each operator over its operands' term-match records, the
// occurrence counts and records it passes up, its groups, and its weight in each relevancy
// mode. The rule walker fills the node (mcat_node.h) and is the only caller.
#pragma once

#include <cstdint>
#include <vector>

#include "qvtcat/mcatrules/mcat_node.h"

// Relevancy modes of the match options.
constexpr int32_t MCAT_WEIGHT_MODE_NONE = 0;
constexpr int32_t MCAT_WEIGHT_MODE_PLAIN_1 = 1;
constexpr int32_t MCAT_WEIGHT_MODE_PLAIN_2 = 2;
constexpr int32_t MCAT_WEIGHT_MODE_ZONES = 3;
constexpr int32_t MCAT_WEIGHT_MODE_NODES = 4;

// What the evaluator reads of the per-document action store, one entry per field number.
// word_chars holds two inclusive character offsets per word, indexed from the field's first
// word position.
struct mcat_field_words {
  uint32_t first_word;         // document-wide position of the field's first word
  uint32_t last_word;          // and of its last word
  const int32_t *word_chars;   // 2 per word: first and last character offset; may be null
  uint32_t word_count;         // words covered by word_chars
};

struct mcat_action_store_view {
  const mcat_field_words *fields;
  uint32_t field_count;
  int32_t word_span_flag;      // containment on word positions instead of character offsets
};

// Per-thread scratch lent by the engine; it keeps its room between calls.
struct mcat_eval_scratch {
  std::vector<uint32_t> values;   // window starts, sentence numbers, instance starts
  std::vector<uint32_t> maxima;   // per operand
  std::vector<uint32_t> chain;    // record indices of one chain
};

// 1 when the node's operator holds, else 0. Writes *weight (0 when it fails), both occurrence
// counts, and may replace the record table and fill the groups. store may be null when no
// operator of the rule needs field bounds or character offsets.
int evaluate_mcat_mode(mcat_node *node, float *weight, int32_t mode, int positions_wanted,
                       const mcat_action_store_view *store, mcat_eval_scratch *scratch);

// The weight that evaluate_mcat_mode writes for a node that holds, in the given mode.
float weight_mcat_node(const mcat_node *node, int32_t mode);
