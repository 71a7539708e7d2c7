// The rule walker over rules written as rule lines and hits placed by word: one-term rules
// and their weights, unmatched term cells, term ordinals, outputs only for rules that hold,
// positions by option or by rule, inherited constraints, scaled numbers, node weights, the
// action store's invariant against a plain oracle, and a warm engine that allocates nothing.
#include "qvtcat/mcatrules/mcat_rule_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/mcatrules/mcat_actions.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/tests/mcat_rule_walk_oracle.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"
#include "qvtest/qv_test_support.h"

namespace {

// field_weight is an index into the options' xml_field_weights, not a weight; MCAT_NONE means the
// hit has none.
struct test_hit {
  int32_t term;
  int32_t word;
  int32_t sentence = 0;
  int32_t field_weight = MCAT_NONE;
};

// One engine, one set of options and one set of output tables serve all runs of a test, so state
// can carry over from rule to rule, and several tests depend on that.
class RuleWalk : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_EQ(init_mcat(), 1);
    engine = init_mcat_engine();
    options = init_mcatrules_context();
    records = init_d_string(100);
    group_sizes = init_dl_tab(10);
    group_records = init_dl_tab(10);
    term_counts = init_dl_tab(10);
    ordinals = init_dl2_tab(10);
  }
  void TearDown() override
  {
    // Teardown runs in the reverse of the setup order, with the library's own state released last,
    // after the engine made under it.
    free_dl2_tab(ordinals);
    free_dl_tab(term_counts);
    free_dl_tab(group_records);
    free_dl_tab(group_sizes);
    free_d_string(records);
    rm_mcatrules_context(options, options->owner);
    rm_mcat_engine(engine, engine->owner);
    free_mcat();
  }

  // A new document holding the hits.
  void document(const test_rule_lines &set, const std::vector<test_hit> &hits)
  {
    // Clearing must come before the hits are added: it drops the previous document's records and
    // sets the unmatched-term count back to zero. The hits then go in one by one in the given
    // order, which lets a test choose the stored order.
    clear_mcat_internal(engine->store, set.rules);
    for (const test_hit &h : hits) {
      int32_t r[MCAT_RECORD_INTS] = {};
      r[MCAT_REC_TERM] = r[MCAT_REC_TERM_AGAIN] = h.term;
      r[MCAT_REC_FIRST_WORD] = r[MCAT_REC_LAST_WORD] = h.word;
      r[MCAT_REC_SENTENCE] = h.sentence;
      r[MCAT_REC_TABLE_VALUE] = 1;
      r[MCAT_REC_FIELD_WEIGHT] = h.field_weight;
      // A failed ASSERT leaves just this helper, and gtest allows it in void functions alone,
      // hence the return type.
      ASSERT_EQ(add_action_mcat_internal(engine->store, h.term, 1, r, options, set.rules), 1);
    }
  }

  int run(const test_rule_lines &set, uint32_t rule, int32_t mode)
  {
    // The slot is looked up again for each run because it depends on the rule and on the current
    // document. The rule number is cast back to signed, so a test can pass -1.
    const int32_t slot = get_slot_mcat_internal(engine->store, static_cast<int32_t>(rule));
    return evaluate_rule_mcatrules_2(static_cast<int32_t>(rule), slot, engine->store, &weight, &record_count,
                                     records, mode, set.rules, options, engine, &group_count, group_sizes,
                                     group_records, term_counts, ordinals);
  }

  // The first words of the records out, in order.
  std::vector<int32_t> words_out() const
  {
    std::vector<int32_t> out;
    // The string buffer is used as raw integers, MCAT_RECORD_INTS to a record. record_count is the
    // bound, and it still describes an earlier rule if the last run did not hold.
    const auto *r = reinterpret_cast<const int32_t *>(records->buff);
    for (uint32_t k = 0; k < record_count; k++)
      out.push_back(r[k * MCAT_RECORD_INTS + MCAT_REC_FIRST_WORD]);
    return out;
  }

  mcat_engine *engine = nullptr;
  mcatrules_context *options = nullptr;
  d_string *records = nullptr;
  dl_tab *group_sizes = nullptr, *group_records = nullptr, *term_counts = nullptr;
  dl2_tab *ordinals = nullptr;
  // These odd starting values let a test tell an output that was never written from one that was
  // written as zero.
  float weight = -1.0f;
  uint32_t record_count = 77, group_count = 77;
};

