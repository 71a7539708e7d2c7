// Evaluation nodes, the node set that recycles them, record order and the weight functions.
#include "qvtcat/mcatrules/mcat_node.h"

#include <algorithm>

#include "zade/callback_heaps.h"

mcat_node *init_mcat_node()
{
  auto *node = new mcat_node{};
  node->ref_count = 1;
  node->node_weight = 1.0f;
  // Only capacity is set aside; the tables stay empty until ensure_slot_mcat_node or
  // add_match_mcat_node resizes them.
  for (auto *t : {&node->operand_holds, &node->operand_count_a, &node->operand_count_b,
                  &node->operand_record_count, &node->operand_record_start, &node->cursors,
                  &node->group_sizes})
    t->reserve(MCAT_NODE_INITIAL_ROOM);
  node->operand_is_term.reserve(MCAT_NODE_INITIAL_ROOM);
  node->operand_weight.reserve(MCAT_NODE_INITIAL_ROOM);
  node->records.reserve(MCAT_NODE_INITIAL_ROOM * MCAT_RECORD_INTS);
  node->kept.reserve(MCAT_NODE_INITIAL_ROOM * MCAT_RECORD_INTS);
  node->group_records.reserve(MCAT_NODE_INITIAL_ROOM * MCAT_RECORD_INTS);
  // The heap is made with the same comparison that sort_matches_mcat_node passes to hsort; the two
  // must stay in step.
  node->sort_heap = init_max_pheap(MCAT_NODE_INITIAL_ROOM, mcat_matches_compare_2);
  return node;
}

// Not everything is reset: operand_holds, the occurrence counts, the operand weights, weight_kind
// and node_weight keep the values of the last use until they are set again.
void clear_mcat_node(mcat_node *node)
{
  node->op_code = 0;
  node->operand_count = 0;
  node->min_number = node->distance = node->start_bound = node->end_bound = 0;
  node->minoc_number = node->maxoc_number = node->maxpar_number = node->maxsent_number = 0;
  node->parpos_number = node->orddist_number = 0;
  node->filled_slots = 0;
  node->record_count = 0;
  node->replace_flag = 0;
  node->kept_count = 0;
  node->group_count = 0;
  node->occurrence_a = node->occurrence_b = 0;
  node->frequency_flag = 0;
  node->in_sent = node->in_par = 0;
  node->dist_flag = node->maxpar_flag = node->maxsent_flag = 0;
  node->parpos_flag = node->start_flag = 0;
  node->dist_bound = node->maxpar_bound = node->maxsent_bound = 0;
  node->parpos_value = node->start_bound_inherited = 0;
  // Emptied rather than left alone, so that the next ensure_slot_mcat_node fills them with zeroes.
  // A slot that brings no records then reads a count of 0, not the previous rule's.
  node->operand_is_term.clear();
  node->operand_record_count.clear();
  node->group_sizes.clear();
}

static void free_mcat_node(mcat_node *node)
{
  if (node->sort_heap != nullptr)
    rm_pheap(node->sort_heap, node->sort_heap->owner);
  delete node;
}

void rm_mcat_node(mcat_node *node, int32_t owner)
{
  if (node == nullptr || node->owner != owner)
    return;
  // A new node starts with one reference, so the release that finds a count below 2 is the last
  // one and frees it.
  if (node->ref_count < 2)
    free_mcat_node(node);
  else
    node->ref_count--;
}

mcat_node_set *init_mcat_node_set()
{
  auto *set = new mcat_node_set{};
  set->ref_count = 1;
  set->nodes.reserve(MCAT_NODE_INITIAL_ROOM);
  return set;
}

void clear_mcat_node_set(mcat_node_set *set) { set->nodes_in_use = 0; }

// A recycled node is handed out as it was left, without a call to clear_mcat_node. After a rule
// that used three nodes, clearing the set and asking twice returns nodes 0 and 1 again and creates
// none.
mcat_node *get_new_node_mcat_node_set(mcat_node_set *set)
{
  const uint32_t i = set->nodes_in_use;
  if (i >= set->nodes_created) {
    mcat_node *node = init_mcat_node();
    node->owner = set->owner;
    set->nodes.push_back(node);
    set->nodes_created++;
  }
  set->nodes_in_use++;
  return set->nodes[i];
}

mcat_node *get_at_mcat_node_set(mcat_node_set *set, uint32_t i)
{
  // The bound is the number of nodes created, not in use, so this can return a node not yet handed
  // out for the current rule.
  return i < set->nodes_created ? set->nodes[i] : nullptr;
}

void rm_mcat_node_set(mcat_node_set *set, int32_t owner)
{
  if (set == nullptr || set->owner != owner)
    return;
  if (set->ref_count >= 2) {
    set->ref_count--;
    return;
  }
  // Each node is released with its own owner, so the owner test in rm_mcat_node passes. A node
  // with further references outlives the set.
  for (mcat_node *node : set->nodes)
    rm_mcat_node(node, node->owner);
  delete set;
}

// Slot tables grow with zeroes; a warm node keeps its capacity so this allocates nothing.
// Every operand fill comes here, so the usual case (room already there) is a few compares.
void ensure_slot_mcat_node(mcat_node *node, uint32_t slot)
{
  // Widened before the addition, so the highest slot number does not wrap round to a need of 0.
  const size_t need = static_cast<size_t>(slot) + 1;
  auto grow = [need](auto &table) {
    if (table.size() < need)
      table.resize(need, 0);
  };
  grow(node->operand_holds);
  grow(node->operand_count_a);
  grow(node->operand_count_b);
  grow(node->operand_record_count);
  grow(node->operand_record_start);
  grow(node->cursors);
  grow(node->operand_is_term);
  grow(node->operand_weight);
}

