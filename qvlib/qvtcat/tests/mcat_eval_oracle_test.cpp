// The positional operators against brute-force statements of what they decide, on many small
// random documents: decisions, occurrence counts A and B, and groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mcat_eval_fixture.h"

namespace {

using groups = std::vector<std::vector<std::pair<int32_t, int32_t>>>;

struct oracle_result {
  int holds = 0;
  uint32_t count_a = 0, count_b = 0;
  groups expected_groups;
  bool check_groups = false;
};

class McatOracle : public ::testing::Test {
 protected:
  void SetUp() override { set = init_mcat_node_set(); }
  void TearDown() override { rm_mcat_node_set(set, 0); }

  // Document-like occurrences: ascending words, sentences of about four words, paragraphs of
  // two sentences. Single words unless spans are asked for.
  std::vector<test_occurrence> random_occurrences(uint32_t max_count, bool spans = false)
  {
    std::uniform_int_distribution<uint32_t> count(0, max_count), word(0, 24), len(0, 2);
    std::vector<test_occurrence> out;
    const uint32_t n = count(rng);
    for (uint32_t i = 0; i < n; i++) {
      const uint32_t w = word(rng);
      test_occurrence o = word_at(w, w / 4, w / 8);
      o.last = spans ? w + len(rng) : w;
      out.push_back(o);
    }
    std::sort(out.begin(), out.end(), [](const test_occurrence &a, const test_occurrence &b) {
      return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    return out;
  }
  std::vector<test_operand> random_terms(uint32_t count, bool spans = false)
  {
    std::vector<test_operand> ops;
    for (uint32_t i = 0; i < count; i++)
      ops.push_back(term(random_occurrences(4, spans)));
    return ops;
  }

  mcat_node *run(uint32_t code, uint32_t number, const std::vector<test_operand> &ops, int *holds)
  {
    clear_mcat_node_set(set);
    mcat_node *n = get_new_node_mcat_node_set(set);
    clear_mcat_node(n);
    fill_node(n, code, number, ops);
    float w = 0;
    *holds = evaluate_mcat_mode(n, &w, 0, 1, nullptr, &scratch);
    return n;
  }

  void expect(uint32_t code, uint32_t number, const std::vector<test_operand> &ops, const oracle_result &want)
  {
    int holds = 0;
    mcat_node *n = run(code, number, ops, &holds);
    ASSERT_EQ(holds, want.holds) << describe(code, number, ops);
    EXPECT_EQ(n->occurrence_a, want.count_a) << describe(code, number, ops);
    EXPECT_EQ(n->occurrence_b, want.count_b) << describe(code, number, ops);
    if (want.holds && want.check_groups) {
      groups got;
      for (uint32_t g = 0; g < n->group_count; g++)
        got.push_back(group_of(n, g));
      EXPECT_EQ(got, want.expected_groups) << describe(code, number, ops);
    }
  }

  static std::string describe(uint32_t code, uint32_t number, const std::vector<test_operand> &ops)
  {
    std::string s = "op " + std::to_string(code) + "_" + std::to_string(number);
    for (const auto &op : ops) {
      s += op.holds ? " [" : " ![";
      for (const auto &o : op.occurrences)
        s += std::to_string(o.first) + "-" + std::to_string(o.last) + " ";
      s += "A" + std::to_string(op.count_a) + " B" + std::to_string(op.count_b) + "]";
    }
    return s;
  }

  std::mt19937 rng{20261229};
  mcat_node_set *set = nullptr;
  mcat_eval_scratch scratch;
};

constexpr int kRounds = 3000;

bool every_holds(const std::vector<test_operand> &ops)
{
  return std::all_of(ops.begin(), ops.end(), [](const test_operand &o) { return o.holds; });
}

// Windows [S, S + n] beginning at an occurrence, each after the previous window's end, in
// which every operand occurs.
oracle_result dist_oracle(const std::vector<test_operand> &ops, uint32_t n)
{
  oracle_result r;
  r.check_groups = true;
  if (!every_holds(ops))
    return r;
  std::vector<uint32_t> starts;
  for (const auto &op : ops)
    for (const auto &o : op.occurrences)
      starts.push_back(o.first);
  std::sort(starts.begin(), starts.end());
  bool have = false;
  uint64_t end = 0;
  for (uint32_t s : starts) {
    if (have && s <= end)
      continue;
    groups::value_type g;
    bool all = true;
    for (size_t i = 0; i < ops.size(); i++) {
      bool any = false;
      for (const auto &o : ops[i].occurrences)
        if (o.first >= s && o.first <= s + n) {
          g.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(o.first));
          any = true;
        }
      all = all && any;
    }
    if (all) {
      r.expected_groups.push_back(g);
      have = true;
      end = static_cast<uint64_t>(s) + n;
    }
  }
  r.holds = r.expected_groups.empty() ? 0 : 1;
  r.count_a = r.count_b = static_cast<uint32_t>(r.expected_groups.size());
  return r;
}

template <class Unit> oracle_result same_unit_oracle(const std::vector<test_operand> &ops, Unit unit)
{
  oracle_result r;
  r.check_groups = true;
  if (!every_holds(ops))
    return r;
  std::vector<uint32_t> units;
  for (const auto &op : ops)
    for (const auto &o : op.occurrences)
      units.push_back(unit(o));
  std::sort(units.begin(), units.end());
  units.erase(std::unique(units.begin(), units.end()), units.end());
  for (uint32_t u : units) {
    groups::value_type g;
    bool all = true;
    for (size_t i = 0; i < ops.size(); i++) {
      bool any = false;
      for (const auto &o : ops[i].occurrences)
        if (unit(o) == u) {
          g.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(o.first));
          any = true;
        }
      all = all && any;
    }
    if (all)
      r.expected_groups.push_back(g);
  }
  r.holds = r.expected_groups.empty() ? 0 : 1;
  r.count_a = r.count_b = static_cast<uint32_t>(r.expected_groups.size());
  return r;
}

// Some choice of one occurrence per operand with first words r0 < r1 <= r2 <= ..., all after r0.
bool ordered_choice_exists(const std::vector<test_operand> &ops, size_t i, uint32_t first0, uint32_t prev)
{
  if (i == ops.size())
    return true;
  for (const auto &o : ops[i].occurrences)
    if (o.first > first0 && o.first >= prev && ordered_choice_exists(ops, i + 1, first0, o.first))
      return true;
  return false;
}

// Instances one after another: each starts at the first operand's next larger first word.
oracle_result ord_oracle(const std::vector<test_operand> &ops)
{
  oracle_result r;
  r.check_groups = true;
  if (!every_holds(ops))
    return r;
  bool exists = false;
  for (const auto &o : ops[0].occurrences)
    exists = exists || ordered_choice_exists(ops, 1, o.first, o.first);
  bool has_prev = false;
  uint32_t prev0 = 0;
  for (const auto &o0 : ops[0].occurrences) {
    if (has_prev && o0.first <= prev0)
      continue;
    groups::value_type g{{0, static_cast<int32_t>(o0.first)}};
    uint32_t prev = o0.first;
    bool complete = true;
    for (size_t i = 1; i < ops.size() && complete; i++) {
      complete = false;
      for (const auto &o : ops[i].occurrences)
        if (o.first > o0.first && o.first >= prev) {
          g.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(o.first));
          prev = o.first;
          complete = true;
          break;
        }
    }
    if (!complete)
      break;
    r.expected_groups.push_back(g);
    has_prev = true;
    prev0 = o0.first;
  }
  EXPECT_EQ(exists, !r.expected_groups.empty());
  r.holds = r.expected_groups.empty() ? 0 : 1;
  r.count_a = r.count_b = static_cast<uint32_t>(r.expected_groups.size());
  return r;
}