TEST_F(RuleWalk, OneTermRuleWeights)
{
  // Rule 0's term is term 0: its program's one cell is the term offset itself.
  test_rule_lines set({"\"a\"", "\"b\"", "\"c\""}, {2});
  ASSERT_EQ(set.error, "");
  // Index 0 now weighs 0.5, while a hit without an index weighs 1. With two hits, mode 1 counts
  // the term once (0.5) and mode 2 counts both (2 x 0.5 = 1).
  options->xml_field_weights = {0.5f};
  struct {
    int32_t mode;
    int32_t field_weight;
    float expected;
  } cases[] = {
      {1, MCAT_NONE, 1.0f}, {2, MCAT_NONE, 2.0f}, {1, 0, 0.5f}, {2, 0, 1.0f}, {3, MCAT_NONE, 1.0f}, {4, 0, 0.5f},
  };
  for (const auto &c : cases) {
    // Rule 0's cell has the value 0 and rule 1's does not, so running both shows that a zero cell
    // is still taken as a term.
    for (uint32_t rule : {0u, 1u}) {
      const int32_t t = set.term(rule, 0);
      document(set, {{t, 3, 0, c.field_weight}, {t, 8, 0, c.field_weight}});
      // Reset so that a weight left by the previous case cannot pass for this one.
      weight = -1.0f;
      EXPECT_EQ(run(set, rule, c.mode), 1) << "mode " << c.mode;
      EXPECT_FLOAT_EQ(weight, c.expected) << "mode " << c.mode << " rule " << rule;
      EXPECT_EQ(engine->store->unmatched_terms, 0);
    }
  }
  // Mode 0 writes no weight; a quiet term weighs nothing; a term without hits does not hold.
  document(set, {{set.term(0, 0), 3}, {set.term(2, 0), 4}});
  weight = -1.0f;
  EXPECT_EQ(run(set, 0, 0), 1);
  EXPECT_EQ(weight, -1.0f);
  EXPECT_EQ(run(set, 2, 2), 1);
  EXPECT_EQ(weight, 0.0f);
  // Rule 1 has no hit in this document, so it fails and its one term is the first to be counted as
  // unmatched.
  EXPECT_EQ(run(set, 1, 2), 0);
  EXPECT_EQ(engine->store->unmatched_terms, 1);
}

TEST_F(RuleWalk, OneTermRulePositionsAndOrdinals)
{
  test_rule_lines set({"\"a\""});
  // Word 9 is stored before word 2, yet the records must come out in text order.
  document(set, {{0, 9}, {0, 2}});
  EXPECT_EQ(run(set, 0, 0), 1);
  EXPECT_EQ(record_count, 0u);   // without positions no records, rather than another rule's
  options->match_positions = 1;
  options->rule_term_positions = 1;
  EXPECT_EQ(run(set, 0, 0), 1);
  EXPECT_EQ(words_out(), (std::vector<int32_t>{2, 9}));
  // The tables are addressed by rule: rule 0 has one distinct term, and that term has ordinal 0.
  // No operator took part, so there are no groups.
  EXPECT_EQ(get_at_dl_tab(term_counts, 0), 1);
  EXPECT_EQ(get_at_dl2_tab(ordinals, 0, 0), 0);
  EXPECT_EQ(group_count, 0u);
}

