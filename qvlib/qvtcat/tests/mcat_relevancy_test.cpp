// The relevancy tables cell by cell at both ends of every length band and at the count caps,
// max3, the mode-2 weight threshold, and the mode-3 zone score to the last bit on cases
// worked out by hand (one per step that can go wrong: the float and double steps, the
// factor 0.5, the boost bands, short and long documents, quiet terms, the first ten words,
// records at the last bound, field weights).
#include "qvtcat/mcatrules/mcat_relevancy.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();

struct Band {
  uint32_t low;
  uint32_t high;
};

// The local table as rows of the seven counts 0..6.
const Band kLocalBands[] = {{0, 50}, {51, 200}, {201, 500}, {501, 1000}, {1001, 2000}, {2001, 5000}, {5001, kMax}};
const float kLocalRows[7][7] = {
    {0.0f, 0.4f, 0.6f, 0.9f, 0.9f, 0.9f, 1.0f},    {0.0f, 0.2f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
    {0.0f, 0.25f, 0.4f, 0.5f, 0.7f, 0.8f, 1.0f},   {0.0f, 0.2f, 0.3f, 0.5f, 0.6f, 0.7f, 1.0f},
    {0.0f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.6f},  {0.0f, 0.05f, 0.1f, 0.1f, 0.2f, 0.2f, 0.6f},
    {0.0f, 0.01f, 0.01f, 0.05f, 0.05f, 0.1f, 0.5f},
};

// The global table as runs: each value holds up to and including its last count.
struct Run {
  float value;
  uint32_t last;
};
const Band kGlobalBands[] = {{0, 100}, {101, 500}, {501, 1000}, {1001, 2000}, {2001, 5000}, {5001, 10000}, {10001, kMax}};
const std::vector<Run> kGlobalRuns[7] = {
    {{0.0f, 0}, {0.2f, 1}, {0.5f, 2}, {0.6f, 5}, {0.8f, 10}, {0.95f, 19}, {1.0f, 20}},
    {{0.0f, 0}, {0.1f, 1}, {0.4f, 2}, {0.6f, 3}, {0.7f, 4}, {0.8f, 8}, {0.95f, 19}, {1.0f, 20}},
    {{0.0f, 0}, {0.05f, 1}, {0.1f, 2}, {0.3f, 3}, {0.5f, 5}, {0.65f, 9}, {0.75f, 13}, {0.95f, 19}, {1.0f, 20}},
    {{0.0f, 0}, {0.05f, 1}, {0.1f, 3}, {0.3f, 5}, {0.5f, 8}, {0.65f, 11}, {0.75f, 13}, {0.95f, 19}, {1.0f, 20}},
    {{0.0f, 0}, {0.05f, 1}, {0.1f, 3}, {0.3f, 5}, {0.5f, 8}, {0.65f, 11}, {0.75f, 13}, {0.95f, 19}, {1.0f, 20}},
    {{0.0f, 0}, {0.05f, 3}, {0.1f, 5}, {0.2f, 7}, {0.3f, 10}, {0.5f, 13}, {0.6f, 16}, {0.7f, 19}, {0.9f, 20}},
    {{0.0f, 0}, {0.01f, 5}, {0.05f, 10}, {0.1f, 15}, {0.2f, 20}},
};

float global_cell(uint32_t band, uint32_t count)
{
  for (const Run &run : kGlobalRuns[band])
    if (count <= run.last)
      return run.value;
  return -1.0f;
}

TEST(McatRelevancy, LocalTableAtBothEndsOfEveryBandWithItsCaps)
{
  for (uint32_t b = 0; b < 7; ++b) {
    for (uint32_t length : {kLocalBands[b].low, kLocalBands[b].high}) {
      SCOPED_TRACE("length " + std::to_string(length));
      for (uint32_t c = 0; c <= 6; ++c)
        EXPECT_EQ(compute_local_relevancy(c, length), kLocalRows[b][c]) << "count " << c;
      for (uint32_t c : {7u, 11u})
        EXPECT_EQ(compute_local_relevancy(c, length), kLocalRows[b][6]) << "count " << c;
      for (uint32_t c : {12u, 13u, kMax})
        EXPECT_EQ(compute_local_relevancy(c, length), 1.0f) << "count " << c;
    }
  }
}

TEST(McatRelevancy, GlobalTableAtBothEndsOfEveryBandWithItsCaps)
{
  for (uint32_t b = 0; b < 7; ++b) {
    for (uint32_t length : {kGlobalBands[b].low, kGlobalBands[b].high}) {
      SCOPED_TRACE("length " + std::to_string(length));
      for (uint32_t c = 0; c <= 20; ++c)
        EXPECT_EQ(compute_global_relevancy(c, length), global_cell(b, c)) << "count " << c;
      for (uint32_t c : {21u, 39u})
        EXPECT_EQ(compute_global_relevancy(c, length), global_cell(b, 20)) << "count " << c;
      for (uint32_t c : {40u, 41u, kMax})
        EXPECT_EQ(compute_global_relevancy(c, length), 1.0f) << "count " << c;
    }
  }
}

TEST(McatRelevancy, NamedValuesAndMax3)
{
  EXPECT_EQ(compute_local_relevancy(3, 50), 0.9f);
  EXPECT_EQ(compute_local_relevancy(3, 51), 0.7f);
  EXPECT_EQ(compute_local_relevancy(8, 5001), 0.5f);
  EXPECT_EQ(compute_local_relevancy(12, 100000), 1.0f);
  EXPECT_EQ(compute_global_relevancy(1, 100), 0.2f);
  EXPECT_EQ(compute_global_relevancy(1, 101), 0.1f);
  EXPECT_EQ(compute_global_relevancy(25, 10001), 0.2f);
  EXPECT_EQ(compute_global_relevancy(40, 10001), 1.0f);

  EXPECT_EQ(max3(3, 7, 5), 7u);
  EXPECT_EQ(max3(7, 7, 5), 7u);
  EXPECT_EQ(max3(9, 7, 5), 9u);
  EXPECT_EQ(max3(5, 5, 5), 5u);
  EXPECT_EQ(max3(1, 2, 8), 8u);
  EXPECT_EQ(max3(kMax, 0, 1), kMax);   // unsigned: nothing wraps
}

TEST(McatRelevancy, Mode2ThresholdFromOptionsOrRuleSet)
{
  struct Case {
    int32_t options_on;
    float options_threshold;
    float rules_threshold;
    float weight;
    int dropped;
  };
  const Case cases[] = {
      {0, 0.0f, 1.5f, 1.0f, 1}, {0, 0.0f, 1.5f, 1.5f, 0}, {0, 0.0f, 1.5f, 2.0f, 0},
      {0, 0.0f, 0.0f, 0.0f, 0}, {0, 0.0f, 0.0f, -3.0f, 0},   // 0 drops nothing
      {1, 0.5f, 0.0f, 0.4f, 1}, {1, 0.5f, 0.0f, 0.5f, 0},
      {1, 0.0f, 1.5f, 1.0f, 0},                              // the options' 0 wins
      {0, 0.5f, 0.0f, 0.4f, 0},                              // not on: the rule set's 0
  };
  mcatrules rules{};
  mcatrules_context options{};
  for (const Case &c : cases) {
    options.count_threshold_on = c.options_on;
    options.count_threshold = c.options_threshold;
    rules.relevancy_threshold = c.rules_threshold;
    EXPECT_EQ(weight_dropped_mcatrules(c.weight, &rules, &options), c.dropped)
        << c.options_on << " " << c.options_threshold << " " << c.rules_threshold << " " << c.weight;
  }
  EXPECT_EQ(weight_dropped_mcatrules(1.0f, &rules, nullptr), 0);
  rules.relevancy_threshold = 2.0f;
  EXPECT_EQ(weight_dropped_mcatrules(1.0f, &rules, nullptr), 1);
  EXPECT_EQ(weight_dropped_mcatrules(1.0f, nullptr, nullptr), 0);
}

// One record: term 1 is the quiet term of the fixture's rule set.
struct Hit {
  int32_t term;
  int32_t first_word;
  int32_t field_weight = MCAT_NONE;
};

std::vector<int32_t> records_of(const std::vector<Hit> &hits)
{
  std::vector<int32_t> out;
  for (const Hit &h : hits) {
    mcat_record r{};
    r.v[MCAT_REC_TERM] = h.term;
    r.v[MCAT_REC_FIRST_WORD] = h.first_word;
    r.v[MCAT_REC_LAST_WORD] = h.first_word;
    r.v[MCAT_REC_FIELD_WEIGHT] = h.field_weight;
    r.v[MCAT_REC_TERM_AGAIN] = h.term;
    out.insert(out.end(), r.v, r.v + MCAT_RECORD_INTS);
  }
  return out;
}

std::vector<Hit> run_of(int32_t first, int32_t n)
{
  std::vector<Hit> out;
  for (int32_t i = 0; i < n; ++i)
    out.push_back({0, first + i});
  return out;
}

std::vector<Hit> joined(std::initializer_list<std::vector<Hit>> parts)
{
  std::vector<Hit> out;
  for (const auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct ZoneCase {
  const char *name;
  uint32_t total_words;
  std::vector<Hit> hits;
  uint32_t score_bits;
  std::vector<float> sums;
};

class McatZoneScore : public ::testing::Test {
 protected:
  void SetUp() override
  {
    result = init_mcat_result();
    rules.nb_terms = 2;
    rules.term_quiet = quiet;
    options.xml_field_weights = {2.5f, 0.5f};
  }
  void TearDown() override { rm_mcat_result(result, 0); }

  float score(uint32_t held, uint32_t total_words, const std::vector<Hit> &hits)
  {
    const std::vector<int32_t> records = records_of(hits);
    return zone_score_mcatrules(result, held, records.data(), static_cast<uint32_t>(hits.size()), total_words,
                                &rules, &options);
  }

  mcat_result *result = nullptr;
  int32_t quiet[2] = {0, 1};
  mcatrules rules{};
  mcatrules_context options{};
};

// Expected scores worked out by hand, step by step, in the precision each step names.
const ZoneCase kZoneCases[] = {
    // T 150: zones 50/100/150, G(3, 150) = 0.6; 0.6f × 10 rounds to 6.0 exactly; boost +1.
    {"short text, boost below 7", 150, {{0, 5}, {0, 20}, {0, 60}, {0, 120}}, 0x40e00000, {1, 1, 1}},
    // T 300: word 100 in zone 1, 250 in zone 2, 300 at the last bound adds nothing.
    {"long text, record at the last bound", 300, {{0, 250}, {0, 100}, {0, 150}, {0, 50}, {0, 300}}, 0x40aeb852,
     {1, 2, 1}},
    // Window 500..530 after the first bound, 30 / 1000 < 0.1: factor 0.5.
    {"tight late window halves", 1000, {{0, 500}, {0, 510}, {0, 520}, {0, 530}, {0, 540}}, 0x402d70a4, {0, 5, 0}},
    // G(11, 100) = 0.95 gives 9.5: +0.1. Word 11 counts in zone 0 and for the boost.
    {"boost in [9.5, 10)", 100, joined({{{0, 11}}, run_of(20, 10)}), 0x4119999a, {11, 0, 0}},
    {"boost in [9, 9.5)", 300, joined({{{0, 11}}, run_of(20, 4), run_of(120, 5), run_of(220, 5)}), 0x41159999,
     {5, 5, 5}},
    {"boost in [7, 9)", 300, joined({{{0, 11}}, run_of(20, 2), run_of(120, 3), run_of(220, 3)}), 0x41040000,
     {3, 3, 3}},
    {"a score of 10 is not boosted", 300, joined({{{0, 11}}, run_of(20, 6), run_of(120, 7), run_of(220, 7)}),
     0x41200000, {7, 7, 7}},
    // The quiet term 1 adds nothing, and as the first record it stops the boost.
    {"quiet first record", 150, {{1, 30}, {0, 3}, {0, 60}}, 0x3f800000, {0, 1, 0}},
    {"quiet term elsewhere", 150, {{0, 3}, {1, 30}, {0, 60}}, 0x40000000, {0, 1, 0}},
    // Field weights 2.5 twice (zone 1: 5) and 0.5 twice plus 1.0 (zone 0: 2).
    {"field weights", 300, {{0, 150, 0}, {0, 160, 0}, {0, 20, 1}, {0, 30, 1}, {0, 40}}, 0x40f6b852, {2, 5, 0}},
    // 1e8 / 1000000001 is below 0.1, but not once both are floats: factor 1.
    {"quotient of floats", 1000000001,
     {{0, 400000000}, {0, 433333333}, {0, 466666666}, {0, 500000000}, {0, 999999999}}, 0x3e8ccccd, {0, 4, 0}},
    // The weighted sum and its product by 0.6 in float: in double the last bit differs.
    {"float sum, then double", 300, {{0, 150}, {0, 160}}, 0x40047ae2, {0, 2, 0}},
    {"empty document", 0, {{0, 0}, {0, 4}}, 0x3f800000, {0, 0, 0}},
    // Word 10 is the last that adds to no zone; word 11 the last that is boosted.
    {"word 10 adds nothing, boosted", 150, {{0, 10}}, 0x3f800000, {0, 0, 0}},
    {"word 11 adds, boosted", 150, {{0, 11}}, 0x40000000, {1, 0, 0}},
    {"word 12 adds, not boosted", 150, {{0, 12}}, 0x3f800000, {1, 0, 0}},
    // 199 words are a short text, 200 a long one; both windows are tight and late.
    {"199 words, short coefficients", 199, {{0, 150}, {0, 160}}, 0x40000000, {0, 0, 2}},
    {"200 words, long coefficients", 200, {{0, 150}, {0, 160}}, 0x3ffd70a4, {0, 0, 2}},
    // Windows 325..335 and 335..345 tie: the first, starting before bound 333, is kept.
    {"first window on a tie", 1000, {{0, 345}, {0, 325}, {0, 335}}, 0x404f0a3e, {1, 2, 0}},
    // Only a window starting past the first bound halves.
    {"window at the first bound", 1000, {{0, 333}, {0, 343}}, 0x4010a3d7, {0, 2, 0}},
    {"window past the first bound", 1000, {{0, 334}, {0, 344}}, 0x3f90a3d7, {0, 2, 0}},
};

TEST_F(McatZoneScore, GoldenScoresToTheBit)
{
  for (const ZoneCase &c : kZoneCases) {
    SCOPED_TRACE(c.name);
    const float s = score(0, c.total_words, c.hits);
    EXPECT_EQ(std::bit_cast<uint32_t>(s), c.score_bits) << s;
    ASSERT_EQ(result->zone_sums.size(), 1u);
    EXPECT_EQ(result->zone_sums[0], c.sums);
  }
}

TEST_F(McatZoneScore, BoundsComeFromTheFirstRuleThatHolds)
{
  EXPECT_EQ(result->nb_zones, 3);
  score(0, 300, {{0, 250}, {0, 100}});
  EXPECT_EQ(result->zone_bounds, (std::vector<uint32_t>{100, 200, 300}));
  EXPECT_EQ(result->zone_sums[0], (std::vector<float>{0, 1, 1}));

  // A later rule of the same document keeps the bounds and gets its own row.
  score(1, 3000, {{0, 250}});
  EXPECT_EQ(result->zone_bounds, (std::vector<uint32_t>{100, 200, 300}));
  ASSERT_EQ(result->zone_sums.size(), 2u);
  EXPECT_EQ(result->zone_sums[1], (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(result->zone_sums[0], (std::vector<float>{0, 1, 1}));

  // The next document starts again: new bounds, row 0 from zero.
  score(0, 30, {{0, 12}});
  EXPECT_EQ(result->zone_bounds, (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(result->zone_sums[0], (std::vector<float>{0, 1, 0}));
}

TEST_F(McatZoneScore, RuleWithoutRecordsIsNotBoosted)
{
  EXPECT_EQ(score(0, 150, {}), 0.0f);
  EXPECT_EQ(score(0, 150, {{1, 5}}), 0.0f);   // only a quiet term: nothing counts
}

TEST_F(McatZoneScore, OutOfRangeFieldWeightCountsAsOne)
{
  score(0, 300, {{0, 150, 7}, {0, 160, -2}});
  EXPECT_EQ(result->zone_sums[0], (std::vector<float>{0, 2, 0}));
}

TEST_F(McatZoneScore, NegativeFieldWeightsCountNothing)
{
  options.xml_field_weights = {-4.0f};
  // Zone 1 sums to -8: as a count that is 0, not a wrapped huge count rated fully relevant.
  const float s = score(0, 300, {{0, 150, 0}, {0, 160, 0}});
  EXPECT_EQ(result->zone_sums[0], (std::vector<float>{0, -8, 0}));
  EXPECT_EQ(s, 0.0f);
}

}  // namespace
