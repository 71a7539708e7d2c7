// The action store of one rule evaluation: the rule's term-match records condensed into one
// entry per distinct term number, with the occurrence count, the summed weight of the plain
// relevancy modes and, when positions are wanted, copies of the records. Each scratch engine
// owns one and clears it before every rule; cleared tables keep their room, so a warm store
// adds without allocating.
#pragma once

#include <cstdint>
#include <vector>

struct hash_long;
struct mcatrules_context;

struct mcat_actions {
  uint32_t use_count;                       // shared-object use count
  int32_t owner;                            // owner tag
  uint32_t nb_terms;                        // entries in use
  std::vector<int32_t> terms;               // per entry: its term number
  std::vector<int32_t> occurrences;         // per entry: records merged into it
  std::vector<int32_t> term_values;         // per entry: the first record's term-table value
  std::vector<int32_t> field_weight_indexes;  // per entry: the first record's field-weight index
  std::vector<float> weights;               // per entry: summed weight (relevancy modes 1 and 2)
  hash_long *seen_field_weights;            // field-weight indexes weighed for the last entry (mode 1)
  std::vector<int32_t> record_counts;       // per entry: records kept
  uint32_t records_used;                    // cells of records in use
  std::vector<int32_t> record_starts;       // per entry: index of its first record in records
  std::vector<int32_t> records;             // kept records, ten cells each, entry after entry
};

// Life cycle. init_ gives an empty store, null when memory ran out.
mcat_actions *init_mcat_actions();
void clear_mcat_actions(mcat_actions *actions);        // no entries; the tables keep contents and room
// Owner first: nothing unless owner matches; lowers a use count of 2 or more, else frees.
void rm_mcat_actions(mcat_actions *actions, int32_t owner);

// Adds one term-match record (ten cells) of term number term. Records of one term must come
// one after the other: a record joins the last entry only when it has the same term number.
// keep_records copies the record; mode is the relevancy mode; options give the field
// weights (null: every field weighs 1.0).
void add_mcat_actions(mcat_actions *actions, int32_t term, const int32_t *record, int keep_records, int32_t mode,
                      const mcatrules_context *options);

// The options' weight of field-weight index i: 1.0 for null options, MCAT_NONE or an index
// beyond their table.
float get_field_weight_mcat_actions(const mcatrules_context *options, int32_t index);