TEST_F(RuleWalk, UnmatchedTermCellsCountedOnceEach)
{
  test_rule_lines set({"(OR,\"a\",\"b\",\"c\")", "(AND,\"d\",(OR,\"e\",\"f\"),(NOT,\"g\"))"});
  ASSERT_EQ(set.error, "");
  // Only b has a hit. The OR holds through it, but a and c are still visited and counted, which
  // gives 2.
  document(set, {{set.term(0, 1), 4}});
  EXPECT_EQ(run(set, 0, 1), 1);
  EXPECT_EQ(engine->store->unmatched_terms, 2);
  // A rule without any hit counts each of its term cells.
  EXPECT_EQ(run(set, 1, 1), 0);
  // The count runs on from rule to rule until the next document: 2 from rule 0 plus the four terms
  // d, e, f and g.
  EXPECT_EQ(engine->store->unmatched_terms, 6);
  EXPECT_EQ(weight, 0.0f);
  // These are d and f. The AND holds, since g under the NOT is absent, but that absent term counts
  // as unmatched like any other.
  document(set, {{set.term(1, 0), 1}, {set.term(1, 2), 2}});
  EXPECT_EQ(run(set, 1, 1), 1);
  EXPECT_EQ(engine->store->unmatched_terms, 2);   // e and g
}

TEST_F(RuleWalk, TermOrdinalsInRecordOrder)
{
  // The first rule is there to shift the terms of the second, so that a term's place in its rule
  // differs from its number in the whole set.
  test_rule_lines set({"(OR,\"x\")", "(AND,\"a\",\"b\")"});
  options->rule_term_positions = 1;
  const int32_t a = set.term(1, 0), b = set.term(1, 1);
  document(set, {{a, 0}, {b, 1}, {a, 2}});
  EXPECT_EQ(run(set, 1, 0), 1);
  EXPECT_EQ(words_out(), (std::vector<int32_t>{0, 1, 2}));
  // Three records but two distinct terms: the second hit of a adds no new ordinal.
  EXPECT_EQ(get_at_dl_tab(term_counts, 1), 2);
  EXPECT_EQ(get_at_dl2_tab(ordinals, 1, 0), 0);
  EXPECT_EQ(get_at_dl2_tab(ordinals, 1, 1), 1);
  // Ordinals follow first appearance in the text. With b at word 1 and a at word 5, b gets 0 and a
  // gets 1, though a comes first in the rule.
  document(set, {{a, 5}, {b, 1}});
  EXPECT_EQ(run(set, 1, 0), 1);
  EXPECT_EQ(get_at_dl2_tab(ordinals, 1, 0), 1);
  EXPECT_EQ(get_at_dl2_tab(ordinals, 1, 1), 0);
}

TEST_F(RuleWalk, OutputsOnlyWhenTheRuleHolds)
{
  test_rule_lines set({"(SENT,\"a\",\"b\")"});
  const int32_t a = set.term(0, 0), b = set.term(0, 1);
  memcpy_d_string(records, "keep", 4);
  // a and b both have hits but lie in different sentences, so SENT fails after the records have
  // been looked at.
  document(set, {{a, 0, 0}, {b, 5, 1}});
  weight = -1.0f;
  EXPECT_EQ(run(set, 0, 1), 0);
  EXPECT_EQ(weight, 0.0f);   // the weight is written all the same
  EXPECT_EQ(record_count, 77u);
  EXPECT_EQ(group_count, 77u);
  EXPECT_EQ(std::string(records->buff, records->length), "keep");
  // The new a at word 7 shares sentence 1 with b. The a at word 0 has no partner there and must
  // not be among the records.
  document(set, {{a, 0, 0}, {b, 5, 1}, {a, 7, 1}});
  EXPECT_EQ(run(set, 0, 1), 1);
  EXPECT_EQ(words_out(), (std::vector<int32_t>{5, 7}));
  ASSERT_EQ(group_count, 1u);
  EXPECT_EQ(get_at_dl_tab(group_sizes, 0), 2);
  // A group lists its records operand by operand.
  EXPECT_EQ(get_at_dl_tab(group_records, MCAT_REC_FIRST_WORD), 7);
  EXPECT_EQ(get_at_dl_tab(group_records, MCAT_RECORD_INTS + MCAT_REC_FIRST_WORD), 5);
}

