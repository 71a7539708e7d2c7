// The stand-alone Boolean evaluator: sorting the matched numbers in place with their
// occurrence counts, each operator's result and weights in modes 1 and 2, nested levels,
// the cursor that passes smaller numbers and holds a term only on its own number, and the
// programs and rule numbers it refuses.
#include "qvtcat/mcatrules/mcat_bool_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

constexpr int32_t AND = MCAT_OP_AND;
constexpr int32_t OR = MCAT_OP_OR;
constexpr int32_t NOT = MCAT_OP_NOT;
constexpr int32_t MIN = MCAT_OP_MIN;
constexpr int32_t T = MCAT_TERM_CELL_OFFSET;   // term cell of term t: T + t
constexpr float kUnwritten = -7.0f;

// Rule programs laid out as a compiled rule set keeps them: each rule's cells, then the end
// cell, with per-rule starts and cell counts.
class McatBoolEval : public ::testing::Test {
 protected:
  void SetUp() override
  {
    qv_error_trap trap{};   // init_mcat may not have run in this process: the engine still comes
    set_qv_error_trap(&trap);
    engine = init_mcat_engine();
    unset_qv_error_trap(&trap);
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override { rm_mcat_engine(engine, engine->owner); }

  void set_programs(const std::vector<std::vector<int32_t>> &programs)
  {
    cells.clear();
    starts.clear();
    counts.clear();
    for (const auto &p : programs) {
      starts.push_back(static_cast<uint32_t>(cells.size()));
      counts.push_back(static_cast<uint32_t>(p.size()));
      cells.insert(cells.end(), p.begin(), p.end());
      cells.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));
    }
    rules.nb_rules = static_cast<uint32_t>(programs.size());
    rules.program_length = static_cast<uint32_t>(cells.size());
    rules.program = cells.data();
    rules.rule_program_start = starts.data();
    rules.rule_cell_count = counts.data();
  }

  // Evaluates one program over the matched numbers.
  int eval(const std::vector<int32_t> &program, std::vector<int32_t> matched, int32_t mode)
  {
    set_programs({program});
    return eval_rule(0, matched, mode);
  }
  int eval_rule(uint32_t rule, std::vector<int32_t> &matched, int32_t mode)
  {
    weight = kUnwritten;
    return evaluate_rule_mcatrules(rule, matched.data(), static_cast<uint32_t>(matched.size()), mode, &weight,
                                   &rules, engine);
  }

  mcat_engine *engine = nullptr;
  mcatrules rules{};
  std::vector<int32_t> cells;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> counts;
  float weight = kUnwritten;
};

TEST_F(McatBoolEval, SortsMatchedNumbersInPlaceWithTheirCounts)
{
  set_programs({{T + 3}, {T + 5}});
  std::vector<int32_t> matched = {5, 3, 5};
  EXPECT_EQ(eval_rule(0, matched, 2), 1);
  EXPECT_EQ(weight, 1.0f);
  EXPECT_EQ(matched[0], 3);
  EXPECT_EQ(matched[1], 5);
  EXPECT_EQ(engine->bool_eval.occurrences, (std::vector<int32_t>{1, 2}));

  // A one-term rule finds its own number past a smaller one and weighs its count.
  matched = {5, 3, 5};
  EXPECT_EQ(eval_rule(1, matched, 2), 1);
  EXPECT_EQ(weight, 2.0f);
  matched = {5, 3, 5};
  EXPECT_EQ(eval_rule(1, matched, 1), 1);
  EXPECT_EQ(weight, 1.0f);

  // Term 0's cell is 1000 itself and is still a one-term rule.
  EXPECT_EQ(eval({T + 0}, {0, 0, 0}, 2), 1);
  EXPECT_EQ(weight, 3.0f);
  EXPECT_EQ(eval({T + 4}, {3, 5}, 2), 0);
  EXPECT_EQ(weight, 0.0f);
  EXPECT_EQ(eval({T + 4}, {}, 1), 0);
  EXPECT_EQ(weight, 0.0f);
}

struct WeightCase {
  const char *name;
  std::vector<int32_t> program;
  std::vector<int32_t> matched;
  int holds;
  float weight_1;   // mode 1
  float weight_2;   // mode 2
};

