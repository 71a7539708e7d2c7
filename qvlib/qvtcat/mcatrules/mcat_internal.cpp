/*
 * Gathers one document's term matches by rule. A rule receives the next free slot when its first
 * hit is stored; slot_of_rule leads from rule to slot and hit_rules leads back.
 * clear_mcat_internal walks hit_rules to undo the previous document's mapping, so it has to run
 * before the next document's first hit. Counters such as nb_hit_rules and nb_fields tell how much
 * of the vectors is live, and rows beyond them wait for reuse. The operators read field bounds
 * through a view that points into the store.
 */
#include "qvtcat/mcatrules/mcat_internal.h"

#include <algorithm>
#include <new>

#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_rule_set_lookup.h"
#include "qvtcat/mcatrules/mcat_shared.h"

namespace {

constexpr size_t SLOT_ROOM = 1000;

}  // namespace

mcat_internal *init_mcat_internal()
{
  auto *store = new (std::nothrow) mcat_internal{};
  if (store == nullptr)
    return nullptr;
  store->ref_count = 1;
  // Capacity only: the vectors stay empty, and get_slot_mcat_internal answers -1 for a rule past
  // the end of slot_of_rule.
  store->hit_rules.reserve(SLOT_ROOM);
  store->hit_records.reserve(SLOT_ROOM);
  store->slot_of_rule.reserve(SLOT_ROOM);
  store->level_counts.reserve(SLOT_ROOM);
  return store;
}

void rm_mcat_internal(mcat_internal *store, int32_t owner)
{
  if (!release_last_use_mcat(store, owner))
    return;
  delete store;
}

void clear_mcat_internal(mcat_internal *store, const mcatrules *rules)
{
  // Only the rules that got a slot are reset, so clearing costs what the document stored.
  for (int32_t slot = 0; slot < store->nb_hit_rules; slot++) {
    const int32_t rule = store->hit_rules[slot];
    if (rule >= 0 && static_cast<size_t>(rule) < store->slot_of_rule.size())
      store->slot_of_rule[rule] = -1;
    store->hit_records[slot].clear();
  }
  store->nb_hit_rules = 0;
  store->nb_records = 0;
  const uint32_t levels = macro_levels_mcatrules(rules);
  // The level tables grow but never shrink, so the loop below empties them by their own size, not
  // by levels. Both are resized together, here and in add_action_mcat_internal, which lets one
  // size bound both.
  if (store->level_counts.size() < levels) {
    store->level_counts.resize(levels, 0);
    store->level_slots.resize(levels);
  }
  for (uint32_t level = 0; level < store->level_counts.size(); level++) {
    store->level_counts[level] = 0;
    store->level_slots[level].clear();
  }
  store->matched_terms = 0;
  store->unmatched_terms = 0;
  store->nb_fields = 0;
  store->nb_phrases = 0;
  store->phrases.clear();
}

