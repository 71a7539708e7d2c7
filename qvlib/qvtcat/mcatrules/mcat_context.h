// The options of a rule-set match: relevancy mode, which hits and positions to record, the
// active rules, ignored XML tags, XML field weights, count thresholds and concept options.
// Made by the caller, set before the threads start, then read by any number of matches.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct concepts_context;
struct mcatrules;

struct mcatrules_context {
    int32_t ref_count;
    int32_t owner;
    int32_t weight_mode;
    int32_t use_longest_match;
    int32_t nb_active_rules;
    std::vector<int32_t> active_rules;                       // in the order they were added
    std::unordered_map<int32_t, int32_t> active_rule_index;  // rule -> position
    std::vector<uint8_t> secondary_flags;                    // per position: added as related
    int32_t match_positions;
    int32_t match_each_rule;
    int32_t matching_phrases;
    float min_scale;
    float minoc_scale;
    float maxoc_scale;
    int32_t ignore_tags_on;
    std::unordered_set<std::string> ignore_tags;
    int32_t use_alternate_spellings;
    int32_t count_threshold_on;
    float count_threshold;
    int32_t keep_apos;
    int32_t anchor_individual_field_instances;
    int32_t paragraph_markers_added;
    concepts_context *concepts_ctx;                            // borrowed, use-counted by the caller
    int32_t concepts_ctx_uses;                                 // uses taken through these options
    std::unordered_map<std::string, int32_t> xml_field_names;  // name -> weight index
    std::vector<float> xml_field_weights;
    int32_t nb_xml_field_weights;
    int32_t weight_mode_given;
    int32_t output_qualifier_terms;
    int32_t rule_term_positions;
    int32_t compute_original_terms;
};

mcatrules_context *init_mcatrules_context();
void rm_mcatrules_context(mcatrules_context *options, int32_t owner);

void set_compute_weight_mcatrules_context(mcatrules_context *options, int32_t mode);
void set_use_longest_match_mcatrules_context(mcatrules_context *options, int32_t value);
void set_output_qualifier_terms_context(mcatrules_context *options, int32_t value);
void set_match_positions_mcatrules_context(mcatrules_context *options, int32_t value);
void set_matching_phrases_mcatrule_context(mcatrules_context *options, int32_t value);
void set_anchor_individual_field_instances_mcatrules_context(mcatrules_context *options, int32_t value);
void set_ignore_tags_mcatrules_context(mcatrules_context *options, int32_t value);
void set_rule_term_positions_mcatrules_context(mcatrules_context *options, int32_t value);
// Sets match_positions and match_each_rule both.
void set_match_each_rule_mcatrules_context(mcatrules_context *options, int32_t value);
// Types 0..4 set the three count scales to 0.0, 0.5, 2.0, 0.25, 2.5; others change nothing.
void set_text_type_mcatrules_context(mcatrules_context *options, int32_t type);
void set_count_threshold_mcatrules_context(mcatrules_context *options, float threshold);
// Stores 0 or 1; any other value, or null options, is ignored.
void set_compute_original_terms_mcatrules_context(mcatrules_context *options, int32_t value);
int32_t get_compute_original_terms_mcatrules_context(const mcatrules_context *options);

// Active rules. With none every rule is active.
void clear_active_rules_mcatrules_context(mcatrules_context *options);
// 1; a rule already active keeps its position and flag.
int add_active_rule_mcatrules_context(mcatrules_context *options, int32_t rule, int32_t secondary);
int is_rule_active_mcatrules_context(int32_t rule, const mcatrules_context *options);
int is_secondary_rule_mcatrules_context(int32_t rule, const mcatrules_context *options);
// Appends, as secondary, every rule the active ones refer to, transitively.
void activate_related_rules_mcatrules_context(mcatrules_context *options, const mcatrules *rules);

// Ignored XML tags.
int add_ignore_tag_mcatrules_context(mcatrules_context *options, const char *tag);
int is_ignore_tag_mcatrules_context(const mcatrules_context *options, const char *tag);
void clear_ignore_tags_mcatrules_context(mcatrules_context *options);
// The tag name of one paragraph marker path as its automaton spells it, last character
// first: "<", ">" and "/" dropped, the last space-free part in reading order. "" for none.
std::string paragraph_marker_tag_name(const char *reversed_path, uint32_t length);
// Adds the tag names of the rule set's paragraph markers to the ignored tags, which are on
// once a marker was found; paragraph_markers_added becomes 1. Raises "FSO in paragraph FPAT
// must be of type AT_L13\n" (code 0) and adds nothing when the paragraph tokenizer's phrase
// matcher has no AT_L13 reversed automaton. Nothing without a paragraph tokenizer.
void add_paragraph_markers_to_ignore_tag_mcatrules_context(mcatrules_context *options, const mcatrules *rules);

// XML field weights: 1, or 0 when the name cannot be added. A name added again points to
// its new weight.
int add_xml_field_weighting_mcatrules_context(mcatrules_context *options, const char *name, float weight);

// Concept options: stored with one use taken; rm_ gives the use back and clears the field.
void set_concepts_context_mcatrules_context(mcatrules_context *options, concepts_context *concept_options);
void rm_concepts_context_mcatrules_context(mcatrules_context *options);
concepts_context *get_concepts_context_mcatrules_context(const mcatrules_context *options);
