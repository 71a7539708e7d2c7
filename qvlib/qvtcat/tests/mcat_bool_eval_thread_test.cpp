// Threads with their own engines and results decide and score rules of one rule set and one
// options record that none of them changes, and agree with one thread doing the same alone.
#include "qvtcat/mcatrules/mcat_bool_eval.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_relevancy.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

constexpr int32_t T = MCAT_TERM_CELL_OFFSET;

// Results in the order the loops produce them. Equality is exact, floats included, which fits
// because each run does the same arithmetic on the same input.
struct Outcome {
  std::vector<int> holds;
  std::vector<float> weights;
  std::vector<float> scores;
  bool operator==(const Outcome &) const = default;
};

// Every rule over every matched list in modes 1 and 2, and a zone score per document.
Outcome run_all(const mcatrules *rules, const mcatrules_context *options,
                const std::vector<std::vector<int32_t>> &documents)
{
  Outcome out;
  qv_error_trap trap{};
  set_qv_error_trap(&trap);
  mcat_engine *engine = init_mcat_engine();
  mcat_result *result = init_mcat_result();
  unset_qv_error_trap(&trap);
  // An empty outcome marks a failed set-up: the lone run is then caught by its own check, and a
  // thread by differing from the lone run.
  if (engine == nullptr || result == nullptr)
    return out;
  for (int round = 0; round < 20; round++) {
    for (const auto &doc : documents) {
      for (uint32_t r = 0; r < rules->nb_rules; r++) {
        for (int32_t mode : {MCAT_WEIGHT_MODE_PLAIN_1, MCAT_WEIGHT_MODE_PLAIN_2}) {
          // The evaluator sorts the matched numbers in place, so each call gets its own copy; the
          // document lists are shared by the threads and must stay unchanged.
          std::vector<int32_t> matched = doc;
          float weight = -1.0f;
          out.holds.push_back(evaluate_rule_mcatrules(r, matched.data(), static_cast<uint32_t>(matched.size()),
                                                      mode, &weight, rules, engine));
          out.weights.push_back(weight);
        }
      }
      std::vector<int32_t> records;
      for (size_t i = 0; i < doc.size(); i++) {
        int32_t record[MCAT_RECORD_INTS] = {doc[i], 0, 0, 0, 0, 0, 1, doc[i], static_cast<int32_t>(i % 3), 0};
        // Words lie 40 apart from 5, so the longest document, with seven numbers, ends at 245,
        // below the 400 passed to the score.
        record[MCAT_REC_FIRST_WORD] = static_cast<int32_t>(40 * i + 5);
        record[MCAT_REC_LAST_WORD] = record[MCAT_REC_FIRST_WORD];
        records.insert(records.end(), record, record + MCAT_RECORD_INTS);
      }
      out.scores.push_back(zone_score_mcatrules(result, 0, records.data(), static_cast<uint32_t>(doc.size()), 400,
                                                rules, options));
    }
  }
  rm_mcat_result(result, 0);
  rm_mcat_engine(engine, engine->owner);
  return out;
}

TEST(McatBoolEvalThreads, EngineScratchAndZoneStateArePerThread)
{
  // (AND, (OR, 0, 1), (NOT, 2)); (MIN_2, 3, 4, 5); 6
  std::vector<int32_t> cells = {MCAT_OP_AND, 2, MCAT_OP_OR, 2, T + 0, T + 1, MCAT_OP_NOT, T + 2,
                                static_cast<int32_t>(MCAT_RULES_LIST_END),
                                MCAT_OP_MIN, 2, 3, T + 3, T + 4, T + 5,
                                static_cast<int32_t>(MCAT_RULES_LIST_END),
                                T + 6,
                                static_cast<int32_t>(MCAT_RULES_LIST_END)};
  // A start counts the end cells before it, a cell count leaves the rule's own out: rule 0 fills
  // cells 0 to 7 with its end at 8, rule 1 runs from 9 to 14, rule 2 is cell 16.
  std::vector<uint32_t> starts = {0, 9, 16};
  std::vector<uint32_t> counts = {8, 6, 1};
  int32_t quiet[7] = {0, 0, 0, 0, 1, 0, 0};
  mcatrules rules{};
  rules.nb_rules = 3;
  rules.nb_terms = 7;
  // The rule set only points into these local arrays, so they must outlive the threads.
  rules.program = cells.data();
  rules.program_length = static_cast<uint32_t>(cells.size());
  rules.rule_program_start = starts.data();
  rules.rule_cell_count = counts.data();
  rules.term_quiet = quiet;
  mcatrules_context options{};
  options.xml_field_weights = {1.0f, 2.0f, 0.5f};

  // The first list satisfies all three rules; in the second, term 2 defeats rule 0 while 4 and 5
  // satisfy MIN_2. The last is unsorted with a repeat, and the empty one satisfies none.
  const std::vector<std::vector<int32_t>> documents = {
      {1, 1, 3, 5, 6}, {0, 2, 4, 4, 5}, {6, 6, 6}, {}, {5, 3, 1, 0, 3, 6, 2}};
  const Outcome alone = run_all(&rules, &options, documents);
  ASSERT_FALSE(alone.holds.empty());

  constexpr int threads = 4;
  // Sized before the threads start, so each writes its own element and the vector never moves
  // under them.
  std::vector<Outcome> outcomes(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] { outcomes[t] = run_all(&rules, &options, documents); });
  // Joining comes before the comparison, as the outcomes are complete only then, and the threads
  // use this function's locals by reference.
  for (std::thread &thread : pool)
    thread.join();
  for (int t = 0; t < threads; t++)
    EXPECT_TRUE(outcomes[t] == alone) << "thread " << t;
}

}  // namespace
