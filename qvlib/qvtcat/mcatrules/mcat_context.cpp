/*
 * Creates, fills, queries and releases the option record that a rule match consults. An active
 * rule is kept in three parallel places, a list in order of addition, a map from rule to list
 * position and a flag per position, and the add and clear functions change them together with the
 * count. Related rules are found by walking that list, so the caller's own rules have to be added
 * first. Ignored tags sit in a set with a separate on/off switch, and XML field names map to
 * positions in a list of weights.
 */
#include "qvtcat/mcatrules/mcat_context.h"

#include <new>
#include <utility>

#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_rule_set_lookup.h"
#include "qvtcat/mcatrules/mcat_shared.h"

namespace {

// This and TAG_BUCKETS are capacities reserved up front, not limits; the containers grow past
// them.
constexpr size_t OPTIONS_ROOM = 100;
constexpr size_t TAG_BUCKETS = 1237;
constexpr uint32_t MARKER_PATH_ROOM = 100;

}  // namespace

mcatrules_context *init_mcatrules_context()
{
    // The empty braces zero the numbers and null the concept pointer, so only members that start
    // at something else are set below.
    auto *options = new (std::nothrow) mcatrules_context{};
    if (options == nullptr)
        return nullptr;
    options->ref_count = 1;
    options->active_rules.reserve(OPTIONS_ROOM);
    options->active_rule_index.reserve(OPTIONS_ROOM);
    options->secondary_flags.reserve(OPTIONS_ROOM);
    options->ignore_tags.reserve(TAG_BUCKETS);
    options->xml_field_names.reserve(TAG_BUCKETS);
    options->xml_field_weights.reserve(OPTIONS_ROOM);
    options->output_qualifier_terms = 1;
    return options;
}

void rm_mcatrules_context(mcatrules_context *options, int32_t owner)
{
    if (!release_last_use_mcat(options, owner))
        return;
    // The concept options belong to whoever set them.
    delete options;
}

// weight_mode_given tells a mode of 0 that was asked for from the 0 a new record starts with.
void set_compute_weight_mcatrules_context(mcatrules_context *options, int32_t mode)
{
    options->weight_mode = mode;
    options->weight_mode_given = 1;
}

void set_use_longest_match_mcatrules_context(mcatrules_context *options, int32_t value)
{
    options->use_longest_match = value;
}

void set_output_qualifier_terms_context(mcatrules_context *options, int32_t value)
{
    options->output_qualifier_terms = value;
}

void set_match_positions_mcatrules_context(mcatrules_context *options, int32_t value)
{
    options->match_positions = value;
}

void set_matching_phrases_mcatrule_context(mcatrules_context *options, int32_t value)
{
    options->matching_phrases = value;
}

void set_anchor_individual_field_instances_mcatrules_context(mcatrules_context *options, int32_t value)
{
    options->anchor_individual_field_instances = value;
}

void set_ignore_tags_mcatrules_context(mcatrules_context *options, int32_t value) { options->ignore_tags_on = value; }

void set_rule_term_positions_mcatrules_context(mcatrules_context *options, int32_t value)
{
    options->rule_term_positions = value;
}

// The last call wins on match_positions: set_match_positions_mcatrules_context with 1 followed by
// this one with 0 leaves it at 0.
void set_match_each_rule_mcatrules_context(mcatrules_context *options, int32_t value)
{
    options->match_positions = value;
    options->match_each_rule = value;
}

void set_text_type_mcatrules_context(mcatrules_context *options, int32_t type)
{
    static constexpr float scales[] = {0.0f, 0.5f, 2.0f, 0.25f, 2.5f};
    // The upper bound comes from the table itself, so a scale appended there becomes a valid type
    // without another edit.
    if (type < 0 || type >= static_cast<int32_t>(sizeof scales / sizeof scales[0]))
        return;
    options->min_scale = options->minoc_scale = options->maxoc_scale = scales[type];
}

void set_count_threshold_mcatrules_context(mcatrules_context *options, float threshold)
{
    // The separate switch lets a threshold of 0.0 count as set.
    options->count_threshold_on = 1;
    options->count_threshold = threshold;
}

void set_compute_original_terms_mcatrules_context(mcatrules_context *options, int32_t value)
{
    if (options != nullptr && (value == 0 || value == 1))
        options->compute_original_terms = value;
}

int32_t get_compute_original_terms_mcatrules_context(const mcatrules_context *options)
{
    return options == nullptr ? 0 : options->compute_original_terms;
}

// The map's positions index the two vectors, so all of them are emptied together and the count
// returns to 0 for the next rule added.
void clear_active_rules_mcatrules_context(mcatrules_context *options)
{
    options->active_rule_index.clear();
    options->active_rules.clear();
    options->secondary_flags.clear();
    options->nb_active_rules = 0;
}

int add_active_rule_mcatrules_context(mcatrules_context *options, int32_t rule, int32_t secondary)
{
    // The count before the insertion is the new rule's position. With two rules active, adding
    // rule 7 maps 7 to 2 and puts the rule and its flag at index 2 of their vectors; adding 7
    // again inserts nothing, so a rule first added as primary never turns secondary.
    if (!options->active_rule_index.try_emplace(rule, options->nb_active_rules).second)
        return 1;
    options->active_rules.push_back(rule);
    options->secondary_flags.push_back(secondary != 0 ? 1 : 0);
    options->nb_active_rules++;
    return 1;
}

// Looks only at the list and answers 0 for every rule when it is empty; that an empty list means
// all rules are active has to be handled by the caller.
int is_rule_active_mcatrules_context(int32_t rule, const mcatrules_context *options)
{
    return options->active_rule_index.contains(rule) ? 1 : 0;
}

