/*
 * Checks the options record of the rule matcher through its free functions: defaults, setters,
 * active rules, ignored tags, field weights and the concept options it borrows. Each test makes
 * its own record with init_mcatrules_context and holds it in an options_ptr, so no test sees
 * options left by another. Where a rule set is needed, a small test_rules object supplies it, and
 * some tests write into its tables directly to reach layouts that must be refused or read no
 * further. The refusal of a wrong paragraph automaton is observed through a qv_error_trap that is
 * set just before the call and unset right after it.
 */
#include "qvtcat/mcatrules/mcat_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>

#include "mcat_test_rules.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/concepts/concepts_context.h"

namespace {

// The owner argument is read from the record itself, so the deleter needs a live record.
// unique_ptr does not call its deleter on null, which keeps this dereference valid after an empty
// or reset pointer.
struct options_deleter {
  void operator()(mcatrules_context *options) const { rm_mcatrules_context(options, options->owner); }
};
using options_ptr = std::unique_ptr<mcatrules_context, options_deleter>;

TEST(McatContext, NewOptionsHaveTheirDefaults)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(options->weight_mode, 0);
  EXPECT_EQ(options->output_qualifier_terms, 1);
  // The or of the eight flags is 0 only if each of them is 0, so one check covers them all; a
  // failure does not say which flag was set.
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
  // weight_mode starts at 0, so the mode alone could not tell a caller's 0 from the default;
  // weight_mode_given records that a mode was set.
  set_compute_weight_mcatrules_context(options.get(), 3);
  EXPECT_EQ(options->weight_mode, 3);
  EXPECT_EQ(options->weight_mode_given, 1);
  // Asking for matches of each rule also switches match_positions on; nothing before this call has
  // set that flag.
  set_match_each_rule_mcatrules_context(options.get(), 1);
  EXPECT_EQ(options->match_positions, 1);
  EXPECT_EQ(options->match_each_rule, 1);
  // A threshold of 0 still counts as given: the flag, not the value, says that a threshold is in
  // force.
  set_count_threshold_mcatrules_context(options.get(), 0.0f);
  EXPECT_EQ(options->count_threshold_on, 1);

  set_text_type_mcatrules_context(options.get(), 3);
  EXPECT_EQ(options->min_scale, 0.25f);
  EXPECT_EQ(options->minoc_scale, 0.25f);
  EXPECT_EQ(options->maxoc_scale, 0.25f);
  // Neither 5 nor -1 changes the scales. They keep the 0.25 of type 3, where a reset to the
  // defaults would show 0.
  set_text_type_mcatrules_context(options.get(), 5);
  set_text_type_mcatrules_context(options.get(), -1);
  EXPECT_EQ(options->maxoc_scale, 0.25f);
  set_text_type_mcatrules_context(options.get(), 4);
  EXPECT_EQ(options->min_scale, 2.5f);

  // After 1 and then 2 the getter still answers 1. With a null record the setter must return
  // quietly and the getter gives 0.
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
  // Adding rule 7 again also returns 1, so the result does not tell a new rule from a known one.
  // The count stays at 1 and the secondary flag stays at the 0 of the first call.
  EXPECT_EQ(add_active_rule_mcatrules_context(options.get(), 7, 1), 1);
  EXPECT_EQ(options->nb_active_rules, 1);
  EXPECT_EQ(is_rule_active_mcatrules_context(7, options.get()), 1);
  EXPECT_EQ(is_secondary_rule_mcatrules_context(7, options.get()), 0);
  EXPECT_EQ(is_rule_active_mcatrules_context(8, options.get()), 0);
  // A rule that was never added is reported as not secondary too, so a 0 here means primary only
  // together with is_rule_active.
  EXPECT_EQ(is_secondary_rule_mcatrules_context(8, options.get()), 0);
  clear_active_rules_mcatrules_context(options.get());
  EXPECT_EQ(options->nb_active_rules, 0);
  EXPECT_EQ(is_rule_active_mcatrules_context(7, options.get()), 0);
}

