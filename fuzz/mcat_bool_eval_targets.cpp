// The stand-alone Boolean evaluator over rule programs as a rule-set file may bring them
// (any cells, any operand counts) and any matched term numbers. Input: one byte for the
// relevancy mode, one for the number m of matched numbers, m int32 numbers, then the
// program's int32 cells (all little-endian). Checked: the result is 0 or 1, mode 0 leaves the
// weight alone, a rule that fails weighs 0, and weights are never negative nor NaN. Seeds
// are programs the rule parser writes, with numbers that make them hold and fail.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mcat_program_fuzz.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_bool_eval.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

using namespace mcat_program_fuzz;

namespace {

const char *const kRules[] = {
    "0:\"a\"",
    "0:(AND,\"a\",(NOT,\"b\"))",
    "0:(OR,\"a\",\"b\",\"c\")",
    "0:(MIN_2,\"a\",\"b\",(AND,\"c\",\"d\"))",
    "0:(AND,(OR,\"a\",\"b\"),(NOT,\"c\"),(MIN_1,\"d\",\"e\"))",
    "0:(AND,\"a\",(DIST_2,\"b\",\"c\"))",
};

}  // namespace

QV_FUZZ_TARGET(mcat_bool_eval)
{
  qv_fuzz::quiet_errors();
  if (size < 2)
    return 0;
  const int32_t mode = data[0] % 5;
  const size_t nb_matched = data[1];
  if (size < 2 + 4 * nb_matched)
    return 0;
  std::vector<int32_t> matched;
  for (size_t i = 0; i < nb_matched; ++i)
    matched.push_back(word_at(data + 2 + 4 * i));
  std::vector<int32_t> cells;
  for (size_t at = 2 + 4 * nb_matched; at + 4 <= size; at += 4)
    cells.push_back(word_at(data + at));
  auto nb_cells = static_cast<uint32_t>(cells.size());
  cells.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));

  mcat_engine *engine = fuzz_engine();
  if (engine == nullptr)
    return 0;
  uint32_t start = 0;
  mcatrules rules{};
  rules.nb_rules = 1;
  rules.program_length = static_cast<uint32_t>(cells.size());
  rules.program = cells.data();
  rules.rule_program_start = &start;
  rules.rule_cell_count = &nb_cells;

  const float unwritten = -1.0f;
  float weight = unwritten;
  const int holds = evaluate_rule_mcatrules(0, matched.data(), static_cast<uint32_t>(matched.size()), mode, &weight,
                                            &rules, engine);
  if (holds != 0 && holds != 1)
    abort();
  if (mode == 0) {
    if (weight != unwritten)
      abort();
  } else if (weight != weight || weight < 0.0f || (holds == 0 && weight != 0.0f)) {
    abort();
  }
  return 0;
}

QV_FUZZ_SEEDS(mcat_bool_eval)
{
  const std::vector<std::vector<int32_t>> numbers = {{}, {0}, {1, 0, 1}, {0, 3, 4}, {2, 2, 3, 5}};
  int32_t mode = 0;
  for (const char *rule : kRules) {
    const std::vector<int32_t> program = parsed_program(rule);
    for (const auto &matched : numbers) {
      std::string bytes;
      bytes.push_back(static_cast<char>(mode++ % 5));
      bytes.push_back(static_cast<char>(matched.size()));
      for (int32_t n : matched)
        put_word(bytes, n);
      for (int32_t cell : program)
        put_word(bytes, cell);
      sink.add(bytes);
    }
  }
}
