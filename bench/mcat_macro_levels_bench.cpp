// Macro levels of rule sets whose rules use one another in long chains: rules in reverse
// order (rule k uses rule k + 1, the deepest rule last) and in forward order, and a wide set
// of independent pairs. The work should grow with the references, so the time per reference
// (the counter's inverse) stays flat from a thousand to a hundred thousand rules.
// No peer library is run: the levels are the rule language's own, which nothing outside
// computes; the flat rate is the figure.
#include <benchmark/benchmark.h>

#include <vector>

#include "qvtcat/mcatrules/mcat_macro_levels.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"

namespace {

enum class shape { reverse_chain, forward_chain, pairs };

mcat_rule_macros *make_macros(uint32_t nb_rules, shape s)
{
  mcat_rule_macros *m = init_mcat_rule_macros();
  for (uint32_t k = 0; m != nullptr && k + 1 < nb_rules; k++) {
    if (s == shape::reverse_chain)
      add_mcat_rule_macros(m, k, k + 1);
    else if (s == shape::forward_chain)
      add_mcat_rule_macros(m, k + 1, k);
    else if (k % 2 == 0)
      add_mcat_rule_macros(m, k, k + 1);
  }
  return m;
}

void run(benchmark::State &state, shape s)
{
  const auto nb_rules = static_cast<uint32_t>(state.range(0));
  mcat_rule_macros *m = make_macros(nb_rules, s);
  std::vector<int32_t> levels(nb_rules);
  const uint32_t expected = s == shape::pairs ? 2 : nb_rules;
  for (auto _ : state) {
    const uint32_t count = compute_levels_mcat_rule_macros(levels.data(), nb_rules, m);
    if (count != expected) {
      state.SkipWithError("wrong level count");
      break;
    }
    benchmark::DoNotOptimize(levels.data());
  }
  const double refs = s == shape::pairs ? nb_rules / 2 : nb_rules - 1;
  state.counters["refs_per_s"] = benchmark::Counter(refs, benchmark::Counter::kIsIterationInvariantRate);
  rm_mcat_rule_macros(m, 0);
}

void BM_ReverseChain(benchmark::State &state) { run(state, shape::reverse_chain); }
void BM_ForwardChain(benchmark::State &state) { run(state, shape::forward_chain); }
void BM_IndependentPairs(benchmark::State &state) { run(state, shape::pairs); }

BENCHMARK(BM_ReverseChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndependentPairs)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
