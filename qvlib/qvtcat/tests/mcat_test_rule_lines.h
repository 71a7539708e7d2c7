// A compiled rule set made from rule lines with the rule parser, for the rule walker's tests
// and bench: the programs, the per-term tables (rule, ordinal within the rule, quiet flag)
// and the per-rule tables (positional flag, node weights) that evaluation reads. Rules are
// numbered by their place in the list; a line that is a single quoted term ("\"a\"") becomes
// a one-term program, which rule texts cannot spell.
#pragma once

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/tests/mcat_test_rules.h"

struct test_rule_lines {
  mcatrules *rules = init_mcatrules();
  std::vector<std::vector<int32_t>> rule_terms;   // per rule: its term numbers in program order
  std::string error;                              // the first parse message, "" when all parsed

  explicit test_rule_lines(const std::vector<std::string> &lines, const std::vector<int32_t> &quiet_terms = {})
  {
    mcat_rule_parse_context *cx = init_mcat_rule_parse_context();
    mcat_field_manager *fields = init_field_manager();
    mcat_rule_macros *macros = init_mcat_rule_macros();
    cx->fields = fields;
    cx->macros = macros;
    std::vector<int32_t> program;
    std::vector<uint32_t> starts, cell_counts, node_starts, term_rule;
    std::vector<int32_t> ordinals, kinds;
    std::vector<uint8_t> positional, only_or;
    std::vector<float> weights;
    bool any_weights = false;
    for (size_t r = 0; r < lines.size(); r++) {
      std::vector<int32_t> cells;
      std::vector<int32_t> terms;
      std::vector<float> rule_weights;
      std::vector<int32_t> rule_kinds;
      const std::string &line = lines[r];
      if (line.size() >= 2 && line.front() == '"') {
        terms.push_back(cx->next_term++);
        cells.push_back(terms.back() + MCAT_TERM_CELL_OFFSET);
      } else {
        const std::string text = std::to_string(r) + ":" + line;
        cx->text = text.c_str();
        if (!parse_rule_mcatrules(cx)) {
          if (error.empty())
            error = line + ": " + get_buff_d_string(cx->message);
          continue;
        }
        for (uint32_t i = 0; i < cx->nb_cells; i++)
          cells.push_back(get_at_dl_tab(cx->cells, i));
        for (uint32_t k = 0; k < cx->nb_terms; k++)
          terms.push_back(get_at_dl_tab(cx->term_numbers, k));
        for (uint32_t n = 0; n < cx->nb_nodes; n++) {
          const float w = *get_at_df_tab(cx->node_weights, n);
          // A node without a bracket weighs as a plain node.
          rule_weights.push_back(w == MCAT_NO_WEIGHT ? 1.0f : w);
          rule_kinds.push_back(get_at_dl_tab(cx->node_weight_kinds, n));
        }
        any_weights = any_weights || cx->nb_nodes > 0;
      }
      // Node entries run one per operator cell; rules without brackets get plain ones.
      const uint32_t operators = count_operators(cells);
      rule_weights.resize(operators, 1.0f);
      rule_kinds.resize(operators, MCAT_WEIGHT_KIND_NONE);
      node_starts.push_back(static_cast<uint32_t>(weights.size()));
      weights.insert(weights.end(), rule_weights.begin(), rule_weights.end());
      kinds.insert(kinds.end(), rule_kinds.begin(), rule_kinds.end());
      starts.push_back(static_cast<uint32_t>(program.size()));
      cell_counts.push_back(static_cast<uint32_t>(cells.size()));
      program.insert(program.end(), cells.begin(), cells.end());
      program.push_back(static_cast<int32_t>(MCAT_RULES_LIST_END));
      positional.push_back(is_positional(cells) ? 1 : 0);
      only_or.push_back(0);
      for (size_t k = 0; k < terms.size(); k++) {
        if (term_rule.size() <= static_cast<size_t>(terms[k])) {
          term_rule.resize(static_cast<size_t>(terms[k]) + 1, MCAT_RULES_NONE);
          ordinals.resize(static_cast<size_t>(terms[k]) + 1, 0);
        }
        term_rule[static_cast<size_t>(terms[k])] = static_cast<uint32_t>(r);
        ordinals[static_cast<size_t>(terms[k])] = static_cast<int32_t>(k);
      }
      rule_terms.push_back(terms);
    }
    free_mcat_rule_parse_context(cx);
    rm_mcat_field_manager(fields, 0);
    rm_mcat_rule_macros(macros, 0);

    rules->nb_terms = static_cast<uint32_t>(term_rule.size());
    rules->term_rule = test_rules_table(term_rule);
    rules->term_enabled = test_rules_table(std::vector<int32_t>(term_rule.size(), 1));
    rules->term_ordinals = test_rules_table(ordinals);
    if (!quiet_terms.empty()) {
      std::vector<int32_t> quiet(term_rule.size(), 0);
      for (int32_t t : quiet_terms)
        quiet[static_cast<size_t>(t)] = 1;
      rules->term_quiet = test_rules_table(quiet);
    }
    rules->nb_rules = static_cast<uint32_t>(starts.size());
    rules->rule_program_start = test_rules_table(starts);
    rules->program_length = static_cast<uint32_t>(program.size());
    rules->program = test_rules_table(program);
    rules->rule_cell_count = test_rules_table(cell_counts);
    rules->rule_positional = test_rules_table(positional);
    rules->rule_only_or = test_rules_table(only_or);
    if (any_weights) {
      rules->nb_node_weights = static_cast<uint32_t>(weights.size());
      rules->node_weights = test_rules_table(weights);
      rules->node_weight_kinds = test_rules_table(kinds);
      rules->rule_node_start = test_rules_table(node_starts);
    }
  }
  ~test_rule_lines() { rm_mcatrules(rules, rules->owner); }
  test_rule_lines(const test_rule_lines &) = delete;
  test_rule_lines &operator=(const test_rule_lines &) = delete;

  int32_t term(uint32_t rule, uint32_t k) const { return rule_terms[rule][k]; }

  // Operator cells in program order, skipping each operator's number and operand count.
  template <typename F>
  static void for_each_operator(const std::vector<int32_t> &cells, F f)
  {
    for (size_t at = 0; at < cells.size();) {
      const int32_t cell = cells[at++];
      if (cell >= MCAT_TERM_CELL_OFFSET)
        continue;
      const auto code = static_cast<uint32_t>(cell);
      f(code);
      at += (mcat_op_has_number(code) ? 1 : 0) + (code == MCAT_OP_NOT ? 0 : 1);
    }
  }
  static uint32_t count_operators(const std::vector<int32_t> &cells)
  {
    uint32_t n = 0;
    for_each_operator(cells, [&n](uint32_t) { n++; });
    return n;
  }
  // What the build marks: a rule with an operator beyond AND, OR, NOT and MIN_n.
  static bool is_positional(const std::vector<int32_t> &cells)
  {
    bool positional = false;
    for_each_operator(cells, [&positional](uint32_t code) {
      positional = positional || (code != MCAT_OP_AND && code != MCAT_OP_OR && code != MCAT_OP_NOT && code != MCAT_OP_MIN);
    });
    return positional;
  }
};
