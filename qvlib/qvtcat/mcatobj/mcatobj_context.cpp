// Categoriser match options: a thin layer over the rule-set options.
#include "qvtcat/mcatobj/mcatobj_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_own_member.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_shared.h"
#include "zade/static_hash_string.h"

namespace {

constexpr size_t NAMES_ROOM = 100;

}  // namespace

mcatobj_context *init_mcatobj_context()
{
    auto *context = new (std::nothrow) mcatobj_context{};
    if (context == nullptr)
        return nullptr;
    context->ref_count = 1;
    context->rules_options = init_mcatrules_context();
    if (context->rules_options == nullptr) {
        delete context;
        return nullptr;
    }
    context->active_names.reserve(NAMES_ROOM);
    return context;
}

void rm_mcatobj_context(mcatobj_context *context, int32_t owner)
{
    if (!release_last_use_mcat(context, owner))
        return;
    rm_own_member_mcatobj(context->rules_options, rm_mcatrules_context);
    delete context;
}

mcatrules_context *get_mcat_context_mcatobj_context(mcatobj_context *context) { return context->rules_options; }

void restore_mcatobj_context(mcatobj_context *destination, const mcatobj_context *source)
{
    mcatrules_context *to = destination->rules_options;
    const mcatrules_context *from = source->rules_options;
    to->match_each_rule = from->match_each_rule;
    to->match_positions = from->match_positions;
    to->weight_mode = from->weight_mode;
    to->weight_mode_given = from->weight_mode_given;
    to->use_longest_match = from->use_longest_match;
    to->output_qualifier_terms = from->output_qualifier_terms;
    to->anchor_individual_field_instances = from->anchor_individual_field_instances;
    to->xml_field_names = from->xml_field_names;
    to->xml_field_weights = from->xml_field_weights;
    to->nb_xml_field_weights = from->nb_xml_field_weights;
    to->compute_original_terms = from->compute_original_terms;
    destination->use_cutoff = source->use_cutoff;
    destination->context_default_cutoff = source->context_default_cutoff;
}

void clear_mcatobj_context(mcatobj_context *context) { clear_active_rules_mcatrules_context(context->rules_options); }

int add_active_rule_mcatobj_context(mcatobj_context *context, const char *name, const mcatobj *categoriser,
                                    mcatobj_engine *)
{
    if (context == nullptr || name == nullptr || categoriser == nullptr)
        return 0;
    mcatrules_context *options = context->rules_options;
    const uint32_t index = get_info_static_hash_string(name, categoriser->name_index);
    const int added = index != QV_NONE && index < categoriser->nb_categories;
    if (added)
        add_active_rule_mcatrules_context(options, static_cast<int32_t>(index), 0);
    try {
        std::vector<std::string> &names = context->active_names;
        if (names.size() < options->active_rules.size())
            names.resize(options->active_rules.size());
        for (size_t i = 0; i < options->active_rules.size(); i++) {
            const int32_t rule = options->active_rules[i];
            names[i].assign(rule >= 0 ? get_name_at_mcatobj(categoriser, static_cast<uint32_t>(rule)) : "");
        }
    } catch (const std::bad_alloc &) {
        // The names are a convenience for the caller; the rule stays active.
    }
    return added ? 1 : 0;
}

void set_compute_weight_mcatobj_context(mcatobj_context *context, int32_t mode)
{
    set_compute_weight_mcatrules_context(context->rules_options, mode);
}

void set_match_each_rule_mcatobj_context(mcatobj_context *context, int32_t value)
{
    set_match_each_rule_mcatrules_context(context->rules_options, value);
}

void set_matching_phrases_mcatobj_context(mcatobj_context *context, int32_t value)
{
    set_matching_phrases_mcatrule_context(context->rules_options, value);
}

void set_text_type_mcatobj_context(mcatobj_context *context, int32_t type)
{
    set_text_type_mcatrules_context(context->rules_options, type);
}

void set_use_alternate_spellings_mcatobj_context(mcatobj_context *context, int32_t value)
{
    context->rules_options->use_alternate_spellings = value;
}

void set_count_threshold_mcatobj_context(mcatobj_context *context, float threshold)
{
    set_count_threshold_mcatrules_context(context->rules_options, threshold);
}

void set_keep_apos_mcatobj_context(mcatobj_context *context, int32_t value)
{
    context->rules_options->keep_apos = value;
}

void set_keep_special_char_mcatobj_context(mcatobj_context *context, int32_t value)
{
    set_keep_apos_mcatobj_context(context, value);
}

void set_anchor_individual_field_instances_mcatobj_context(mcatobj_context *context, int32_t value)
{
    set_anchor_individual_field_instances_mcatrules_context(context->rules_options, value);
}

void set_compute_original_terms_mcatobj_context(mcatobj_context *context, int32_t value)
{
    set_compute_original_terms_mcatrules_context(context->rules_options, value);
}

void use_relevancy_cutoff_mcatobj_context(mcatobj_context *context, int32_t value) { context->use_cutoff = value; }

void set_default_relevancy_cutoff_mcatobj_context(mcatobj_context *context, float cutoff)
{
    context->context_default_cutoff = cutoff;
}

int add_ignore_tag_mcatobj_context(mcatobj_context *context, const char *tag)
{
    return add_ignore_tag_mcatrules_context(context->rules_options, tag) > 0 ? 1 : 0;
}

int add_xml_field_weighting_mcatobj_context(mcatobj_context *context, const char *field, float weight)
{
    return add_xml_field_weighting_mcatrules_context(context->rules_options, field, weight);
}

int parse_xml_field_weight_file_mcatobj_context(mcatobj_context *context, const char *path)
{
    if (path == nullptr)
        return 0;
    file_ptr file(std::fopen(path, "rb"));
    if (file == nullptr)
        return 0;
    line_reader lines(file.get());
    while (lines.next()) {
        char *line = lines.text();
        auto *colon = static_cast<char *>(std::memchr(line, ':', lines.size()));
        if (colon == nullptr || colon + 1 == line + lines.size())
            return 0;
        *colon = '\0';
        // The reader keeps the line NUL-ended, so strtod stops at its end at the latest.
        const auto weight = static_cast<float>(std::strtod(colon + 1, nullptr));
        if (add_xml_field_weighting_mcatobj_context(context, line, weight) == 0)
            return 0;
    }
    // The reader also stops on a read error or without memory: only the end counts as done.
    return std::ferror(file.get()) == 0 && std::feof(file.get()) != 0 ? 1 : 0;
}

float get_relevancy_cutoff_mcatobj_context(const mcatobj_context *context, float category_cutoff,
                                           float categoriser_default_cutoff)
{
    if (category_cutoff != 0.0f)
        return category_cutoff;
    if (context != nullptr && context->context_default_cutoff != 0.0f)
        return context->context_default_cutoff;
    return categoriser_default_cutoff;
}