int add_action_mcat_internal(mcat_internal *store, int32_t term, uint32_t n, const int32_t *hit_records,
                             const mcatrules_context *options, const mcatrules *rules)
{
  // The cap holds exactly: a call that would cross it keeps the records that still fit.
  if (store->nb_records >= MCAT_MAX_STORED_RECORDS)
    return 0;
  // With 499999998 records stored and n = 5, n becomes 2. At least one place is free here, so a
  // positive n is never cut to 0 and mistaken for a hit without records.
  n = static_cast<uint32_t>(std::min<uint64_t>(n, MCAT_MAX_STORED_RECORDS - store->nb_records));
  if (!term_in_use_mcatrules(rules, term))
    return 0;
  const int32_t rule = rule_of_term_mcatrules(rules, term);
  if (options != nullptr && options->nb_active_rules > 0 && !is_rule_active_mcatrules_context(rule, options))
    return 0;
  // New entries start at -1, so rules without a hit still read as having no slot.
  if (store->slot_of_rule.size() <= static_cast<size_t>(rule))
    store->slot_of_rule.resize(std::max<size_t>(rules->nb_rules, static_cast<size_t>(rule) + 1), -1);
  int32_t slot = store->slot_of_rule[rule];
  if (slot < 0) {
    slot = store->nb_hit_rules++;
    store->slot_of_rule[rule] = slot;
    // hit_rules and hit_records grow together; a spare row was already emptied by the clear.
    if (store->hit_rules.size() <= static_cast<size_t>(slot)) {
      store->hit_rules.push_back(rule);
      store->hit_records.emplace_back();
    } else {
      store->hit_rules[slot] = rule;
    }
    // Reached once per rule and document, so a slot is listed once in its level.
    const uint32_t level = rule_macro_level_mcatrules(rules, rule);
    if (store->level_counts.size() <= static_cast<size_t>(level)) {
      store->level_counts.resize(static_cast<size_t>(level) + 1, 0);
      store->level_slots.resize(static_cast<size_t>(level) + 1);
    }
    store->level_slots[level].push_back(slot);
    store->level_counts[level]++;
  }
  // Taken after the possible emplace_back, which could move the rows and leave an earlier
  // reference dangling.
  std::vector<mcat_record> &list = store->hit_records[slot];
  if (n == 0 || hit_records == nullptr) {
    mcat_record record{};
    record.v[MCAT_REC_TERM] = term;
    record.v[MCAT_REC_PARAGRAPH_NUMBER] = MCAT_NONE;
    list.push_back(record);
    store->nb_records++;
    return 1;
  }
  for (uint32_t i = 0; i < n; i++) {
    mcat_record record;
    std::copy_n(hit_records + static_cast<size_t>(i) * MCAT_RECORD_INTS, MCAT_RECORD_INTS, record.v);
    record.v[MCAT_REC_TERM] = term;
    list.push_back(record);
  }
  store->nb_records += n;
  return 1;
}

int32_t get_slot_mcat_internal(const mcat_internal *store, int32_t rule)
{
  if (rule < 0 || static_cast<size_t>(rule) >= store->slot_of_rule.size())
    return -1;
  return store->slot_of_rule[rule];
}

void set_field_words_mcat_internal(mcat_internal *store, uint32_t field, uint32_t first_word, uint32_t last_word,
                                   const int32_t *word_chars, uint32_t word_count)
{
  if (store->fields.size() <= field)
    store->fields.resize(static_cast<size_t>(field) + 1);
  // Fields skipped over by a higher number get empty bounds, not last document's.
  for (uint32_t f = store->nb_fields; f < field; f++) {
    // With nb_fields 1 and field 4, rows 1 to 3 are reset here.
    store->fields[f].first_word = store->fields[f].last_word = 0;
    store->fields[f].word_chars.clear();
  }
  mcat_internal_field &row = store->fields[field];
  row.first_word = first_word;
  row.last_word = last_word;
  // A null word_chars gives an empty range; otherwise 3 words copy 6 integers.
  row.word_chars.assign(word_chars, word_chars == nullptr ? word_chars : word_chars + 2 * static_cast<size_t>(word_count));
  // Setting a lower field later must not reduce the count.
  store->nb_fields = std::max(store->nb_fields, field + 1);
}

void set_word_span_mcat_internal(mcat_internal *store, int32_t flag) { store->word_span_flag = flag; }

void get_action_store_view_mcat_internal(mcat_internal *store, mcat_action_store_view *view)
{
  if (store->field_views.size() < store->nb_fields)
    store->field_views.resize(store->nb_fields);
  for (uint32_t f = 0; f < store->nb_fields; f++) {
    const mcat_internal_field &row = store->fields[f];
    mcat_field_words &out = store->field_views[f];
    out.first_word = row.first_word;
    out.last_word = row.last_word;
    out.word_chars = row.word_chars.empty() ? nullptr : row.word_chars.data();
    out.word_count = static_cast<uint32_t>(row.word_chars.size() / 2);
  }
  view->fields = store->nb_fields == 0 ? nullptr : store->field_views.data();
  view->field_count = store->nb_fields;
  view->word_span_flag = store->word_span_flag;
}
