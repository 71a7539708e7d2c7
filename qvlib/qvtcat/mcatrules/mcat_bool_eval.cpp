// The stand-alone Boolean evaluator over sorted, distinct matched term numbers. The term
// cells of a rule ascend, so one cursor over the matched numbers serves the whole program:
// numbers below a cell belong to other rules (or to no cell of this one) and are passed.
#include "qvtcat/mcatrules/mcat_bool_eval.h"

#include <algorithm>

#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

// Sorts the numbers in place, drops duplicates and counts each number's occurrences when
// weights are wanted. Returns the distinct count.
uint32_t sort_distinct(int32_t *terms, uint32_t count, bool count_occurrences, mcat_bool_eval_scratch *scratch)
{
  std::sort(terms, terms + count);
  scratch->occurrences.clear();
  uint32_t distinct = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (distinct > 0 && terms[distinct - 1] == terms[i]) {
      if (count_occurrences)
        scratch->occurrences[distinct - 1]++;
      continue;
    }
    terms[distinct++] = terms[i];
    if (count_occurrences)
      scratch->occurrences.push_back(1);
  }
  return distinct;
}

struct term_cursor {
  const int32_t *terms;
  uint32_t count;
  uint32_t next;
  const std::vector<int32_t> *occurrences;
};

// Whether the term is matched, and its weight: a matched number equal to the term is
// consumed; smaller ones are passed over, since no later cell of the rule can be theirs.
bool take_term(term_cursor *cursor, int32_t term, int32_t mode, float *weight)
{
  while (cursor->next < cursor->count && cursor->terms[cursor->next] < term)
    cursor->next++;
  *weight = 0.0f;
  if (cursor->next >= cursor->count || cursor->terms[cursor->next] != term)
    return false;
  if (mode == MCAT_WEIGHT_MODE_PLAIN_1)
    *weight = 1.0f;
  else if (mode == MCAT_WEIGHT_MODE_PLAIN_2)
    *weight = static_cast<float>((*cursor->occurrences)[cursor->next]);
  cursor->next++;
  return true;
}

bool plain_mode(int32_t mode) { return mode == MCAT_WEIGHT_MODE_PLAIN_1 || mode == MCAT_WEIGHT_MODE_PLAIN_2; }

// A complete level's result and weight. A level that fails weighs 0.0, as a term does.
bool decide_level(const mcat_bool_level &level, int32_t mode, float *weight)
{
  const int32_t n = level.operand_count;
  const float sum = level.weight_sum;
  bool holds = false;
  float w = 0.0f;
  switch (level.op_code) {
    case MCAT_OP_AND:
      holds = level.holding == n;
      w = mode == MCAT_WEIGHT_MODE_PLAIN_1 ? sum / static_cast<float>(n + 1) : sum;
      break;
    case MCAT_OP_OR:
      holds = level.holding > 0;
      if (mode == MCAT_WEIGHT_MODE_PLAIN_1)
        w = n < 2 ? 1.0f : 1.0f + (sum - 1.0f) / static_cast<float>(n);
      else
        w = sum;
      break;
    case MCAT_OP_NOT:
      holds = level.holding == 0;
      w = mode == MCAT_WEIGHT_MODE_PLAIN_1 ? 1.0f : 0.0f;
      break;
    case MCAT_OP_MIN: {
      const int32_t q = level.number;
      holds = level.holding >= q;
      if (mode != MCAT_WEIGHT_MODE_PLAIN_1)
        w = sum;
      else if (n < 2)
        w = 1.0f;
      else {
        const auto rest = static_cast<float>(static_cast<int64_t>(n) - q + 1);
        w = std::max(0.0f, (sum - static_cast<float>(q)) / rest + 1.0f);
      }
      break;
    }
    default:
      break;
  }
  *weight = holds && plain_mode(mode) ? w : 0.0f;
  return holds;
}

