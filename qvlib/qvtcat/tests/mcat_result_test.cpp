/*
 * Feeds hand-built hit records and positions into a match result and reads them back through its
 * getters, to pin down what is kept, what is dropped and what is answered when nothing is there.
 * Character positions and word positions lie in two flat arrays that share one match index, so
 * sorting, removal of duplicates and filtering must treat both alike. Recording goes from word
 * numbers through a small fake text to character offsets, concepts, outputs and original strings.
 * The rule tables, the text and the options decide which hits survive on that path, and the tests
 * vary them one step at a time.
 */
#include "qvtcat/mcatrules/mcat_result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_node.h"
#include "mcat_test_rules.h"

namespace {

// The owner is read from the result itself before the release call. unique_ptr skips the deleter
// when it holds null, so the dereference needs no check.
struct result_deleter {
  void operator()(mcat_result *result) const { rm_mcat_result(result, result->owner); }
};
struct options_deleter {
  void operator()(mcatrules_context *options) const { rm_mcatrules_context(options, options->owner); }
};
using result_ptr = std::unique_ptr<mcat_result, result_deleter>;

// Match k occupies elements 2k and 2k + 1 of both arrays. The two inserts and the counter must
// stay in step, or the getters would pair a match with another one's words.
void push_position(mcat_result *result, int32_t start, int32_t end, int32_t first, int32_t last)
{
  result->positions.insert(result->positions.end(), {start, end});
  result->word_positions.insert(result->word_positions.end(), {first, last});
  result->nb_positions++;
}

TEST(McatResult, SortingKeepsEachWordPairWithItsPositions)
{
  result_ptr result(init_mcat_result());
  // Word values are ten times the character values, so a pair that is sorted apart from its
  // partner shows up at once. The pair 5, 9 is there twice and must come out once, which leaves
  // three matches.
  push_position(result.get(), 5, 9, 50, 90);
  push_position(result.get(), 1, 4, 10, 40);
  push_position(result.get(), 5, 9, 50, 90);
  push_position(result.get(), 5, 7, 50, 70);
  sort_u_matches_mcat_result(result.get());
  ASSERT_EQ(result->nb_positions, 3);
  const int32_t want[3][4] = {{1, 4, 10, 40}, {5, 7, 50, 70}, {5, 9, 50, 90}};
  for (int32_t k = 0; k < 3; k++) {
    int32_t start, end, first, last;
    get_matchpos_mcat_result(&start, &end, k, result.get());
    get_match_word_mcat_result(&first, &last, k, result.get());
    EXPECT_EQ(start, want[k][0]);
    EXPECT_EQ(end, want[k][1]);
    EXPECT_EQ(first, want[k][2]);
    EXPECT_EQ(last, want[k][3]);
  }
  // With equal starts the end decides: 9 against 7 gives 1, and swapping the arguments gives -1.
  int32_t a[2] = {5, 9}, b[2] = {5, 7};
  EXPECT_EQ(compare_matches_mcat_result(a, b), 1);
  EXPECT_EQ(compare_matches_mcat_result(b, a), -1);
  EXPECT_EQ(compare_matches_mcat_result(a, a), 0);
}

// Terms 0..3 of rules 0 and 1: term 1 a qualifier, term 2 not reported, term 3 with an output.
struct recording {
  test_rules tables{{0, 0, 1, 1}, 2};
  // Members are initialised in declaration order, so this pointer has to stay below tables.
  const mcatrules *rules = tables.rules;
  // Word w spans characters 10w .. 10w + 4.
  int32_t word_chars[20];
  // One entry per character: an index into originals, or -1 where no original term begins.
  int32_t original_at[100];
  const char *originals[1] = {"Orig"};
  mcat_hit_text text{};
  recording()
  {
    mcatrules *r = tables.rules;
    r->term_report_position = test_rules_table<uint8_t>({1, 1, 0, 1});
    r->term_quiet = test_rules_table<int32_t>({0, 1, 0, 0});
    r->term_concept_numbers = test_rules_table<int32_t>({11, 12, 13, 14});
    tables.set_outputs({nullptr, nullptr, nullptr, "out3"});
    r->rule_concept_numbers = test_rules_table<int32_t>({100, 200});
    for (int32_t w = 0; w < 10; w++) {
      word_chars[2 * w] = 10 * w;
      word_chars[2 * w + 1] = 10 * w + 4;
    }
    for (int32_t &o : original_at)
      o = -1;
    // Character 30 is where word 3 starts (10 x 3), so a hit beginning at word 3 finds "Orig".
    original_at[30] = 0;
    text = {word_chars, 10, original_at, 100, originals, 1};
  }
};

std::vector<int32_t> records(std::initializer_list<std::array<int32_t, 3>> hits)
{
  // Ten integers make a record: term, first word and last word in front, and the term repeated at
  // index 7. A caller can thus step to the next hit by adding 10 to the pointer.
  std::vector<int32_t> out;
  for (const auto &h : hits)
    out.insert(out.end(), {h[0], h[1], h[2], 0, 0, 0, 1, h[0], MCAT_NONE, 0});
  return out;
}

TEST(McatResult, RecordsTheReportedHitsOfARule)
{
  recording fx;
  result_ptr result(init_mcat_result());
  std::unique_ptr<mcatrules_context, options_deleter> options(init_mcatrules_context());
  set_compute_original_terms_mcatrules_context(options.get(), 1);
  // Term 0 at words 1-2, qualifier term 1, unreported term 2, term 3 at word 3, a word out of the text.
  const auto hits = records({{0, 1, 2}, {1, 4, 4}, {2, 5, 5}, {3, 3, 3}, {0, 9, 12}});
  // Slot 0 of the result receives rule 1, hence concept 200 below. Three of the five hits stay:
  // term 2 has its report flag at 0, and the last hit ends at word 12 while the text has ten
  // words.
  add_match_pos_result(result.get(), 0, 1, 1, hits.data(), 5, nullptr, 0, options.get(), fx.rules, &fx.text);
  ASSERT_EQ(result->nb_positions, 3);
  ASSERT_EQ(get_nb_matches_in_rule_mcatrules_result(result.get(), 0), 3);
  int32_t start, end;
  get_rule_matchpos_mcatrules_result(&start, &end, 0, 0, result.get());
  // Words 1 to 2 run from the start of word 1 (10) to the end of word 2 (10 x 2 + 4 = 24).
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 24);
  get_rule_match_word_mcatrules_result(&start, &end, 0, 1, result.get());
  EXPECT_EQ(start, 4);
  EXPECT_EQ(result->rule_concepts[0], 200);
  // Concepts run parallel to the reported hits, so 13, which belongs to the dropped term 2, leaves
  // no gap.
  EXPECT_EQ(result->term_concepts[0], (std::vector<int32_t>{11, 12, 14}));
  EXPECT_EQ(result->term_outputs[0][0], MCAT_NONE);
  // Zero is a real offset into outputs, which is why a missing output is marked by MCAT_NONE and
  // not by 0.
  EXPECT_EQ(result->term_outputs[0][2], 0);
  EXPECT_EQ(std::string(result->outputs.c_str()), "out3");

