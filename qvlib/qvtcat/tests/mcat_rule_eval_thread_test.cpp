// Rule walkers on several threads, each with its own engine, decide and weigh the rules of
// one shared rule set under one shared options record, as one thread alone does.
#include "qvtcat/mcatrules/mcat_rule_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/tests/mcat_test_rule_lines.h"

namespace {

// Equality is defaulted, so weight is compared with plain float ==, without a tolerance. A thread
// must therefore reproduce the same float value, not merely a close one.
struct rule_outcome {
  int holds;
  float weight;
  uint32_t records;
  bool operator==(const rule_outcome &) const = default;
};

// Makes its own engine, store and record string, so concurrent calls share just the rule set and
// the options record. The outcomes come back document by document and, within a document, in rule
// order, which lets two runs be compared as whole vectors.
std::vector<rule_outcome> walk_documents(const test_rule_lines &set, const mcatrules_context *options, int documents)
{
  mcat_engine *engine = init_mcat_engine();
  d_string *records = init_d_string(100);
  std::vector<rule_outcome> out;
  for (int doc = 0; doc < documents; doc++) {
    // Emptied before the next document's records go in, as the same engine serves all documents of
    // this walk.
    clear_mcat_internal(engine->store, set.rules);
    // Term t gets (t + doc) % 3 records, so the terms present change with the document. In
    // document 0, term 0 has none, term 1 one and term 2 two; in document 1, term 2 has none. The
    // pattern repeats after three documents.
    for (int32_t t = 0; t < static_cast<int32_t>(set.rules->nb_terms); t++)
      for (int32_t k = 0; k < (t + doc) % 3; k++) {
        // Begin and end are the same number, 5 * k + t: the second record (k = 1) of term 2 lies
        // at 7.
        const int32_t r[MCAT_RECORD_INTS] = {t, 5 * k + t, 5 * k + t, k, 0, 0, 1, t, MCAT_NONE, 0};
        add_action_mcat_internal(engine->store, t, 1, r, options, set.rules);
      }
    for (uint32_t rule = 0; rule < set.rules->nb_rules; rule++) {
      rule_outcome o{0, 0.0f, 0};
      uint32_t groups = 0;
      o.holds = evaluate_rule_mcatrules_2(static_cast<int32_t>(rule),
                                          get_slot_mcat_internal(engine->store, static_cast<int32_t>(rule)),
                                          engine->store, &o.weight, &o.records, records, MCAT_WEIGHT_MODE_PLAIN_2,
                                          set.rules, options, engine, &groups, nullptr, nullptr, nullptr, nullptr);
      out.push_back(o);
    }
  }
  free_d_string(records);
  rm_mcat_engine(engine, engine->owner);
  return out;
}

TEST(RuleWalkThreads, EachThreadDecidesAsOneThreadAlone)
{
  ASSERT_EQ(init_mcat(), 1);
  const test_rule_lines set({"(AND,\"a\",(OR,\"b\",\"c\"))", "(SENT,\"d\",\"e\")", "(MIN_2,\"f\",\"g\",\"h\")",
                             "(DIST_6,\"i\",(AND,(NOT,\"j\"),\"k\"))", "\"l\""});
  ASSERT_EQ(set.error, "");
  // Half the threads ask for positions, half read the records where their stores keep them.
  mcatrules_context *options[2] = {init_mcatrules_context(), init_mcatrules_context()};
  options[1]->match_positions = 1;
  std::vector<rule_outcome> alone[2];
  for (int p = 0; p < 2; p++) {
    alone[p] = walk_documents(set, options[p], 30);
    const auto held =
        std::count_if(alone[p].begin(), alone[p].end(), [](const rule_outcome &o) { return o.holds != 0; });
    // At least one outcome must hold and at least one must not, or equal results between threads
    // would prove little.
    EXPECT_GT(held, 0);
    EXPECT_LT(held, static_cast<std::ptrdiff_t>(alone[p].size()));
  }
  constexpr int threads = 4;
  // Sized before any thread starts and never resized, so thread t can write got[t] without a lock.
  // Threads 0 and 2 use options[0], threads 1 and 3 options[1], which makes two threads share each
  // record.
  std::vector<std::vector<rule_outcome>> got(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] { got[t] = walk_documents(set, options[t % 2], 30); });
  // All threads are joined before got is read and before the shared options are released below.
  for (std::thread &thread : pool)
    thread.join();
  for (int t = 0; t < threads; t++)
    EXPECT_EQ(got[t], alone[t % 2]) << "thread " << t;
  for (mcatrules_context *o : options)
    rm_mcatrules_context(o, o->owner);
  free_mcat();
}

}  // namespace