TEST(McatContext, RelatedRulesAreAddedTransitivelyAsSecondary)
{
  // Rule 1 refers to 2, rule 2 to 3, to 1 again and to 9, which the set does not have.
  test_rules related({0, 1, 2, 3}, 4);
  // The third argument has one list per rule, indexed by rule number. The reference from 2 back to
  // 1 closes a cycle, so the walk ends only if it passes over rules that are already active.
  related.set_macros(2, {0, 0, 0, 0}, {{}, {2}, {3, 1, 9}, {}});
  const mcatrules *rules = related.rules;

  options_ptr options(init_mcatrules_context());
  add_active_rule_mcatrules_context(options.get(), 1, 0);
  activate_related_rules_mcatrules_context(options.get(), rules);
  // An ASSERT, because the next lines read slots 1 and 2. The order is that of discovery: 1 was
  // given, 2 comes from the list of 1, and 3 from the list of 2.
  ASSERT_EQ(options->nb_active_rules, 3);
  EXPECT_EQ(options->active_rules[1], 2);
  EXPECT_EQ(options->active_rules[2], 3);
  // Rule 1 is met again through rule 2, yet keeps the primary flag it was added with.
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
  // This overwrites the last entry of the table. Rule 3's list is then made to start there, so it
  // names rule 3 itself and runs into the end of the table with no end mark.
  related.rules->reference_list[related.rules->reference_list_length - 1] = 3;
  related.rules->rule_reference_start[3] = related.rules->reference_list_length - 1;
  options_ptr damaged(init_mcatrules_context());
  add_active_rule_mcatrules_context(damaged.get(), 1, 0);
  add_active_rule_mcatrules_context(damaged.get(), 3, 0);
  activate_related_rules_mcatrules_context(damaged.get(), related.rules);
  // The list of rule 1 starts out of range and gives nothing, and the one entry readable for rule
  // 3 is a rule already active, so the count stays at 2.
  EXPECT_EQ(damaged->nb_active_rules, 2);
}

TEST(McatContext, IgnoredTagsAndParagraphMarkers)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(add_ignore_tag_mcatrules_context(options.get(), "script"), 1);
  // Unlike active rules, a repeated tag returns 0, so here the result does tell a new entry from a
  // known one.
  EXPECT_EQ(add_ignore_tag_mcatrules_context(options.get(), "script"), 0);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "script"), 1);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "p"), 0);

  // Marker paths are spelled last character first.
  const char *spaced = ">\"x\"=ssalc vid<";
  // Read backwards, the marker is a div tag with a class attribute. The name returned is the part
  // after the blank, put back in reading order and without the brackets.
  EXPECT_EQ(paragraph_marker_tag_name(spaced, static_cast<uint32_t>(std::strlen(spaced))), "class=\"x\"");
  EXPECT_EQ(paragraph_marker_tag_name("><", 2), "");

  clear_ignore_tags_mcatrules_context(options.get());
  EXPECT_EQ(options->ignore_tags_on, 0);
  EXPECT_EQ(options->paragraph_markers_added, 0);
  EXPECT_EQ(is_ignore_tag_mcatrules_context(options.get(), "p"), 0);
}