TEST(McatMatchesCompare, PairsOfUnsignedValues)
{
  struct {
    int32_t a0, a1, b0, b1;
    int expected;
  } cases[] = {
      {3, 9, 4, 0, -1}, {4, 0, 4, 1, -1}, {4, 1, 4, 1, 0}, {4, 1, 4, 0, 1},
      {-1, 0, 5, 0, 1},   // the first value is unsigned too
      {5, -1, 5, 7, 1},
  };
  for (const auto &c : cases) {
    // The pair sits at the front of a full-sized record. The remaining integers are zero on both
    // sides and cannot influence the result.
    int32_t a[MCAT_RECORD_INTS] = {c.a0, c.a1}, b[MCAT_RECORD_INTS] = {c.b0, c.b1};
    EXPECT_EQ(mcat_matches_compare(a, b), c.expected) << c.a0 << "," << c.a1 << " : " << c.b0 << "," << c.b1;
  }
}

TEST_F(RuleWalk, PositionsByOptionOrByRule)
{
  test_rule_lines set({"(AND,\"a\",\"b\")", "(DIST_3,\"c\",\"d\")"});
  EXPECT_EQ(rule_has_matches_mcatrules(set.rules, 0), 0);
  EXPECT_EQ(rule_has_matches_mcatrules(set.rules, 1), 1);
  // A rule number past the end, and a missing rule set, answer 0 instead of reading the tables.
  EXPECT_EQ(rule_has_matches_mcatrules(set.rules, 2), 0);
  EXPECT_EQ(rule_has_matches_mcatrules(nullptr, 0), 0);
  // Words 10 and 12 are two apart, within the limit of DIST_3.
  document(set, {{set.term(0, 0), 4}, {set.term(0, 1), 1}, {set.term(1, 0), 10}, {set.term(1, 1), 12}});
  EXPECT_EQ(run(set, 0, 0), 1);
  EXPECT_EQ(record_count, 0u);
  EXPECT_EQ(run(set, 1, 0), 1);   // a positional rule needs them whatever the options
  EXPECT_EQ(words_out(), (std::vector<int32_t>{10, 12}));
  int32_t *flags[] = {&options->match_positions, &options->match_each_rule, &options->rule_term_positions};
  // Each option is switched on alone and off again, so every one of the three is shown to be
  // enough by itself.
  for (int32_t *flag : flags) {
    *flag = 1;
    EXPECT_EQ(run(set, 0, 0), 1);
    EXPECT_EQ(words_out(), (std::vector<int32_t>{1, 4}));
    *flag = 0;
  }
}

TEST_F(RuleWalk, ConstraintsReachNestedOperators)
{
  // SENT and DIST here have an operator as an operand, so the limit can be checked correctly if it
  // is passed down to, or through, that inner operator.
  test_rule_lines set({"(SENT,(AND,\"a\",\"b\"))", "(DIST_2,(OR,\"c\"),\"d\")"});
  ASSERT_EQ(set.error, "");
  const int32_t a = set.term(0, 0), b = set.term(0, 1), c = set.term(1, 0), d = set.term(1, 1);
  // The bare AND and OR would hold, but a and b are in different sentences, and c and d are nine
  // words apart where two are allowed.
  document(set, {{a, 0, 0}, {b, 4, 1}, {c, 0}, {d, 9}});
  EXPECT_EQ(run(set, 0, 0), 0);
  EXPECT_EQ(run(set, 1, 0), 0);
  document(set, {{a, 0, 0}, {b, 4, 1}, {a, 5, 1}, {c, 8}, {d, 9}});
  EXPECT_EQ(run(set, 0, 0), 1);
  EXPECT_EQ(run(set, 1, 0), 1);
}

