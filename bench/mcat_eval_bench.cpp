// Rule operators decided per second over synthetic term-match records, beside a plain std::
// statement of the same decisions on the same records; both must agree. The counters show
// nodes per second, the ratio of the evaluator's time to the plain one's, and the heap
// allocations per pass once the node set is warm (expected 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "counting_new.h"
#include "qvtcat/mcatrules/mcat_eval.h"

using qv_bench::allocations;
using qv_bench::counting;

namespace {

// A matched span by its first and last word, both inclusive, with the sentence it lies in. For
// most operands first equals last.
struct occurrence {
  uint32_t first, last, sentence;
};

// One node's input: its operator, number, inherited sentence flag and two operands.
struct node_input {
  uint32_t code;
  uint32_t number;
  bool in_sent;
  // ops and records hold the same occurrences in the same order: decide_plain reads ops,
  // decide_mcat passes records. A change to one must be made in the other, or the two sides decide
  // different inputs.
  std::vector<occurrence> ops[2];
  std::vector<int32_t> records[2];
};

// The codes are dealt out in turn, so each operator gets an equal share of the nodes to within
// one. decide_plain handles ORD in its default branch, so a code added here needs its own case
// there.
constexpr uint32_t kCodes[] = {MCAT_OP_DIST, MCAT_OP_SENT, MCAT_OP_NOTIN, MCAT_OP_ORD, MCAT_OP_AND};

std::vector<node_input> make_inputs(uint32_t count)
{
  // The fixed seed makes repeated runs of the program decide the same nodes.
  std::mt19937 rng(88);
  std::uniform_int_distribution<uint32_t> n_occ(1, 6), word(0, 199), len(0, 2);
  std::vector<node_input> inputs(count);
  for (uint32_t i = 0; i < count; i++) {
    node_input &in = inputs[i];
    in.code = kCodes[i % std::size(kCodes)];
    in.number = in.code == MCAT_OP_DIST ? 8 : 0;
    in.in_sent = in.code == MCAT_OP_AND;
    for (int op = 0; op < 2; op++) {
      for (uint32_t k = n_occ(rng); k > 0; k--) {
        const uint32_t w = word(rng);
        // Only the second operand of NOTIN gets spans of up to three words, so that it can enclose
        // words of the first operand as well as equal them.
        const uint32_t l = in.code == MCAT_OP_NOTIN && op == 1 ? w + len(rng) : w;
        // Sentences are twelve words long: word 30 falls in sentence 2. Since the number grows
        // with the word, sorting by first word also sorts by sentence.
        in.ops[op].push_back({w, l, w / 12});
      }
      // decide_plain depends on this order for its binary searches, its sentence sets and the
      // early stop in ORD. Repeated words are kept.
      std::sort(in.ops[op].begin(), in.ops[op].end(), [](const occurrence &a, const occurrence &b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
      });
      for (const occurrence &o : in.ops[op]) {
        const int32_t r[MCAT_RECORD_INTS] = {op, static_cast<int32_t>(o.first), static_cast<int32_t>(o.last),
                                             static_cast<int32_t>(o.sentence), 0, 0, 1, op, MCAT_NONE, 0};
        in.records[op].insert(in.records[op].end(), r, r + MCAT_RECORD_INTS);
      }
    }
  }
  return inputs;
}

// Both fields must match, so the evaluator has to return exactly 1 for a node that holds, as the
// plain side's bool converts to 1.
struct outcome {
  int holds;
  uint32_t count;
  bool operator==(const outcome &) const = default;
};

outcome decide_mcat(mcat_node_set *set, mcat_eval_scratch *scratch, const node_input &in)
{
  // One set serves every node and is cleared first, so its storage can be reused instead of being
  // allocated per decision.
  clear_mcat_node_set(set);
  mcat_node *n = get_new_node_mcat_node_set(set);
  clear_mcat_node(n);
  n->op_code = in.code;
  n->operand_count = 2;
  n->distance = in.number;
  n->in_sent = in.in_sent ? 1 : 0;
  for (uint32_t op = 0; op < 2; op++) {
    set_child_value_mcat_node(n, op, 1, 1, 1.0f);
    add_match_mcat_node(n, op, static_cast<uint32_t>(in.ops[op].size()), in.records[op].data());
  }
  float weight = 0;
  const int holds = evaluate_mcat_mode(n, &weight, MCAT_WEIGHT_MODE_PLAIN_2, 1, nullptr, scratch);
  // The count is read only when the node holds; otherwise it is 0, which is what decide_plain
  // gives for a failed node.
  return {holds, holds ? n->occurrence_a : 0};
}

// The same decisions written plainly with std:: algorithms.
outcome decide_plain(const node_input &in)
{
  const auto &a = in.ops[0];
  const auto &b = in.ops[1];
  auto by_first = [](const occurrence &o, uint32_t w) { return o.first < w; };
  switch (in.code) {
    case MCAT_OP_DIST: {
      uint32_t windows = 0;
      // Tells "no window yet" from a window ending at word 0; without it a start at word 0 would
      // be skipped.
      bool have = false;
      uint64_t end = 0;
      std::vector<uint32_t> starts;
      for (const auto *v : {&a, &b})
        for (const occurrence &o : *v)
          starts.push_back(o.first);
      std::sort(starts.begin(), starts.end());
      // Counts windows that do not overlap, each opening at an occurrence. With number 8, a at 10
      // and 30, b at 15 and 50: the window 10 to 18 holds both and skips the start at 15, while 30
      // and 50 find no partner, so the count is 1.
      for (uint32_t s : starts) {
        if (have && s <= end)
          continue;
        auto covers = [&](const std::vector<occurrence> &v) {
          auto it = std::lower_bound(v.begin(), v.end(), s, by_first);
          return it != v.end() && it->first <= s + in.number;
        };
        if (covers(a) && covers(b)) {
          windows++;
          have = true;
          end = static_cast<uint64_t>(s) + in.number;
        }
      }
      return {windows > 0, windows};
    }
    case MCAT_OP_SENT:
    case MCAT_OP_AND: {
      std::vector<uint32_t> sa, sb, both;
      for (const occurrence &o : a)
        sa.push_back(o.sentence);
      for (const occurrence &o : b)
        sb.push_back(o.sentence);
      // unique drops only adjacent repeats and set_intersection needs sorted input; both work
      // without a sort here because the sentences already ascend.
      sa.erase(std::unique(sa.begin(), sa.end()), sa.end());
      sb.erase(std::unique(sb.begin(), sb.end()), sb.end());
      std::set_intersection(sa.begin(), sa.end(), sb.begin(), sb.end(), std::back_inserter(both));
      // AND and SENT hold alike but count differently. For a in sentences 0, 0, 2 and b in 0, 3,
      // SENT counts the one shared sentence, and AND gives the smaller operand size, 2.
      if (in.code == MCAT_OP_AND)
        return {!both.empty(), both.empty() ? 0u : static_cast<uint32_t>(std::min(a.size(), b.size()))};
      return {!both.empty(), static_cast<uint32_t>(both.size())};
    }
    case MCAT_OP_NOTIN: {
      // Counts the occurrences of a that no span of b encloses, ends included: with a at 5 and 9
      // and b spanning 4 to 6, only 9 stays.
      const auto stay = std::count_if(a.begin(), a.end(), [&](const occurrence &x) {
        return std::none_of(b.begin(), b.end(),
                            [&](const occurrence &y) { return y.first <= x.first && x.last <= y.last; });
      });
      return {stay > 0, static_cast<uint32_t>(stay)};
    }
    default: {   // ORD of two operands: instances one after another
      uint32_t instances = 0;
      bool has_prev = false;
      uint32_t prev = 0;
      // Counts distinct starts in a that have a b starting strictly later. For a at 2, 2, 7, 20
      // and b at 9, the second 2 is skipped, 7 counts and 20 ends the loop, giving 2. Stopping is
      // right because later starts in a are no smaller.
      for (const occurrence &f : a) {
        if (has_prev && f.first <= prev)
          continue;
        if (std::upper_bound(b.begin(), b.end(), f.first,
                             [](uint32_t w, const occurrence &o) { return w < o.first; }) == b.end())
          break;
        instances++;
        has_prev = true;
        prev = f.first;
      }
      return {instances > 0, instances};
    }
  }
}

void BM_mcat_nodes(benchmark::State &state)
{
  const auto inputs = make_inputs(static_cast<uint32_t>(state.range(0)));
  mcat_node_set *set = init_mcat_node_set();
  mcat_eval_scratch scratch;
  uint64_t held = 0;
  for (const node_input &in : inputs) {   // warm the node set and check the two agree
    const outcome got = decide_mcat(set, &scratch, in);
    const outcome want = decide_plain(in);
    if (!(got == want)) {
      state.SkipWithError("the evaluator and the plain decisions disagree");
      rm_mcat_node_set(set, 0);
      return;
    }
    held += static_cast<uint64_t>(got.holds);
  }
  // Reset after the checking pass, whose warm-up allocations and decide_plain vectors would
  // otherwise be charged to the evaluator.
  allocations = 0;
  counting = true;
  for (auto _ : state)
    for (const node_input &in : inputs)
      benchmark::DoNotOptimize(decide_mcat(set, &scratch, in));
  counting = false;
  state.counters["allocs_per_pass"] =
      static_cast<double>(allocations.load()) / static_cast<double>(state.iterations());
  // The plain side is timed by hand, after counting is off, and averaged to seconds per pass over
  // all inputs.
  const auto t0 = std::chrono::steady_clock::now();
  const int plain_passes = 3;
  for (int pass = 0; pass < plain_passes; pass++)
    for (const node_input &in : inputs)
      benchmark::DoNotOptimize(decide_plain(in));
  const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / plain_passes;
  state.counters["nodes_per_s"] = benchmark::Counter(static_cast<double>(inputs.size()) * state.iterations(),
                                                     benchmark::Counter::kIsRate);
  state.counters["plain_nodes_per_s"] = static_cast<double>(inputs.size()) / plain;
  state.counters["held_share"] = static_cast<double>(held) / static_cast<double>(inputs.size());
  state.SetLabel("ratio = plain time / evaluator time in counter time_ratio");
  // The rate divides by the elapsed time of the loop, leaving plain time over evaluator time per
  // pass: 0.002 s plain and 1000 iterations in 1 s give 2, so above 1 the evaluator is faster.
  state.counters["time_ratio"] = benchmark::Counter(plain * state.iterations(), benchmark::Counter::kIsRate);
  rm_mcat_node_set(set, 0);
}
BENCHMARK(BM_mcat_nodes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