// Mode-1 MIN_n weights are (sum - n) / (operands - n + 1) + 1, not sum / (operands + 1) + 1.
const WeightCase kWeights[] = {
    {"AND all", {AND, 2, T + 1, T + 2}, {1, 2, 2}, 1, 2.0f / 3.0f, 3.0f},
    {"AND one missing", {AND, 2, T + 1, T + 2}, {1, 1}, 0, 0.0f, 0.0f},
    {"OR some", {OR, 3, T + 1, T + 2, T + 3}, {1, 1, 3}, 1, 1.0f + (2.0f - 1.0f) / 3.0f, 3.0f},
    {"OR one operand", {OR, 1, T + 1}, {1, 1}, 1, 1.0f, 2.0f},
    {"OR none", {OR, 2, T + 1, T + 2}, {3}, 0, 0.0f, 0.0f},
    {"NOT absent", {NOT, T + 1}, {2}, 1, 1.0f, 0.0f},
    {"NOT present", {NOT, T + 1}, {1}, 0, 0.0f, 0.0f},
    {"MIN_2 of 3", {MIN, 2, 3, T + 1, T + 2, T + 3}, {1, 1, 1, 3}, 1, 1.0f, 4.0f},
    {"MIN_1 of 3 all", {MIN, 1, 3, T + 1, T + 2, T + 3}, {1, 2, 3}, 1, 2.0f / 3.0f + 1.0f, 3.0f},
    {"MIN_3 of 3 two", {MIN, 3, 3, T + 1, T + 2, T + 3}, {1, 3}, 0, 0.0f, 0.0f},
    {"MIN_1 one operand", {MIN, 1, 1, T + 1}, {1, 1}, 1, 1.0f, 2.0f},
    {"MIN_0 nothing", {MIN, 0, 2, T + 1, T + 2}, {}, 1, 1.0f, 0.0f},
    // Operands of 1/8 each: (1/4 - 2) / 1 + 1 is below 0, so the weight is 0.
    {"MIN_2 of light operands",
     {MIN, 2, 2, AND, 1, AND, 1, AND, 1, T + 1, AND, 1, AND, 1, AND, 1, T + 2},
     {1, 2},
     1,
     0.0f,
     2.0f},
};

TEST_F(McatBoolEval, OperatorWeightsInModes1And2)
{
  for (const WeightCase &c : kWeights) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(eval(c.program, c.matched, 1), c.holds);
    EXPECT_EQ(weight, c.weight_1);
    EXPECT_EQ(eval(c.program, c.matched, 2), c.holds);
    EXPECT_EQ(weight, c.weight_2);
    // Mode 0 leaves the weight alone; modes 3 and 4 decide alike and weigh 0.
    EXPECT_EQ(eval(c.program, c.matched, 0), c.holds);
    EXPECT_EQ(weight, kUnwritten);
    for (int32_t mode : {3, 4}) {
      EXPECT_EQ(eval(c.program, c.matched, mode), c.holds);
      EXPECT_EQ(weight, 0.0f);
    }
  }
}

TEST_F(McatBoolEval, NestedLevelsPassResultsAndWeightsUp)
{
  // (AND, (OR, 1, 2), (NOT, 3), (MIN_1, 4, 5))
  const std::vector<int32_t> rule = {AND, 3, OR, 2, T + 1, T + 2, NOT, T + 3, MIN, 1, 2, T + 4, T + 5};
  EXPECT_EQ(eval(rule, {5, 2}, 1), 1);
  EXPECT_EQ(weight, 0.75f);   // (1 + 1 + 1) / 4
  EXPECT_EQ(eval(rule, {2, 5, 2}, 2), 1);
  EXPECT_EQ(weight, 3.0f);    // 2 + 0 + 1
  EXPECT_EQ(eval(rule, {2, 3, 5}, 1), 0);
  EXPECT_EQ(weight, 0.0f);
  // A failed level weighs nothing in its parent: (OR, (AND, 1, 2), 3) with 1 and 3.
  EXPECT_EQ(eval({OR, 2, AND, 2, T + 1, T + 2, T + 3}, {1, 3}, 1), 1);
  EXPECT_EQ(weight, 1.0f + (0.0f + 1.0f - 1.0f) / 2.0f);

  // A deep program grows the level table once; shallower rules reuse it.
  std::vector<int32_t> deep;
  for (int i = 0; i < 40; ++i)
    deep.insert(deep.end(), {AND, 1});
  deep.push_back(T + 7);
  EXPECT_EQ(eval(deep, {7}, 1), 1);
  EXPECT_EQ(weight, 1.0f / 1099511627776.0f);   // halved at each of the 40 levels
  EXPECT_EQ(engine->bool_eval.levels.size(), 40u);
  EXPECT_EQ(eval(rule, {5, 2}, 1), 1);
  EXPECT_EQ(engine->bool_eval.levels.size(), 40u);
}

