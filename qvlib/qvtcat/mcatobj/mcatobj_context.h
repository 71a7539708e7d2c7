// The options of a categoriser match: the rule-set options it hands on, the names of the
// active categories and the relevancy cut-off settings. One per thread, or set up before
// the threads start and only read afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mcatobj;
struct mcatobj_engine;
struct mcatrules_context;

struct mcatobj_context {
    int32_t ref_count;
    int32_t owner;
    mcatrules_context *rules_options;        // everything the rule-set matcher reads
    std::vector<std::string> active_names;   // name of the i-th active rule id
    int32_t use_cutoff;                      // 1: rows below their cut-off are not reported
    float context_default_cutoff;            // for categories without one; 0 defers to the categoriser
};

// Life cycle. init_ gives fresh rule-set options, no active names, no cut-off; null without
// memory. rm_ does nothing for another owner tag; at the last use it releases the rule-set
// options and frees the record.
mcatobj_context *init_mcatobj_context();
void rm_mcatobj_context(mcatobj_context *context, int32_t owner);

// The rule-set options, borrowed: for callers that set the rule-set options directly.
mcatrules_context *get_mcat_context_mcatobj_context(mcatobj_context *context);
// Copies from source the weighting, position, longest-match, qualifier, anchoring, XML
// field weight and original-term options and both cut-off settings. Active rules, ignored
// tags, the count threshold, the scales, phrases, spellings, apostrophes, term positions and
// concept options stay the destination's.
void restore_mcatobj_context(mcatobj_context *destination, const mcatobj_context *source);
// Every rule active again; active_names keeps its entries until names are next refreshed.
void clear_mcatobj_context(mcatobj_context *context);
// Makes the category of that name active: 1, or 0 for a name the categoriser's name index
// lacks (nothing added). Then active_names[i] becomes the name of the i-th active rule
// ("" for a rule beyond the categories); later entries keep their text. 0 and nothing
// changed for a null name, context or categoriser. The engine may be null.
int add_active_rule_mcatobj_context(mcatobj_context *context, const char *name, const mcatobj *categoriser,
                                    mcatobj_engine *engine);

// Setters, one option each.
void set_compute_weight_mcatobj_context(mcatobj_context *context, int32_t mode);   // weight mode, marked as given
void set_match_each_rule_mcatobj_context(mcatobj_context *context, int32_t value); // and match positions
void set_matching_phrases_mcatobj_context(mcatobj_context *context, int32_t value);
// Types 0..4 set the three count scales to 0.0, 0.5, 2.0, 0.25, 2.5; others change nothing.
void set_text_type_mcatobj_context(mcatobj_context *context, int32_t type);
void set_use_alternate_spellings_mcatobj_context(mcatobj_context *context, int32_t value);
void set_count_threshold_mcatobj_context(mcatobj_context *context, float threshold);
void set_keep_apos_mcatobj_context(mcatobj_context *context, int32_t value);
void set_keep_special_char_mcatobj_context(mcatobj_context *context, int32_t value);   // the same switch
void set_anchor_individual_field_instances_mcatobj_context(mcatobj_context *context, int32_t value);
// 0 or 1; other values are ignored.
void set_compute_original_terms_mcatobj_context(mcatobj_context *context, int32_t value);
void use_relevancy_cutoff_mcatobj_context(mcatobj_context *context, int32_t value);
void set_default_relevancy_cutoff_mcatobj_context(mcatobj_context *context, float cutoff);
// 1 when the tag was added to the ignored XML tags, else 0.
int add_ignore_tag_mcatobj_context(mcatobj_context *context, const char *tag);
// 1, or 0 when the field name cannot be added (null).
int add_xml_field_weighting_mcatobj_context(mcatobj_context *context, const char *field, float weight);
// Lines "field:weight" (the weight read as strtod reads it). 1 after the last line, also for
// an empty file; 0 for a null path, a file that does not open or read, a line without ':' or without
// text after it (an empty one too) or a weight that cannot be added. Weights added before
// a failing line stay.
int parse_xml_field_weight_file_mcatobj_context(mcatobj_context *context, const char *path);

// The cut-off a category's relevancy is held against: its own, else the context's default,
// else the categoriser's default (0 meaning none at each step).
float get_relevancy_cutoff_mcatobj_context(const mcatobj_context *context, float category_cutoff,
                                           float categoriser_default_cutoff);