TEST_F(RuleWalk, OperatorNumbersScaled)
{
  test_rule_lines set({"(MIN_2,\"a\",\"b\",\"c\")", "(MIN_3,\"d\",\"e\",\"f\")"});
  document(set, {{set.term(0, 0), 1}, {set.term(1, 0), 2}, {set.term(1, 1), 3}});
  struct {
    float scale;
    int holds0, holds1;
  } cases[] = {{0.0f, 0, 0}, {0.5f, 1, 1}, {0.25f, 1, 1}, {0.7f, 1, 1}, {2.0f, 0, 0}};
  for (const auto &c : cases) {
    options->min_scale = c.scale;
    EXPECT_EQ(run(set, 0, 0), c.holds0) << c.scale;
    EXPECT_EQ(run(set, 1, 0), c.holds1) << c.scale;
  }
}

TEST_F(RuleWalk, ScaledNumberIsTheFloatProduct)
{
  // 10 x 0.7 is 7 in the scale's own precision (6.99... in double): six of ten terms are
  // not enough.
  test_rule_lines set({"(MIN_10,\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\")"});
  ASSERT_EQ(set.error, "");
  std::vector<test_hit> hits;
  for (uint32_t k = 0; k < 6; k++)
    hits.push_back({set.term(0, k), static_cast<int32_t>(k)});
  document(set, hits);
  // Truncating the double product would ask for 6 and let this document through; the seventh hit
  // below shows the other side of the limit.
  options->min_scale = 0.7f;
  EXPECT_EQ(run(set, 0, 0), 0);
  hits.push_back({set.term(0, 6), 6});
  document(set, hits);
  EXPECT_EQ(run(set, 0, 0), 1);
}

TEST_F(RuleWalk, OccurrenceCountRulesDecideAlikeWhateverTheOptions)
{
  // MINOC and MAXOC count records, so their rules carry the positional flag and get records
  // even when the options ask for no positions.
  test_rule_lines set({"(MINOC_3,\"a\",\"b\")", "(MAXOC_2,\"c\")"});
  ASSERT_EQ(set.error, "");
  EXPECT_EQ(rule_has_matches_mcatrules(set.rules, 0), 1);
  EXPECT_EQ(rule_has_matches_mcatrules(set.rules, 1), 1);
  const int32_t a = set.term(0, 0), b = set.term(0, 1), c = set.term(1, 0);
  // Occurrences are added up over the operands: two of a and one of b satisfy MINOC_3, one of each
  // does not. MAXOC_2 accepts one or two records of c and refuses three. It also refuses none at
  // all, as the last case shows.
  struct {
    std::vector<test_hit> hits;
    int minoc, maxoc;
  } cases[] = {
      {{{a, 1}, {a, 2}, {b, 3}, {c, 4}}, 1, 1},
      {{{a, 1}, {b, 3}, {c, 4}, {c, 5}}, 0, 1},
      {{{a, 1}, {b, 2}, {b, 3}, {c, 4}, {c, 5}, {c, 6}}, 1, 0},
      {{{a, 1}}, 0, 0},
  };
  for (const auto &k : cases)
    for (int32_t positions : {0, 1}) {
      options->match_positions = positions;
      document(set, k.hits);
      EXPECT_EQ(run(set, 0, 0), k.minoc) << "positions " << positions;
      EXPECT_EQ(run(set, 1, 0), k.maxoc) << "positions " << positions;
    }
}