TEST(McatContext, ParagraphMarkersOfTheRuleSetBecomeIgnoredTags)
{
  test_rules tables({0}, 1);
  options_ptr options(init_mcatrules_context());
  // Without a paragraph tokenizer only the flag is set.
  add_paragraph_markers_to_ignore_tag_mcatrules_context(options.get(), tables.rules);
  // The flag records that the markers were asked for, not that any were found.
  EXPECT_EQ(options->paragraph_markers_added, 1);
  EXPECT_EQ(options->ignore_tags_on, 0);

  tables.rules->paragraph_tokenizer = build_from_config_str_sentence_tkzo("<p>,</p>", ",");
  ASSERT_NE(tables.rules->paragraph_tokenizer, nullptr);
  // The first call has already set paragraph_markers_added, so the record is cleared before the
  // markers are added again.
  clear_ignore_tags_mcatrules_context(options.get());
  add_paragraph_markers_to_ignore_tag_mcatrules_context(options.get(), tables.rules);
  EXPECT_EQ(options->paragraph_markers_added, 1);
  EXPECT_EQ(options->ignore_tags_on, 1);
  // The opening and the closing marker together leave a single name in the set.
  EXPECT_EQ(options->ignore_tags, (std::unordered_set<std::string>{"p"}));

  // A reversed automaton of another kind, or none, is refused with nothing added.
  fso *reversed = tables.rules->paragraph_tokenizer->break_matcher->reversed;
  // The automaton is kept in a local pointer because the second round detaches it from the
  // matcher, and it has to be put back afterwards.
  ASSERT_NE(reversed, nullptr);
  const uint32_t kind = reversed->type;
  // The first round gives the automaton a wrong type, the second removes it; both must raise the
  // same error.
  for (bool absent : {false, true}) {
    reversed->type = FSO_TR_L143;
    if (absent)
      tables.rules->paragraph_tokenizer->break_matcher->reversed = nullptr;
    options_ptr refused(init_mcatrules_context());
    // A fresh zeroed trap in each round, so nb_errors counts the errors of this round alone.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    add_paragraph_markers_to_ignore_tag_mcatrules_context(refused.get(), tables.rules);
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_STREQ(trap.first, "FSO in paragraph FPAT must be of type AT_L13\n");
    EXPECT_EQ(refused->paragraph_markers_added, 1);
    EXPECT_EQ(refused->ignore_tags_on, 0);
    EXPECT_TRUE(refused->ignore_tags.empty());
    // Restores pointer and type for the next round. The checks above are EXPECT rather than
    // ASSERT, so a failing one still reaches these lines.
    tables.rules->paragraph_tokenizer->break_matcher->reversed = reversed;
    reversed->type = kind;
  }
}

TEST(McatContext, XmlFieldWeightsTakeTheNextIndex)
{
  options_ptr options(init_mcatrules_context());
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), "title", 2.0f), 1);
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), "body", 1.0f), 1);
  // A repeated name takes a new slot instead of overwriting its old one: title gets 0, body 1, and
  // title again 2, which makes three weights for two names. The null name is refused and uses no
  // slot.
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), "title", 3.0f), 1);
  EXPECT_EQ(add_xml_field_weighting_mcatrules_context(options.get(), nullptr, 3.0f), 0);
  EXPECT_EQ(options->nb_xml_field_weights, 3);
  EXPECT_EQ(options->xml_field_names.at("title"), 2);
  EXPECT_EQ(options->xml_field_weights[options->xml_field_names.at("title")], 3.0f);
}

TEST(McatContext, ConceptOptionsStayTheCallers)
{
  concepts_context *concept_options = init_concepts_context();
  options_ptr options(init_mcatrules_context());
  set_concepts_context_mcatrules_context(options.get(), concept_options);
  EXPECT_EQ(get_concepts_context_mcatrules_context(options.get()), concept_options);
  // Only detaches the concept options; the same pointer is handed over again below and must still
  // be valid.
  rm_concepts_context_mcatrules_context(options.get());
  EXPECT_EQ(get_concepts_context_mcatrules_context(options.get()), nullptr);
  // Options released while holding them leave them to their owner.
  set_concepts_context_mcatrules_context(options.get(), concept_options);
  options.reset();
  // Using the concept options after the record is gone shows that releasing the record did not
  // release them. The test made them, so it frees them itself.
  EXPECT_EQ(set_format_concepts_context(concept_options, "text"), 1);
  rm_concepts_context(concept_options, 0);
}

}  // namespace