int is_secondary_rule_mcatrules_context(int32_t rule, const mcatrules_context *options)
{
    auto found = options->active_rule_index.find(rule);
    return found == options->active_rule_index.end() ? 0 : options->secondary_flags[found->second];
}

// Circular references end because a rule already active is not appended again. If rule 1 refers to
// 2 and 2 back to 1, position 0 appends 2, position 1 finds 1 present, and the walk stops.
// Positions are used instead of iterators because an append may move the vector's storage.
void activate_related_rules_mcatrules_context(mcatrules_context *options, const mcatrules *rules)
{
    // The list grows while it is walked: rules added here are visited in turn.
    for (int32_t position = 0; position < options->nb_active_rules; position++) {
        const uint32_t *refs = nullptr;
        const uint32_t *end = nullptr;
        if (!rule_references_mcatrules(rules, options->active_rules[position], &refs, &end))
            continue;
        for (; refs != end; refs++)
            if (is_rule_mcatrules(rules, static_cast<int32_t>(*refs)))
                add_active_rule_mcatrules_context(options, static_cast<int32_t>(*refs), 1);
    }
}

int add_ignore_tag_mcatrules_context(mcatrules_context *options, const char *tag)
{
    if (tag == nullptr)
        return 0;
    return options->ignore_tags.emplace(tag).second ? 1 : 0;
}

// Tests the set alone and does not consult ignore_tags_on; the comparison is exact, including
// case.
int is_ignore_tag_mcatrules_context(const mcatrules_context *options, const char *tag)
{
    return tag != nullptr && options->ignore_tags.contains(tag) ? 1 : 0;
}

void clear_ignore_tags_mcatrules_context(mcatrules_context *options)
{
    options->ignore_tags.clear();
    options->ignore_tags_on = 0;
    // The marker names went with the other tags, so the record must no longer say they were added.
    options->paragraph_markers_added = 0;
}

// Reads from the end to undo the reversal. The stored path ">p/< a" spells "a </p>": "a" is
// collected, the space discards it, the brackets and slash are skipped, and "p" is returned.
std::string paragraph_marker_tag_name(const char *reversed_path, uint32_t length)
{
    std::string name;
    for (uint32_t i = length; i-- > 0;) {
        const char c = reversed_path[i];
        if (c == '<' || c == '>' || c == '/')
            continue;
        if (c == ' ')
            name.clear();
        else
            name.push_back(c);
    }
    return name;
}

void add_paragraph_markers_to_ignore_tag_mcatrules_context(mcatrules_context *options, const mcatrules *rules)
{
    // Set before the early returns, so it records that the attempt was made, not that a marker was
    // found.
    options->paragraph_markers_added = 1;
    const sentence_tkzo *paragraphs = rules == nullptr ? nullptr : rules->paragraph_tokenizer;
    if (paragraphs == nullptr)
        return;
    // The markers are read from the matcher's reversed automaton, whose paths spell them
    // last character first.
    const fpat *matcher = paragraphs->break_matcher;
    const fso *reversed = matcher == nullptr ? nullptr : matcher->reversed;
    // The type has to be checked before surface is cast to at_l13 below, as the cast itself
    // verifies nothing.
    if (reversed == nullptr || reversed->type != FSO_AT_L13 || reversed->surface == nullptr) {
        QV_RAISE(0, "FSO in paragraph FPAT must be of type AT_L13\n");
        return;
    }
    const auto *automaton = static_cast<const at_l13 *>(reversed->surface);
    path_at_l13 *path = init_path_at_l13(MARKER_PATH_ROOM);
    d_string *text = init_d_string(MARKER_PATH_ROOM);
    bool found = false;
    if (path != nullptr && text != nullptr) {
        for (first_path_at_l13(path, automaton, 0); path->stop != QV_NONE; next_path_at_l13(path, automaton)) {
            if (dsprint_path_at_l13(text, path, automaton) == 0)
                break;
            // Set before the name is examined, so a marker that reduces to an empty name still
            // switches ignoring on.
            found = true;
            std::string name = paragraph_marker_tag_name(text->buff, static_cast<uint32_t>(text->length));
            if (!name.empty())
                options->ignore_tags.insert(std::move(name));
        }
    }
    // Reached even when one of the two allocations failed and the walk was skipped.
    free_d_string(text);
    free_path_at_l13(path);
    // Without a marker the switch keeps whatever value the caller gave it.
    if (found)
        options->ignore_tags_on = 1;
}

int add_xml_field_weighting_mcatrules_context(mcatrules_context *options, const char *name, float weight)
{
    if (name == nullptr)
        return 0;
    const int32_t index = options->nb_xml_field_weights;
    // Adding "title" with 2.0 and then with 3.0 to an empty record leaves the weights {2.0, 3.0},
    // a count of 2 and "title" pointing to index 1; the first weight stays in place so that other
    // names keep their indexes.
    options->xml_field_names.insert_or_assign(name, index);
    options->xml_field_weights.push_back(weight);
    options->nb_xml_field_weights++;
    return 1;
}

void set_concepts_context_mcatrules_context(mcatrules_context *options, concepts_context *concept_options)
{
    options->concepts_ctx = concept_options;
    // Set to 1 or 0, not added to, so storing a second pointer does not accumulate uses.
    options->concepts_ctx_uses = concept_options != nullptr ? 1 : 0;
}

void rm_concepts_context_mcatrules_context(mcatrules_context *options)
{
    options->concepts_ctx = nullptr;
    options->concepts_ctx_uses = 0;
}

concepts_context *get_concepts_context_mcatrules_context(const mcatrules_context *options)
{
    return options->concepts_ctx;
}