TEST_F(RuleWalk, StoredOrderOfTermsDoesNotChangeTheEntries)
{
  // Mode 1 weighs a term's first field-weight index once: the same records stored in term
  // order or interleaved must give the same entries, weights and records.
  test_rule_lines set({"(AND,\"a\",\"b\")"});
  // For a, index 0 adds 2 once although two hits carry it, and index 1 adds 3, which makes 5. For
  // b the indexes come the other way round, 3 + 2, with the same sum.
  options->xml_field_weights = {2.0f, 3.0f};
  const int32_t a = set.term(0, 0), b = set.term(0, 1);
  const std::vector<test_hit> ordered = {{a, 1, 0, 0}, {a, 2, 0, 0}, {a, 3, 0, 1}, {b, 4, 0, 1}, {b, 5, 0, 0}};
  // Within each term the hits keep their relative order; just the interleaving of a and b differs
  // from the first list.
  const std::vector<test_hit> mixed = {{a, 1, 0, 0}, {b, 4, 0, 1}, {a, 2, 0, 0}, {b, 5, 0, 0}, {a, 3, 0, 1}};
  for (int32_t positions : {0, 1}) {
    options->match_positions = positions;
    std::vector<float> weights[2];
    float rule_weight[2];
    for (int pass = 0; pass < 2; pass++) {
      document(set, pass == 0 ? ordered : mixed);
      EXPECT_EQ(run(set, 0, 1), 1);
      rule_weight[pass] = weight;
      // The action store describes the rule evaluated last, so it has to be read before another
      // run.
      const mcat_actions *actions = engine->actions;
      ASSERT_EQ(actions->nb_terms, 2u);
      weights[pass].assign(actions->weights.begin(), actions->weights.begin() + 2);
      EXPECT_EQ(actions->occurrences[0], 3);
      // This holds the index of the term's first hit, not of its last, which carries 1.
      EXPECT_EQ(actions->field_weight_indexes[0], 0);
      EXPECT_EQ(words_out(), positions ? (std::vector<int32_t>{1, 2, 3, 4, 5}) : std::vector<int32_t>{});
    }
    // Sums of small whole numbers are exact in float, so plain equality is enough.
    EXPECT_EQ(weights[0], (std::vector<float>{5.0f, 5.0f}));
    EXPECT_EQ(weights[1], weights[0]);
    EXPECT_FLOAT_EQ(rule_weight[1], rule_weight[0]);
  }
}

TEST_F(RuleWalk, NodeWeightsAndFrequency)
{
  test_rule_lines set({"(AND[F],\"a\",(OR,\"b\"))", "(AND,\"c\",\"d\")", "(OR[0.5],\"e\")",
                       "(AND[NW],(OR[0.25],\"f\"),(OR[0.75],\"g\"))"});
  ASSERT_EQ(set.error, "");
  const int32_t a = set.term(0, 0), b = set.term(0, 1), c = set.term(1, 0), d = set.term(1, 1);
  document(set, {{a, 1}, {a, 2}, {a, 3}, {b, 4}, {b, 5}, {c, 6}, {c, 7}, {d, 8}, {set.term(2, 0), 9},
                 {set.term(3, 0), 10}, {set.term(3, 1), 11}});
  // Under F every term counts its occurrences, through the OR too: 3 + 2.
  EXPECT_EQ(run(set, 0, 4), 1);
  EXPECT_FLOAT_EQ(weight, freq_normalize(5));
  EXPECT_EQ(run(set, 1, 4), 1);
  // Without F the same mode ignores repetition: the two hits of c do not raise the weight.
  EXPECT_FLOAT_EQ(weight, 1.0f);
  EXPECT_EQ(run(set, 2, 4), 1);
  EXPECT_FLOAT_EQ(weight, 0.5f);
  // Normalised children 0.25 and 0.75 combine as 0.25 + 0.75 - 0.25 x 0.75.
  EXPECT_EQ(run(set, 3, 4), 1);
  EXPECT_FLOAT_EQ(weight, 0.8125f);
  // The plain modes take the action store's term weights: c twice and d once weigh 1 + 1
  // over 3 in mode 1 and 2 + 1 in mode 2.
  EXPECT_EQ(run(set, 1, 1), 1);
  EXPECT_FLOAT_EQ(weight, 2.0f / 3.0f);
  EXPECT_EQ(run(set, 1, 2), 1);
  EXPECT_FLOAT_EQ(weight, 3.0f);
}

