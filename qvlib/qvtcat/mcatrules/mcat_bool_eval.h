// The stand-alone Boolean evaluator: decides a rule program made of AND, OR, NOT and MIN_n
// over a plain list of matched term numbers, without positions, and weighs it in relevancy
// modes 1 and 2. Its scratch is a record the match engine holds, reused call after call.
// Programs with any other operator are not decided here (they give 0); the rule walker
// handles those.
#pragma once

#include <cstdint>
#include <vector>

struct mcat_engine;
struct mcatrules;

// One open operator of the program being walked. Operand results and weights are folded
// in slot order as they arrive, so a level needs no per-operand room.
struct mcat_bool_level {
  uint32_t op_code;        // MCAT_OP_AND, _OR, _NOT or _MIN
  int32_t number;          // MIN_n's n
  int32_t operand_count;   // operands to come
  int32_t filled;          // operands seen so far
  int32_t holding;         // operands that hold
  float weight_sum;        // their weights, summed in slot order (modes 1 and 2)
};

struct mcat_bool_eval_scratch {
  std::vector<int32_t> occurrences;     // per distinct matched number, in sorted order
  std::vector<mcat_bool_level> levels;  // size: the deepest level created so far
};

// Decides rule `rule` of the rule set over terms[0..count): sorts them ascending and removes
// duplicates in place. 1 when the rule holds, else 0 (also for a rule number or program the
// rule set does not hold, or an operator other than AND, OR, NOT and MIN_n). In every mode
// but 0 *weight is written: the rule's weight in modes 1 and 2 (0.0 when it fails), 0.0
// otherwise.
int evaluate_rule_mcatrules(uint32_t rule, int32_t *terms, uint32_t count, int32_t mode, float *weight,
                            const mcatrules *rules, mcat_engine *engine);