// A chain from f: one-word occurrences, each later operand's beginning after the previous one
// and within f + n.
bool orddist_choice_exists(const std::vector<test_operand> &ops, size_t i, uint64_t limit, uint32_t prev)
{
  if (i == ops.size())
    return true;
  for (const auto &o : ops[i].occurrences)
    if (o.first > prev && o.first <= limit && orddist_choice_exists(ops, i + 1, limit, o.last))
      return true;
  return false;
}

oracle_result orddist_oracle(const std::vector<test_operand> &ops, uint32_t n)
{
  oracle_result r;
  if (!every_holds(ops))
    return r;
  uint32_t groups_found = 0;
  for (const auto &f : ops[0].occurrences)
    groups_found += orddist_choice_exists(ops, 1, static_cast<uint64_t>(f.last) + n, f.last) ? 1 : 0;
  r.holds = groups_found > 0 ? 1 : 0;
  r.count_a = r.count_b = groups_found;
  return r;
}

template <class Excludes> oracle_result notin_oracle(const std::vector<test_operand> &ops, Excludes excludes)
{
  oracle_result r;
  if (!ops[0].holds)
    return r;
  uint32_t stay = 0;
  for (const auto &x : ops[0].occurrences) {
    bool out = true;
    if (ops[1].holds)
      for (const auto &y : ops[1].occurrences)
        out = out && !excludes(y, x);
    stay += out ? 1 : 0;
  }
  r.holds = (!ops[1].holds || stay > 0) ? 1 : 0;
  r.count_a = r.count_b = r.holds ? stay : 0;
  return r;
}