TEST_F(RuleWalk, RuleEntriesAreItsOwnTermsAscendingAndDecideAsThePlainForm)
{
  // Random Boolean rules over random documents: after each rule the action store holds only
  // that rule's terms, strictly ascending, and the decision is the plain one.
  std::mt19937 random(88);
  std::vector<std::string> lines;
  // A std::function is needed because the lambda calls itself by name.
  std::function<std::string(int)> expression = [&](int depth) -> std::string {
    // Beyond depth 2 a term is forced, which ends the recursion.
    const int kind = depth > 2 ? 3 : static_cast<int>(random() % 4);
    if (kind == 3)
      return "\"w" + std::to_string(random() % 9) + "\"";
    const int n = 1 + static_cast<int>(random() % 3);
    // MIN_2 may be given a single operand and then cannot hold; the walker and the oracle must
    // agree on that too.
    std::string s = kind == 0 ? "(AND" : kind == 1 ? "(OR" : "(MIN_" + std::to_string(1 + random() % 2);
    for (int i = 0; i < n; i++)
      s += "," + expression(depth + 1);
    // NOT is generated as an extra operand of AND and nowhere else.
    if (kind == 0 && random() % 2)
      s += ",(NOT," + expression(depth + 1) + ")";
    return s + ")";
  };
  for (int r = 0; r < 60; r++)
    lines.push_back("(AND," + expression(1) + ")");
  test_rule_lines set(lines);
  ASSERT_EQ(set.error, "");
  for (int doc = 0; doc < 40; doc++) {
    std::vector<test_hit> hits;
    std::vector<uint8_t> matched(set.rules->nb_terms, 0);
    for (uint32_t t = 0; t < set.rules->nb_terms; t++)
      if (random() % 3 == 0) {
        matched[t] = 1;
        // The limit is drawn anew at each step, giving one to three hits. The first step always
        // passes because k is 0, so a term marked as matched really has a hit.
        for (uint32_t k = 0; k <= random() % 3; k++)
          hits.push_back({static_cast<int32_t>(t), static_cast<int32_t>(random() % 50)});
      }
    // Hits now arrive in no order of terms, so the ascending order checked below cannot simply
    // come from the input.
    std::shuffle(hits.begin(), hits.end(), random);
    document(set, hits);
    options->match_positions = doc % 2;
    for (uint32_t rule = 0; rule < set.rules->nb_rules; rule++) {
      // Positions alternate with period 2 and modes with period 3, so the 40 documents go through
      // all six combinations.
      const int holds = run(set, rule, static_cast<int32_t>(doc % 3));
      const mcat_actions *actions = engine->actions;
      for (uint32_t e = 0; e < actions->nb_terms; e++) {
        EXPECT_EQ(set.rules->term_rule[actions->terms[e]], rule);
        if (e > 0) {
          // Strictly less also rules out the same term appearing twice.
          EXPECT_LT(actions->terms[e - 1], actions->terms[e]);
        }
      }
      // The oracle gets just this rule's slice of the shared program and walks it with its own
      // cursor, at, starting from 0.
      std::vector<int32_t> cells(set.rules->program + set.rules->rule_program_start[rule],
                                 set.rules->program + set.rules->rule_program_start[rule] +
                                     set.rules->rule_cell_count[rule]);
      size_t at = 0;
      EXPECT_EQ(holds != 0, decide_plain_rule(cells, &at, matched)) << lines[rule] << " doc " << doc;
    }
  }
}

