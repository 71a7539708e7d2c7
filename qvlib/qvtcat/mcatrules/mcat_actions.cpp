/*
 * Condenses a stream of term-match records into one entry per run of equal term numbers, held in
 * parallel tables that share the entry's index. A record either merges into the last entry or
 * opens a new one at nb_terms, so a term's records must arrive back to back. Kept records go into
 * one shared array, which an entry finds through its start and count. Clearing resets just the two
 * use counters, and later adds overwrite the old cells in place.
 */
#include "qvtcat/mcatrules/mcat_actions.h"

#include <algorithm>
#include <new>

#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"

namespace {

constexpr size_t ENTRY_ROOM = 1000;
constexpr size_t WEIGHT_ROOM = 100;
constexpr uint32_t SEEN_ROOM = 100;

template <typename T>
void put_at(std::vector<T> &table, uint32_t index, T value)
{
  // Growth at least doubles, so adding entries one by one stays cheap: index 1000 in a table of
  // 1000 resizes it to 2000, not 1001.
  if (table.size() <= index)
    table.resize(std::max<size_t>(static_cast<size_t>(index) + 1, 2 * table.size()));
  table[index] = value;
}

bool plain_mode(int32_t mode) { return mode == MCAT_WEIGHT_MODE_PLAIN_1 || mode == MCAT_WEIGHT_MODE_PLAIN_2; }

void keep_record(mcat_actions *actions, const int32_t *record)
{
  // The starting room of 1000 cells holds 100 records; the 101st needs 1010 cells and doubles the
  // table to 2000.
  const size_t end = static_cast<size_t>(actions->records_used) + MCAT_RECORD_INTS;
  if (actions->records.size() < end)
    actions->records.resize(std::max(end, 2 * actions->records.size()));
  std::copy_n(record, MCAT_RECORD_INTS, actions->records.begin() + actions->records_used);
  actions->records_used += MCAT_RECORD_INTS;
}

}  // namespace

// An index the options do not weigh (none given, or beyond their table) weighs as an
// unweighted field rather than reading past the table.
float get_field_weight_mcat_actions(const mcatrules_context *options, int32_t index)
{
  if (options == nullptr || index == MCAT_NONE || index < 0 ||
      static_cast<size_t>(index) >= options->xml_field_weights.size())
    return 1.0f;
  return options->xml_field_weights[static_cast<size_t>(index)];
}

mcat_actions *init_mcat_actions()
{
  auto *actions = new (std::nothrow) mcat_actions{};
  if (actions == nullptr)
    return nullptr;
  actions->seen_field_weights = init_hash_long(SEEN_ROOM);
  if (actions->seen_field_weights == nullptr) {
    delete actions;
    return nullptr;
  }
  actions->use_count = 1;
  for (auto *table : {&actions->terms, &actions->occurrences, &actions->term_values, &actions->field_weight_indexes,
                      &actions->record_counts, &actions->record_starts, &actions->records})
    table->resize(ENTRY_ROOM);
  actions->weights.resize(WEIGHT_ROOM);
  return actions;
}

void clear_mcat_actions(mcat_actions *actions)
{
  actions->nb_terms = 0;
  actions->records_used = 0;
}

void rm_mcat_actions(mcat_actions *actions, int32_t owner)
{
  if (actions == nullptr || actions->owner != owner)
    return;
  if (actions->use_count >= 2) {
    actions->use_count--;
    return;
  }
  rm_hash_long(actions->seen_field_weights, actions->seen_field_weights->owner);
  delete actions;
}

void add_mcat_actions(mcat_actions *actions, int32_t term, const int32_t *record, int keep_records, int32_t mode,
                      const mcatrules_context *options)
{
  const int32_t index = record[MCAT_REC_FIELD_WEIGHT];
  // Wraps to the largest uint32_t in an empty store, so the nb_terms test must come before last is
  // used.
  const uint32_t last = actions->nb_terms - 1;
  if (actions->nb_terms > 0 && actions->terms[last] == term) {
    actions->occurrences[last]++;
    if (plain_mode(mode)) {
      float w;
      if (index == MCAT_NONE)
        w = mode == MCAT_WEIGHT_MODE_PLAIN_2 ? 1.0f : 0.0f;
      else if (mode == MCAT_WEIGHT_MODE_PLAIN_2)
        w = get_field_weight_mcat_actions(options, index);
      else
        w = get_info_hash_long(index, actions->seen_field_weights) != QV_NONE
                ? 0.0f
                : get_field_weight_mcat_actions(options, index);
      // In mode PLAIN_2 a first record weighing 2.0 and a second with MCAT_NONE sum to 2.0 + 1.0 =
      // 3.0.
      actions->weights[last] += w;
    }
    if (keep_records) {
      keep_record(actions, record);
      actions->record_counts[last]++;
    }
    return;
  }
  const uint32_t n = actions->nb_terms;
  put_at(actions->terms, n, term);
  put_at(actions->occurrences, n, 1);
  put_at(actions->term_values, n, record[MCAT_REC_TABLE_VALUE]);
  put_at(actions->field_weight_indexes, n, index);
  if (plain_mode(mode)) {
    put_at(actions->weights, n, get_field_weight_mcat_actions(options, index));
    if (mode == MCAT_WEIGHT_MODE_PLAIN_1) {
      // The set describes the last entry alone, so a new entry empties it before noting its own
      // index; otherwise an index weighed for the previous term would add 0.0 in this one.
      clear_hash_long(actions->seen_field_weights);
      add_elt_hash_long(actions->seen_field_weights, index, 0);
    }
  }
  if (keep_records) {
    // A cell offset, not a record number, taken before keep_record moves records_used: after two
    // kept records it is 20.
    put_at(actions->record_starts, n, static_cast<int32_t>(actions->records_used));
    keep_record(actions, record);
    put_at(actions->record_counts, n, 1);
  }
  actions->nb_terms++;
}
