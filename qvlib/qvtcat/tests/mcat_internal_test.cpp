/*
 * Checks the store that groups term hits by rule and macro level, and the view of it that the
 * evaluator reads. A hit leads from its term to the term's rule, which opens a slot on its first
 * stored hit and is listed under its level; later hits add records to that slot. The tests clear
 * the store with a rule set before they add hits or field words, since both belong to one round.
 * The last test follows word offsets from the store through the view into an evaluation.
 */
#include "qvtcat/mcatrules/mcat_internal.h"

#include <gtest/gtest.h>

#include <memory>

#include "mcat_eval_fixture.h"
#include "mcat_test_rules.h"
#include "qvtcat/mcatrules/mcat_context.h"

namespace {

// The store carries its owner, which the release call needs back. unique_ptr calls the deleter
// only for a non-null pointer, so reading the member is sound.
struct store_deleter {
  void operator()(mcat_internal *store) const { rm_mcat_internal(store, store->owner); }
};
struct options_deleter {
  void operator()(mcatrules_context *options) const { rm_mcatrules_context(options, options->owner); }
};

// Terms 0..5: term 3 disabled; terms 0,1 of rule 0, 2,3 of rule 1, 4 of rule 2 and 5 of
// rule 1; rule 0 at macro level 0, rules 1 and 2 at level 1.
struct small_rule_set : test_rules {
  small_rule_set() : test_rules({0, 0, 1, 1, 2, 1}, 3)
  {
    disable(3);
    set_macros(2, {0, 1, 1}, {{}, {}, {}});
  }
};

// Builds one record of ten words. The 99 in word 0 is replaced by the term number when the hit is
// stored, while the 99 in word 7 stays, which lets a test tell the two apart.
std::vector<int32_t> hit(int32_t first, int32_t last, int32_t field)
{
  return {99, first, last, 0, 0, field, 1, 99, MCAT_NONE, 0};
}

TEST(McatInternal, HitsAreGroupedBySlotAndLevel)
{
  small_rule_set rules;
  std::unique_ptr<mcat_internal, store_deleter> store(init_mcat_internal());
  clear_mcat_internal(store.get(), rules.rules);
  const auto a = hit(4, 5, 0);
  // Slots are numbered in the order rules are first hit, not by rule number: term 4 opens slot 0
  // for rule 2, term 0 slot 1 for rule 0, term 5 slot 2 for rule 1. Term 1 then joins rule 0 in
  // slot 1.
  EXPECT_EQ(add_action_mcat_internal(store.get(), 4, 1, a.data(), nullptr, rules.rules), 1);
  EXPECT_EQ(add_action_mcat_internal(store.get(), 0, 1, a.data(), nullptr, rules.rules), 1);
  EXPECT_EQ(add_action_mcat_internal(store.get(), 5, 0, nullptr, nullptr, rules.rules), 1);
  EXPECT_EQ(add_action_mcat_internal(store.get(), 1, 1, a.data(), nullptr, rules.rules), 1);

  ASSERT_EQ(store->nb_hit_rules, 3);
  EXPECT_EQ(get_slot_mcat_internal(store.get(), 2), 0);
  EXPECT_EQ(get_slot_mcat_internal(store.get(), 0), 1);
  EXPECT_EQ(get_slot_mcat_internal(store.get(), 1), 2);
  EXPECT_EQ(store->hit_rules[1], 0);
  ASSERT_EQ(store->hit_records[1].size(), 2u);
  EXPECT_EQ(store->hit_records[1][0].v[MCAT_REC_TERM], 0);
  EXPECT_EQ(store->hit_records[1][1].v[MCAT_REC_TERM], 1);
  EXPECT_EQ(store->hit_records[1][1].v[MCAT_REC_FIRST_WORD], 4);
  EXPECT_EQ(store->hit_records[1][1].v[MCAT_REC_TERM_AGAIN], 99);  // words 1-9 copied as given
  // A hit without records stands for the term alone.
  const mcat_record &alone = store->hit_records[2][0];
  EXPECT_EQ(alone.v[MCAT_REC_TERM], 5);
  EXPECT_EQ(alone.v[MCAT_REC_FIRST_WORD], 0);
  EXPECT_EQ(alone.v[MCAT_REC_PARAGRAPH_NUMBER], MCAT_NONE);
  EXPECT_EQ(store->level_counts[0], 1);
  EXPECT_EQ(store->level_counts[1], 2);
  // The level lists hold slots, not rules: 0 and 2 stand for rules 2 and 1, the two rules at level
  // 1.
  EXPECT_EQ(store->level_slots[1], (std::vector<int32_t>{0, 2}));

  clear_mcat_internal(store.get(), rules.rules);
  EXPECT_EQ(store->nb_hit_rules, 0);
  EXPECT_EQ(get_slot_mcat_internal(store.get(), 0), -1);
  EXPECT_EQ(store->level_counts[1], 0);
  // After clearing, numbering starts again, so rule 1, which had slot 2, now opens slot 0. Its
  // single record shows that the earlier ones are gone.
  EXPECT_EQ(add_action_mcat_internal(store.get(), 2, 1, a.data(), nullptr, rules.rules), 1);
  EXPECT_EQ(get_slot_mcat_internal(store.get(), 1), 0);
  EXPECT_EQ(store->hit_records[0].size(), 1u);
}

TEST(McatInternal, HitsThatMustNotBeStored)
{
  small_rule_set rules;
  std::unique_ptr<mcat_internal, store_deleter> store(init_mcat_internal());
  std::unique_ptr<mcatrules_context, options_deleter> options(init_mcatrules_context());
  // With this context just rule 0 is active, so term 4, which belongs to rule 2, is turned away.
  add_active_rule_mcatrules_context(options.get(), 0, 0);
  clear_mcat_internal(store.get(), rules.rules);
  const auto a = hit(1, 1, 0);
  EXPECT_EQ(add_action_mcat_internal(store.get(), 3, 1, a.data(), options.get(), rules.rules), 0);  // not present
  EXPECT_EQ(add_action_mcat_internal(store.get(), 4, 1, a.data(), options.get(), rules.rules), 0);  // inactive
  EXPECT_EQ(add_action_mcat_internal(store.get(), 6, 1, a.data(), options.get(), rules.rules), 0);  // no such term
  EXPECT_EQ(add_action_mcat_internal(store.get(), -1, 1, a.data(), options.get(), rules.rules), 0);
  rules.rules->term_rule[1] = 7;  // a rule number the set does not have
  EXPECT_EQ(add_action_mcat_internal(store.get(), 1, 1, a.data(), options.get(), rules.rules), 0);
  // Put back so that the next call is refused for the null rule set and not for the rule number.
  rules.rules->term_rule[1] = 0;
  EXPECT_EQ(add_action_mcat_internal(store.get(), 1, 1, a.data(), options.get(), nullptr), 0);  // no rule set
  EXPECT_EQ(store->nb_hit_rules, 0);
  // The same store and context accept a hit of rule 0, so the refusals above came from their
  // arguments.
  EXPECT_EQ(add_action_mcat_internal(store.get(), 0, 1, a.data(), options.get(), rules.rules), 1);
  EXPECT_EQ(store->nb_hit_rules, 1);
  store->nb_records = MCAT_MAX_STORED_RECORDS + 1;
  EXPECT_EQ(add_action_mcat_internal(store.get(), 0, 1, a.data(), options.get(), rules.rules), 0);
}

// The record cap is a hard bound: a call crossing it keeps what fits, and at the cap even a
// record-less hit is dropped.
TEST(McatInternal, TheRecordCapHoldsExactly)
{
  small_rule_set rules;
  std::unique_ptr<mcat_internal, store_deleter> store(init_mcat_internal());
  clear_mcat_internal(store.get(), rules.rules);
  std::vector<int32_t> five;
  for (int32_t w = 0; w < 5; w++) {
    const auto one = hit(w, w, 0);
    five.insert(five.end(), one.begin(), one.end());
  }
  store->nb_records = MCAT_MAX_STORED_RECORDS - 2;  // stands for a document's earlier hits
  // Five records meet room for two. The call still returns 1, because part of the hit was stored,
  // and words 0 and 1 are the ones kept.
  EXPECT_EQ(add_action_mcat_internal(store.get(), 0, 5, five.data(), nullptr, rules.rules), 1);
  EXPECT_EQ(store->nb_records, MCAT_MAX_STORED_RECORDS);
  ASSERT_EQ(store->hit_records[0].size(), 2u);
  EXPECT_EQ(store->hit_records[0][1].v[MCAT_REC_FIRST_WORD], 1);  // the first records are the kept ones
  EXPECT_EQ(add_action_mcat_internal(store.get(), 1, 1, five.data(), nullptr, rules.rules), 0);
  // A hit without records takes up one record too. Term 2 belongs to rule 1, which has no slot yet
  // and must not get one from a dropped hit.
  EXPECT_EQ(add_action_mcat_internal(store.get(), 2, 0, nullptr, nullptr, rules.rules), 0);
  EXPECT_EQ(store->nb_records, MCAT_MAX_STORED_RECORDS);
  EXPECT_EQ(store->nb_hit_rules, 1);  // a dropped hit opens no slot
  EXPECT_EQ(store->hit_records[0].size(), 2u);

  clear_mcat_internal(store.get(), rules.rules);
  // With one place left the same hit fits and brings the count exactly to the cap.
  store->nb_records = MCAT_MAX_STORED_RECORDS - 1;
  EXPECT_EQ(add_action_mcat_internal(store.get(), 2, 0, nullptr, nullptr, rules.rules), 1);
  EXPECT_EQ(store->nb_records, MCAT_MAX_STORED_RECORDS);
}

TEST(McatInternal, MacroLevelsOutsideTheSetCountAsLevelZero)
{
  // Rule 0 at level 1 of 2, rule 1 at a level the set does not have; with one level the
  // stored levels are not read at all.
  test_rules tables({0, 1}, 2);
  tables.set_macros(2, {1, 7}, {{}, {}});
  std::unique_ptr<mcat_internal, store_deleter> store(init_mcat_internal());
  const auto a = hit(1, 1, 0);
  for (uint32_t levels : {2u, 1u}) {
    // The count is changed before the clear, which is given the rule set, so each round starts
    // from the level count it tests.
    tables.rules->nb_macro_levels = levels;
    clear_mcat_internal(store.get(), tables.rules);
    ASSERT_EQ(add_action_mcat_internal(store.get(), 0, 1, a.data(), nullptr, tables.rules), 1);
    ASSERT_EQ(add_action_mcat_internal(store.get(), 1, 1, a.data(), nullptr, tables.rules), 1);
    // With two levels, rule 0 stays at level 1 and rule 1, whose level 7 is out of range, falls to
    // level 0 with slot 1. With one level both slots are listed at level 0.
    const std::vector<int32_t> level_zero = levels == 2 ? std::vector<int32_t>{1} : std::vector<int32_t>{0, 1};
    EXPECT_EQ(store->level_slots[0], level_zero) << levels;
    EXPECT_EQ(store->level_counts[1], levels == 2 ? 1 : 0) << levels;
  }
}

TEST(McatInternal, FillsTheViewTheEvaluatorReads)
{
  small_rule_set rules;
  std::unique_ptr<mcat_internal, store_deleter> store(init_mcat_internal());
  clear_mcat_internal(store.get(), rules.rules);
  const int32_t chars[] = {0, 3, 5, 9};
  // Field 1 gets words 10 to 11 with one pair of character positions per word, [0,3] and [5,9], so
  // two words need four values. Field 0 was not set but still appears in the view, empty, because
  // fields are found by number.
  set_field_words_mcat_internal(store.get(), 1, 10, 11, chars, 2);
  set_word_span_mcat_internal(store.get(), 1);
  mcat_action_store_view view{};
  get_action_store_view_mcat_internal(store.get(), &view);
  ASSERT_EQ(view.field_count, 2u);
  EXPECT_EQ(view.word_span_flag, 1);
  EXPECT_EQ(view.fields[0].word_chars, nullptr);
  EXPECT_EQ(view.fields[0].word_count, 0u);
  EXPECT_EQ(view.fields[1].first_word, 10u);
  EXPECT_EQ(view.fields[1].last_word, 11u);
  ASSERT_EQ(view.fields[1].word_count, 2u);
  EXPECT_EQ(view.fields[1].word_chars[3], 9);

  clear_mcat_internal(store.get(), rules.rules);
  // The view is the caller's own struct and clearing the store does not reach it, so it is filled
  // again.
  get_action_store_view_mcat_internal(store.get(), &view);
  EXPECT_EQ(view.field_count, 0u);
  EXPECT_EQ(view.fields, nullptr);
}

TEST(McatInternal, TheEvaluatorDecidesOnTheStoresCharacterOffsets)
{
  // Words 0..3 at characters [0,2] [3,6] [8,10] [12,14]: the span of words 1-2 covers word 1
  // but not word 3, which only the offsets the store lends can tell.
  small_rule_set rules;
  std::unique_ptr<mcat_internal, store_deleter> store(init_mcat_internal());
  clear_mcat_internal(store.get(), rules.rules);
  const int32_t chars[] = {0, 2, 3, 6, 8, 10, 12, 14};
  set_field_words_mcat_internal(store.get(), 0, 0, 19, chars, 4);
  set_word_span_mcat_internal(store.get(), 0);
  mcat_action_store_view view{};
  get_action_store_view_mcat_internal(store.get(), &view);

  mcat_node_set *set = init_mcat_node_set();
  mcat_eval_scratch scratch;
  const struct {
    uint32_t word;
    int holds;
  } cases[] = {{1, 0}, {3, 1}};
  // The second operand spans words 1 to 2, characters 3 to 10. Word 1 at [3,6] lies inside, so
  // NOTIN gives 0; word 3 at [12,14] lies outside, so it gives 1.
  for (const auto &c : cases) {
    // The set is reused, so the node of the previous case is dropped before a new one is taken.
    clear_mcat_node_set(set);
    mcat_node *n = get_new_node_mcat_node_set(set);
    clear_mcat_node(n);
    fill_node(n, MCAT_OP_NOTIN, 0, {test_operand{true, true, 1.0f, {word_at(c.word)}}, test_operand{true, true, 1.0f, {{1, 2, 0, 0, 0, 0}}}});
    float weight = 0.0f;
    EXPECT_EQ(evaluate_mcat_mode(n, &weight, 0, 1, &view, &scratch), c.holds) << c.word;
  }
  rm_mcat_node_set(set, 0);
}

}  // namespace