TEST_F(McatBoolEval, TermHoldsOnlyOnItsOwnNumber)
{
  // Smaller numbers (another rule's terms) are passed, never taken for this rule's terms.
  EXPECT_EQ(eval({AND, 2, T + 3, T + 5}, {2, 4}, 1), 0);
  EXPECT_EQ(eval({AND, 2, T + 3, T + 5}, {2, 3, 4, 5, 9}, 1), 1);
  EXPECT_EQ(eval({OR, 2, T + 3, T + 4}, {1, 1, 1, 4}, 2), 1);
  EXPECT_EQ(weight, 1.0f);   // term 4's one occurrence; term 1's three are not counted
  // An absent term with a larger number matched fails and leaves that number to its own cell.
  EXPECT_EQ(eval({AND, 2, T + 3, T + 4}, {4}, 1), 0);
  EXPECT_EQ(eval({AND, 2, (NOT), T + 3, T + 4}, {4}, 1), 1);
  EXPECT_EQ(weight, 2.0f / 3.0f);
}

TEST_F(McatBoolEval, RefusesWhatItDoesNotDecide)
{
  const int32_t dist = MCAT_OP_DIST;
  EXPECT_EQ(eval({dist, 3, 2, T + 1, T + 2}, {1, 2}, 1), 0);
  EXPECT_EQ(weight, 0.0f);
  EXPECT_EQ(eval({AND, 2, T + 1, MCAT_OP_SENT, 1, T + 2}, {1, 2}, 2), 0);
  EXPECT_EQ(weight, 0.0f);
  EXPECT_EQ(eval({0, 1, T + 1}, {1}, 1), 0);
  EXPECT_EQ(eval({-5, 1, T + 1}, {1}, 1), 0);

  // Cut short, or counts the cells cannot hold: 0, never a read past the rule.
  EXPECT_EQ(eval({AND, 3, T + 1, T + 2}, {1, 2}, 1), 0);
  EXPECT_EQ(eval({AND}, {1}, 1), 0);
  EXPECT_EQ(eval({MIN, 1}, {1}, 1), 0);
  EXPECT_EQ(eval({AND, -1, T + 1}, {1}, 1), 0);
  EXPECT_EQ(eval({AND, 2000000000, T + 1}, {1}, 1), 0);
  EXPECT_EQ(eval({}, {1}, 1), 0);

  std::vector<int32_t> matched = {1};
  set_programs({{T + 1}});
  EXPECT_EQ(eval_rule(1, matched, 1), 0);
  EXPECT_EQ(weight, 0.0f);
  rules.program = nullptr;
  EXPECT_EQ(eval_rule(0, matched, 1), 0);
  EXPECT_EQ(evaluate_rule_mcatrules(0, matched.data(), 1, 1, &weight, nullptr, engine), 0);
}

TEST_F(McatBoolEval, DecidesProgramsTheParserWrites)
{
  mcat_rule_parse_context *cx = init_mcat_rule_parse_context();
  mcat_field_manager *fields = init_field_manager();
  mcat_rule_macros *macros = init_mcat_rule_macros();
  ASSERT_NE(cx, nullptr);
  cx->fields = fields;
  cx->macros = macros;
  cx->text = "0:(AND,(OR,\"a\",\"b\"),(NOT,\"c\"),(MIN_1,\"d\",\"e\"))";
  ASSERT_EQ(parse_rule_mcatrules(cx), 1);
  std::vector<int32_t> program;
  for (uint32_t i = 0; i < cx->nb_cells; ++i)
    program.push_back(get_at_dl_tab(cx->cells, i));
  free_mcat_rule_parse_context(cx);
  rm_mcat_field_manager(fields, 0);
  rm_mcat_rule_macros(macros, 0);

  // Terms a..e are 0..4.
  EXPECT_EQ(eval(program, {1, 4}, 1), 1);
  EXPECT_EQ(weight, 0.75f);
  EXPECT_EQ(eval(program, {1, 2, 4}, 1), 0);
  EXPECT_EQ(eval(program, {0}, 1), 0);
}

}  // namespace