// Term operands that may fail to hold, and sub-node operands with their own counts A and B.
std::vector<test_operand> mixed_operands(std::mt19937 &rng, uint32_t count,
                                         std::vector<test_occurrence> (*occurrences)(std::mt19937 &))
{
  std::uniform_int_distribution<int> coin(0, 3), small(0, 4);
  std::vector<test_operand> ops;
  for (uint32_t i = 0; i < count; i++) {
    test_operand op = term(occurrences(rng));
    if (coin(rng) == 0) {
      op.is_term = false;
      op.count_a = small(rng);
      op.count_b = small(rng);
      op.holds = coin(rng) != 0;
    } else if (coin(rng) == 0) {
      op.holds = false;
      op.occurrences.clear();
    }
    ops.push_back(op);
  }
  return ops;
}

std::vector<test_occurrence> few_words(std::mt19937 &rng)
{
  std::uniform_int_distribution<uint32_t> count(0, 4), word(0, 24);
  std::vector<test_occurrence> out;
  for (uint32_t n = count(rng); n > 0; n--)
    out.push_back(word_at(word(rng)));
  std::sort(out.begin(), out.end(), [](auto &a, auto &b) { return a.first < b.first; });
  return out;
}

TEST_F(McatOracle, DistanceWindows)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3), dist(0, 6);
  for (int round = 0; round < kRounds; round++) {
    const auto terms = random_terms(ops(rng));
    const uint32_t n = dist(rng);
    expect(MCAT_OP_DIST, n, terms, dist_oracle(terms, n));
  }
}

TEST_F(McatOracle, SentenceAndParagraph)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3);
  for (int round = 0; round < kRounds; round++) {
    const auto terms = random_terms(ops(rng));
    expect(MCAT_OP_SENT, 0, terms, same_unit_oracle(terms, [](const test_occurrence &o) { return o.sentence; }));
    expect(MCAT_OP_PAR, 0, terms, same_unit_oracle(terms, [](const test_occurrence &o) { return o.paragraph_id; }));
  }
}

TEST_F(McatOracle, OrderAndOrderedDistance)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3), dist(0, 8);
  for (int round = 0; round < kRounds; round++) {
    const auto terms = random_terms(ops(rng));
    expect(MCAT_OP_ORD, 0, terms, ord_oracle(terms));
    const uint32_t n = dist(rng);
    expect(MCAT_OP_ORDDIST, n, terms, orddist_oracle(terms, n));
  }
}

TEST_F(McatOracle, NotInFamily)
{
  std::uniform_int_distribution<uint32_t> dist(0, 4);
  for (int round = 0; round < kRounds; round++) {
    auto terms = random_terms(2, true);
    const uint32_t n = dist(rng);
    using occ = const test_occurrence &;
    expect(MCAT_OP_NOTIN, 0, terms,
           notin_oracle(terms, [](occ y, occ x) { return y.first <= x.first && x.last <= y.last; }));
    expect(MCAT_OP_NOTINSENT, 0, terms, notin_oracle(terms, [](occ y, occ x) { return y.sentence == x.sentence; }));
    expect(MCAT_OP_NOTINPAR, 0, terms,
           notin_oracle(terms, [](occ y, occ x) { return y.paragraph_id == x.paragraph_id; }));
    expect(MCAT_OP_NOTINDIST, n, terms, notin_oracle(terms, [n](occ y, occ x) {
             auto in = [](uint64_t v, uint64_t from, uint64_t len) { return v >= from && v < from + len; };
             return in(y.first, x.last, n) || in(x.first, y.last, n);
           }));
  }
}