void set_child_value_mcat_node(mcat_node *node, uint32_t slot, int is_term, int holds, float weight)
{
  ensure_slot_mcat_node(node, slot);
  node->operand_is_term[slot] = is_term ? 1 : 0;
  node->operand_holds[slot] = holds ? 1 : 0;
  node->operand_weight[slot] = weight;
}

void set_child_counts_mcat_node(mcat_node *node, uint32_t slot, int32_t count_a, int32_t count_b)
{
  ensure_slot_mcat_node(node, slot);
  node->operand_count_a[slot] = count_a;
  node->operand_count_b[slot] = count_b;
}

void add_match_mcat_node(mcat_node *node, uint32_t slot, uint32_t n, const int32_t *records)
{
  ensure_slot_mcat_node(node, slot);
  // Starts are counted in integers, not records. With 3 records present and n = 2, the new ones
  // fill 30 to 49 and the table is grown to at least 60, leaving room for one more record. As the
  // resize may move the table, records must not point into it.
  const size_t start = static_cast<size_t>(node->record_count) * MCAT_RECORD_INTS;
  node->operand_record_start[slot] = static_cast<int32_t>(start);
  node->operand_record_count[slot] = static_cast<int32_t>(n);
  const size_t need = start + (static_cast<size_t>(n) + 1) * MCAT_RECORD_INTS;
  if (node->records.size() < need)
    node->records.resize(need);
  std::copy(records, records + static_cast<size_t>(n) * MCAT_RECORD_INTS, node->records.begin() + start);
  node->record_count += n;
}

int mcat_matches_compare_2(const void *a, const void *b)
{
  const auto *ra = static_cast<const int32_t *>(a);
  const auto *rb = static_cast<const int32_t *>(b);
  // The positions are compared as unsigned, so a negative stored value sorts after all others. By
  // first and then last word, (5, 9), (2, 8), (5, 7) become (2, 8), (5, 7), (5, 9).
  for (uint32_t f : {MCAT_REC_FIRST_WORD, MCAT_REC_LAST_WORD}) {
    const auto x = static_cast<uint32_t>(ra[f]);
    const auto y = static_cast<uint32_t>(rb[f]);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return 0;
}

// Sorts across all operands, so afterwards operand_record_start no longer marks where a slot's
// records lie. Anything that needs records by slot must run before this.
void sort_matches_mcat_node(mcat_node *node)
{
  if (node->record_count < 2)
    return;
  // Whole records move together, so every field of an occurrence stays with its positions.
  hsort(node->records.data(), node->record_count, sizeof(int32_t) * MCAT_RECORD_INTS,
        mcat_matches_compare_2, node->sort_heap);
}

float sum_child_weights_mcat_node(const mcat_node *node)
{
  float sum = 0.0f;
  // Both limits matter: a reused node's weight table may be longer than this rule's operand count,
  // and it may be shorter when slots were never filled.
  const uint32_t n = std::min<uint32_t>(node->operand_count, static_cast<uint32_t>(node->operand_weight.size()));
  for (uint32_t i = 0; i < n; i++)
    sum += node->operand_weight[i];
  return sum;
}

float freq_sum(const mcat_node *node)
{
  switch (node->op_code) {
    case MCAT_OP_AND: case MCAT_OP_OR: case MCAT_OP_DIST: case MCAT_OP_SENT: case MCAT_OP_ORDDIST:
      return sum_child_weights_mcat_node(node);
    case MCAT_OP_NOT:
      return 0.0f;
    default:
      return static_cast<float>(node->occurrence_a);
  }
}

// Maps an occurrence count to a weight that rises from 0 to 1, by table up to 15 and then in ever
// flatter straight pieces. For example, 18 gives 3 * 0.0039 + 0.949 = 0.9607, and from 50 on the
// result is 1.
float freq_normalize(int32_t n)
{
  static const float table[16] = {0.0f,    0.77389f, 0.79667f, 0.81728f, 0.835f,  0.85185f,
                                  0.86667f, 0.87963f, 0.8909f,  0.90185f, 0.91111f, 0.9205f,
                                  0.9285f,  0.9354f,  0.9422f,  0.949f};
  if (n <= 0)
    return 0.0f;
  if (n <= 15)
    return table[n];
  if (n <= 20)
    return static_cast<float>((n - 15) * 0.0039 + 0.949);
  if (n <= 30)
    return static_cast<float>((n - 20) * 0.00155 + 0.968);
  if (n <= 49)
    return static_cast<float>((n - 30) * 0.0008 + 0.984);
  return 1.0f;
}

float normalized_sum_child_weights(const mcat_node *node)
{
  float c = 0.0f;
  const uint32_t n = std::min<uint32_t>(node->operand_count, static_cast<uint32_t>(node->operand_weight.size()));
  for (uint32_t i = 0; i < n; i++) {
    const float w = node->operand_weight[i];
    // Each weight closes its share of the gap left to 1: 0.5 and 0.5 give 0.75, and a further 0.2
    // gives 0.8. Weights between 0 and 1 thus keep the sum in that range.
    c = c + w - c * w;
  }
  return c;
}
