// Evaluation nodes of a rule: one node per operator of a rule program, its operand slots filled
// by the rule walker, then decided by evaluate_mcat_mode (mcat_eval.h). The node set recycles
// nodes from rule to rule so that a warm engine evaluates without allocating. Also the
// term-match record that every operator reads and passes up.
#pragma once

#include <cstdint>
#include <vector>

#include "qvtcat/mcatrules/mcat_opcodes.h"

struct pheap;

// Term-match record: ten signed 32-bit integers per occurrence; compared as unsigned.
constexpr uint32_t MCAT_RECORD_INTS = 10;
constexpr uint32_t MCAT_REC_TERM = 0;             // term (action) number
constexpr uint32_t MCAT_REC_FIRST_WORD = 1;       // document-wide position of the first word
constexpr uint32_t MCAT_REC_LAST_WORD = 2;        // and of the last word
constexpr uint32_t MCAT_REC_SENTENCE = 3;         // sentence number
constexpr uint32_t MCAT_REC_PARAGRAPH_ID = 4;     // paragraph counted over the field's texts
constexpr uint32_t MCAT_REC_FIELD = 5;            // field number
constexpr uint32_t MCAT_REC_TABLE_VALUE = 6;      // 1, or a term table's value (zone relevancy)
constexpr uint32_t MCAT_REC_TERM_AGAIN = 7;       // the term number again
constexpr uint32_t MCAT_REC_FIELD_WEIGHT = 8;     // index into the field weights, or MCAT_NONE
constexpr uint32_t MCAT_REC_PARAGRAPH_NUMBER = 9; // paragraph within its field text, from 0
constexpr int32_t MCAT_NONE = 100000000;
constexpr uint32_t MCAT_NODE_INITIAL_ROOM = 100;

struct mcat_record {
  int32_t v[MCAT_RECORD_INTS];
};

struct mcat_node {
  int32_t ref_count;                  // shared-object header
  int32_t owner;
  uint32_t op_code;                   // MCAT_OP_*; any other code never holds
  uint32_t operand_count;             // operand slots to fill
  uint32_t min_number;                // MIN_n, scaled
  uint32_t distance;                  // DIST_n, NOTINDIST_n
  uint32_t start_bound;               // START_n
  uint32_t end_bound;                 // END_n
  uint32_t minoc_number;              // MINOC_n, scaled
  uint32_t maxoc_number;              // MAXOC_n, scaled
  uint32_t maxpar_number;             // MAXPAR_n
  uint32_t maxsent_number;            // MAXSENT_n
  uint32_t parpos_number;             // PARPOS_n as stored (n - 1)
  uint32_t orddist_number;            // ORDDIST_n
  uint32_t filled_slots;              // operand slots filled so far
  int32_t weight_kind;                // MCAT_WEIGHT_KIND_*, relevancy mode 4
  float node_weight;                  // 1.0 unless the rule gives one, relevancy mode 4
  std::vector<int32_t> operand_holds;        // per slot: 1 when the operand holds
  std::vector<int32_t> operand_count_a;      // per sub-node slot: its occurrence counts
  std::vector<int32_t> operand_count_b;
  std::vector<uint8_t> operand_is_term;      // per slot: 1 for a term, 0 for a sub-node
  std::vector<float> operand_weight;         // per slot
  std::vector<int32_t> operand_record_count; // per slot: records it brought
  std::vector<int32_t> operand_record_start; // per slot: where they begin, in integers
  std::vector<int32_t> cursors;              // per slot: scratch of the searches
  uint32_t record_count;                     // records in the record table
  std::vector<int32_t> records;              // every operand's records, operand after operand
  int32_t replace_flag;                      // 1 while the kept list is to replace the records
  uint32_t kept_count;
  std::vector<int32_t> kept;                 // records an operator keeps
  uint32_t group_count;
  std::vector<int32_t> group_sizes;          // records per group
  std::vector<int32_t> group_records;        // group after group
  uint32_t occurrence_a;                     // passed up to the parent's counts A and B
  uint32_t occurrence_b;
  int32_t frequency_flag;                    // an ancestor has weight kind F (mode 4)
  // Positional constraints inherited from the nearest ancestors.
  int32_t in_sent;
  int32_t in_par;
  int32_t dist_flag;
  uint32_t dist_bound;
  int32_t maxpar_flag;
  uint32_t maxpar_bound;
  int32_t maxsent_flag;
  uint32_t maxsent_bound;
  int32_t parpos_flag;
  uint32_t parpos_value;
  int32_t start_flag;
  uint32_t start_bound_inherited;
  pheap *sort_heap;                          // lent to hsort so sorting allocates nothing warm
};

struct mcat_node_set {
  int32_t ref_count;
  int32_t owner;
  uint32_t nodes_in_use;
  uint32_t nodes_created;
  std::vector<mcat_node *> nodes;            // owned; reused, never freed between rules
};

// Node life cycle.
mcat_node *init_mcat_node();                        // new, zeroed, node weight 1.0
void clear_mcat_node(mcat_node *node);              // ready for reuse; tables keep their room
void rm_mcat_node(mcat_node *node, int32_t owner);  // nothing unless owner matches

// Node set life cycle. Nodes returned are borrowed from the set.
mcat_node_set *init_mcat_node_set();
void clear_mcat_node_set(mcat_node_set *set);       // every node free again, untouched
mcat_node *get_new_node_mcat_node_set(mcat_node_set *set);    // next free node (made when new)
mcat_node *get_at_mcat_node_set(mcat_node_set *set, uint32_t i); // null past nodes created
void rm_mcat_node_set(mcat_node_set *set, int32_t owner);

// Filling operand slots. Slots beyond the tables' size grow them.
void set_child_value_mcat_node(mcat_node *node, uint32_t slot, int is_term, int holds, float weight);
void set_child_counts_mcat_node(mcat_node *node, uint32_t slot, int32_t count_a, int32_t count_b);
void ensure_slot_mcat_node(mcat_node *node, uint32_t slot);  // every slot table reaches slot
// Appends n records (10 integers each) as the slot's records.
void add_match_mcat_node(mcat_node *node, uint32_t slot, uint32_t n, const int32_t *records);

// Record order: ascending by first word, then last word (unsigned); -1, 0 or 1.
int mcat_matches_compare_2(const void *a, const void *b);
void sort_matches_mcat_node(mcat_node *node);       // the record table in place, whole records

// Weight functions.
float freq_sum(const mcat_node *node);
float freq_normalize(int32_t n);
float normalized_sum_child_weights(const mcat_node *node);
// Plain float sum of the operand weights in slot order.
float sum_child_weights_mcat_node(const mcat_node *node);
