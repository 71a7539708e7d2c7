#include "qvtcat/mcatrules/mcat_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mcat_test_rules.h"

namespace {

struct options_deleter {
  void operator()(mcatrules_context *options) const { rm_mcatrules_context(options, options->owner); }
};
using options_ptr = std::unique_ptr<mcatrules_context, options_deleter>;

TEST(McatContext, NewOptionsHaveTheirDefaults)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(options->weight_mode, 0);
  EXPECT_EQ(options->output_qualifier_terms, 1);
  EXPECT_EQ(options->match_positions | options->match_each_rule | options->matching_phrases |
                options->ignore_tags_on | options->count_threshold_on | options->compute_original_terms |
                options->rule_term_positions | options->weight_mode_given,
            0);
  EXPECT_EQ(options->min_scale, 0.0f);
  EXPECT_EQ(options->minoc_scale, 0.0f);
  EXPECT_EQ(options->maxoc_scale, 0.0f);
  EXPECT_EQ(options->nb_active_rules, 0);
  EXPECT_EQ(options->concepts_ctx, nullptr);
}

TEST(McatContext, SettersStoreTheirValues)
{
  options_ptr options(init_mcatrules_context());
  set_compute_weight_mcatrules_context(options.get(), 3);
  EXPECT_EQ(options->weight_mode, 3);
  EXPECT_EQ(options->weight_mode_given, 1);
  set_match_each_rule_mcatrules_context(options.get(), 1);
  EXPECT_EQ(options->match_positions, 1);
  EXPECT_EQ(options->match_each_rule, 1);
  set_count_threshold_mcatrules_context(options.get(), 0.0f);
  EXPECT_EQ(options->count_threshold_on, 1);

  set_text_type_mcatrules_context(options.get(), 3);
  EXPECT_EQ(options->min_scale, 0.25f);
  EXPECT_EQ(options->minoc_scale, 0.25f);
  EXPECT_EQ(options->maxoc_scale, 0.25f);
  set_text_type_mcatrules_context(options.get(), 5);
  set_text_type_mcatrules_context(options.get(), -1);
  EXPECT_EQ(options->maxoc_scale, 0.25f);
  set_text_type_mcatrules_context(options.get(), 4);
  EXPECT_EQ(options->min_scale, 2.5f);

  set_compute_original_terms_mcatrules_context(options.get(), 1);
  set_compute_original_terms_mcatrules_context(options.get(), 2);
  EXPECT_EQ(get_compute_original_terms_mcatrules_context(options.get()), 1);
  set_compute_original_terms_mcatrules_context(nullptr, 1);
  EXPECT_EQ(get_compute_original_terms_mcatrules_context(nullptr), 0);
}

TEST(McatContext, ActiveRulesKeepTheirFirstPositionAndFlag)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(add_active_rule_mcatrules_context(options.get(), 7, 0), 1);
  EXPECT_EQ(add_active_rule_mcatrules_context(options.get(), 7, 1), 1);
  EXPECT_EQ(options->nb_active_rules, 1);
  EXPECT_EQ(is_rule_active_mcatrules_context(7, options.get()), 1);
  EXPECT_EQ(is_secondary_rule_mcatrules_context(7, options.get()), 0);
  EXPECT_EQ(is_rule_active_mcatrules_context(8, options.get()), 0);
  EXPECT_EQ(is_secondary_rule_mcatrules_context(8, options.get()), 0);
  clear_active_rules_mcatrules_context(options.get());
  EXPECT_EQ(options->nb_active_rules, 0);
  EXPECT_EQ(is_rule_active_mcatrules_context(7, options.get()), 0);
}

TEST(McatContext, RelatedRulesAreAddedTransitivelyAsSecondary)
{
  // Rule 1 refers to 2, rule 2 to 3, to 1 again and to 9, which the set does not have.
  test_rules related({0, 1, 2, 3}, 4);
  related.set_macros(2, {0, 0, 0, 0}, {{}, {2}, {3, 1, 9}, {}});
  const mcatrules *rules = related.rules;

  options_ptr options(init_mcatrules_context());
  add_active_rule_mcatrules_context(options.get(), 1, 0);
  activate_related_rules_mcatrules_context(options.get(), rules);
  ASSERT_EQ(options->nb_active_rules, 3);
  EXPECT_EQ(options->active_rules[1], 2);
  EXPECT_EQ(options->active_rules[2], 3);
  EXPECT_EQ(is_secondary_rule_mcatrules_context(1, options.get()), 0);
  EXPECT_EQ(is_secondary_rule_mcatrules_context(2, options.get()), 1);
  EXPECT_EQ(is_secondary_rule_mcatrules_context(3, options.get()), 1);

  // Without reference lists nothing is added.
  test_rules flat({0, 1, 2, 3}, 4);
  options_ptr plain(init_mcatrules_context());
  add_active_rule_mcatrules_context(plain.get(), 1, 0);
  activate_related_rules_mcatrules_context(plain.get(), flat.rules);
  activate_related_rules_mcatrules_context(plain.get(), nullptr);
  EXPECT_EQ(plain->nb_active_rules, 1);

  // A list start past the table or a last list without its end reads no further.
  related.rules->rule_reference_start[1] = related.rules->reference_list_length;
  related.rules->reference_list[related.rules->reference_list_length - 1] = 3;
  related.rules->rule_reference_start[3] = related.rules->reference_list_length - 1;
  options_ptr damaged(init_mcatrules_context());
  add_active_rule_mcatrules_context(damaged.get(), 1, 0);
  add_active_rule_mcatrules_context(damaged.get(), 3, 0);
  activate_related_rules_mcatrules_context(damaged.get(), related.rules);
  EXPECT_EQ(damaged->nb_active_rules, 2);
}

TEST(McatContext, IgnoredTagsAndParagraphMarkers)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(add_ignore_tag_mcatrules_context(options.get(), "script"), 1);
  EXPECT_EQ(add_ignore_tag_mcatrules_context(options.get(), "script"), 0);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "script"), 1);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "p"), 0);

  // The automaton spells each marker last character first.
  const char *paths[] = {">p<", ">p/<"};
  const uint32_t lengths[] = {3, 4};
  add_paragraph_marker_paths_mcatrules_context(options.get(), paths, lengths, 2);
  EXPECT_EQ(options->paragraph_markers_added, 1);
  EXPECT_EQ(options->ignore_tags_on, 1);
  EXPECT_EQ(options->ignore_tags.size(), 2u);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "p"), 1);
  const char *spaced = ">\"x\"=ssalc vid<";
  EXPECT_EQ(paragraph_marker_tag_name(spaced, static_cast<uint32_t>(std::strlen(spaced))), "class=\"x\"");
  EXPECT_EQ(paragraph_marker_tag_name("><", 2), "");

  clear_ignore_tags_mcatrules_context(options.get());
  EXPECT_EQ(options->ignore_tags_on, 0);
  EXPECT_EQ(options->paragraph_markers_added, 0);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "p"), 0);
}

TEST(McatContext, XmlFieldWeightsTakeTheNextIndex)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), "title", 2.0f), 1);
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), "body", 1.0f), 1);
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), "title", 3.0f), 1);
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), nullptr, 3.0f), 0);
  EXPECT_EQ(options->nb_xml_field_weights, 3);
  EXPECT_EQ(options->xml_field_names.at("title"), 2);
  EXPECT_EQ(options->xml_field_weights[options->xml_field_names.at("title")], 3.0f);
}

}  // namespace
