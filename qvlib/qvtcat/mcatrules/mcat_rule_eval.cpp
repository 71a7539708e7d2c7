#include "qvtcat/mcatrules/mcat_rule_eval.h"

#include <algorithm>
#include <limits>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/mcatrules/mcat_actions.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_lookup.h"
#include "zade/callback_heaps.h"
#include "zade/stacks.h"

namespace {

constexpr size_t RECORD_BYTES = sizeof(int32_t) * MCAT_RECORD_INTS;

// Heap order of the records without positions: term number; records of one term leave in
// the order they were stored, so the first record of a term is the same on every run.
int term_then_place_compare(const void *a, const void *b)
{
  const auto *ra = static_cast<const int32_t *>(a);
  const auto *rb = static_cast<const int32_t *>(b);
  if (ra[MCAT_REC_TERM] != rb[MCAT_REC_TERM])
    return ra[MCAT_REC_TERM] < rb[MCAT_REC_TERM] ? -1 : 1;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

bool positions_wanted(const mcatrules *rules, int32_t rule, const mcatrules_context *options)
{
  if (options != nullptr && (options->match_positions || options->match_each_rule || options->rule_term_positions))
    return true;
  return rule_has_matches_mcatrules(rules, rule) != 0;
}

// The integer part of number × scale, at least 1, when a scale is set. The product is taken
// in the scale's own precision: a scale of 0.7 read as 0.69999... must still make 10 into 7.
uint32_t scaled(uint32_t number, float scale)
{
  if (scale == 0.0f)
    return number;
  const double v = static_cast<double>(static_cast<float>(number) * scale);
  if (!(v >= 1.0))
    return 1;
  return v >= static_cast<double>(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                         : static_cast<uint32_t>(v);
}

void set_operator_number(mcat_node *node, uint32_t number, const mcatrules_context *options)
{
  const float min_scale = options == nullptr ? 0.0f : options->min_scale;
  const float minoc_scale = options == nullptr ? 0.0f : options->minoc_scale;
  const float maxoc_scale = options == nullptr ? 0.0f : options->maxoc_scale;
  switch (node->op_code) {
    case MCAT_OP_MIN: node->min_number = scaled(number, min_scale); break;
    case MCAT_OP_MINOC: node->minoc_number = scaled(number, minoc_scale); break;
    case MCAT_OP_MAXOC: node->maxoc_number = scaled(number, maxoc_scale); break;
    case MCAT_OP_DIST: case MCAT_OP_NOTINDIST: node->distance = number; break;
    case MCAT_OP_START: node->start_bound = number; break;
    case MCAT_OP_END: node->end_bound = number; break;
    case MCAT_OP_MAXPAR: node->maxpar_number = number; break;
    case MCAT_OP_MAXSENT: node->maxsent_number = number; break;
    case MCAT_OP_PARPOS: node->parpos_number = number; break;
    case MCAT_OP_ORDDIST: node->orddist_number = number; break;
    default: break;
  }
}

// A constraint of the parent reaches every node below it: the parent's own operator number
// when it is that operator, else what the parent inherited.
void inherit_constraints(mcat_node *node, const mcat_node *parent)
{
  const uint32_t code = parent->op_code;
  node->in_sent = code == MCAT_OP_SENT || parent->in_sent;
  node->in_par = code == MCAT_OP_PAR || parent->in_par;
  auto pass = [code](uint32_t op, uint32_t own, int32_t flag, uint32_t bound, int32_t *out_flag, uint32_t *out) {
    if (code == op) {
      *out_flag = 1;
      *out = own;
    } else if (flag) {
      *out_flag = 1;
      *out = bound;
    }
  };
  pass(MCAT_OP_DIST, parent->distance, parent->dist_flag, parent->dist_bound, &node->dist_flag, &node->dist_bound);
  pass(MCAT_OP_MAXPAR, parent->maxpar_number, parent->maxpar_flag, parent->maxpar_bound, &node->maxpar_flag,
       &node->maxpar_bound);
  pass(MCAT_OP_MAXSENT, parent->maxsent_number, parent->maxsent_flag, parent->maxsent_bound, &node->maxsent_flag,
       &node->maxsent_bound);
  pass(MCAT_OP_PARPOS, parent->parpos_number, parent->parpos_flag, parent->parpos_value, &node->parpos_flag,
       &node->parpos_value);
  pass(MCAT_OP_START, parent->start_bound, parent->start_flag, parent->start_bound_inherited, &node->start_flag,
       &node->start_bound_inherited);
}

// Condenses the rule's records into the action store, term by term in ascending order; the
// first record added, or null when there is none.
const int32_t *condense_rule_records(mcat_engine *engine, const mcat_internal *store, int32_t rule, int32_t slot,
                                     bool positions, int32_t mode, const mcatrules_context *options)
{
  if (slot < 0 || slot >= store->nb_hit_rules || static_cast<size_t>(slot) >= store->hit_records.size())
    return nullptr;
  // Another rule's records would be taken for this rule's terms, one by one in order.
  if (static_cast<size_t>(slot) >= store->hit_rules.size() || store->hit_rules[static_cast<size_t>(slot)] != rule)
    return nullptr;
  const std::vector<mcat_record> &list = store->hit_records[static_cast<size_t>(slot)];
  if (list.empty())
    return nullptr;
  const auto n = static_cast<uint32_t>(list.size());
  mcat_actions *actions = engine->actions;
  // Records already in the order wanted are read where the hit store keeps them (a sort that
  // keeps ties in place would leave them so); others are sorted in the staging buffer, so
  // the store's own order is kept for the next reader.
  bool ordered = true;
  for (uint32_t i = 1; i < n && ordered; i++)
    ordered = positions ? mcat_matches_compare(list[i - 1].v, list[i].v) <= 0
                        : list[i - 1].v[MCAT_REC_TERM] <= list[i].v[MCAT_REC_TERM];
  if (ordered) {
    for (uint32_t i = 0; i < n; i++)
      add_mcat_actions(actions, list[i].v[MCAT_REC_TERM], list[i].v, positions ? 1 : 0, mode, options);
    return list.data()->v;
  }
  if (positions) {
    if (!memcpy_d_string(engine->staging, list.data(), static_cast<uint64_t>(n) * RECORD_BYTES))
      return nullptr;
    auto *staged = reinterpret_cast<int32_t *>(engine->staging->buff);
    if (!hsort(staged, n, RECORD_BYTES, mcat_matches_compare, engine->record_sort_heap))
      return nullptr;
    for (uint32_t i = 0; i < n; i++) {
      const int32_t *r = staged + static_cast<size_t>(i) * MCAT_RECORD_INTS;
      add_mcat_actions(actions, r[MCAT_REC_TERM], r, 1, mode, options);
    }
    return staged;
  }
  // Without positions the heap reads the records where the hit store keeps them; records of
  // one term leave it in their stored order.
  pheap *heap = engine->term_heap;
  heap->compare = term_then_place_compare;
  heap->compare_ext = nullptr;
  while (pop_pheap(heap) != nullptr) {
  }
  for (uint32_t i = 0; i < n; i++)
    if (push_pheap(heap, const_cast<int32_t *>(list[i].v)) == 0)
      return nullptr;
  const int32_t *first = nullptr;
  while (const auto *r = static_cast<const int32_t *>(pop_pheap(heap))) {
    if (first == nullptr)
      first = r;
    add_mcat_actions(actions, r[MCAT_REC_TERM], r, 0, mode, options);
  }
  return first;
}

// Walks a rule program of several cells; the decided root, or null when the program ends
// before its outermost operator closes or is not a program at all.
struct walk_state {
  const mcatrules *rules;
  const mcatrules_context *options;
  mcat_engine *engine;
  mcat_internal *store;
  int32_t mode;
  bool positions;
  const mcat_action_store_view *view;
  uint32_t next_node_weight;    // next entry of node_weights, with node weights only
  uint32_t next_entry = 0;      // next unconsumed entry of the action store
  float root_weight = 0.0f;
  int root_holds = 0;
};

mcat_node *open_operator(walk_state &s, mcat_node *parent, uint32_t code, const int32_t *cells, uint32_t *at,
                         uint32_t end)
{
  const mcatrules *rules = s.rules;
  uint32_t number = 0;
  uint32_t operands = 1;
  if (mcat_op_has_number(code)) {
    if (*at >= end)
      return nullptr;
    number = static_cast<uint32_t>(cells[(*at)++]);
  }
  if (code != MCAT_OP_NOT) {
    if (*at >= end)
      return nullptr;
    operands = static_cast<uint32_t>(cells[(*at)++]);
  }
  // Each operand takes at least one cell: a larger count comes from a damaged program and
  // would only grow the node's tables.
  if (operands > end - *at)
    return nullptr;
  mcat_node_set *set = s.engine->nodes;
  mcat_node *node = get_new_node_mcat_node_set(set);
  clear_mcat_node(node);
  node->op_code = code;
  node->operand_count = operands;
  // Cleared slot tables grow once here rather than slot by slot as the operands come in.
  if (operands > 0)
    ensure_slot_mcat_node(node, operands - 1);
  set_operator_number(node, number, s.options);
  node->node_weight = 1.0f;
  node->weight_kind = MCAT_WEIGHT_KIND_NONE;
  if (parent != nullptr)
    inherit_constraints(node, parent);
  if (s.mode == MCAT_WEIGHT_MODE_NODES && rules->nb_node_weights != 0) {
    const uint32_t e = s.next_node_weight++;
    if (e < rules->nb_node_weights && rules->node_weights != nullptr && rules->node_weight_kinds != nullptr) {
      node->node_weight = rules->node_weights[e];
      node->weight_kind = rules->node_weight_kinds[e];
    }
    if (parent != nullptr)
      node->frequency_flag = parent->weight_kind == MCAT_WEIGHT_KIND_F ? 1 : parent->frequency_flag;
  }
  push_lstack(s.engine->node_stack, static_cast<int32_t>(set->nodes_in_use - 1));
  return node;
}

void fill_term(walk_state &s, mcat_node *node, int32_t cell)
{
  const mcat_actions *actions = s.engine->actions;
  const uint32_t slot = node->filled_slots;
  const uint32_t i = s.next_entry;
  if (i < actions->nb_terms && cell - MCAT_TERM_CELL_OFFSET >= actions->terms[i]) {
    s.next_entry++;
    float w = 0.0f;
    if (term_is_quiet_mcatrules(s.rules, actions->terms[i]))
      w = 0.0f;
    else if (s.mode == MCAT_WEIGHT_MODE_PLAIN_1 || s.mode == MCAT_WEIGHT_MODE_PLAIN_2)
      w = actions->weights[i];
    else if (s.mode == MCAT_WEIGHT_MODE_NODES)
      w = node->weight_kind == MCAT_WEIGHT_KIND_F || node->frequency_flag ? static_cast<float>(actions->occurrences[i])
                                                                          : 1.0f;
    set_child_value_mcat_node(node, slot, 1, 1, w);
    if (s.positions)
      add_match_mcat_node(node, slot, static_cast<uint32_t>(actions->record_counts[i]),
                          actions->records.data() + actions->record_starts[i]);
  } else {
    set_child_value_mcat_node(node, slot, 1, 0, 0.0f);
    s.store->unmatched_terms++;
  }
  node->filled_slots++;
}

mcat_node *walk_program(walk_state &s, const int32_t *cells, uint32_t at, uint32_t end)
{
  mcat_node_set *set = s.engine->nodes;
  lstack *stack = s.engine->node_stack;
  mcat_node *current = nullptr;
  while (at < end) {
    const int32_t cell = cells[at++];
    if (cell == static_cast<int32_t>(MCAT_RULES_LIST_END))
      return nullptr;
    if (cell < MCAT_TERM_CELL_OFFSET) {
      current = open_operator(s, current, static_cast<uint32_t>(cell), cells, &at, end);
      if (current == nullptr)
        return nullptr;
    } else {
      if (current == nullptr)
        return nullptr;
      fill_term(s, current, cell);
    }
    while (current->filled_slots >= current->operand_count) {
      float w = 0.0f;
      const int holds = evaluate_mcat_mode(current, &w, s.mode, s.positions ? 1 : 0, s.view, &s.engine->eval_scratch);
      pop_lstack(stack);
      if (eolstack(stack)) {
        s.root_holds = holds;
        s.root_weight = w;
        return current;
      }
      mcat_node *parent = get_at_mcat_node_set(set, static_cast<uint32_t>(top_lstack(stack)));
      const uint32_t slot = parent->filled_slots;
      set_child_value_mcat_node(parent, slot, 0, holds, s.mode != MCAT_WEIGHT_MODE_NONE ? w : 0.0f);
      set_child_counts_mcat_node(parent, slot, static_cast<int32_t>(current->occurrence_a),
                                 static_cast<int32_t>(current->occurrence_b));
      if (holds && s.positions) {
        sort_matches_mcat_node(current);
        add_match_mcat_node(parent, slot, current->record_count, current->records.data());
      }
      parent->filled_slots++;
      current = parent;
    }
  }
  return nullptr;
}

void put_records(d_string *records, uint32_t *record_count, uint32_t count, const int32_t *cells)
{
  if (record_count != nullptr)
    *record_count = count;
  if (records != nullptr)
    memcpy_d_string(records, cells, static_cast<uint64_t>(count) * RECORD_BYTES);
}

// The distinct terms of the records in record order, each as its ordinal in the rule.
void put_term_ordinals(const mcatrules *rules, int32_t rule, uint32_t count, const int32_t *cells, dl_tab *seen,
                       dl_tab *term_counts, dl2_tab *term_ordinals)
{
  uint32_t distinct = 0;
  for (uint32_t k = 0; k < count; k++) {
    const int32_t t = cells[static_cast<size_t>(k) * MCAT_RECORD_INTS + MCAT_REC_TERM];
    const int32_t *known = get_pointer_dl_tab(seen);
    if (std::find(known, known + distinct, t) != known + distinct)
      continue;
    set_at_dl_tab(seen, distinct, t);
    const int32_t ordinal = t >= 0 && static_cast<uint32_t>(t) < rules->nb_terms ? rules->term_ordinals[t] : 0;
    if (term_ordinals != nullptr)
      set_at_dl2_tab(term_ordinals, static_cast<uint32_t>(rule), distinct, ordinal);
    distinct++;
  }
  if (term_counts != nullptr)
    set_at_dl_tab(term_counts, static_cast<uint32_t>(rule), static_cast<int32_t>(distinct));
}

// Gives the borrowed table back on every path.
struct borrowed_table {
  dl_engine *pool;
  dl_tab *table;
  ~borrowed_table() { release_dl_dl_engine(pool, table); }
};

}  // namespace

int mcat_matches_compare(const void *a, const void *b)
{
  const auto *ra = static_cast<const int32_t *>(a);
  const auto *rb = static_cast<const int32_t *>(b);
  for (uint32_t f : {MCAT_REC_TERM, MCAT_REC_FIRST_WORD}) {
    const auto x = static_cast<uint32_t>(ra[f]);
    const auto y = static_cast<uint32_t>(rb[f]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return 0;
}

int rule_has_matches_mcatrules(const mcatrules *rules, int32_t rule)
{
  if (rules == nullptr || rules->rule_positional == nullptr || rule < 0 || static_cast<uint32_t>(rule) >= rules->nb_rules)
    return 0;
  return rules->rule_positional[rule];
}

int evaluate_rule_mcatrules_2(int32_t rule, int32_t slot, mcat_internal *store, float *weight, uint32_t *record_count,
                              d_string *records, int32_t mode, const mcatrules *rules,
                              const mcatrules_context *options, mcat_engine *engine, uint32_t *group_count,
                              dl_tab *group_sizes, dl_tab *group_records, dl_tab *term_counts,
                              dl2_tab *term_ordinals)
{
  if (rules == nullptr || store == nullptr || engine == nullptr || engine->actions == nullptr || rule < 0 ||
      static_cast<uint32_t>(rule) >= rules->nb_rules || rules->program == nullptr ||
      rules->rule_program_start == nullptr || rules->rule_program_start[rule] >= rules->program_length)
    return 0;
  const bool positions = positions_wanted(rules, rule, options);
  const bool term_positions = options != nullptr && options->rule_term_positions && rules->term_ordinals != nullptr;
  mcat_actions *actions = engine->actions;
  clear_mcat_actions(actions);
  borrowed_table seen{engine->table_pool, get_dl_dl_engine(engine->table_pool)};
  if (seen.table == nullptr)
    return 0;

  const int32_t *first_record = condense_rule_records(engine, store, rule, slot, positions, mode, options);
  const uint32_t start = rules->rule_program_start[rule];
  const int32_t *cells = rules->program;
  const int32_t first = cells[start];
  clear_lstack(engine->node_stack);
  clear_mcat_node_set(engine->nodes);

  // Term 0 is a term like any other, so a program of one term cell starts at the offset itself.
  if (first >= MCAT_TERM_CELL_OFFSET && first != static_cast<int32_t>(MCAT_RULES_LIST_END)) {
    const int32_t term = first - MCAT_TERM_CELL_OFFSET;
    if (actions->nb_terms == 0 || actions->terms[0] != term) {
      store->unmatched_terms++;
      return 0;
    }
    if (mode != MCAT_WEIGHT_MODE_NONE && weight != nullptr) {
      float w = 1.0f;
      if (term_is_quiet_mcatrules(rules, first_record[MCAT_REC_TERM]))
        w = 0.0f;
      else if (mode == MCAT_WEIGHT_MODE_PLAIN_2)
        w = static_cast<float>(actions->occurrences[0]);
      w *= get_field_weight_mcat_actions(options, first_record[MCAT_REC_FIELD_WEIGHT]);
      *weight = w;
    }
    if (term_positions) {
      if (term_ordinals != nullptr)
        set_at_dl2_tab(term_ordinals, static_cast<uint32_t>(rule), 0, 0);
      if (term_counts != nullptr)
        set_at_dl_tab(term_counts, static_cast<uint32_t>(rule), 1);
    }
    // The term's own records are the rule's positions; without them a caller would keep the
    // previous rule's.
    put_records(records, record_count, positions ? actions->record_counts[0] : 0, actions->records.data());
    if (group_count != nullptr)
      *group_count = 0;
    return 1;
  }

  mcat_action_store_view view{};
  get_action_store_view_mcat_internal(store, &view);
  walk_state s{rules, options, engine, store, mode, positions, &view,
               rules->nb_node_weights != 0 && rules->rule_node_start != nullptr ? rules->rule_node_start[rule] : 0};
  mcat_node *root = walk_program(s, cells, start, rules->program_length);
  if (root == nullptr)
    return 0;
  if (mode != MCAT_WEIGHT_MODE_NONE && weight != nullptr)
    *weight = s.root_weight;
  if (!s.root_holds)
    return 0;
  if (positions)
    sort_matches_mcat_node(root);
  put_records(records, record_count, root->record_count, root->records.data());
  if (term_positions && root->record_count > 0)
    put_term_ordinals(rules, rule, root->record_count, root->records.data(), seen.table, term_counts, term_ordinals);
  if (group_count != nullptr)
    *group_count = root->group_count;
  if (root->group_count > 0) {
    uint64_t grouped = 0;
    for (uint32_t g = 0; g < root->group_count; g++)
      grouped += static_cast<uint32_t>(root->group_sizes[g]);
    if (group_sizes != nullptr)
      lcpy_from_to_dl_tab(group_sizes, 0, root->group_count, root->group_sizes.data());
    if (group_records != nullptr)
      lcpy_from_to_dl_tab(group_records, 0, static_cast<uint32_t>(grouped * MCAT_RECORD_INTS),
                          root->group_records.data());
  }
  return 1;
}