  // What the match does at its end: the twins in reported order.
  result->nb_rules = 1;
  result->rule_ids = {1};
  // With a single rule the reported order equals the recording order, so plain copies are enough
  // here.
  result->rule_concepts_out = result->rule_concepts;
  result->term_concepts_out = result->term_concepts;
  result->term_outputs_out = result->term_outputs;
  EXPECT_EQ(get_rule_concept_id_mcatrules_result(result.get(), 0), 200);
  EXPECT_EQ(get_term_concept_id_mcatrules_result(result.get(), 0, 1), 12);
  EXPECT_EQ(term_has_output_mcatrules_result(result.get(), 0, 0), 0);
  ASSERT_EQ(term_has_output_mcatrules_result(result.get(), 0, 2), 1);
  // The filled string shows that asking for a missing output leaves the caller's text alone
  // instead of emptying it.
  d_string *out = strdup_d_string("unchanged");
  get_term_output_mcatrules_result(out, result.get(), 0, 0);
  EXPECT_STREQ(get_buff_d_string(out), "unchanged");
  get_term_output_mcatrules_result(out, result.get(), 0, 2);
  EXPECT_STREQ(get_buff_d_string(out), "out3");
  free_d_string(out);
  // Term 0 starts at character 10, where original_at holds -1; the third hit starts at 30, which
  // leads to index 0.
  EXPECT_EQ(get_original_term_mcatrules_result(result.get(), 0, 0), nullptr);
  ASSERT_NE(get_original_term_mcatrules_result(result.get(), 0, 2), nullptr);
  EXPECT_STREQ(get_original_term_mcatrules_result(result.get(), 0, 2), "Orig");

  // Without qualifier terms, in two groups, appended after the hits already counted.
  clear_mcat_result(result.get());
  EXPECT_EQ(get_nb_matches_in_rule_mcatrules_result(result.get(), 0), 0);
  set_output_qualifier_terms_context(options.get(), 0);
  const int32_t groups[] = {2, 2};
  // Two groups of two cover the first four hits. Term 1 now drops out as a qualifier and term 2 as
  // unreported, so the second match is term 3 at word 3.
  add_match_pos_result(result.get(), 0, 0, 1, hits.data(), 4, groups, 2, options.get(), fx.rules, &fx.text);
  EXPECT_EQ(result->nb_positions, 2);
  EXPECT_EQ(get_nb_matches_in_rule_mcatrules_result(result.get(), 0), 2);
  get_rule_match_word_mcatrules_result(&start, &end, 0, 1, result.get());
  EXPECT_EQ(start, 3);
  EXPECT_EQ(result->rule_concepts[0], 100);
  // Group sizes that promise more records than given stop at the records.
  const int32_t too_big[] = {50};
  add_match_pos_result(result.get(), 1, 0, 0, hits.data(), 1, too_big, 1, options.get(), fx.rules, &fx.text);
  EXPECT_EQ(result->nb_positions, 3);
  // Without rule-set tables or options every hit is reported, with no concept or output.
  add_match_pos_result(result.get(), 2, 0, 1, hits.data() + 10, 1, nullptr, 0, nullptr, nullptr, &fx.text);
  EXPECT_EQ(result->nb_positions, 4);
  EXPECT_EQ(result->rule_concepts[2], MCAT_NONE);
  EXPECT_EQ(result->term_outputs[2][0], MCAT_NONE);
}