// The cells of rule `rule`: [*begin, *end) inside the program, or false when the rule set
// holds no program for it.
bool rule_cells(const mcatrules *rules, uint32_t rule, uint32_t *begin, uint32_t *end)
{
  if (rules == nullptr || rules->program == nullptr || rules->rule_program_start == nullptr || rule >= rules->nb_rules)
    return false;
  *begin = rules->rule_program_start[rule];
  if (*begin >= rules->program_length)
    return false;
  *end = rules->program_length;
  if (rules->rule_cell_count != nullptr)
    *end = static_cast<uint32_t>(std::min<uint64_t>(*end, static_cast<uint64_t>(*begin) + rules->rule_cell_count[rule]));
  return *begin < *end;
}

// Walks the operator program; -1 when it is cut short or names an operator not decided here.
int walk_program(const int32_t *cells, uint32_t length, term_cursor *cursor, int32_t mode, float *weight,
                 std::vector<mcat_bool_level> &levels)
{
  uint32_t depth = 0;
  uint32_t at = 0;
  while (at < length) {
    const int32_t cell = cells[at++];
    bool holds = false;
    float w = 0.0f;
    if (cell >= MCAT_TERM_CELL_OFFSET) {
      if (depth == 0)
        return -1;
      holds = take_term(cursor, cell - MCAT_TERM_CELL_OFFSET, mode, &w);
    } else {
      mcat_bool_level level{static_cast<uint32_t>(cell), 0, 1, 0, 0, 0.0f};
      switch (level.op_code) {
        case MCAT_OP_NOT:
          break;
        case MCAT_OP_MIN:
          if (at >= length)
            return -1;
          level.number = cells[at++];
          [[fallthrough]];
        case MCAT_OP_AND:
        case MCAT_OP_OR:
          if (at >= length)
            return -1;
          level.operand_count = cells[at++];
          break;
        default:
          return -1;
      }
      if (level.operand_count < 0)
        return -1;
      if (depth == levels.size())
        levels.push_back(level);
      else
        levels[depth] = level;
      depth++;
      if (level.operand_count > 0)
        continue;
      holds = decide_level(levels[--depth], mode, &w);
      if (depth == 0) {
        *weight = w;
        return holds ? 1 : 0;
      }
    }
    // The operand goes to the open level; every level it completes passes its own up.
    for (;;) {
      mcat_bool_level &top = levels[depth - 1];
      top.filled++;
      if (holds)
        top.holding++;
      top.weight_sum += w;
      if (top.filled < top.operand_count)
        break;
      holds = decide_level(top, mode, &w);
      if (--depth == 0) {
        *weight = w;
        return holds ? 1 : 0;
      }
    }
  }
  return -1;
}

}  // namespace

int evaluate_rule_mcatrules(uint32_t rule, int32_t *terms, uint32_t count, int32_t mode, float *weight,
                            const mcatrules *rules, mcat_engine *engine)
{
  mcat_bool_eval_scratch *scratch = &engine->bool_eval;
  if (count > 0)
    count = sort_distinct(terms, count, mode != MCAT_WEIGHT_MODE_NONE, scratch);
  term_cursor cursor{terms, count, 0, &scratch->occurrences};

  float w = 0.0f;
  int holds = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
  if (rule_cells(rules, rule, &begin, &end)) {
    const int32_t *cells = rules->program + begin;
    // A lone term cell is a one-term rule; term 0's cell is 1000 itself.
    if (cells[0] >= MCAT_TERM_CELL_OFFSET && cells[0] != static_cast<int32_t>(MCAT_RULES_LIST_END))
      holds = take_term(&cursor, cells[0] - MCAT_TERM_CELL_OFFSET, mode, &w) ? 1 : 0;
    else if (cells[0] < MCAT_TERM_CELL_OFFSET)
      holds = std::max(0, walk_program(cells, end - begin, &cursor, mode, &w, scratch->levels));
  }
  if (mode != MCAT_WEIGHT_MODE_NONE)
    *weight = holds != 0 && plain_mode(mode) ? w : 0.0f;
  return holds;
}
