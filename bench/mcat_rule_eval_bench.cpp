// Rules evaluated per second by the rule walker over synthetic term-match records, for rule
// sets of 10^3 to 10^5 Boolean rules, with and without positions, beside a plain std:: statement of the same decisions
// on the same documents; both must agree. The counters show rules per second for each, the
// ratio of the plain time to the walker's, and the library allocations per pass once the
// engine is warm (expected 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "counting_alloc.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_rule_eval.h"
#include "qvtcat/tests/mcat_rule_walk_oracle.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"

namespace {

std::string make_expression(std::mt19937 &rng, int depth)
{
  const uint32_t kind = depth > 2 ? 3 : rng() % 4;
  if (kind == 3)
    return "\"t\"";
  const uint32_t n = 2 + rng() % 2;
  std::string s = kind == 0 ? "(AND" : kind == 1 ? "(OR" : "(MIN_" + std::to_string(1 + rng() % 2);
  for (uint32_t i = 0; i < n; i++)
    s += "," + make_expression(rng, depth + 1);
  if (kind == 0 && rng() % 3 == 0)
    s += ",(NOT,\"n\")";
  return s + ")";
}

std::vector<std::string> make_rules(uint32_t count)
{
  std::mt19937 rng(88);
  std::vector<std::string> lines;
  for (uint32_t r = 0; r < count; r++)
    lines.push_back(make_expression(rng, 1));
  return lines;
}

// Every term matched with one chance in two, one to three times; the matched flags of the
// plain form alongside.
std::vector<uint8_t> fill_document(mcat_internal *store, const test_rule_lines &set, const mcatrules_context *options)
{
  std::mt19937 rng(8);
  clear_mcat_internal(store, set.rules);
  std::vector<uint8_t> matched(set.rules->nb_terms, 0);
  int32_t r[MCAT_RECORD_INTS] = {};
  r[MCAT_REC_TABLE_VALUE] = 1;
  r[MCAT_REC_FIELD_WEIGHT] = MCAT_NONE;
  for (uint32_t t = 0; t < set.rules->nb_terms; t++) {
    if (rng() % 2 != 0)
      continue;
    matched[t] = 1;
    for (uint32_t k = 0; k <= rng() % 3; k++) {
      r[MCAT_REC_FIRST_WORD] = r[MCAT_REC_LAST_WORD] = static_cast<int32_t>(rng() % 5000);
      add_action_mcat_internal(store, static_cast<int32_t>(t), 1, r, options, set.rules);
    }
  }
  return matched;
}

uint32_t walk_all(mcat_engine *engine, const test_rule_lines &set, const mcatrules_context *options,
                  std::vector<uint8_t> *decisions)
{
  uint32_t held = 0;
  float weight = 0.0f;
  uint32_t record_count = 0, group_count = 0;
  for (uint32_t rule = 0; rule < set.rules->nb_rules; rule++) {
    const int32_t slot = get_slot_mcat_internal(engine->store, static_cast<int32_t>(rule));
    const int holds = evaluate_rule_mcatrules_2(static_cast<int32_t>(rule), slot, engine->store, &weight,
                                                &record_count, nullptr, MCAT_WEIGHT_MODE_PLAIN_2, set.rules, options,
                                                engine, &group_count, nullptr, nullptr, nullptr, nullptr);
    if (decisions != nullptr)
      (*decisions)[rule] = static_cast<uint8_t>(holds);
    held += static_cast<uint32_t>(holds);
  }
  return held;
}

uint32_t plain_all(const test_rule_lines &set, const std::vector<uint8_t> &matched, std::vector<uint8_t> *decisions)
{
  uint32_t held = 0;
  std::vector<int32_t> cells;
  for (uint32_t rule = 0; rule < set.rules->nb_rules; rule++) {
    const int32_t *start = set.rules->program + set.rules->rule_program_start[rule];
    cells.assign(start, start + set.rules->rule_cell_count[rule]);
    size_t at = 0;
    const bool holds = decide_plain_rule(cells, &at, matched);
    if (decisions != nullptr)
      (*decisions)[rule] = holds ? 1 : 0;
    held += holds ? 1 : 0;
  }
  return held;
}

void BM_mcat_rule_walk(benchmark::State &state)
{
  const auto count = static_cast<uint32_t>(state.range(0));
  if (init_mcat() != 1) {
    state.SkipWithError("init_mcat failed");
    return;
  }
  const test_rule_lines set(make_rules(count));
  mcatrules_context *options = init_mcatrules_context();
  options->match_positions = static_cast<int32_t>(state.range(1));   // records sorted and passed up too
  mcat_engine *engine = init_mcat_engine();
  const std::vector<uint8_t> matched = fill_document(engine->store, set, options);
  std::vector<uint8_t> got(count), want(count);
  walk_all(engine, set, options, &got);   // warms the engine
  const uint32_t held = plain_all(set, matched, &want);
  if (!set.error.empty() || got != want) {
    state.SkipWithError("the walker and the plain decisions disagree");
  } else {
    qv_bench::start_counting_allocations();
    const auto w0 = std::chrono::steady_clock::now();
    for (auto _ : state)
      benchmark::DoNotOptimize(walk_all(engine, set, options, nullptr));
    const double walk = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count() /
                        static_cast<double>(state.iterations());
    qv_bench::stop_counting_allocations(state, "allocs_per_pass");
    const int plain_passes = 3;
    const auto t0 = std::chrono::steady_clock::now();
    for (int pass = 0; pass < plain_passes; pass++)
      benchmark::DoNotOptimize(plain_all(set, matched, nullptr));
    const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / plain_passes;
    state.counters["rules_per_s"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["plain_rules_per_s"] = static_cast<double>(count) / plain;
    state.counters["held_share"] = static_cast<double>(held) / static_cast<double>(count);
    state.counters["plain_over_walker_time"] = plain / walk;
  }
  rm_mcat_engine(engine, engine->owner);
  rm_mcatrules_context(options, options->owner);
  free_mcat();
}
BENCHMARK(BM_mcat_rule_walk)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"rules", "positions"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
