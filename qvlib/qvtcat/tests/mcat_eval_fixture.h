// Builds evaluation nodes from plain operand descriptions for the evaluator's tests.
#pragma once

#include <vector>

#include "qvtcat/mcatrules/mcat_eval.h"

// first and last are both inclusive word positions. word_at fills the members by position, so
// their order here must not change.
struct test_occurrence {
  uint32_t first = 0, last = 0, sentence = 0, paragraph_id = 0, field = 0, paragraph_number = 0;
};

// The occurrences of a term give its counts; count_a and count_b stand in for them when is_term is
// false.
struct test_operand {
  bool is_term = true;
  bool holds = true;
  float weight = 1.0f;
  std::vector<test_occurrence> occurrences;
  int32_t count_a = 0, count_b = 0;   // sub-node operands
};

// One word, so first equals last. The paragraph argument serves both as id and as number, which
// differ only where a test sets them apart.
inline test_occurrence word_at(uint32_t w, uint32_t sentence = 0, uint32_t paragraph = 0)
{
  return {w, w, sentence, paragraph, 0, paragraph};
}

inline void fill_record(int32_t *r, uint32_t term, const test_occurrence &o)
{
  r[MCAT_REC_TERM] = r[MCAT_REC_TERM_AGAIN] = static_cast<int32_t>(term);
  r[MCAT_REC_FIRST_WORD] = static_cast<int32_t>(o.first);
  r[MCAT_REC_LAST_WORD] = static_cast<int32_t>(o.last);
  r[MCAT_REC_SENTENCE] = static_cast<int32_t>(o.sentence);
  r[MCAT_REC_PARAGRAPH_ID] = static_cast<int32_t>(o.paragraph_id);
  r[MCAT_REC_FIELD] = static_cast<int32_t>(o.field);
  r[MCAT_REC_TABLE_VALUE] = 1;
  r[MCAT_REC_FIELD_WEIGHT] = MCAT_NONE;
  r[MCAT_REC_PARAGRAPH_NUMBER] = static_cast<int32_t>(o.paragraph_number);
}

// Sets the operator's number in the field its code reads.
inline void set_number(mcat_node *node, uint32_t number)
{
  // An operator without a case here, such as AND or SENT, silently drops the number.
  switch (node->op_code) {
    case MCAT_OP_MIN: node->min_number = number; break;
    case MCAT_OP_DIST: case MCAT_OP_NOTINDIST: node->distance = number; break;
    case MCAT_OP_START: node->start_bound = number; break;
    case MCAT_OP_END: node->end_bound = number; break;
    case MCAT_OP_MINOC: node->minoc_number = number; break;
    case MCAT_OP_MAXOC: node->maxoc_number = number; break;
    case MCAT_OP_MAXPAR: node->maxpar_number = number; break;
    case MCAT_OP_MAXSENT: node->maxsent_number = number; break;
    case MCAT_OP_PARPOS: node->parpos_number = number; break;
    case MCAT_OP_ORDDIST: node->orddist_number = number; break;
    default: break;
  }
}

// Fills a cleared node; a holding operand brings its occurrences (sorted) when positions are wanted.
inline void fill_node(mcat_node *node, uint32_t code, uint32_t number, const std::vector<test_operand> &ops,
                      bool positions = true)
{
  node->op_code = code;
  node->operand_count = static_cast<uint32_t>(ops.size());
  set_number(node, number);
  for (uint32_t i = 0; i < ops.size(); i++) {
    const test_operand &op = ops[i];
    set_child_value_mcat_node(node, i, op.is_term, op.holds, op.weight);
    set_child_counts_mcat_node(node, i, op.count_a, op.count_b);
    if (positions && op.holds && !op.occurrences.empty()) {
      // The records go into one flat array: occurrence k starts at k times MCAT_RECORD_INTS, and
      // all carry the operand's index i as their term.
      std::vector<int32_t> recs(op.occurrences.size() * MCAT_RECORD_INTS);
      for (size_t k = 0; k < op.occurrences.size(); k++)
        fill_record(&recs[k * MCAT_RECORD_INTS], i, op.occurrences[k]);
      add_match_mcat_node(node, i, static_cast<uint32_t>(op.occurrences.size()), recs.data());
    }
    // Counted for operands that do not hold as well, so a node that started cleared ends with
    // filled_slots equal to operand_count.
    node->filled_slots++;
  }
}

inline test_operand term(std::vector<test_occurrence> occ, float weight = 1.0f)
{
  test_operand op;
  // Must be read before occ is moved from on the next line. A term without occurrences does not
  // hold.
  op.holds = !occ.empty();
  op.occurrences = std::move(occ);
  op.weight = weight;
  return op;
}

// The records of group g as (operand, first word) pairs.
inline std::vector<std::pair<int32_t, int32_t>> group_of(const mcat_node *node, uint32_t g)
{
  // Groups lie end to end in group_records, so the sizes before g give its start: with sizes 2 and
  // 3, group 1 starts at record 2. g must be below group_count.
  size_t at = 0;
  for (uint32_t i = 0; i < g; i++)
    at += static_cast<size_t>(node->group_sizes[i]);
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t k = 0; k < node->group_sizes[g]; k++) {
    const int32_t *r = node->group_records.data() + (at + static_cast<size_t>(k)) * MCAT_RECORD_INTS;
    out.emplace_back(r[MCAT_REC_TERM], r[MCAT_REC_FIRST_WORD]);
  }
  return out;
}
