// The action store: records condensed per term in the order given, the plain-mode weights
// with their field weights, and the kept records.
#include "qvtcat/mcatrules/mcat_actions.h"

#include <gtest/gtest.h>

#include <vector>

#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_eval.h"
#include "qvtcat/mcatrules/mcat_node.h"

namespace {

struct test_add {
  int32_t term;
  int32_t field_weight;   // index, or MCAT_NONE
};

// One run of adds on a cleared store and the entries it must leave. An empty weights list means
// the weights are not compared.
struct actions_case {
  const char *name;
  int32_t mode;
  std::vector<test_add> adds;
  std::vector<int32_t> terms;        // per entry
  std::vector<int32_t> occurrences;  // per entry
  std::vector<float> weights;        // per entry, modes 1 and 2 only
};

const int32_t N = MCAT_NONE;

// With field weights 2 and 3, mode 2 sums every add: none, 0, 0 gives 1 + 2 + 2 = 5. Mode 1 adds
// nothing when the index that opened the entry comes again, but counts a different index each
// time: 0, 0, 1, 1 gives 2 + 0 + 3 + 3 = 8. An add joins only the entry just before it, so 5, 7, 5
// makes three entries and callers must group their terms.
const actions_case kCases[] = {
    {"same term joins", 0, {{5, N}, {5, N}, {7, N}}, {5, 7}, {2, 1}, {}},
    {"unordered terms make new entries", 0, {{5, N}, {7, N}, {5, N}}, {5, 7, 5}, {1, 1, 1}, {}},
    {"mode 2 none then weighted", 2, {{5, N}, {5, 0}, {5, 0}}, {5}, {3}, {5.0f}},
    {"mode 1 none then weighted", 1, {{5, N}, {5, 0}, {5, 0}}, {5}, {3}, {5.0f}},
    {"mode 1 first index weighs once", 1, {{5, 0}, {5, 0}, {5, 1}}, {5}, {3}, {5.0f}},
    {"mode 1 later index every time", 1, {{5, 0}, {5, 0}, {5, 1}, {5, 1}}, {5}, {4}, {8.0f}},
    {"mode 1 none after none adds nothing", 1, {{5, N}, {5, N}}, {5}, {2}, {1.0f}},
    {"mode 2 none is 1 each", 2, {{5, N}, {5, N}, {6, 1}}, {5, 6}, {2, 1}, {2.0f, 3.0f}},
    {"mode 1 seen indexes start over per entry", 1, {{5, 0}, {5, 0}, {6, 1}, {6, 0}}, {5, 6}, {2, 2}, {2.0f, 5.0f}},
    {"index beyond the options weighs 1", 2, {{5, 7}, {5, 7}}, {5}, {2}, {2.0f}},
};

// Builds a record whose table value is 10 + word. As word is the add's index, that value later
// tells which add an entry's values came from.
void record_of(int32_t *r, const test_add &a, int32_t word)
{
  for (uint32_t i = 0; i < MCAT_RECORD_INTS; i++)
    r[i] = 0;
  r[MCAT_REC_TERM] = r[MCAT_REC_TERM_AGAIN] = a.term;
  r[MCAT_REC_FIRST_WORD] = r[MCAT_REC_LAST_WORD] = word;
  r[MCAT_REC_TABLE_VALUE] = 10 + word;
  r[MCAT_REC_FIELD_WEIGHT] = a.field_weight;
}

TEST(McatActions, CondensesRecordsPerTerm)
{
  mcatrules_context *options = init_mcatrules_context();
  options->xml_field_weights = {2.0f, 3.0f};
  mcat_actions *actions = init_mcat_actions();
  ASSERT_NE(actions, nullptr);
  for (const actions_case &c : kCases) {
    // The same store serves every case, first without and then with kept records, so anything
    // clear_mcat_actions left behind would show in the next run.
    for (int keep : {0, 1}) {
      clear_mcat_actions(actions);
      int32_t word = 0;
      int32_t r[MCAT_RECORD_INTS];
      for (const test_add &a : c.adds) {
        record_of(r, a, word++);
        add_mcat_actions(actions, a.term, r, keep, c.mode, options);
      }
      // Stops the test on a wrong entry count, since the loops below index the expected lists by
      // entry.
      ASSERT_EQ(actions->nb_terms, c.terms.size()) << c.name;
      for (uint32_t e = 0; e < actions->nb_terms; e++) {
        EXPECT_EQ(actions->terms[e], c.terms[e]) << c.name << " entry " << e;
        EXPECT_EQ(actions->occurrences[e], c.occurrences[e]) << c.name << " entry " << e;
        if (!c.weights.empty()) {
          EXPECT_FLOAT_EQ(actions->weights[e], c.weights[e]) << c.name << " entry " << e;
        }
      }
      // An entry's values are those of its first record; with records kept, each entry's
      // records lie together in the order added.
      uint32_t at = 0;
      // at is the index of the entry's first add and moves on by its occurrences. For terms 5, 5,
      // 7 the entries start at adds 0 and 2, so their values are 10 and 12.
      for (uint32_t e = 0; e < actions->nb_terms; e++) {
        EXPECT_EQ(actions->term_values[e], 10 + static_cast<int32_t>(at)) << c.name;
        EXPECT_EQ(actions->field_weight_indexes[e], c.adds[at].field_weight) << c.name;
        if (keep) {
          // Starts are counted in ints, not records: an entry whose first add is number 2 starts
          // at 2 * MCAT_RECORD_INTS.
          EXPECT_EQ(actions->record_starts[e], static_cast<int32_t>(at * MCAT_RECORD_INTS)) << c.name;
          EXPECT_EQ(actions->record_counts[e], c.occurrences[e]) << c.name;
          for (int32_t k = 0; k < c.occurrences[e]; k++)
            EXPECT_EQ(actions->records[(at + k) * MCAT_RECORD_INTS + MCAT_REC_FIRST_WORD], static_cast<int32_t>(at + k));
        }
        at += static_cast<uint32_t>(c.occurrences[e]);
      }
      EXPECT_EQ(actions->records_used, keep ? c.adds.size() * MCAT_RECORD_INTS : 0u) << c.name;
    }
  }
  rm_mcat_actions(actions, actions->owner);
  rm_mcatrules_context(options, options->owner);
}

TEST(McatActions, RecordsLeftAsTheyWereWithoutKeeping)
{
  mcat_actions *actions = init_mcat_actions();
  int32_t r[MCAT_RECORD_INTS];
  record_of(r, {3, N}, 4);
  add_mcat_actions(actions, 3, r, 1, MCAT_WEIGHT_MODE_NONE, nullptr);
  // These are copies, taken before the clear, so the comparisons below see any change to size or
  // contents.
  const std::vector<int32_t> records = actions->records, starts = actions->record_starts, counts = actions->record_counts;
  clear_mcat_actions(actions);
  record_of(r, {8, N}, 9);
  add_mcat_actions(actions, 8, r, 0, MCAT_WEIGHT_MODE_NONE, nullptr);
  add_mcat_actions(actions, 8, r, 0, MCAT_WEIGHT_MODE_NONE, nullptr);
  EXPECT_EQ(actions->records, records);
  EXPECT_EQ(actions->record_starts, starts);
  EXPECT_EQ(actions->record_counts, counts);
  // Clearing resets the used count while the old record contents stay in the arrays; adds without
  // keeping do not raise it.
  EXPECT_EQ(actions->records_used, 0u);
  EXPECT_EQ(actions->occurrences[0], 2);
  // Weights are left alone outside the plain modes; a warm store does not grow.
  const size_t room = actions->terms.capacity();
  // The term number changes at each of the 900 adds, on top of the entry for term 8, and the term
  // array must take them without a new allocation.
  for (int32_t t = 0; t < 900; t++)
    add_mcat_actions(actions, t, r, 1, MCAT_WEIGHT_MODE_NODES, nullptr);
  EXPECT_EQ(actions->terms.capacity(), room);
  rm_mcat_actions(actions, actions->owner);
}

TEST(McatActions, ReleaseHonoursOwnerAndUses)
{
  mcat_actions *actions = init_mcat_actions();
  actions->owner = 4;
  actions->use_count = 2;
  // A release under an owner other than the stored one changes nothing. A matching release drops
  // one use, and the one that drops the last use frees the store, so actions must not be read
  // after it.
  rm_mcat_actions(actions, 5);
  EXPECT_EQ(actions->use_count, 2u);
  rm_mcat_actions(actions, 4);
  EXPECT_EQ(actions->use_count, 1u);
  rm_mcat_actions(actions, 4);   // freed; ASan reports a leak otherwise
  rm_mcat_actions(nullptr, 0);
}

}  // namespace
