// The positional operators against brute-force statements of what they decide, on many small
// random documents: decisions, occurrence counts A and B, and groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "mcat_eval_fixture.h"

namespace {

using groups = std::vector<std::vector<std::pair<int32_t, int32_t>>>;

// What an oracle expects of one evaluation. Groups are compared only if check_groups is set, so an
// oracle that merely counts leaves it false.
struct oracle_result {
  int holds = 0;
  uint32_t count_a = 0, count_b = 0;
  groups expected_groups;
  bool check_groups = false;
};

// One node set and one scratch serve all rounds of a test, so anything an evaluation leaves behind
// would show up in later rounds. A node returned by run is good only until the next run clears the
// set.
class McatOracle : public ::testing::Test {
 protected:
  void SetUp() override { set = init_mcat_node_set(); }
  void TearDown() override { rm_mcat_node_set(set, 0); }

  // Document-like occurrences: ascending words, sentences of about four words, paragraphs of
  // two sentences. Single words unless spans are asked for.
  std::vector<test_occurrence> random_occurrences(uint32_t max_count, bool spans = false)
  {
    // Words run from 0 to 24. Word 13, for example, lies in sentence 3 and paragraph 1. A count of
    // 0 is possible and gives an operand that does not hold, and the same word may be drawn twice.
    std::uniform_int_distribution<uint32_t> count(0, max_count), word(0, 24), len(0, 2);
    std::vector<test_occurrence> out;
    const uint32_t n = count(rng);
    for (uint32_t i = 0; i < n; i++) {
      const uint32_t w = word(rng);
      test_occurrence o = word_at(w, w / 4, w / 8);
      // A span reaches at most two words further but keeps the sentence and paragraph of its first
      // word.
      o.last = spans ? w + len(rng) : w;
      out.push_back(o);
    }
    // fill_node hands the occurrences over as they are, so the sorted order has to be made here.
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
    // Clearing the set first lets every round start from an empty one. The weight the evaluation
    // writes to w is not looked at.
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
    // ASSERT leaves only this helper, not the calling loop: counts and groups of a wrong decision
    // are skipped, and the next round still runs.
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

  // Spells a failing case so that it can be rebuilt by hand. Code 5 with number 3, a term at words
  // 2 and 7 and an operand that fails read: op 5_3 [2-2 7-7 A0 B0] ![A0 B0].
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

  // The fixed seed makes failures repeatable. Each test gets a new fixture object and so starts
  // the sequence afresh, whichever tests ran before it.
  std::mt19937 rng{20261229};
  mcat_node_set *set = nullptr;
  mcat_eval_scratch scratch;
};

constexpr int kRounds = 3000;

bool every_holds(const std::vector<test_operand> &ops)
{
  return std::all_of(ops.begin(), ops.end(), [](const test_operand &o) { return o.holds; });
}

// What inherited constraints ask of occurrences taken together, stated plainly: every pair
// agrees on sentence, paragraph and distance, and each occurrence meets the bounds on its own.
// `anchored` compares every occurrence with the first only (ORD measures from its first operand).
struct together_rule {
  // c supplies the inherited constraints and must not be null; the other members say how one
  // operator departs from them. With a START bound of 4, a first word of 4 passes by default and
  // fails when start_strict is set.
  const mcat_node *c = nullptr;
  bool start_strict = false;
  bool own_dist = false;
  uint32_t own_n = 0;
  bool anchored = false;
  bool no_inherited_dist = false;   // ORDDIST measures only by its own number
};

bool fits_alone(const test_occurrence &a, const together_rule &t)
{
  const mcat_node &c = *t.c;
  // The sentence and paragraph maxima are exclusive: a bound of 2 admits numbers 0 and 1, and a
  // bound of 0 admits nothing. The paragraph position below must match exactly.
  if (c.maxsent_flag && a.sentence >= c.maxsent_bound)
    return false;
  if (c.maxpar_flag && a.paragraph_number >= c.maxpar_bound)
    return false;
  if (c.parpos_flag && a.paragraph_number != c.parpos_value)
    return false;
  if (c.start_flag && (t.start_strict ? a.first >= c.start_bound_inherited : a.first > c.start_bound_inherited))
    return false;
  return true;
}

bool fits_pair(const test_occurrence &a, const test_occurrence &b, const together_rule &t)
{
  const mcat_node &c = *t.c;
  // Compares in 64 bits and adds instead of subtracting, so neither a wrap at the top nor an
  // unsigned difference below 0 can spoil it. With d 3, word 9 is far from 5, since 9 is over 8,
  // but not from 6.
  auto far = [](uint32_t x, uint32_t y, uint32_t d) { return static_cast<uint64_t>(x) > static_cast<uint64_t>(y) + d; };
  if (c.in_sent && a.sentence != b.sentence)
    return false;
  if (c.in_par && a.paragraph_id != b.paragraph_id)
    return false;
  // Distances run between first words, in both directions; the length of a span plays no part.
  if (c.dist_flag && !t.no_inherited_dist && (far(a.first, b.first, c.dist_bound) || far(b.first, a.first, c.dist_bound)))
    return false;
  if (t.own_dist && (far(a.first, b.first, t.own_n) || far(b.first, a.first, t.own_n)))
    return false;
  return true;
}

// Unanchored, each pair is tested once; anchored, the inner loop runs for j equal to 0 only. At
// distance 3 the words 5, 2, 8 fit when anchored at 5, but not otherwise, as 2 and 8 are 6 apart.
// An empty choice fits.
bool fits_together(const std::vector<test_occurrence> &chosen, const together_rule &t)
{
  for (size_t i = 0; i < chosen.size(); i++) {
    if (!fits_alone(chosen[i], t))
      return false;
    for (size_t j = t.anchored ? 0 : i + 1; j < (t.anchored ? 1 : chosen.size()); j++)
      if (!fits_pair(chosen[i], chosen[j], t))
        return false;
  }
  return true;
}

// How first words must rise in operand order.
enum class rising { any, strictly, after_the_first };   // after_the_first: equal later ones pass

// Every way of taking one occurrence from each of at least `need` operands (a skipped operand
// takes none).
bool some_choice(const std::vector<test_operand> &ops, size_t i, size_t need, rising order,
                 std::vector<test_occurrence> &chosen, const together_rule &t)
{
  // Constraints are tested only on complete choices. That is slow but plain, and cheap enough for
  // three operands of at most four occurrences.
  if (i == ops.size())
    return chosen.size() >= need && fits_together(chosen, t);
  // Skipping is allowed only while enough operands remain to reach need. With three operands and
  // need 3 none may be skipped; with need 2, one may.
  if (chosen.size() + (ops.size() - i) > need && some_choice(ops, i + 1, need, order, chosen, t))
    return true;
  for (const auto &o : ops[i].occurrences) {
    // The second chosen word must exceed the first under both orders. Later ones may repeat under
    // after_the_first: 3 5 5 passes there and fails under strictly, while 3 3 5 fails under both.
    if (order != rising::any && !chosen.empty() &&
        (o.first < chosen.back().first ||
         (o.first == chosen.back().first && (order == rising::strictly || chosen.size() == 1))))
      continue;
    chosen.push_back(o);
    const bool ok = some_choice(ops, i + 1, need, order, chosen, t);
    // Popped before the result is looked at, so chosen is back as the caller left it on success as
    // well.
    chosen.pop_back();
    if (ok)
      return true;
  }
  return false;
}

bool choice_exists(const std::vector<test_operand> &ops, size_t need, rising order, const together_rule &t)
{
  std::vector<test_occurrence> chosen;
  return some_choice(ops, 0, need, order, chosen, t);
}

// An ORDDIST chain from f: each later operand begins after the previous one ends, at most n
// words after f ends, and agrees with f.
bool orddist_chain_exists(const std::vector<test_operand> &ops, size_t i, const test_occurrence &f, uint32_t prev_last,
                          uint32_t n, const together_rule &t)
{
  // All operands placed. A single operand gets here at once, so each of its occurrences is a chain
  // by itself.
  if (i == ops.size())
    return true;
  // Tries each occurrence and not just the nearest, because the nearest may break a constraint or
  // end too late for the next operand. The sum is taken in 64 bits so that it cannot wrap.
  for (const auto &o : ops[i].occurrences)
    if (o.first > prev_last && o.first <= static_cast<uint64_t>(f.last) + n && fits_alone(o, t) &&
        fits_pair(o, f, t) && orddist_chain_exists(ops, i + 1, f, o.last, n, t))
      return true;
  return false;
}

// The largest set of occurrences, of any operands, that fit together.
size_t largest_fitting_set(const std::vector<test_occurrence> &all, size_t i, std::vector<test_occurrence> &chosen,
                           const together_rule &t)
{
  // Each occurrence is either left out or taken, so up to 12 of them give at most 4096 sets.
  if (i == all.size())
    return chosen.size();
  size_t best = largest_fitting_set(all, i + 1, chosen, t);
  chosen.push_back(all[i]);
  // A set that does not fit can be dropped at once: adding more occurrences never mends a pair or
  // a bound that already fails.
  if (fits_together(chosen, t))
    best = std::max(best, largest_fitting_set(all, i + 1, chosen, t));
  chosen.pop_back();
  return best;
}

const mcat_node *no_constraints()
{
  // Static, so the pointer stays valid after the return. Value-initialised, it carries no
  // constraint flag, and fits_alone then accepts everything.
  static const mcat_node blank{};
  return &blank;
}

// Windows [S, S + n] beginning at an occurrence, each after the previous window's end, in
// which every operand occurs.
oracle_result dist_oracle(const std::vector<test_operand> &ops, uint32_t n)
{
  // Tries each first word as a window start, in rising order, and keeps the windows that are
  // complete. An incomplete window does not block the starts after it.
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
    // With n 2 and a complete window at 3, the start 5 still lies inside it and is skipped, while
    // 6 may open the next one. have is needed because end starts at 0 and would otherwise rule out
    // a window at word 0.
    if (have && s <= end)
      continue;
    groups::value_type g;
    bool all = true;
    for (size_t i = 0; i < ops.size(); i++) {
      bool any = false;
      for (const auto &o : ops[i].occurrences)
        if (o.first >= s && o.first <= s + n) {
          // Takes all occurrences inside the window, not one per operand, in operand order; the
          // evaluator's groups are compared in that same order.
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
  together_rule within_n{no_constraints()};
  within_n.own_dist = true;
  within_n.own_n = n;
  // Checks the oracle against a second statement of the same decision: a window is complete
  // exactly when one word per operand can be chosen with every pair at most n apart. A failure
  // here points at the oracle, not at the evaluator.
  EXPECT_EQ(choice_exists(ops, ops.size(), rising::any, within_n), !r.expected_groups.empty());
  r.holds = r.expected_groups.empty() ? 0 : 1;
  r.count_a = r.count_b = static_cast<uint32_t>(r.expected_groups.size());
  return r;
}

// Groups by whatever number unit returns, such as the sentence or the paragraph id. Each value in
// which all operands occur gives one group.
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
  // unique removes only neighbouring equals, hence the sort before it. It also fixes the order of
  // the groups by rising unit.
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

// Instances one after another: each starts at the first operand's next larger first word.
oracle_result ord_oracle(const std::vector<test_operand> &ops)
{
  // Builds one instance per start. With the first operand at 2 and 6 and the second at 4 and 9,
  // the groups are 2 4 and 6 9.
  oracle_result r;
  r.check_groups = true;
  if (!every_holds(ops))
    return r;
  const bool exists = choice_exists(ops, ops.size(), rising::after_the_first, together_rule{no_constraints()});
  bool has_prev = false;
  uint32_t prev0 = 0;
  for (const auto &o0 : ops[0].occurrences) {
    // The same first word drawn twice starts only one instance.
    if (has_prev && o0.first <= prev0)
      continue;
    groups::value_type g{{0, static_cast<int32_t>(o0.first)}};
    uint32_t prev = o0.first;
    bool complete = true;
    for (size_t i = 1; i < ops.size() && complete; i++) {
      complete = false;
      // Taking the earliest word that fits leaves the most room for later operands, so this greedy
      // step misses no instance. Later operands may share a word with each other, but not with the
      // first.
      for (const auto &o : ops[i].occurrences)
        if (o.first > o0.first && o.first >= prev) {
          g.emplace_back(static_cast<int32_t>(i), static_cast<int32_t>(o.first));
          prev = o.first;
          complete = true;
          break;
        }
    }
    // Stops altogether: a later start asks for still larger words, so if this one cannot be
    // completed, none after it can.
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

oracle_result orddist_oracle(const std::vector<test_operand> &ops, uint32_t n)
{
  oracle_result r;
  if (!every_holds(ops))
    return r;
  uint32_t groups_found = 0;
  // Counts the occurrences of the first operand from which a chain exists, however many chains
  // start there. Groups are left unchecked, as only the number is stated here.
  for (const auto &f : ops[0].occurrences)
    groups_found += orddist_chain_exists(ops, 1, f, f.last, n, together_rule{no_constraints()}) ? 1 : 0;
  r.holds = groups_found > 0 ? 1 : 0;
  r.count_a = r.count_b = groups_found;
  return r;
}

// excludes gets the occurrence of the second operand first and that of the first operand second.
// The result counts the occurrences of the first operand that nothing excludes.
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
  // If the second operand fails, nothing is excluded and the node holds with all occurrences of
  // the first. If every one is excluded, the node fails and both counts are 0.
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
    // One operand in four becomes a sub-node whose counts have no relation to its records, so an
    // evaluator that confused the two would be caught. It may hold with no occurrences, or fail
    // while it still has some.
    if (coin(rng) == 0) {
      op.is_term = false;
      op.count_a = small(rng);
      op.count_b = small(rng);
      op.holds = coin(rng) != 0;
    } else if (coin(rng) == 0) {
      op.holds = false;
      // Emptied so that a term that fails has nothing left to count, as with a term that found no
      // words.
      op.occurrences.clear();
    }
    ops.push_back(op);
  }
  return ops;
}

std::vector<test_occurrence> few_words(std::mt19937 &rng)
{
  // Words only: sentence and paragraph stay 0 for all of them, which is enough for operators that
  // merely count.
  std::uniform_int_distribution<uint32_t> count(0, 4), word(0, 24);
  std::vector<test_occurrence> out;
  for (uint32_t n = count(rng); n > 0; n--)
    out.push_back(word_at(word(rng)));
  std::sort(out.begin(), out.end(), [](auto &a, auto &b) { return a.first < b.first; });
  return out;
}

TEST_F(McatOracle, DistanceWindows)
{
  // A distance of 0 makes a window of one word, so all operands must then share a first word.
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
    // Both operators see the same terms. Sentences are half as long as paragraphs here, so an
    // operator that read the wrong unit would give other groups.
    expect(MCAT_OP_SENT, 0, terms, same_unit_oracle(terms, [](const test_occurrence &o) { return o.sentence; }));
    expect(MCAT_OP_PAR, 0, terms, same_unit_oracle(terms, [](const test_occurrence &o) { return o.paragraph_id; }));
  }
}

// A named field's paragraph ids start again at 0, so they fall back where its text begins.
TEST_F(McatOracle, ParagraphsAcrossANamedField)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3);
  // Groups are compared without regard to their order, since the evaluator need not meet the
  // paragraph ids in rising order when they fall back. The order of the records within a group
  // still counts.
  auto sorted = [](groups g) {
    std::sort(g.begin(), g.end());
    return g;
  };
  for (int round = 0; round < kRounds; round++) {
    auto terms = random_terms(ops(rng));
    for (auto &op : terms)
      for (auto &o : op.occurrences)
        if (o.first >= 12) {
          // Words 12 to 19 get paragraph 0 and words from 20 on paragraph 1, the same ids that
          // words 0 to 7 and 8 to 11 have.
          o.field = 1;
          o.paragraph_id = o.paragraph_number = (o.first - 12) / 8;
        }
    // Only the id decides, not the field: words 3 and 14 both have id 0 and belong to one group.
    const oracle_result want = same_unit_oracle(terms, [](const test_occurrence &o) { return o.paragraph_id; });
    int holds = 0;
    mcat_node *n = run(MCAT_OP_PAR, 0, terms, &holds);
    ASSERT_EQ(holds, want.holds) << describe(MCAT_OP_PAR, 0, terms);
    EXPECT_EQ(n->occurrence_a, want.count_a) << describe(MCAT_OP_PAR, 0, terms);
    groups got;
    for (uint32_t g = 0; g < n->group_count; g++)
      got.push_back(group_of(n, g));
    EXPECT_EQ(sorted(got), sorted(want.expected_groups)) << describe(MCAT_OP_PAR, 0, terms);
  }
}

TEST_F(McatOracle, OrderAndOrderedDistance)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3), dist(0, 8);
  for (int round = 0; round < kRounds; round++) {
    // The same terms serve both operators, though ORD lets later operands share a word while
    // ORDDIST wants each to begin after the previous one ends.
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
    // Spans are asked for because containment and the distance between ends could not be told from
    // plain equality on single words.
    auto terms = random_terms(2, true);
    const uint32_t n = dist(rng);
    using occ = const test_occurrence &;
    expect(MCAT_OP_NOTIN, 0, terms,
           notin_oracle(terms, [](occ y, occ x) { return y.first <= x.first && x.last <= y.last; }));
    expect(MCAT_OP_NOTINSENT, 0, terms, notin_oracle(terms, [](occ y, occ x) { return y.sentence == x.sentence; }));
    expect(MCAT_OP_NOTINPAR, 0, terms,
           notin_oracle(terms, [](occ y, occ x) { return y.paragraph_id == x.paragraph_id; }));
    expect(MCAT_OP_NOTINDIST, n, terms, notin_oracle(terms, [n](occ y, occ x) {
             // A half-open range of len words. For an occurrence ending at 5 and n 3, a neighbour
             // starting at 5, 6 or 7 excludes it and one at 8 does not; the other direction is
             // measured the same way. With n 0 nothing is excluded.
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
      // The records of holding sub-nodes count for MIN too, whereas the totals for MINOC and MAXOC
      // take a sub-node's own counts A and B.
      const uint32_t recs = op.holds ? static_cast<uint32_t>(op.occurrences.size()) : 0;
      records += recs;
      holding += op.holds ? 1 : 0;
      if (op.holds) {
        total_a += op.is_term ? recs : static_cast<uint32_t>(op.count_a);
        total_b += op.is_term ? recs : static_cast<uint32_t>(op.count_b);
      }
    }
    oracle_result min;
    // With n 0, MIN holds even if no operand does.
    min.holds = holding >= n ? 1 : 0;
    min.count_a = min.count_b = min.holds ? records : 0;
    expect(MCAT_OP_MIN, n, mixed, min);
    oracle_result minoc;
    minoc.holds = total_a >= n ? 1 : 0;
    // MINOC clears only count A when it fails and keeps the total in count B. With a total of 2
    // and n 3, A is 0 and B is 2.
    minoc.count_a = minoc.holds ? total_a : 0;
    minoc.count_b = total_a;
    expect(MCAT_OP_MINOC, n, mixed, minoc);
    oracle_result maxoc;
    // At least one occurrence is required, so n 0 can never hold. The counts mirror MINOC: with a
    // total of 4 and n 3, A is 4 and B is 0.
    maxoc.holds = total_b > 0 && total_b <= n ? 1 : 0;
    maxoc.count_a = total_b;
    maxoc.count_b = maxoc.holds ? total_b : 0;
    expect(MCAT_OP_MAXOC, n, mixed, maxoc);
  }
}

// Random inherited constraints, now and then none; paragraph numbers of the random documents
// rise with the words.
std::string constrain(std::mt19937 &rng, mcat_node *n, bool with_bounds)
{
  std::uniform_int_distribution<uint32_t> bound(0, 6), kind(0, with_bounds ? 9 : 5);
  const uint32_t k = kind(rng);
  // With bounds, 9 of 0 to 9 means no constraint; without them, 5 of 0 to 5 does. Case 5 of the
  // switch, which sets a START bound, is therefore reached only with bounds.
  if (k == 9 || (!with_bounds && k == 5))
    return "none";
  std::string what;
  switch (k) {
    case 0: n->in_sent = 1; what = "sent"; break;
    case 1: n->in_par = 1; what = "par"; break;
    case 2: n->dist_flag = 1; n->dist_bound = bound(rng); what = "dist"; break;
    case 3: n->in_sent = 1; n->dist_flag = 1; n->dist_bound = bound(rng); what = "sent+dist"; break;
    case 4: n->maxsent_flag = 1; n->maxsent_bound = bound(rng); what = "maxsent"; break;
    case 5: n->maxsent_flag = 1; n->maxsent_bound = bound(rng); n->start_flag = 1;
            // Steps of 4 spread the bound from 0 to 24, the whole range of the random words.
            n->start_bound_inherited = 4 * bound(rng); what = "maxsent+start"; break;
    // The remainder keeps the value within 0 to 3, the paragraph numbers that words 0 to 24 can
    // have.
    case 6: n->parpos_flag = 1; n->parpos_value = bound(rng) % 4; what = "parpos"; break;
    case 7: n->maxpar_flag = 1; n->maxpar_bound = bound(rng) % 4; what = "maxpar"; break;
    default: n->in_par = 1; n->dist_flag = 1; n->dist_bound = bound(rng); n->start_flag = 1;
             n->start_bound_inherited = 4 * bound(rng); what = "par+dist+start"; break;
  }
  return what;
}

// An AND under inherited constraints holds exactly when one occurrence per operand satisfies
// them together.
TEST_F(McatOracle, AndUnderAConstraintReallyConstrains)
{
  std::uniform_int_distribution<uint32_t> ops(2, 3);
  int held = 0, refused = 0;
  for (int round = 0; round < kRounds; round++) {
    const auto terms = random_terms(ops(rng));
    clear_mcat_node_set(set);
    mcat_node *n = get_new_node_mcat_node_set(set);
    clear_mcat_node(n);
    fill_node(n, MCAT_OP_AND, 0, terms);
    // Written after the node is cleared and filled, so the constraints are in place when it is
    // evaluated.
    const std::string what = constrain(rng, n, true);
    const together_rule t{n};
    // Worked out before the evaluation, because the oracle reads the constraints from the very
    // node that is about to be evaluated. start_strict stays false, so AND accepts a word equal to
    // the START bound.
    const int want = every_holds(terms) && choice_exists(terms, terms.size(), rising::any, t) ? 1 : 0;
    float w = 0;
    ASSERT_EQ(evaluate_mcat_mode(n, &w, 0, 1, nullptr, &scratch), want) << describe(MCAT_OP_AND, 0, terms) << what;
    (want ? held : refused)++;
  }
  // Guards the generator: with more than 300 of the 3000 rounds on each side, agreement cannot
  // come from documents that nearly always hold or nearly always fail.
  EXPECT_GT(held, kRounds / 10);
  EXPECT_GT(refused, kRounds / 10);
}

// The other operators that search under inherited constraints, against the same statement.
TEST_F(McatOracle, OperatorsUnderAConstraint)
{
  std::uniform_int_distribution<uint32_t> ops(1, 3), number(1, 5), dist(0, 6);
  constexpr int kinds = 5;
  int held[kinds] = {}, refused[kinds] = {};
  for (int round = 0; round < kRounds; round++) {
    const auto terms = random_terms(ops(rng));
    const uint32_t codes[kinds] = {MCAT_OP_DIST, MCAT_OP_ORD, MCAT_OP_MIN, MCAT_OP_MINOC, MCAT_OP_ORDDIST};
    for (int which = 0; which < kinds; which++) {
      const uint32_t code = codes[which];
      // Only DIST is given 0. The other numbers go up to 5 and may exceed the operand count, in
      // which case MIN has to fail.
      const uint32_t n_of = code == MCAT_OP_DIST ? dist(rng) : number(rng);
      clear_mcat_node_set(set);
      mcat_node *n = get_new_node_mcat_node_set(set);
      clear_mcat_node(n);
      fill_node(n, code, n_of, terms);
      // MIN and MINOC take their START bound inclusively but test pivots strictly; keep to the
      // constraints whose statement does not depend on that boundary.
      const std::string what = constrain(rng, n, code == MCAT_OP_DIST || code == MCAT_OP_ORD || code == MCAT_OP_ORDDIST);
      together_rule t{n};
      int want = 0;
      uint32_t count = 0;
      switch (code) {
        case MCAT_OP_DIST:
          // The operator's own distance applies on top of an inherited one, so the tighter of the
          // two decides.
          t.start_strict = t.own_dist = true;
          t.own_n = n_of;
          want = every_holds(terms) && choice_exists(terms, terms.size(), rising::any, t);
          break;
        case MCAT_OP_ORD:
          // The choice must rise strictly under a constraint, while without one later operands may
          // share a word. The words 3 5 5 thus match only in the unconstrained case.
          t.start_strict = t.anchored = true;
          want = every_holds(terms) &&
                 choice_exists(terms, terms.size(), what == "none" ? rising::after_the_first : rising::strictly, t);
          break;
        case MCAT_OP_ORDDIST:
          t.start_strict = t.no_inherited_dist = true;
          if (every_holds(terms))
            for (const auto &f : terms[0].occurrences)
              count += fits_alone(f, t) && orddist_chain_exists(terms, 1, f, f.last, n_of, t) ? 1 : 0;
          want = count > 0;
          break;
        case MCAT_OP_MIN:
          // The decision needs one fitting occurrence from each of n operands, but the expected
          // count takes in all occurrences of all operands, chosen or not.
          want = choice_exists(terms, n_of, rising::any, t);
          for (const auto &op : terms)
            count += static_cast<uint32_t>(op.occurrences.size());
          break;
        default: {
          std::vector<test_occurrence> all, chosen;
          for (const auto &op : terms)
            all.insert(all.end(), op.occurrences.begin(), op.occurrences.end());
          // All occurrences are pooled, so several of one operand may count towards n, unlike MIN,
          // which takes one per operand.
          want = largest_fitting_set(all, 0, chosen, t) >= n_of;
          // Under a constraint the attempt stops as soon as the total reaches n.
          count = what == "none" ? static_cast<uint32_t>(all.size()) : n_of;
          break;
        }
      }
      float w = 0;
      ASSERT_EQ(evaluate_mcat_mode(n, &w, 0, 1, nullptr, &scratch), want) << describe(code, n_of, terms) << what;
      // Count A is compared only where a count was worked out above; for DIST and ORD, count is
      // still 0 and says nothing.
      if (want && (code == MCAT_OP_MIN || code == MCAT_OP_MINOC || code == MCAT_OP_ORDDIST)) {
        EXPECT_EQ(n->occurrence_a, count) << describe(code, n_of, terms) << what;
      }
      (want ? held : refused)[which]++;
    }
  }
  for (int which = 0; which < kinds; which++) {
    // Each operator must hold and fail in more than 150 rounds by itself, so one that is lopsided
    // cannot hide behind the others.
    EXPECT_GT(held[which], kRounds / 20) << which;
    EXPECT_GT(refused[which], kRounds / 20) << which;
  }
}

}  // namespace
