// Engines on several threads store and record hits at once over one options record and
// one rule set that none of them changes.
#include "qvtcat/mcatrules/mcat_engine.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mcat_test_rules.h"
#include "qvtcat/mcatrules/mcat_context.h"

namespace {

// Each thread owns its engine, while options and rules are shared without a lock. That works
// because both are complete before the first thread starts and are only read until the last one is
// joined.
TEST(McatEngineThreads, EachThreadMatchesWithItsOwnEngine)
{
  ASSERT_EQ(init_mcat(), 1);
  const test_rules tables({0, 0, 1, 2}, 3);
  const mcatrules *rules = tables.rules;
  int32_t word_chars[2 * 64];
  for (int32_t w = 0; w < 64; w++) {
    // Two numbers per word: word 5 gets 15 and 16.
    word_chars[2 * w] = 3 * w;
    word_chars[2 * w + 1] = 3 * w + 1;
  }
  mcatrules_context *options = init_mcatrules_context();
  add_active_rule_mcatrules_context(options, 0, 0);
  add_active_rule_mcatrules_context(options, 2, 0);
  const mcat_hit_text text{word_chars, 64, nullptr, 0, nullptr, 0};

  constexpr int threads = 4;
  std::vector<int32_t> stored(threads), kept(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      mcat_engine *engine = init_mcat_engine();
      for (int doc = 0; doc < 50; doc++) {
        // Clearing per document makes the final counts those of the last document, not a sum over
        // 50.
        clear_mcat_internal(engine->store, rules);
        clear_mcat_result(engine->result);
        for (int32_t w = 63; w >= 0; w--) {
          // Words 63 and 62 both give 31, so 64 calls make 32 different records, each twice and in
          // falling order.
          const int32_t record[MCAT_RECORD_INTS] = {0, w / 2, w / 2, 0, 0, 0, 1, 0, MCAT_NONE, 0};
          add_action_mcat_internal(engine->store, w % 4, 1, record, options, rules);
          add_match_pos_result(engine->result, 0, 0, 1, record, 1, nullptr, 0, options, rules, &text);
        }
        sort_u_matches_mcat_result(engine->result);
      }
      // Each thread writes only its own element of a vector that is never resized, so no lock is
      // needed.
      stored[t] = engine->store->nb_hit_rules;
      kept[t] = engine->result->nb_positions;
      rm_mcat_engine(engine, engine->owner);
    });
  for (std::thread &thread : pool)
    thread.join();
  for (int t = 0; t < threads; t++) {
    EXPECT_EQ(stored[t], 2);   // rules 0 and 2; rule 1 is not active
    EXPECT_EQ(kept[t], 32);    // every word pair twice, kept once
  }
  rm_mcatrules_context(options, options->owner);
  free_mcat();
}

}  // namespace
