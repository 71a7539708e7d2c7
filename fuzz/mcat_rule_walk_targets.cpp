// The rule walker over rule programs as a rule-set file may bring them (any cells, any
// operand counts) and any term-match records of the rule. Input: one byte for the relevancy
// mode, one whose low bit asks for positions, one for the number m of records, m records of
// four bytes (term, first word, sentence, field-weight index: 255 for none), then the
// program's int32 cells (little-endian). Checked: the result is 0 or 1, a rule that fails
// writes no records, and in the plain modes weights are never negative nor NaN. Seeds are
// programs the rule parser writes, with records that make them hold and fail.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mcat_program_fuzz.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_rule_eval.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

using namespace mcat_program_fuzz;

namespace {

constexpr uint32_t TERMS = 16;

const char *const kRules[] = {
    "0:(AND,\"a\",(NOT,\"b\"))",
    "0:(OR,\"a\",\"b\",\"c\")",
    "0:(MIN_2,\"a\",\"b\",(AND,\"c\",\"d\"))",
    "0:(SENT,\"a\",(DIST_2,\"b\",\"c\"))",
    "0:(MINOC_2,\"a\",(ORD,\"b\",\"c\"))",
    "0:(NOTIN,\"a\",\"b\")",
};

}  // namespace

QV_FUZZ_TARGET(mcat_rule_walk)
{
  qv_fuzz::quiet_errors();
  if (size < 3)
    return 0;
  const int32_t mode = data[0] % 5;
  const bool positions = (data[1] & 1) != 0;
  const size_t nb_records = data[2];
  if (size < 3 + 4 * nb_records)
    return 0;
  mcat_engine *engine = fuzz_engine();
  static mcatrules_context *options = init_mcatrules_context();
  if (engine == nullptr || options == nullptr)
    return 0;
  options->match_positions = positions ? 1 : 0;
  options->rule_term_positions = positions ? 1 : 0;
  options->xml_field_weights = {0.5f, 2.0f};

  std::vector<int32_t> cells;
  for (size_t at = 3 + 4 * nb_records; at + 4 <= size; at += 4)
    cells.push_back(word_at(data + at));
  auto nb_cells = static_cast<uint32_t>(cells.size());
  cells.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));
  int32_t enabled[TERMS], ordinals[TERMS], quiet[TERMS] = {};
  uint32_t term_rule[TERMS] = {};
  for (uint32_t t = 0; t < TERMS; t++) {
    enabled[t] = 1;
    ordinals[t] = static_cast<int32_t>(t);
  }
  quiet[TERMS - 1] = 1;
  uint32_t start = 0;
  uint8_t positional = 0;
  mcatrules rules{};
  rules.nb_terms = TERMS;
  rules.term_enabled = enabled;
  rules.term_rule = term_rule;
  rules.term_ordinals = ordinals;
  rules.term_quiet = quiet;
  rules.nb_rules = 1;
  rules.program_length = static_cast<uint32_t>(cells.size());
  rules.program = cells.data();
  rules.rule_program_start = &start;
  rules.rule_cell_count = &nb_cells;
  rules.rule_positional = &positional;

  mcat_internal *store = engine->store;
  clear_mcat_internal(store, &rules);
  for (size_t i = 0; i < nb_records; ++i) {
    const uint8_t *p = data + 3 + 4 * i;
    const int32_t term = p[0] % TERMS;
    int32_t r[MCAT_RECORD_INTS] = {term, p[1], p[1], p[2], 0, 0, 1, term, p[3] == 255 ? MCAT_NONE : p[3] % 4, 0};
    add_action_mcat_internal(store, term, 1, r, options, &rules);
  }
  static d_string *records = init_d_string(100);
  static dl_tab *group_sizes = init_dl_tab(10), *group_records = init_dl_tab(10), *term_counts = init_dl_tab(10);
  if (records == nullptr || group_sizes == nullptr || group_records == nullptr || term_counts == nullptr)
    return 0;
  const uint32_t unwritten = 0xdeadu;
  uint32_t record_count = unwritten, group_count = unwritten;
  float weight = 0.0f;
  const int holds = evaluate_rule_mcatrules_2(0, get_slot_mcat_internal(store, 0), store, &weight, &record_count,
                                              records, mode, &rules, options, engine, &group_count, group_sizes,
                                              group_records, term_counts, nullptr);
  if (holds != 0 && holds != 1)
    abort();
  if (holds == 0 && (record_count != unwritten || group_count != unwritten))
    abort();
  if (holds == 1 && records->length != static_cast<uint64_t>(record_count) * MCAT_RECORD_INTS * sizeof(int32_t))
    abort();
  if ((mode == 1 || mode == 2) && (weight != weight || weight < 0.0f))
    abort();
  return 0;
}

QV_FUZZ_SEEDS(mcat_rule_walk)
{
  // Records as (term, first word, sentence, field-weight index).
  const std::vector<std::vector<uint8_t>> hit_sets = {
      {}, {0, 1, 0, 255}, {0, 1, 0, 255, 1, 3, 0, 0, 2, 4, 0, 1}, {2, 9, 1, 255, 0, 2, 0, 1, 1, 3, 0, 255, 3, 5, 1, 0},
  };
  int32_t mode = 0;
  for (const char *rule : kRules) {
    const std::vector<int32_t> program = parsed_program(rule);
    for (const auto &hits : hit_sets)
      for (uint8_t positions : {0, 1}) {
        std::string bytes;
        bytes.push_back(static_cast<char>(mode++ % 5));
        bytes.push_back(static_cast<char>(positions));
        bytes.push_back(static_cast<char>(hits.size() / 4));
        bytes.append(hits.begin(), hits.end());
        for (int32_t cell : program)
          put_word(bytes, cell);
        sink.add(bytes);
      }
  }
}