TEST(McatResult, DamagedOutputTablesGiveNoOutput)
{
  // Term 3's output offset past the outputs, then a last string without its NUL.
  recording fx;
  mcatrules *r = fx.tables.rules;
  const auto hit = records({{3, 3, 3}});
  const struct {
    uint32_t offset;
    uint32_t length;
    bool has_output;
  } cases[] = {{0, 5, true}, {9, 5, false}, {0, 4, false}, {MCAT_RULES_NONE, 5, false}};
  for (const auto &c : cases) {
    r->term_output_offsets[3] = c.offset;
    r->outputs_length = c.length;
    result_ptr result(init_mcat_result());
    add_match_pos_result(result.get(), 0, 1, 1, hit.data(), 1, nullptr, 0, nullptr, fx.rules, &fx.text);
    // The hit itself is still recorded when its output is refused.
    ASSERT_EQ(result->term_outputs[0].size(), 1u);
    EXPECT_EQ(result->term_outputs[0][0] != MCAT_NONE, c.has_output) << c.offset << " " << c.length;
  }
}

TEST(McatResult, GettersOutOfRange)
{
  result_ptr result(init_mcat_result());
  EXPECT_EQ(get_nb_rules_mcat_result(result.get()), 0);
  EXPECT_EQ(get_internal_id_mcat_result(result.get(), 0), MCAT_NONE);
  EXPECT_EQ(get_internal_id_mcat_result(result.get(), -1), MCAT_NONE);
  EXPECT_EQ(get_nb_matching_rule_terms_mcat_result(result.get(), 0), 0);
  EXPECT_EQ(get_matching_rule_term_pos_mcat_result(result.get(), 0, 0), MCAT_NONE);
  EXPECT_EQ(get_nb_matches_in_rule_mcatrules_result(result.get(), 5), 0);
  EXPECT_EQ(get_synonym_expansions_mcatrules_result(result.get()), nullptr);
  EXPECT_EQ(get_synonym_expansions_mcatrules_result(nullptr), nullptr);
  EXPECT_EQ(get_original_term_mcatrules_result(result.get(), 3, 3), nullptr);
  // Starting from 1 makes sure the zeros come from the getter and not from the initial values.
  int32_t start = 1, end = 1;
  get_rule_matchpos_mcatrules_result(&start, &end, 4, 4, result.get());
  EXPECT_EQ(start + end, 0);

  result->nb_rules = 2;
  result->rule_ids = {3, 9};
  // This table is indexed by rule id, not by place in the result: place 0 is rule 3 with two
  // terms, while rule 9 lies beyond its four entries and counts as 0.
  result->rule_nb_terms = {0, 0, 0, 2};
  result->rule_term_ids = {{}, {}, {}, {4, 6}};
  EXPECT_EQ(get_internal_id_mcat_result(result.get(), 1), 9);
  EXPECT_EQ(get_nb_matching_rule_terms_mcat_result(result.get(), 0), 2);
  EXPECT_EQ(get_nb_matching_rule_terms_mcat_result(result.get(), 1), 0);  // beyond the table
  EXPECT_EQ(get_matching_rule_term_pos_mcat_result(result.get(), 0, 1), 6);
  EXPECT_EQ(get_matching_rule_term_pos_mcat_result(result.get(), 0, 2), MCAT_NONE);
  EXPECT_EQ(get_matching_rule_term_pos_mcat_result(result.get(), 1, 0), MCAT_NONE);
}

TEST(McatResult, Display)
{
  result_ptr result(init_mcat_result());
  char buffer[64] = {};
  FILE *stream = fmemopen(buffer, sizeof buffer, "w");
  ASSERT_NE(stream, nullptr);
  display_mcat_result(stream, result.get());
  result->nb_rules = 2;
  result->rule_ids = {3, 9};
  display_mcat_result(stream, result.get());
  // Closing flushes the stream into the buffer, so the comparison has to wait until after it.
  std::fclose(stream);
  EXPECT_STREQ(buffer, "MCAT RESULT: 0\nMCAT RESULT: 2\n3\n9\n");
}

}  // namespace