TEST_F(RuleWalk, DamagedProgramsDecideNothing)
{
  test_rule_lines set({"(AND,\"a\",\"b\")", "(OR,\"c\")"});
  // All three terms have hits, so both rules would hold if undamaged and a 0 below can be put down
  // to the bad input.
  document(set, {{0, 1}, {1, 2}, {2, 3}});
  EXPECT_EQ(run(set, 2, 0), 0);
  EXPECT_EQ(run(set, -1, 0), 0);
  // The slot of another rule lends no records.
  EXPECT_EQ(evaluate_rule_mcatrules_2(1, get_slot_mcat_internal(engine->store, 0), engine->store, &weight,
                                      &record_count, records, 0, set.rules, options, engine, &group_count, nullptr,
                                      nullptr, nullptr, nullptr),
            0);
  int32_t *p = set.rules->program;
  const std::vector<int32_t> saved(p, p + set.rules->program_length);
  p[1] = 1000000;   // more operands than cells
  EXPECT_EQ(run(set, 0, 0), 0);
  p[1] = 3;         // runs into the end of the program
  EXPECT_EQ(run(set, 0, 0), 0);
  // The program is restored before the start offset is damaged, so that each fault is tested
  // alone.
  std::copy(saved.begin(), saved.end(), p);
  set.rules->rule_program_start[0] = set.rules->program_length;
  EXPECT_EQ(run(set, 0, 0), 0);
  set.rules->rule_program_start[0] = 0;
  // With everything put back the rule holds again, which shows that the failed walks left nothing
  // behind in the engine.
  EXPECT_EQ(run(set, 0, 0), 1);
}

std::vector<size_t> engine_room(const mcat_engine *engine)
{
  // Capacities are gathered instead of sizes: a size changes from rule to rule, while a changed
  // capacity means that a buffer was reallocated.
  const mcat_actions *a = engine->actions;
  std::vector<size_t> out{a->terms.capacity(), a->occurrences.capacity(), a->weights.capacity(),
                          a->records.capacity(), a->record_starts.capacity(), engine->nodes->nodes.capacity(),
                          engine->eval_scratch.values.capacity(), engine->eval_scratch.chain.capacity()};
  for (const mcat_node *n : engine->nodes->nodes)
    for (size_t c : {n->operand_holds.capacity(), n->operand_weight.capacity(), n->records.capacity(),
                     n->kept.capacity(), n->group_records.capacity(), n->group_sizes.capacity()})
      out.push_back(c);
  return out;
}

TEST_F(RuleWalk, WarmEngineAllocatesNothing)
{
  test_rule_lines set({"\"a\"", "(AND,\"b\",(OR,\"c\",\"d\"),(NOT,\"e\"))", "(SENT,\"f\",(DIST_4,\"g\",\"h\"))",
                       "(MIN_2,\"i\",\"j\",\"k\")", "(ORD,\"l\",\"m\")"});
  ASSERT_EQ(set.error, "");
  // Thirty hits per term, spread over eight sentences (k / 4 runs from 0 to 7), give the record
  // and group buffers real work.
  std::vector<test_hit> hits;
  for (int32_t t = 0; t < static_cast<int32_t>(set.rules->nb_terms); t++)
    for (int32_t k = 0; k < 30; k++)
      hits.push_back({t, (t * 7 + k * 3) % 200, k / 4});
  options->rule_term_positions = 1;
  auto pass = [&] {
    for (int32_t mode = 0; mode <= 4; mode++)
      for (uint32_t rule = 0; rule < set.rules->nb_rules; rule++)
        run(set, rule, mode);
  };
  // The first pass lets the buffers grow to what these rules need; the second repeats the same
  // work on the same hits.
  document(set, hits);
  pass();
  const std::vector<size_t> warm = engine_room(engine);
  document(set, hits);
  {
    // The scope holds the pass alone. The document is rebuilt before it and the checks come after
    // it, so their own allocations are not counted.
    const qv_test::FailNthAllocation counting(0);   // fails none, counts every call
    pass();
  }
  EXPECT_EQ(qv_test::alloc_calls(), 0u);
  EXPECT_EQ(engine_room(engine), warm);
}

}  // namespace
