// Relevancy tables, the mode-2 weight threshold and the mode-3 zone score. The float and
// double steps of the zone score are kept as they are: stored weights and cut-offs were
// tuned on these exact values.
#include "qvtcat/mcatrules/mcat_relevancy.h"

#include <algorithm>
#include <array>
#include <limits>

#include "qvtcat/mcatrules/mcat_actions.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_lookup.h"

namespace {

// Rates how relevant a rule is from how often and where its terms occur. Two tables turn a count
// and a text length into a value from 0 to 1; the zone score sums field weights per zone of the
// document, truncates the sums to counts, mixes table values for them and scales the mix to 10.
// That score is then halved when the hits crowd together behind the first zone, and raised when
// the first hit comes early. Zone bounds, sums and the word list live in the match result and are
// reused from rule to rule, so the rule at position 0 has to be scored first in each document.
constexpr uint32_t LOCAL_COUNT_CAP = 6;
// Counts from 7 to 11 share the last local column. With 3000 words, 8 hits give 0.6 and 12 hits
// give 1.0.
constexpr uint32_t LOCAL_COUNT_FULL = 12;
constexpr uint32_t GLOBAL_COUNT_CAP = 20;
constexpr uint32_t GLOBAL_COUNT_FULL = 40;
constexpr uint32_t BAND_COUNT = 7;

// Inclusive upper lengths of the first six bands; longer texts fall in the seventh.
constexpr std::array<uint32_t, BAND_COUNT - 1> LOCAL_BAND_ENDS = {50, 200, 500, 1000, 2000, 5000};
constexpr std::array<uint32_t, BAND_COUNT - 1> GLOBAL_BAND_ENDS = {100, 500, 1000, 2000, 5000, 10000};

// Rows are length bands and columns are counts, with column 0 for no hit. A change of a cap or of
// a band list needs the same change in the table's shape.
constexpr float LOCAL_TABLE[BAND_COUNT][LOCAL_COUNT_CAP + 1] = {
    {0.0f, 0.4f, 0.6f, 0.9f, 0.9f, 0.9f, 1.0f},
    {0.0f, 0.2f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
    {0.0f, 0.25f, 0.4f, 0.5f, 0.7f, 0.8f, 1.0f},
    {0.0f, 0.2f, 0.3f, 0.5f, 0.6f, 0.7f, 1.0f},
    {0.0f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.6f},
    {0.0f, 0.05f, 0.1f, 0.1f, 0.2f, 0.2f, 0.6f},
    {0.0f, 0.01f, 0.01f, 0.05f, 0.05f, 0.1f, 0.5f},
};

constexpr float GLOBAL_TABLE[BAND_COUNT][GLOBAL_COUNT_CAP + 1] = {
    {0.0f, 0.2f, 0.5f, 0.6f, 0.6f, 0.6f, 0.8f, 0.8f, 0.8f, 0.8f, 0.8f,
     0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 1.0f},
    {0.0f, 0.1f, 0.4f, 0.6f, 0.7f, 0.8f, 0.8f, 0.8f, 0.8f, 0.95f, 0.95f,
     0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 1.0f},
    {0.0f, 0.05f, 0.1f, 0.3f, 0.5f, 0.5f, 0.65f, 0.65f, 0.65f, 0.65f, 0.75f,
     0.75f, 0.75f, 0.75f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 1.0f},
    {0.0f, 0.05f, 0.1f, 0.1f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.65f, 0.65f,
     0.65f, 0.75f, 0.75f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 1.0f},
    {0.0f, 0.05f, 0.1f, 0.1f, 0.3f, 0.3f, 0.5f, 0.5f, 0.5f, 0.65f, 0.65f,
     0.65f, 0.75f, 0.75f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 0.95f, 1.0f},
    {0.0f, 0.05f, 0.05f, 0.05f, 0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f,
     0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.7f, 0.7f, 0.7f, 0.9f},
    {0.0f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f,
     0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f},
};

// A length equal to an end stays in that band: with the local ends 50 gives band 0, 51 gives 1 and
// 5001 gives 6. The loop stops at 6 at the latest, which is the last table row.
uint32_t band_of(uint32_t length, const std::array<uint32_t, BAND_COUNT - 1> &ends)
{
  uint32_t band = 0;
  while (band < ends.size() && length > ends[band])
    band++;
  return band;
}

// A zone sum as a count: truncated; a negative sum (negative field weights) counts nothing
// rather than wrapping to a huge count that would rate the rule fully relevant.
uint32_t zone_count_of(float sum)
{
  // Written as a negation so that a NaN sum also counts as 0.
  if (!(sum > 0.0f))
    return 0;
  // As a float the limit is 2147483648, so whatever passes this test fits the integer cast below;
  // 2.9 becomes 2.
  if (sum >= static_cast<float>(std::numeric_limits<int32_t>::max()))
    return static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  return static_cast<uint32_t>(static_cast<int32_t>(sum));
}

// Bounds are exclusive and use whole division: 100 words in 3 zones give 33, 66 and 99, so word 99
// lies in no zone. The zones must not be 0; the caller falls back to MCAT_ZONE_COUNT.
void set_zone_bounds(mcat_result *result, uint32_t zones, uint32_t total_words)
{
  result->zone_bounds.resize(zones);
  for (uint32_t m = 0; m < zones; ++m)
    result->zone_bounds[m] = (total_words / zones) * (m + 1);
}

// The zone the first word falls in: the first whose bound is beyond it, or zones when none.
uint32_t zone_of(const mcat_result *result, uint32_t zones, uint32_t first_word)
{
  uint32_t m = 0;
  while (m < zones && result->zone_bounds[m] <= first_word)
    m++;
  return m;
}

// The tightest window holding four fifths of the first words (sorted ascending).
void tightest_window(const std::vector<uint32_t> &words, uint32_t *span, uint32_t *start)
{
  *span = MCAT_ZONE_NO_WINDOW;
  *start = MCAT_ZONE_NO_WINDOW;
  const size_t c = words.size();
  // Rounded down, so a single word gives k = 0 and no window, while two words give k = 1 and a
  // span of 0.
  const size_t k = (4 * c) / 5;
  if (k < 1)
    return;
  // For 3, 40, 42, 45, 50 k is 4: the first window spans 42 and the second 10, so the result is
  // span 10 from word 40. Equal spans keep the earlier window. The unsigned difference needs the
  // ascending order.
  for (size_t m = 0; m + k <= c; ++m) {
    const uint32_t s = words[m + k - 1] - words[m];
    if (m == 0 || s < *span) {
      *span = s;
      *start = words[m];
    }
  }
}

}  // namespace

float compute_local_relevancy(uint32_t count, uint32_t length)
{
  if (count >= LOCAL_COUNT_FULL)
    return 1.0f;
  // The count is capped to stay inside the row; the full-count test has to come first, since after
  // capping 12 would look like 6.
  return LOCAL_TABLE[band_of(length, LOCAL_BAND_ENDS)][std::min(count, LOCAL_COUNT_CAP)];
}

float compute_global_relevancy(uint32_t count, uint32_t length)
{
  if (count >= GLOBAL_COUNT_FULL)
    return 1.0f;
  return GLOBAL_TABLE[band_of(length, GLOBAL_BAND_ENDS)][std::min(count, GLOBAL_COUNT_CAP)];
}

uint32_t max3(uint32_t a, uint32_t b, uint32_t c)
{
  // When a ties with another value the second line still returns the largest, as that value is b
  // or c.
  if (a > b && a > c)
    return a;
  return b > c ? b : c;
}

double zone_mix_mcatrules(uint32_t z0, uint32_t z1, uint32_t z2, uint32_t total_words)
{
  const uint32_t third = total_words / 3;
  const float g = compute_global_relevancy(z0 + z1 + z2, total_words);
  const float l0 = compute_local_relevancy(z0, third);
  const float l1 = compute_local_relevancy(z1, third);
  const float l2 = compute_local_relevancy(z2, third);
  const float lmax = compute_local_relevancy(max3(z0, z1, z2), third);

  // From 200 words on, the global and zone weights add up to 1 and make 0.6 of the result, the
  // fullest zone 0.4. Shorter texts use the global table alone. With counts 3, 0, 0 in 300 words g
  // is 0.6 and l0 and lmax are 0.7: (0.3 + 0.175) * 0.6 + 0.4 * 0.7 = 0.565, so 5.65.
  const bool long_text = total_words >= 200;
  const float wg = long_text ? 0.5f : 1.0f;
  const float w0 = long_text ? 0.25f : 0.0f;
  const float w1 = long_text ? 0.15f : 0.0f;
  const float w2 = long_text ? 0.1f : 0.0f;
  const float mix = long_text ? 0.6f : 1.0f;

  const float mixed = (wg * g + w0 * l0 + w1 * l1 + w2 * l2) * mix;
  const double whole = (static_cast<double>(mixed) + (1.0 - static_cast<double>(mix)) * static_cast<double>(lmax)) * 10.0;
  return whole;
}

float raise_early_score_mcatrules(float score)
{
  double gain = 0.0;
  // The steps are tested from the top down, so each branch knows its upper limit: 9.2 gets 0.2 and
  // 6.0 gets 1.0.
  if (score >= 10.0f)
    return score;
  if (score >= 9.5f)
    gain = 0.1;
  else if (score >= 9.0f)
    gain = 0.2;
  else if (score >= 7.0f)
    gain = 0.5;
  else
    gain = 1.0;
  return static_cast<float>(static_cast<double>(score) + gain);
}

int weight_dropped_mcatrules(float weight, const mcatrules *rules, const mcatrules_context *options)
{
  float threshold = 0.0f;
  // An enabled option wins even at 0: it then drops nothing and the rule set's threshold is not
  // consulted. A weight equal to the threshold is kept.
  if (options != nullptr && options->count_threshold_on != 0)
    threshold = options->count_threshold;
  else if (rules != nullptr)
    threshold = rules->relevancy_threshold;
  return threshold != 0.0f && threshold > weight ? 1 : 0;
}

float zone_score_mcatrules(mcat_result *result, uint32_t held, const int32_t *records, uint32_t nb_records,
                           uint32_t total_words, const mcatrules *rules, const mcatrules_context *options)
{
  const uint32_t zones = result->nb_zones > 0 ? static_cast<uint32_t>(result->nb_zones) : MCAT_ZONE_COUNT;
  // The bounds depend on total_words and are kept for the document's later rules, unless the
  // number of zones differs.
  if (held == 0 || result->zone_bounds.size() != zones)
    set_zone_bounds(result, zones, total_words);
  if (result->zone_sums.size() <= held)
    result->zone_sums.resize(held + 1);
  // Taken after the resize, which could move the rows and leave the reference dangling.
  std::vector<float> &sums = result->zone_sums[held];
  // At least three sums exist even with one or two zones, because the first three are read below.
  sums.assign(std::max(zones, MCAT_ZONE_COUNT), 0.0f);

  std::vector<uint32_t> &words = result->zone_first_words;
  words.clear();
  for (uint32_t r = 0; r < nb_records; ++r) {
    const int32_t *record = records + static_cast<size_t>(r) * MCAT_RECORD_INTS;
    if (term_is_quiet_mcatrules(rules, record[MCAT_REC_TERM]))
      continue;
    const auto first_word = static_cast<uint32_t>(record[MCAT_REC_FIRST_WORD]);
    // Recorded before the test for the opening words: those add to no zone but still count for the
    // window and for the first occurrence.
    words.push_back(first_word);
    if (first_word <= MCAT_ZONE_QUIET_WORDS)
      continue;
    const uint32_t m = zone_of(result, zones, first_word);
    if (m < zones)
      sums[m] += get_field_weight_mcat_actions(options, record[MCAT_REC_FIELD_WEIGHT]);
  }
  std::sort(words.begin(), words.end());
  const uint32_t first = words.empty() ? 0 : words[0];
  uint32_t span = 0;
  uint32_t start = 0;
  tightest_window(words, &span, &start);

  // An empty document has no density: its quotient would be a division by zero.
  float factor = 1.0f;
  // With 900 words the first bound is 300; a window from word 400 to 460 spans 0.067 of the text,
  // so the score is halved. The no-window value fails the 0.1 test for any text of up to a billion
  // words.
  if (result->zone_bounds[0] < start && total_words != 0 &&
      static_cast<double>(static_cast<float>(span) / static_cast<float>(total_words)) < 0.1)
    factor = 0.5f;

  const uint32_t z0 = zone_count_of(sums[0]);
  const uint32_t z1 = zone_count_of(sums[1]);
  const uint32_t z2 = zone_count_of(sums[2]);
  float score = factor * static_cast<float>(zone_mix_mcatrules(z0, z1, z2, total_words));

  // With only quiet terms the word list is empty and first is 0, which would pass as early; the
  // test of the first record rules that out.
  if (first <= MCAT_ZONE_BOOST_WORDS && nb_records > 0 && !term_is_quiet_mcatrules(rules, records[MCAT_REC_TERM]))
    score = raise_early_score_mcatrules(score);
  return score;
}
