// Rules decided per second by the stand-alone Boolean evaluator over synthetic rules of AND,
// OR, NOT and MIN_n and their matched term numbers, beside a plain recursive statement of the
// same decisions (both must agree); and rules scored per second by the zone score of
// relevancy mode 3. The counters show the heap allocations per pass once the engine and the
// result are warm (expected 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "qvtcat/mcatrules/mcat_bool_eval.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_relevancy.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "counting_new.h"

using qv_bench::allocations;
using qv_bench::counting;

namespace {

// A rule set of synthetic programs and, per rule, the matched numbers a document gives it.
struct synthetic_rules {
  std::vector<int32_t> cells;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> counts;
  std::vector<std::vector<int32_t>> matched;
  mcatrules rules{};
};

void add_operator(std::mt19937 &rng, std::vector<int32_t> &cells, int32_t *next_term, int depth)
{
  std::uniform_int_distribution<int> pick(0, 3), operands(2, 4);
  const int op = depth >= 2 ? pick(rng) % 2 : pick(rng);
  if (op == 2) {   // NOT over one term
    cells.insert(cells.end(), {static_cast<int32_t>(MCAT_OP_NOT), MCAT_TERM_CELL_OFFSET + (*next_term)++});
    return;
  }
  const int n = operands(rng);
  if (op == 3)
    cells.insert(cells.end(), {static_cast<int32_t>(MCAT_OP_MIN), n / 2, n});
  else
    cells.insert(cells.end(), {static_cast<int32_t>(op == 0 ? MCAT_OP_AND : MCAT_OP_OR), n});
  for (int i = 0; i < n; i++) {
    if (depth < 2 && pick(rng) == 0)
      add_operator(rng, cells, next_term, depth + 1);
    else
      cells.push_back(MCAT_TERM_CELL_OFFSET + (*next_term)++);
  }
}

void make_rules(synthetic_rules &s, uint32_t count)
{
  std::mt19937 rng(88);
  std::uniform_int_distribution<int> coin(0, 2);
  int32_t next_term = 0;
  for (uint32_t r = 0; r < count; r++) {
    const int32_t first = next_term;
    s.starts.push_back(static_cast<uint32_t>(s.cells.size()));
    add_operator(rng, s.cells, &next_term, 0);
    s.counts.push_back(static_cast<uint32_t>(s.cells.size()) - s.starts.back());
    s.cells.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));
    std::vector<int32_t> m;
    for (int32_t t = first; t < next_term; t++)
      for (int k = coin(rng); k > 0; k--)
        m.push_back(t);
    m.push_back(first > 0 ? first - 1 : next_term);   // a neighbour's term
    std::shuffle(m.begin(), m.end(), rng);
    s.matched.push_back(m);
  }
  s.rules.nb_rules = count;
  s.rules.program = s.cells.data();
  s.rules.program_length = static_cast<uint32_t>(s.cells.size());
  s.rules.rule_program_start = s.starts.data();
  s.rules.rule_cell_count = s.counts.data();
}

// The same decision, recursively, with the matched numbers as a sorted set.
bool decide_plain(const int32_t *&cell, const std::vector<int32_t> &set)
{
  const int32_t c = *cell++;
  if (c >= MCAT_TERM_CELL_OFFSET)
    return std::binary_search(set.begin(), set.end(), c - MCAT_TERM_CELL_OFFSET);
  if (c == static_cast<int32_t>(MCAT_OP_NOT))
    return !decide_plain(cell, set);
  const int32_t q = c == static_cast<int32_t>(MCAT_OP_MIN) ? *cell++ : 0;
  const int32_t n = *cell++;
  int32_t held = 0;
  for (int32_t i = 0; i < n; i++)
    held += decide_plain(cell, set) ? 1 : 0;
  if (c == static_cast<int32_t>(MCAT_OP_AND))
    return held == n;
  if (c == static_cast<int32_t>(MCAT_OP_OR))
    return held > 0;
  return held >= q;
}

void BM_mcat_bool_rules(benchmark::State &state)
{
  synthetic_rules s;
  make_rules(s, static_cast<uint32_t>(state.range(0)));
  init_mcat();
  mcat_engine *engine = init_mcat_engine();
  std::vector<int32_t> buffer;
  uint64_t held = 0;
  for (uint32_t r = 0; r < s.rules.nb_rules; r++) {   // warm the engine, check agreement
    buffer = s.matched[r];
    float weight = 0;
    const int got = evaluate_rule_mcatrules(r, buffer.data(), static_cast<uint32_t>(buffer.size()), 1, &weight,
                                            &s.rules, engine);
    std::vector<int32_t> set = s.matched[r];
    std::sort(set.begin(), set.end());
    const int32_t *cell = s.cells.data() + s.starts[r];
    if (got != (decide_plain(cell, set) ? 1 : 0)) {
      state.SkipWithError("the evaluator and the plain decisions disagree");
      break;
    }
    held += static_cast<uint64_t>(got);
  }
  buffer.reserve(64);
  allocations = 0;
  counting = true;
  for (auto _ : state) {
    for (uint32_t r = 0; r < s.rules.nb_rules; r++) {
      buffer.assign(s.matched[r].begin(), s.matched[r].end());
      float weight = 0;
      benchmark::DoNotOptimize(evaluate_rule_mcatrules(r, buffer.data(), static_cast<uint32_t>(buffer.size()), 1,
                                                       &weight, &s.rules, engine));
    }
  }
  counting = false;
  state.counters["allocs_per_pass"] =
      static_cast<double>(allocations.load()) / static_cast<double>(state.iterations());
  state.counters["rules_per_s"] =
      benchmark::Counter(static_cast<double>(s.rules.nb_rules) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["held_share"] = static_cast<double>(held) / static_cast<double>(s.rules.nb_rules);
  rm_mcat_engine(engine, engine->owner);
  free_mcat();
}
BENCHMARK(BM_mcat_bool_rules)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Zone scores of rules that hold in a document of 3000 words, 2 to 20 records each.
void BM_mcat_zone_score(benchmark::State &state)
{
  const auto count = static_cast<uint32_t>(state.range(0));
  std::mt19937 rng(88);
  std::uniform_int_distribution<int> n_records(2, 20), word(0, 2999);
  std::vector<std::vector<int32_t>> records(count);
  for (auto &r : records)
    for (int k = n_records(rng); k > 0; k--) {
      const int32_t w = word(rng);
      const int32_t rec[MCAT_RECORD_INTS] = {0, w, w, w / 20, 0, 0, 1, 0, MCAT_NONE, 0};
      r.insert(r.end(), rec, rec + MCAT_RECORD_INTS);
    }
  mcatrules rules{};
  mcat_result *result = init_mcat_result();
  auto pass = [&] {
    float total = 0;
    for (uint32_t i = 0; i < count; i++)
      total += zone_score_mcatrules(result, i, records[i].data(),
                                    static_cast<uint32_t>(records[i].size() / MCAT_RECORD_INTS), 3000, &rules,
                                    nullptr);
    return total;
  };
  benchmark::DoNotOptimize(pass());   // warm the result's zone tables
  allocations = 0;
  counting = true;
  for (auto _ : state)
    benchmark::DoNotOptimize(pass());
  counting = false;
  state.counters["allocs_per_pass"] =
      static_cast<double>(allocations.load()) / static_cast<double>(state.iterations());
  state.counters["rules_per_s"] =
      benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
  rm_mcat_result(result, 0);
}
BENCHMARK(BM_mcat_zone_score)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