TEST_F(McatOracle, MinAndOccurrenceCounts)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3), number(0, 6);
  for (int round = 0; round < kRounds; round++) {
    const auto mixed = mixed_operands(rng, ops(rng), few_words);
    const uint32_t n = number(rng);
    uint32_t holding = 0, records = 0, total_a = 0, total_b = 0;
    for (const auto &op : mixed) {
      const uint32_t recs = op.holds ? static_cast<uint32_t>(op.occurrences.size()) : 0;
      records += recs;
      holding += op.holds ? 1 : 0;
      if (op.holds) {
        total_a += op.is_term ? recs : static_cast<uint32_t>(op.count_a);
        total_b += op.is_term ? recs : static_cast<uint32_t>(op.count_b);
      }
    }
    oracle_result min;
    min.holds = holding >= n ? 1 : 0;
    min.count_a = min.count_b = min.holds ? records : 0;
    expect(MCAT_OP_MIN, n, mixed, min);
    oracle_result minoc;
    minoc.holds = total_a >= n ? 1 : 0;
    minoc.count_a = minoc.holds ? total_a : 0;
    minoc.count_b = total_a;
    expect(MCAT_OP_MINOC, n, mixed, minoc);
    oracle_result maxoc;
    maxoc.holds = total_b > 0 && total_b <= n ? 1 : 0;
    maxoc.count_a = total_b;
    maxoc.count_b = maxoc.holds ? total_b : 0;
    expect(MCAT_OP_MAXOC, n, mixed, maxoc);
  }
}

// An AND under an inherited sentence, paragraph or distance constraint holds exactly when one
// occurrence per operand satisfies the constraint together.
bool constrained_choice_exists(const std::vector<test_operand> &ops, size_t i, std::vector<test_occurrence> &chosen,
                               const mcat_node &c)
{
  if (i == ops.size()) {
    for (const auto &a : chosen)
      for (const auto &b : chosen) {
        if (c.in_sent && a.sentence != b.sentence)
          return false;
        if (c.in_par && a.paragraph_id != b.paragraph_id)
          return false;
        if (c.dist_flag && (a.first > b.first + static_cast<uint64_t>(c.dist_bound)))
          return false;
      }
    for (const auto &a : chosen) {
      if (c.maxsent_flag && a.sentence >= c.maxsent_bound)
        return false;
      if (c.start_flag && a.first > c.start_bound_inherited)
        return false;
    }
    return true;
  }
  for (const auto &o : ops[i].occurrences) {
    chosen.push_back(o);
    const bool ok = constrained_choice_exists(ops, i + 1, chosen, c);
    chosen.pop_back();
    if (ok)
      return true;
  }
  return false;
}

TEST_F(McatOracle, AndUnderAConstraintReallyConstrains)
{
  std::uniform_int_distribution<uint32_t> ops(2, 3), bound(0, 6), kind(0, 4);
  int held = 0, refused = 0;
  for (int round = 0; round < kRounds; round++) {
    const auto terms = random_terms(ops(rng));
    clear_mcat_node_set(set);
    mcat_node *n = get_new_node_mcat_node_set(set);
    clear_mcat_node(n);
    fill_node(n, MCAT_OP_AND, 0, terms);
    switch (kind(rng)) {
      case 0: n->in_sent = 1; break;
      case 1: n->in_par = 1; break;
      case 2: n->dist_flag = 1; n->dist_bound = bound(rng); break;
      case 3: n->in_sent = 1; n->dist_flag = 1; n->dist_bound = bound(rng); break;
      default: n->maxsent_flag = 1; n->maxsent_bound = bound(rng); n->start_flag = 1;
               n->start_bound_inherited = 4 * bound(rng); break;
    }
    std::vector<test_occurrence> chosen;
    const int want = every_holds(terms) && constrained_choice_exists(terms, 0, chosen, *n) ? 1 : 0;
    float w = 0;
    const mcat_node copy_of_constraints = *n;
    ASSERT_EQ(evaluate_mcat_mode(n, &w, 0, 1, nullptr, &scratch), want)
        << describe(MCAT_OP_AND, 0, terms) << " sent " << copy_of_constraints.in_sent << " par "
        << copy_of_constraints.in_par << " dist " << copy_of_constraints.dist_flag << "/"
        << copy_of_constraints.dist_bound;
    (want ? held : refused)++;
  }
  EXPECT_GT(held, kRounds / 10);
  EXPECT_GT(refused, kRounds / 10);
}

}  // namespace
